/*
 * Runs the chain library's offsets, fillets and region operations over the bench families and
 * writes each result as text, one case per named run, for line-by-line comparison. Each dump_*
 * function builds its inputs in a pool of its own, sets the engine flag and hands run_case a call
 * that works in a fresh pool and returns a code and result lists. run_case prints the case line
 * and the code, then each list through put_list and put_chain, every double as its bit pattern.
 * With a sink set, each case's text goes there and is cleared; cases whose name lacks the filter
 * are skipped.
 */
#include "tests/golden/result_dump_kit.h"

#include "bench/families.h"
#include "bench/star_polygons.h"

#include <merrow1/chain.h>
#include <merrow1/chain_fillet.h>
#include <merrow1/chain_offset.h>
#include <merrow1/chain_poly_seg.h>
#include <merrow1/chain_region.h>
#include <merrow1/chain_region_offset.h>
#include <merrow1/chain_types.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace merrow1_dump {

// Formats first into a 256-byte stack buffer; vsnprintf returns the full length it needed, so
// longer text is formatted again into a string of n + 1 chars, with va_start repeated because the
// first pass used up the list. A 300-char line gives n = 300, a 301-char string, and 300 chars
// appended. A negative n appends nothing.
void ResultDump::append(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        text_.append(buffer, static_cast<size_t>(n));
        return;
    }
    std::string long_text(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(&long_text[0], long_text.size(), format, args);
    va_end(args);
    text_.append(long_text, 0, static_cast<size_t>(n));
}

// Writing the bits rather than a decimal shows signed zeros, NaNs and last-bit changes; 1.0 prints
// as " 3ff0000000000000", always 16 zero-padded digits.
void ResultDump::put_double(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    append(" %016llx", static_cast<unsigned long long>(bits));
}

// A chain prints as an optional line of its main data, its vertex count, then one line per vertex;
// the loop stops at count vertices or at a null link, whichever comes first.
void ResultDump::put_chain(const RING_header_s* chain) {
    if (!chain) {
        append("null chain\n");
        return;
    }
    if (const auto* m = static_cast<const CHAIN_main_data_s*>(chain->main_data)) {
        append("chain side %d direction %d kind %d set %d implied %d", static_cast<int>(m->material_side),
               static_cast<int>(m->direction), static_cast<int>(m->kind), m->region_set_id, m->use_implied_offset);
        put_double(m->implied_offset);
        append("\n");
    }
    append("vertices %d\n", chain->count);
    const RING_node_s* node = chain->first;
    for (int i = 0; i < chain->count && node; ++i, node = node->next) {
        const auto* v = static_cast<const CHAIN_vertex_data_s*>(node->main_data);
        // A vertex without data or geometry still takes a line, so the lines after it keep their
        // numbers within the case.
        if (!v || !v->geometry) {
            append("v none\n");
            continue;
        }
        append("v %x %d", v->flags, v->source_surface);
        // Arc vertices are read as an end_segment (end point, centre, radius, direction); any
        // other vertex prints only the first two doubles of its geometry.
        if (CHAIN_seg_ask_type(node) == SEG_ARC) {
            const auto* e = reinterpret_cast<const end_segment*>(v->geometry);
            put_double(e->x);
            put_double(e->y);
            put_double(e->cx);
            put_double(e->cy);
            put_double(e->radius);
            append(" %d\n", static_cast<int>(e->direction));
        } else {
            put_double(v->geometry[0]);
            put_double(v->geometry[1]);
            append("\n");
        }
    }
}

// A null list prints as "no list"; otherwise its count, then the chain hung below each node.
void ResultDump::put_list(const RING_header_s* list) {
    if (!list) {
        append("no list\n");
        return;
    }
    append("chains %d\n", list->count);
    const RING_node_s* node = list->first;
    for (int i = 0; i < list->count && node; ++i, node = node->next) put_chain(RING_ask_node_subring(node));
}

void ResultDump::run_case(const std::string& name, const std::function<int(CMEM_pool_s*, Lists&)>& call) {
    // A filtered-out case adds nothing: no count, no text and no pool.
    if (filter_ && name.find(filter_) == std::string::npos) return;
    ++cases_;
    append("case %s\n", name.c_str());
    // Each case gets a fresh pool, and the lists are printed before the pool is deleted since the
    // call makes its results there.
    CMEM_pool_s* pool = CMEM_private_create_pool(4096, "result dump", __LINE__, __FILE__);
    try {
        Lists lists;
        const int code = call(pool, lists);
        append("code %d lists %zu\n", code, lists.size());
        for (const RING_header_s* list : lists) put_list(list);
    } catch (...) {
        ++thrown_;
        append("thrown\n");
    }
    CMEM_private_delete_pool(pool);
    // With a sink, the text is written and flushed after every case and then cleared, so only the
    // current case's text is held.
    if (sink_) {
        std::fwrite(text_.data(), 1, text_.size(), sink_);
        std::fflush(sink_);
        text_.clear();
    }
}

namespace {

using namespace merrow1_bench;

// One named input; grid inputs hold several polygons, the others one.
struct ChainInput {
    std::string name;
    std::vector<Polygon> polygons;
};

// Lines come before arcs, and within each kind stars, smooth stars, grids, then circles of radius
// 40 about the origin; names read like "star_lines/10".
std::vector<ChainInput> chain_inputs(const ChainSizes& sizes) {
    std::vector<ChainInput> inputs;
    for (bool arcs : {false, true}) {
        const std::string kind = arcs ? "arcs" : "lines";
        for (int n : sizes.stars) inputs.push_back({"star_" + kind + "/" + std::to_string(n), {offset_star(n, arcs)}});
        for (int n : sizes.smooth_stars)
            inputs.push_back({"smooth_" + kind + "/" + std::to_string(n), {offset_smooth_star(n, arcs)}});
        for (int n : sizes.grids)
            inputs.push_back({"grid_" + kind + "/" + std::to_string(n), offset_grid_stars(n, arcs)});
        for (int n : sizes.circles)
            inputs.push_back({"circle_" + kind + "/" + std::to_string(n), {circle(Pt{0, 0}, 40.0, n, arcs)}});
    }
    return inputs;
}

const char* corner_name(CORNER_CONTROL corner) {
    switch (corner) {
    case ADD_ARC: return "add_arc";
    case EXTEND_TANGENT: return "extend_tangent";
    case BREAK_CORNER: return "break_corner";
    case ALWAYS_EXTEND_TANGENT: return "always_extend_tangent";
    }
    // Reached only for a value outside the four named corners.
    return "corner";
}

const char* engine_name(bool newer) { return newer ? "newer" : "older"; }

// A list in the pool that refers to the chain, or null for no chain.
const RING_header_s* list_of(RING_header_s* chain, CMEM_pool_s* pool) {
    // Wrapping the single chain in a list lets the fillet results print through put_list like
    // every other result.
    if (!chain) return nullptr;
    RING_header_s* list = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
    // The new list is empty, so this inserts its only node and hangs the chain below it.
    RING_set_node_subring(RING_insert_after(list, list->last, nullptr), chain);
    return list;
}

}  // namespace

void dump_offsets(ResultDump& dump, const ChainSizes& sizes) {
    for (const ChainInput& input : chain_inputs(sizes))
        for (bool inward : {false, true}) {
            // The input chains are made once per input and direction and shared by its 24 cases (3
            // distances, 4 corners, 2 engines); RIGHT is the material side for inward, LEFT for
            // outward.
            CMEM_pool_s* in_pool = CMEM_private_create_pool(4096, "result dump input", __LINE__, __FILE__);
            std::vector<RING_header_s*> chains;
            for (const Polygon& p : input.polygons) chains.push_back(polygon_chain(p, inward ? RIGHT : LEFT, in_pool));
            for (double d : {0.5, 2.0, 8.0})
                for (CORNER_CONTROL corner : {ADD_ARC, EXTEND_TANGENT, BREAK_CORNER, ALWAYS_EXTEND_TANGENT})
                    for (bool newer : {true, false}) {
                        char name[160];
                        // %g prints 2.0 as "2", so a name reads like
                        // "offset/star_lines/10/outward/2/add_arc/newer".
                        std::snprintf(name, sizeof name, "offset/%s/%s/%g/%s/%s", input.name.c_str(),
                                      inward ? "inward" : "outward", d, corner_name(corner), engine_name(newer));
                        CHAIN_set_new_boolean_flag(newer);
                        // One result list per input chain (null where the
                        // offset gives none).
                        dump.run_case(name, [&](CMEM_pool_s* pool, Lists& lists) {
                            int made = 0;
                            for (RING_header_s* chain : chains) {
                                lists.push_back(
                                    CHAIN_offset(chain, d, corner, 0, nullptr, nullptr, nullptr, pool, nullptr));
                                // The code of the case is the count of input chains that gave a
                                // result.
                                made += lists.back() != nullptr;
                            }
                            return made;
                        });
                    }
            // The flag is unset once after all cases of this input, before the input pool goes.
            CHAIN_unset_new_boolean_flag();
            CMEM_private_delete_pool(in_pool);
        }
}

void dump_region_offsets(ResultDump& dump, const std::vector<int>& counts) {
    // Three island kinds times each count; every set is offset by 2.0 and by kRegionOffset in both
    // engines, into one list made in the case's pool, the code being CHAIN_offset_region's return.
    for (Islands islands : {Islands::kCircles, Islands::kStarLines, Islands::kStarArcs})
        for (int count : counts) {
            CMEM_pool_s* in_pool = CMEM_private_create_pool(4096, "result dump input", __LINE__, __FILE__);
            const RING_header_s* set = pocket_chain_set(pocket_polygons(islands, count), in_pool);
            for (double d : {2.0, kRegionOffset})
                for (bool newer : {true, false}) {
                    char name[160];
                    std::snprintf(name, sizeof name, "offset_region/%s/%d/%g/%s", islands_name(islands), count, d,
                                  engine_name(newer));
                    CHAIN_set_new_boolean_flag(newer);
                    dump.run_case(name, [&](CMEM_pool_s* pool, Lists& lists) {
                        RING_header_s* out = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
                        lists.push_back(out);
                        return CHAIN_offset_region(set, out, d, false);
                    });
                }
            CHAIN_unset_new_boolean_flag();
            CMEM_private_delete_pool(in_pool);
        }
}

void dump_region_booleans(ResultDump& dump, const BooleanSizes& sizes) {
    struct Case {
        Family family;
        bool arcs;
        int n;
    };
    std::vector<Case> cases;
    for (bool arcs : {false, true}) {
        for (int n : sizes.grids) cases.push_back({kGrid, arcs, n});
        for (int n : sizes.smooth_stars) cases.push_back({kSmoothStars, arcs, n});
    }
    for (Family f : {kCircles, kRectangles, kStars})
        for (int n : sizes.shapes) cases.push_back({f, f != kRectangles, n});
    for (const Case& c : cases) {
        CMEM_pool_s* in_pool = CMEM_private_create_pool(4096, "result dump input", __LINE__, __FILE__);
        RING_header_s* set = region_chain_set(region_sets(c.family, c.n, c.arcs), in_pool);
        const std::string base = std::string(family_name(c.family, c.arcs)) + "/" + std::to_string(c.n);
        // The union and intersection cases do not set the engine flag, so they run with it as the
        // previous unset left it.
        for (bool intersection : {false, true})
            dump.run_case(std::string("regions/") + (intersection ? "intersection/" : "union/") + base,
                          [&](CMEM_pool_s* pool, Lists& lists) {
                              RING_header_s* out = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
                              lists.push_back(out);
                              return CHAIN_boolean_regions(set, 0, intersection ? CHAIN_BOOLEAN_INTERSECT : 0u,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr, out);
                          });
        // The road cases, run in both engines, are made only for families with one set per shape.
        if (one_set_per_shape(c.family))
            for (bool between : {false, true})
                for (bool newer : {true, false}) {
                    CHAIN_set_new_boolean_flag(newer);
                    dump.run_case(std::string("road/") + (between ? "boolean_between/" : "chains_boolean/") + base +
                                      "/" + engine_name(newer),
                                  [&](CMEM_pool_s* pool, Lists& lists) {
                                      RING_header_s* out = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
                                      lists.push_back(out);
                                      return between ? CHAIN_boolean_between(set, 0, out, nullptr)
                                                     : ChainsBoolean(set, 0, out, nullptr);
                                  });
                    CHAIN_unset_new_boolean_flag();
                }
        CMEM_private_delete_pool(in_pool);
    }
}

void dump_fillets(ResultDump& dump, const ChainSizes& sizes) {
    for (const ChainInput& input : chain_inputs(sizes))
        for (bool pocket : {false, true})
            for (double radius : {0.5, 2.0, 8.0})
                for (bool newer : {true, false}) {
                    char name[160];
                    std::snprintf(name, sizeof name, "fillet/%s/%s/%g/%s", input.name.c_str(),
                                  pocket ? "pocket" : "island", radius, engine_name(newer));
                    CHAIN_set_new_boolean_flag(newer);
                    // The fillet makes its result in the chain's pool, so
                    // the chains are made in the case's pool.  One result
                    // list per input chain (null where the fillet gives
                    // none).
                    dump.run_case(name, [&](CMEM_pool_s* pool, Lists& lists) {
                        int made = 0;
                        // Pocket inputs take RIGHT as their material side, islands LEFT; three
                        // radii and two engines make six cases per input and side.
                        for (const Polygon& p : input.polygons) {
                            RING_header_s* chain = polygon_chain(p, pocket ? RIGHT : LEFT, pool);
                            lists.push_back(list_of(CHAIN_fillet(chain, radius, 0.0, nullptr, nullptr, nullptr), pool));
                            made += lists.back() != nullptr;
                        }
                        return made;
                    });
                    CHAIN_unset_new_boolean_flag();
                }
}

}  // namespace merrow1_dump
