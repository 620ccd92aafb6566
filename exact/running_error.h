// Doubles that carry a bound on their distance from the exact value they
// stand for: the double filters of the exact kernel are written in them.
//
// Each operation adds the propagated bounds of its operands and the rounding
// of its own result, |fl(x op y) - (x op y)| <= 2^-53 |x op y| <=
// 2^-53 / (1 - 2^-53) |fl(x op y)| = U |fl(x op y)|, so the bound holds
// whatever the magnitudes (grid data never comes near underflow).  The
// rounding of the bound itself is left to the margin of each filter's
// decision.
#pragma once

#include <algorithm>
#include <cmath>

namespace merrow1 {
namespace exact {

constexpr double U = 1.1102230246251568e-16;

struct Approx {
    double v, e;
};

inline Approx ex(double v) { return {v, 0.0}; }
inline Approx operator+(Approx a, Approx b) {
    const double v = a.v + b.v;
    return {v, a.e + b.e + U * std::fabs(v)};
}
inline Approx operator-(Approx a, Approx b) {
    const double v = a.v - b.v;
    return {v, a.e + b.e + U * std::fabs(v)};
}
inline Approx operator*(Approx a, Approx b) {
    const double v = a.v * b.v;
    return {v, std::fabs(a.v) * b.e + std::fabs(b.v) * a.e + a.e * b.e + U * std::fabs(v)};
}
// |A/B - a/b| = |A b - a B| / |B b| <= (|b| e_a + |a| e_b) / (|b| (|b| - e_b)).
inline Approx operator/(Approx a, Approx b) {
    const double v = a.v / b.v;
    const double room = std::fabs(b.v) - b.e;
    if (!(room > 0)) return {v, HUGE_VAL};
    return {v, (std::fabs(b.v) * a.e + std::fabs(a.v) * b.e) / (std::fabs(b.v) * room) * (1 + 4 * U) +
                   U * std::fabs(v)};
}
// |sqrt(X) - sqrt(x)| = |X - x| / (sqrt(X) + sqrt(x)) <= e / (sqrt(x - e) + sqrt(x)).
inline Approx approx_sqrt(Approx a) {
    const double v = std::sqrt(std::max(a.v, 0.0));
    if (!(a.v - a.e > 0)) return {v, std::sqrt(std::max(a.v, 0.0) + a.e) * (1 + 4 * U)};
    return {v, a.e / (std::sqrt(a.v - a.e) + v) * (1 + 4 * U) + U * v};
}
// The product of two exact doubles and an exact double times an estimate:
// the operators above applied to ex(a), ex(b) and ex(c), less the terms of
// an exact operand's zero bound.  For finite operands those terms are +0 and
// these give the same value and the same bound, bit for bit; where an
// operand or the product is not finite, both bounds are infinite or NaN, and
// no filter decides a sign from either.
inline Approx exact_product(double a, double b) {
    const double v = a * b;
    return {v, U * std::fabs(v)};
}
inline Approx exact_times(double c, Approx x) {
    const double v = c * x.v;
    return {v, std::fabs(c) * x.e + U * std::fabs(v)};
}
// The same for a sum and the two differences with an exact double, and for
// the square of an estimate (its two equal cross terms summed as one doubled
// term, which rounds to the same double).
inline Approx exact_plus(double a, Approx x) {
    const double v = a + x.v;
    return {v, x.e + U * std::fabs(v)};
}
inline Approx exact_minus(double a, Approx x) {
    const double v = a - x.v;
    return {v, x.e + U * std::fabs(v)};
}
inline Approx minus_exact(Approx x, double a) {
    const double v = x.v - a;
    return {v, x.e + U * std::fabs(v)};
}
inline Approx square(Approx a) {
    const double v = a.v * a.v;
    return {v, 2 * (std::fabs(a.v) * a.e) + a.e * a.e + U * std::fabs(v)};
}

// Values of a fixed expression of exact doubles, each with the sum of the
// magnitudes of the expression's terms: a bound that costs a sum or a
// product per operation where the propagated one above costs four or more,
// for filters that evaluate a long polynomial of the inputs.
//
// Expanded into monomials of its exact inputs (products of inputs, as the
// expression forms them, before any cancellation), an expression evaluated
// in doubles gives sum_i t_i prod_{j <= n_i} (1 + d_ij) with |d_ij| <= u =
// 2^-53, n_i the number of rounded operations that term i passes through: a
// sum or a difference adds one to each term of its operands, a product of a
// term with n roundings and one with m makes terms with n + m + 1.  With
// every n_i <= N the value lies within gamma_N sum_i |t_i| of the exact one,
// gamma_N = N u / (1 - N u).  The same expression with every input replaced
// by its magnitude and every difference by a sum is sum_i |t_i|; evaluated
// in doubles, all its terms non-negative, it comes out at least (1 - u)^N
// times that.  So the value is within gamma_N / (1 - u)^N of the computed
// magnitude, and with the rounding of the bound's own product, below
// N u (1 + 3e-14) times it for N <= 100: N U (1 + 1e-13) is used.  N is
// counted by the types.  A power of two times a value is exact and keeps N;
// grid data never comes near underflow or overflow.
// The value and the magnitude travel as one pair of doubles, each operation
// one operation on both lanes.
using CountedPair = double __attribute__((vector_size(16)));
template <int N>
struct Counted {
    static_assert(N >= 0 && N <= 100, "the bound's factor holds up to 100 roundings");
    static constexpr double kFactor = N * U * (1 + 1e-13);
    CountedPair vm;  // the value, the magnitude
    double v() const { return vm[0]; }
    double m() const { return vm[1]; }
    // The value with its bound, for the propagated operators above.
    Approx approx() const { return {vm[0], kFactor * vm[1]}; }
};
inline Counted<0> exact_input(double v) { return {CountedPair{v, std::fabs(v)}}; }
template <int A, int B>
inline Counted<(A > B ? A : B) + 1> operator+(Counted<A> a, Counted<B> b) {
    return {a.vm + b.vm};
}
// x - y is x + (-y), bit for bit; the magnitudes add.
template <int A, int B>
inline Counted<(A > B ? A : B) + 1> operator-(Counted<A> a, Counted<B> b) {
    return {a.vm + b.vm * CountedPair{-1.0, 1.0}};
}
template <int A, int B>
inline Counted<A + B + 1> operator*(Counted<A> a, Counted<B> b) {
    return {a.vm * b.vm};
}
// A power of two times the value: exact.
template <int A>
inline Counted<A> scaled(double power_of_two, Counted<A> a) {
    return {a.vm * CountedPair{power_of_two, std::fabs(power_of_two)}};
}

inline int sgn(double v) { return (v > 0) - (v < 0); }

}  // namespace exact
}  // namespace merrow1
