// The sign of a closed grid loop's area: exact for the polygon of its
// vertices however large the coordinates, and 0 only when the area cannot be
// told from zero.
#include "exact/line_arc_seg_prd.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(GridLoopAreaSign, PolygonsAreSignedExactlyAtAnySize) {
    const double n = 2147483646;  // near the largest grid coordinate
    struct Case {
        const char* name;
        std::vector<PNT2_s> points;
        double arc_sum, arc_error;
        int want;
    } cases[] = {
        {"unit triangle", {{0, 0}, {1, 0}, {0, 1}}, 0, 0, 1},
        {"a run there and back", {{0, 0}, {5, 3}, {10, 6}, {5, 3}}, 0, 0, 0},
        {"one point", {{7, 7}, {7, 7}, {7, 7}}, 0, 0, 0},
        // Twice the area is (n + 1)(n - 1) - n^2 = -1: the products lose
        // it in doubles.
        {"a triangle of area 1/2 across the grid", {{0, 0}, {n + 1, n}, {n, n - 1}}, 0, 0, -1},
        {"the same the other way", {{0, 0}, {n, n - 1}, {n + 1, n}}, 0, 0, 1},
        // A chord there and back with the arc's bulge: a half disc.
        {"a chord and an arc", {{0, 0}, {10, 0}}, 78.5, 1e-9, 1},
        {"a chord and a clockwise arc", {{0, 0}, {10, 0}}, -78.5, 1e-9, -1},
        {"arcs that cancel within their error", {{0, 0}, {4, 0}, {4, 4}}, -16, 1e-6, 0},
        {"off the grid", {{0, 0.5}, {1, 0}, {0, 1}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LINE_ARC_SEG_prd_grid_loop_area_sign(c.points.data(), static_cast<int>(c.points.size()),
                                                       c.arc_sum, c.arc_error),
                  c.want);
        // The same loop from another vertex.
        std::vector<PNT2_s> turned = c.points;
        std::rotate(turned.begin(), turned.begin() + 1, turned.end());
        EXPECT_EQ(LINE_ARC_SEG_prd_grid_loop_area_sign(turned.data(), static_cast<int>(turned.size()), c.arc_sum,
                                                       c.arc_error),
                  c.want);
    }
}

// Many large terms: runs there and back to the far corners of the grid add
// nothing to the area, each term of them is near 2^62, and the triangle of
// area 1/2 they hang on must keep its sign however many there are.
TEST(GridLoopAreaSign, LongLoopsOfLargeTermsStayExact) {
    const double n = 2147483646;
    for (int runs : {1, 4095, 4096, 4097, 10000}) {
        SCOPED_TRACE(runs);
        std::vector<PNT2_s> points{{0, 0}};
        for (int k = 0; k < runs; ++k) {
            const double x = k % 2 ? -n : n;
            points.push_back({x, -n});
            points.push_back({0, 0});
        }
        points.push_back({n + 1, n});
        points.push_back({n, n - 1});
        EXPECT_EQ(LINE_ARC_SEG_prd_grid_loop_area_sign(points.data(), static_cast<int>(points.size()), 0, 0), -1);
        std::reverse(points.begin(), points.end());
        EXPECT_EQ(LINE_ARC_SEG_prd_grid_loop_area_sign(points.data(), static_cast<int>(points.size()), 0, 0), 1);
    }
}

// Loops whose products and running sums lie about 2^63, where a sum in
// 64-bit integers overflows or just does not: the sign must be the one GMP
// gives for the shoelace sum of the same points, whichever arithmetic the
// sum is told in.  Coordinates come from the grid's edges, powers of two
// and small whole numbers, both signs, and a few points off the grid.
TEST(GridLoopAreaSign, SignsAgreeWithExactSumsAboutTheLimitOf64Bits) {
    const double m = 2147483647.0;
    const double values[] = {0, 1, 3, 1073741824, 1073741825, 1518500249, 1518500250, m - 1, m};
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> pick(0, 8), sign(0, 1), size(3, 7), off(0, 40);
    int nonzero = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<PNT2_s> points(static_cast<size_t>(size(rng)));
        for (PNT2_s& p : points) {
            p.x = values[pick(rng)] * (sign(rng) ? 1 : -1);
            p.y = values[pick(rng)] * (sign(rng) ? 1 : -1);
        }
        const bool on_grid = off(rng) != 0;
        if (!on_grid) points.back().y += 0.5;
        mpz_class twice = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const PNT2_s& a = points[i];
            const PNT2_s& b = points[(i + 1) % points.size()];
            twice += mpz_class(a.x) * mpz_class(b.y) - mpz_class(b.x) * mpz_class(a.y);
        }
        const int want = on_grid ? sgn(twice) : 0;
        nonzero += want != 0;
        ASSERT_EQ(LINE_ARC_SEG_prd_grid_loop_area_sign(points.data(), static_cast<int>(points.size()), 0, 0), want)
            << "trial " << trial;
        // With arcs whose sum is known exactly: the polygon's sign decides
        // when the arcs are small against it.
        if (want != 0) {
            ASSERT_EQ(LINE_ARC_SEG_prd_grid_loop_area_sign(points.data(), static_cast<int>(points.size()), 0.25, 1e-3),
                      want)
                << "trial " << trial;
        }
    }
    EXPECT_GT(nonzero, 10000);
}

}  // namespace
