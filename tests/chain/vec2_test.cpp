// The unit vectors of the plane vector: the host unitizer's, which refuses a
// vector not longer than the tolerance and then answers zero, and the two
// without a tolerance, zero only where there is no length.  The distances of
// records and of two-double arrays, which must answer alike, and whether two
// points lie within a distance or a vector is longer than a tolerance.
#include <gtest/gtest.h>

#include "internal/vec2.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using merrow1::V2;

TEST(Vec2Unit, AVectorNotAboveTheToleranceGivesFalseAndZeroWithItsMagnitude) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        V2 v;
        double tolerance;
        bool ok;
        V2 u;
        double magnitude;
    } cases[] = {
        {{3.0, -4.0}, 1e-10, true, {0.6, -0.8}, 5.0},
        {{3.0, 4.0}, 4.999, true, {0.6, 0.8}, 5.0},
        {{3.0, 4.0}, 5.0, false, {0.0, 0.0}, 5.0},  // at the tolerance is not above it
        {{1e-12, 0.0}, 1e-10, false, {0.0, 0.0}, 1e-12},
        {{0.0, -1e-12}, 0.0, true, {0.0, -1.0}, 1e-12},
        {{0.0, 0.0}, 0.0, false, {0.0, 0.0}, 0.0},
        {{nan, 1.0}, 1e-10, false, {0.0, 0.0}, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.v.x << ", " << c.v.y << ") tolerance " << c.tolerance);
        V2 u = {7.0, 7.0};  // a refusal overwrites what the caller held
        double magnitude = -1.0;
        EXPECT_EQ(merrow1::unit(c.v, c.tolerance, &u, &magnitude), c.ok);
        EXPECT_EQ(u.x, c.u.x);
        EXPECT_EQ(u.y, c.u.y);
        if (std::isnan(c.magnitude))
            EXPECT_TRUE(std::isnan(magnitude));
        else
            EXPECT_EQ(magnitude, c.magnitude);
        V2 without = {7.0, 7.0};
        EXPECT_EQ(merrow1::unit(c.v, c.tolerance, &without), c.ok);
        EXPECT_EQ(without.x, c.u.x);
        EXPECT_EQ(without.y, c.u.y);
    }
}

// The two rules without a tolerance are different rules: dividing by the
// length and multiplying by its reciprocal round apart (3/5 against 3 * 0.2).
TEST(Vec2Unit, UnitsWithoutToleranceDivideOrMultiplyByTheReciprocalAndAreZeroOnlyForNoLength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        V2 v;
        V2 divided, by_reciprocal;
    } cases[] = {
        {{3.0, 4.0}, {0.6, 0.8}, {0.6000000000000001, 0.8}},
        {{-3.0, 4.0}, {-0.6, 0.8}, {-0.6000000000000001, 0.8}},
        {{0.0, 2e10}, {0.0, 1.0}, {0.0, 1.0}},
        {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}},
        {{-0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}},
        {{nan, 1.0}, {0.0, 0.0}, {0.0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.v.x << ", " << c.v.y << ")");
        const V2 divided = merrow1::unit_or_zero(c.v);
        EXPECT_EQ(divided.x, c.divided.x);
        EXPECT_EQ(divided.y, c.divided.y);
        const V2 by_reciprocal = merrow1::unit_or_zero_by_reciprocal(c.v);
        EXPECT_EQ(by_reciprocal.x, c.by_reciprocal.x);
        EXPECT_EQ(by_reciprocal.y, c.by_reciprocal.y);
    }
    // However short a vector, it has a direction.
    const V2 tiny = {3e-300, 4e-300};
    EXPECT_NEAR(merrow1::norm(merrow1::unit_or_zero(tiny)), 1.0, 1e-15);
    EXPECT_NEAR(merrow1::norm(merrow1::unit_or_zero_by_reciprocal(tiny)), 1.0, 1e-15);
}

// Callers hand points as records (V2, host points) or as two-double arrays;
// both forms give the same doubles: the hypot distance, which neither
// overflows nor underflows, and the sum of the squared differences, which may.
TEST(Vec2Distance, RecordsAndArraysGiveTheSameDistances) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        V2 a, b;
        double dist, dist2;
    } cases[] = {
        {{1.0, 2.0}, {4.0, 6.0}, 5.0, 25.0},
        {{4.0, 6.0}, {1.0, 2.0}, 5.0, 25.0},
        {{-1.5, 0.0}, {-1.5, 0.0}, 0.0, 0.0},
        {{0.1, 0.2}, {0.3, 0.7}, std::hypot(0.1 - 0.3, 0.2 - 0.7),
         (0.1 - 0.3) * (0.1 - 0.3) + (0.2 - 0.7) * (0.2 - 0.7)},
        {{std::ldexp(3.0, 600), 0.0}, {0.0, std::ldexp(4.0, 600)}, std::ldexp(5.0, 600), inf},
        {{std::ldexp(3.0, -600), 0.0}, {0.0, std::ldexp(4.0, -600)}, std::ldexp(5.0, -600), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.a.x << ", " << c.a.y << ") to (" << c.b.x << ", " << c.b.y << ")");
        const double a[2] = {c.a.x, c.a.y}, b[2] = {c.b.x, c.b.y};
        EXPECT_EQ(merrow1::dist(c.a, c.b), c.dist);
        EXPECT_EQ(merrow1::dist(a, b), c.dist);
        EXPECT_EQ(merrow1::dist2(c.a, c.b), c.dist2);
        EXPECT_EQ(merrow1::dist2(a, b), c.dist2);
    }
}

// Vectors and bounds where the shortcuts along the axes decide or just fail
// to: at the corners of the square of half the bound, on the axes at the
// bound, just past either, at zero, subnormal and huge bounds, and for NaN.
std::vector<std::pair<V2, double>> vectors_about_a_bound() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<std::pair<V2, double>> cases = {
        {{0.0, 0.0}, 0.0},   {{tiny, 0.0}, 0.0},   {{tiny, tiny}, tiny},         {{tiny, tiny}, 3 * tiny},
        {{2 * tiny, 2 * tiny}, 3 * tiny},          {{nan, 0.0}, 1.0},            {{0.0, 0.0}, nan},
        {{1.0, 0.0}, 1.0},   {{1.0, 1e-300}, 1.0}, {{0.5, 0.5}, 1.0},            {{0.5, 0.8660254037844386}, 1.0},
        {{0.6, 0.8}, 1.0},   {{0.6, 0.8}, -1.0},   {{std::ldexp(1.0, 1000), std::ldexp(1.0, 1000)}, std::ldexp(1.0, 1001)},
    };
    // Offsets about the corner (d/2, d/2), the axis point (d, 0) and the
    // circle's point at 45 degrees, a few ulps either way, over scales.
    for (double d : {1e-9, 0.3, 1.0, 7.25, 3e5}) {
        const double h = 0.5 * d, r = d / std::sqrt(2.0);
        for (int k = -3; k <= 3; ++k) {
            const double up = std::nextafter(h, k > 0 ? 2 * d : 0.0), step = k * (up - h);
            cases.push_back({{h + step, h}, d});
            cases.push_back({{h + step, h + step}, d});
            cases.push_back({{d + step, 0.0}, d});
            cases.push_back({{d + step, h}, d});
            cases.push_back({{r + step, r}, d});
            cases.push_back({{r + step, r + step}, d});
        }
    }
    return cases;
}

// Whether two points lie within a distance answers as the hypot distance
// compared with it, also where the shortcuts along the axes decide.
TEST(Vec2Distance, WithinAnswersAsTheDistanceComparedWithTheBound) {
    for (const auto& c : vectors_about_a_bound()) {
        const double d = c.second;
        for (const V2& base : {V2{0.0, 0.0}, V2{-12.5, 3.0}}) {
            const V2 a{base.x + c.first.x, base.y - c.first.y};
            SCOPED_TRACE(testing::Message() << std::hexfloat << "(" << a.x << ", " << a.y << ") to (" << base.x
                                            << ", " << base.y << ") within " << d);
            const bool expected = std::hypot(a.x - base.x, a.y - base.y) <= d;
            EXPECT_EQ(merrow1::within(a, base, d), expected);
            EXPECT_EQ(merrow1::within(base, a, d), expected);
        }
    }
}

// Whether a vector is longer than a tolerance answers as unit() decides it,
// also where the shortcuts along the axes decide, and with NaN or infinite
// coordinates or tolerances.
TEST(Vec2Unit, LongerThanAnswersAsTheUnitizerDecides) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<V2, double>> cases = vectors_about_a_bound();
    for (const auto& extra : std::vector<std::pair<V2, double>>{{{nan, 5.0}, 1.0},
                                                                  {{5.0, nan}, 1.0},
                                                                  {{inf, nan}, 1.0},
                                                                  {{nan, inf}, 1.0},
                                                                  {{inf, 0.0}, 1.0},
                                                                  {{1e308, 1e308}, inf},
                                                                  {{3.0, 4.0}, inf},
                                                                  {{3.0, 4.0}, nan},
                                                                  {{3.0, 4.0}, -1.0}})
        cases.push_back(extra);
    for (const auto& c : cases) {
        for (const V2& v : {c.first, V2{-c.first.x, c.first.y}, V2{c.first.y, -c.first.x}}) {
            SCOPED_TRACE(testing::Message() << std::hexfloat << "(" << v.x << ", " << v.y << ") above " << c.second);
            V2 u;
            EXPECT_EQ(merrow1::longer_than(v, c.second), merrow1::unit(v, c.second, &u));
        }
    }
}

}  // namespace
