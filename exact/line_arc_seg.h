// The line and arc pieces are part of the public interface; the kernel
// sources include them by this path.
#pragma once

#include <merrow1/line_arc_seg.h>

#include <algorithm>
#include <cmath>

// Grows the box by the point.  A point grown twice leaves the box as the
// first time did (a NaN never enters it).
inline void LINE_ARC_SEG_grow_box(double box[4], double x, double y) {
    box[LINE_ARC_SEG_BOX_XMIN] = std::min(box[LINE_ARC_SEG_BOX_XMIN], x);
    box[LINE_ARC_SEG_BOX_XMAX] = std::max(box[LINE_ARC_SEG_BOX_XMAX], x);
    box[LINE_ARC_SEG_BOX_YMIN] = std::min(box[LINE_ARC_SEG_BOX_YMIN], y);
    box[LINE_ARC_SEG_BOX_YMAX] = std::max(box[LINE_ARC_SEG_BOX_YMAX], y);
}

// Kept inside the library: the grid rounding's own step.
// Moves the arc parameter of an arc on the grid by `steps` units of the
// dyadic grid its re-rounding uses, keeping its ends: positive steps flatten
// the arc (|h| grows), negative ones round it out.  False, with the piece
// unchanged, for a line, or when h would change sign (a half circle can
// only be flattened) or make the arc flatter than the re-rounding keeps arcs.
bool LINE_ARC_SEG_step_rounded_arc(const PNT2_s* start, LINE_ARC_SEG_s* piece, int steps);

// Kept inside the library: the exponent of the arc parameter's dyadic grids,
// trunc(log2 v + 1) for v > 0 with the logarithm taken as log(v) times
// LINE_ARC_SEG__recip_log2, as the exact arithmetic takes it.
double LINE_ARC_SEG__whole_log2_plus_one(double v);

// Kept inside the library: the material-side rounding's two steps with the
// grid points they read already read back to reals by the caller's walk,
// which reads each point once.  LINE_ARC_SEG_put_end_to_grid with the
// piece's start given in reals (null: no start); the arc's re-rounding with
// its new start on the grid and both its ends in reals.
LINE_ARC_SEG_s* LINE_ARC_SEG_put_end_to_grid_read(LINE_ARC_SEG_s* piece, const PNT2_s* start_real, bool side,
                                                  const LINE_ARC_SEG_s* next, const PNT2_s* next_end, bool next_side,
                                                  const INT_GRID_MAP_s* map, CMEM_pool_s* pool,
                                                  const PNT2_s* preferred);
void LINE_ARC_SEG_round_arc_material_side_read(LINE_ARC_SEG_s* arc, const PNT2_s* new_start, const PNT2_s* start_real,
                                               const PNT2_s* end_real, const PNT2_s* old_start, bool side);

// Kept inside the library: a filter for pieces that follow each other in a
// poly.  A line and an arc that meet at a joint (line_first: the line ends
// where the arc starts; else the arc ends where the line starts): true only
// when a double filter proves that the line piece meets the arc's circle at
// the joint alone, so that the two pieces have no other common point; false
// when they may meet again or the filter cannot tell.
bool LINE_ARC_SEG_la_meet_only_at_joint(const LINE_ARC_SEG_s* line, const PNT2_s* line_start,
                                        const LINE_ARC_SEG_s* arc, const PNT2_s* arc_start, bool line_first);

// Kept inside the library: the same filter for two arcs, a ending where b
// starts: true only when a double filter proves that the two meet at that
// joint alone; false when they may meet again (one circle, say) or the
// filter cannot tell.
bool LINE_ARC_SEG_aa_meet_only_at_joint(const LINE_ARC_SEG_s* a, const PNT2_s* a_start, const LINE_ARC_SEG_s* b,
                                        const PNT2_s* b_start);

// A line piece and an arc anywhere: true only when a double filter proves
// that the line through the piece passes the arc's whole circle by, so that
// the two have no common point; false when they may meet or the filter
// cannot tell.
bool LINE_ARC_SEG_la_line_misses_circle(const LINE_ARC_SEG_s* line, const PNT2_s* line_start,
                                        const LINE_ARC_SEG_s* arc, const PNT2_s* arc_start);

// Kept inside the library: an arc's data that the arc kernels and the line
// filter above read, worked out once per arc by LINE_ARC_SEG_read_arc for
// callers that meet one arc with many pieces.  The centre vector from the
// arc's start, cx = fl(d.x/2 - fl(h d.y)) and cy = fl(d.y/2 + fl(h d.x))
// (d the chord, h read as 0 below -1e100), with their terms' magnitudes
// cx_m = |d.x|/2 + |h d.y| and cy_m likewise; the factors kx, ky of the
// power filter's bound; the squared radius cx^2 + cy^2 and the sum
// cx_m^2 + cy_m^2.  The *_read entries take the reading of their arc (or
// arcs) made so; each answers exactly as its plain form does, bit for bit:
// the plain forms make the reading with the same code.
struct LINE_ARC_SEG_arc_reading_s {
    double cx, cx_m, cy, cy_m;
    double kx, ky;
    double r2, m2;
};
void LINE_ARC_SEG_read_arc(const PNT2_s* arc_start, const LINE_ARC_SEG_s* arc, LINE_ARC_SEG_arc_reading_s* out);
// The first test of LINE_ARC_SEG_la_line_misses_circle (its bound argued
// there), in plain doubles, for a line piece with direction (ux, uy) and an
// arc whose start lies at (sx, sy) from the line's start: 1 when the line
// surely passes the arc's circle by, -1 when it surely does not, 0 when the
// test cannot tell (then the whole filter decides).
inline __attribute__((always_inline)) int LINE_ARC_SEG_la_line_misses_circle_first(
    double ux, double uy, double sx, double sy, const LINE_ARC_SEG_arc_reading_s& r) {
    const double wx = sx + r.cx, wy = sy + r.cy;
    const double cross = ux * wy - uy * wx;
    const double u2 = ux * ux + uy * uy;
    const double value = cross * cross - r.r2 * u2;
    const double across = std::fabs(ux) * (std::fabs(sy) + r.cy_m) + std::fabs(uy) * (std::fabs(sx) + r.cx_m);
    const double bound = 2e-15 * (across * across + r.m2 * u2);
    if (value > bound) return 1;
    if (value < -bound) return -1;
    return 0;
}
bool LINE_ARC_SEG_la_line_misses_circle_read(const LINE_ARC_SEG_s* line, const PNT2_s* line_start,
                                             const LINE_ARC_SEG_s* arc, const PNT2_s* arc_start,
                                             const LINE_ARC_SEG_arc_reading_s* arc_reading);
int LINE_ARC_SEG_ixn_la_intersect_read(const LINE_ARC_SEG_s* line, const PNT2_s* line_start,
                                       const LINE_ARC_SEG_s* arc, const PNT2_s* arc_start,
                                       const LINE_ARC_SEG_arc_reading_s* arc_reading, PNT2_s points[2],
                                       int flags[2], int swap);
int LINE_ARC_SEG_ixn_aa_intersect_read(const LINE_ARC_SEG_s* a, const PNT2_s* start_a,
                                       const LINE_ARC_SEG_arc_reading_s* reading_a, const LINE_ARC_SEG_s* b,
                                       const PNT2_s* start_b, const LINE_ARC_SEG_arc_reading_s* reading_b,
                                       PNT2_s points[2], int flags[2]);
