// The shortened operators of running_error.h for exact operands give the
// estimate the general operators give: the same value and bound bit for bit
// where the bound is finite, and where it is not, a bound that is not finite
// either, so a filter reading either decides the same sign or none.
#include "exact/running_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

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

}  // namespace
