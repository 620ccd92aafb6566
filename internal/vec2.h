// The plane vector of every module's small geometry: its arithmetic, dot and
// cross products, lengths and unit vectors; and pi.
#pragma once

#include <quorn/quorn.h>

#include <cmath>
#include <type_traits>

namespace merrow1 {

// Pi as the double nearest to it (the same double as M_PI and std::acos(-1.0)).
constexpr double kPi = 3.14159265358979323846;
// A full turn, twice kPi (exactly: the doubling is exact).
constexpr double kTwoPi = 2.0 * kPi;

// A plane vector, or the point it leads to from the origin.
struct V2 {
    double x, y;
};

// The vector of any record with x and y members (the host's points and
// vectors, PNT2_s), or of a two-double array.
template <class P, class = std::enable_if_t<std::is_class<P>::value>>
constexpr V2 v2(const P& p) {
    return {p.x, p.y};
}
inline V2 v2(const double p[2]) { return {p[0], p[1]}; }

constexpr V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr V2 operator-(V2 a) { return {-a.x, -a.y}; }
constexpr V2 operator*(double s, V2 a) { return {s * a.x, s * a.y}; }

// Dot and cross (z of the 3-D cross) products of plane vectors: any record
// with x and y members (V2, PNT2_s, the host's points), two-double arrays,
// or (cross) the four coordinates.
template <class V, class = std::enable_if_t<std::is_class<V>::value>>
constexpr double dot(const V& a, const V& b) {
    return a.x * b.x + a.y * b.y;
}
template <class V, class = std::enable_if_t<std::is_class<V>::value>>
constexpr double cross(const V& a, const V& b) {
    return a.x * b.y - a.y * b.x;
}
inline double dot(const double a[2], const double b[2]) { return a[0] * b[0] + a[1] * b[1]; }
inline double cross(const double a[2], const double b[2]) { return a[0] * b[1] - a[1] * b[0]; }
// The cross product of (ax, ay) and (bx, by).
inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Length and distance by hypot, which neither overflows nor underflows in
// the squares; the distance also of any record with x and y members, and of
// two-double arrays.
inline double norm(V2 a) { return std::hypot(a.x, a.y); }
template <class P, class = std::enable_if_t<std::is_class<P>::value>>
double dist(const P& a, const P& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
inline double dist(const double a[2], const double b[2]) { return std::hypot(a[0] - b[0], a[1] - b[1]); }
// Whether dist(a, b) <= d, for a finite d: points farther apart than d along
// an axis are farther apart than d (hypot is never below either
// difference), and points at most d / 2 apart along both axes lie at most
// d / sqrt(2) apart, which hypot's rounding (an ulp at most) keeps below d;
// both spare the square root.
template <class P, class = std::enable_if_t<std::is_class<P>::value>>
bool within(const P& a, const P& b, double d) {
    const double dx = std::fabs(a.x - b.x), dy = std::fabs(a.y - b.y);
    if (!(dx <= d && dy <= d)) return false;
    if (dx <= 0.5 * d && dy <= 0.5 * d) return true;
    return std::hypot(a.x - b.x, a.y - b.y) <= d;
}
// Squared distance: the sum of the squared coordinate differences, of any
// record with x and y members or of two-double arrays.
template <class P, class = std::enable_if_t<std::is_class<P>::value>>
double dist2(const P& a, const P& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
inline double dist2(const double a[2], const double b[2]) {
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy;
}

// Unit vector of v by the host unitizer (each coordinate divided by the
// hypot length): true with it in u when |v| is above the tolerance, else
// false with u zero.  The magnitude, when asked for, is |v| either way.
inline bool unit(V2 v, double tolerance, V2* u, double* magnitude = nullptr) {
    const double in[2] = {v.x, v.y};
    double out[2], m = 0.0;
    const bool ok = VEC2_unitize(in, tolerance, &m, out) != 0;
    *u = ok ? V2{out[0], out[1]} : V2{0.0, 0.0};
    if (magnitude) *magnitude = m;
    return ok;
}
// Whether unit(v, tolerance, ...) finds v above the tolerance (its hypot
// length above it), sparing the square root where the coordinates decide: a
// vector longer than the tolerance along an axis is longer (hypot is never
// below either coordinate's magnitude), and one whose magnitudes sum to at
// most half the tolerance is not (hypot's rounding keeps it below the
// tolerance).  A NaN coordinate goes to hypot itself.
inline bool longer_than(V2 v, double tolerance) {
    const double dx = std::fabs(v.x), dy = std::fabs(v.y);
    if ((dx > tolerance && !std::isnan(dy)) || (dy > tolerance && !std::isnan(dx))) return true;
    if (dx + dy <= 0.5 * tolerance) return false;
    return std::hypot(v.x, v.y) > tolerance;
}
// Unit vectors with no tolerance, zero where the hypot length is not above
// zero (the zero vector, or a NaN).  unit_or_zero divides each coordinate by
// the length and keeps the record type of v; unit_or_zero_by_reciprocal
// multiplies by the reciprocal of the length, which rounds differently.
template <class P, class = std::enable_if_t<std::is_class<P>::value>>
P unit_or_zero(const P& v) {
    const double l = std::hypot(v.x, v.y);
    return l > 0.0 ? P{v.x / l, v.y / l} : P{0.0, 0.0};
}
inline V2 unit_or_zero_by_reciprocal(V2 v) {
    const double l = norm(v);
    return l > 0.0 ? (1.0 / l) * v : V2{0.0, 0.0};
}

}  // namespace merrow1
