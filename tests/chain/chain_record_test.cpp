// The chain record: vertex flag accessors, the three creators, chain-wide flags
// and the delete policies that run when the host deletes a chain.
#include "support/chain_builders.h"

#include <gtest/gtest.h>
#include <merrow1/chain.h>
#include <quorn/testing.h>
#include <stend/system.h>
#include <velte/testing.h>

#include "chain/chain_record.h"

#include <functional>
#include <string>
#include <vector>

using chain_builders::data_of;
using chain_builders::owning_list;

namespace {

// Fixture that gives each test its own memory pool. Every chain built through `chain_with` takes
// its header, nodes, vertex records and geometry from that pool.
class ChainRecord : public ::testing::Test {
protected:
    // `__LINE__` and `__FILE__` are passed to the pool along with its label. A new pool is made
    // before each test body runs.
    void SetUp() override { pool = CMEM_private_create_pool(0, "chain record test", __LINE__, __FILE__); }
    // Runs after the test body, so every `RING_delete` inside a test has already happened by the
    // time the pool is deleted.
    void TearDown() override { CMEM_private_delete_pool(pool); }

    // Appends a vertex at (x, y) with the given flag word, made as the
    // appenders make one: record and point geometry in the chain's pool.
    RING_node_s* add_vertex(RING_header_s* chain, double x, double y, unsigned flags = 0) {
        // The vertex record comes from the chain's own pool, not the fixture's. Tests therefore
        // stay correct even if a chain is built in another pool.
        CHAIN_vertex_data_s* v = CMEM_NEW(chain->pool, CHAIN_vertex_data_s);
        // Two doubles hold the point as x then y. The vertex-deletion test counts this array as
        // one of the objects freed with the vertex.
        v->geometry = CMEM_NEW_ARRAY(chain->pool, double, 2);
        v->geometry[0] = x;
        v->geometry[1] = y;
        v->flags = flags;
        // Inserting after the current last node keeps vertices in call order, so the first flag
        // word given belongs to `chain->first`.
        return RING_insert_after(chain, chain->last, v);
    }

    // Builds a chain with the default coordinate system and one vertex per flag word, placed at x
    // = 0, 1, 2, … with y = 0. For example, `{1, 2, 2}` gives vertices at (0,0), (1,0) and (2,0).
    // A closed chain is made only by linking the ends into a ring; no flag or field records it.
    RING_header_s* chain_with(std::vector<unsigned> flags, bool closed) {
        RING_header_s* chain = CHAIN_create_from_csys(nullptr, pool);
        // Incrementing x keeps the vertices apart along the x axis.
        double x = 0;
        for (unsigned f : flags) add_vertex(chain, x++, 0, f);
        // An empty flag list leaves `first` and `last` null, so the closing links are skipped and
        // the chain stays empty and open.
        if (closed && chain->first) {
            chain->last->next = chain->first;
            chain->first->previous = chain->last;
        }
        return chain;
    }

    CMEM_pool_s* pool = nullptr;
};

// ---- flag accessors -------------------------------------------------------

struct FlagCase {
    // Case label, shown by `SCOPED_TRACE` when a check fails.
    const char* name;
    // When true, the operation gets a null node instead of the vertex. The vertex's flag word must
    // then come through unchanged.
    bool null_node;
    unsigned start;                            // flag word before
    // Setters are wrapped to return 0, so every case compares one int return as well as the
    // resulting flag word.
    std::function<int(RING_node_s*)> op;       // returns what it reads (0 for setters)
    unsigned want_flags;                       // flag word after
    // What the operation returns. It is 0 for every setter.
    int want;
};

// With all 32 bits set, a setter case shows that only its own field changes and every other bit
// survives.
const unsigned kAll = 0xffffffffu;

// The comma operator runs the setter and then yields 0, which fits a void setter to the `op`
// signature.
int set_type(RING_node_s* n, SEGMENT_TYPE t) { return CHAIN_seg_set_type(n, t), 0; }
int set_geom(RING_node_s* n, int t) { return CHAIN_seg_set_geom_type(n, t), 0; }
int set_source_geom(RING_node_s* n, int t) { return CHAIN_seg_set_source_geom_type(n, t), 0; }
// `on` is passed straight through. The cases use it to set or clear bit 11 (0x800).
int set_bnd(RING_node_s* n, bool on) { return CHAIN_seg_set_on_bnd(n, on), 0; }

// One open single-vertex chain is reused for every row. Each row loads `start` into the vertex's
// flag word, runs `op`, then checks both the return value and the flag word.
TEST_F(ChainRecord, FlagAccessors) {
    using namespace std::placeholders;
    // The readers are wrapped in lambdas so each fits `std::function<int(RING_node_s*)>`.
    auto ask_type = [](RING_node_s* n) { return CHAIN_seg_ask_type(n); };
    auto ask_source_type = [](RING_node_s* n) { return CHAIN_seg_ask_source_type(n); };
    auto ask_geom = [](RING_node_s* n) { return CHAIN_seg_ask_geom_type(n); };
    auto ask_source_geom = [](RING_node_s* n) { return CHAIN_seg_ask_source_geom_type(n); };
    // The boolean reader is turned into 1 or 0 so it compares against the int `want`.
    auto ask_bnd = [](RING_node_s* n) { return CHAIN_seg_is_on_bnd(n) ? 1 : 0; };
    auto ask_surface = [](RING_node_s* n) { return CHAIN_seg_ask_source_surface(n); };
    // Worked codes from the table: geometry type 3 is stored as 3 << 4 = 0x30, and source geometry
    // type 7 as 7 << 7 = 0x380. The accepted ranges show in the rows: geometry 5 reads back but a
    // stored 6 reads 0, source geometry 7 is kept but 8 clears the field. For segment type,
    // SEG_ARC stores bits 0x3 while a raw 3 stores 0, so the stored code is not the enum value
    // passed in.
    const FlagCase cases[] = {
        // segment type, bits 0-1
        {"type bits 0 read -1", false, kAll & ~0x3u, ask_type, kAll & ~0x3u, -1},
        {"type bits 1 read SEG_POINT", false, 0x1, ask_type, 0x1, SEG_POINT},
        {"type bits 2 read SEG_LINE", false, 0x2, ask_type, 0x2, SEG_LINE},
        {"type bits 3 read SEG_ARC", false, kAll, ask_type, kAll, SEG_ARC},
        {"set SEG_ARC", false, kAll & ~0x3u, std::bind(set_type, _1, SEG_ARC), kAll, 0},
        {"set SEG_POINT", false, 0x0, std::bind(set_type, _1, SEG_POINT), 0x1, 0},
        {"set invalid type stores 0", false, kAll, std::bind(set_type, _1, 3), kAll & ~0x3u, 0},
        // source segment type, bits 2-3
        {"source type bits 0 read -1", false, kAll & ~0xcu, ask_source_type, kAll & ~0xcu, -1},
        {"source type bits 2 read SEG_LINE", false, 0x8, ask_source_type, 0x8, SEG_LINE},
        // geometry type, bits 4-6
        {"geom type 5 reads 5", false, 0x50, ask_geom, 0x50, 5},
        {"geom type bits 6 read 0", false, 0x60, ask_geom, 0x60, 0},
        {"set geom type 3", false, 0x0, std::bind(set_geom, _1, 3), 0x30, 0},
        {"set geom type 6 stores 0", false, kAll, std::bind(set_geom, _1, 6), kAll & ~0x70u, 0},
        {"set geom type -1 stores 0", false, 0x50, std::bind(set_geom, _1, -1), 0x0, 0},
        {"set geom type 0 clears", false, kAll, std::bind(set_geom, _1, 0), kAll & ~0x70u, 0},
        // source geometry type, bits 7-9
        {"source geom type 7 reads 7", false, 0x380, ask_source_geom, 0x380, 7},
        {"set source geom type 7 stores 7", false, 0x0, std::bind(set_source_geom, _1, 7), 0x380, 0},
        {"set source geom type 8 stores 0, bit 10 untouched", false, 0x0, std::bind(set_source_geom, _1, 8), 0x0,
         0},
        {"set source geom type 8 on all bits", false, kAll, std::bind(set_source_geom, _1, 8), kAll & ~0x380u, 0},
        {"set source geom type -3 stores 0", false, 0x0, std::bind(set_source_geom, _1, -3), 0x0, 0},
        // on boundary, bit 11
        {"on boundary reads bit 11", false, 0x800, ask_bnd, 0x800, 1},
        {"on boundary clear", false, kAll & ~0x800u, ask_bnd, kAll & ~0x800u, 0},
        {"set on boundary", false, 0x0, std::bind(set_bnd, _1, true), 0x800, 0},
        {"clear on boundary", false, kAll, std::bind(set_bnd, _1, false), kAll & ~0x800u, 0},
        // a null node gives the "none" value; setters ignore it
        {"null node type", true, 0, ask_type, 0, -1},
        {"null node source type", true, 0, ask_source_type, 0, -1},
        {"null node geom type", true, 0, ask_geom, 0, 0},
        {"null node source geom type", true, 0, ask_source_geom, 0, 0},
        {"null node on boundary", true, 0, ask_bnd, 0, 0},
        {"null node source surface", true, 0, ask_surface, 0, 0},
        {"null node setters", true, 0,
         [](RING_node_s* n) {
             // The setters are called one after another on null. The row expects no effect, a
             // return of 0, and the vertex's flag word left at 0.
             CHAIN_seg_set_type(n, SEG_LINE);
             CHAIN_seg_set_geom_type(n, 2);
             CHAIN_seg_set_source_geom_type(n, 2);
             CHAIN_seg_set_on_bnd(n, true);
             return 0;
         },
         0, 0},
    };
    // A single open vertex is enough, because every accessor here reads or writes that vertex's
    // own record.
    RING_header_s* chain = chain_with({0}, false);
    RING_node_s* node = chain->first;
    // The node's main data is the `CHAIN_vertex_data_s` that `add_vertex` put there. Writing its
    // flags directly sets up each case without going through the setters under test.
    CHAIN_vertex_data_s* v = static_cast<CHAIN_vertex_data_s*>(node->main_data);
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the word before each row keeps one case's writes from carrying into the next.
        v->flags = c.start;
        EXPECT_EQ(c.op(c.null_node ? nullptr : node), c.want);
        // On failure, the actual word is printed in hex so the changed bits can be read against
        // the field masks.
        EXPECT_EQ(v->flags, c.want_flags) << std::hex << v->flags;
    }
    // The source surface lives in its own field, not in the flag word, so it is checked apart from
    // the table.
    v->source_surface = 42;
    EXPECT_EQ(CHAIN_seg_ask_source_surface(node), 42);
    RING_delete(chain);
}

// Closed three-vertex chain whose words start as all bits set, 0x1 and 0x2.
// `CHAIN_set_all_geom_type` is expected to rewrite bits 4-6 of every vertex and nothing else.
TEST_F(ChainRecord, SetAllGeomType) {
    RING_header_s* chain = chain_with({kAll, 0x1, 0x2}, true);
    CHAIN_set_all_geom_type(chain, 4);
    // The loop stops before `chain->last`, checking the first two vertices. The last one is
    // checked after the out-of-range call.
    for (RING_node_s* n = chain->first; n != chain->last; n = n->next) EXPECT_EQ(CHAIN_seg_ask_geom_type(n), 4);
    // Only bits 4-6 of the all-ones word change: `(kAll & ~0x70) | 0x40` keeps every other bit and
    // stores 4.
    EXPECT_EQ(static_cast<CHAIN_vertex_data_s*>(chain->first->main_data)->flags, (kAll & ~0x70u) | 0x40u);
    // 9 is past the accepted geometry range, so 0 is stored on every vertex.
    CHAIN_set_all_geom_type(chain, 9);  // out of range stores 0
    EXPECT_EQ(CHAIN_seg_ask_geom_type(chain->last), 0);
    // The last vertex started at 0x2. Clearing bits 4-6 leaves it back at exactly 0x2.
    EXPECT_EQ(static_cast<CHAIN_vertex_data_s*>(chain->last->main_data)->flags, 0x2u);
    // A null chain is accepted and nothing is done.
    CHAIN_set_all_geom_type(nullptr, 4);
    RING_delete(chain);
}

// ---- creators -------------------------------------------------------------

void expect_creation_values(const CHAIN_main_data_s* d) {
    // These are the record values every creator gives a new chain. The coordinate system and
    // length tolerance vary by creator and are checked separately. The kind starts as
    // OFFSET_CHAIN; every other field starts at zero.
    EXPECT_EQ(d->material_side, 0);
    EXPECT_EQ(d->direction, 0);
    EXPECT_EQ(d->kind, OFFSET_CHAIN);
    EXPECT_EQ(d->use_implied_offset, 0);
    EXPECT_EQ(d->implied_offset, 0.0);
    EXPECT_EQ(d->region_set_id, 0);
    EXPECT_EQ(d->ethereal, 0);
    EXPECT_EQ(d->approximation_tolerance_set, 0);
    EXPECT_EQ(d->approximation_tolerance, 0.0);
}

void expect_default_csys(const CSYS& c) {
    // Nine entries hold the 3×3 matrix. The default is the identity with a zero origin.
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.origin[i], 0.0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c.matrix[i], identity[i]) << i;
}

// Origin (10, 11, 12) and matrix entries 0, 0.5, …, 4 differ from the default at every place. A
// copied csys can therefore be told from a defaulted one in all twelve numbers.
CSYS sample_csys() {
    CSYS c;
    for (int i = 0; i < 3; ++i) c.origin[i] = 10.0 + i;
    for (int i = 0; i < 9; ++i) c.matrix[i] = 0.5 * i;
    return c;
}

// Both csys-taking creators are run with a null and with a given csys. Each must return an empty
// chain record in the test pool with the creation defaults.
TEST_F(ChainRecord, CreateFromCsysDefaults) {
    quorn_test::set_length_tolerance(3e-5);
    CSYS given = sample_csys();
    struct Case {
        const char* name;
        // Both creators share this signature, which lets one table drive them.
        RING_header_s* (*create)(const CSYS*, CMEM_pool_s*);
        const CSYS* csys;
    } cases[] = {
        {"from csys, null", CHAIN_create_from_csys, nullptr},
        {"empty chain, null", CHAIN_create_empty_chain, nullptr},
        {"from csys, given", CHAIN_create_from_csys, &given},
        {"empty chain, given", CHAIN_create_empty_chain, &given},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RING_header_s* chain = c.create(c.csys, pool);
        // An `ASSERT` ends the case here, so a null chain is never dereferenced below.
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->type, RING_TYPE_CHAIN);
        EXPECT_EQ(chain->pool, pool);
        EXPECT_EQ(chain->first, nullptr);
        EXPECT_EQ(chain->last, nullptr);
        EXPECT_EQ(chain->count, 0);
        // A new chain has no delete registry and no link into one.
        EXPECT_EQ(chain->delete_registry, nullptr);
        EXPECT_EQ(chain->registry_next, nullptr);
        // The main-data record is allocated in the same pool as the header.
        EXPECT_EQ(CMEM_private_ask_pool_of_object(chain->main_data), pool);
        const CHAIN_main_data_s* d = data_of(chain);
        expect_creation_values(d);
        EXPECT_EQ(d->length_tolerance, 3e-5);
        // A given csys is copied field by field; a null one gives the identity default.
        if (c.csys) {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(d->csys.origin[i], given.origin[i]);
            for (int i = 0; i < 9; ++i) EXPECT_EQ(d->csys.matrix[i], given.matrix[i]);
        } else {
            expect_default_csys(d->csys);
        }
        RING_delete(chain);
    }
}

// `CHAIN_create_from_chain` takes only some of the model's record: csys, material side, kind,
// ethereal and the approximation tolerance. Direction, implied offset and region set id are left
// at creation values.
TEST_F(ChainRecord, CreateFromChainTakesCsysSideKindAndApproximation) {
    CSYS given = sample_csys();
    struct Case {
        const char* name;
        bool model_approx_set;
        bool model_ethereal;
        double want_approx;
    } cases[] = {
        {"no approximation tolerance on the model", false, false, 0.0},
        {"model's approximation tolerance", true, false, 0.25},
        {"ethereal model", false, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This tolerance is in force only while the model is made, so it marks which tolerance the
        // copy takes.
        quorn_test::set_length_tolerance(1e-4);
        RING_header_s* model = CHAIN_create_from_csys(&given, pool);
        CHAIN_main_data_s* m = data_of(model);
        m->material_side = LEFT;
        m->direction = CW;
        m->kind = TRACE_CHAIN;
        m->use_implied_offset = 1;
        m->implied_offset = 2.5;
        m->region_set_id = 7;
        m->approximation_tolerance = 0.25;
        m->approximation_tolerance_set = c.model_approx_set;
        m->ethereal = c.model_ethereal;

        quorn_test::set_length_tolerance(2e-6);
        RING_header_s* chain = CHAIN_create_from_chain(model, pool);
        const CHAIN_main_data_s* d = data_of(chain);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(d->csys.origin[i], given.origin[i]);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(d->csys.matrix[i], given.matrix[i]);
        EXPECT_EQ(d->material_side, LEFT);
        EXPECT_EQ(d->kind, TRACE_CHAIN);
        // The new chain's set flag is 1 in every case, including when the model's flag was off.
        EXPECT_EQ(d->approximation_tolerance_set, 1);
        EXPECT_EQ(d->approximation_tolerance, c.want_approx);
        EXPECT_EQ(d->ethereal, c.model_ethereal ? 1 : 0);
        // Not taken from the model:
        EXPECT_EQ(d->direction, 0);
        EXPECT_EQ(d->use_implied_offset, 0);
        EXPECT_EQ(d->implied_offset, 0.0);
        EXPECT_EQ(d->region_set_id, 0);
        EXPECT_EQ(d->length_tolerance, 2e-6);
        RING_delete(chain);
        // The model is deleted after the chain made from it. The chain's checks do not depend on
        // it afterwards.
        RING_delete(model);
    }
}

// Unlike `CHAIN_create_from_chain`, this creator copies every field into a new record, including
// the model's length tolerance.
TEST_F(ChainRecord, CreateWithMainDataCopiedCopiesTheWholeRecord) {
    CSYS given = sample_csys();
    RING_header_s* model = CHAIN_create_from_csys(&given, pool);
    CHAIN_main_data_s* m = data_of(model);
    m->material_side = RIGHT;
    m->direction = CCW;
    m->kind = APPROX_CHAIN;
    m->use_implied_offset = 3;
    m->implied_offset = -1.5;
    m->region_set_id = 9;
    m->ethereal = 1;
    m->approximation_tolerance_set = 1;
    m->approximation_tolerance = 0.125;
    m->length_tolerance = 4e-3;
    quorn_test::set_length_tolerance(1e-9);

    RING_header_s* chain = CHAIN_create_with_main_data_copied(model, pool);
    const CHAIN_main_data_s* d = data_of(chain);
    // The copy is a separate record, not the model's record shared.
    EXPECT_NE(d, m);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->csys.origin[i], given.origin[i]);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(d->csys.matrix[i], given.matrix[i]);
    EXPECT_EQ(d->material_side, RIGHT);
    EXPECT_EQ(d->direction, CCW);
    EXPECT_EQ(d->kind, APPROX_CHAIN);
    EXPECT_EQ(d->use_implied_offset, 3);
    EXPECT_EQ(d->implied_offset, -1.5);
    EXPECT_EQ(d->region_set_id, 9);
    EXPECT_EQ(d->ethereal, 1);
    EXPECT_EQ(d->approximation_tolerance_set, 1);
    EXPECT_EQ(d->approximation_tolerance, 0.125);
    EXPECT_EQ(d->length_tolerance, 4e-3);
    RING_delete(chain);
    RING_delete(model);
}

// With a null model, or a model that is an empty list rather than a chain, both copying creators
// must still return a chain with creation defaults and the identity csys.
TEST_F(ChainRecord, CreatorsWithoutAModelGiveTheDefaults) {
    // `owning_list` with no chains gives an empty list ring to pass as a non-chain model.
    RING_header_s* list = owning_list(pool, {});
    for (const RING_header_s* model : {static_cast<const RING_header_s*>(nullptr), static_cast<const RING_header_s*>(list)}) {
        for (auto create : {CHAIN_create_from_chain, CHAIN_create_with_main_data_copied}) {
            RING_header_s* chain = create(model, pool);
            ASSERT_NE(chain, nullptr);
            expect_creation_values(data_of(chain));
            expect_default_csys(data_of(chain)->csys);
            RING_delete(chain);
        }
    }
    RING_delete(list);
}

// ---- chain-wide flags and queries ------------------------------------------

TEST_F(ChainRecord, AllChainsAreClosed) {
    RING_header_s* closed1 = chain_with({1, 2, 2}, true);
    RING_header_s* closed2 = chain_with({2}, true);
    RING_header_s* open = chain_with({1, 2}, false);
    // A chain with no vertices counts as not closed.
    RING_header_s* empty = chain_with({}, false);

    RING_header_s* all_closed = owning_list(pool, {closed1, closed2});
    // A null node inside the list is passed over, so the two closed chains still answer true.
    RING_insert_after(all_closed, all_closed->last, nullptr);  // a node without a chain is skipped
    EXPECT_TRUE(CHAIN_all_chains_are_closed(all_closed));

    RING_header_s* with_open = owning_list(pool, {closed1, open});
    RING_header_s* with_empty = owning_list(pool, {closed1, empty});
    RING_header_s* no_nodes = owning_list(pool, {});
    EXPECT_FALSE(CHAIN_all_chains_are_closed(with_open));
    EXPECT_FALSE(CHAIN_all_chains_are_closed(with_empty));
    EXPECT_FALSE(CHAIN_all_chains_are_closed(no_nodes));
    EXPECT_FALSE(CHAIN_all_chains_are_closed(nullptr));
    // A chain is answered for itself rather than read as a list.
    EXPECT_TRUE(CHAIN_all_chains_are_closed(closed1));
    EXPECT_FALSE(CHAIN_all_chains_are_closed(open));

    for (RING_header_s* l : {all_closed, with_open, with_empty, no_nodes}) {
        RING_set_sub_ring_delfunc(l, nullptr);
        RING_delete(l);
    }
    for (RING_header_s* c : {closed1, closed2, open, empty}) RING_delete(c);
}

// Table cases test single chains, then lists test how lists are walked. Nested lists are entered,
// empty chains are skipped, and a ring that is neither chain nor list answers false.
TEST_F(ChainRecord, AllChainsAreBackSide) {
    // Each vertex's flag word is tested for this bit.
    const unsigned B = CHAIN_VERTEX_BACK_SIDE;
    struct Case {
        const char* name;
        std::vector<unsigned> flags;
        bool closed;
        bool want;
    } cases[] = {
        {"open: start vertex not tested", {0x1, B | 0x2, B | 0x2}, false, true},
        {"open: a later vertex without the mark", {B, B, 0x2}, false, false},
        {"closed: every vertex tested", {0x2, B | 0x2, B | 0x2}, true, false},
        {"closed: all marked", {B, B, B}, true, true},
        {"closed single vertex unmarked", {0x2}, true, false},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RING_header_s* chain = chain_with(c.flags, c.closed);
        EXPECT_EQ(CHAIN_allChainsAreBackSide(chain), c.want);
        RING_delete(chain);
    }
    EXPECT_FALSE(CHAIN_allChainsAreBackSide(nullptr));

    // `back` is open and marked on every vertex after the first, so it passes. `front` is closed
    // and its last vertex is unmarked, so it fails.
    RING_header_s* back = chain_with({0, B, B}, false);
    RING_header_s* front = chain_with({B, B, 0}, true);
    RING_header_s* empty = chain_with({}, false);
    RING_header_s* good = owning_list(pool, {back, empty});
    // `nested` holds only the list `good`, so a true result shows sub-lists are searched.
    RING_header_s* nested = owning_list(pool, {good});
    RING_header_s* bad = owning_list(pool, {back, front});
    EXPECT_TRUE(CHAIN_allChainsAreBackSide(good));  // empty chains are skipped
    EXPECT_TRUE(CHAIN_allChainsAreBackSide(nested));
    EXPECT_FALSE(CHAIN_allChainsAreBackSide(bad));
    // A ring of a type that is neither chain nor list, holding the passing chain `back`. It still
    // answers false.
    RING_header_s* other = RING_create_in_pool(nullptr, 3, pool);
    // Inserting after null on an empty ring makes `back` its only node.
    RING_insert_after(other, nullptr, back);
    EXPECT_FALSE(CHAIN_allChainsAreBackSide(other));
    RING_delete(other);
    // `back` is held by both `good` and `bad`. `bad`'s sub-ring deletion is turned off so only
    // `nested` deletes it.
    RING_set_sub_ring_delfunc(bad, nullptr);
    RING_delete(bad);
    RING_delete(nested);  // takes good, back and empty with it
    // `front` is held only by `bad`, whose sub-ring deletion was turned off, so it is deleted on
    // its own.
    RING_delete(front);
}

// `a` sits directly in `list` and `b` inside the nested list `inner`. `c` is outside both, showing
// the list calls reach nested chains and leave outside chains alone.
TEST_F(ChainRecord, OriginAndEtherealOnChainsAndLists) {
    RING_header_s* a = chain_with({1}, false);
    RING_header_s* b = chain_with({1}, false);
    RING_header_s* c = chain_with({1}, false);
    RING_header_s* inner = owning_list(pool, {b});
    RING_header_s* list = owning_list(pool, {a, inner});
    // A null node at the end of the list must be passed over by both walkers.
    RING_insert_after(list, list->last, nullptr);

    Korvo::Math::Point3 p = {1.5, -2.0, 3.0};
    // One call sets the origin of every chain found through the list, including `b` one level
    // down.
    CHAIN_setOrigin(list, &p);
    for (RING_header_s* x : {a, b}) {
        EXPECT_EQ(data_of(x)->csys.origin[0], 1.5);
        EXPECT_EQ(data_of(x)->csys.origin[1], -2.0);
        EXPECT_EQ(data_of(x)->csys.origin[2], 3.0);
        // `matrix[0]` is still 1, so setting the origin leaves the default identity matrix in
        // place.
        EXPECT_EQ(data_of(x)->csys.matrix[0], 1.0);
    }
    // A null point or a null ring changes nothing; `c` was never reached and keeps its zero
    // origin.
    CHAIN_setOrigin(list, nullptr);
    CHAIN_setOrigin(nullptr, &p);
    EXPECT_EQ(data_of(c)->csys.origin[0], 0.0);

    CHAIN_set_ethereal(list);
    EXPECT_EQ(data_of(a)->ethereal, 1);
    EXPECT_EQ(data_of(b)->ethereal, 1);
    EXPECT_EQ(data_of(c)->ethereal, 0);
    // `c` is set directly so the next call can show `unset` through the list does not reach it.
    CHAIN_set_ethereal(c);
    EXPECT_EQ(data_of(c)->ethereal, 1);
    CHAIN_unset_ethereal(list);
    EXPECT_EQ(data_of(a)->ethereal, 0);
    EXPECT_EQ(data_of(b)->ethereal, 0);
    EXPECT_EQ(data_of(c)->ethereal, 1);
    CHAIN_unset_ethereal(nullptr);
    RING_header_s* other = RING_create_in_pool(nullptr, 3, pool);
    RING_insert_after(other, nullptr, c);
    // A chain held by a ring that is neither chain nor list is not reached, so `c` stays ethereal.
    CHAIN_unset_ethereal(other);  // neither a chain nor a list: nothing
    EXPECT_EQ(data_of(c)->ethereal, 1);

    RING_delete(other);
    RING_delete(list);
    RING_delete(c);
}

// ---- delete hooks and policies ----------------------------------------------

std::vector<void*> g_deleted;
// The registered delete function records the pointer it is given and returns 1. It does not free
// anything, so the datum stays live and counts as one object left.
int record_and_keep(void* d) {
    g_deleted.push_back(d);
    return 1;
}

// `None` registers nothing for the key, `Function` registers `record_and_keep`, and `NullFunction`
// registers a null function.
enum class Registry { None, Function, NullFunction };

struct PolicyCase {
    const char* name;
    // Selects whether the datum goes on the last vertex or on the chain header.
    bool on_vertex;  // vertex data, else header data
    APP_DATA_key_t key;
    Registry registry;
    // Written to `MACH__checking_level` before the chain is built. At 0 no listing line is
    // expected even for an unhandled key.
    int checking_level;
    // True when deleting the chain is expected to free the datum too. Otherwise exactly one object
    // is expected to stay live.
    bool freed;
    // True when one "memory is not handled" line naming the key is expected.
    bool listed;
};

// Policies this table expects. Header keys 2 and 13 are freed, other header keys left alone.
// Vertex keys 1, 17 and 260 are freed; 14, 266, 87 and 88 are left without a line. An unknown
// vertex key is listed when the checking level is above 0. A registered function, even a null one,
// replaces all of that: no freeing and no line.
TEST_F(ChainRecord, DeletePolicies) {
    const PolicyCase cases[] = {
        {"header key 2 freed", false, 2, Registry::None, 1, true, false},
        {"header key 13 freed", false, 13, Registry::None, 1, true, false},
        {"header other key left alone", false, 17, Registry::None, 1, false, false},
        {"header registered function overrides", false, 2, Registry::Function, 1, false, false},
        {"header registered null function", false, 13, Registry::NullFunction, 1, false, false},
        {"vertex key 1 freed", true, 1, Registry::None, 1, true, false},
        {"vertex key 17 freed", true, 17, Registry::None, 1, true, false},
        {"vertex key 260 freed", true, 260, Registry::None, 1, true, false},
        {"vertex key 14 shared", true, 14, Registry::None, 1, false, false},
        {"vertex key 266 shared", true, 266, Registry::None, 1, false, false},
        {"vertex key 87 silent", true, 87, Registry::None, 1, false, false},
        {"vertex key 88 silent", true, 88, Registry::None, 1, false, false},
        {"vertex unknown key listed", true, 300, Registry::None, 1, false, true},
        {"vertex unknown key at level 0", true, 300, Registry::None, 0, false, false},
        {"vertex registered function overrides freeing", true, 20, Registry::Function, 1, false, false},
        {"vertex registered function overrides listing", true, 300, Registry::Function, 1, false, false},
        {"vertex registered null function", true, 300, Registry::NullFunction, 1, false, false},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MACH__checking_level = c.checking_level;
        // The listing and the delete record are cleared so each row sees only its own output.
        velte_test::clear_listing();
        g_deleted.clear();
        // Counted before the chain exists. After deletion the difference is 0 if the datum was
        // freed and 1 if it survived, because everything else built here is expected to be freed.
        long objects = velte_test::live_object_count();

        RING_header_s* chain = chain_with({0x1, 0x2}, false);
        void* datum = CMEM_ALLOC(pool, 1, 16);
        if (c.on_vertex) RING_put_node_app_data(chain, chain->last, c.key, datum);
        else RING_put_header_app_data(chain, c.key, datum);
        // Registration comes after the datum is put and before the chain is deleted, so the delete
        // policy sees both.
        if (c.registry != Registry::None)
            RING_set_app_data_key(chain, c.key, c.registry == Registry::Function ? record_and_keep : nullptr);
        RING_delete(chain);

        // Everything of the chain is gone; the datum stays unless freed.
        EXPECT_EQ(velte_test::live_object_count() - objects, c.freed ? 0 : 1);
        // The function is expected to be called once with the datum, and only when one is
        // registered.
        EXPECT_EQ(g_deleted, c.registry == Registry::Function ? std::vector<void*>{datum} : std::vector<void*>{});
        std::vector<std::string> want;
        if (c.listed)
            want.push_back("CHAIN__delete_the_vertex_app_data - " + std::string(APP_DATA_convert_key_to_string(c.key)) +
                           " memory is not handled.\n");
        EXPECT_EQ(velte_test::listing_lines(), want);
    }
}

// Listing is per entry: key 301 on two vertices gives two lines, in vertex order then entry order.
// Vertex key 2 and the stack-held `kept` entries produce no other lines.
TEST_F(ChainRecord, UnknownVertexKeysAreListedOncePerEntry) {
    MACH__checking_level = 1;
    RING_header_s* chain = chain_with({0x1, 0x2, 0x2}, true);
    // Stack storage used as data that must not be freed. Unknown keys are left alone, so this is
    // not touched.
    int kept[3];
    RING_put_node_app_data(chain, chain->first, 301, &kept[0]);
    RING_put_node_app_data(chain, chain->first, 302, &kept[1]);
    RING_put_node_app_data(chain, chain->last, 301, &kept[2]);
    RING_put_node_app_data(chain, chain->last, 2, CMEM_ALLOC(pool, 1, 8));
    RING_delete(chain);
    EXPECT_EQ(velte_test::listing_lines(),
              (std::vector<std::string>{
                  "CHAIN__delete_the_vertex_app_data - APP_DATA_KEY_301 memory is not handled.\n",
                  "CHAIN__delete_the_vertex_app_data - APP_DATA_KEY_302 memory is not handled.\n",
                  "CHAIN__delete_the_vertex_app_data - APP_DATA_KEY_301 memory is not handled.\n",
              }));
}

// Deleting one vertex must free five objects: node, vertex record, geometry array, the key-37
// datum and its app-data entry. The chain is left with one vertex.
TEST_F(ChainRecord, DeletingAVertexFreesItsRecordGeometryAndOwnedData) {
    RING_header_s* chain = chain_with({0x1, 0x2}, false);
    RING_put_node_app_data(chain, chain->last, 37, CMEM_ALLOC(pool, 1, 8));
    long objects = velte_test::live_object_count();
    RING_delete_node(chain, chain->last);
    // node, vertex record, geometry, one datum and its entry
    EXPECT_EQ(objects - velte_test::live_object_count(), 5);
    EXPECT_EQ(chain->count, 1);
    RING_delete(chain);
}

TEST_F(ChainRecord, DeleteAppDataOfChainsAndLists) {
    MACH__checking_level = 1;
    RING_header_s* a = chain_with({0x1, 0x2}, false);
    RING_header_s* b = chain_with({0x1}, false);
    RING_header_s* list = owning_list(pool, {a, b});
    // The stack variable shared by both chains under keys 5 and 54 must never be freed.
    int shared = 0;
    for (RING_header_s* x : {a, b}) {
        RING_put_header_app_data(x, 2, CMEM_ALLOC(pool, 1, 8));
        RING_put_header_app_data(x, 5, &shared);
        RING_put_node_app_data(x, x->first, 1, CMEM_ALLOC(pool, 1, 8));
        RING_put_node_app_data(x, x->first, 54, &shared);
    }
    long objects = velte_test::live_object_count();
    // Only header data goes in this step. Per chain that frees the key-2 datum and both entries, 3
    // objects, while the key-5 target stays.
    CHAIN_delete_app_data(list);
    EXPECT_EQ(a->app_data, nullptr);
    EXPECT_EQ(b->app_data, nullptr);
    EXPECT_NE(a->first->app_data, nullptr);  // vertex data untouched
    EXPECT_EQ(objects - velte_test::live_object_count(), 2 * 3);  // per chain: key-2 datum and two entries

    CHAIN_delete_vertex_app_data(list);
    EXPECT_EQ(a->first->app_data, nullptr);
    EXPECT_EQ(b->first->app_data, nullptr);
    // The vertex step frees 3 more per chain: the key-1 datum and two entries. That brings the
    // total to 2 × 6.
    EXPECT_EQ(objects - velte_test::live_object_count(), 2 * 6);
    EXPECT_TRUE(velte_test::listing_lines().empty());

    // Null is accepted by both calls and nothing is done.
    CHAIN_delete_app_data(nullptr);
    CHAIN_delete_vertex_app_data(nullptr);
    RING_delete(list);
}

}  // namespace

// ---- the first chain of a chain or a list ----------------------------------

// The engines and the earlier builds take "the first chain" of what they are
// given: a chain is its own, a list gives its first node that carries a
// chain, and null or a list without chains gives none.
TEST_F(ChainRecord, FirstChainOfAChainOrAList) {
    // `c` is reached only past a null node in `gap_first`, showing that nodes without a chain are
    // passed over.
    RING_header_s* a = chain_with({0, 0}, false);
    RING_header_s* b = chain_with({0, 0}, true);
    RING_header_s* c = chain_with({0, 0}, false);
    RING_header_s* both = owning_list(pool, {a, b});
    RING_header_s* empty = owning_list(pool, {});
    RING_header_s* gap_first = owning_list(pool, {});
    RING_insert_after(gap_first, gap_first->last, nullptr);  // a node without a chain
    RING_insert_after(gap_first, gap_first->last, c);
    struct Case {
        const char* name;
        const RING_header_s* given;
        const RING_header_s* want;
    } cases[] = {
        {"null", nullptr, nullptr},
        {"a chain is its own", a, a},
        {"a list gives its first", both, a},
        {"a node without a chain is passed over", gap_first, c},
        {"an empty list gives none", empty, nullptr},
    };
    // Each case names what `merrow1::first_chain` must return for the given ring.
    for (const Case& k : cases) EXPECT_EQ(merrow1::first_chain(k.given), k.want) << k.name;
    // Deleting each list also deletes its chains: `a` and `b` with `both`, `c` with `gap_first`.
    for (RING_header_s* list : {both, gap_first, empty}) RING_delete(list);  // with their chains
}

// ---- where a chain's material lies -------------------------------------------

// The material of a loop lies inside it on the loop's inner side (RIGHT of a
// CW loop, LEFT of a CCW one) and outside it on the other; an unset direction
// or side puts it on neither, so the two answers are not each other's
// negation.
TEST(ChainRecordRules, MaterialInsideOrOutsideALoop) {
    // Each case pairs a direction and side with the expected inside and outside answers. An unset
    // value or one outside the named ones makes both false.
    struct Case {
        DIRECTION direction;
        SIDE side;
        bool inside, outside;
    } cases[] = {
        {CW, RIGHT, true, false}, {CCW, LEFT, true, false}, {CW, LEFT, false, true},   {CCW, RIGHT, false, true},
        {0, RIGHT, false, false}, {0, LEFT, false, false},  {CW, 0, false, false},     {CCW, 0, false, false},
        {2, RIGHT, false, false}, {CW, 2, false, false},    {-CCW, RIGHT, true, false}, {-CW, RIGHT, false, true},
    };
    for (const Case& c : cases) {
        // Direction and side are printed as numbers so a failing row can be identified.
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", side " << c.side);
        EXPECT_EQ(merrow1::material_inside(c.direction, c.side), c.inside);
        EXPECT_EQ(merrow1::material_outside(c.direction, c.side), c.outside);
    }
}

// An island is a closed chain whose stored direction and side put its
// material inside; the reader without the closed test answers for open
// chains by the same two fields.
TEST_F(ChainRecord, IslandIsAClosedChainWithItsMaterialInside) {
    // `island` needs closure and inside material. `inside_as_stored` reads only the two stored
    // fields, so the open CW/RIGHT row gives false and true.
    struct Case {
        const char* name;
        bool closed;
        DIRECTION direction;
        SIDE side;
        bool island, inside_as_stored;
    } cases[] = {
        {"closed CW with RIGHT", true, CW, RIGHT, true, true},
        {"closed CCW with LEFT", true, CCW, LEFT, true, true},
        {"closed CW with LEFT", true, CW, LEFT, false, false},
        {"closed CCW with RIGHT", true, CCW, RIGHT, false, false},
        {"closed without a stored direction", true, 0, RIGHT, false, false},
        {"closed without a side", true, CW, 0, false, false},
        {"open CW with RIGHT", false, CW, RIGHT, false, true},
        {"open CCW with RIGHT", false, CCW, RIGHT, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RING_header_s* chain = chain_with({0x1, 0x2, 0x2}, c.closed);
        data_of(chain)->direction = c.direction;
        data_of(chain)->material_side = c.side;
        EXPECT_EQ(merrow1::is_island(chain), c.island);
        EXPECT_EQ(merrow1::material_inside_as_stored(chain), c.inside_as_stored);
        RING_delete(chain);
    }
    EXPECT_FALSE(merrow1::is_island(nullptr));
    EXPECT_FALSE(merrow1::material_inside_as_stored(nullptr));

    // A closed ring without main data, and a closed list whose main data
    // would read as an island's: neither is an island.
    RING_header_s* bare = RING_create_in_pool(nullptr, RING_TYPE_CHAIN, pool);
    // A stack record set up as an island's direction and side, attached to a list ring to show the
    // list type alone rules out an island.
    CHAIN_main_data_s island_data{};
    island_data.direction = CW;
    island_data.material_side = RIGHT;
    RING_header_s* list = RING_create_in_pool(&island_data, RING_TYPE_LIST, pool);
    // The record lives on the stack, so the list's main-data delete function is cleared before the
    // list is deleted.
    RING_set_main_data_delfunc(list, nullptr);
    for (RING_header_s* ring : {bare, list}) {
        RING_insert_after(ring, ring->last, nullptr);
        RING_insert_after(ring, ring->last, nullptr);
        ring->last->next = ring->first;
        ring->first->previous = ring->last;
        ASSERT_TRUE(merrow1::is_closed(ring));
    }
    EXPECT_FALSE(merrow1::is_island(bare));
    EXPECT_FALSE(merrow1::material_inside_as_stored(bare));
    EXPECT_FALSE(merrow1::is_island(list));
    RING_delete(bare);
    RING_delete(list);
}

// ---- segment counts ------------------------------------------------------------

// A closed chain has a segment per vertex (the closing one included), an
// open one a segment less; the count from two vertices gives none below two
// vertices, closed or not.
TEST_F(ChainRecord, SegmentCounts) {
    // Segments equal vertices on a closed chain and vertices − 1 on an open one. For example, four
    // open vertices give 3. An empty chain gives −1. The two-vertex count gives 0 below two
    // vertices, so a closed single vertex gives 1 and 0.
    struct Case {
        const char* name;
        int vertices;
        bool closed;
        int segments, from_two;
    } cases[] = {
        {"empty", 0, false, -1, 0},
        {"one vertex, open", 1, false, 0, 0},
        {"one vertex, closed", 1, true, 1, 0},
        {"two vertices, open", 2, false, 1, 1},
        {"two vertices, closed", 2, true, 2, 2},
        {"four vertices, open", 4, false, 3, 3},
        {"four vertices, closed", 4, true, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every vertex carries 0x2. Only the vertex count and closure vary between cases.
        RING_header_s* chain = chain_with(std::vector<unsigned>(c.vertices, 0x2), c.closed);
        EXPECT_EQ(merrow1::segment_count(chain), c.segments);
        EXPECT_EQ(merrow1::segment_count_from_two_vertices(chain), c.from_two);
        RING_delete(chain);
    }
    // A null chain gives 0 from the two-vertex count.
    EXPECT_EQ(merrow1::segment_count_from_two_vertices(nullptr), 0);
}

// ---- the implied offset --------------------------------------------------------

// The implied offset counts only while its in-force bit is set; the other
// bits of the flag word say nothing about it.
TEST_F(ChainRecord, ImpliedOffsetCountsWhileInForce) {
    // Each row pairs a flag word with the offset expected back, given a stored implied offset of
    // −2.5.
    struct Case {
        int word;
        double want;
    } cases[] = {
        {0, 0.0},
        {CHAIN_IMPLIED_OFFSET_IN_FORCE, -2.5},
        {CHAIN_IMPLIED_OFFSET_DUMMY_COVER | CHAIN_IMPLIED_OFFSET_NO_CIRCLE | CHAIN_IMPLIED_OFFSET_TAN_CORNER_EXT, 0.0},
        {CHAIN_IMPLIED_OFFSET_IN_FORCE | CHAIN_IMPLIED_OFFSET_NO_CIRCLE, -2.5},
    };
    RING_header_s* chain = chain_with({0x1, 0x2}, false);
    // Stored once. Only `use_implied_offset` changes between rows.
    data_of(chain)->implied_offset = -2.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Only the in-force bit matters: the other three bits alone give 0.0, and added to
        // in-force they still give −2.5.
        data_of(chain)->use_implied_offset = c.word;
        EXPECT_EQ(merrow1::implied_offset_in_force(chain), c.want);
    }
    // A null chain gives 0.0.
    EXPECT_EQ(merrow1::implied_offset_in_force(nullptr), 0.0);
    RING_delete(chain);
}

// ---- source records ---------------------------------------------------------------

// Each source reader takes its own record from a node that carries all
// three: the vertex's source vertex (key 17), its source segment (key 20)
// and a poly piece's chain source (key 169).
TEST_F(ChainRecord, SourceReadersTakeTheirOwnRecords) {
    // All three records go on the last vertex. The first vertex carries none, so it gives null
    // from every reader.
    RING_header_s* chain = chain_with({0x1, 0x2}, false);
    RING_node_s* node = chain->last;
    // The two links are pool-allocated and are freed with the vertex when the chain is deleted.
    auto* vertex_link = CMEM_NEW(pool, CHAIN_source_chain_source_vertex_s);
    auto* segment_link = CMEM_NEW(pool, CHAIN_source_segment_s);
    // The piece record is on the stack, so it must be taken off the node before deletion.
    CHAIN_app_poly_seg_chain_source_s piece{};
    RING_put_node_app_data(chain, node, APP_DATA_SOURCE_VERTEX, vertex_link);
    RING_put_node_app_data(chain, node, APP_DATA_SOURCE_SEGMENT, segment_link);
    RING_put_node_app_data(chain, node, POLY_SEG_KEY_CHAIN_SOURCE, &piece);
    EXPECT_EQ(merrow1::source_vertex_link(node), vertex_link);
    EXPECT_EQ(merrow1::source_segment_link(node), segment_link);
    EXPECT_EQ(merrow1::piece_source(node), &piece);
    // A vertex with no source records and a null node both give null from each reader.
    for (const RING_node_s* none : {static_cast<const RING_node_s*>(chain->first), static_cast<const RING_node_s*>(nullptr)}) {
        EXPECT_EQ(merrow1::source_vertex_link(none), nullptr);
        EXPECT_EQ(merrow1::source_segment_link(none), nullptr);
        EXPECT_EQ(merrow1::piece_source(none), nullptr);
    }
    // Removing the piece's entry leaves only the two pool-allocated links for chain deletion to
    // handle.
    APP_DATA__remove_app_data(&node->app_data, POLY_SEG_KEY_CHAIN_SOURCE);
    RING_delete(chain);  // frees the two vertex links with the vertex
}
