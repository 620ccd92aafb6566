// The integer grid the poly-segment booleans, offsets and checks round their
// pieces to: a uniform grid map over the box of the data, grown on every side
// by a margin so that no data lies on the grid's edge.  Every such grid is
// made here, and each rule for its margin is written here once; a query that
// predicts the rounding of a construction asks the same rule and the same
// builder as the construction itself.
//
// A box is {xmin, xmax, ymin, ymax} (the LINE_ARC_SEG_BOX_ index order); its
// extent is the larger of its two sides.
#pragma once

#include <merrow1/int_grid_map.h>
#include <velte/cmem.h>

namespace merrow1 {
namespace grid {

// Bits of the grid over the largest extent.  Grid coordinates are
// non-negative ints, and 2^31 units over the extent (times the map's own
// 1.0000001) is the finest grid whose coordinates still fit one; the exact
// tests of pieces are built for whole numbers below 2^31.
constexpr int kBits = 31;

// The share of the extent every margin rule but the crossing check's adds.
constexpr double kMarginFraction = 1e-5;
// The least margin of margin_with_floor.
constexpr double kMarginFloor = 1e-5;
// The share of the extent the crossing check adds to its tolerances.
constexpr double kCrossingMarginFraction = 1e-8;

// The larger side of the box.
double larger_extent(const double box[4]);

// ---- margin rules ------------------------------------------------------------

// Data that will be offset by up to `offset`: the offset, plus the share of
// the extent the offset data reach, (2 offset + extent) x kMarginFraction +
// offset.  The scaling of polys and sets, and chain/'s prediction of it.
double margin_for_offset(const double box[4], double offset);
// Data that the caller grows by up to its largest implied offset `grow`:
// kMarginFraction x extent + grow, the share taken of the data's own extent.
// The embedding test of a motion in regions.
double margin_for_implied_offsets(const double box[4], double grow);
// Data never offset on this grid: kMarginFraction x extent, and at least
// kMarginFloor, so that a box of no size still gets an extent.  The region-set
// processor.
double margin_with_floor(const double box[4]);
// The crossing check: its `tolerances` (the sum of the chain's and the set's),
// plus kCrossingMarginFraction x extent.
double margin_for_tolerances(const double box[4], double tolerances);

// ---- the builder ------------------------------------------------------------

// The uniform kBits grid map, in the pool, over the box grown by `margin` on
// every side (z of no extent).
INT_GRID_MAP_s* create_over_box(CMEM_pool_s* pool, const double box[4], double margin);

}  // namespace grid
}  // namespace merrow1
