// An island that crosses itself: a 1e5 by 10 rectangle, counter-clockwise
// with material on its left, with a notch cut down from its top side whose
// bottom runs from (6e4, -h) to (4e4, h), across the rectangle's bottom side
// at (5e4, 0).  The chain crosses itself there and where the notch's right
// side runs down through the bottom side at (6e4, 0): the triangle (5e4, 0),
// (6e4, 0), (6e4, -h) below the bottom side has winding -1, the sliver above
// it between x = 4e4 and 5e4 winding 1 (it belongs to the rectangle's body),
// the notch winding 0.  A unit square far off is the second region set.
//
// A region boolean reads a chain that crosses itself by its winding: the
// material is where it winds 1 or more (the newer engine cleans every chain
// by itself first), so the union is the body with the upper sliver, and the
// square; the triangle of winding -1 is air.
//
// The split-chain engine's ChainsBoolean answers otherwise on every start
// vertex of the island, on both depths:
// - h = 1: only the triangle comes back, as a hole with material all round
//   it (a loop of area -5000); the body and the square are lost.  The
//   network is right (both crossings are found); keep_region_records
//   (chainops/chain_split_boolean.cpp) takes the lowest level of a face over
//   the whole plane as the level the region lies at, and the triangle's -1
//   is lower than the 0 far away, so only the boundary of the triangle is
//   walked.  Its levels count material layers only where no chain crosses
//   itself.
// - h = 9e-7 (a hair's angle, the notch's bottom within the host's length
//   tolerance of the bottom side): with the rectangle's bottom side before
//   the notch's bottom in the chain (start at (0, 0), (4e4, h), (4e4, 10) or
//   (0, 10)) the same triangle comes back; with the notch's bottom first
//   (start at (1e5, 0) to (6e4, -h)) the crossing at (5e4, 0) is not found
//   at all and one loop of area 4e5 comes back, the left part of the
//   rectangle closed along the bottom side through the notch's bottom.  The
//   two segments are read as one line in one order and as crossing in the
//   other: the line/line case of chain/segment_intersection.cpp reads them as
//   one line when segment 1's start lies within the tolerance of segment 2's
//   line (the notch's start does, 9e-7 off; the bottom side's start lies
//   4.5e-6 off the notch's line), and a pair of one chain read as one line
//   enters no point (chain/chain_intersection.cpp, segment_pair).
//   The slivers are narrower than the host's length tolerance and the newer
//   engine's grid, so at this depth only the samples away from them and the
//   area are judged: either reading of them moves the area by no more than
//   the bound.
#include "chainops/minimal_loop_cases.h"
#include "chainops/minimal_loop_judge.h"

#include <merrow1/chain_region.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using minimal_loop_cases::Expect;
using minimal_loop_cases::Point;
using minimal_loop_cases::Reading;
using minimal_loop_cases::Shape;

Shape ccw_lines(const std::vector<Point>& points) {
    Shape out{{}, CCW, LEFT};
    for (const Point& p : points) out.vertices.push_back(chain_query_test::L(p[0], p[1]));
    return out;
}

TEST(SelfCrossingNotch, DISABLED_UnionKeepsWhereTheIslandWindsOnceOrMore) {
    const Shape square = minimal_loop_cases::ccw_rect(2e5, 0, 2e5 + 1, 1);
    struct Depth {
        double h;
        bool probe_slivers;  // the slivers are wider than every tolerance
    };
    for (const Depth& depth : {Depth{1, true}, Depth{9e-7, false}}) {
        const double h = depth.h;
        const std::vector<Point> island = {{0, 0},    {1e5, 0}, {1e5, 10}, {6e4, 10},
                                           {6e4, -h}, {4e4, h}, {4e4, 10},  {0, 10}};
        // Material area: the shoelace sum counts the triangle of winding -1
        // against the body; the union has it as air, and the unit square.
        const mpq_class material = minimal_loop_cases::polygon_area(island) +
                                   minimal_loop_cases::polygon_area({{5e4, 0}, {6e4, -h}, {6e4, 0}}) + 1;
        const Expect expect{material.get_d(), std::nan(""), -1};
        std::vector<Point> probes = {{5e4, 5}};
        if (depth.probe_slivers) {
            probes.push_back({5.7e4, -h / 3});
            probes.push_back({4.3e4, h / 3});
        }
        for (size_t start = 0; start < island.size(); ++start) {
            std::vector<Point> turned;
            for (size_t k = 0; k < island.size(); ++k) turned.push_back(island[(start + k) % island.size()]);
            const minimal_loop_cases::Case as_case{"notch", {ccw_lines(turned)}, {square}, {}, {}, {}};
            for (bool newer : {false, true}) {
                CMEM_pool_s* pool = CMEM_private_create_pool(0, "SelfCrossingNotch", __LINE__, __FILE__);
                CHAIN_set_new_boolean_flag(newer);
                const minimal_loop_cases::Built built = minimal_loop_cases::build(pool, as_case, Reading::Union);
                const minimal_loop_road::Judged j =
                    minimal_loop_road::judge(minimal_loop_road::entries()[0], built, &expect, probes, true);
                CHAIN_unset_new_boolean_flag();
                CMEM_private_delete_pool(pool);
                EXPECT_TRUE(j.ok()) << (newer ? "newer" : "older") << " engine, h " << h << ", start "
                                    << start << ": " << j.text();
            }
        }
    }
}

}  // namespace
