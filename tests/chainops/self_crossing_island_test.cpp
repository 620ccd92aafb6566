// Islands that cross themselves, united with other region sets.  A region
// boolean reads a chain that crosses itself by its winding: its material is
// where it winds once or more (the newer engine cleans every chain by
// itself first), so a lobe it winds about the wrong way is air and one it
// winds about twice holds its material once.  Both engines, every start
// vertex of the island (the older engine's network is cut at the start, so
// a piece from a crossing back to it arises only from some starts), judged
// by the exact windings of the input: the material area and the material
// of sample points.
//
// The notch: a 1e5 by 10 rectangle, counter-clockwise with material on its
// left, with a notch cut down from its top side whose bottom runs from
// (6e4, -h) to (4e4, h), across the rectangle's bottom side at (5e4, 0).
// The triangle (5e4, 0), (6e4, 0), (6e4, -h) below the bottom side has
// winding -1, the sliver above it between x = 4e4 and 5e4 winding 1 (it
// belongs to the rectangle's body), the notch winding 0.  At h = 9e-7 (a
// hair's angle, the notch's bottom within the host's length tolerance of
// the bottom side) the slivers are narrower than that tolerance and the
// newer engine's grid, so only the samples away from them and the area are
// judged: either reading of them moves the area by no more than the bound.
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

Shape lines(const std::vector<Point>& points, SIDE side) {
    Shape out{{}, CCW, side};
    for (const Point& p : points) out.vertices.push_back(chain_query_test::L(p[0], p[1]));
    return out;
}

std::vector<Point> notch(double h) {
    return {{0, 0}, {1e5, 0}, {1e5, 10}, {6e4, 10}, {6e4, -h}, {4e4, h}, {4e4, 10}, {0, 10}};
}

struct Row {
    std::string name;
    std::vector<Point> island;
    // Polygons whose signed areas, added to the island's signed area (its
    // signed winding's integral, counted down with material RIGHT), give its
    // material area: a lobe of winding -1 listed counter-clockwise, one of
    // winding 2 clockwise.
    std::vector<std::vector<Point>> lobes;
    std::vector<Shape> others;  // the second region set, apart from the island's material
    double others_area;
    std::vector<Point> probes;  // in the faces that matter
    SIDE side = LEFT;           // the island's material side
};

std::vector<Row> rows() {
    const Shape far_square = minimal_loop_cases::ccw_rect(2e5, 0, 2e5 + 1, 1);
    const std::vector<Point> figure_eight = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    return {
        {"notch, a square far off",
         notch(1),
         {{{5e4, 0}, {6e4, -1}, {6e4, 0}}},
         {far_square},
         1,
         {{5e4, 5}, {5.7e4, -1.0 / 3}, {4.3e4, 1.0 / 3}}},
        {"notch at a hair's depth, a square far off",
         notch(9e-7),
         {{{5e4, 0}, {6e4, -9e-7}, {6e4, 0}}},
         {far_square},
         1,
         {{5e4, 5}}},
        // The rectangle covers part of the triangle the island winds about
        // the wrong way, and crosses the notch's right side: the triangle is
        // material there and air beside it.
        {"notch, a rectangle across the wrong-way triangle",
         notch(1),
         {{{5e4, 0}, {6e4, -1}, {6e4, 0}}},
         {minimal_loop_cases::ccw_rect(5.6e4, -2, 6.5e4, -0.5)},
         9e3 * 1.5,
         {{5.8e4, -0.7}, {5.2e4, -0.1}, {5.7e4, -1.5}, {4.3e4, 1.0 / 3}}},
        // Two lobes crossing at (6.25, 6.25): the left one wound once, the
        // right one the wrong way.
        {"figure eight", {{0, 0}, {10, 10}, {10, 4}, {0, 10}}, {{{6.25, 6.25}, {10, 4}, {10, 10}}}, {}, 0,
         {{2, 5}, {8.75, 6.75}}},
        // Lobes of equal areas crossing at (1, 1), so the island has no
        // signed area and no clock direction: the left lobe wound once, the
        // right one the wrong way; with material RIGHT the windings count
        // down and the right lobe holds the material.  A rectangle across
        // the lobe of the wrong way is material there and air beside it.
        {"symmetric figure eight", figure_eight, {{{1, 1}, {2, 0}, {2, 2}}}, {}, 0, {{0.5, 1}, {1.5, 1}}},
        {"symmetric figure eight, a square far off",
         figure_eight,
         {{{1, 1}, {2, 0}, {2, 2}}},
         {far_square},
         1,
         {{0.5, 1}, {1.5, 1}}},
        {"symmetric figure eight, a rectangle across the wrong-way lobe",
         figure_eight,
         {{{1, 1}, {2, 0}, {2, 2}}},
         {minimal_loop_cases::ccw_rect(1.5, 0.5, 3, 1.5)},
         1.5,
         {{0.5, 1}, {1.25, 1}, {1.75, 1}, {2.5, 1}}},
        {"symmetric figure eight, material right",
         figure_eight,
         {{{1, 1}, {0, 2}, {0, 0}}},
         {},
         0,
         {{0.5, 1}, {1.5, 1}},
         RIGHT},
        {"symmetric figure eight, material right, a square far off",
         figure_eight,
         {{{1, 1}, {0, 2}, {0, 0}}},
         {far_square},
         1,
         {{0.5, 1}, {1.5, 1}},
         RIGHT},
        // The grid rounds the crossing its own way at each scale and
        // direction; the material stays in the lobe the winding gives it.
        {"symmetric figure eight reversed",
         {{0, 2}, {2, 0}, {2, 2}, {0, 0}},
         {{{1, 1}, {2, 0}, {2, 2}}},
         {},
         0,
         {{0.5, 1}, {1.5, 1}}},
        {"symmetric figure eight by 1.5, material right",
         {{0, 0}, {3, 3}, {3, 0}, {0, 3}},
         {{{1.5, 1.5}, {0, 3}, {0, 0}}},
         {},
         0,
         {{0.75, 1.5}, {2.25, 1.5}},
         RIGHT},
        {"symmetric figure eight, material right, a rectangle across the wrong-way lobe",
         figure_eight,
         {{{1, 1}, {0, 2}, {0, 0}}},
         {minimal_loop_cases::ccw_rect(-1, 0.5, 0.5, 1.5)},
         1.5,
         {{0.25, 1}, {0.75, 1}, {1.5, 1}, {-0.5, 1}},
         RIGHT},
        // Round a square with its left side open below (0, 6), then a curl
        // inside it crossing its own way in at (3, 4.5): the curl is wound
        // twice, the open part below (0, 6) not at all.
        {"curl wound twice",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 6}, {6, 3}, {6, 8}, {3, 8}, {3, 1}},
         {{{3, 4.5}, {3, 8}, {6, 8}, {6, 3}}},
         {},
         0,
         {{5, 6}, {4.5, 4.2}, {1, 2}, {8, 2}}},
    };
}

// The row's island, from every start vertex, united with the other shapes on
// one engine, judged by the exact windings of the input.
void expect_union_right(const Row& row, bool newer) {
    const mpq_class island = minimal_loop_cases::polygon_area(row.island);
    mpq_class material = (row.side == LEFT ? island : -island) + row.others_area;
    for (const std::vector<Point>& lobe : row.lobes) material += minimal_loop_cases::polygon_area(lobe);
    const Expect expect{material.get_d(), std::nan(""), -1};
    for (size_t start = 0; start < row.island.size(); ++start) {
        std::vector<Point> turned;
        for (size_t k = 0; k < row.island.size(); ++k) turned.push_back(row.island[(start + k) % row.island.size()]);
        const minimal_loop_cases::Case as_case{row.name, {lines(turned, row.side)}, row.others, {}, {}, {}};
        CMEM_pool_s* pool = CMEM_private_create_pool(0, "SelfCrossingIsland", __LINE__, __FILE__);
        CHAIN_set_new_boolean_flag(newer);
        const minimal_loop_cases::Built built = minimal_loop_cases::build(pool, as_case, Reading::Union);
        const minimal_loop_road::Judged j =
            minimal_loop_road::judge(minimal_loop_road::entries()[0], built, &expect, row.probes, true);
        CHAIN_unset_new_boolean_flag();
        CMEM_private_delete_pool(pool);
        EXPECT_TRUE(j.ok()) << row.name << ", " << (newer ? "newer" : "older") << " engine, start " << start << ": "
                            << j.text();
    }
}

TEST(SelfCrossingIsland, UnionKeepsWhereTheIslandWindsOnceOrMore) {
    for (const Row& row : rows())
        for (bool newer : {false, true}) expect_union_right(row, newer);
}

}  // namespace
