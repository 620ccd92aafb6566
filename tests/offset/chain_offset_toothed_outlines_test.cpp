// Offsets of rectilinear and toothed outlines (combs, the letters E, H, T, L
// and U, crenellated squares, gears with line and arc flanks, slots about
// twice the offset wide) at scales from a thousandth to ten thousand and
// far from the origin, with every corner control, inward and outward, on
// both engines, by the brute-force judge of offset/offset_oracle_judge.h.
// The offsets run from a tenth of the outline's smallest feature to beyond
// its inscribed radius, a third of them within a little of half a width or
// gap, where the offsets of its two walls meet.
#include "offset/offset_oracle_judge.h"
#include "offset/outline_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace offset_oracle;

// An offset for an outline about 1 across whose smallest feature is
// `feature`: a third of the time within a little of half of `width` (a
// width or gap of the outline, where its walls' offsets meet), else from a
// tenth of the feature to 0.6, beyond the inscribed radius of every outline
// here.
double offset_for(std::mt19937& rng, double feature, double width) {
    if (uniform(rng, 0, 1) < 1.0 / 3) {
        const double near[] = {0.0, -2e-6, 2e-6, -1e-3, 1e-3, -0.05, 0.05};
        return width / 2 * (1 + near[std::min(6, static_cast<int>(uniform(rng, 0, 7)))]);
    }
    return log_uniform(rng, 0.1 * feature, 0.6);
}

// A comb 1 wide, counter-clockwise from the origin: a base `base` high and
// 2 to 6 teeth `tooth` wide, `gap` apart and `length` long above it, as an
// island or a pocket.
Case combs(std::mt19937& rng) {
    const int n = 2 + static_cast<int>(uniform(rng, 0, 5));
    const double gap = uniform(rng, 0.03, 0.15), tooth = (1 - (n - 1) * gap) / n;
    const double base = uniform(rng, 0.05, 0.3), top = base + uniform(rng, 0.1, 0.6);
    std::vector<Vertex> v = {{0, 0}, {1, 0}};
    for (int k = n - 1; k >= 0; --k) {
        const double x0 = k * (tooth + gap), x1 = k == n - 1 ? 1 : x0 + tooth;
        if (k != n - 1) v.push_back({x1, base});
        v.push_back({x1, top});
        v.push_back({x0, top});
        if (k != 0) v.push_back({x0, base});
    }
    const double feature = std::min({gap, tooth, base});
    const double widths[] = {gap, tooth, base};
    const double d = offset_for(rng, feature, widths[static_cast<int>(uniform(rng, 0, 2.999))]);
    return {v, true, any_side(rng), d, ADD_ARC};
}

// The letters E, H, T, L and U in a unit square, counter-clockwise, their
// arms, posts and bars 0.03 to 0.3 thick, as islands or pockets.
Case letters(std::mt19937& rng) {
    const double a = uniform(rng, 0.03, 0.3), b = uniform(rng, 0.03, 0.3);
    std::vector<Vertex> v;
    double gap = 1 - a - b;
    switch (static_cast<int>(uniform(rng, 0, 4.999))) {
        case 0:  // E: spine a, arms b, the middle one reaching 0.3 to 0.9
            v = outline_shapes::e_shape(1, a, b, uniform(rng, a + 0.1, 0.9), 1);
            gap = (1 - 3 * b) / 2;
            break;
        case 1:  // H: posts a, bar b
            v = outline_shapes::h_shape(1, a, b, 1);
            gap = 1 - 2 * a;
            break;
        case 2:  // T: stem a, bar b
            v = {{0.5 - a / 2, 0}, {0.5 + a / 2, 0}, {0.5 + a / 2, 1 - b}, {1, 1 - b},
                 {1, 1},           {0, 1},           {0, 1 - b},          {0.5 - a / 2, 1 - b}};
            break;
        case 3:  // L: foot a, upright b
            v = {{0, 0}, {1, 0}, {1, a}, {b, a}, {b, 1}, {0, 1}};
            break;
        default:  // U: foot a, uprights b
            v = {{0, 0}, {1, 0}, {1, 1}, {1 - b, 1}, {1 - b, a}, {b, a}, {b, 1}, {0, 1}};
            gap = 1 - 2 * b;
            break;
    }
    const double widths[] = {a, b, gap};
    const double d = offset_for(rng, std::min({a, b, gap}), widths[static_cast<int>(uniform(rng, 0, 2.999))]);
    return {v, true, any_side(rng), d, ADD_ARC};
}

// A unit square whose four sides each carry 2 to 5 crenels: the side cut in
// 2m + 1 equal parts, every second one set `depth` into the square,
// counter-clockwise, as an island or a pocket.
Case crenellated_squares(std::mt19937& rng) {
    const int m = 2 + static_cast<int>(uniform(rng, 0, 3.999));
    const double depth = uniform(rng, 0.02, 0.15), part = 1.0 / (2 * m + 1);
    const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const double along[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    std::vector<Vertex> v;
    for (int s = 0; s < 4; ++s) {
        const double cx = corner[s][0], cy = corner[s][1], ux = along[s][0], uy = along[s][1];
        const double nx = -uy * depth, ny = ux * depth;  // into the square
        v.push_back({cx, cy});
        for (int j = 1; j < 2 * m + 1; j += 2) {
            const double s0 = j * part, s1 = (j + 1) * part;
            v.push_back({cx + ux * s0, cy + uy * s0});
            v.push_back({cx + ux * s0 + nx, cy + uy * s0 + ny});
            v.push_back({cx + ux * s1 + nx, cy + uy * s1 + ny});
            v.push_back({cx + ux * s1, cy + uy * s1});
        }
    }
    const double d = offset_for(rng, std::min(depth, part), uniform(rng, 0, 1) < 0.5 ? part : depth);
    return {v, true, any_side(rng), d, ADD_ARC};
}

// Gears 1 across of 6 to 16 teeth: V-shaped notches, or flat-bottomed
// slots between flat-topped teeth whose flanks are lines or arcs (bulges up
// to 0.3 either way) and whose tips and roots are lines or arcs about the
// centre, counter-clockwise, as islands or pockets.
Case gears(std::mt19937& rng) {
    const double pi = static_cast<double>(kPi);
    const int n = 6 + static_cast<int>(uniform(rng, 0, 10.999));
    const double tip = 0.5, root = tip * uniform(rng, 0.6, 0.9), period = 2 * pi / n;
    std::vector<Vertex> v;
    double feature, width;
    if (uniform(rng, 0, 1) < 0.3) {
        const double mouth = uniform(rng, 0.2, 0.8) * period * tip;
        v = outline_shapes::gear(n, tip, root, mouth);
        feature = std::min(mouth, period * tip - mouth);
        width = mouth;
    } else {
        const double flank = uniform(rng, 0.02, 0.15) * period;
        const double gap = uniform(rng, 0.2, 0.6) * (period - 2 * flank) * root;
        v = outline_shapes::slotted_gear(n, tip, root, flank, gap);
        const bool arc_flanks = uniform(rng, 0, 1) < 0.5, arc_rims = uniform(rng, 0, 1) < 0.5;
        const double top = period - 2 * flank - gap / root;
        for (size_t k = 0; k < v.size(); ++k) {
            // The piece ending at vertex k: k % 4 == 1 or 3 a flank, 2 a tip,
            // 0 a root floor.
            if (k % 2 == 1 && arc_flanks) v[k].bulge = uniform(rng, -0.3, 0.3);
            if (k % 4 == 2 && arc_rims) v[k].bulge = std::tan(top / 4);
            if (k % 4 == 0 && arc_rims) v[k].bulge = std::tan(gap / root / 4);
        }
        feature = std::min({gap, top * tip, tip - root});
        width = gap;
    }
    return {v, true, any_side(rng), offset_for(rng, feature, width), ADD_ARC};
}

// A 1 x 0.6 rectangle with a slot `w` wide cut 0.4 into it from its top,
// square or round at its bottom, counter-clockwise, as an island or a
// pocket, offset by about half the slot's width.
Case slots(std::mt19937& rng) {
    const double w = uniform(rng, 0.02, 0.2), x0 = uniform(rng, 0.2, 0.8 - w), x1 = x0 + w;
    std::vector<Vertex> v = {{0, 0}, {1, 0}, {1, 0.6}, {x1, 0.6}, {x1, 0.2}, {x0, 0.2}, {x0, 0.6}, {0, 0.6}};
    if (uniform(rng, 0, 1) < 0.5) v[5].bulge = -1;  // a half circle about the slot's bottom, clockwise
    const double near[] = {0.0, -2e-6, 2e-6, -1e-3, 1e-3, -0.05, 0.05, -0.5, 0.5};
    const double d = w / 2 * (1 + near[std::min(8, static_cast<int>(uniform(rng, 0, 9)))]);
    return {v, true, any_side(rng), d, ADD_ARC};
}

const Family kToothed[] = {
    {"combs", combs},
    {"letters E H T L U", letters},
    {"crenellated squares", crenellated_squares},
    {"gears", gears},
    {"slots about 2d wide", slots},
};

// Where the parts far from the origin lie.
const Vertex kFar = {707346, 621899};

class ToothedOutlineOffsets : public OffsetFamilyRuns {};

// A few cases of every family at the scales and far from the origin.
TEST_F(ToothedOutlineOffsets, QuickSampleAtEveryScale) {
    Counts counts;
    for (const Family& family : kToothed) {
        for (double scale : {1e-3, 1e-2, 1.0, 1e4}) run_family(family, 31u, 1, &counts, scale);
        run_family(family, 37u, 1, &counts, 1e-3, kFar);
    }
    counts.print();
    EXPECT_EQ(counts.wrong(), 0);
}

// Every family, many cases, at the scales 1e-3, 1e-2, 1 and 1e4 and far
// from the origin at 1e-3 and 1: run with ctest -L long.
TEST_F(ToothedOutlineOffsets, LongAllScales) {
    const char* on = std::getenv("MERROW1_LONG_TESTS");
    if (on == nullptr || *on == '\0') GTEST_SKIP() << "set MERROW1_LONG_TESTS to run";
    const char* only = std::getenv("MERROW1_OFFSET_FAMILY");
    Counts counts;
    for (const Family& family : kToothed) {
        if (only && *only && std::string(family.name) != only) continue;
        for (double scale : {1e-3, 1e-2, 1.0, 1e4}) run_family(family, 7919u, 30, &counts, scale);
        for (double scale : {1e-3, 1.0}) run_family(family, 104729u, 30, &counts, scale, kFar);
        std::fflush(stdout);
    }
    counts.print();
    EXPECT_EQ(counts.wrong(), 0);
}

// The judge's own readings where the sweep met them: a sample point lying
// exactly on an arc's chord (a quarter circle's chord through grid points
// that an offset of a crenellated square put there) is inside the lens the
// arc bounds, and a small chain far from the origin keeps its area.
class OffsetJudge : public trace_test::EnginePoolTest {};

TEST_F(OffsetJudge, PointsOnAnArcsChordWindAsInsideTheArc) {
    const double q = std::tan(static_cast<double>(kPi) / 8);  // a quarter circle's bulge
    struct Row {
        const char* what;
        std::vector<Vertex> outline;
        double p[2];
        int winding;
    } const table[] = {
        {"quarter disc, chord running up and left", {{0, 0}, {1, 0}, {0, 1, q}}, {0.5, 0.5}, 1},
        {"quarter disc, clockwise", {{0, 0}, {0, 1}, {1, 0, -q}}, {0.25, 0.75}, -1},
        {"square with a bump on top, level chord", {{0, 0}, {1, 0}, {1, 1}, {0, 1, 1}}, {0.5, 1}, 1},
        {"square with a dent in its top, level chord", {{0, 0}, {1, 0}, {1, 1}, {0, 1, -1}}, {0.5, 1}, 0},
        {"square with a bump on its left, chord running down", {{0, 0, 1}, {1, 0}, {1, 1}, {0, 1}}, {0, 0.5}, 1},
        {"square with a dent in its left, chord running down", {{0, 0, -0.5}, {1, 0}, {1, 1}, {0, 1}}, {0, 0.5}, 0},
    };
    for (const Row& row : table) {
        RING_header_s* chain = trace_test::appended_chain(pool, row.outline, true, LEFT);
        EXPECT_EQ(region_oracle::winding(chain, row.p), row.winding) << row.what;
    }
}

TEST_F(OffsetJudge, SmallChainFarFromTheOriginKeepsItsArea) {
    const std::vector<Vertex> triangle = {{kFar.x, kFar.y}, {kFar.x + 1e-4, kFar.y}, {kFar.x, kFar.y + 1e-4}};
    RING_header_s* chain = trace_test::appended_chain(pool, triangle, true, LEFT);
    const long double dx = static_cast<long double>(triangle[1].x) - kFar.x;
    const long double dy = static_cast<long double>(triangle[2].y) - kFar.y;
    EXPECT_NEAR(static_cast<double>(twice_signed_area(trace_test::segments_of(chain))), static_cast<double>(dx * dy),
                1e-12 * static_cast<double>(dx * dy));
}

// A pocket whose wall has a recess 0.2 wide and 0.0583 deep between two
// convex corners, scaled to 1e-2 and 1e-3, offset into it by 0.1000002
// (times the scale) with extended corners: the extensions at the recess's
// two corners pass 4e-7 (times the scale) beyond each other, and the exact
// offset runs straight across the recess at 0.1583.  The trace runs down
// the offset of the recess's one side, through the loop across its floor,
// and up the other side's offset, the two lines 4e-7 times the scale apart:
// at these scales within the distance at which the split chains' points
// share a junction, so the two sides' offsets are coincident pieces between
// the same junctions.  The face between them is no face: a clean that kept
// them would give back a spike down the recess and up again, a bow tie of
// no width that crosses itself, under two layers of material.
TEST_F(ToothedOutlineOffsets, RecessJustNarrowerThanTwiceTheOffsetWithExtendedCorners) {
    const double depth = 0.058296334081957654;
    const std::vector<Vertex> pocket = {{0, depth}, {0.4, depth}, {0.4, 0},  {0.6, 0},
                                        {0.6, depth}, {1, depth},   {1, 1},    {0, 1}};
    Tally tally;
    for (double scale : {1e-2, 1e-3}) {
        const ScaledParts scaled(scale);
        for (CORNER_CONTROL control : {EXTEND_TANGENT, ALWAYS_EXTEND_TANGENT}) {
            Case c{pocket, true, RIGHT, 0.1000002 * scale, control};
            for (Vertex& v : c.vertices) v.x *= scale, v.y *= scale;
            RING_header_s* chain = trace_test::appended_chain(pool, c.vertices, true, RIGHT);
            check_case(c, chain, "recess scaled by " + std::to_string(scale) + ", " + control_name(control), &tally);
        }
    }
    EXPECT_EQ(tally.failures, 0);
}

}  // namespace
