// The two unit vectors of the plane vector: the host unitizer's, which
// refuses a vector not longer than the tolerance and then answers zero, and
// the tolerance-free one, zero for the zero vector only.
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

TEST(Vec2Unit, UnitOrZeroIsZeroForTheZeroVectorOnlyHoweverShortTheVector) {
    const struct {
        V2 v;
        V2 u;
    } cases[] = {
        {{0.0, 0.0}, {0.0, 0.0}},
        {{-0.0, 0.0}, {0.0, 0.0}},
        {{3e-300, 4e-300}, {0.6, 0.8}},  // far below any tolerance of unit()
        {{-3.0, 4.0}, {-0.6, 0.8}},
        {{0.0, 2e10}, {0.0, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.v.x << ", " << c.v.y << ")");
        const V2 u = merrow1::unit_or_zero(c.v);
        EXPECT_DOUBLE_EQ(u.x, c.u.x);
        EXPECT_DOUBLE_EQ(u.y, c.u.y);
    }
}

}  // namespace
