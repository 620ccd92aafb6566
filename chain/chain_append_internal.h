// Declarations shared by the appenders and the readers and conversions that
// build chains vertex by vertex, with the appenders' rule of coincident
// points.
#pragma once

#include <merrow1/chain_build.h>
#include <merrow1/chain_debug.h>
#include <merrow1/chain_types.h>
#include <velte/ring.h>

#include "internal/tolerances.h"

// The sense an appended arc from `start` to the arc's end about its centre
// takes: CCW or CW by the side of the turn from start to end about the centre
// when that is clear, 0 when it is not (a half circle, or an end at the
// centre within the chain's length tolerance).  An arc longer than a half
// circle gets the sense opposite to its own.
int CHAIN__arc_sense_from_ends(const RING_header_s* chain, const double start[2], const end_segment& arc);

// Fits an arc vertex to its start (the previous vertex's point) as the
// appenders do: the direction follows the side of the turn from start to end
// about the centre when that is clear, the radius becomes the distance from
// the centre to the end, and a centre not equidistant from the ends moves
// onto the chord's bisector (on the left for CCW, the right for CW).  Nothing
// for other vertices, a vertex without a previous one, or missing geometry.
void CHAIN__fit_arc_to_start(const RING_header_s* chain, RING_node_s* node);

// ChainAppendVertex of an arc, for a caller that has measured the distance
// of the arc's start (the chain's last point) or of its end from the arc's
// centre already, as std::hypot(x - centre x, y - centre y) of those very
// doubles (or of centre minus point, which hypot takes alike): the fit to
// the start takes the lengths given (null where not measured) instead of
// measuring them again, and the vertex is the one ChainAppendVertex makes.
RING_node_s* CHAIN__append_arc_measured(RING_header_s* chain, const end_segment* end, const double* start_length,
                                        const double* end_length);

namespace merrow1 {

// Coincident points, as the appenders take them: a squared distance not above
// CHAIN_COINCIDENT_SQUARED_DISTANCE, the square of the double 2.5e-8.  The
// appenders merge such points into one vertex, so a builder that would append
// a segment between them leaves it out, and code that moves vertices takes
// them as one by the same rule.  (The finer rules, identical points and the
// same place within 1e-8, are in internal/tolerances.h.)  The points are
// two-double arrays or records with x and y members.
template <class P, class Q>
bool coincident_points(const P& a, const Q& b) {
    return squared_distance_within(a, b, CHAIN_COINCIDENT_SQUARED_DISTANCE);
}

// The debug hand-off of every builder: code 3 with the chain it returns.
inline RING_header_s* hand_off(const char* label, RING_header_s* chain) {
    CHAIN_debug_report(3, label, chain, nullptr);
    return chain;
}

}  // namespace merrow1

// A new vertex after `after` in the chain's pool: a vertex record with the
// segment-type bits of `type`, all else zero, whose geometry is the whole end
// record for an arc and its end point (x, y) for any other type.  Null when
// the pool or the ring refuses it (nothing of it is left behind).  The cached
// box and the arc's fit are the caller's.
RING_node_s* CHAIN__insert_vertex_after(RING_header_s* chain, RING_node_s* after, SEGMENT_TYPE type,
                                        const end_segment& end);
