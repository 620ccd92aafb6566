// Scaling by a power of two without the C library gives ldexp's double bit
// for bit: for every exponent from beyond the overflow to below the
// subnormals, on values that stay normal, overflow, become subnormal and
// round there, and on zeros, infinities and NaN.
#include <gtest/gtest.h>

#include "internal/power_of_two.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(PowerOfTwo, IsTwoToTheKOverTheNormalRange) {
    for (int k = -1022; k <= 1023; ++k) EXPECT_EQ(merrow1::power_of_two(k), std::ldexp(1.0, k)) << k;
}

TEST(PowerOfTwo, ScalingGivesLdexpsDouble) {
    const double values[] = {1.0,
                             -1.0,
                             0.75,
                             1 + std::ldexp(1.0, -52),
                             -3.0000000000000004,
                             123456789.123,
                             1e300,
                             -1e-300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::ldexp(1.75, -1060),
                             0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double x : values)
        for (int k = -1100; k <= 1100; ++k)
            EXPECT_EQ(bits(merrow1::times_power_of_two(x, k)), bits(std::ldexp(x, k))) << x << " 2^" << k;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int k : {-1100, -5, 0, 7, 1100}) EXPECT_TRUE(std::isnan(merrow1::times_power_of_two(nan, k))) << k;
}

}  // namespace
