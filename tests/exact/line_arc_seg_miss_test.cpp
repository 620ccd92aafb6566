// The filter for a line piece whose whole line passes an arc's circle by: it
// may answer "no common point" only when the line lies farther from the
// centre than the radius, exactly, and then the kernel finds no point.
#include <gtest/gtest.h>

#include "exact/line_arc_seg.h"
#include "exact_oracle.h"

#include <algorithm>
#include <cmath>

namespace {

using oracle::Q;

struct LineArc {
    PNT2_s line_start;
    LINE_ARC_SEG_s line;
    PNT2_s arc_start;
    LINE_ARC_SEG_s arc;
};

LineArc line_arc_of(const PNT2_s& p, const PNT2_s& q, const PNT2_s& s, const LINE_ARC_SEG_s& arc) {
    return LineArc{p, oracle::line_to(q), s, arc};
}

bool filter(const LineArc& c) {
    return LINE_ARC_SEG_la_line_misses_circle(&c.line, &c.line_start, &c.arc, &c.arc_start);
}

// cross(u, M - l)^2 - r^2 |u|^2 exactly: positive when the line through the
// piece passes the circle by.
Q exact_value(const LineArc& c) {
    Q mx, my;
    oracle::centre(c.arc_start, c.arc, &mx, &my);
    const Q ux = Q(c.line.x) - Q(c.line_start.x), uy = Q(c.line.y) - Q(c.line_start.y);
    const Q cross = ux * (my - Q(c.line_start.y)) - uy * (mx - Q(c.line_start.x));
    return cross * cross - oracle::radius2(c.arc_start, c.arc) * (ux * ux + uy * uy);
}

// What a true answer promises: exactly, the line passes the circle by, and
// the kernel gives no point, either way round.
void expect_no_point(const LineArc& c) {
    EXPECT_GT(oracle::sgn(exact_value(c)), 0);
    PNT2_s points[2];
    int flags[2] = {0, 0};
    EXPECT_EQ(0, LINE_ARC_SEG_ixn_la_intersect(&c.line, &c.line_start, &c.arc, &c.arc_start, 2147483647.0, points,
                                               flags, 0));
    flags[0] = flags[1] = 0;
    EXPECT_EQ(0, LINE_ARC_SEG_ixn_la_intersect(&c.line, &c.line_start, &c.arc, &c.arc_start, 2147483647.0, points,
                                               flags, 1));
}

TEST(LineArcSegMiss, FixedCases) {
    // The arc from (0, 0) to (80, 0) with h = 3/8: centre (40, 30), radius
    // 50, below its chord.  misses: exactly, the line lies farther from the
    // centre than 50; claimed: the filter says so.
    const PNT2_s s{0, 0};
    const LINE_ARC_SEG_s arc = oracle::arc_with_h(s, {80, 0}, 0.375);
    struct Case {
        const char* what;
        PNT2_s p, q;
        bool misses, claimed;
    };
    const Case cases[] = {
        {"a line far above the circle", {0, 200}, {100, 200}, true, true},
        {"a line one unit beyond the tangent", {-100, 81}, {100, 81}, true, true},
        {"a slanted piece off the circle's side", {100, -100}, {120, 100}, true, true},
        {"the tangent itself", {-100, 80}, {100, 80}, false, false},
        {"a short piece far away on a line through the centre", {200, 30}, {300, 30}, false, false},
        {"a piece across the arc", {-10, -10}, {110, -10}, false, false},
        {"a piece inside the circle", {30, 20}, {50, 40}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LineArc la = line_arc_of(c.p, c.q, s, arc);
        EXPECT_EQ(c.misses, oracle::sgn(exact_value(la)) > 0);
        EXPECT_EQ(c.claimed, filter(la));
        if (c.claimed) expect_no_point(la);
    }
}

// Lines exactly tangent to a circle, and lines a few units off the
// tangent, at coordinates where the filter's products round: the tangent
// (value exactly 0) is never claimed, a claim is always right.  The circle
// of the arc from s to s + (80k, 0) with h = 3/8 has the centre
// s + (40k, 30k) and the radius 50k; its tangent points s + (40k, 30k) +
// 10k (a, b), (a, b) a normal of length 5.
TEST(LineArcSegMiss, TangentsWhereTheProductsRoundAreNeverClaimed) {
    const double normals[8][2] = {{3, 4}, {4, 3}, {-3, 4}, {-4, 3}, {3, -4}, {4, -3}, {-3, -4}, {-4, -3}};
    const double offsets[5][2] = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    int tangents = 0;
    for (const double k : {1.0, 1000.0, 123457.0, 4000037.0}) {
        for (const PNT2_s s : {PNT2_s{1000000000, 900000000}, PNT2_s{1500000001, 700000003}}) {
            const LINE_ARC_SEG_s arc = oracle::arc_with_h(s, {s.x + 80 * k, s.y}, 0.375);
            for (const auto& n : normals) {
                const PNT2_s t{s.x + 40 * k + 10 * k * n[0], s.y + 30 * k + 10 * k * n[1]};
                for (const double along : {1.0, 1000.0, 196608.0, 16777216.0}) {
                    for (const auto& off : offsets) {
                        const PNT2_s p{t.x + off[0] - along * n[1], t.y + off[1] + along * n[0]};
                        const PNT2_s q{t.x + off[0] + along * n[1], t.y + off[1] - along * n[0]};
                        if (std::min({p.x, p.y, q.x, q.y}) < 0 || std::max({p.x, p.y, q.x, q.y}) > oracle::GRID_MAX)
                            continue;
                        SCOPED_TRACE(testing::Message() << k << " " << s.x << " " << n[0] << "," << n[1] << " " << along
                                                        << " " << off[0] << "," << off[1]);
                        const LineArc la = line_arc_of(p, q, s, arc);
                        if (off[0] == 0 && off[1] == 0) {
                            ASSERT_EQ(0, oracle::sgn(exact_value(la)));
                            EXPECT_FALSE(filter(la));
                            ++tangents;
                        } else if (filter(la)) {
                            expect_no_point(la);
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(tangents, 200);
}

TEST(LineArcSegMiss, NeverClaimsALineThatMeetsTheCircle) {
    oracle::Gen gen(20261215);
    int claimed = 0;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        const PNT2_s s = gen.point();
        const PNT2_s e = gen.end_from(s);
        const LINE_ARC_SEG_s arc = gen.arc(s, e);
        if (arc.h >= 1e100) continue;
        PNT2_s p, q;
        if (i % 2 == 0) {
            p = gen.point();
            q = gen.end_from(p);
        } else {
            // Near a tangent: a piece along the tangent at a random point of
            // the circle, a few units in or out.
            Q mx, my;
            oracle::centre(s, arc, &mx, &my);
            const double cx = oracle::to_double(mx), cy = oracle::to_double(my);
            const double r = std::sqrt(oracle::to_double(oracle::radius2(s, arc)));
            const double angle = gen.uniform(0, 6.283185307179586);
            const double nx = std::cos(angle), ny = std::sin(angle);
            const double d = r + double(gen.integer(-3, 3));
            const double half = std::ldexp(1.0, int(gen.integer(2, 24)));
            auto grid = [](double v) { return std::min(oracle::GRID_MAX, std::max(0.0, std::round(v))); };
            p = PNT2_s{grid(cx + d * nx - half * ny), grid(cy + d * ny + half * nx)};
            q = PNT2_s{grid(cx + d * nx + half * ny), grid(cy + d * ny - half * nx)};
        }
        if (p.x == q.x && p.y == q.y) continue;
        const LineArc la = line_arc_of(p, q, s, arc);
        SCOPED_TRACE(i);
        const Q value = exact_value(la);
        // Clearly positive: beyond a billionth of r^2 |u|^2, far outside the
        // filter's rounding.
        const Q scale = oracle::radius2(s, arc) * ((Q(q.x) - Q(p.x)) * (Q(q.x) - Q(p.x)) +
                                                  (Q(q.y) - Q(p.y)) * (Q(q.y) - Q(p.y)));
        const bool clear = value > scale / 1000000000;
        if (!filter(la)) {
            EXPECT_FALSE(clear);
            continue;
        }
        ++claimed;
        expect_no_point(la);
    }
    EXPECT_GT(claimed, n / 5);
}

}  // namespace
