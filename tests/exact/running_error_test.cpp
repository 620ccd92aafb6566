// The shortened operators of running_error.h for exact operands give the
// estimate the general operators give: the same value and bound bit for bit
// where the bound is finite, and where it is not, a bound that is not finite
// either, so a filter reading either decides the same sign or none.  The
// bound of a value counted by its roundings holds against the exact value
// (GMP) on the longest polynomial the arc kernels evaluate so.
#include "exact/running_error.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using merrow1::exact::Approx;
using merrow1::exact::ex;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Whole numbers, halves, signed zeros, values whose products overflow or
// fall below the normal range, and the values that are not finite.
const double kOperands[] = {0.0, -0.0, 1.0, -3.0, 0.5, -0.5, 0.1, 12345.0, -98765.0, 1e200, -1e200, 1e-200,
                            std::numeric_limits<double>::denorm_min(), kInf, -kInf, kNaN};

// Bounds of estimates: exact, small, large, overflowing and NaN.
const double kBounds[] = {0.0, 1e-300, 2.5e-16, 3.0, 1e300, kInf, kNaN};

uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

void expect_same(const Approx& shortened, const Approx& general, const std::string& what) {
    // The values are the same operation on the same operands.
    EXPECT_EQ(bits(shortened.v), bits(general.v)) << what;
    EXPECT_EQ(std::isfinite(shortened.e), std::isfinite(general.e)) << what;
    if (std::isfinite(general.e)) {
        EXPECT_EQ(bits(shortened.e), bits(general.e)) << what;
    }
}

TEST(RunningError, ExactProductIsTheProductOfTwoExactEstimates) {
    for (double a : kOperands)
        for (double b : kOperands)
            expect_same(merrow1::exact::exact_product(a, b), ex(a) * ex(b),
                        std::to_string(a) + " * " + std::to_string(b));
}

TEST(RunningError, ExactTimesIsAnExactEstimateTimesAnEstimate) {
    for (double c : kOperands)
        for (double v : kOperands)
            for (double e : kBounds) {
                const Approx x{v, e};
                expect_same(merrow1::exact::exact_times(c, x), ex(c) * x,
                            std::to_string(c) + " * {" + std::to_string(v) + ", " + std::to_string(e) + "}");
            }
}

TEST(RunningError, SumsDifferencesAndSquaresWithExactOperandsAreTheGeneralOnes) {
    using merrow1::exact::exact_minus;
    using merrow1::exact::exact_plus;
    using merrow1::exact::minus_exact;
    using merrow1::exact::square;
    for (double a : kOperands)
        for (double v : kOperands)
            for (double e : kBounds) {
                const Approx x{v, e};
                const std::string what = std::to_string(a) + ", {" + std::to_string(v) + ", " + std::to_string(e) + "}";
                expect_same(exact_plus(a, x), ex(a) + x, "sum " + what);
                expect_same(exact_minus(a, x), ex(a) - x, "difference " + what);
                expect_same(minus_exact(x, a), x - ex(a), "difference reversed " + what);
                expect_same(square(x), x * x, "square " + what);
            }
}

// Two arcs' data: chords, h, and the vector between their starts, whole
// numbers below 2^31 and h a multiple of 2^-20.
struct ArcPair {
    double dxa, dya, ha, dxb, dyb, hb, sx, sy;
};

// The two circles' discriminant 4 r_a^2 r_b^2 - (r_a^2 + r_b^2 - D)^2 as the
// arc-arc kernel forms it, D the squared distance of the centres, and the
// same exactly.
merrow1::exact::Approx counted_discriminant(const ArcPair& p) {
    using merrow1::exact::Counted;
    using merrow1::exact::exact_input;
    using merrow1::exact::scaled;
    const Counted<0> ha = exact_input(p.ha), hb = exact_input(p.hb);
    const Counted<2> cax = scaled(0.5, exact_input(p.dxa)) - ha * exact_input(p.dya);
    const Counted<2> cay = scaled(0.5, exact_input(p.dya)) + ha * exact_input(p.dxa);
    const Counted<2> cbx = scaled(0.5, exact_input(p.dxb)) - hb * exact_input(p.dyb);
    const Counted<2> cby = scaled(0.5, exact_input(p.dyb)) + hb * exact_input(p.dxb);
    const Counted<4> ux = (exact_input(p.sx) + cbx) - cax, uy = (exact_input(p.sy) + cby) - cay;
    const Counted<6> ra2 = cax * cax + cay * cay, rb2 = cbx * cbx + cby * cby;
    const Counted<11> t = (ra2 + rb2) - (ux * ux + uy * uy);
    return (scaled(4, ra2) * rb2 - t * t).approx();
}
mpq_class exact_discriminant(const ArcPair& p) {
    const mpq_class cax = mpq_class(p.dxa) / 2 - mpq_class(p.ha) * p.dya;
    const mpq_class cay = mpq_class(p.dya) / 2 + mpq_class(p.ha) * p.dxa;
    const mpq_class cbx = mpq_class(p.dxb) / 2 - mpq_class(p.hb) * p.dyb;
    const mpq_class cby = mpq_class(p.dyb) / 2 + mpq_class(p.hb) * p.dxb;
    const mpq_class ux = p.sx + cbx - cax, uy = p.sy + cby - cay;
    const mpq_class ra2 = cax * cax + cay * cay, rb2 = cbx * cbx + cby * cby;
    const mpq_class t = ra2 + rb2 - (ux * ux + uy * uy);
    return 4 * ra2 * rb2 - t * t;
}

TEST(RunningError, CountedBoundHoldsOnTheCirclesDiscriminant) {
    std::mt19937_64 rng(20261213);
    auto whole = [&](double limit) {
        return std::floor(std::uniform_real_distribution<double>(-limit, limit)(rng));
    };
    auto h = [&] { return std::ldexp(whole(std::ldexp(1.0, 24)), -20); };
    std::vector<ArcPair> pairs;
    for (int i = 0; i < 4000; ++i) {
        const double scale = std::ldexp(1.0, 4 + i % 27);
        // Random arcs near each other.
        pairs.push_back({whole(scale), whole(scale), h(), whole(scale), whole(scale), h(), whole(scale),
                         whole(scale)});
        // Half circles of radius r whose centres lie 2 r + k apart (k in
        // -2..2): touching, crossing or missing by a grid unit or two, where
        // the terms cancel most.
        const double r = std::floor(scale / 2) + 1, k = double(i % 5 - 2);
        pairs.push_back({0, 2 * r, 0.0, 0, -2 * r, 0.0, 2 * r + k, 2 * r});
        // The same with a circle of another radius, an arc of the same chord
        // rounded out by h: nearly inner tangencies and nearly concentric
        // circles.
        pairs.push_back({0, 2 * r, h(), 0, 2 * r, h(), k, 0});
    }
    for (const ArcPair& p : pairs) {
        const merrow1::exact::Approx a = counted_discriminant(p);
        const mpq_class err = abs(mpq_class(a.v) - exact_discriminant(p));
        ASSERT_LE(cmp(err, mpq_class(a.e)), 0) << p.dxa << " " << p.dya << " " << p.ha << " " << p.dxb << " "
                                                << p.dyb << " " << p.hb << " " << p.sx << " " << p.sy;
    }
}

}  // namespace
