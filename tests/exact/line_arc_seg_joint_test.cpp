// The filters for a line and an arc, and for two arcs, that follow each
// other in a poly: they may answer "they meet at the joint alone" only when
// that is exactly so, and then the kernel gives the joint alone (a line and
// an arc) or no point (two arcs: the joint is not counted).
#include <gtest/gtest.h>

#include "exact/line_arc_seg.h"
#include "exact_oracle.h"

#include <cmath>

namespace {

using oracle::Q;

// A line and an arc meeting at a joint: line_first, the line ends where the
// arc starts; else the arc ends where the line starts.
struct Joint {
    PNT2_s line_start;
    LINE_ARC_SEG_s line;
    PNT2_s arc_start;
    LINE_ARC_SEG_s arc;
    bool line_first;
};

// Line from p to the arc's start s, or from the arc's end e to p.
Joint joint_of(const PNT2_s& p, const PNT2_s& s, const PNT2_s& e, double h, bool line_first) {
    Joint j;
    j.line_first = line_first;
    j.arc_start = s;
    j.arc = oracle::arc_with_h(s, e, h);
    j.line_start = line_first ? p : e;
    j.line = oracle::line_to(line_first ? s : p);
    return j;
}

bool filter(const Joint& j) {
    return LINE_ARC_SEG_la_meet_only_at_joint(&j.line, &j.line_start, &j.arc, &j.arc_start, j.line_first);
}

// u.(M - V) exactly: u from the joint V along the line, M the arc's centre.
Q exact_value(const Joint& j) {
    const PNT2_s v = j.line_first ? PNT2_s{j.line.x, j.line.y} : j.line_start;
    const PNT2_s far = j.line_first ? j.line_start : PNT2_s{j.line.x, j.line.y};
    Q mx, my;
    oracle::centre(j.arc_start, j.arc, &mx, &my);
    return (Q(far.x) - Q(v.x)) * (mx - Q(v.x)) + (Q(far.y) - Q(v.y)) * (my - Q(v.y));
}

// The kernel's answer for the two pieces as a poly's neighbours.
int kernel(const Joint& j, PNT2_s points[2], int flags[2]) {
    flags[0] = j.line_first ? 1 : 0;  // line end = arc start
    flags[1] = j.line_first ? 0 : 1;  // arc end = line start
    return LINE_ARC_SEG_ixn_la_intersect(&j.line, &j.line_start, &j.arc, &j.arc_start, 2147483647.0, points, flags,
                                         0);
}

// What a true answer promises: exactly, the line runs from the joint away
// from the centre or along the tangent, and the kernel gives the joint alone.
void expect_joint_alone(const Joint& j) {
    EXPECT_LE(oracle::sgn(exact_value(j)), 0);
    PNT2_s points[2];
    int flags[2];
    ASSERT_EQ(1, kernel(j, points, flags));
    const PNT2_s v = j.line_first ? PNT2_s{j.line.x, j.line.y} : j.line_start;
    EXPECT_EQ(v.x, points[0].x);
    EXPECT_EQ(v.y, points[0].y);
    EXPECT_TRUE(flags[0] & LINE_ARC_SEG_INTXN_AT_END);
}

TEST(LineArcSegJoint, FixedCases) {
    // The arc from (0, 0) to (100, 0) with h = 1/4: centre (50, 25).  Lines
    // into its start, and out of its end; alone: exactly, the line meets the
    // circle at the joint only; claimed: the filter says so (an exact tie, a
    // tangent at the joint, is left to the kernel).
    struct Case {
        const char* what;
        PNT2_s p;
        bool line_first;
        bool alone, claimed;
    };
    const Case cases[] = {
        {"line into the start from behind the centre", {-100, -20}, true, true, true},
        {"line into the start along the tangent", {-100, 200}, true, true, false},
        {"line into the start from across the circle", {100, 50}, true, false, false},
        {"line out of the end away from the centre", {200, -30}, false, true, true},
        {"line out of the end along the tangent", {200, 200}, false, true, false},
        {"line out of the end back across the circle", {0, 50}, false, false, false},
        {"line out of the end along the chord, back to the start", {0, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Joint j = joint_of(c.p, {0, 0}, {100, 0}, 0.25, c.line_first);
        EXPECT_EQ(c.alone, oracle::sgn(exact_value(j)) <= 0);
        EXPECT_EQ(c.claimed, filter(j));
        if (c.alone) expect_joint_alone(j);
    }
}

TEST(LineArcSegJoint, NeverClaimsTheJointAloneWhenTheyMeetAgain) {
    oracle::Gen gen(20261213);
    int claimed = 0;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        const PNT2_s s = gen.point();
        const PNT2_s e = gen.end_from(s);
        const double h = gen.arc(s, e).h;
        const bool line_first = gen.coin();
        const PNT2_s v = line_first ? s : e;
        PNT2_s p;
        if (i % 2 == 0) {
            p = gen.end_from(v);
        } else {
            // Near the tangent at the joint: along the normal of the radius,
            // a few units off.
            Joint probe = joint_of(v, s, e, h, line_first);
            Q mx, my;
            oracle::centre(s, probe.arc, &mx, &my);
            const double rx = oracle::to_double(mx - Q(v.x)), ry = oracle::to_double(my - Q(v.y));
            const double len = std::hypot(rx, ry);
            if (!(len > 0)) continue;
            const double t = std::ldexp(1.0, int(gen.integer(2, 24))) / len;
            p = gen.near(PNT2_s{std::round(v.x - ry * t), std::round(v.y + rx * t)}, 2);
        }
        if (p.x == v.x && p.y == v.y) continue;
        const Joint j = joint_of(p, s, e, h, line_first);
        SCOPED_TRACE(i);
        const Q value = exact_value(j);
        // Clearly negative: beyond a billionth of |u| r, far outside the
        // filter's rounding.
        Q mx, my;
        oracle::centre(s, j.arc, &mx, &my);
        const double r = std::hypot(oracle::to_double(mx - Q(v.x)), oracle::to_double(my - Q(v.y)));
        const double u = std::hypot(p.x - v.x, p.y - v.y);
        const bool clear = oracle::sgn(value) < 0 && -oracle::to_double(value) > 1e-9 * u * r;
        if (!filter(j)) {
            EXPECT_FALSE(clear);
            continue;
        }
        ++claimed;
        expect_joint_alone(j);
    }
    EXPECT_GT(claimed, n / 5);
}

// ---------------------------------------------------------------------------
// Two arcs
// ---------------------------------------------------------------------------

// Two arcs meeting at a joint: `first` from s to the joint v, `second` from v
// to e.
struct ArcJoint {
    PNT2_s s, v;
    LINE_ARC_SEG_s first, second;
};

ArcJoint arc_joint_of(const PNT2_s& s, const PNT2_s& v, double h_first, const PNT2_s& e, double h_second) {
    return ArcJoint{s, v, oracle::arc_with_h(s, v, h_first), oracle::arc_with_h(v, e, h_second)};
}

bool arc_filter(const ArcJoint& j) { return LINE_ARC_SEG_aa_meet_only_at_joint(&j.first, &j.s, &j.second, &j.v); }

// Whether the point (x, y) of the arc's circle lies on the arc from `start`:
// on the centre's far side of the chord for an arc of at most a half
// circle, the sense given by h.
bool on_arc_exactly(const PNT2_s& start, const LINE_ARC_SEG_s& arc, const Q& x, const Q& y) {
    Q mx, my;
    oracle::centre(start, arc, &mx, &my);
    const Q dx = Q(arc.x) - Q(start.x), dy = Q(arc.y) - Q(start.y);
    // Side of the point and of the centre against the chord.
    const int side = oracle::sgn(dx * (y - Q(start.y)) - dy * (x - Q(start.x)));
    const int centre_side = oracle::sgn(dx * (my - Q(start.y)) - dy * (mx - Q(start.x)));
    if (side == 0) return (x == Q(start.x) && y == Q(start.y)) || (x == Q(arc.x) && y == Q(arc.y));
    // A counter-clockwise arc runs on the right of its chord.
    const bool ccw = arc.h >= 0;
    if (centre_side == 0) return ccw ? side < 0 : side > 0;
    return side == -centre_side;
}

// The second meeting point W of the two circles, the mirror image of the
// joint in the line of the centres; false when the circles touch at the
// joint or are one.
bool other_meeting_point(const ArcJoint& j, Q* wx, Q* wy) {
    Q ax, ay, bx, by;
    oracle::centre(j.s, j.first, &ax, &ay);
    oracle::centre(j.v, j.second, &bx, &by);
    const Q ux = bx - ax, uy = by - ay;
    const Q len2 = ux * ux + uy * uy;
    if (len2 == 0) return false;
    const Q t = ((Q(j.v.x) - ax) * ux + (Q(j.v.y) - ay) * uy) / len2;
    *wx = 2 * (ax + t * ux) - Q(j.v.x);
    *wy = 2 * (ay + t * uy) - Q(j.v.y);
    return *wx != Q(j.v.x) || *wy != Q(j.v.y);
}

// Exactly: the pieces meet at the joint alone.  Two pieces of one circle
// count as not alone: the kernel treats them as an overlap, which the
// filter must leave to it.
bool meet_at_joint_alone(const ArcJoint& j) {
    Q wx, wy;
    if (!other_meeting_point(j, &wx, &wy)) {
        Q ax, ay, bx, by;
        oracle::centre(j.s, j.first, &ax, &ay);
        oracle::centre(j.v, j.second, &bx, &by);
        return ax != bx || ay != by;  // touching circles, or one circle
    }
    return !(on_arc_exactly(j.s, j.first, wx, wy) && on_arc_exactly(j.v, j.second, wx, wy));
}

// What a true answer promises: exactly, the pieces meet at the joint alone,
// and the kernel, which never counts the first's end as a point of the two
// (the two pieces given as neighbours), gives no point.
void expect_arc_joint_alone(const ArcJoint& j) {
    EXPECT_TRUE(meet_at_joint_alone(j));
    PNT2_s points[2];
    int flags[2] = {1, 0};  // the first's end is the second's start
    EXPECT_EQ(0, LINE_ARC_SEG_ixn_aa_intersect(&j.first, &j.s, &j.second, &j.v, 2147483647.0, points, flags));
    // The same pair handed over the other way round.
    flags[0] = 0;
    flags[1] = 1;  // the second given first: its start is the other's end
    EXPECT_EQ(0, LINE_ARC_SEG_ixn_aa_intersect(&j.second, &j.v, &j.first, &j.s, 2147483647.0, points, flags));
}

TEST(ArcArcSegJoint, FixedCases) {
    // The first arc from (0, 0) to the joint (100, 0), h = 1/4: centre
    // (50, 25), below its chord; the second from the joint to e.  alone:
    // exactly, the pieces meet at the joint only (one circle counts as not
    // alone, see meet_at_joint_alone); claimed: the filter says so (circles
    // that touch at the joint are left to the kernel).
    struct Case {
        const char* what;
        double h_first;
        PNT2_s e;
        double h_second;
        bool alone, claimed;
    };
    const Case cases[] = {
        {"an S bend: the second turns the other way", 0.25, {200, 30}, -0.25, true, true},
        {"an S bend whose circles touch at the joint", 0.25, {200, 0}, -0.25, true, false},
        {"a smaller circle inside the first's, touching it at the joint", 0.25, {50, 25}, 0.0, true, false},
        {"a half circle turning the same way, outside the first's circle", 0.25, {100, 50}, 0.0, true, true},
        {"both turning the same way, the circles meeting again off the pieces", 0.25, {160, 80}, 1.0, true, true},
        {"the same circle on", 0.25, {100, 50}, 1.0, false, false},
        {"the second runs back along the first", 0.25, {0, 0}, -0.25, false, false},
        {"the second returns to the first's start above the chord", 0.25, {0, 0}, 0.5, false, false},
        {"the second ends on the first", 0.25, {40, -30}, 0.3, false, false},
        {"the second dives across the first", 0.25, {60, -25}, -0.2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ArcJoint j = arc_joint_of({0, 0}, {100, 0}, c.h_first, c.e, c.h_second);
        EXPECT_EQ(c.alone, meet_at_joint_alone(j));
        EXPECT_EQ(c.claimed, arc_filter(j));
        if (c.alone) expect_arc_joint_alone(j);
    }
}

TEST(ArcArcSegJoint, NeverClaimsTheJointAloneWhenTheyMeetAgain) {
    oracle::Gen gen(20261214);
    int claimed = 0;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        const PNT2_s s = gen.point();
        const PNT2_s v = gen.end_from(s);
        const LINE_ARC_SEG_s first = gen.arc(s, v);
        if (first.h >= 1e100) continue;
        PNT2_s e;
        double h_second;
        if (i % 2 == 0) {
            e = gen.end_from(v);
            h_second = gen.arc(v, e).h;
        } else {
            // Nearly the same circle on, a few units off: the second's end
            // near the first circle's point beyond the joint, its h near the
            // one that keeps the circle.
            Q mx, my;
            oracle::centre(s, first, &mx, &my);
            const double cx = oracle::to_double(mx), cy = oracle::to_double(my);
            const double sense = first.h >= 0 ? 1 : -1;
            const double angle = std::atan2(v.y - cy, v.x - cx) + sense * gen.uniform(0.01, 1.5);
            const double r = std::hypot(v.x - cx, v.y - cy);
            const double ex = std::round(cx + r * std::cos(angle)), ey = std::round(cy + r * std::sin(angle));
            e = gen.near(PNT2_s{std::min(oracle::GRID_MAX, std::max(0.0, ex)), std::min(oracle::GRID_MAX, std::max(0.0, ey))},
                         double(gen.integer(0, 4)));
            const double c = std::hypot(e.x - v.x, e.y - v.y);
            if (!(c > 0)) continue;
            // h of the chord from v to e on a circle of radius r (the centre
            // on the side the sense puts it), moved a little.
            const double along = std::sqrt(std::max(0.0, r * r / (c * c) - 0.25));
            h_second = sense * along * (1 + gen.uniform(-1e-3, 1e-3));
        }
        if (e.x == v.x && e.y == v.y) continue;
        const ArcJoint j{s, v, first, oracle::arc_with_h(v, e, h_second)};
        if (j.second.h >= 1e100) continue;
        SCOPED_TRACE(i);
        if (!arc_filter(j)) continue;
        ++claimed;
        expect_arc_joint_alone(j);
    }
    EXPECT_GT(claimed, n / 5);
}

}  // namespace
