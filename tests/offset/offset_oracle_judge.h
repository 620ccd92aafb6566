// The brute-force judge of chain offsets, shared by the offset oracle tests:
//
// Offsets of seeded random chains of lines and arcs (arcs beyond a half
// circle among them), closed and open, outward and inward, with every corner
// control, on both boolean engines, checked against brute force computed
// here: distances to the source's true arcs, winding numbers of the result
// chains (arcs counted exactly), and crossings of the result along the
// normals of the source.
//
// The region a closed offset leaves free (the side of the result chains away
// from their material) is the set of points on the offset side of the source
// at distance |d| or more.  ADD_ARC gives exactly that; the other corner
// controls add material at convex corners, never nearer than |d| to the
// source and never farther from the corner's vertex than the corner bound
// (sqrt(2)|d| BREAK_CORNER, 2|d| EXTEND_TANGENT, |d| / sin(phi/2) for
// ALWAYS_EXTEND_TANGENT with phi the corner's angle), so they match outside
// those zones.  An open chain's offset is checked along the segment from a
// point's nearest source point q to the point: it crosses the result once,
// at distance |d| from q.  A chain offset at -d must match the chain with
// the other material side at +d, its result chains carrying the source's
// own side; every offset leaves the source as it was.
//
// The band eps left out about the offset distance.  Every grid point is
// classified on its own (its distance to the source in long double, its
// winding about the result by exact crossing counts), so the spacing of the
// sample grid adds nothing to the band: it only sets how finely the region
// is probed.  What moves the result's boundary off the exact offset is:
//   - the tracer: corner points are found and trimmed, and the trace closed,
//     within the tracing tolerance t (the host length tolerance, 1e-6, as the
//     sources carry none); a piece ending within 2.5e-8 of the trace's end
//     is dropped and its neighbour refitted (below t);
//   - the older engine: the split-chain boolean merges points within the
//     host length tolerance t;
//   - the newer engine: every point is rounded onto an integer grid of 2^31
//     cells over the box (cell c = extent / 2^31, below 4e-9 here), arcs
//     re-rounded through their rounded ends (a few cells), the output made
//     with tolerance 7 c and closed within 10 c;
//   - the chord tolerances: an arc refitted onto a moved end becomes its
//     chord when its sagitta measure falls below 1e-8 of its radius (an
//     error below 1e-8 times a radius of at most a few units); an arc
//     sweeping more than pi less one degree is split at its middle (no
//     error).
// So the boundary lies within t + 10 c + 1e-8 * 3 + (rounding of the long
// double distance, 1e-15) < 1.1e-6 of the exact one, and the winding of a
// point more than that from it is decided right.  The band takes twice that
// bound, eps = 2 (t + 10 c + 3e-8), so a point at the band's edge lies at
// least the bound away from every place the result may be.
#pragma once

#include "chainops/region_oracle.h"
#include "offset/trace_fixture.h"

#include <gtest/gtest.h>
#include <merrow1/app_data_keys.h>
#include <merrow1/chain_intersection.h>
#include <merrow1/chain_offset.h>
#include <quorn/quorn.h>
#include <stend/error.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace offset_oracle {

using trace_test::control_name;
using trace_test::Seg;
using trace_test::twice_signed_area;
using trace_test::Vertex;

const long double kPi = 3.141592653589793238462643383279502884L;

inline SIDE swapped(SIDE s) { return s == LEFT ? RIGHT : LEFT; }

struct Case {
    std::vector<Vertex> vertices;
    bool closed;
    SIDE side;
    double offset;  // the magnitude
    CORNER_CONTROL control;
};

inline std::string describe(const Case& c, int index) {
    std::ostringstream out;
    out.precision(17);
    out << "case " << index << ": " << (c.closed ? "closed" : "open") << (c.side == LEFT ? " LEFT" : " RIGHT")
        << " d=" << c.offset << " " << control_name(c.control) << " {";
    for (size_t k = 0; k < c.vertices.size() && k < 16; ++k)
        out << "{" << c.vertices[k].x << ", " << c.vertices[k].y << ", " << c.vertices[k].bulge << "}, ";
    if (c.vertices.size() > 16) out << "... " << c.vertices.size() << " vertices";
    out << "}";
    return out.str();
}

// A star-shaped chain about the origin: 4 to 8 vertices at sorted angles and
// radii 0.6 to 1.4, reversed at random; about a third of the pieces are arcs,
// a quarter of those sweeping more than a half circle (bulge beyond 1).
// Open chains leave out the closing piece.  Offsets from 0.01 to 0.8.
inline Case random_case(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Case c;
    const int n = 4 + static_cast<int>(unit(rng) * 5);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(unit(rng) * 2 * static_cast<double>(kPi));
    std::sort(angles.begin(), angles.end());
    const bool reverse = unit(rng) < 0.5;
    for (int i = 0; i < n; ++i) {
        const double a = reverse ? -angles[i] : angles[i];
        const double r = 0.6 + 0.8 * unit(rng);
        double bulge = 0.0;
        if (unit(rng) < 0.35) {
            const double sign = unit(rng) < 0.5 ? -1.0 : 1.0;
            bulge = unit(rng) < 0.25 ? sign * (1.05 + unit(rng)) : sign * (0.05 + 0.45 * unit(rng));
        }
        c.vertices.push_back({r * std::cos(a), r * std::sin(a), bulge});
    }
    c.closed = unit(rng) < 0.6;
    c.side = unit(rng) < 0.5 ? LEFT : RIGHT;
    c.offset = std::exp(std::log(0.01) + unit(rng) * (std::log(0.8) - std::log(0.01)));
    const CORNER_CONTROL controls[] = {ADD_ARC, EXTEND_TANGENT, BREAK_CORNER, ALWAYS_EXTEND_TANGENT};
    c.control = controls[std::min(3, static_cast<int>(unit(rng) * 4))];
    return c;
}


// Unit tangent of a piece at one of its points, in the piece's direction.
inline void tangent_at(const Seg& s, long double x, long double y, long double* tx, long double* ty) {
    if (!s.arc) {
        const long double l = std::hypot(s.bx - s.ax, s.by - s.ay);
        *tx = (s.bx - s.ax) / l, *ty = (s.by - s.ay) / l;
        return;
    }
    const long double sense = s.sweep > 0 ? 1 : -1;
    *tx = -sense * (y - s.cy) / s.r, *ty = sense * (x - s.cx) / s.r;
}

// The nearest point of a piece to p, and whether it is the piece's start (-1)
// or end (+1) rather than an inner point (0).
inline long double nearest_on(const Seg& s, long double px, long double py, long double* qx, long double* qy, int* end) {
    const long double da = std::hypot(px - s.ax, py - s.ay), db = std::hypot(px - s.bx, py - s.by);
    long double best = da;
    *qx = s.ax, *qy = s.ay, *end = -1;
    if (db < best) best = db, *qx = s.bx, *qy = s.by, *end = 1;
    if (!s.arc) {
        const long double dx = s.bx - s.ax, dy = s.by - s.ay, l2 = dx * dx + dy * dy;
        const long double t = ((px - s.ax) * dx + (py - s.ay) * dy) / l2;
        if (t > 0 && t < 1) {
            const long double x = s.ax + t * dx, y = s.ay + t * dy, at = std::hypot(px - x, py - y);
            if (at < best) best = at, *qx = x, *qy = y, *end = 0;
        }
        return best;
    }
    const long double rc = std::hypot(px - s.cx, py - s.cy);
    if (rc > 0 && trace_test::within_sweep(s, px, py)) {
        const long double at = std::fabs(rc - s.r);
        if (at < best) best = at, *qx = s.cx + s.r * (px - s.cx) / rc, *qy = s.cy + s.r * (py - s.cy) / rc, *end = 0;
    }
    return best;
}

// Distances t in [0, length] along the segment from (qx, qy) in the unit
// direction (ux, uy) at which it crosses the piece.
inline void crossings_with(const Seg& s, long double qx, long double qy, long double ux, long double uy, long double length,
                    std::vector<long double>* out) {
    if (!s.arc) {
        const long double ex = s.bx - s.ax, ey = s.by - s.ay;
        const long double den = ux * ey - uy * ex;
        if (den == 0) return;
        const long double wx = s.ax - qx, wy = s.ay - qy;
        const long double t = (wx * ey - wy * ex) / den, u = (wx * uy - wy * ux) / den;
        if (t >= 0 && t <= length && u >= 0 && u <= 1) out->push_back(t);
        return;
    }
    const long double wx = qx - s.cx, wy = qy - s.cy;
    const long double b = ux * wx + uy * wy, c = wx * wx + wy * wy - s.r * s.r;
    const long double disc = b * b - c;
    if (disc < 0) return;
    const long double root = std::sqrt(disc);
    for (long double t : {-b - root, -b + root}) {
        if (t < 0 || t > length) continue;
        if (trace_test::within_sweep(s, qx + t * ux, qy + t * uy)) out->push_back(t);
    }
}

// The source chain and what the oracle needs of it.
struct Source {
    RING_header_s* chain = nullptr;
    std::vector<Seg> segs;
    bool closed = false;
    SIDE side = LEFT;
    long double sense = 1;  // +1 counter-clockwise, -1 clockwise (closed)
    // The vertices at which the offsets of the two pieces part (convex for
    // the side), with the angle phi between the incoming direction and the
    // outgoing one reversed.
    struct Corner {
        long double x, y, phi;
    };
    std::vector<Corner> corners;
    long double lo_x = 1e30L, hi_x = -1e30L, lo_y = 1e30L, hi_y = -1e30L;

    // Material inside the closed chain.
    bool island() const { return (sense > 0) == (side == LEFT); }
};

// The corner zone radius of a convex corner for the control: the farthest
// from the vertex that the control's corner material reaches.
inline long double corner_bound(CORNER_CONTROL control, long double d, long double phi) {
    switch (control) {
        case BREAK_CORNER: return std::sqrt(2.0L) * d;
        case EXTEND_TANGENT: return 2 * d;
        case ALWAYS_EXTEND_TANGENT: return d / std::sin(phi / 2);
        default: return 0;
    }
}

inline Source describe_source(RING_header_s* chain, bool closed, SIDE side) {
    Source s;
    s.chain = chain, s.segs = trace_test::segments_of(chain), s.closed = closed, s.side = side, s.sense = 1;
    if (closed) s.sense = twice_signed_area(s.segs) > 0 ? 1 : -1;
    const size_t n = s.segs.size();
    for (size_t k = 0; k < n; ++k) {
        if (!closed && k + 1 == n) break;
        const Seg& in = s.segs[k];
        const Seg& out = s.segs[(k + 1) % n];
        long double ix, iy, ox, oy;
        tangent_at(in, in.bx, in.by, &ix, &iy);
        tangent_at(out, out.ax, out.ay, &ox, &oy);
        const long double turn = ix * oy - iy * ox;
        // Material on the left and a left turn: the offsets (on the right)
        // part and the corner is joined.
        if ((side == LEFT ? turn : -turn) > 1e-12L) {
            const long double phi = std::acos(std::fmax(-1.0L, std::fmin(1.0L, -(ix * ox + iy * oy))));
            s.corners.push_back({in.bx, in.by, phi});
        }
    }
    for (const Seg& g : s.segs)
        for (long double u = 0; u <= 1.0L; u += 0.0625L) {
            long double x, y;
            trace_test::point_at(g, u, &x, &y);
            s.lo_x = std::fmin(s.lo_x, x), s.hi_x = std::fmax(s.hi_x, x);
            s.lo_y = std::fmin(s.lo_y, y), s.hi_y = std::fmax(s.hi_y, y);
        }
    return s;
}

// The corner zones reach this much beyond their bound.  The family runs set
// it to the band: a corner's material reaches the bound exactly at the tip of
// an extended corner, and the tip computed by the offset lies within the
// band of it, on either side.
inline long double g_corner_zone_slack = 0;

inline bool in_corner_zone(const Source& s, CORNER_CONTROL control, long double d, long double x, long double y) {
    if (control == ADD_ARC) return false;
    for (const Source::Corner& c : s.corners)
        if (std::hypot(x - c.x, y - c.y) <= corner_bound(control, d, c.phi) + g_corner_zone_slack) return true;
    return false;
}

// Material layers the result chains put at a point: the winding of each
// chain counted for material on its left and against it for material on its
// right (read with every side swapped when asked).
inline int level_of(const std::vector<RING_header_s*>& result, const double p[2], bool swap_sides) {
    int level = 0;
    for (RING_header_s* c : result) {
        const bool right = region_oracle::data_of(c)->material_side == RIGHT;
        const int w = region_oracle::winding(c, p);
        level += (right != swap_sides) ? -w : w;
    }
    return level;
}

inline long double distance_to_result(const std::vector<std::vector<Seg>>& result, long double x, long double y) {
    long double best = 1e30L;
    for (const auto& c : result) best = std::fmin(best, trace_test::distance_to(c, x, y));
    return best;
}

struct Tally {
    int failures = 0;
    int closed_cases = 0, open_cases = 0, null_results = 0, points = 0, normals = 0, engine_agreements = 0;
    // Quiet: failures are counted and the first one since `first` was last
    // cleared is kept for the caller to report.
    bool quiet = false;
    std::string first;
    void fail(const std::string& what) {
        if (quiet) {
            if (first.empty()) first = what;
            ++failures;
            return;
        }
        if (failures++ < 12) ADD_FAILURE() << what;
    }
};

const long double kCellBound = 4e-9L;  // the newer engine's grid cell on these chains (extent below 8)

// The factor by which the scaled family runs scale the outlines and offsets
// (1 elsewhere).  The grid cell and the chord errors (1e-8 of radii of a few
// units) scale with the outline; the tracing tolerance is the host's and
// does not.
inline long double g_scale = 1;

inline long double band_eps() {
    return 2 * (static_cast<long double>(EQ_ask_length_tolerance()) + 10 * kCellBound * g_scale + 3e-8L * g_scale);
}

// Outlines and offsets scaled by `scale` for the life of the object: the
// band and the corner zones' slack follow the scale.
struct ScaledParts {
    explicit ScaledParts(double scale) {
        g_scale = scale;
        g_corner_zone_slack = band_eps();
    }
    ~ScaledParts() { g_corner_zone_slack = 0, g_scale = 1; }
    ScaledParts(const ScaledParts&) = delete;
    ScaledParts& operator=(const ScaledParts&) = delete;
};

// The sample grid over the source's box grown by the offset and a margin
// (the result reaches d beyond the source on the offset side).
const int kCells = 36;
const size_t kGridPoints = (kCells + 1) * (kCells + 1);
inline void grid_point(const Source& src, long double d, size_t k, long double* x, long double* y) {
    const long double grow = d + 0.1L * g_scale;
    const long double i = static_cast<long double>(k / (kCells + 1)), j = static_cast<long double>(k % (kCells + 1));
    *x = src.lo_x - grow + (src.hi_x - src.lo_x + 2 * grow) * i / kCells;
    *y = src.lo_y - grow + (src.hi_y - src.lo_y + 2 * grow) * j / kCells;
}

// What one offset is checked with: the source as the oracle reads it (with
// the swapped side for a negative offset, whose result chains carry the
// source's own side and are then read swapped too), the offset's magnitude
// and control, and the result.
struct Check {
    const Source* seen;
    bool swap_result_sides;
    long double d;
    CORNER_CONTROL control;
    std::vector<RING_header_s*> result;
    std::vector<std::vector<Seg>> result_segs;
};

// A closed source: whether the point is free by the result's winding, and
// the failure the oracle finds there (empty when none).
inline std::string check_closed_point(const Check& c, long double x, long double y, bool* free, Tally* tally) {
    const Source& src = *c.seen;
    const long double eps = band_eps();
    const double p[2] = {static_cast<double>(x), static_cast<double>(y)};
    const int free_level = src.island() ? 0 : -1;
    const int level = level_of(c.result, p, c.swap_result_sides);
    *free = level <= free_level;
    if (level != free_level && level != free_level + 1)
        return "lies under " + std::to_string(level - free_level) + " material layers";
    const long double at = trace_test::distance_to(src.segs, x, y);
    if (std::fabs(at - c.d) <= eps) return "";
    ++tally->points;
    const bool inside = region_oracle::winding(src.chain, p) != 0;
    const bool expected_free = (src.island() ? !inside : inside) && at >= c.d;
    const std::string distance = " at " + std::to_string(static_cast<double>(at)) + " from the source";
    if (*free && at < c.d - eps) return distance + " is free";
    if (!in_corner_zone(src, c.control, c.d, x, y) && expected_free != *free)
        return distance + " is " + (*free ? "free" : "material") + ", expected " +
               (expected_free ? "free" : "material");
    return "";
}

// An open source: the failure the oracle finds along the segment from the
// point's nearest source point to it (empty when none, or when the point is
// not checked: nearest to an end, on the material side, in the band or in a
// corner zone).
inline std::string check_open_point(const Check& c, long double x, long double y, Tally* tally) {
    const Source& src = *c.seen;
    const long double eps = band_eps();
    long double best = 1e30L, qx = 0, qy = 0;
    size_t piece = 0;
    int end = 0;
    for (size_t k = 0; k < src.segs.size(); ++k) {
        long double ax, ay;
        int e;
        const long double at = nearest_on(src.segs[k], x, y, &ax, &ay, &e);
        if (at < best) best = at, qx = ax, qy = ay, piece = k, end = e;
    }
    if ((piece == 0 && end < 0) || (piece + 1 == src.segs.size() && end > 0)) return "";
    // A nearest point within the band of a chain end is that end: the point
    // lies on the end normal, where the result ends, and whether the segment
    // meets the result's last point there is decided by rounding.
    const Seg& first = src.segs.front();
    const Seg& last = src.segs.back();
    if ((piece == 0 && std::hypot(qx - first.ax, qy - first.ay) <= eps) ||
        (piece + 1 == src.segs.size() && std::hypot(qx - last.bx, qy - last.by) <= eps))
        return "";
    if (best <= eps || std::fabs(best - c.d) <= eps) return "";
    // On the offset side of the nearest piece (of both pieces at a vertex):
    // the right of the chain for material LEFT, its left for RIGHT.
    std::vector<size_t> pieces{piece};
    if (end != 0) pieces.push_back(end > 0 ? piece + 1 : piece - 1);
    for (size_t k : pieces) {
        long double tx, ty;
        tangent_at(src.segs[k], qx, qy, &tx, &ty);
        const long double cross = (tx * (y - qy) - ty * (x - qx)) / best;
        if (std::fabs(cross) < 1e-9L || (cross > 0) != (src.side == RIGHT)) return "";
    }
    if (in_corner_zone(src, c.control, c.d, x, y)) return "";
    ++tally->normals;
    const long double ux = (x - qx) / best, uy = (y - qy) / best;
    std::vector<long double> ts;
    for (const auto& chain : c.result_segs)
        for (const Seg& g : chain) crossings_with(g, qx, qy, ux, uy, best, &ts);
    std::sort(ts.begin(), ts.end());
    // A crossing through a vertex of the result is found on both its pieces.
    ts.erase(std::unique(ts.begin(), ts.end(), [](long double a, long double b) { return b - a < 1e-9L * g_scale; }),
             ts.end());
    // Every point of the segment has q as its nearest source point, so a
    // crossing at t lies t from the source: never below |d| - eps.  Outside
    // the corner zones the result crosses only at |d|, and once where the
    // point at |d| lies outside them; a corner's material may cross the
    // segment anywhere inside its zone.
    int at_d = 0;
    bool right = true;
    for (long double t : ts) {
        if (t < c.d - eps) right = false;
        if (in_corner_zone(src, c.control, c.d, qx + t * ux, qy + t * uy)) continue;
        if (std::fabs(t - c.d) <= eps) ++at_d;
        else right = false;
    }
    if (best > c.d + eps && !in_corner_zone(src, c.control, c.d, qx + c.d * ux, qy + c.d * uy) && at_d != 1)
        right = false;
    if (right) return "";
    std::ostringstream got;
    got.precision(12);
    got << " at " << static_cast<double>(best) << ": the segment from its nearest source point crosses the result";
    if (ts.empty()) got << " nowhere";
    for (long double t : ts) got << " at " << static_cast<double>(t);
    return got.str();
}

// One offset of a source, by the oracle.  `seen_side` is the side the source
// is read with.  Returns the free answer of every grid point (closed
// sources), for comparing the engines.
inline std::vector<signed char> check_offset(const Source& src, SIDE seen_side, bool swap_result_sides,
                                      RING_header_s* list, long double d, CORNER_CONTROL control,
                                      const std::string& label, Tally* tally) {
    const Source seen = seen_side == src.side ? src : describe_source(src.chain, src.closed, seen_side);
    Check c{&seen, swap_result_sides, d, control, {}, {}};
    if (list) c.result = region_oracle::chains_in(list);
    for (RING_header_s* r : c.result) c.result_segs.push_back(trace_test::segments_of(r));
    std::vector<signed char> answers;
    int reported = 0;
    for (size_t k = 0; k < kGridPoints; ++k) {
        long double x, y;
        grid_point(src, d, k, &x, &y);
        bool free = false;
        const std::string what = src.closed ? check_closed_point(c, x, y, &free, tally) : check_open_point(c, x, y, tally);
        if (src.closed) answers.push_back(static_cast<signed char>(free));
        if (what.empty()) continue;
        if (reported++ >= 3) {
            ++tally->failures;
            continue;
        }
        std::ostringstream where;
        where.precision(17);
        where << label << ": point (" << static_cast<double>(x) << ", " << static_cast<double>(y) << ")" << what;
        tally->fail(where.str());
    }
    return answers;
}

// The side and the vertices of a source, to see that an offset left them.
struct Snapshot {
    SIDE side;
    DIRECTION direction;
    int count;
    bool closed;
    std::vector<double> coords;
    bool there_and_back;
};
inline Snapshot snapshot(const RING_header_s* chain) {
    Snapshot s{trace_test::side_of(chain), region_oracle::data_of(chain)->direction, chain->count,
               trace_test::is_closed(chain), {}, false};
    s.there_and_back = APP_DATA__ask_app_data(chain->app_data, CHAIN_APP_DATA_THERE_AND_BACK) != nullptr;
    trace_test::for_each_vertex(chain, [&](const RING_node_s* v, int) {
        // The point, and for an arc its centre, radius and sense.
        const double* g = trace_test::point_of(v);
        s.coords.insert(s.coords.end(), g, g + 2);
        s.coords.push_back(CHAIN_seg_ask_type(v));
        if (CHAIN_seg_ask_type(v) == SEG_ARC) {
            const end_segment* e = trace_test::arc_of(v);
            s.coords.insert(s.coords.end(), {e->cx, e->cy, e->radius, static_cast<double>(e->direction)});
        }
        s.there_and_back |= APP_DATA__ask_app_data(v->app_data, CHAIN_APP_DATA_THERE_AND_BACK) != nullptr;
    });
    return s;
}
inline bool same(const Snapshot& a, const Snapshot& b) {
    return a.side == b.side && a.direction == b.direction && a.count == b.count && a.closed == b.closed && a.coords == b.coords &&
           a.there_and_back == b.there_and_back;
}

// Two checks of one offset that need no sample grid of the region:
//   - distances: points sampled along every result piece (its ends and 7
//     between) lie at |d| from the source within the band with ADD_ARC, and
//     never nearer than |d| less the band with every control;
//   - emptiness: for a closed source offset into the area it encloses, the
//     largest distance r from the source of the grid points inside it
//     bounds the inscribed radius: the true one lies within h (half a grid
//     cell's diagonal) above r, as every point lies within h of a grid point.
//     Beyond r + h + the band nothing is left: the result must be null.  Below
//     r less the band a disk of radius r - d is left (ADD_ARC, whose result is
//     exactly the points at d or more): the result must not be null.
inline void check_distances_and_emptiness(const Source& src, SIDE seen_side, const RING_header_s* list, long double d,
                                   CORNER_CONTROL control, const std::string& label, Tally* tally) {
    const long double eps = band_eps();
    int reported = 0;
    const std::vector<RING_header_s*> result =
        list ? region_oracle::chains_in(list) : std::vector<RING_header_s*>{};
    for (RING_header_s* r : result)
        for (const Seg& g : trace_test::segments_of(r))
            for (int k = 0; k <= 8; ++k) {
                long double x, y;
                trace_test::point_at(g, k / 8.0L, &x, &y);
                const long double at = trace_test::distance_to(src.segs, x, y);
                const bool wrong = control == ADD_ARC ? std::fabs(at - d) > eps : at < d - eps;
                if (!wrong) continue;
                if (reported++ < 2) {
                    std::ostringstream what;
                    what.precision(17);
                    what << label << ": result point (" << static_cast<double>(x) << ", " << static_cast<double>(y)
                         << ") lies " << static_cast<double>(at) << " from the source";
                    tally->fail(what.str());
                } else {
                    ++tally->failures;
                }
            }
    // No result chain is a closed chain of no area (a chain along a line and
    // back, or a strip narrower than the host's length tolerance, which no
    // tool can follow): its mean width, twice its area over its length,
    // stays within the tolerance.  The sampling band is no measure here: a
    // strip a little wider than the tolerance (d that much short of half a
    // width) is a region, and every point of it lies at d.
    for (RING_header_s* r : result) {
        if (!trace_test::is_closed(r)) continue;
        const std::vector<Seg> segs = trace_test::segments_of(r);
        long double length = 0;
        for (const Seg& g : segs)
            length += g.arc ? std::fabs(g.sweep) * g.r : std::hypot(g.bx - g.ax, g.by - g.ay);
        if (std::fabs(twice_signed_area(segs)) <= static_cast<long double>(EQ_ask_length_tolerance()) * length)
            tally->fail(label + ": a closed result chain of no area, " + std::to_string(r->count) + " vertices");
    }
    if (!src.closed) return;
    const Source seen = seen_side == src.side ? src : describe_source(src.chain, src.closed, seen_side);
    if (seen.island()) return;
    long double inscribed = 0, cell = 0;
    for (size_t k = 0; k < kGridPoints; ++k) {
        long double x, y;
        grid_point(src, d, k, &x, &y);
        const double p[2] = {static_cast<double>(x), static_cast<double>(y)};
        if (region_oracle::winding(src.chain, p) == 0) continue;
        inscribed = std::fmax(inscribed, trace_test::distance_to(src.segs, x, y));
    }
    {
        long double x0, y0, x1, y1;
        grid_point(src, d, 0, &x0, &y0);
        grid_point(src, d, kCells + 2, &x1, &y1);
        cell = std::hypot(x1 - x0, y1 - y0) / 2;
    }
    if (list && d > inscribed + cell + eps)
        tally->fail(label + ": a result where nothing is left (inscribed radius below " +
                    std::to_string(static_cast<double>(inscribed + cell)) + ")");
    if (!list && control == ADD_ARC && d < inscribed - eps)
        tally->fail(label + ": null where a disk of radius " + std::to_string(static_cast<double>(inscribed - d)) +
                    " is left");
}

class OffsetOracle : public ::testing::Test {
protected:
    void SetUp() override { pool = CMEM_private_create_pool(0, "offset oracle test", __LINE__, __FILE__); }
    void TearDown() override {
        CHAIN_unset_new_boolean_flag();
        CMEM_private_delete_pool(pool);
    }

    // Offsets `cases` random chains from the seed at +d and -d on both
    // engines and checks every result by the oracle.
    void run(unsigned seed, int cases, Tally* tally) {
        std::mt19937 rng(seed);
        for (int index = 0, done = 0; done < cases; ++index) {
            const Case c = random_case(rng);
            RING_header_s* chain = trace_test::appended_chain(pool, c.vertices, c.closed, c.side);
            const std::vector<Seg> segs = trace_test::segments_of(chain);
            bool short_piece = false;
            for (const Seg& s : segs) short_piece |= std::hypot(s.bx - s.ax, s.by - s.ay) < 0.05;
            if (short_piece || CHAIN_has_self_intersections(chain)) continue;
            ++done;
            check_case(c, chain, describe(c, index), tally);
        }
    }

    // One chain at +d and -d on both engines: the source is left as it was,
    // the result chains carry its side, every result passes the oracle, and
    // for a closed chain the engines agree off both results' boundaries.
    // With `calls`, each offset is also checked by its sampled distances and
    // its emptiness (check_distances_and_emptiness) and its verdict handed
    // to calls(engine, negative, wrong); a disagreement of the engines is
    // handed over as engine 2.
    void check_case(const Case& c, RING_header_s* chain, const std::string& name, Tally* tally,
                    const std::function<void(int, bool, bool)>& calls = nullptr) {
        (c.closed ? tally->closed_cases : tally->open_cases)++;
        const Source src = describe_source(chain, c.closed, c.side);
        std::vector<signed char> answers[2];
        RING_header_s* lists[2] = {nullptr, nullptr};
        bool compare = c.closed;
        for (int engine = 0; engine < 2; ++engine) {
            CHAIN_set_new_boolean_flag(engine == 1);
            const std::string on = engine ? " (newer engine)" : " (older engine)";
            for (double sign : {1.0, -1.0}) {
                const int failures_before = tally->failures;
                struct Verdict {
                    const std::function<void(int, bool, bool)>& calls;
                    const Tally* tally;
                    int before, engine;
                    bool negative;
                    ~Verdict() {
                        if (calls) calls(engine, negative, tally->failures > before);
                    }
                } verdict{calls, tally, failures_before, engine, sign < 0};
                const Snapshot before = snapshot(chain);
                const std::string label = name + on + (sign < 0 ? " at -d" : " at +d");
                RING_header_s* list = nullptr;
                const SIDE seen = sign < 0 ? swapped(c.side) : c.side;
                try {
                    list = CHAIN_offset(chain, sign * c.offset, c.control, c.side, nullptr, nullptr, nullptr, pool,
                                        nullptr);
                } catch (const Korvo::Error::Exception& e) {
                    // A valid chain and offset: an error is a fault.
                    tally->fail(label + ": raised " + std::to_string(e.askCode()) + " \"" + e.askText() + "\"");
                    if (!same(before, snapshot(chain))) tally->fail(label + ": the error left the source changed");
                    if (sign > 0) compare = false;
                    continue;
                }
                if (!same(before, snapshot(chain))) tally->fail(label + ": the source was not left as it was");
                if (!list) ++tally->null_results;
                if (list && list->count == 0) tally->fail(label + ": an empty list instead of null");
                if (list)
                    for (RING_header_s* r : region_oracle::chains_in(list))
                        if (trace_test::side_of(r) != c.side)
                            tally->fail(label + ": a result chain carries side " +
                                        std::to_string(trace_test::side_of(r)));
                // A chain at -d is the chain with the other side at +d, its
                // result chains read with that side.
                std::vector<signed char> got = check_offset(src, seen, sign < 0, list, c.offset, c.control, label, tally);
                if (calls) check_distances_and_emptiness(src, seen, list, c.offset, c.control, label, tally);
                if (sign > 0) answers[engine] = std::move(got), lists[engine] = list;
            }
        }
        if (!compare) return;
        // The engines agree on every grid point off both results'
        // boundaries, corner zones included.
        ++tally->engine_agreements;
        std::vector<std::vector<Seg>> both;
        for (RING_header_s* l : lists)
            if (l)
                for (RING_header_s* r : region_oracle::chains_in(l)) both.push_back(trace_test::segments_of(r));
        int differ = 0;
        for (size_t k = 0; k < answers[0].size(); ++k) {
            if (answers[0][k] == answers[1][k]) continue;
            long double x, y;
            grid_point(src, c.offset, k, &x, &y);
            differ += distance_to_result(both, x, y) > band_eps();
        }
        if (differ) tally->fail(name + ": the engines differ at " + std::to_string(differ) + " grid points");
        if (calls) calls(2, false, differ != 0);
    }

    CMEM_pool_s* pool = nullptr;
};

// ---------------------------------------------------------------------------
// Families of the inputs that break offset code, each offset with every
// corner control at +d and -d on both engines and checked by the oracle
// above, with the sampled distances, the emptiness and the zero-area check.
// The verdicts are counted per family, engine and corner control.

struct Family {
    const char* name;
    // A case of the family (its control is replaced by each control in turn).
    Case (*make)(std::mt19937& rng);
};

inline double uniform(std::mt19937& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}
inline double log_uniform(std::mt19937& rng, double lo, double hi) {
    return std::exp(uniform(rng, std::log(lo), std::log(hi)));
}
inline SIDE any_side(std::mt19937& rng) { return uniform(rng, 0, 1) < 0.5 ? LEFT : RIGHT; }
// The side that puts the material outside a chain of the sense: a pocket.
inline SIDE pocket_side(bool ccw) { return ccw ? RIGHT : LEFT; }


// Calls and wrong calls per family, engine (0 older, 1 newer, 2 the engines
// disagree) and corner control.
struct Counts {
    struct Cell {
        int calls = 0, wrong = 0;
    };
    std::map<std::string, std::map<int, std::map<int, Cell>>> cells;
    int wrong() const {
        int n = 0;
        for (const auto& f : cells)
            for (const auto& e : f.second)
                for (const auto& c : e.second) n += c.second.wrong;
        return n;
    }
    void print() const {
        const char* engines[] = {"older", "newer", "engines differ"};
        for (const auto& f : cells)
            for (const auto& e : f.second) {
                std::printf("%-34s %-15s", f.first.c_str(), engines[e.first]);
                for (const auto& c : e.second)
                    std::printf("  %s %d/%d", control_name(static_cast<CORNER_CONTROL>(c.first)), c.second.wrong,
                                c.second.calls);
                std::printf("\n");
            }
    }
};

// Runs of the families through the judge.
class OffsetFamilyRuns : public OffsetOracle {
protected:
    // `cases` cases of the family from the seed, each with every control,
    // the outlines and offsets scaled by `scale`, then the outlines moved by
    // `shift`.
    void run_family(const Family& family, unsigned seed, int cases, Counts* counts, double scale = 1,
                    Vertex shift = {0, 0}) {
        std::mt19937 rng(seed);
        Tally tally;
        tally.quiet = true;
        const ScaledParts scaled(scale);
        std::string name = scale == 1 ? std::string(family.name)
                                      : std::string(family.name) + " scaled by " + std::to_string(scale);
        if (shift.x != 0 || shift.y != 0)
            name += " moved by (" + std::to_string(shift.x) + ", " + std::to_string(shift.y) + ")";
        for (int index = 0, done = 0; done < cases && index < 50 * cases; ++index) {
            Case c = family.make(rng);
            for (Vertex& v : c.vertices) v.x = v.x * scale + shift.x, v.y = v.y * scale + shift.y;
            c.offset *= scale;
            RING_header_s* chain = trace_test::appended_chain(pool, c.vertices, c.closed, c.side);
            if (CHAIN_has_self_intersections(chain)) continue;
            ++done;
            for (CORNER_CONTROL control : trace_test::kControls) {
                c.control = control;
                check_case(c, chain, name + ", " + describe(c, index), &tally,
                           [&](int engine, bool, bool wrong) {
                               Counts::Cell& cell = counts->cells[name][engine][control];
                               ++cell.calls;
                               cell.wrong += wrong;
                               // The first fault of the first two wrong
                               // calls of each family, engine and control.
                               if (wrong && cell.wrong <= 2) ADD_FAILURE() << tally.first;
                               tally.first.clear();
                           });
            }
        }
    }
};

}  // namespace offset_oracle
