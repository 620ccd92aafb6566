// The exponent of the arc parameter's dyadic grids, read from a value's
// exponent bits where its logarithm lies well between two whole numbers, is
// the truncated logarithm bit for bit: over every normal exponent, with the
// significands at the edges of that reading and scattered between them, below
// the normal range, and under a factor other than 1/ln 2.
#include "exact/line_arc_seg.h"
#include "exact/line_arc_seg_prd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double logged(double v) { return std::trunc(std::log(v) * LINE_ARC_SEG__recip_log2 + 1); }

// Significands in [1, 2): the edges of the reading by exponent bits (2^-26
// from 1, 2^-25 from 2) with their neighbours, the ends of the range, and a
// spread of others.
std::vector<double> significands() {
    const double edge_low = 1 + std::ldexp(1.0, -26), edge_high = 2 - std::ldexp(1.0, -25);
    std::vector<double> m = {1.0,
                             std::nextafter(1.0, 2.0),
                             1 + std::ldexp(1.0, -30),
                             std::nextafter(edge_low, 0.0),
                             edge_low,
                             std::nextafter(edge_low, 2.0),
                             1.25,
                             std::sqrt(2.0),
                             1.5,
                             std::nextafter(edge_high, 0.0),
                             edge_high,
                             std::nextafter(edge_high, 2.0),
                             2 - std::ldexp(1.0, -30),
                             std::nextafter(2.0, 0.0)};
    uint64_t state = 12345;
    for (int i = 0; i < 24; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        m.push_back(1 + static_cast<double>(state >> 12) * std::ldexp(1.0, -52));
    }
    return m;
}

TEST(LineArcSegGridExponent, EqualsTheTruncatedLogarithmOverEveryNormalExponent) {
    const std::vector<double> ms = significands();
    for (int e = -1022; e <= 1023; ++e)
        for (double m : ms) {
            const double v = std::ldexp(m, e);
            EXPECT_EQ(bits(LINE_ARC_SEG__whole_log2_plus_one(v)), bits(logged(v))) << m << " 2^" << e;
        }
}

TEST(LineArcSegGridExponent, EqualsTheTruncatedLogarithmBelowTheNormalRange) {
    const double tiny[] = {std::numeric_limits<double>::denorm_min(), std::ldexp(1.5, -1030),
                           std::nextafter(std::numeric_limits<double>::min(), 0.0)};
    for (double v : tiny) EXPECT_EQ(bits(LINE_ARC_SEG__whole_log2_plus_one(v)), bits(logged(v))) << v;
}

TEST(LineArcSegGridExponent, FollowsAnotherFactor) {
    const double kept = LINE_ARC_SEG__recip_log2;
    LINE_ARC_SEG__recip_log2 = 1.5;
    const double values[] = {3.0, 1000.0, 0.3, 1e12};
    for (double v : values) EXPECT_EQ(bits(LINE_ARC_SEG__whole_log2_plus_one(v)), bits(logged(v))) << v;
    LINE_ARC_SEG__recip_log2 = kept;
}

}  // namespace
