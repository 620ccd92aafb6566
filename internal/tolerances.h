// Tolerances that modules of several folders apply by one rule.  Each is
// the literal the rule gives; the host's tolerances are read from the host.
#pragma once

#include <type_traits>

namespace merrow1 {

// The gap with which the library closes the chains it builds (CHAIN_close):
// ends this close are merged, farther ends get a closing line.
constexpr double kCloseGap = 1e-8;

// ---------------------------------------------------------------------------
// When two points are one.  Three rules, each with its own use, and a fourth
// beside the appenders that it belongs to (coincident_points,
// chain/chain_append_internal.h: a squared distance not above
// CHAIN_COINCIDENT_SQUARED_DISTANCE).  The points are two-double arrays or
// records with x and y members (PNT2_s, end_segment, the host's points, a
// module's vector).  A squared distance is computed as dx * dx + dy * dy,
// which gives the same double whichever point comes first.

// Identical points: the same coordinates, no tolerance.  Points on the
// integer grid of the region booleans, and points copied from one record,
// are compared so.
inline bool identical_points(const double a[2], const double b[2]) { return a[0] == b[0] && a[1] == b[1]; }
template <class P, class = std::enable_if_t<std::is_class<P>::value>>
bool identical_points(const P& a, const P& b) {
    return a.x == b.x && a.y == b.y;
}

// Whether the squared distance of the points, dx * dx + dy * dy, is not above
// the limit: the form of the rules below and of the appenders' coincidence.
inline bool squared_distance_within(const double a[2], const double b[2], double limit) {
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy <= limit;
}
template <class P, class Q, class = std::enable_if_t<std::is_class<P>::value && std::is_class<Q>::value>>
bool squared_distance_within(const P& a, const Q& b, double limit) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= limit;
}

// The same place: a squared distance not above kSamePlaceSquared.  The
// distance is 1e-8, the segment tolerance: points of split chains this close
// share a junction, a point this close to a segment's end lies at that end,
// and parts and places of chains meet when their points are this close.  It
// is given as its square, the literal 1e-16, which is one double below the
// product 1e-8 * 1e-8; code that squares a distance tolerance of its own
// applies that product instead.
constexpr double kSamePlaceSquared = 1e-16;
template <class P, class Q>
bool same_place(const P& a, const Q& b) {
    return squared_distance_within(a, b, kSamePlaceSquared);
}

// Beyond the coincidence distance: a squared distance above
// kBeyondCoincidenceSquared, the literal 6.25e-16, that is 2.5e-8 squared
// without rounding the distance first.  It is one double above
// CHAIN_COINCIDENT_SQUARED_DISTANCE, so points whose squared distance is
// exactly 6.25e-16 are neither coincident nor beyond.  A violation check
// splits a piece at a section end beyond the junction, and a wrap turns its
// reference direction only to a vertex beyond the one it stands at.
constexpr double kBeyondCoincidenceSquared = 6.25e-16;
inline bool beyond_coincidence(const double a[2], const double b[2]) {
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy > kBeyondCoincidenceSquared;
}

// ---------------------------------------------------------------------------
// Chain parameters (vertex index plus the fraction along the next segment)
// that differ by at most kParameterSlack name one place.  It is the slack
// with which places on a chain are equal (POINT_ON_CHAIN_PARAMETER_SLACK of
// PointOnChainEq), so the walks over split pieces and intersection places
// take two parameters as one exactly where the place lists do.
constexpr double kParameterSlack = 1e-8;

}  // namespace merrow1
