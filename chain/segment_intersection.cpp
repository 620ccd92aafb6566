// Segment intersection and point location on segments.
//
// Double-precision geometry of the chain model.  The tolerances used here are
// the chain model's fixed ones (1e-8 for locations and boxes, 1e-10 for unit
// vectors and parallelism, the same-place rule of internal/tolerances.h for a
// point at an end) and the caller's or host's length tolerance where the
// operation takes one.
#include <merrow1/segment_intersection.h>

#include <merrow1/segment.h>
#include <quorn/quorn.h>
#include <stend/system.h>

#include <cfloat>
#include <cmath>

#include "internal/check.h"
#include "chain/segment_box_pairs.h"
#include "chain/segment_internal.h"
#include "exact/orient2d.h"
#include "internal/tolerances.h"
#include "internal/vec2.h"

using merrow1::segment_internal::kUnitTolerance;
using merrow1::segment_internal::on_segment;

namespace {

// Chain-model segment tolerance: ends within it are the same point.
const double kSegmentTolerance = 1e-8;
// Two directions are parallel when the sine of the angle between them is
// within this.
const double kParallelSine = 1e-10;

using merrow1::cross;
using merrow1::dist;
using merrow1::dist2;
using merrow1::dot;
using merrow1::identical_points;
using merrow1::same_place;
using merrow1::unit;
using merrow1::V2;
using merrow1::v2;

inline const double* end_point(const SEGMENT* s) { return &s->end->x; }
inline const double* centre(const SEGMENT* s) { return &s->end->cx; }

inline bool is_line_or_arc(const SEGMENT* s) { return s->type == SEG_LINE || s->type == SEG_ARC; }

// Runs the segment consistency check under the label when checking is on.
inline void check_segment(const SEGMENT* segment, const char* label) {
    if (MACH__checking_level >= 1) SEGMENT_check_consistency(segment, label);
}

// Up to two points found by one of the intersection cases, before they are
// written to the caller's record.
struct Found {
    SEGMENT_intersections_t result = 0;
    double point[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    int multiplicity = 1;  // of every point found

    void set(int i, const double* p) {
        point[i][0] = p[0];
        point[i][1] = p[1];
    }
    void set(int i, V2 p) {
        point[i][0] = p.x;
        point[i][1] = p.y;
    }
};

// Shared-end facts of two segments: exact equality of one segment's start with
// the other's end.  They override computed points.
struct SharedEnds {
    bool start1_end2;  // segment 1's start is segment 2's end
    bool start2_end1;  // segment 2's start is segment 1's end

    // The shared point: segment 1's start when shared, else segment 2's start.
    const double* point(const SEGMENT* s1, const SEGMENT* s2) const {
        if (start1_end2) return s1->start;
        if (start2_end1) return s2->start;
        return nullptr;
    }
    int count() const { return (start1_end2 ? 1 : 0) + (start2_end1 ? 1 : 0); }
};

// Replaces the one of the two points that lies within the tolerance of the end
// by the end exactly, when exactly one of them does.
void snap_one(Found* f, const double* end, double tolerance) {
    double t2 = tolerance * tolerance;
    bool near0 = dist2(v2(f->point[0]), v2(end)) <= t2;
    bool near1 = dist2(v2(f->point[1]), v2(end)) <= t2;
    if (near0 != near1) f->set(near0 ? 0 : 1, end);
}

// Two lines.  `joint` asks that lines running on from one into the other at a
// shared end count as touching there.
Found intersect_lines(const SEGMENT* s1, const SEGMENT* s2, double tolerance, const SharedEnds& shared,
                      bool joint) {
    Found f;
    V2 d1, d2;
    if (!unit(v2(end_point(s1)) - v2(s1->start), tolerance, &d1)) return f;
    if (!unit(v2(end_point(s2)) - v2(s2->start), tolerance, &d2)) return f;
    double a[2] = {d1.x, d1.y};
    double b[2] = {d2.x, d2.y};
    bool parallel = VEC2_is_parallel(a, b, kParallelSine) != 0;

    if (shared.count() == 2) {  // one segment is the other reversed
        f.result = -1;
        return f;
    }
    if (shared.count() == 1) {
        f.set(0, shared.point(s1, s2));
        f.result = (!parallel || (joint && dot(d1, d2) >= 0.0)) ? 1 : -1;
        return f;
    }
    if (!parallel) {
        // start1 + s d1 = start2 + u d2; take the point from the line whose
        // parameter is smaller in magnitude (nearer its own start).
        V2 w = v2(s2->start) - v2(s1->start);
        double den = cross(d1, d2);
        double s = cross(w, d2) / den;
        double u = cross(w, d1) / den;
        if (std::fabs(u) >= std::fabs(s))
            f.set(0, V2{s1->start[0] + s * d1.x, s1->start[1] + s * d1.y});
        else
            f.set(0, V2{s2->start[0] + u * d2.x, s2->start[1] + u * d2.y});
        f.result = 1;
        return f;
    }
    // The distances of segment 1's ends from segment 2's line (g) and of
    // segment 2's ends from segment 1's line (k).
    const double* end1 = end_point(s1);
    const double* end2 = end_point(s2);
    const double g0 = cross(v2(s1->start) - v2(s2->start), d2);
    const double g1 = cross(v2(end1) - v2(s2->start), d2);
    const double k0 = cross(v2(s2->start) - v2(s1->start), d1);
    const double k1 = cross(v2(end2) - v2(s1->start), d1);
    // The ends of each segment that lie within the other one's span (decided
    // exactly; `strictly` leaves out its ends) bound the stretch the two
    // share, and the distance between the lines grows linearly along it.
    struct End {
        const double* point;
        double distance;  // from the other segment's line
        const SEGMENT* other;
    };
    const End ends[4] = {{s1->start, g0, s2}, {end1, g1, s2}, {s2->start, k0, s1}, {end2, k1, s1}};
    auto within_span = [](const End& e, bool strictly) {
        const int least = strictly ? 1 : 0;
        return ORIENT2D_dot_sign(e.other->start, end_point(e.other), e.point) >= least &&
               ORIENT2D_dot_sign(end_point(e.other), e.other->start, e.point) >= least;
    };
    auto near_line = [tolerance](const End& e) { return !(std::fabs(e.distance) > tolerance); };
    // One line when segment 1's start lies within the tolerance of segment
    // 2's line and the two stay within it all along the stretch they share:
    // no end strictly inside the other's span lies beyond the tolerance.
    // Long lines at a hair's angle that meet at one end lie apart beyond the
    // tolerance at the other, and are no one line.
    bool apart_inside = false;
    for (const End& e : ends) apart_inside = apart_inside || (!near_line(e) && within_span(e, true));
    if (near_line(ends[0]) && !apart_inside) {
        f.result = -1;  // collinear
        return f;
    }
    // Parallel within the sine, yet apart beyond the tolerance: two long
    // lines at a hair's angle still cross when the ends of each lie strictly
    // on opposite sides of the other's line (decided exactly).  Else, where
    // they part beyond the tolerance along the stretch they share, they meet
    // only at the end of that stretch that lies within the tolerance of the
    // other line (at most one end of it does), and are apart where none
    // does; the rest are apart.
    if (ORIENT2D_sign(s2->start, end2, s1->start) * ORIENT2D_sign(s2->start, end2, end1) >= 0 ||
        ORIENT2D_sign(s1->start, end1, s2->start) * ORIENT2D_sign(s1->start, end1, end2) >= 0) {
        if (apart_inside)
            for (const End& e : ends)
                if (near_line(e) && within_span(e, false)) {
                    f.set(0, e.point);
                    f.result = 1;
                    break;
                }
        return f;
    }
    // The crossing is where the signed distances of a segment's ends from
    // the other's line interpolate to zero.  It is taken on the segment whose
    // ends lie farther apart across the other line: its parameter divides by
    // the larger difference, so the rounding of the distances moves it least.
    // The parameter is kept within the segment's ends (a distance of a few
    // roundings may come out with the wrong sign), so the point lies on that
    // segment, and off the other line by about the rounding of the distances:
    // its distance from that line is the interpolated one.
    const bool on_first = std::fabs(g0 - g1) >= std::fabs(k0 - k1);
    const double* from = on_first ? s1->start : s2->start;
    const double* to = on_first ? end1 : end2;
    const double t = std::fmin(1.0, std::fmax(0.0, on_first ? g0 / (g0 - g1) : k0 / (k0 - k1)));
    f.set(0, V2{from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1])});
    f.result = 1;
    return f;
}

// A line and an arc; s1 and s2 keep the caller's order for the shared-end rules.
Found intersect_line_arc(const SEGMENT* s1, const SEGMENT* s2, const SEGMENT* line, const SEGMENT* arc,
                         double tolerance, const SharedEnds& shared) {
    Found f;
    V2 u;
    if (!unit(v2(end_point(line)) - v2(line->start), tolerance, &u)) return f;
    const double* c = centre(arc);
    double r = arc->end->radius;
    // Foot F of the centre on the line and its distance h from the centre.
    double along = dot(v2(c) - v2(line->start), u);
    V2 foot{line->start[0] + along * u.x, line->start[1] + along * u.y};
    double h = dist(v2(c), foot);

    // Tangency: the line passes the circle within the tolerance.  A line that
    // cuts into the circle and shares no end with the arc touches it only
    // when the points where it crosses lie within the tolerance of each other
    // (the half chord sqrt(r^2 - h^2), as for two circles): cutting in by
    // less than the tolerance (r - h), it still crosses at sqrt(2 r (r - h))
    // on either side of the foot, far beyond the tolerance unless the radius
    // is below half of it, and taken as a tangency at the foot such a
    // crossing near an arc's end was lost with the arc.  At a shared end the
    // near tangency is that end.
    const bool crossing = !shared.point(s1, s2) && h < r;
    if (crossing ? (r - h) * (r + h) <= tolerance * tolerance : std::fabs(r - h) <= tolerance) {
        const double* p = shared.point(s1, s2);
        if (p)
            f.set(0, p);
        else
            f.set(0, foot);
        f.multiplicity = 2;
        f.result = 1;
        return f;
    }
    if (!(r > h)) return f;
    double k = std::sqrt(r * r - h * h);
    f.set(0, V2{foot.x + k * u.x, foot.y + k * u.y});
    f.set(1, V2{foot.x - k * u.x, foot.y - k * u.y});
    if (shared.count() == 1) {
        snap_one(&f, shared.point(s1, s2), tolerance);
    } else if (shared.count() == 2) {
        f.set(0, s1->start);
        f.set(1, s2->start);
    }
    f.result = 2;
    return f;
}

// Unit tangent of an arc at a point of its circle, in the arc's direction.
V2 arc_tangent(const SEGMENT* arc, const double* p) {
    V2 r;
    unit(v2(p) - v2(centre(arc)), kUnitTolerance, &r);
    return arc->end->direction == CCW ? V2{-r.y, r.x} : V2{r.y, -r.x};
}

// Whether the arc that ends at p runs on smoothly into the arc that starts there.
bool runs_on(const SEGMENT* ending, const SEGMENT* starting, const double* p) {
    return dot(arc_tangent(ending, p), arc_tangent(starting, p)) >= 0.0;
}

double min_dist(const SEGMENT* s, V2 p) {
    double q[2] = {p.x, p.y};
    double closest[2];
    return SegmentPointMinDist(s, q, closest);
}

// The unit vectors from an arc's centre to its start and its end, which every
// location test on the arc reads: worked out on first use and kept for the
// tests that follow on the same arc.
class ArcEnds {
public:
    explicit ArcEnds(const SEGMENT* arc) : m_arc(arc) {}
    V2 a() {
        read();
        return m_a;
    }
    V2 b() {
        read();
        return m_b;
    }

private:
    void read() {
        if (m_read) return;
        const double* c = centre(m_arc);
        unit(v2(m_arc->start) - v2(c), kUnitTolerance, &m_a);
        unit(v2(end_point(m_arc)) - v2(c), kUnitTolerance, &m_b);
        m_read = true;
    }
    const SEGMENT* m_arc;
    V2 m_a, m_b;
    bool m_read = false;
};

// SegmentPointLocationOn of a line or an arc, an arc's end vectors taken
// from `ends` (of this arc).
LOCATION locate_on_segment(const SEGMENT* segment, const double point[2], double tolerance, ArcEnds* ends) {
    const double* start = segment->start;
    const double* end = end_point(segment);
    double t2 = tolerance * tolerance;
    double to_start = dist2(v2(point), v2(start));
    double to_end = dist2(v2(point), v2(end));
    if (to_start <= t2) return 2;
    if (to_end <= t2) return 4;
    if (segment->type == SEG_LINE) {
        if (dot(v2(end) - v2(point), v2(start) - v2(point)) < 0.0) return 3;
    } else {
        // Between when the point's radius vector lies between the start's and
        // the end's in the arc's sense.  An arc of at most a half circle holds
        // the points on the arc's side of both radius vectors; a longer arc
        // (or a full circle) every point but those of the shorter arc between
        // its ends, the points outside both.
        const double* c = centre(segment);
        const V2 a = ends->a(), b = ends->b();
        V2 p;
        unit(v2(point) - v2(c), kUnitTolerance, &p);
        const int sense = segment->end->direction;
        const double span = sense * cross(a, b);
        const bool longer_than_half = span < 0.0 || (span == 0.0 && dot(a, b) > 0.0);
        const bool from_start = (cross(a, p) >= 0.0 ? 1 : -1) == sense;
        const bool to_finish = (cross(p, b) >= 0.0 ? 1 : -1) == sense;
        if (longer_than_half ? (from_start || to_finish) : (from_start && to_finish)) return 3;
    }
    return to_start >= to_end ? 5 : 1;
}

// The spacing of the doubles just below |x|, the smaller of the spacings on
// either side of x: a coordinate held as x stands for a value within half of
// it.  0 at 0.
double spacing_below(double x) {
    const double a = std::fabs(x);
    return a - std::nextafter(a, 0.0);
}

// Whether two arcs about exactly one centre whose radii differ lie on one
// circle as far as their end points can show.  An arc's radius is an end
// point's distance from the centre, and each coordinate of an end is held to
// half the spacing of the doubles there: the end stands for any point of its
// rounding box, which reaches at least half the finer of its two spacings
// along the radius either way.  Radii that differ by less than half the
// finest spacing at the arcs' ends are therefore radii of points that may
// all lie on one circle: far from the origin, where the coordinates are held
// far more coarsely than a small radius, the arcs of one circle cut at
// different points read radii some 1e-11 apart.  A larger difference is a
// ring the doubles show.  The bound is strict: where the coordinates are held
// about as finely as the radius (near the origin), radii an ulp apart differ
// by at least half the ends' spacing and stay two circles.
bool one_circle_at_rounded_ends(const SEGMENT* s1, const SEGMENT* s2) {
    const double* ends[4] = {s1->start, end_point(s1), s2->start, end_point(s2)};
    double finest = INFINITY;
    for (const double* p : ends)
        finest = std::fmin(finest, std::fmin(spacing_below(p[0]), spacing_below(p[1])));
    return std::fabs(s1->end->radius - s2->end->radius) < 0.5 * finest;
}

// Two arcs.
Found intersect_arcs(const SEGMENT* s1, const SEGMENT* s2, double tolerance, const SharedEnds& shared,
                     bool joint) {
    Found f;
    const double* c1 = centre(s1);
    const double* c2 = centre(s2);
    double r1 = s1->end->radius;
    double r2 = s2->end->radius;
    V2 e;
    double d = 0.0;
    bool apart = unit(v2(c2) - v2(c1), tolerance, &e, &d);
    const double* shared_point = shared.point(s1, s2);

    // One tangency point: the shared end when there is one, else the candidate.
    auto tangency = [&](V2 candidate) {
        if (shared_point)
            f.set(0, shared_point);
        else
            f.set(0, candidate);
        f.multiplicity = 2;
        f.result = 1;
    };

    if (!apart) {  // concentric
        // Arcs about exactly one centre lie on one circle only when their
        // radii are equal as far as their end points can show
        // (one_circle_at_rounded_ends): in the network (`joint`) a circle a
        // sliver wider is another circle that never meets this one, whatever
        // the length tolerance, else the faces between them would be lost.
        if (joint && identical_points(c1, c2) ? r1 != r2 && !one_circle_at_rounded_ends(s1, s2)
                                              : std::fabs(r1 - r2) > tolerance)
            return f;
        // One circle: arcs that only run on from one into the other at their
        // shared ends meet there; anything else overlaps.
        if (shared.count() == 0) {
            f.result = -1;
        } else if (shared.count() == 1) {
            f.set(0, shared_point);
            bool smooth = shared.start1_end2 ? runs_on(s2, s1, s1->start) : runs_on(s1, s2, s2->start);
            f.result = (joint && smooth) ? 1 : -1;
        } else {
            f.set(0, s1->start);
            f.set(1, s2->start);
            bool smooth = runs_on(s2, s1, s1->start) && runs_on(s1, s2, s2->start);
            f.result = (joint && smooth) ? 2 : -1;
        }
        return f;
    }
    // Circles that cross and share no end meet at their two crossings, or
    // touch when the half chord between them is within the tolerance (below):
    // the tolerance makes points one, not circles.  Taken as a tangency on
    // the line of centres whenever they lay within the tolerance of it, two
    // circles that cut into each other by less than the tolerance lost
    // crossings sqrt(r (r1 + r2 - d)) or so from that line, beyond the
    // tolerance unless the cut is below t^2 / r: the corner arcs of a part a
    // millimetre wide whose arm collapses just beyond half its width cut
    // into each other by a few tenths of the tolerance, and their one
    // meeting, which closes the arm off, was lost.
    // A cut is read only beyond the rounding of d and of the radii's sum and
    // difference (`rounding`: the centres' differences are rounded to half
    // an ulp of the largest coordinate, the hypot and the sums to an ulp of
    // their results, each below eps times the bound's sum): a cut within it
    // is no cut the doubles show, whatever its half chord, and circles built
    // tangent, whose centres lie off the line of the tangency by a rounding,
    // keep their one touching point for tolerances far below the length
    // tolerance.  At a shared end the near tangency is that end.
    const double largest = std::fmax(std::fmax(std::fabs(c1[0]), std::fabs(c1[1])),
                                     std::fmax(std::fabs(c2[0]), std::fabs(c2[1])));
    const double rounding = 4.0 * DBL_EPSILON * (largest + d + r1 + r2);
    const bool crossing =
        !shared_point && d < r1 + r2 - rounding && d > std::fabs(r1 - r2) + rounding;
    if (!crossing && d > r1 + r2 - tolerance) {  // external tangency or apart
        if (std::fabs(d - (r1 + r2)) > tolerance) return f;
        V2 p1{c1[0] + r1 * e.x, c1[1] + r1 * e.y};
        V2 p2{c2[0] - r2 * e.x, c2[1] - r2 * e.y};
        // Of the two candidates (each on its own circle), the one nearer both
        // segments; the second on ties.
        double sum1 = min_dist(s1, p1) + min_dist(s2, p1);
        double sum2 = min_dist(s1, p2) + min_dist(s2, p2);
        tangency(sum1 < sum2 ? p1 : p2);
        return f;
    }
    if (!crossing && r1 > d + r2 - tolerance) {  // circle 2 inside circle 1
        if (std::fabs(r1 - (d + r2)) > tolerance) return f;
        tangency(V2{c2[0] + r2 * e.x, c2[1] + r2 * e.y});
        return f;
    }
    if (!crossing && r2 > d + r1 - tolerance) {  // circle 1 inside circle 2
        if (std::fabs(r2 - (d + r1)) > tolerance) return f;
        tangency(V2{c1[0] - r1 * e.x, c1[1] - r1 * e.y});
        return f;
    }
    // Crossing circles: a and b are the distances from each centre to the
    // chord's line along e; the chord midpoint M and half chord h are taken
    // from the side with the larger distance, where the square root is better
    // conditioned.
    double a = (r1 * r1 + d * d - r2 * r2) / (2.0 * d);
    double b = (r2 * r2 + d * d - r1 * r1) / (2.0 * d);
    // Rounding can put a chord's distance a hair beyond its radius for
    // circles that cross at a tangency's rounding: they touch (h = 0 below).
    if (!crossing && (std::fabs(a) > r1 || std::fabs(b) > r2)) return f;
    V2 m;
    double h2;
    if (std::fabs(a) >= std::fabs(b)) {
        m = {c2[0] - b * e.x, c2[1] - b * e.y};
        h2 = r2 * r2 - b * b;
    } else {
        m = {c1[0] + a * e.x, c1[1] + a * e.y};
        h2 = r1 * r1 - a * a;
    }
    double h = h2 < 0.0 ? 0.0 : std::sqrt(h2);
    if (h <= tolerance) {
        tangency(m);
        return f;
    }
    f.set(0, V2{m.x + h * e.y, m.y - h * e.x});
    f.set(1, V2{m.x - h * e.y, m.y + h * e.x});
    if (shared.start1_end2)
        snap_one(&f, s1->start, tolerance);
    else if (shared.start2_end1)
        snap_one(&f, s2->start, tolerance);
    f.result = 2;
    return f;
}

// The intersection worker: intersections of the full lines or circles.  `joint`
// (set by SEGMENT_intersect_on) makes segments that only run on from one into
// the other at a shared end meet there instead of overlapping.
SEGMENT_intersections_t intersect(const SEGMENT* s1, const SEGMENT* s2, double tolerance, INT_POINT* out,
                                  bool joint) {
    for (INT_POINT_entry_s& entry : out->point) entry = INT_POINT_entry_s{0.0, 0.0, 0.0, 0.0, nullptr, nullptr, 0};
    if (!s1 || !s2) return 0;
    if (s1->type == SEG_POINT || s2->type == SEG_POINT) return 0;
    if (!is_line_or_arc(s1) || !is_line_or_arc(s2)) {
        MERROW1_NOTE_FAILURE("DUE_TO_INVALID_SEGMENT_TYPE");
        return 0;
    }
    SharedEnds shared{identical_points(s1->start, end_point(s2)), identical_points(s2->start, end_point(s1))};

    Found f;
    if (s1->type == SEG_LINE && s2->type == SEG_LINE)
        f = intersect_lines(s1, s2, tolerance, shared, joint);
    else if (s1->type == SEG_LINE)
        f = intersect_line_arc(s1, s2, s1, s2, tolerance, shared);
    else if (s2->type == SEG_LINE)
        f = intersect_line_arc(s1, s2, s2, s1, tolerance, shared);
    else
        f = intersect_arcs(s1, s2, tolerance, shared, joint);

    if (f.result <= 0) return f.result < 0 ? -1 : 0;
    for (int i = 0; i < f.result; ++i) {
        INT_POINT_entry_s& entry = out->point[i];
        entry.x = f.point[i][0];
        entry.y = f.point[i][1];
        entry.segment1 = s1;
        entry.segment2 = s2;
        entry.multiplicity = f.multiplicity;
    }
    return f.result;
}

// Two segments of one line or one circle, for which the worker answered -1:
// they overlap only when they share a stretch, which happens exactly when an
// end or the middle point of one lies strictly inside the other.  Otherwise
// they meet at the ends of segment 1 that lie at an end of segment 2 (none, one
// or, for two arcs closing a circle, two), taken exactly.
// The arcs' end vectors come from `ends1` and `ends2` (of s1 and s2).
SEGMENT_intersections_t touching_ends(const SEGMENT* s1, const SEGMENT* s2, double tolerance, INT_POINT* found,
                                      ArcEnds* ends1, ArcEnds* ends2) {
    struct Probe {
        const SEGMENT* of;
        const SEGMENT* on;
        ArcEnds* on_ends;
    };
    const Probe pair[2] = {{s1, s2, ends2}, {s2, s1, ends1}};
    // Where segment 1's start and end lie on segment 2: probed first, and
    // kept for the meeting ends below.
    LOCATION ends_on_2[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const Probe& p = pair[k];
        double middle[2];
        if (!SegmentMidPoint(p.of, middle)) return -1;
        const double* probes[3] = {p.of->start, end_point(p.of), middle};
        for (int i = 0; i < 3; ++i) {
            const LOCATION at = locate_on_segment(p.on, probes[i], tolerance, p.on_ends);
            if (at == 3) return -1;
            if (k == 0 && i < 2) ends_on_2[i] = at;
        }
    }
    int n = 0;
    const double* ends[2] = {s1->start, end_point(s1)};
    for (int i = 0; i < 2; ++i) {
        const double* q = ends[i];
        const LOCATION at = ends_on_2[i];
        if (at != 2 && at != 4) continue;
        INT_POINT_entry_s& entry = found->point[n++];
        entry.x = q[0];
        entry.y = q[1];
        entry.segment1 = s1;
        entry.segment2 = s2;
        entry.multiplicity = 1;
    }
    return n;
}

// Minimum and maximum of the segment's points projected on the direction: the
// ends, and for an arc the circle points centre +- radius * direction when
// they lie strictly inside the arc.
void extent_along(const SEGMENT* s, V2 dir, double* lo, double* hi, ArcEnds* ends) {
    V2 start{s->start[0], s->start[1]};
    V2 end{s->end->x, s->end->y};
    double a = dot(start, dir);
    double b = dot(end, dir);
    *lo = std::fmin(a, b);
    *hi = std::fmax(a, b);
    if (s->type != SEG_ARC) return;
    const double* c = centre(s);
    double r = s->end->radius;
    double far[2] = {c[0] + r * dir.x, c[1] + r * dir.y};
    double near[2] = {c[0] - r * dir.x, c[1] - r * dir.y};
    if (locate_on_segment(s, far, kSegmentTolerance, ends) == 3)
        *hi = std::fmax(*hi, far[0] * dir.x + far[1] * dir.y);
    if (locate_on_segment(s, near, kSegmentTolerance, ends) == 3)
        *lo = std::fmin(*lo, near[0] * dir.x + near[1] * dir.y);
}

// The box of a segment along the direction and across it, as
// SEGMENT_calc_max_min_box makes it.
void box_of(const SEGMENT* segment, V2 d, ArcEnds* ends, BOX2_t* box) {
    extent_along(segment, d, &box->min_along, &box->max_along, ends);
    extent_along(segment, V2{d.y, -d.x}, &box->min_normal, &box->max_normal, ends);
}

// Whether the boxes of two segments along the y axis (box_of) surely meet as
// SEGMENT_boxes_apart reads them, from an end of one next to an end of the
// other: a box holds the projections of its segment's ends (extent_along
// takes them first and only widens), so with p1 in box 1 and p2 in box 2
// along an axis, box 1's maximum + w >= p1 + w and box 2's minimum - w <=
// p2 - w, rounded alike (rounding is monotone); p1 + w >= p2 - w and p2 + w
// >= p1 - w along both axes then leave no gap.  A NaN fails the comparisons.
bool projections_meet(double p1, double p2) {
    const double w = SEGMENT_BOX_WIDENING;
    return p1 + w >= p2 - w && p2 + w >= p1 - w;
}
bool ends_keep_boxes_met(const double* p1, const double* p2) {
    const V2 along{0.0, 1.0}, across{1.0, -0.0};
    return projections_meet(dot(v2(p1), along), dot(v2(p2), along)) &&
           projections_meet(dot(v2(p1), across), dot(v2(p2), across));
}
bool boxes_surely_meet(const SEGMENT* s1, const SEGMENT* s2) {
    return ends_keep_boxes_met(end_point(s1), s2->start) || ends_keep_boxes_met(s1->start, end_point(s2));
}

}  // namespace

bool SEGMENT__point_lies_on_extended_segment(const SEGMENT* segment, const double point[2],
                                             double tolerance) {
    if (!segment) return false;
    check_segment(segment, "SEGMENT__point_lies_on_extended_segment");
    const double* start = segment->start;
    const double* end = end_point(segment);
    // 1. A point at an end lies on the segment whatever the tolerance.
    if (same_place(point, start) || same_place(point, end)) return true;
    double t2 = tolerance * tolerance;
    switch (segment->type) {
        case SEG_POINT:
            return dist2(v2(point), v2(start)) <= t2;
        case SEG_LINE: {
            // 2. Distance from the line, or from the ends of a line shorter
            //    than the tolerance (whose direction means nothing).
            V2 u;
            if (!unit(v2(end) - v2(start), tolerance, &u))
                return dist2(v2(point), v2(start)) <= t2 || dist2(v2(point), v2(end)) <= t2;
            return std::fabs(cross(v2(point) - v2(start), u)) <= tolerance;
        }
        case SEG_ARC: {
            // 3. Distance from the circle.
            const double* c = centre(segment);
            return std::fabs(std::sqrt(dist2(v2(point), v2(c))) - segment->end->radius) <= tolerance;
        }
        default:
            MERROW1_NOTE_FAILURE("DUE_TO_INVALID_SEGMENT_TYPE");
            return false;
    }
}

LOCATION SegmentPointLocationOn(const SEGMENT* segment, const double point[2], double tolerance) {
    if (!segment || !is_line_or_arc(segment)) {
        MERROW1_NOTE_FAILURE("DUE_TO_INVALID_SEGMENT_TYPE");
        return -1;
    }
    ArcEnds ends(segment);
    return locate_on_segment(segment, point, tolerance, &ends);
}

LOCATION SegmentPointLocationOn(const SEGMENT* segment, const double point[2]) {
    return SegmentPointLocationOn(segment, point, kSegmentTolerance);
}

LOCATION SEGMENT_point_location(const SEGMENT* segment, const Korvo::Math::Point2& point, double tolerance) {
    double p[2] = {point.x, point.y};
    if (!SEGMENT__point_lies_on_extended_segment(segment, p, tolerance)) return 0;
    if (segment->type == SEG_POINT) return 2;
    return SegmentPointLocationOn(segment, p);
}

LOCATION SegmentPointLocation(const SEGMENT* segment, const double point[2]) {
    return SEGMENT_point_location(segment, Korvo::Math::Point2{point[0], point[1]}, EQ_ask_length_tolerance());
}

SEGMENT_intersections_t SEGMENT_intersect(const SEGMENT* segment1, const SEGMENT* segment2, double tolerance,
                                          INT_POINT* out) {
    INT_POINT scratch;
    return intersect(segment1, segment2, tolerance, out ? out : &scratch, false);
}

SEGMENT_intersections_t SegmentIntersect(const SEGMENT* segment1, const SEGMENT* segment2, INT_POINT* out) {
    return SEGMENT_intersect(segment1, segment2, EQ_ask_length_tolerance(), out);
}

namespace {

// SEGMENT_intersect_on with the worker's overlap, tangency and concentricity
// decided within `worker_tolerance`, the box test (step 2) made only when
// asked, and the kept points' parameters worked out only when asked.
SEGMENT_intersections_t intersect_on(const SEGMENT* segment1, const SEGMENT* segment2, double tolerance,
                                     double worker_tolerance, INT_POINT* out, bool test_boxes,
                                     bool parameters = true) {
    INT_POINT found;
    for (INT_POINT_entry_s& entry : found.point) entry = INT_POINT_entry_s{0.0, 0.0, 0.0, 0.0, nullptr, nullptr, 0};
    if (out) *out = found;
    if (!segment1 || !segment2) return 0;
    // 1. Consistency of both segments (debug only).
    check_segment(segment1, "SEGMENT_intersect_on -- segment1");
    check_segment(segment2, "SEGMENT_intersect_on -- segment2");

    // 2. Boxes widened by the fixed segment tolerance must overlap.  Where
    //    an end of one segment lies near an end of the other they do, and
    //    the boxes of arcs, which cost some square roots, are not worked out.
    ArcEnds ends1(segment1), ends2(segment2);
    const bool some_arc = segment1->type == SEG_ARC || segment2->type == SEG_ARC;
    if (test_boxes && !(some_arc && boxes_surely_meet(segment1, segment2))) {
        BOX2_t b1, b2;
        box_of(segment1, V2{0.0, 1.0}, &ends1, &b1);
        box_of(segment2, V2{0.0, 1.0}, &ends2, &b2);
        if (SEGMENT_boxes_apart(&b1, &b2)) return 0;
    }

    // 3. Intersections of the full lines and circles, joints recognised.  On
    //    one line or circle the segments overlap only when they share a
    //    stretch; else they touch at shared ends or not at all.
    SEGMENT_intersections_t n = intersect(segment1, segment2, worker_tolerance, &found, true);
    if (n < 0) {
        n = touching_ends(segment1, segment2, tolerance, &found, &ends1, &ends2);
        if (n < 0) return -1;
    }

    // 4. Keep the points on both segments, packed from the first entry.
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        INT_POINT_entry_s entry = found.point[i];
        double p[2] = {entry.x, entry.y};
        if (!on_segment(locate_on_segment(segment1, p, tolerance, &ends1)) ||
            !on_segment(locate_on_segment(segment2, p, tolerance, &ends2)))
            continue;
        if (out) {
            if (parameters) {
                entry.param1 = SegmentPointParameter(segment1, p);
                entry.param2 = SegmentPointParameter(segment2, p);
            }
            out->point[kept] = entry;
        }
        ++kept;
    }
    return kept;
}

}  // namespace

SEGMENT_intersections_t SEGMENT_intersect_on(const SEGMENT* segment1, const SEGMENT* segment2, double tolerance,
                                             INT_POINT* out) {
    return intersect_on(segment1, segment2, tolerance, EQ_ask_length_tolerance(), out, true);
}

SEGMENT_intersections_t SEGMENT_intersect_on_boxes_met(const SEGMENT* segment1, const SEGMENT* segment2,
                                                       double tolerance, INT_POINT* out) {
    return intersect_on(segment1, segment2, tolerance, EQ_ask_length_tolerance(), out, false);
}

SEGMENT_intersections_t SEGMENT__intersect_on_within(const SEGMENT* segment1, const SEGMENT* segment2,
                                                     double tolerance, INT_POINT* out, bool boxes_met) {
    return intersect_on(segment1, segment2, tolerance, tolerance, out, !boxes_met);
}

SEGMENT_intersections_t SegmentIntersectOn(const SEGMENT* segment1, const SEGMENT* segment2, INT_POINT* out) {
    return SEGMENT_intersect_on(segment1, segment2, kSegmentTolerance, out);
}

SEGMENT_intersections_t SEGMENT__intersect_on_points(const SEGMENT* segment1, const SEGMENT* segment2,
                                                     INT_POINT* out) {
    return intersect_on(segment1, segment2, kSegmentTolerance, EQ_ask_length_tolerance(), out, true, false);
}

void SEGMENT_calc_max_min_box(const SEGMENT* segment, const Korvo::Math::Vector2* direction, BOX2_t* box) {
    ArcEnds ends(segment);
    box_of(segment, direction ? V2{direction->x, direction->y} : V2{0.0, 1.0}, &ends, box);
}

int SegmentPointDirDist(const SEGMENT* segment, const double point[2], const double direction[2], double* distance,
                        double hit[2]) {
    if (!segment) return 0;
    const double up[2] = {0.0, 1.0};
    const double* d = direction ? direction : up;
    // 1. The line through the point must pass within the segment's extent
    //    across the direction.
    Korvo::Math::Vector2 normal{d[1], -d[0]};
    double lo = 0.0, hi = 0.0;
    Korvo::Math::Point2 at_lo, at_hi;
    SegmentMinMax(segment, &normal, &lo, &hi, &at_lo, &at_hi);
    double across = normal.x * point[0] + normal.y * point[1];
    if (!(lo - kSegmentTolerance < across && across < hi + kSegmentTolerance)) return 0;
    // 2. A segment running along the direction gives no single hit.
    if (hi - lo <= EQ_ask_length_tolerance()) return 0;
    // 3. A point on the segment is its own hit, at distance 0.
    if (on_segment(SegmentPointLocation(segment, point))) {
        hit[0] = point[0];
        hit[1] = point[1];
        *distance = 0.0;
        return 0;
    }
    // 4. Where the line meets the segment: the first meeting point that lies
    //    on the segment.
    double far[2] = {point[0] + d[0], point[1] + d[1]};
    double start[2] = {point[0], point[1]};
    end_segment far_end{far[0], far[1], 0.0, 0.0, 0.0, 0};
    SEGMENT ray{start, &far_end, nullptr, SEG_LINE};
    INT_POINT found;
    SEGMENT_intersections_t n = SegmentIntersect(segment, &ray, &found);
    const INT_POINT_entry_s* taken = nullptr;
    if (n == 1) {
        taken = &found.point[0];
    } else if (n == 2) {
        for (const INT_POINT_entry_s& entry : found.point) {
            double p[2] = {entry.x, entry.y};
            if (on_segment(SegmentPointLocation(segment, p))) {
                taken = &entry;
                break;
            }
        }
    }
    if (!taken) return 0;
    // 5. Signed distance along the direction (scaled by its length).
    hit[0] = taken->x;
    hit[1] = taken->y;
    *distance = (hit[0] - point[0]) * d[0] + (hit[1] - point[1]) * d[1];
    return 1;
}
