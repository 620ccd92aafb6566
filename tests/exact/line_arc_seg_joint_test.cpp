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

// A line of no length or an arc whose ends coincide gives no direction to
// part along: the filter leaves such a pair to the kernel, either way round
// and for either turn of the arc.
TEST(LineArcSegJoint, NeverClaimsADegeneratePiece) {
    struct Case {
        const char* what;
        PNT2_s p, s, e;
    };
    const Case cases[] = {
        {"a line of no length", {0, 0}, {0, 0}, {100, 0}},
        {"an arc whose ends coincide", {-100, 30}, {0, 0}, {0, 0}},
        {"both", {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        for (const double h : {0.25, -0.25, -1e101}) {
            for (const bool line_first : {true, false}) {
                SCOPED_TRACE(c.what);
                SCOPED_TRACE(h);
                SCOPED_TRACE(line_first);
                // The line's far end is p when it goes into the arc's
                // start, else it leaves the arc's end for the same offset.
                const PNT2_s p = line_first ? c.p : PNT2_s{c.e.x + (c.p.x - c.s.x), c.e.y + (c.p.y - c.s.y)};
                EXPECT_FALSE(filter(joint_of(p, c.s, c.e, h, line_first)));
            }
        }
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

// ---------------------------------------------------------------------------
// Two arcs: a ends at the joint V where b starts.
// ---------------------------------------------------------------------------

struct ArcJoint {
    PNT2_s a_start;
    LINE_ARC_SEG_s a;
    LINE_ARC_SEG_s b;  // starts at a's end
};

bool arc_filter(const ArcJoint& j) {
    const PNT2_s v{j.a.x, j.a.y};
    return LINE_ARC_SEG_aa_meet_only_at_joint(&j.a, &j.a_start, &j.b, &v);
}

// Whether the point X of the arc's circle lies on the arc (start s), in
// rationals: on the side of the chord's line away from the centre, or the
// turning side of a half circle, or on that line.
bool on_arc(const PNT2_s& s, const LINE_ARC_SEG_s& arc, const Q& x, const Q& y) {
    Q mx, my;
    oracle::centre(s, arc, &mx, &my);
    const Q dx = Q(arc.x) - Q(s.x), dy = Q(arc.y) - Q(s.y);
    auto side = [&](const Q& px, const Q& py) { return oracle::sgn(dx * (py - Q(s.y)) - dy * (px - Q(s.x))); };
    const int centre_side = side(mx, my);
    const int arc_side = centre_side != 0 ? -centre_side : arc.h >= 0 ? -1 : 1;
    const int p_side = side(x, y);
    return p_side == 0 || p_side == arc_side;
}

// Whether the two arcs meet again away from the joint, in rationals: the
// circles' second common point, the mirror image of V in the line of their
// centres, on both arcs.  Arcs of one circle count as meeting again (they
// may overlap).
bool arcs_meet_again(const ArcJoint& j) {
    const PNT2_s v{j.a.x, j.a.y};
    Q max, may, mbx, mby;
    oracle::centre(j.a_start, j.a, &max, &may);
    oracle::centre(v, j.b, &mbx, &mby);
    const Q nx = mbx - max, ny = mby - may;
    const Q n2 = nx * nx + ny * ny;
    if (oracle::sgn(n2) == 0) return true;
    // The foot of V on the line of centres, and V mirrored through it.
    const Q t = ((Q(v.x) - max) * nx + (Q(v.y) - may) * ny) / n2;
    const Q fx = max + t * nx, fy = may + t * ny;
    const Q px = 2 * fx - Q(v.x), py = 2 * fy - Q(v.y);
    if (px == Q(v.x) && py == Q(v.y)) return false;
    return on_arc(j.a_start, j.a, px, py) && on_arc(v, j.b, px, py);
}

// What a true answer promises: exactly, the arcs meet nowhere but at the
// joint, and the kernel, told of the shared end, gives no point at all (the
// shared end is no point of two arcs).
void expect_arcs_alone(const ArcJoint& j) {
    EXPECT_FALSE(arcs_meet_again(j));
    const PNT2_s v{j.a.x, j.a.y};
    PNT2_s points[2];
    int flags[2] = {1, 0};  // a's end is b's start
    EXPECT_EQ(0, LINE_ARC_SEG_ixn_aa_intersect(&j.a, &j.a_start, &j.b, &v, 2147483647.0, points, flags));
    // The same pair handed over the other way round.
    flags[0] = 0;
    flags[1] = 1;  // b given first: its start is a's end
    EXPECT_EQ(0, LINE_ARC_SEG_ixn_aa_intersect(&j.b, &v, &j.a, &j.a_start, 2147483647.0, points, flags));
}

TEST(ArcArcJoint, FixedCases) {
    // a from s to the joint v with arc parameter ha, b from the joint to e
    // with hb.  alone: exactly, the arcs meet at the joint only (one circle
    // counts as meeting again); claimed: the filter must say so (circles
    // touching at the joint it may leave to the kernel).  Either way a claim
    // must hold, and the kernel then gives no point.
    struct Case {
        const char* what;
        PNT2_s s, v;
        double ha;
        PNT2_s e;
        double hb;
        bool alone, claimed;
    };
    // First a from (-100, 0) to (0, 0) with h = 1/2: centre (-50, 50), below
    // its chord, reaching the joint heading (1, 1).  Then a from (0, 0) to
    // (100, 0) with h = 1/4: centre (50, 25), below its chord.
    const Case cases[] = {
        {"smooth joint into a larger circle, centre (-100, 100)", {-100, 0}, {0, 0}, 0.5, {40, 120}, 1, true, true},
        {"smooth joint into a smaller circle, centre (-25, 25)", {-100, 0}, {0, 0}, 0.5, {0, 50}, 0.5, true, true},
        {"smooth joint turning the other way, centre (50, -50)", {-100, 0}, {0, 0}, 0.5, {100, 0}, -0.5, true, true},
        {"a corner, the second point (0, 100) off both arcs", {-100, 0}, {0, 0}, 0.5, {100, 0}, 0.5, true, true},
        {"b crossing a on its way back", {-100, 0}, {0, 0}, 0.5, {-80, -20}, 0.125, false, false},
        {"b back to a's start on another circle", {-100, 0}, {0, 0}, 0.5, {-100, 0}, -1e101, false, false},
        {"b along a's own circle", {-100, 0}, {0, 0}, 0.5, {-100, 100}, 0, false, false},
        {"an S bend: b turns the other way", {0, 0}, {100, 0}, 0.25, {200, 30}, -0.25, true, true},
        {"an S bend whose circles touch at the joint", {0, 0}, {100, 0}, 0.25, {200, 0}, -0.25, true, false},
        {"a smaller circle inside a's, touching it at the joint", {0, 0}, {100, 0}, 0.25, {50, 25}, 0.0, true, false},
        {"a half circle turning the same way, outside a's circle", {0, 0}, {100, 0}, 0.25, {100, 50}, 0.0, true, true},
        {"both turning the same way, the circles meeting again off the pieces", {0, 0}, {100, 0}, 0.25, {160, 80},
         1.0, true, true},
        {"the same circle on", {0, 0}, {100, 0}, 0.25, {100, 50}, 1.0, false, false},
        {"b runs back along a", {0, 0}, {100, 0}, 0.25, {0, 0}, -0.25, false, false},
        {"b returns to a's start above the chord", {0, 0}, {100, 0}, 0.25, {0, 0}, 0.5, false, false},
        {"b ends on a", {0, 0}, {100, 0}, 0.25, {40, -30}, 0.3, false, false},
        {"b dives across a", {0, 0}, {100, 0}, 0.25, {60, -25}, -0.2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ArcJoint j{c.s, oracle::arc_with_h(c.s, c.v, c.ha), oracle::arc_with_h(c.v, c.e, c.hb)};
        EXPECT_EQ(c.alone, !arcs_meet_again(j));
        const bool claimed = arc_filter(j);
        if (c.claimed) {
            EXPECT_TRUE(claimed);
        }
        if (claimed) expect_arcs_alone(j);
    }
}

TEST(ArcArcJoint, NeverClaimsTheJointAloneWhenTheyMeetAgain) {
    oracle::Gen gen(20261214);
    int claimed = 0, tangent = 0;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        const PNT2_s s = gen.point();
        const PNT2_s v = gen.end_from(s);
        const LINE_ARC_SEG_s a = gen.arc(s, v);
        const PNT2_s e = gen.end_from(v);
        LINE_ARC_SEG_s b = gen.arc(v, e);
        if (i % 2 == 1) {
            // Near a circle touching a's at the joint: its centre on the line
            // from V to a's centre, the arc parameter rounded as the grid
            // rounds it.
            Q mx, my;
            oracle::centre(s, a, &mx, &my);
            const double ax = oracle::to_double(mx - Q(v.x)), ay = oracle::to_double(my - Q(v.y));
            const double ex = e.x - v.x, ey = e.y - v.y;
            const double along = ax * ex + ay * ey;
            if (!(std::fabs(along) > 0)) continue;
            const double t = (ex * ex + ey * ey) / (2 * along);
            const double cx = t * ax - ex / 2, cy = t * ay - ey / 2;
            const double h = (-cx * ey + cy * ex) / (ex * ex + ey * ey);
            if (!(std::fabs(h) < 1e6)) continue;
            const int k = int(gen.integer(4, 40));
            const double hr = std::round(std::ldexp(h, k)) * std::ldexp(1.0, -k);
            b = oracle::arc_with_h(v, e, hr == 0 && h < 0 ? -1e101 : hr);
            ++tangent;
        }
        const ArcJoint j{s, a, b};
        SCOPED_TRACE(i);
        if (!arc_filter(j)) continue;
        ++claimed;
        expect_arcs_alone(j);
    }
    EXPECT_GT(tangent, n / 4);
    EXPECT_GT(claimed, n / 5);
}

// Arcs that go on nearly along the circle before them: b's end a few units
// off a's circle beyond the joint, its arc parameter near the one that keeps
// the circle.
TEST(ArcArcJoint, NeverClaimsTheJointAloneWhenNearlyOneCircle) {
    oracle::Gen gen(20261215);
    int claimed = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const PNT2_s s = gen.point();
        const PNT2_s v = gen.end_from(s);
        const LINE_ARC_SEG_s a = gen.arc(s, v);
        if (a.h >= 1e100) continue;
        Q mx, my;
        oracle::centre(s, a, &mx, &my);
        const double cx = oracle::to_double(mx), cy = oracle::to_double(my);
        const double sense = a.h >= 0 ? 1 : -1;
        const double angle = std::atan2(v.y - cy, v.x - cx) + sense * gen.uniform(0.01, 1.5);
        const double r = std::hypot(v.x - cx, v.y - cy);
        const double ex = std::round(cx + r * std::cos(angle)), ey = std::round(cy + r * std::sin(angle));
        const PNT2_s e = gen.near(PNT2_s{std::min(oracle::GRID_MAX, std::max(0.0, ex)),
                                         std::min(oracle::GRID_MAX, std::max(0.0, ey))},
                                  double(gen.integer(0, 4)));
        const double c = std::hypot(e.x - v.x, e.y - v.y);
        if (!(c > 0)) continue;
        // h of the chord from v to e on a circle of radius r, the centre on
        // the side the sense puts it, moved a little.
        const double along = std::sqrt(std::max(0.0, r * r / (c * c) - 0.25));
        const LINE_ARC_SEG_s b = oracle::arc_with_h(v, e, sense * along * (1 + gen.uniform(-1e-3, 1e-3)));
        if (b.h >= 1e100) continue;
        const ArcJoint j{s, a, b};
        SCOPED_TRACE(i);
        if (!arc_filter(j)) continue;
        ++claimed;
        expect_arcs_alone(j);
    }
    EXPECT_GT(claimed, 0);
}

}  // namespace
