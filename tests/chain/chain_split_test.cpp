// Split-chain network: junctions shared by coincident points, end records in
// angular order with mirrored ties, the two builders agreeing, the walks
// between the ends of a piece, interference indices and cleaning.
#include "chain/chain_query_fixture.h"
#include "chain/random_star.h"
#include "support/picture_on_failure.h"

#include <gtest/gtest.h>
#include <merrow1/chain_intersection.h>
#include <merrow1/chain_split.h>
#include <pellam/testing.h>
#include <stend/system.h>
#include <stend/testing.h>
#include <velte/testing.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace chain_query_test;

constexpr double kPi = 3.14159265358979323846;

// Walks at most `count` nodes along `next` and stops early on a null link, so a closed ring, where
// last links back to first, yields each node once instead of looping. A null ring gives an empty
// vector.
std::vector<RING_node_s*> nodes(const RING_header_s* ring) {
    std::vector<RING_node_s*> out;
    RING_node_s* node = ring ? ring->first : nullptr;
    for (int i = 0; ring && i < ring->count && node; ++i, node = node->next) out.push_back(node);
    return out;
}
// Each node of a network stands for one junction, and its subring holds the end records that meet
// there.
RING_header_s* ends_of(const RING_node_s* junction) { return RING_ask_node_subring(junction); }
// The main data of an end-record node is its SPLIT_CHAIN_s; the tests read angle, index, reversed,
// piece and far_junction from it.
SPLIT_CHAIN_s* rec(const RING_node_s* node) { return static_cast<SPLIT_CHAIN_s*>(node->main_data); }
// The junction's point is held in the header data of its subring, not in the network node.
const double* where(const RING_node_s* junction) {
    return static_cast<const SPLIT_JUNCTION_s*>(ends_of(junction)->main_data)->point;
}
// Linear search that returns the first junction within 1e-7 of (x, y), or null if there is none.
// The gaps in the hair-along test (about 9.1e-7 and 5e-5) are larger than this, so (-gap, 0) and
// (0, 0) resolve to different junctions.
RING_node_s* junction_at(const RING_header_s* network, double x, double y) {
    for (RING_node_s* j : nodes(network))
        if (std::hypot(where(j)[0] - x, where(j)[1] - y) < 1e-7) return j;
    return nullptr;
}

// List-type ring without header data, used both for intersection lists and for the networks the
// builders fill.
RING_header_s* new_ring(CMEM_pool_s* pool) { return RING_create_in_pool(nullptr, RING_TYPE_LIST, pool); }

// Runs ChainsIntersection over the given chains and returns the filled list, which is the input
// both split builders take.
RING_header_s* intersections_of(CMEM_pool_s* pool, std::vector<RING_header_s*> chains) {
    RING_header_s* list = new_ring(pool);
    ChainsIntersection(list_of_chains(pool, chains), list);
    return list;
}

// Sets the material side in the chain's data and returns the same chain, so it can wrap a
// make_chain call inline.
RING_header_s* with_side(RING_header_s* chain, SIDE side) {
    data_of(chain)->material_side = side;
    return chain;
}

// Structural checks every network must pass: closed junction rings numbered
// by position (when `positions`), angles never decreasing around a junction,
// two ends per piece (one where it meets an open end), each the other's twin.
void expect_well_formed(const RING_header_s* network, bool positions) {
    // If any assertion in this scope fails, the network is drawn in blue for inspection.
    picture_test::PictureOnFailure picture([&] { picture_test::draw_network(network, picture_test::blue); });
    // Collects the piece of every end record across all junctions; once sorted, each piece must
    // appear exactly twice.
    std::vector<const PART_OF_CHAIN_s*> pieces;
    for (RING_node_s* junction : nodes(network)) {
        RING_header_s* ends = ends_of(junction);
        // ASSERT only leaves this helper, so the calling test keeps running after a failure here.
        ASSERT_TRUE(ends->first);
        EXPECT_EQ(ends->last->next, ends->first);
        // Positions are 1-based. The angle starts at -1 so the first record passes any angle of
        // zero or more; later angles may fall back by up to 1e-6.
        int position = 0;
        double angle = -1.0;
        for (RING_node_s* node : nodes(ends)) {
            const SPLIT_CHAIN_s* end = rec(node);
            // Index positions are only checked when asked; the cleaning tests pass false.
            if (positions) {
                EXPECT_EQ(end->index, ++position);
            }
            EXPECT_GE(end->angle, angle - 1e-6);
            angle = end->angle;
            pieces.push_back(end->piece);
            RING_header_s* far = nullptr;
            // NextSplitChain finds the record at the other end of the same piece and reports that
            // record's junction ring through `far`.
            RING_node_s* twin = NextSplitChain(end, &far);
            ASSERT_TRUE(twin) << "end without twin at " << where(junction)[0] << "," << where(junction)[1];
            EXPECT_EQ(far, ends_of(end->far_junction));
            EXPECT_EQ(rec(twin)->piece, end->piece);
            // A twin runs the same piece in the opposite direction, so exactly one of the pair is
            // reversed.
            EXPECT_NE(rec(twin)->reversed, end->reversed);
            // Going from the twin back must return the original node, with a null `far` accepted.
            // CHAIN_reverse_splitchain on the next line must agree with it.
            EXPECT_EQ(NextSplitChain(rec(twin), nullptr), node);
            EXPECT_EQ(CHAIN_reverse_splitchain(twin), node);
        }
    }
    // Sorting the pointers makes equal pieces adjacent. Each pair at even positions must match and
    // differ from the next pair, so every piece has exactly two ends. An odd total fails the
    // ASSERT_LT.
    std::sort(pieces.begin(), pieces.end());
    for (size_t i = 0; i < pieces.size(); i += 2) {
        ASSERT_LT(i + 1, pieces.size());
        EXPECT_EQ(pieces[i], pieces[i + 1]);
        if (i + 2 < pieces.size()) {
            EXPECT_NE(pieces[i + 1], pieces[i + 2]);
        }
    }
}

// PoolTest supplies the `pool` that every allocation in these tests uses.
class ChainSplitTest : public PoolTest {};

TEST_F(ChainSplitTest, TwoClosedChainsCrossingTwiceGiveTwoFourWayJunctionsInAngularOrder) {
    // The expected junction at (0, 0) shows that the unit square starts there; b is the same
    // square shifted by (0.5, 0.5) and starts at (0.5, 0.5).
    RING_header_s* a = unit_square(pool);
    RING_header_s* b = make_chain(pool, {L(0.5, 0.5), L(1.5, 0.5), L(1.5, 1.5), L(0.5, 1.5)}, true);
    RING_header_s* network = new_ring(pool);
    // ChainsSplit is the builder the traces call "linear"; CHAIN_split is the one they call
    // "grid".
    ChainsSplit(intersections_of(pool, {a, b}), network);
    expect_well_formed(network, true);
    // The crossings (1, 0.5) and (0.5, 1); the two start points hold the two
    // ends of their own chain's pieces.
    ASSERT_EQ(network->count, 4);
    // Each tuple is a junction point and the number of end records expected there.
    for (auto [x, y, n] : {std::tuple{1.0, 0.5, 4}, {0.5, 1.0, 4}, {0.0, 0.0, 2}, {0.5, 0.5, 2}}) {
        RING_node_s* junction = junction_at(network, x, y);
        ASSERT_TRUE(junction) << x << "," << y;
        EXPECT_EQ(ends_of(junction)->count, n);
    }
    // At (1, 0.5): square b leaves to the right (0), square a leaves upwards
    // (pi / 2), b arrives from the right side's left (pi), a from below (3 pi / 2).
    std::vector<double> angles;
    std::vector<int> reversed;
    for (RING_node_s* node : nodes(ends_of(junction_at(network, 1.0, 0.5)))) {
        angles.push_back(rec(node)->angle);
        reversed.push_back(rec(node)->reversed);
    }
    ASSERT_EQ(angles.size(), 4u);
    // The four records are sorted by angle starting from 0: 0, pi/2, pi and 3pi/2, each within
    // 1e-12.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(angles[k], k * kPi / 2, 1e-12);
    // In this order both leaving ends (reversed 0) come before both arriving ends (reversed 1).
    EXPECT_EQ(reversed, (std::vector<int>{0, 0, 1, 1}));
}

TEST_F(ChainSplitTest, OpenListOfThreePointsGivesTwoPiecesWithSingleEndsAtItsEnds) {
    // a runs along y = 0 from (0, 0) to (2, 0), and b crosses it upward at (1, 0). Each is cut
    // once, which gives 4 pieces and 5 junctions: four free ends plus the crossing.
    RING_header_s* a = make_chain(pool, {P(0, 0), L(2, 0)}, false);
    RING_header_s* b = make_chain(pool, {P(1, -1), L(1, 1)}, false);
    RING_header_s* network = new_ring(pool);
    RING_header_s* pieces = CHAIN_split(intersections_of(pool, {a, b}), network);
    expect_well_formed(network, true);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(pieces->count, 4);
    ASSERT_EQ(network->count, 5);
    // Each free end holds one record. It is not reversed where the chain starts and reversed where
    // it ends.
    for (auto [x, y, reversed] : {std::tuple{0.0, 0.0, 0}, {2.0, 0.0, 1}, {1.0, -1.0, 0}, {1.0, 1.0, 1}}) {
        RING_header_s* ends = ends_of(junction_at(network, x, y));
        ASSERT_EQ(ends->count, 1) << x << "," << y;
        EXPECT_EQ(rec(ends->first)->reversed, reversed);
    }
    // Pieces are listed in the order made, each between consecutive points.
    const auto* first = static_cast<const PART_OF_CHAIN_s*>(pieces->first->main_data);
    EXPECT_EQ(first->start->chain, a);
    // The crossing lies half way along a's only segment, so a's first piece runs from parameter 0
    // to 0.5.
    EXPECT_DOUBLE_EQ(first->start->parameter, 0.0);
    EXPECT_DOUBLE_EQ(first->end->parameter, 0.5);
}

TEST_F(ChainSplitTest, ClosedChainAloneIsOnePieceAroundFromItsStart) {
    RING_header_s* square = unit_square(pool);
    RING_header_s* network = new_ring(pool);
    // A closed chain with no crossings becomes a single junction at its start. It holds both ends
    // of one piece that goes round from parameter 0 to 4.0, with length 4.
    RING_header_s* pieces = CHAIN_split(intersections_of(pool, {square}), network);
    expect_well_formed(network, true);
    ASSERT_EQ(network->count, 1);
    ASSERT_EQ(pieces->count, 1);
    const auto* piece = static_cast<const PART_OF_CHAIN_s*>(pieces->first->main_data);
    EXPECT_DOUBLE_EQ(piece->start->parameter, 0.0);
    EXPECT_DOUBLE_EQ(piece->end->parameter, 4.0);
    EXPECT_DOUBLE_EQ(CHAIN_length_of_part_of_chain(piece), 4.0);
}

TEST_F(ChainSplitTest, PointsWithinTheJunctionDistanceShareAJunctionWithBothBuilders) {
    struct Case {
        double gap;
        int junctions;
    };
    // The gaps just under and just over 1e-8 decide whether a's end (1, 0) and b's start (1, gap)
    // merge. Merging gives 3 junctions; keeping them apart gives 4. Each gap is run with both
    // builders.
    for (const Case& c : {Case{0.9e-8, 3}, Case{1e-8 * 0.999, 3}, Case{1.2e-8, 4}})
        for (bool grid : {false, true}) {
            RING_header_s* a = make_chain(pool, {P(0, 0), L(1, 0)}, false);
            RING_header_s* b = make_chain(pool, {P(1, c.gap), L(1, 1)}, false);
            RING_header_s* list = new_ring(pool);
            // Edges are loaded without computing intersections, so only the closeness of the
            // endpoints can join the two chains.
            LoadChainEdges(a, list);
            LoadChainEdges(b, list);
            RING_header_s* network = new_ring(pool);
            if (grid)
                CHAIN_split(list, network);
            else
                ChainsSplit(list, network);
            EXPECT_EQ(network->count, c.junctions) << c.gap << (grid ? " grid" : " linear");
            // Every point node names its junction.
            RING_node_s* b_start = RING_ask_node_subring(list->last)->first;
            RING_node_s* a_end = RING_ask_node_subring(list->first)->last;
            // The builder attaches each point's junction node to the point as app data under
            // CHAIN_APP_DATA_SPLIT_JUNCTION.
            auto* j_b = static_cast<RING_node_s*>(APP_DATA__ask_app_data(b_start->app_data, CHAIN_APP_DATA_SPLIT_JUNCTION));
            auto* j_a = static_cast<RING_node_s*>(APP_DATA__ask_app_data(a_end->app_data, CHAIN_APP_DATA_SPLIT_JUNCTION));
            ASSERT_TRUE(j_a && j_b);
            // The two points share one junction node exactly when the case expects them to merge.
            EXPECT_EQ(j_a == j_b, c.junctions == 3);
        }
}

// A crossing on a line 1e6 long a hair from its start (9.1e-7 or 5e-5
// along, fractions of 9.1e-13 and 5e-11) lies that far from the start's
// vertex, beyond the junction distance: the two places of the line are no
// one place, and each keeps a junction of its own, with a piece between.
TEST_F(ChainSplitTest, ACrossingAHairAlongALongLineKeepsItsOwnJunction) {
    for (double gap : {9.094947017729282e-07, 5e-5})
        for (bool grid : {false, true}) {
            SCOPED_TRACE(std::to_string(gap) + (grid ? " grid" : " linear"));
            // The crossing with b at the origin lies `gap` along a from its start at (-gap, 0).
            // The far end at (1e6, 0) makes that distance a tiny fraction of the line.
            RING_header_s* a = make_chain(pool, {P(-gap, 0), L(1e6, 0)}, false);
            RING_header_s* b = make_chain(pool, {P(0, 0), L(0, 1)}, false);
            RING_header_s* network = new_ring(pool);
            RING_header_s* list = intersections_of(pool, {a, b});
            if (grid)
                CHAIN_split(list, network);
            else
                ChainsSplit(list, network);
            expect_well_formed(network, true);
            // The four junctions are a's start, the crossing (where b's start also lies), a's far
            // end and b's end.
            EXPECT_EQ(network->count, 4);
            RING_node_s* start = junction_at(network, -gap, 0);
            RING_node_s* crossing = junction_at(network, 0, 0);
            ASSERT_TRUE(start && crossing);
            ASSERT_NE(start, crossing);
            ASSERT_EQ(ends_of(start)->count, 1);
            // The short piece from a's start is kept and reaches the crossing, not some merged
            // junction.
            EXPECT_EQ(rec(ends_of(start)->first)->far_junction, crossing);
            // The crossing holds the two ends of a's pieces that meet there, plus b's leaving end.
            EXPECT_EQ(ends_of(crossing)->count, 3);
        }
}

// Position of a record node in its junction ring, from 1.
int position_of(const RING_header_s* ends, const RING_node_s* node) {
    // Returns 0 when the node is not in the ring; it is only used to print failure messages.
    int i = 0;
    for (RING_node_s* n : nodes(ends)) {
        ++i;
        if (n == node) return i;
    }
    return 0;
}

TEST_F(ChainSplitTest, OverlappingPiecesBetweenTwoJunctionsHaveMirroredTieOrder) {
    // Every pairing of sides 0, LEFT and RIGHT, with both builders, must give the same mirrored
    // order.
    for (SIDE side_a : {SIDE(0), SIDE(LEFT), SIDE(RIGHT)})
        for (SIDE side_b : {SIDE(0), SIDE(LEFT), SIDE(RIGHT)})
            for (bool grid : {false, true}) {
                RING_header_s* a = with_side(make_chain(pool, {P(0, 0), L(3, 0)}, false), side_a);
                // b lies over a between x = 1 and x = 2, so a's middle piece and b run between the
                // same two junctions.
                RING_header_s* b = with_side(make_chain(pool, {P(1, 0), L(2, 0)}, false), side_b);
                RING_header_s* network = new_ring(pool);
                if (grid)
                    CHAIN_split(intersections_of(pool, {a, b}), network);
                else
                    ChainsSplit(intersections_of(pool, {a, b}), network);
                SCOPED_TRACE(::testing::Message() << side_a << " " << side_b << (grid ? " grid" : ""));
                expect_well_formed(network, true);
                RING_header_s* near = ends_of(junction_at(network, 1, 0));
                RING_header_s* far = ends_of(junction_at(network, 2, 0));
                // Each of the two junctions holds a's outer piece, a's middle piece and b's end.
                ASSERT_EQ(near->count, 3);
                ASSERT_EQ(far->count, 3);
                // The two tied records leaving (1, 0) towards (2, 0).
                std::vector<RING_node_s*> tied;
                for (RING_node_s* node : nodes(near))
                    if (rec(node)->angle < 1e-9) tied.push_back(node);
                ASSERT_EQ(tied.size(), 2u);
                // In a ring of three records any two are adjacent one way or the other, so after
                // the swap tied[1]->next is tied[0].
                if (tied[1]->next != tied[0]) std::swap(tied[0], tied[1]);  // tied[1] right before tied[0]
                ASSERT_EQ(tied[1]->next, tied[0]);
                // Their twins follow each other the other way round at (2, 0).
                RING_node_s* twin0 = NextSplitChain(rec(tied[0]), nullptr);
                RING_node_s* twin1 = NextSplitChain(rec(tied[1]), nullptr);
                ASSERT_TRUE(twin0 && twin1);
                // At (2, 0) the order of the twins is reversed: twin0 comes right before twin1.
                EXPECT_EQ(twin0->next, twin1) << position_of(far, twin0) << " " << position_of(far, twin1);
            }
}

// ---------------------------------------------------------------------------
// Random line and arc chains: both builders, brute-force structure.

using RecordKey = std::tuple<double, double, int, const RING_header_s*, double, double, double, double>;
// Describes each junction, in network order, as its records in ring order. Comparing two results
// with == demands the same junction order, the same record order and exactly equal doubles.
std::vector<std::vector<RecordKey>> describe(const RING_header_s* network) {
    std::vector<std::vector<RecordKey>> out;
    for (RING_node_s* junction : nodes(network)) {
        std::vector<RecordKey> ends;
        for (RING_node_s* node : nodes(ends_of(junction))) {
            const SPLIT_CHAIN_s* e = rec(node);
            const double* far = where(e->far_junction);
            ends.emplace_back(e->angle, e->curvature, e->reversed, e->piece->start->chain, e->piece->start->parameter,
                              e->piece->end->parameter, far[0], far[1]);
        }
        out.push_back(ends);
    }
    return out;
}

TEST_F(ChainSplitTest, RandomLineArcSetsGiveEqualWellFormedNetworksWithBothBuilders) {
    // A fixed seed makes all 40 trials the same on every run.
    std::mt19937 rng(20);
    std::uniform_real_distribution<double> u(-1.5, 1.5);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<RING_header_s*> chains;
        // Each trial uses 1 to 3 chains. A chain is open when (trial + c) % 4 == 3, and its
        // material side is RIGHT when (trial + c) % 3 == 0, LEFT otherwise.
        const int count = 1 + trial % 3;
        for (int c = 0; c < count; ++c) {
            const bool closed = (trial + c) % 4 != 3;
            RING_header_s* chain = make_chain(pool, star_vertices(rng, u(rng), u(rng), 3 + (trial + c) % 5, c % 2 == 0, closed, 0.4, 0.2, 1.0), closed);
            chains.push_back(with_side(chain, (trial + c) % 3 == 0 ? RIGHT : LEFT));
        }
        RING_header_s* linear = new_ring(pool);
        RING_header_s* gridded = new_ring(pool);
        // Each builder gets an intersection list of its own, computed from the same chains.
        ChainsSplit(intersections_of(pool, chains), linear);
        // The grid call log is cleared and the pool counter is read just before the grid builder,
        // so only that call is counted.
        pellam_test::clear_grid_calls();
        const long scratch_pools = velte_test::pools_created("CHAIN_split");
        RING_header_s* pieces = CHAIN_split(intersections_of(pool, chains), gridded);
        SCOPED_TRACE(trial);
        expect_well_formed(linear, true);
        expect_well_formed(gridded, true);
        EXPECT_EQ(describe(linear), describe(gridded));
        // One record per end of each listed piece.
        int ends = 0;
        for (RING_node_s* junction : nodes(gridded)) ends += ends_of(junction)->count;
        // The grid network has exactly one record for each end of each listed piece.
        EXPECT_EQ(ends, 2 * pieces->count);
        // The grid was made once with parameter 100 over the list's extent,
        // each point inserted and searched.
        const auto& calls = pellam_test::grid_calls();
        ASSERT_FALSE(calls.empty());
        // The first grid call creates an empty grid with number 100.
        EXPECT_EQ(calls[0].op, "GRID3D_create_empty");
        EXPECT_EQ(calls[0].number, 100);
        const long inserts = std::count_if(calls.begin(), calls.end(),
                                           [](const auto& c) { return c.op == "GRID3D_insert_into_grid"; });
        const long queries = std::count_if(calls.begin(), calls.end(),
                                           [](const auto& c) { return c.op == "GRID3D_ask_interference"; });
        // Each inserted point is also queried once, and at least one point goes in per junction.
        EXPECT_EQ(inserts, queries);
        EXPECT_GE(inserts, gridded->count);
        // A single CHAIN_split call creates exactly one pool named "CHAIN_split".
        EXPECT_EQ(velte_test::pools_created("CHAIN_split"), scratch_pools + 1);
    }
}

// Crossings that crowd within a few junction distances of one point, the
// point a dyadic one (where the coordinates' low bits all turn over) or
// beside it: both builders join the same points into the same junctions.
TEST_F(ChainSplitTest, CrowdedCrossingsGiveTheSameNetworkWithBothBuilders) {
    std::mt19937 rng(7);
    // Jitter of up to 6e-9 in each coordinate moves each line's centre by at most about 8.5e-9.
    std::uniform_real_distribution<double> jitter(-6e-9, 6e-9);
    for (const double cx : {0.75, 0.75 + 4e-9, -1.25 - 9e-9}) {
        const double cy = -0.5 + (cx < 0 ? 1.5e-8 : 0.0);
        std::vector<RING_header_s*> chains;
        for (int k = 0; k < 7; ++k) {
            // Seven lines of length 2 at angles k*pi/7, each through its own jittered centre. No
            // two are parallel, so every pair crosses near (cx, cy).
            const double t = kPi * k / 7.0, px = cx + jitter(rng), py = cy + jitter(rng);
            const double dx = std::cos(t), dy = std::sin(t);
            chains.push_back(make_chain(pool, {P(px - dx, py - dy), L(px + dx, py + dy)}, false));
        }
        SCOPED_TRACE(cx);
        RING_header_s* plain = new_ring(pool);
        RING_header_s* gridded = new_ring(pool);
        ChainsSplit(intersections_of(pool, chains), plain);
        CHAIN_split(intersections_of(pool, chains), gridded);
        expect_well_formed(plain, true);
        EXPECT_EQ(describe(plain), describe(gridded));
        // Seven lines give up to 21 crossings and 14 free ends, 35 junctions if none were joined;
        // a lower count means crossings merged.
        EXPECT_LT(plain->count, 7 * 6 / 2 + 14);  // some crossings were joined
    }
}

// ---------------------------------------------------------------------------
// Interference indices of one junction.

struct EndSpec {
    // Describes one hand-made record: the material side of its chain, its reversed flag and
    // whether its chain is ethereal.
    SIDE side;
    int reversed;
    bool ethereal;
};

class HandJunction {
public:
    // Builds a chain-type ring of records, each on a fresh chain of its own, with a piece whose
    // start and end are the same point. Every index is preset to 42 so records the walk does not
    // number still show 42.
    HandJunction(CMEM_pool_s* pool, const std::vector<EndSpec>& specs) {
        ring = RING_create_in_pool(nullptr, RING_TYPE_CHAIN, pool);
        for (const EndSpec& s : specs) {
            RING_header_s* chain = CHAIN_create_from_csys(nullptr, pool);
            data_of(chain)->material_side = s.side;
            data_of(chain)->ethereal = s.ethereal ? 1 : 0;
            auto* place = CMEM_NEW(pool, POINT_ON_CHAIN_s);
            place->chain = chain;
            auto* piece = CMEM_NEW(pool, PART_OF_CHAIN_s);
            piece->start = piece->end = place;
            auto* end = CMEM_NEW(pool, SPLIT_CHAIN_s);
            end->piece = piece;
            end->reversed = s.reversed;
            end->index = 42;
            RING_insert_after(ring, ring->last, end);
        }
        // The ring is closed by hand; nodes() stops after count, so the closure adds no extra
        // visits.
        ring->last->next = ring->first;
        ring->first->previous = ring->last;
    }
    std::vector<int> indices() const {
        std::vector<int> out;
        for (RING_node_s* node : nodes(ring)) out.push_back(rec(node)->index);
        return out;
    }
    RING_header_s* ring;
};

TEST_F(ChainSplitTest, NodeInterfIndexKeepsTheRunningCountsOfLayers) {
    // Two has side value 2, which is none of the other sides used.
    const EndSpec R{RIGHT, 0, false}, Lt{LEFT, 0, false}, Z{0, 0, false}, EthL{LEFT, 0, true}, EthR{RIGHT, 0, true},
        LRev{LEFT, 1, false}, Two{2, 0, false};
    struct Case {
        const char* name;
        std::vector<EndSpec> ends;
        // Each case gives the records in ring order, the 0-based start, base and min, the expected
        // index of each record, the result and the consistency flag. In the first case, counting
        // from base 5, the LEFT records take the count and then raise it, the reversed LEFT lowers
        // it from 6 to 5, and side 0 and ethereal records take the count unchanged. The result is
        // the smallest index, capped at min (3 in the second case).
        int start;  // node position the walk starts from, 0-based
        int base, min;
        std::vector<int> indices;  // in ring order from the first node
        int result;
        bool consistent;
    };
    const std::vector<Case> cases = {
        {"balanced with side 0 and ethereal", {R, Lt, Z, EthL, LRev, Lt}, 0, 5, 100, {5, 5, 6, 6, 5, 5}, 5, true},
        {"result capped by min", {R, Lt, Z, EthL, LRev, Lt}, 0, 5, 3, {5, 5, 6, 6, 5, 5}, 3, true},
        {"start inside the ring", {Lt, R, Lt, Lt, R, R}, 3, 0, 100, {-1, -1, -1, 0, 0, -1}, -1, true},
        {"two leaving left never come back", {Lt, Lt}, 0, 0, 100, {0, 1}, 0, false},
        {"ethereal right first does not lift the count", {EthR, R}, 0, 0, 100, {0, -1}, -1, false},
        {"one record is consistent", {Lt}, 0, 7, 100, {7}, 7, true},
        {"other sides keep their index", {Two, Lt}, 0, 0, 100, {42, 0}, 0, false},
    };
    for (const Case& c : cases) {
        HandJunction j(pool, c.ends);
        // Preset to the opposite of the expected value, so the test only passes if the call writes
        // the flag.
        bool consistent = !c.consistent;
        const int result = ChainsNodeInterfIndex(j.ring, nodes(j.ring)[c.start], c.base, c.min, &consistent);
        EXPECT_EQ(j.indices(), c.indices) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(consistent, c.consistent) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Cleaning.

TEST_F(ChainSplitTest, CleaningKeepsTheLowestLevelOfConsistentJunctionsAndDropsLoneEnds) {
    // Two LEFT lines crossing at (1, 0): the crossing keeps a's piece leaving
    // it and b's piece arriving; the pieces cut off there lose their far ends.
    RING_header_s* a = with_side(make_chain(pool, {P(0, 0), L(2, 0)}, false), LEFT);
    RING_header_s* b = with_side(make_chain(pool, {P(1, -1), L(1, 1)}, false), LEFT);
    RING_header_s* network = new_ring(pool);
    ChainsSplit(intersections_of(pool, {a, b}), network);
    // Before cleaning there are 5 junctions: four free ends plus the crossing.
    ASSERT_EQ(network->count, 5);
    CHAIN_clean_split_chains(network);
    expect_well_formed(network, false);
    // After cleaning, the junctions at (0, 0) and (1, 1) are gone, leaving the crossing, (2, 0)
    // and (1, -1).
    ASSERT_EQ(network->count, 3);
    RING_header_s* crossing = ends_of(junction_at(network, 1, 0));
    // The crossing keeps a's leaving end first (reversed 0) and b's arriving end last (reversed
    // 1).
    ASSERT_EQ(crossing->count, 2);
    EXPECT_EQ(rec(crossing->first)->piece->start->chain, a);
    EXPECT_EQ(rec(crossing->first)->reversed, 0);
    EXPECT_EQ(rec(crossing->last)->piece->start->chain, b);
    EXPECT_EQ(rec(crossing->last)->reversed, 1);
    EXPECT_TRUE(junction_at(network, 2, 0));
    EXPECT_TRUE(junction_at(network, 1, -1));
    EXPECT_FALSE(junction_at(network, 0, 0));
    EXPECT_FALSE(junction_at(network, 1, 1));
}

TEST_F(ChainSplitTest, CleaningLeavesInconsistentJunctionsWhole) {
    // Both LEFT lines leave (0, 0): its count never comes back.
    RING_header_s* a = with_side(make_chain(pool, {P(0, 0), L(1, 0)}, false), LEFT);
    RING_header_s* b = with_side(make_chain(pool, {P(0, 0), L(0, 1)}, false), LEFT);
    RING_header_s* network = new_ring(pool);
    ChainsSplit(intersections_of(pool, {a, b}), network);
    RING_node_s* origin = junction_at(network, 0, 0);
    // Both records at the origin leave on LEFT chains; this is the inconsistent case of the index
    // walk.
    ASSERT_EQ(ends_of(origin)->count, 2);
    // Without a's far end, a's piece has one end left, which goes.
    RING_header_s* far_a = ends_of(junction_at(network, 1, 0));
    RING_header_s* far_b = ends_of(junction_at(network, 0, 1));
    // The first pass cleans the untouched network and keeps both records at the origin. The second
    // removes a's far record first, after which cleaning drops a's lone record at the origin and
    // the emptied junction at (1, 0).
    for (bool cut : {false, true}) {
        if (cut) RING_delete_node(far_a, far_a->first);
        CHAIN_clean_split_chains(network);
        ASSERT_EQ(ends_of(origin)->count, cut ? 1 : 2);
        // b's record is the last at the origin in both passes.
        EXPECT_EQ(rec(ends_of(origin)->last)->piece->start->chain, b);
        EXPECT_EQ(far_b->count, 1);
        EXPECT_EQ(network->count, cut ? 2 : 3);
    }
}

TEST_F(ChainSplitTest, MissingTwinIsNotedUnderChecking) {
    RING_header_s* a = make_chain(pool, {P(0, 0), L(1, 0)}, false);
    RING_header_s* network = new_ring(pool);
    ChainsSplit(intersections_of(pool, {a}), network);
    RING_header_s* start = ends_of(junction_at(network, 0, 0));
    RING_header_s* end = ends_of(junction_at(network, 1, 0));
    // Deleting the only record at (1, 0) leaves a's record at (0, 0) without a twin.
    RING_delete_node(end, end->first);
    for (int level : {0, 1}) {
        // The global checking level decides whether a missing twin is noted. Either way the lookup
        // returns null; at level 1 exactly one assertion note with the given text is recorded.
        MACH__checking_level = level;
        stend_test::clear();
        EXPECT_EQ(CHAIN_reverse_splitchain(start->first), nullptr);
        const auto notes = stend_test::texts(stend_test::Kind::Note);
        EXPECT_EQ(notes.size(), level ? 1u : 0u);
        if (level) {
            EXPECT_EQ(notes[0], "Assertion failed: DUE_TO_REVERSE_SPLITCHAIN_NOT_EXISTING");
        }
    }
}

TEST_F(ChainSplitTest, EmptyJunctionsAreUnlinkedAndNullInputsDoNothing) {
    RING_header_s* network = new_ring(pool);
    // Null and empty intersection lists add no junctions to the network.
    ChainsSplit(nullptr, network);
    ChainsSplit(new_ring(pool), network);
    EXPECT_EQ(network->count, 0);
    EXPECT_EQ(CHAIN_split(nullptr, network), nullptr);
    // With null arguments PutSplitChain returns null.
    EXPECT_EQ(PutSplitChain(nullptr, nullptr, 0), nullptr);
    // A junction without records goes; others stay.
    RING_header_s* empty = RING_create_in_pool(nullptr, RING_TYPE_CHAIN, pool);
    // A junction ring with no records is put into the network before building.
    RING_insert_after(network, nullptr, empty);
    RING_header_s* a = make_chain(pool, {P(0, 0), L(1, 0)}, false);
    ChainsSplit(intersections_of(pool, {a}), network);
    // The line's two ends give two junctions, and the empty junction no longer heads the network.
    EXPECT_EQ(network->count, 2);
    EXPECT_NE(network->first->main_data, empty);
}

}  // namespace
