// The sign of a number, for code that turns a difference or a comparison
// value into a direction.
#pragma once

namespace merrow1 {

// +1 above zero, -1 below, 0 for zero (of either sign) and for NaN.
inline int sign_of(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace merrow1
