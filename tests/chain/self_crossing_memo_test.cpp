// A search of a chain for its own crossings that takes the unchanged pairs of
// segments from a memo of the search before enters exactly the places a
// fresh search enters (points, parameters, nodes, order, bit for bit), after
// the edits the chain can see between two searches (and the pairs of
// segments whose boxes meet, which it works out from the pairs before, are
// the pairs a box search finds): a run of vertices cut
// out with the cut's vertex moved onto the crossing (as the offset tracer's
// loop removal cuts), a vertex moved, an arc read as its chord, the start
// moved, and no edit; and so does the last search of a chain (the clean's
// ChainIntersection), which records nothing.  Each case checks that the memo served most pairs, so
// that the comparison is one of recalled places.
#include "chain/chain_query_fixture.h"
#include "chain/segment_box_pairs.h"
#include "chain/self_crossing_memo.h"
#include "support/crossing_places.h"
#include "internal/flavour_intersections.h"

#include <gtest/gtest.h>
#include <merrow1/chain.h>
#include <merrow1/chain_intersection.h>
#include <merrow1/chain_part.h>
#include <merrow1/chain_region.h>
#include <merrow1/chain_segments.h>
#include <merrow1/chain_set.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace chain_query_test;
using crossing_places::expect_same_places;
using crossing_places::places_of;

// A closed star polygon {n/k} of jittered radius: every segment crosses many
// others.  A share of the segments are arcs bulging off their chords.
RING_header_s* crossing_star(CMEM_pool_s* pool, int n, int k, double arcs, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double pi = std::acos(-1.0);
    std::vector<V> vertices;
    double px = 0.0, py = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double angle = 2.0 * pi * double(i * k % n) / n + 0.02 * u(random);
        const double r = 10.0 + 3.0 * u(random);
        const double x = r * std::cos(angle), y = r * std::sin(angle);
        if (i > 0 && i < n && u(random) < arcs) {
            // The centre on the chord's bisector, the chord's length away.
            const double mx = (px + x) / 2, my = (py + y) / 2, dx = x - px, dy = y - py;
            const double side = u(random) < 0.5 ? -1.0 : 1.0;
            const double cx = mx - side * dy, cy = my + side * dx;
            const double cross = (px - cx) * (y - cy) - (py - cy) * (x - cx);
            vertices.push_back(A(x, y, cx, cy, cross > 0 ? CCW : CW));
        } else if (i < n) {
            vertices.push_back(L(x, y));
        }
        px = x, py = y;
    }
    return make_chain(pool, vertices, true);
}

// The pairs of the chain's segments whose boxes meet, worked out by a memo
// from its search of the chain before the edit (`derived` false when it
// declined), and found afresh; the segments of a closed chain end at
// first->next, ..., first.  The same (`now`) with the segments taken from
// first, ..., as the clean's choice of a start takes them, before the
// memo's next search.
struct BoxPairs {
    bool derived, derived_now;
    std::vector<std::pair<int, int>> from_memo, fresh, from_memo_now, fresh_now;
};
BoxPairs box_pairs(RING_header_s* chain, merrow1::SelfCrossingMemo* memo) {
    std::vector<RING_node_s*> nodes;
    std::vector<SEGMENT> segments;
    std::vector<BOX2_t> boxes;
    std::vector<char> readable;
    std::vector<bool> readable_bits;
    RING_node_s* node = chain->first->next;
    for (int i = 0; i < chain->count; ++i, node = node->next) {
        SEGMENT segment{};
        const bool read = ChainSegment(chain, node, &segment) == 1;
        BOX2_t box{};
        if (read) SEGMENT_calc_max_min_box(&segment, nullptr, &box);
        nodes.push_back(node);
        segments.push_back(segment);
        boxes.push_back(box);
        readable.push_back(read ? 1 : 0);
        readable_bits.push_back(read);
    }
    BoxPairs out;
    std::vector<RING_node_s*> from_first(nodes.size());
    std::vector<SEGMENT> segments_from_first(nodes.size());
    std::vector<bool> readable_from_first(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) {
        const size_t at = (k + nodes.size() - 1) % nodes.size();
        from_first[k] = nodes[at];
        segments_from_first[k] = segments[at];
        readable_from_first[k] = readable_bits[at] && segments[at].type != SEG_POINT;
    }
    out.derived_now = memo->pairs_now(chain, from_first, segments_from_first, readable_from_first, &out.from_memo_now);
    out.fresh_now = merrow1::segment_box_pairs(segments_from_first, readable_from_first);
    memo->begin_search(chain, nodes);
    out.derived = memo->derive_pairs(boxes, readable, &out.from_memo);
    out.fresh = merrow1::segment_box_pairs(segments, readable_bits);
    return out;
}

class SelfCrossingMemoTest : public PoolTest {
protected:
    // The places of a search of the chain, through the memo when given.
    std::vector<POINT_ON_CHAIN_s> search(RING_header_s* chain, merrow1::SelfCrossingMemo* memo) {
        RING_header_s* list = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
        RING_set_sub_ring_delfunc(list, nullptr);
        RING_header_s* set = CHAIN_create_boolean_set(pool, nullptr);
        CHAIN_add_chain_to_list(set, chain);
        merrow1::flavour_intersections(set, list, memo);
        return places_of(list);  // the list and the set go with the pool
    }
    std::vector<POINT_ON_CHAIN_s> last_search(RING_header_s* chain, merrow1::SelfCrossingMemo* memo) {
        return crossing_places::last_search(chain, pool, memo);
    }
};

// Cuts out the vertices after the i-th up to and including the j-th and moves
// the i-th onto the middle of the line it ends (a vertex of a line on both
// sides is taken, so that no arc record is left inconsistent).
void cut_run(RING_header_s* chain, int i, int j) {
    RING_node_s* keep = nth(chain, i);
    for (int k = i + 1; k <= j; ++k) RING_delete_node(chain, keep->next);
    double* p = record_of(keep)->geometry;
    const double* q = point_of(keep->previous);
    p[0] = (p[0] + q[0]) / 2.0;
    p[1] = (p[1] + q[1]) / 2.0;
    CHAIN_drop_cached_box(chain);
}

int first_line_vertex_from(const RING_header_s* chain, int i) {
    for (;; ++i) {
        const RING_node_s* node = nth(chain, i);
        if (CHAIN_seg_ask_type(node) == SEG_LINE && CHAIN_seg_ask_type(node->next) == SEG_LINE) return i;
    }
}

TEST_F(SelfCrossingMemoTest, RecalledPlacesMatchAFreshSearchAfterEachEdit) {
    struct Case {
        const char* name;
        std::function<void(RING_header_s*)> edit;
    };
    const std::vector<Case> cases = {
        {"no edit", [](RING_header_s*) {}},
        {"a run cut out",
         [](RING_header_s* c) {
             const int i = first_line_vertex_from(c, 40);
             cut_run(c, i, i + 5);
         }},
        {"several runs cut out",
         [](RING_header_s* c) {
             for (int at : {110, 70, 20}) {
                 const int i = first_line_vertex_from(c, at);
                 cut_run(c, i, i + 3);
             }
         }},
        {"a vertex moved",
         [](RING_header_s* c) {
             double* p = record_of(nth(c, first_line_vertex_from(c, 70)))->geometry;
             p[0] += 0.25;
             CHAIN_drop_cached_box(c);
         }},
        {"an arc read as its chord",
         [](RING_header_s* c) {
             for (int i = 10;; ++i)
                 if (CHAIN_seg_ask_type(nth(c, i)) == SEG_ARC) {
                     CHAIN_seg_set_type(nth(c, i), SEG_LINE);
                     break;
                 }
             CHAIN_drop_cached_box(c);
         }},
        {"the start moved",
         [](RING_header_s* c) {
             RING_node_s* start = nth(c, 60);
             c->first = start;
             c->last = start->previous;
             CHAIN_drop_cached_box(c);
         }},
    };
    for (unsigned seed : {1u, 2u}) {
        for (const Case& test : cases) {
            const std::string label = std::string(test.name) + ", seed " + std::to_string(seed);
            RING_header_s* chain = crossing_star(pool, 151, 47, 0.3, seed);
            merrow1::SelfCrossingMemo memo;
            const std::vector<POINT_ON_CHAIN_s> first = search(chain, &memo);
            ASSERT_GT(first.size(), 300u) << label;
            expect_same_places(first, search(chain, nullptr), label + ", first search");
            const long first_pairs = memo.intersected();
            merrow1::SelfCrossingMemo pairs_memo;
            search(chain, &pairs_memo);
            test.edit(chain);
            const BoxPairs pairs = box_pairs(chain, &pairs_memo);
            if (std::string(test.name) != "the start moved") {
                EXPECT_TRUE(pairs.derived) << label;
            }
            if (pairs.derived) {
                EXPECT_EQ(pairs.from_memo, pairs.fresh) << label;
            }
            EXPECT_TRUE(pairs.derived_now) << label;
            if (pairs.derived_now) {
                EXPECT_EQ(pairs.from_memo_now, pairs.fresh_now) << label;
            }
            expect_same_places(search(chain, &memo), search(chain, nullptr), label);
            EXPECT_GT(memo.recalled(), memo.intersected() - first_pairs) << label << ": the memo served few pairs";
            // A third search after a further cut takes the second's record,
            // and a last one (the clean's) the third's after the start moved.
            cut_run(chain, first_line_vertex_from(chain, 100), first_line_vertex_from(chain, 100) + 2);
            expect_same_places(search(chain, &memo), search(chain, nullptr), label + ", third search");
            const long third = memo.recalled();
            RING_node_s* start = nth(chain, 7);
            chain->first = start;
            chain->last = start->previous;
            CHAIN_drop_cached_box(chain);
            expect_same_places(last_search(chain, &memo), last_search(chain, nullptr), label + ", last search");
            EXPECT_GT(memo.recalled() - third, 0) << label << ": the last search recalled nothing";
            RING_delete(chain);
        }
    }
}

}  // namespace
