// Node helpers shared by the poly-segment modules.
#pragma once

#include "chain/chain_record.h"
#include "internal/ring_nodes.h"
#include <merrow1/poly_seg.h>

#include <utility>
#include <vector>

namespace merrow1 {
namespace poly_seg {

// The piece record of a segment node of a poly: its end point, arc
// parameter and flags.  The node must not be null.
inline LINE_ARC_SEG_s* seg_of(const RING_node_s* node) { return static_cast<LINE_ARC_SEG_s*>(node->main_data); }

// Whether the segment's piece is flagged a dummy (POLY_SEG_FLAG_DUMMY): a
// piece that only connects.
inline bool is_dummy_segment(const RING_node_s* node) { return (seg_of(node)->flags & POLY_SEG_FLAG_DUMMY) != 0; }

inline PNT2_s end_of(const RING_node_s* node) {
    const LINE_ARC_SEG_s* s = seg_of(node);
    return PNT2_s{s->x, s->y};
}

// The nodes of a ring in order, first to last; at most count nodes, so a
// broken link can never make the walk run on.
inline merrow1::RingNodes nodes_of(const RING_header_s* ring) { return merrow1::ring_nodes(ring); }

inline void close_ring(RING_header_s* ring) {
    if (!ring->first) return;
    ring->last->next = ring->first;
    ring->first->previous = ring->last;
}

// Opens a closed ring so that `first` becomes its first node.
inline void open_ring_at(RING_header_s* ring, RING_node_s* first) {
    RING_node_s* last = first->previous;
    ring->first = first;
    ring->last = last;
    first->previous = nullptr;
    last->next = nullptr;
}

// Gives `to` the delete functions that `from` registered for keys `to` lacks,
// so node data moved between polys keeps its owner.
inline void inherit_key_registry(const RING_header_s* from, RING_header_s* to) {
    if (!from || !to || from == to) return;
    for (const RING_key_delete_s* e = from->delete_registry; e; e = e->next) {
        bool found = false;
        RING_ask_key_delete_func(to, e->key, &found);
        if (!found) RING_set_app_data_key(to, e->key, e->delete_fn);
    }
}

// The square of the length below which POLY_SEG_remove_inserts takes an
// inserted connector out: twelve times the tolerance it is given.
inline double short_insert_limit2(double tolerance) { return 144 * tolerance * tolerance; }

// Sign of the area of a closed loop on the grid (counter-clockwise positive):
// piece i runs from starts[i] to its end point.  Exact for the polygon of its
// vertices; 0 when the loop's area cannot be told from zero.
int grid_loop_area_sign(const PNT2_s* starts, const LINE_ARC_SEG_s* const* pieces, int count);

// Whether two circles, the second's centre (dx, dy) from the first's, radii
// ra and rb, are so far from touching that the grid rounding's touch search
// finds no touch between arcs of them within the slack: true only where the
// centres' distance is clearly more than the slack off both the sum and the
// difference of the radii (decided without a root); false leaves the
// question open.
bool circles_far_from_touching(double dx, double dy, double ra, double rb, double slack);

// How the material-side rounding finds the touches between a closed poly's
// own pieces: along the ring where it shows that only neighbours can touch
// (the same touches and the same rounding), or by the sweep over every pair
// of near pieces always.  The third, for tests, rounds along the ring and
// then again as where a touch found so meets on the grid.
enum class TouchSearch { AlongRingWherePossible, Sweep, AlongRingThenAgain };

// The touches that rounding finds between the pieces of a closed poly in
// reals, on a grid of the cell size, as pairs of the pieces' places in the
// ring (the lower first), in order; empty for a poly that is not closed.
// Along the ring (the search being AlongRingWherePossible) and by the sweep,
// tests compare the two; where the walk is refused, the sweep's.
std::vector<std::pair<size_t, size_t>> own_touches(RING_header_s* poly, double cell, TouchSearch search);

}  // namespace poly_seg
}  // namespace merrow1

// Whether a closed poly on its grid is a simple loop, and its turn: 1 (CCW)
// or -1 (CW) when the region sets' intersection of the poly with itself
// would lay no node but its vertices: the exact kernel it uses finds no
// point on any two pieces whose boxes meet but the end two pieces that
// follow each other share, as an end (a meeting the grid puts on that
// vertex).  0 otherwise (a piece of no length, a crossing, a touch, an
// overlap, a poly not closed or not on a grid).  `joints`, an entry for each
// node as the rounding below noted them for the poly unchanged since,
// answers for the neighbours whose entry is set without asking the kernel.
int POLY_SEG_simple_grid_loop_turn(const RING_header_s* poly, const unsigned char* joints = nullptr);

// POLY_SEG_put_to_grid_material_side, noting in `joints` (room for `count`
// entries) which neighbouring pieces an exact filter shows to meet at their
// joint alone on the grid: entry i is set for piece i (node i of the ring,
// first to last) and the piece before it, every other entry cleared.  True
// when it noted: only a closed poly of at most `count` pieces with touches,
// which takes no connector and whose touches need no stepping apart, is
// noted; where its touches are found along the ring, also one that takes
// connectors, when `count` has room for the ring with them (twice the
// pieces always has).
// `ends_read` (room for `count` entries, or null) holds each node's end on
// the grid read back to reals by the map, entry i for node i of the ring as
// given (a connector put in after it takes no entry), where it noted and
// wherever `*ends_written` (when given) comes back true: a closed poly of at
// most `count` pieces that the walk rounded.
bool POLY_SEG_put_to_grid_material_side_noting_joints(RING_header_s* poly, const INT_GRID_MAP_s* map, bool side,
                                                      POLY_SEG_copy_cb_t copy_cb, unsigned char* joints,
                                                      size_t count,
                                                      merrow1::poly_seg::TouchSearch search =
                                                          merrow1::poly_seg::TouchSearch::AlongRingWherePossible,
                                                      PNT2_s* ends_read = nullptr, bool* ends_written = nullptr);
