// Offsets of parts about a millimetre wide, whose shortest edges are a few
// tens of the host's length tolerance, on both boolean engines with every
// corner control, judged by brute force in long double: the distance from
// the source of every result vertex and of points sampled along every result
// piece, the distance from the result of points on the exact offset, and
// whether a result is there where the inscribed radius leaves one.
//
// The bound b about the offset distance d.  The tracer finds and trims
// corners and closes the trace within the tracing tolerance t (the host's
// length tolerance, 1e-6: the sources carry none); the older engine merges
// points within t; the newer one rounds onto a grid of 2^31 cells over the
// box (cell c = extent / 2^31, below 5e-13 here, and 5e-10 for the parts a
// thousand times larger), making its output within 7 c and closing it within
// 10 c; an arc refitted onto a moved end becomes its chord below a sagitta
// measure of 1e-8 of its radius (the radii here are at most d).  So the
// result lies within t + 10 c + 1e-8 d of the exact offset, and the bound
// takes twice that, b = 2 (t + 10 c + 1e-8 d), about 2e-6: a tenth of the
// offsets here, far below the faults (a collapsed arm kept at the source
// itself, a chord across a corner 2e-5 nearer than d, a gear grown to
// nothing).
#include "offset/outline_shapes.h"
#include "offset/trace_fixture.h"

#include <gtest/gtest.h>
#include <merrow1/chain_intersection.h>
#include <merrow1/chain_offset.h>
#include <quorn/quorn.h>
#include <stend/error.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using outline_shapes::e_shape;
using outline_shapes::gear;
using outline_shapes::h_shape;
using outline_shapes::slotted_gear;
using trace_test::Seg;
using trace_test::Vertex;

// A star-shaped island (material inside) of n spikes about the origin, as
// the offset oracle's stars are drawn: n angles in [0, 2 pi), sorted, and a
// radius in [0.9, 1.1] for each, from the seed, all scaled.
std::vector<Vertex> random_star(unsigned seed, int n, double scale) {
    const double pi = 3.14159265358979323846;
    std::mt19937 rng(seed);
    std::vector<double> angles;
    for (int k = 0; k < n; ++k) angles.push_back(std::uniform_real_distribution<double>(0, 2 * pi)(rng));
    std::sort(angles.begin(), angles.end());
    std::vector<Vertex> v;
    for (double a : angles) {
        const double r = std::uniform_real_distribution<double>(0.9, 1.1)(rng);
        v.push_back({scale * r * std::cos(a), scale * r * std::sin(a)});
    }
    return v;
}

// Eleven vertices of a star's rim about 1e-3 out, joined to the origin
// (material inside, counter-clockwise): spikes a few 1e-5 long with short
// segments between them.
std::vector<Vertex> star_rim() {
    return {{-5.33508013921e-4, 7.88833763121e-4}, {-5.63402647298e-4, 8.16204039185e-4},
            {-6.44561871907e-4, 8.77359986928e-4}, {-5.62324027953e-4, 7.61707719627e-4},
            {-5.68780073302e-4, 7.46667671103e-4}, {-6.26957948787e-4, 7.70930939103e-4},
            {-6.31987789227e-4, 7.76233286667e-4}, {-6.09471569033e-4, 7.30175929703e-4},
            {-6.46932399077e-4, 7.59234532169e-4}, {-6.19059011609e-4, 7.25945411195e-4},
            {-7.13803019380e-4, 7.19898079657e-4}, {0, 0}};
}

struct Case {
    const char* what;
    std::vector<Vertex> outline;
    SIDE side;       // LEFT an island, RIGHT a pocket
    double extent;   // of the outline's box
    double d;        // the offset, away from the material (negative: towards it)
    double leaves;   // a result must be there when |d| is below this (the inscribed radius)
};

const double kCellOfGrid = 1.0 / 2147483648.0;  // of the box's extent

class SmallPartOffsets : public trace_test::EnginePoolTest {};

TEST_F(SmallPartOffsets, OffsetsMatchTheBruteForceDistances) {
    const Case table[] = {
        // The arms, 3e-5 thick, collapse (d just above half of them): the
        // offsets of an arm's two walls pass 3e-7 apart, so the arc about an
        // inner corner cuts the other wall's offset 3e-7 deep, 3e-6 from the
        // foot (as deep on an E a thousand times larger offset 1.572e-7 beyond
        // half an arm): the older engine lost those crossings and offset the
        // pocket to nothing.
        {"E a thousand times larger, arms collapsed 1.572e-7 beyond half their width",
         e_shape(1e-3, 1e-4, 3e-5, 7e-4, 1000), RIGHT, 1.0, 1.5e-2 + 1.572e-7, 5e-2},
        // Further beyond: the loop removal cut the top arm's loop 7e-7 from
        // an arc's start and the arc kept its whole sweep, leaving a chord
        // from the arm's offset across to the top wall's, 2e-5 nearer than d.
        {"E, arms collapsed, cut near an arc's start", e_shape(1e-3, 1e-4, 3e-5, 7e-4, 1), RIGHT, 1e-3,
         2.92817e-5, 5e-5},
        // Collapsed 1.572e-7 and 3.18e-7 beyond half an arm, and 3.92e-7 on
        // an E twice as large: the corner arcs either side of the middle
        // arm's mouth cut into each other by 3.1e-7, 6.4e-7 and 7.8e-7,
        // crossing 2.2e-6, 3.1e-6 and 4.9e-6 either side of their line of
        // centres, which the older engine took for a tangency between the
        // centres: the arm stayed, down to the source, and the result crossed
        // itself.
        {"E, arms collapsed 1.572e-7 beyond half their width", e_shape(1e-3, 1e-4, 3e-5, 7e-4, 1), RIGHT, 1e-3,
         1.51572e-5, 5e-5},
        {"E, arms collapsed 3.18e-7 beyond half their width", e_shape(1e-3, 1e-4, 3e-5, 7e-4, 1), RIGHT, 1e-3,
         1.5318e-5, 5e-5},
        {"E twice as large, arms collapsed 3.92e-7 beyond half their width", e_shape(1e-3, 1e-4, 3e-5, 7e-4, 2),
         RIGHT, 2e-3, 3.0392e-5, 1e-4},
        // An H offset inwards just beyond half its bar: the arcs about the
        // corners where the bar leaves a post cut into each other by 9e-7,
        // 6e-7 and 1e-7 (half chords 5.2e-6, 4.3e-6 and 1.7e-6); the older
        // engine kept the bar, down to the source, though the posts are
        // wide (inscribed radius 1.06e-4).
        {"H, bar collapsed 4.5e-7 beyond half its width", h_shape(1e-3, 2.08e-4, 6e-5, 1), LEFT, 1e-3, -3.045e-5,
         1.0616e-4},
        {"H, bar collapsed 3e-7 beyond half its width", h_shape(1e-3, 2.08e-4, 6e-5, 1), LEFT, 1e-3, -3.03e-5,
         1.0616e-4},
        {"H, bar collapsed 5e-8 beyond half its width", h_shape(1e-3, 2.08e-4, 6e-5, 1), LEFT, 1e-3, -3.005e-5,
         1.0616e-4},
        // Arms not yet collapsed, and the spine alone left.
        {"E, arms half left", e_shape(1e-3, 1e-4, 3e-5, 7e-4, 1), RIGHT, 1e-3, 1.2e-5, 5e-5},
        {"E, the spine alone left", e_shape(1e-3, 1e-4, 3e-5, 7e-4, 1), RIGHT, 1e-3, 4.5e-5, 5e-5},
        // A gear 1.1e-3 across grown over its notches: the extended corners
        // at a notch's mouth leave turns of 1e-8 where the notch's loop is
        // cut, and the older engine's clean of lines running back along
        // themselves took every line after such a turn for one running back
        // (the turn's nearer end lies within the tolerance of anything), down
        // to nothing.
        {"gear grown over its notches", gear(12, 5.12e-4, 4.144e-4, 6e-5), LEFT, 1.1e-3, 4.47214e-5, 1},
        {"gear grown into its notches", gear(12, 5.12e-4, 4.144e-4, 6e-5), LEFT, 1.1e-3, 1.5e-5, 1},
        // A slotted gear whose chain starts at a slot's corner, grown so far
        // that the offsets of the slot's flanks cross above its floor and the
        // floor's offset, trimmed at the corner before the start, ends within
        // the tracing tolerance of its end (7e-8 from it) and goes: the trace
        // then ended on the other flank's offset, and closing it onto the
        // start (joined against the floor's offset) drew a chord down into
        // the slot, 2.3e-5 nearer than d, on both engines.
        {"slotted gear grown over the slot at its start", slotted_gear(10, 5.1233e-4, 4.144e-4, 0.036047, 2.4e-5),
         LEFT, 1.1e-3, 2.973929e-5, 1},
        // Stars of 100 spikes 2.2e-3 across: the offsets of neighbouring
        // spikes run within the tolerance of one another in many places, and
        // the older engine's clean met a network whose faces could not be
        // given winding levels that agree; its walk came apart and the offset
        // answered nothing, with extended tangents inwards and broken
        // corners outwards.  Both stars' inscribed radii exceed 5e-4.
        {"star of 100 spikes offset inwards", random_star(1, 100, 1e-3), LEFT, 2.2e-3, -2.3261233706214042e-4,
         5e-4},
        {"star of 100 spikes offset outwards", random_star(10, 100, 1e-3), LEFT, 2.2e-3, 2.1073030086970573e-4, 1},
        // A spike whose first side is 7.3e-6 long and follows a concave
        // corner: the corner's trim leaves 5e-7 of that side's offset, less
        // than the tracing tolerance, so it goes, and the extension at the
        // spike's tip followed the offset before it, the chamfer cutting
        // 7.6e-6 into the offset's distance about the tip on both engines.
        {"star rim, spike tip after a short side", star_rim(), LEFT, 1e-3, 3.2226020329955438e-05, 1},
        // Unlimited extensions of neighbouring spikes of a star 2.2e-3
        // across cross at a small angle and left a wedge 3e-4 long and 5e-7
        // wide, on both engines: no region a tool can follow.
        {"star of 100 spikes offset inwards, wedges between extensions", random_star(17, 100, 1e-3), LEFT, 2.2e-3,
         -2e-4, 5e-4},
    };
    for (const Case& c : table) {
        RING_header_s* chain = trace_test::appended_chain(pool, c.outline, true, c.side);
        const std::vector<Seg> source = trace_test::segments_of(chain);
        const long double d = std::fabs(c.d);
        const long double bound =
            2 * (static_cast<long double>(EQ_ask_length_tolerance()) + 10 * kCellOfGrid * c.extent + 1e-8L * d);
        // The side the offset lies on: left of the counter-clockwise pocket
        // and right of the island away from the material, the other way
        // towards it.
        const long double free_side = (c.side == RIGHT) == (c.d > 0) ? 1 : -1;
        for (int engine = 0; engine < 2; ++engine) {
            CHAIN_set_new_boolean_flag(engine == 1);
            for (CORNER_CONTROL control : trace_test::kControls) {
                std::ostringstream label;
                label.precision(9);
                label << c.what << " (d " << c.d << ", " << (engine ? "newer" : "older") << " engine, "
                      << trace_test::control_name(control) << ")";
                RING_header_s* list =
                    CHAIN_offset(chain, c.d, control, c.side, nullptr, nullptr, nullptr, pool, nullptr);
                if (!list && d < c.leaves - bound) {
                    ADD_FAILURE() << label.str() << ": nothing left";
                    continue;
                }
                std::vector<std::vector<Seg>> result;
                for (RING_header_s* r : trace_test::chains_of(list)) result.push_back(trace_test::segments_of(r));
                // Every result point lies at d (ADD_ARC) or no nearer than d
                // (the other controls add material at the convex corners).
                long double nearest = 1e30L, farthest = 0;
                for (const auto& chain_segs : result)
                    for (const Seg& g : chain_segs)
                        for (int k = 0; k <= 16; ++k) {
                            long double x, y;
                            trace_test::point_at(g, k / 16.0L, &x, &y);
                            const long double at = trace_test::distance_to(source, x, y);
                            nearest = std::fmin(nearest, at);
                            farthest = std::fmax(farthest, at);
                        }
                EXPECT_GE(nearest, d - bound) << label.str() << ": " << trace_test::describe_result(list);
                // No closed result chain is a strip no wider than the host's
                // length tolerance (its mean width, twice its area over its
                // length, within it): no tool can follow one.
                for (const auto& chain_segs : result) {
                    long double length = 0;
                    for (const Seg& g : chain_segs)
                        length += g.arc ? std::fabs(g.sweep) * g.r : std::hypot(g.bx - g.ax, g.by - g.ay);
                    EXPECT_GT(std::fabs(trace_test::twice_signed_area(chain_segs)),
                              static_cast<long double>(EQ_ask_length_tolerance()) * length)
                        << label.str() << ": a result chain of no width, " << chain_segs.size() << " pieces";
                }
                if (control == ADD_ARC) {
                    EXPECT_LE(farthest, d + bound) << label.str();
                }
                // With ADD_ARC every point of the exact offset (a point at d
                // along a piece's normal on the free side that lies no nearer
                // than d to the rest) lies within the bound of the result.
                if (control != ADD_ARC) continue;
                int missed = 0;
                for (const Seg& g : source)
                    for (int k = 1; k < 64; ++k) {
                        long double x, y, nx, ny;
                        trace_test::point_off_normal(g, k / 64.0L, d, free_side, &x, &y, &nx, &ny);
                        if (trace_test::distance_to(source, nx, ny) < d - 1e-12L * c.extent) continue;
                        long double to_result = 1e30L;
                        for (const auto& chain_segs : result)
                            to_result = std::fmin(to_result, trace_test::distance_to(chain_segs, nx, ny));
                        missed += to_result > bound;
                    }
                EXPECT_EQ(missed, 0) << label.str() << ": points of the exact offset away from the result";
            }
        }
    }
}

// A notch in a pocket's rim, about 1e-3 out (times the scale): a spike whose far side is
// 3.5e-5 long, then a convex corner of the offset.  Offset into the pocket by
// d, the offsets of the spike's two sides meet near the tip (point T) and the
// trim there leaves 5.4e-7 of the far side's offset, less than the tracing
// tolerance, so it goes.  T is a corner of the exact offset whatever the
// control: where it lies is worked out here from the two sides' offset lines.
std::vector<Vertex> notched_rim(double scale) {
    const std::vector<Vertex> v = {{0, 0},
                                   {8.9371001157e-4, -3.38757900321e-4},
                                   {1.00279789626e-3, -1.35422945069e-4},
                                   {9.72066682494e-4, -1.18339042868e-4},
                                   {9.85954847915e-4, -1.07337222324e-4},
                                   {1.03622246094e-3, -1.02780280699e-4},
                                   {1.01320220445e-3, 4.06472899999e-5}};
    std::vector<Vertex> out;
    for (const Vertex& p : v) out.push_back({p.x * scale, p.y * scale});
    return out;
}

// Where the offset lines of a -> b and b -> c, moved d to their left, meet.
void meeting_of_offsets(const Vertex& a, const Vertex& b, const Vertex& c, long double d, long double* x,
                        long double* y) {
    auto line = [d](const Vertex& p, const Vertex& q, long double* px, long double* py, long double* ux,
                    long double* uy) {
        const long double dx = static_cast<long double>(q.x) - p.x, dy = static_cast<long double>(q.y) - p.y;
        const long double n = std::hypot(dx, dy);
        *ux = dx / n, *uy = dy / n;
        *px = p.x - d * *uy, *py = p.y + d * *ux;
    };
    long double p1x, p1y, u1x, u1y, p2x, p2y, u2x, u2y;
    line(a, b, &p1x, &p1y, &u1x, &u1y);
    line(b, c, &p2x, &p2y, &u2x, &u2y);
    const long double t = ((p2x - p1x) * u2y - (p2y - p1y) * u2x) / (u1x * u2y - u1y * u2x);
    *x = p1x + t * u1x, *y = p1y + t * u1y;
}

// The extension at the corner after the trimmed side followed that side's
// offset from the trace's end at T, as it should, but moved the end of the
// piece before it there: the offset of the spike's near side was bent into a
// chord from its start to the extension's far end, cutting 5.2e-9 of the
// pocket's free area (and 4e-5 of depth at T) away with EXTEND_TANGENT and
// ALWAYS_EXTEND_TANGENT, on both engines.  The same notch a thousand times
// larger keeps its far side's offset and was right.
TEST_F(SmallPartOffsets, CornerOfTheOffsetBeforeAnExtensionStays) {
    for (double scale : {1.0, 1e3}) {
        const std::vector<Vertex> rim = notched_rim(scale);
        RING_header_s* chain = trace_test::appended_chain(pool, rim, true, RIGHT);
        const double d = 3.5138352369696235e-05 * scale;
        long double tx, ty;
        meeting_of_offsets(rim[1], rim[2], rim[3], d, &tx, &ty);
        const long double bound =
            2 * (static_cast<long double>(EQ_ask_length_tolerance()) + 10 * kCellOfGrid * 1e-3 * scale);
        for (int engine = 0; engine < 2; ++engine) {
            CHAIN_set_new_boolean_flag(engine == 1);
            for (CORNER_CONTROL control : trace_test::kControls) {
                RING_header_s* list = CHAIN_offset(chain, d, control, RIGHT, nullptr, nullptr, nullptr, pool, nullptr);
                long double nearest = 1e30L;
                for (RING_header_s* r : trace_test::chains_of(list))
                    nearest = std::fmin(nearest, trace_test::distance_to(trace_test::segments_of(r), tx, ty));
                EXPECT_LE(nearest, bound) << "rim at " << 1e-3 * scale << ", " << (engine ? "newer" : "older") << " engine, "
                                          << trace_test::control_name(control) << ": "
                                          << trace_test::describe_result(list);
            }
        }
    }
}

// The same outline a thousand times larger, offset a thousand times as far,
// gives the same region a million times larger: the host's length tolerance
// stays as it is, so parts a few thousand tolerances across are where the
// tolerance rules meet lengths the part makes small.  The areas agree within
// what the tolerance can move: the result's perimeter times twice the
// tolerance, at the small scale.  The check of one random star (seed,
// spikes, side, d at the small scale away from the material) with the
// control on the current engine; the label says which.
void expect_area_scales(CMEM_pool_s* pool, unsigned seed, int spikes, SIDE side, double d, CORNER_CONTROL control,
                        const std::string& what) {
    RING_header_s* small = trace_test::appended_chain(pool, random_star(seed, spikes, 1e-3), true, side);
    RING_header_s* large = trace_test::appended_chain(pool, random_star(seed, spikes, 1.0), true, side);
    auto area_and_length = [&](RING_header_s* chain, double distance, long double* length) {
        RING_header_s* list = CHAIN_offset(chain, distance, control, side, nullptr, nullptr, nullptr, pool, nullptr);
        long double area = 0;
        *length = 0;
        for (RING_header_s* r : trace_test::chains_of(list)) {
            const std::vector<Seg> segs = trace_test::segments_of(r);
            area += trace_test::twice_signed_area(segs) / 2;
            for (const Seg& g : segs) *length += g.arc ? std::fabs(g.sweep) * g.r : std::hypot(g.bx - g.ax, g.by - g.ay);
        }
        return area;
    };
    long double small_length, large_length;
    const long double a_small = area_and_length(small, d, &small_length) * 1e6L;
    const long double a_large = area_and_length(large, d * 1e3, &large_length);
    const long double t = EQ_ask_length_tolerance();
    EXPECT_NEAR(static_cast<double>(a_small), static_cast<double>(a_large),
                static_cast<double>(2 * t * small_length * 1e6L + 1e-9L * std::fabs(a_large)))
        << what << " (" << (CHAIN_ask_use_new_boolean() ? "newer" : "older") << " engine, "
        << trace_test::control_name(control) << ")";
}

TEST_F(SmallPartOffsets, AreasScaleWithTheOutline) {
    struct Row {
        const char* what;
        unsigned seed;
        int spikes;
        SIDE side;
        double d;  // at the small scale, away from the material
    } const table[] = {
        // Where a side a little shorter than the tolerance comes before a
        // corner turning by a few degrees, the broken-corner walk offsets
        // the short side and the next one as one chord from the corner
        // before, some degrees off the next side: the offsets at the gentle
        // corner, convex by the chain, crossed like a concave corner's, and
        // breaking it drew lines millimetres long across the pocket, on both
        // engines (3.5 % of the area lost).
        {"pocket star of 300 spikes", 18, 300, RIGHT, 5e-5},
        {"pocket star of 300 spikes, further in", 18, 300, RIGHT, 3e-5},
        {"star of 100 spikes offset inwards", 1, 100, LEFT, -2.3261233706214042e-4},
    };
    for (const Row& row : table)
        for (int engine = 0; engine < 2; ++engine) {
            CHAIN_set_new_boolean_flag(engine == 1);
            for (CORNER_CONTROL control : trace_test::kControls)
                expect_area_scales(pool, row.seed, row.spikes, row.side, row.d, control, row.what);
        }
}

// The same over stars of 100 to 300 spikes from 120 seeds, as pockets and as
// islands, offset both ways by three distances, on both engines: run with
// ctest -L long.  Unlimited
// extensions (ALWAYS_EXTEND_TANGENT) are left out: along two nearly parallel
// lines they carry a move of a tolerance far, and the areas of the two scales
// part by up to some per cent where the brute-force oracle of the offset
// families judges both right.
TEST_F(SmallPartOffsets, LongAreasScaleWithTheOutline) {
    const char* on = std::getenv("MERROW1_LONG_TESTS");
    if (on == nullptr || *on == '\0') GTEST_SKIP() << "set MERROW1_LONG_TESTS to run";
    const CORNER_CONTROL controls[] = {ADD_ARC, EXTEND_TANGENT, BREAK_CORNER};
    for (unsigned seed = 1; seed <= 120; ++seed)
        for (int spikes : {100, 200, 300}) {
            if (CHAIN_has_self_intersections(trace_test::appended_chain(pool, random_star(seed, spikes, 1.0), true, RIGHT)))
                continue;
            for (SIDE side : {RIGHT, LEFT})
                for (double d : {3e-5, 5e-5, 1e-4})
                    for (double sign : {1.0, -1.0})
                        for (int engine = 0; engine < 2; ++engine) {
                            CHAIN_set_new_boolean_flag(engine == 1);
                            for (CORNER_CONTROL control : controls) {
                                std::ostringstream what;
                                what << (side == RIGHT ? "pocket" : "island") << " star " << seed << " of " << spikes
                                     << " spikes, d " << sign * d;
                                expect_area_scales(pool, seed, spikes, side, sign * d, control, what.str());
                            }
                        }
        }
}

}  // namespace
