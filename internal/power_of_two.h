// Scaling by powers of two without a call into the C library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace merrow1 {

// 2^k for k in the range of normal doubles (-1022 to 1023), from its bits.
inline double power_of_two(int k) {
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ldexp(x, k).  A product with a power of two in the range of normal doubles
// rounds as ldexp does: both give the exact scaled value, correctly rounded
// (an overflow the infinity of x's sign); other k take ldexp itself.
inline double times_power_of_two(double x, int k) {
    return k >= -1022 && k <= 1023 ? x * power_of_two(k) : std::ldexp(x, k);
}

}  // namespace merrow1
