// The filter for a line and an arc that follow each other in a poly: it may
// answer "they meet at the joint alone" only when that is exactly so, and
// then the kernel gives that one point.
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

// cross(d, u) exactly: d the arc's chord, u from the joint along the line.
// The line's second point with the circle lies on the arc's side of the
// chord's line when this is negative for a counter-clockwise arc (positive
// for a clockwise one), on the line when it is zero.
Q exact_chord_cross(const Joint& j) {
    const PNT2_s v = j.line_first ? PNT2_s{j.line.x, j.line.y} : j.line_start;
    const PNT2_s far = j.line_first ? j.line_start : PNT2_s{j.line.x, j.line.y};
    const Q dx = Q(j.arc.x) - Q(j.arc_start.x), dy = Q(j.arc.y) - Q(j.arc_start.y);
    return dx * (Q(far.y) - Q(v.y)) - dy * (Q(far.x) - Q(v.x));
}

// Whether the line piece meets the arc again, away from the joint, worked
// out in rationals from the points themselves: the line's second point P
// with the circle, if it lies on the piece, is taken as a point of the arc
// when it lies on the closed half plane of the chord's line that holds the
// arc's middle (the arc sweeps at most a half circle).
bool meets_again(const Joint& j) {
    const PNT2_s v = j.line_first ? PNT2_s{j.line.x, j.line.y} : j.line_start;
    const PNT2_s far = j.line_first ? j.line_start : PNT2_s{j.line.x, j.line.y};
    const Q ux = Q(far.x) - Q(v.x), uy = Q(far.y) - Q(v.y);
    const Q value = exact_value(j);
    if (oracle::sgn(value) <= 0) return false;
    const Q s = 2 * value / (ux * ux + uy * uy);
    if (s > 1) return false;
    const Q px = Q(v.x) + s * ux, py = Q(v.y) + s * uy;
    // The arc's middle lies on the side of the chord away from the centre;
    // a half circle (centre on the chord) turns right of its chord when it
    // runs counter-clockwise.
    Q mx, my;
    oracle::centre(j.arc_start, j.arc, &mx, &my);
    const Q dx = Q(j.arc.x) - Q(j.arc_start.x), dy = Q(j.arc.y) - Q(j.arc_start.y);
    auto side = [&](const Q& x, const Q& y) {
        return oracle::sgn(dx * (y - Q(j.arc_start.y)) - dy * (x - Q(j.arc_start.x)));
    };
    const int centre_side = side(mx, my);
    const int arc_side = centre_side != 0 ? -centre_side : j.arc.h >= 0 ? -1 : 1;
    const int p_side = side(px, py);
    return p_side == 0 || p_side == arc_side;
}

// The kernel's answer for the two pieces as a poly's neighbours.
int kernel(const Joint& j, PNT2_s points[2], int flags[2]) {
    flags[0] = j.line_first ? 1 : 0;  // line end = arc start
    flags[1] = j.line_first ? 0 : 1;  // arc end = line start
    return LINE_ARC_SEG_ixn_la_intersect(&j.line, &j.line_start, &j.arc, &j.arc_start, 2147483647.0, points, flags,
                                         0);
}

// What a true answer promises: exactly, the line meets the arc nowhere but
// at the joint, and the kernel gives the joint alone.
void expect_joint_alone(const Joint& j) {
    EXPECT_FALSE(meets_again(j));
    PNT2_s points[2];
    int flags[2];
    ASSERT_EQ(1, kernel(j, points, flags));
    const PNT2_s v = j.line_first ? PNT2_s{j.line.x, j.line.y} : j.line_start;
    EXPECT_EQ(v.x, points[0].x);
    EXPECT_EQ(v.y, points[0].y);
    EXPECT_TRUE(flags[0] & LINE_ARC_SEG_INTXN_AT_END);
}

TEST(LineArcSegJoint, FixedCases) {
    // The arc from (0, 0) to (100, 0) with h = 1/4: centre (50, 25), the arc
    // below the chord; with h = -1/4 its mirror image, clockwise, centre
    // (50, -25), the arc above.  Lines into its start, and out of its end;
    // alone: exactly, the line meets the arc at the joint only; claimed: the
    // filter says so.
    struct Case {
        const char* what;
        PNT2_s p;
        double h;
        bool line_first;
        bool alone, claimed;
    };
    const Case cases[] = {
        {"line into the start from behind the centre", {-100, -20}, 0.25, true, true, true},
        {"line into the start along the tangent", {-100, 200}, 0.25, true, true, true},
        {"line into the start along the tangent, clockwise", {-100, -200}, -0.25, true, true, true},
        {"line into the start from across the circle, above the chord", {100, 50}, 0.25, true, true, true},
        {"line into the start across the arc", {100, -50}, 0.25, true, false, false},
        {"line into the start across the arc, clockwise", {100, 50}, -0.25, true, false, false},
        {"line out of the end away from the centre", {200, -30}, 0.25, false, true, true},
        {"line out of the end along the tangent", {200, 200}, 0.25, false, true, true},
        {"line out of the end along the tangent, clockwise", {200, -200}, -0.25, false, true, true},
        {"line out of the end back across the circle, above the chord", {0, 50}, 0.25, false, true, true},
        {"line out of the end across the arc", {0, -50}, 0.25, false, false, false},
        {"line out of the end along the chord, back to the start", {0, 0}, 0.25, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Joint j = joint_of(c.p, {0, 0}, {100, 0}, c.h, c.line_first);
        EXPECT_EQ(c.alone, !meets_again(j));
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
        // Or the second point clearly on the side of the chord away from
        // the arc: beyond a billionth of |u| |d|.
        const double d = std::hypot(e.x - s.x, e.y - s.y);
        const double chord_cross = oracle::to_double(exact_chord_cross(j));
        const bool clear = (oracle::sgn(value) < 0 && -oracle::to_double(value) > 1e-9 * u * r) ||
                           (h >= 0 ? chord_cross > 1e-9 * u * d : chord_cross < -1e-9 * u * d);
        if (!filter(j)) {
            EXPECT_FALSE(clear);
            continue;
        }
        ++claimed;
        expect_joint_alone(j);
    }
    EXPECT_GT(claimed, n / 5);
}

}  // namespace
