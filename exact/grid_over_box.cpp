// The poly-segment grid over a box of data: its margin rules and its builder.
#include "exact/grid_over_box.h"

#include <merrow1/line_arc_seg.h>

#include <algorithm>

namespace merrow1 {
namespace grid {

// Example: box {0, 10, 0, 4} gives an extent of 10.
double larger_extent(const double box[4]) {
    const double w = box[LINE_ARC_SEG_BOX_XMAX] - box[LINE_ARC_SEG_BOX_XMIN];
    const double h = box[LINE_ARC_SEG_BOX_YMAX] - box[LINE_ARC_SEG_BOX_YMIN];
    return std::max(w, h);
}

double margin_for_offset(const double box[4], double offset) {
    // Example: extent 10 and offset 1 give (2 + 10) × 1e-5 + 1 = 1.00012.
    return (2 * offset + larger_extent(box)) * kMarginFraction + offset;
}

double margin_for_implied_offsets(const double box[4], double grow) {
    return kMarginFraction * larger_extent(box) + grow;
}

// A box of no size still gets a margin of 1e-5.
double margin_with_floor(const double box[4]) { return std::max(kMarginFraction * larger_extent(box), kMarginFloor); }

double margin_for_tolerances(const double box[4], double tolerances) {
    return tolerances + kCrossingMarginFraction * larger_extent(box);
}

INT_GRID_MAP_s* create_over_box(CMEM_pool_s* pool, const double box[4], double margin) {
    // z spans 0 to 0, so only x and y set the uniform scale.
    return INT_GRID_MAP__create_uniform(pool, box[LINE_ARC_SEG_BOX_XMIN] - margin, box[LINE_ARC_SEG_BOX_YMIN] - margin,
                                        0.0, box[LINE_ARC_SEG_BOX_XMAX] + margin, box[LINE_ARC_SEG_BOX_YMAX] + margin,
                                        0.0, kBits);
}

}  // namespace grid
}  // namespace merrow1
