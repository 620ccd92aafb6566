// The unit vectors of the plane vector: the host unitizer's, which refuses a
// vector not longer than the tolerance and then answers zero, and the two
// without a tolerance, zero only where there is no length.  The distances of
// records and of two-double arrays, which must answer alike.
#include <gtest/gtest.h>

#include "internal/vec2.h"

#include <cmath>
#include <limits>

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

}  // namespace
