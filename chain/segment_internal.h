// The tolerances, plane-vector helpers and small readers of segment records
// that the segment primitive, its measures and its intersections share; the
// chain builders make their unit vectors with its unit tolerance too.
#pragma once

#include <merrow1/segment.h>

#include "internal/vec2.h"

#include <quorn/quorn.h>

#include <cmath>

// SEGMENT_intersect_on with every decision of the intersection worker (lines
// parallel and on one line, an arc's circle touching a line or another
// circle, two circles on one centre) taken within the given tolerance, the
// one within which the caller takes points to be one, instead of the host
// length tolerance: two segments closer than the host tolerance but farther
// apart than the caller's are not read as running together or touching,
// where the caller would then place the ends of a shared stretch, or a
// touching point, on segments that do not reach them.
// With `boxes_met` the pair is one a box search found (see
// SEGMENT_intersect_on_boxes_met), and the boxes are not worked out again.
SEGMENT_intersections_t SEGMENT__intersect_on_within(const SEGMENT* segment1, const SEGMENT* segment2,
                                                     double tolerance, INT_POINT* out, bool boxes_met);

// SegmentIntersectOn for callers that read the points alone: the same points,
// whose parameters along the two segments are not worked out (an entry's
// param1 and param2 are not SegmentIntersectOn's).
SEGMENT_intersections_t SEGMENT__intersect_on_points(const SEGMENT* segment1, const SEGMENT* segment2,
                                                     INT_POINT* out);

// SEGMENT_offset of a line segment whose unit direction from start to end
// is given: the one SEGMENT_offset makes of its ends (with the unit
// tolerance), handed over by a caller that holds it already.
int SEGMENT__offset_line_along(const SEGMENT* segment, double d, SIDE side, const double direction[2],
                               SEGMENT* out);

namespace merrow1 {
namespace segment_internal {

using Korvo::Math::Point2;

using merrow1::kPi;
using merrow1::kTwoPi;
// Unit vectors of segments, and those the chain builders make, are made with
// this tolerance: a vector not longer has no direction.
const double kUnitTolerance = 1e-10;

using merrow1::cross;
using merrow1::dist;
using merrow1::dist2;
using merrow1::dot;
using merrow1::norm;
using merrow1::unit;
using merrow1::V2;
using merrow1::v2;

// Writes the vector into a two-double array or a host point.
inline void put(V2 a, double* out) {
    out[0] = a.x;
    out[1] = a.y;
}
inline void put(V2 a, Point2* out) {
    out->x = a.x;
    out->y = a.y;
}

inline V2 start_of(const SEGMENT* s) { return v2(s->start); }
inline V2 end_of(const SEGMENT* s) { return {s->end->x, s->end->y}; }
inline V2 centre_of(const SEGMENT* s) { return {s->end->cx, s->end->cy}; }

inline bool is_known_type(SEGMENT_TYPE t) { return t == SEG_POINT || t == SEG_LINE || t == SEG_ARC; }

// A point at the start, between the ends or at the end (locations 2, 3, 4)
// lies on the segment itself.
inline bool on_segment(LOCATION location) { return location >= 2 && location <= 4; }

// Notes a failed precondition with the reason.  Defined once, beside the
// primitive, so every such note names the primitive's source file and line,
// whichever file of the segment calls it.
void note(const char* reason);

// The note of a vector too short to give a direction: a vector that is not
// finite comes from coordinates that are not, which is not a zero length.
void note_no_direction(V2 v);

}  // namespace segment_internal
}  // namespace merrow1
