// The grid map's own conversions of one coordinate, inline: the bodies of the
// map's own descriptor slots, and of the readers in exact/ that convert many
// points of a map whose descriptor is the class's own.
#pragma once

#include <merrow1/int_grid_map.h>

namespace merrow1 {

// A coordinate's shifted, scaled position on the grid: (value + offset) x
// scale, and a half unit so that truncation rounds to the nearest grid
// coordinate, halves upward.  On the grid when in [0, INT_GRID_MAP_MAX_POSITION].
inline double grid_position(const INT_GRID_MAP_s* map, double value, int axis) {
    return (value + map->offset[axis]) * map->scale[axis] + 0.5;
}
inline bool on_grid(double position) { return position >= 0 && position <= INT_GRID_MAP_MAX_POSITION; }

// A grid coordinate read back: the exact lattice point grid / scale - offset.
// An axis of zero extent put every coordinate at grid 0, the box minimum;
// reading it back gives that minimum instead of dividing by 0.
inline double grid_to_real(const INT_GRID_MAP_s* map, int grid, int axis) {
    if (map->scale[axis] == 0) return -map->offset[axis];
    return grid / map->scale[axis] - map->offset[axis];
}

// The grid unit along an axis, in units of length.
inline double grid_size(const INT_GRID_MAP_s* map, int axis) { return 1.0 / map->scale[axis]; }

}  // namespace merrow1
