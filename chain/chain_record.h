// Module-internal: the readers of the chain and vertex records, written once
// for every module that walks chains (chains, chain operations, offsets,
// poly-segments, the engines).
//
// A chain is a ring of type 1 whose main data is its CHAIN_main_data_s and
// whose nodes carry CHAIN_vertex_data_s records; a list is a ring of type 2
// whose nodes carry chains (or, in some inputs, lists).  The geometry of a
// vertex is its end point (2 doubles) for SEG_POINT and SEG_LINE, a whole
// end_segment for SEG_ARC; the end point is always first.  Beside them: a
// chain's coordinate system, whether a ring is a chain, a ring's segment
// count, where a chain's material lies and its implied offset in force,
// whether an application-data list holds a key, the trace record of a vertex
// with its dummy and blank marks, the source records of a vertex, and the
// record that ties a poly piece to the chain vertex it came from.
#pragma once

#include <merrow1/app_data_keys.h>
#include <merrow1/chain_region.h>
#include <merrow1/chain_source.h>
#include <merrow1/chain_trace.h>
#include <merrow1/chain_types.h>
#include <merrow1/poly_seg.h>
#include <merrow1/segment.h>
#include <velte/cmem.h>
#include <velte/ring.h>

#include <vector>

namespace merrow1 {

// The chain's main data; null for a null chain.
inline CHAIN_main_data_s* main_of(const RING_header_s* chain) {
    return chain ? static_cast<CHAIN_main_data_s*>(chain->main_data) : nullptr;
}

// The chain's coordinate system, in its main data; null for a null chain or
// one without main data.
inline const CSYS* csys_of(const RING_header_s* chain) {
    const CHAIN_main_data_s* data = main_of(chain);
    return data ? &data->csys : nullptr;
}

// A vertex's record; null for a null node.
inline CHAIN_vertex_data_s* vertex_record(const RING_node_s* node) {
    return node ? static_cast<CHAIN_vertex_data_s*>(node->main_data) : nullptr;
}

// The vertex's segment type (SEG_POINT, SEG_LINE or SEG_ARC), held in the
// low bits of its flag word as the type + 1; -1 for a null node or record, or
// a vertex whose type is unset.
inline SEGMENT_TYPE segment_type(const RING_node_s* node) {
    const CHAIN_vertex_data_s* record = vertex_record(node);
    const unsigned bits = record ? record->flags & CHAIN_VERTEX_SEG_TYPE_MASK : 0u;
    return bits == 0 ? -1 : static_cast<SEGMENT_TYPE>(bits) - 1;
}

// Sets the segment type in the record's flag word, its other bits kept: the
// type + 1 for a point, line or arc, 0 (unset) for anything else.
inline void set_segment_type(CHAIN_vertex_data_s* record, SEGMENT_TYPE type) {
    const unsigned bits =
        (type == SEG_POINT || type == SEG_LINE || type == SEG_ARC) ? static_cast<unsigned>(type) + 1 : 0u;
    record->flags = (record->flags & ~static_cast<unsigned>(CHAIN_VERTEX_SEG_TYPE_MASK)) | bits;
}

// The vertex's geometry, its end point first; null for a null node or record.
inline double* point_of(const RING_node_s* node) {
    CHAIN_vertex_data_s* record = vertex_record(node);
    return record ? record->geometry : nullptr;
}

// The vertex's geometry as the end_segment record it is stored as, for code
// that copies, writes, encodes or tests the fields of the record itself.  For
// an arc vertex the whole record is there; for a point or line vertex only
// the end point (x, y).  Measures of an arc (its centre, direction, sweep,
// area or length) read it through SEGMENT_read_arc instead, which takes the
// arc from this record as every consumer sees it: the centre moved onto the
// chord's bisector and a direction the record leaves open decided.
inline end_segment* arc_of(const RING_node_s* node) { return reinterpret_cast<end_segment*>(point_of(node)); }

// Whether an application-data list holds the key, whatever its datum (a mark
// may carry a null datum).
inline bool has_key(const APP_DATA_s* list, APP_DATA_key_t key) {
    for (const APP_DATA_s* entry = list; entry; entry = entry->next)
        if (entry->key == key) return true;
    return false;
}

// The trace record a traced or stocked vertex carries (key
// CHAIN_APP_DATA_TRACE_VERTEX); null for a null node or a vertex without one.
inline CHAIN_trace_vertex_data_s* trace_record(const RING_node_s* node) {
    return node ? static_cast<CHAIN_trace_vertex_data_s*>(
                      APP_DATA__ask_app_data(node->app_data, CHAIN_APP_DATA_TRACE_VERTEX))
                : nullptr;
}
// Whether the vertex's trace record marks the piece ending there as a dummy
// (it only connects) or as blank (an end cap, or another piece that cuts
// nothing); false without a record.
inline bool is_dummy(const RING_node_s* node) {
    const CHAIN_trace_vertex_data_s* r = trace_record(node);
    return r && r->dummy;
}
inline bool is_blank(const RING_node_s* node) {
    const CHAIN_trace_vertex_data_s* r = trace_record(node);
    return r && r->blank;
}

// A ring (chain, poly or list) is closed when its last node links back to its
// first.  False for a null or empty ring.
inline bool is_closed(const RING_header_s* ring) {
    return ring && ring->first && ring->last && ring->last->next == ring->first;
}

// Whether the ring is a chain (ring type 1); false for null.
inline bool is_chain(const RING_header_s* ring) { return ring && ring->type == RING_TYPE_CHAIN; }

// The segments of a ring (chain or poly): one per vertex when it is closed,
// the segment closing it included; one less when it is open, so -1 for an
// empty ring.  The ring must not be null.
inline int segment_count(const RING_header_s* ring) { return is_closed(ring) ? ring->count : ring->count - 1; }

// The segments of a chain as segment_count gives them when it has two
// vertices or more; 0 below two vertices (a lone vertex bounds no segment,
// closed or not) and for null.
inline int segment_count_from_two_vertices(const RING_header_s* chain) {
    return !chain || chain->count < 2 ? 0 : segment_count(chain);
}

// Material on `side` of a loop that runs in `direction` lies inside the
// loop: RIGHT of a CW loop, LEFT of a CCW one.  False when the direction is
// neither CW nor CCW or the side neither RIGHT nor LEFT.
inline bool material_inside(DIRECTION direction, SIDE side) {
    return (direction == CW && side == RIGHT) || (direction == CCW && side == LEFT);
}

// Material on `side` of a loop that runs in `direction` lies outside the
// loop: LEFT of a CW loop, RIGHT of a CCW one.  False, as for
// material_inside, when the direction or the side is unset, so the two are
// not each other's negation.
inline bool material_outside(DIRECTION direction, SIDE side) {
    return (direction == CW && side == LEFT) || (direction == CCW && side == RIGHT);
}

// Whether the chain's stored direction and material side put its material
// inside it (material_inside), whether the chain is closed or open; false
// for a null chain or one without main data.
inline bool material_inside_as_stored(const RING_header_s* chain) {
    const CHAIN_main_data_s* data = main_of(chain);
    return data && material_inside(data->direction, data->material_side);
}

// An island: a closed chain whose stored direction and material side put
// its material inside it (material_inside_as_stored).  False for null, for a
// ring that is not a chain (a list's main data is no chain record), for a
// chain without main data and for an open chain.
inline bool is_island(const RING_header_s* ring) {
    return ring && ring->type == RING_TYPE_CHAIN && is_closed(ring) && material_inside_as_stored(ring);
}

// The chain's implied offset when its flag word holds
// CHAIN_IMPLIED_OFFSET_IN_FORCE, else 0; 0 for a null chain or one without
// main data.
inline double implied_offset_in_force(const RING_header_s* chain) {
    const CHAIN_main_data_s* data = main_of(chain);
    return data && (data->use_implied_offset & CHAIN_IMPLIED_OFFSET_IN_FORCE) ? data->implied_offset : 0.0;
}

// The source records of a vertex, null for a null node or a vertex without
// one: the source chain and vertex it was made from (key
// APP_DATA_SOURCE_VERTEX), and the segment its segment was copied or stocked
// from (key APP_DATA_SOURCE_SEGMENT).
inline CHAIN_source_chain_source_vertex_s* source_vertex_link(const RING_node_s* vertex) {
    return vertex ? static_cast<CHAIN_source_chain_source_vertex_s*>(
                        APP_DATA__ask_app_data(vertex->app_data, APP_DATA_SOURCE_VERTEX))
                  : nullptr;
}
inline CHAIN_source_segment_s* source_segment_link(const RING_node_s* vertex) {
    return vertex ? static_cast<CHAIN_source_segment_s*>(
                        APP_DATA__ask_app_data(vertex->app_data, APP_DATA_SOURCE_SEGMENT))
                  : nullptr;
}

// The source record of a poly piece (key POLY_SEG_KEY_CHAIN_SOURCE): the
// chain and the vertex the piece came from.  Null for a null node or a piece
// without one.
inline CHAIN_app_poly_seg_chain_source_s* piece_source(const RING_node_s* piece) {
    return piece ? static_cast<CHAIN_app_poly_seg_chain_source_s*>(
                       APP_DATA__ask_app_data(piece->app_data, POLY_SEG_KEY_CHAIN_SOURCE))
                 : nullptr;
}

// Calls fn on each chain of a list (nodes without a sub-ring passed over, at
// most node-count nodes from the first), or on the ring itself when it is not
// a list.  Nothing for null.
template <class Fn>
void for_each_chain(RING_header_s* chain_or_list, Fn fn) {
    if (!chain_or_list) return;
    if (chain_or_list->type != RING_TYPE_LIST) {
        fn(chain_or_list);
        return;
    }
    RING_node_s* node = chain_or_list->first;
    for (int i = 0; i < chain_or_list->count && node; ++i, node = node->next)
        if (RING_header_s* chain = RING_ask_node_subring(node)) fn(chain);
}

// Calls fn on a chain (ring type 1), or on every chain of a list (type 2),
// lists inside lists walked too; rings of other types and nodes without a
// sub-ring are passed over.
template <class Fn>
void for_each_chain_nested(RING_header_s* chain_or_list, Fn fn) {
    if (!chain_or_list) return;
    if (chain_or_list->type == RING_TYPE_CHAIN) {
        fn(chain_or_list);
    } else if (chain_or_list->type == RING_TYPE_LIST) {
        RING_node_s* node = chain_or_list->first;
        for (int i = 0; i < chain_or_list->count && node; ++i, node = node->next)
            for_each_chain_nested(RING_ask_node_subring(node), fn);
    }
}

// The chains for_each_chain visits, in order.
inline std::vector<RING_header_s*> chains_of(const RING_header_s* chain_or_list) {
    std::vector<RING_header_s*> chains;
    for_each_chain(const_cast<RING_header_s*>(chain_or_list), [&](RING_header_s* chain) { chains.push_back(chain); });
    return chains;
}

// The first chain for_each_chain visits: the ring itself when it is not a
// list; null for null or a list without chains.
inline RING_header_s* first_chain(const RING_header_s* chain_or_list) {
    if (!chain_or_list || chain_or_list->type != RING_TYPE_LIST) return const_cast<RING_header_s*>(chain_or_list);
    RING_node_s* node = chain_or_list->first;
    for (int i = 0; i < chain_or_list->count && node; ++i, node = node->next)
        if (RING_header_s* chain = RING_ask_node_subring(node)) return chain;
    return nullptr;
}

// Removes the chain's loop-class record (header key CHAIN_APP_DATA_LOOP_CLASS)
// and frees it: the record belongs to the chain that carries it.
inline void delete_loop_class(RING_header_s* chain) {
    void* record = APP_DATA__ask_app_data(chain->app_data, CHAIN_APP_DATA_LOOP_CLASS);
    if (!record) return;
    RING_delete_app_data(chain, CHAIN_APP_DATA_LOOP_CLASS);
    CMEM_private_delete_object(record);
}

// The other material side: RIGHT and LEFT trade places; any other value (0,
// no side yet) stays as it is.
inline SIDE other_side(SIDE side) { return side == RIGHT ? LEFT : side == LEFT ? RIGHT : side; }

// Signed sweep of an arc in its own sense: positive up to a full turn for
// CCW, negative for CW; 0.0 when the centre coincides with an end.  Arcs may
// sweep more than a half circle, so the angle is never folded into 0..pi.
inline double arc_signed_sweep(const SEGMENT& arc) {
    const double sweep = SEGMENT_arc_sweep(&arc);
    return arc.end->direction == CW ? -sweep : sweep;
}

}  // namespace merrow1
