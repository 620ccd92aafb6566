// The boolean of two chain lists, each a region whose own shapes do not meet:
// the union of the two on the material side, and with the first list's
// material sides swapped the first less the second as air.  Shapes of one
// list that lie inside or beyond the other's without meeting them are judged
// by the faces about them like the crossing ones; where the two lists
// together lay material everywhere nothing bounds the result.  Each row is
// judged by the minimal-loop road's judge (windings at sample points, exact
// areas, loop count).  Then the offset of a set with only its first chain
// offset, which takes this boolean against the other chains.
#include "chainops/minimal_loop_cases.h"
#include "chainops/minimal_loop_judge.h"
#include "chainops/region_oracle.h"

#include <merrow1/chain_edit.h>
#include <merrow1/chain_location.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using minimal_loop_cases::Built;
using minimal_loop_cases::Case;
using minimal_loop_cases::ccw_rect;
using minimal_loop_cases::Expect;
using minimal_loop_cases::PI;
using minimal_loop_cases::Shape;

std::vector<Case> cases() {
    std::vector<Case> all;
    // A disc of radius 1 inside one of radius 1 + 2^-20 about the same
    // centre: the union is the larger disc; A - B is empty, so A's outside
    // and B together are the whole plane and no loop bounds them.
    {
        const double e = std::ldexp(1.0, -20);
        const double big = PI * (1 + e) * (1 + e);
        std::vector<minimal_loop_cases::Point> ring;
        for (int k = 0; k < 8; ++k)
            ring.push_back({(1 + e / 2) * std::cos(k * PI / 4 + 0.1), (1 + e / 2) * std::sin(k * PI / 4 + 0.1)});
        all.push_back({"disc inside a disc 2^-20 larger",
                       {{minimal_loop_cases::circle(0, 0, 1), CCW, LEFT}},
                       {{minimal_loop_cases::circle(0, 0, 1 + e), CCW, LEFT}},
                       {big, big, 1},
                       {0, 0, 0},
                       ring});
    }
    // The unit circle 707346 from the origin, where a coordinate is held to
    // 1.2e-10, as four arcs from points the doubles hold exactly, and as
    // three arcs from the nearest doubles to points of it at 0.7 radians and
    // every third of a turn on: their radii, read from their ends, lie 1e-11
    // off 1.  One disc: the union is the disc, and A - B as air has no loop.
    {
        const double cx = 707346, cy = 621899;
        std::vector<chain_query_test::V> cut;
        for (int k = 1; k <= 3; ++k) {
            const long double t = 0.7L + 2 * PI * k / 3;
            cut.push_back(chain_query_test::A(static_cast<double>(cx + std::cos(t)), static_cast<double>(cy + std::sin(t)),
                                              cx, cy, CCW));
        }
        std::vector<minimal_loop_cases::Point> near;
        for (int k = 0; k < 6; ++k)
            for (double r : {1 - 1e-7, 1 + 1e-7}) near.push_back({cx + r * std::cos(k + 0.2), cy + r * std::sin(k + 0.2)});
        all.push_back({"unit circle far out and its copy cut elsewhere",
                       {{minimal_loop_cases::circle(cx, cy, 1), CCW, LEFT}},
                       {{cut, CCW, LEFT}},
                       {PI, PI, 1},
                       {0, 0, 0},
                       near});
    }
    // The frame [0, 4]^2 less [1, 3]^2, and the square [1.5, 2.5]^2 in its
    // hole: the union is all three boundaries; A - B is A, the square lying
    // in A's air.
    {
        Shape hole = ccw_rect(1, 1, 3, 3);
        hole.side = RIGHT;
        all.push_back({"square in the hole of a frame",
                       {ccw_rect(0, 0, 4, 4), hole},
                       {ccw_rect(1.5, 1.5, 2.5, 2.5)},
                       {13, 21, 3},
                       {-12, 20, 2},
                       {{2, 2}, {1.2, 2}, {0.5, 2}}});
    }
    // The unit square and [2, 3] x [0, 1] beside it: A - B is A.
    all.push_back({"square beside a square",
                   {ccw_rect(0, 0, 1, 1)},
                   {ccw_rect(2, 0, 3, 1)},
                   {2, 2, 2},
                   {-1, 1, 1},
                   {{0.5, 0.5}, {2.5, 0.5}, {1.5, 0.5}}});
    return all;
}

class TwoListsTest : public chain_query_test::PoolTest {
protected:
    void TearDown() override {
        CHAIN_unset_new_boolean_flag();
        PoolTest::TearDown();
    }
};

// Both readings of every row; the engine switch does not reach this boolean,
// which always runs on the split-chain engine.
TEST_F(TwoListsTest, GiveTheUnionOfTheListsAndTheDifferenceAsAir) {
    for (const Case& c : cases())
        for (const minimal_loop_road::Entry& entry : minimal_loop_road::entries()) {
            if (!entry.sets_apart) continue;
            for (bool newer : {true, false}) {
                CHAIN_set_new_boolean_flag(newer);
                const Expect want = minimal_loop_cases::expected(c, entry.reading);
                const Built built = minimal_loop_cases::build(pool, c, entry.reading);
                const minimal_loop_road::Judged j = minimal_loop_road::judge(entry, built, &want, c.probes);
                EXPECT_TRUE(j.ok()) << c.name << " / " << (newer ? "newer" : "older") << " switch / " << entry.name
                                    << ": " << j.text();
            }
        }
}

// A triangle and its copy moved by (2^-27, 2^-27): the copy's sides lie
// within 7.5e-9 of the triangle's and its vertices 1.05e-8 from them, just
// beyond the distance within which the split-chain network joins points.
// Its walk came apart there and the boolean handed back open chains of two
// vertices, in both readings, and answered 1.  An open chain bounds no part
// of a region: none comes out, and the answer says whether anything did.
// The copy also runs the other way round (its material on its right).
TEST_F(TwoListsTest, NoOpenChainComesOfClosedLists) {
    const double e = std::ldexp(1.0, -27);
    for (int k = 0; k < 4; ++k) {
        const bool swapped = k & 1, reversed = k & 2;
        const std::string what = std::string(swapped ? "A's sides swapped" : "union") + (reversed ? ", B reversed" : "");
        Shape a{{chain_query_test::L(0, 0), chain_query_test::L(1, 0), chain_query_test::L(0.25, 1)}, CCW,
                swapped ? RIGHT : LEFT};
        Shape b{{chain_query_test::L(e, e), chain_query_test::L(1 + e, e), chain_query_test::L(0.25 + e, 1 + e)}, CCW,
                LEFT};
        RING_header_s* list1 = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
        RING_header_s* list2 = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
        RING_set_sub_ring_delfunc(list1, nullptr);
        RING_set_sub_ring_delfunc(list2, nullptr);
        RING_insert_after(list1, nullptr, minimal_loop_cases::make_shape(pool, a, false, 1));
        RING_header_s* copy = minimal_loop_cases::make_shape(pool, b, false, 2);
        if (reversed) CHAIN_reverse(copy);
        RING_insert_after(list2, nullptr, copy);
        RING_header_s* out = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
        RING_set_sub_ring_delfunc(out, nullptr);
        const int answer = CHAIN_boolean_two_lists(list1, list2, 0, out, nullptr);
        const std::vector<RING_header_s*> chains = region_oracle::chains_in(out);
        EXPECT_EQ(answer, chains.empty() ? 0 : 1) << what;
        for (RING_header_s* c : chains)
            EXPECT_TRUE(chain_query_test::closed(c)) << what << ": " << c->count << " vertices";
    }
}

RING_header_s* rect(CMEM_pool_s* pool, double x0, double y0, double x1, double y1, SIDE side) {
    Shape s = ccw_rect(x0, y0, x1, y1);
    s.side = side;
    return minimal_loop_cases::make_shape(pool, s, false, 0);
}

// The pocket [0, 10]^2 offset by 1 against an island left as it is: an island
// in the band the offset gives up lies in the material and goes; an island
// covering the whole offset pocket leaves no free place (answer 0, nothing
// in out).  Each row: the island, the answer, and whether the free place is
// the offset pocket [1, 9]^2.
TEST_F(TwoListsTest, OffsetOfTheFirstChainAgainstIslandsItDoesNotMeet) {
    struct Row {
        const char* what;
        double island[4];
        int answer;
        bool free_box;  // the free place is [1, 9]^2
    };
    const Row rows[] = {
        {"island in the band", {0.2, 4, 0.6, 6}, 1, true},
        {"island covering the offset pocket", {0.5, 0.5, 9.5, 9.5}, 0, false},
    };
    const double d = 1.0;
    for (const Row& row : rows) {
        for (bool newer : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (newer ? ", newer" : ", older"));
            CHAIN_set_new_boolean_flag(newer);
            RING_header_s* pocket = rect(pool, 0, 0, 10, 10, RIGHT);
            RING_header_s* island = rect(pool, row.island[0], row.island[1], row.island[2], row.island[3], LEFT);
            RING_header_s* set = chain_query_test::list_of_chains(pool, {pocket, island});
            RING_header_s* out = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
            EXPECT_EQ(ChainsOffset(set, &d, false, 0, 0, out), row.answer);
            const std::vector<RING_header_s*> result = region_oracle::chains_in(out);
            EXPECT_EQ(result.size(), row.free_box ? 1u : 0u);
            if (!row.free_box) continue;
            int wrong = 0;
            for (int i = 0; i < 24; ++i)
                for (int k = 0; k < 24; ++k) {
                    const double p[2] = {-1.03 + 0.5 * i, -1.07 + 0.5 * k};
                    const bool free = p[0] > 1 && p[0] < 9 && p[1] > 1 && p[1] < 9;
                    if ((region_oracle::material_layers(result, p) > 0) == free && ++wrong <= 3)
                        ADD_FAILURE() << p[0] << " " << p[1] << (free ? " free" : " material");
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
