// The filter for a line piece with no point on an arc's circle: it may
// answer "no common point" only when, exactly, the piece lies inside the
// circle or stays outside it all along, and then the kernel finds no point.
#include <gtest/gtest.h>

#include "exact/line_arc_seg.h"
#include "exact_oracle.h"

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
    return LINE_ARC_SEG_la_piece_misses_circle(&c.line, &c.line_start, &c.arc, &c.arc_start);
}

// Exactly, with f(t) = |l + t u - M|^2 - r^2 along the piece (convex in
// t): the power of each end, and f at the piece's point nearest to M.
struct Exact {
    Q start_power, end_power, nearest;
    bool inside() const { return start_power < 0 && end_power < 0; }
    bool outside() const { return nearest > 0; }
};

Exact exact_of(const LineArc& c) {
    Q mx, my;
    oracle::centre(c.arc_start, c.arc, &mx, &my);
    const Q r2 = oracle::radius2(c.arc_start, c.arc);
    const Q lx = Q(c.line_start.x), ly = Q(c.line_start.y);
    const Q ux = Q(c.line.x) - lx, uy = Q(c.line.y) - ly;
    auto f = [&](const Q& t) -> Q {
        const Q x = lx + t * ux - mx, y = ly + t * uy - my;
        return x * x + y * y - r2;
    };
    Q t = (ux * (mx - lx) + uy * (my - ly)) / (ux * ux + uy * uy);
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    return Exact{f(Q(0)), f(Q(1)), f(t)};
}

// What a true answer promises: exactly, the piece lies inside the circle or
// outside it all along, and the kernel gives no point, either way round.
void expect_no_point(const LineArc& c) {
    const Exact x = exact_of(c);
    EXPECT_TRUE(x.inside() || x.outside());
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
    // 50, below its chord.  misses: exactly, the piece has no point on the
    // circle; claimed: the filter says so.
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
        {"a piece inside the circle", {30, 20}, {50, 40}, true, true},
        {"a short piece far away on a line through the centre", {200, 30}, {300, 30}, true, true},
        {"a piece leading away from the circle", {95, 30}, {200, 30}, true, true},
        {"a piece ending one unit short of the circle", {-100, 30}, {-11, 30}, true, true},
        {"the tangent itself", {-100, 80}, {100, 80}, false, false},
        {"a piece ending on the circle", {-100, 30}, {-10, 30}, false, false},
        {"a piece from inside to outside", {40, 30}, {200, 30}, false, false},
        {"a piece across the arc", {-10, -10}, {110, -10}, false, false},
        {"a piece through the circle above the chord", {-100, 30}, {200, 30}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LineArc la = line_arc_of(c.p, c.q, s, arc);
        const Exact x = exact_of(la);
        EXPECT_EQ(c.misses, x.inside() || x.outside());
        EXPECT_EQ(c.claimed, filter(la));
        if (c.claimed) expect_no_point(la);
    }
}

TEST(LineArcSegMiss, NeverClaimsAPieceThatMeetsTheCircle) {
    oracle::Gen gen(20261215);
    int claimed = 0, claimed_short = 0;
    const int n = 60000;
    for (int i = 0; i < n; ++i) {
        const PNT2_s s = gen.point();
        const PNT2_s e = gen.end_from(s);
        const LINE_ARC_SEG_s arc = gen.arc(s, e);
        if (arc.h >= 1e100) continue;
        PNT2_s p, q;
        if (i % 3 == 0) {
            p = gen.point();
            q = gen.end_from(p);
        } else {
            // Near the circle: from a point a few units in or out, along the
            // tangent there (i % 3 == 1) or leading away from the circle at
            // a slant (i % 3 == 2).
            Q mx, my;
            oracle::centre(s, arc, &mx, &my);
            const double cx = oracle::to_double(mx), cy = oracle::to_double(my);
            const double r = std::sqrt(oracle::to_double(oracle::radius2(s, arc)));
            const double angle = gen.uniform(0, 6.283185307179586);
            const double nx = std::cos(angle), ny = std::sin(angle);
            const double d = r + double(gen.integer(-3, 3));
            const double len = std::ldexp(1.0, int(gen.integer(2, 24)));
            auto grid = [](double v) { return std::min(oracle::GRID_MAX, std::max(0.0, std::round(v))); };
            const double px = cx + d * nx, py = cy + d * ny;
            if (i % 3 == 1) {
                p = PNT2_s{grid(px - len * ny), grid(py + len * nx)};
                q = PNT2_s{grid(px + len * ny), grid(py - len * nx)};
            } else {
                const double slant = gen.uniform(-1.4, 1.4);
                const double ox = nx * std::cos(slant) - ny * std::sin(slant);
                const double oy = nx * std::sin(slant) + ny * std::cos(slant);
                p = PNT2_s{grid(px), grid(py)};
                q = PNT2_s{grid(px + len * ox), grid(py + len * oy)};
            }
        }
        if (p.x == q.x && p.y == q.y) continue;
        const LineArc la = line_arc_of(p, q, s, arc);
        SCOPED_TRACE(i);
        const Exact x = exact_of(la);
        // Clearly apart: beyond a millionth of r^2 (and of the squared
        // piece) from the circle all along, far outside the filter's
        // rounding.
        const Q r2 = oracle::radius2(s, arc);
        const Q u2 = (Q(q.x) - Q(p.x)) * (Q(q.x) - Q(p.x)) + (Q(q.y) - Q(p.y)) * (Q(q.y) - Q(p.y));
        const Q margin = (r2 + u2) / 1000000;
        const bool clear = x.start_power < -margin && x.end_power < -margin;
        if (!filter(la)) {
            EXPECT_FALSE(clear);
            continue;
        }
        ++claimed;
        if (i % 3 == 2) ++claimed_short;
        expect_no_point(la);
    }
    EXPECT_GT(claimed, n / 5);
    EXPECT_GT(claimed_short, n / 30);
}

}  // namespace
