// Trochoidal tool paths of the earlier builds: loop vertices spread along the
// embedded stretches of a path, tangential loops inserted at them, and nested
// tangential loops about one point.
#include <merrow1/legacy/chain_tangential_loops.h>

#include <merrow1/chain.h>
#include <merrow1/chain_area.h>
#include <merrow1/chain_build.h>
#include <merrow1/chain_create.h>
#include <merrow1/chain_debug.h>
#include <merrow1/chain_from_chain.h>
#include <merrow1/chain_merge.h>
#include <merrow1/chain_part.h>
#include <merrow1/chain_segments.h>
#include <merrow1/chain_source.h>
#include <merrow1/segment.h>

#include "chain/chain_record.h"
#include "engines/chain_walk.h"
#include "internal/check.h"
#include "internal/tolerances.h"

#include <cmath>
#include <vector>

namespace {

// Spacing must be strictly greater than this; spacing_fits rejects anything at or below it.
const double kMinSpacing = 1e-8;
// Upper bound on the chain's total length divided by the spacing, checked in spacing_fits before
// any vertex is inserted.
const double kMaxLoopVertices = 1e6;
// Used twice in fill_stretch: a stretch shorter than this gets no loop vertices, and a
// length/spacing quotient this close to a whole number is taken as that number.
const double kWholeTolerance = 1e-7;
// A chain without its own approximation tolerance (or one below the
// library's closing gap) closes at that gap; loops are appended to the chain
// at the same gap.
using merrow1::kCloseGap;
// Loops of a smaller radius are left out.
constexpr double kSmallestLoopRadius = 1e-6;

// The vertex's embedded-vertex record, or null. It carries the type (loop vertex, stretch start or
// stretch end) and the keep flag, and any record at all makes CHAIN_insert_tangential_loops put a
// loop at the vertex.
CHAIN_embedded_vertex_data_s* embedded_record(const RING_node_s* node) {
    return static_cast<CHAIN_embedded_vertex_data_s*>(
        APP_DATA__ask_app_data(node->app_data, CHAIN_APP_DATA_EMBEDDED_VERTEX));
}

// The per-vertex embedded state, or null. Only clean_up_embedded_states reads these records, and
// it frees all of them.
CHAIN_embedded_state_s* embedded_state(const RING_node_s* node) {
    return static_cast<CHAIN_embedded_state_s*>(APP_DATA__ask_app_data(node->app_data, CHAIN_APP_DATA_EMBEDDED_STATE));
}

// Unlinks and frees the record of the key.
void free_record(RING_node_s* node, APP_DATA_key_t key) {
    // Absent records are a no-op. The link is removed before the memory is freed, so the node
    // never points at a deleted record.
    void* record = APP_DATA__ask_app_data(node->app_data, key);
    if (!record) return;
    APP_DATA__remove_app_data(&node->app_data, key);
    CMEM_private_delete_object(record);
}

bool has_header_key(const RING_header_s* chain, APP_DATA_key_t key) {
    return APP_DATA__ask_app_data(chain->app_data, key) != nullptr;
}

using merrow1::is_closed;
using merrow1::main_of;
using merrow1::point_of;

// The chain's own approximation tolerance is used only when it is set and is at least kCloseGap. A
// tolerance set to half of kCloseGap, or no tolerance, gives kCloseGap.
double closing_tolerance(const RING_header_s* chain) {
    const CHAIN_main_data_s* data = main_of(chain);
    if (data && data->approximation_tolerance_set && data->approximation_tolerance >= kCloseGap)
        return data->approximation_tolerance;
    return kCloseGap;
}

using merrow1::segment_length;

// The chain's vertices in order; the walk is bounded by the node count.
std::vector<RING_node_s*> vertices_of(const RING_header_s* chain) {
    // A closed ring stops when the walk wraps back to first, and an open chain stops at a null
    // next. If count nodes were taken and the walk still stands on a node other than first, the
    // count and the links disagree, and that is reported as an infinite loop.
    std::vector<RING_node_s*> out;
    RING_node_s* node = chain->first;
    for (int i = 0; node && i < chain->count; ++i) {
        out.push_back(node);
        node = node->next;
        if (node == chain->first) return out;
    }
    if (node) MERROW1_INFINITE_LOOP();
    return out;
}

// Makes the node the first of a closed chain, relinking first and last only
// (the chain's cached box stays).
void relink_first(RING_header_s* chain, RING_node_s* node) {
    // Valid only on a closed chain, where the node before the new first is the last one.
    chain->first = node;
    chain->last = node->previous;
}

// Fills the stretch from A to B (B may be A on a closed chain: the whole
// perimeter) with loop vertices at equal lengths.
void fill_stretch(RING_header_s* chain, RING_node_s* a, RING_node_s* b, double spacing,
                  void (*callback)(const RING_header_s*, RING_node_s*)) {
    // The stretch's length and inner vertices (bounded by the node count).
    double length = 0.0;
    // segment_length(chain, node) is the length of the segment ending at node, so the walk sums
    // the segments after A up to and including the one ending at B. It collects the vertices
    // strictly between them. More than count steps, or a null next, means B was never reached.
    std::vector<RING_node_s*> inner;
    RING_node_s* node = a;
    for (int i = 0;; ++i) {
        if (i > chain->count || !node->next) MERROW1_INFINITE_LOOP();
        node = node->next;
        length += segment_length(chain, node);
        if (node == b) break;
        inner.push_back(node);
    }
    // A degenerate stretch loses its start and end markers and gets no loop vertices.
    if (std::fabs(length) < kWholeTolerance) {
        free_record(a, CHAIN_APP_DATA_EMBEDDED_VERTEX);
        free_record(b, CHAIN_APP_DATA_EMBEDDED_VERTEX);
        return;
    }
    // A quotient that is whole within the tolerance counts as that whole
    // number, whichever side of it rounding put the division.
    const double quotient = length / spacing;
    // Example: length 10 with spacing 2.5 gives quotient 4, so n = 4. With spacing 3 the quotient
    // is 3.33, so n = 3 + 1 = 4. The real spacing therefore never exceeds the requested one, and n
    // is at least 1.
    const double nearest = std::round(quotient);
    long n = std::fabs(quotient - nearest) <= kWholeTolerance ? static_cast<long>(nearest)
                                                               : static_cast<long>(quotient) + 1;
    if (n < 1) n = 1;
    // Loop vertices left from an earlier run inside the stretch lose their marks, so the new
    // distribution replaces them. Records of other types stay.
    for (RING_node_s* v : inner) {
        const CHAIN_embedded_vertex_data_s* record = embedded_record(v);
        if (record && record->type == CHAIN_EMBEDDED_LOOP_VERTEX) free_record(v, CHAIN_APP_DATA_EMBEDDED_VERTEX);
    }
    // Walk the segments from A; `done` is the length from A to the start of
    // the segment ending at `node`.
    node = a->next;
    // Points at the segment that ends at `node`, which starts at the distance held in `done` from
    // A.
    double done = 0.0;
    // Each target may pass the original inner vertices and the vertices inserted so far, so this
    // bounds the total advance of the segment walk.
    const long bound = static_cast<long>(inner.size()) + n + 1;
    long steps = 0;
    // The targets are k·length/n for k = 1 to n−1, and the stretch's own ends are never targets.
    // Example: length 10 with n = 4 gives points at 2.5, 5 and 7.5.
    for (long k = 1; k < n; ++k) {
        const double target = static_cast<double>(k) * length / static_cast<double>(n);
        double here = segment_length(chain, node);
        // Advance until the segment ending at `node` reaches the target, but never past B.
        while (done + here < target && node != b) {
            if (++steps > bound) MERROW1_INFINITE_LOOP();
            done += here;
            node = node->next;
            here = segment_length(chain, node);
        }
        SEGMENT segment;
        // A target whose segment cannot be formed, or whose point cannot be evaluated, gets no
        // vertex. Later targets are still placed.
        if (!ChainSegment(chain, node, &segment)) continue;
        // Clamps the distance into the current segment, so rounding can never ask for a point
        // before its start or beyond its end.
        const double along = std::fmin(std::fmax(target - done, 0.0), here);
        double at[2];
        if (!SegmentDistanceFromStart(&segment, along, at)) continue;
        const Korvo::Math::Point2 point{at[0], at[1]};
        bool inserted = false;
        // On insertion the segment ending at `node` now starts at the new vertex, so `done` moves
        // up by `along`. The segment length is read again at the top of the next pass.
        RING_node_s* vertex = CHAIN_insert_vertex(chain, node, &point, callback, &inserted);
        if (!vertex) continue;
        if (inserted) {
            CHAIN_copy_source_seg_app_data(chain, node, vertex);
            done += along;
        }
        // A vertex that already carries a record, such as a stretch marker at the same point,
        // keeps it.
        if (!embedded_record(vertex)) CHAIN_add_embedded_vertex_data(vertex, CHAIN_EMBEDDED_LOOP_VERTEX, chain->pool);
    }
    // For a whole closed perimeter, A itself becomes the n-th loop vertex, so the n loops sit
    // evenly around the chain.
    if (a == b && !embedded_record(a)) CHAIN_add_embedded_vertex_data(a, CHAIN_EMBEDDED_LOOP_VERTEX, chain->pool);
}

// Deletes a vertex; the next vertex of an open chain's deleted start becomes
// the new start point.
void delete_vertex(RING_header_s* chain, RING_node_s* node) {
    // The vertex after an open chain's start becomes its start point, so the chain still begins
    // with a SEG_POINT.
    if (!is_closed(chain) && node == chain->first && node->next) CHAIN_seg_set_type(node->next, SEG_POINT);
    RING_delete_node(chain, node);
}

// Keep marks and removal of the per-vertex embedded states.
void clean_up_embedded_states(RING_header_s* chain) {
    // Nothing happens unless the chain carries embedded marks. On a narrow-embedded chain every
    // embedded record is kept. Otherwise a record is kept only where the state differs from the
    // previous vertex that has a state. Example: states 0, 0, 1, 1, 0 keep the third and fifth
    // vertices.
    if (!has_header_key(chain, CHAIN_APP_DATA_EMBEDDED_MARKS)) return;
    const std::vector<RING_node_s*> vertices = vertices_of(chain);
    if (has_header_key(chain, CHAIN_APP_DATA_NARROW_EMBEDDED)) {
        for (RING_node_s* v : vertices)
            if (CHAIN_embedded_vertex_data_s* record = embedded_record(v)) record->keep = 1;
    } else {
        bool have_state = false;
        int state = 0;
        for (RING_node_s* v : vertices) {
            const CHAIN_embedded_state_s* st = embedded_state(v);
            if (!st) continue;
            if (!have_state) {
                have_state = true;
                state = st->embedded;
                continue;
            }
            if (st->embedded == state) continue;
            state = st->embedded;
            if (CHAIN_embedded_vertex_data_s* record = embedded_record(v)) record->keep = 1;
        }
    }
    // Every state record is then freed. A vertex marked removable is deleted only when it has no
    // embedded record and no keep data. The vertex list was taken before any deletion, so each
    // vertex is visited once.
    bool deleted = false;
    for (RING_node_s* v : vertices) {
        const CHAIN_embedded_state_s* st = embedded_state(v);
        if (!st) continue;
        // Read the byte before the record goes.
        const bool removable = st->removable != 0;
        free_record(v, CHAIN_APP_DATA_EMBEDDED_STATE);
        if (removable && !embedded_record(v) && !APP_DATA__ask_app_data(v->app_data, CHAIN_APP_DATA_EMBEDDED_KEEP)) {
            delete_vertex(chain, v);
            deleted = true;
        }
    }
    // Deletions change the geometry, so the cached box is dropped.
    if (deleted) CHAIN_drop_cached_box(chain);
}

// The loop placement at the vertex: the centre and n.  False when no tangent
// can be formed there.
bool loop_placement(const RING_header_s* chain, const RING_node_s* vertex, double radius, double centre[2],
                    double normal[2]) {
    // The first vertex takes the segment leaving it, because it has no incoming segment on an open
    // chain. Other vertices take the segment ending at them. The normal is the tangent turned by a
    // quarter turn: tangent (1, 0) gives (0, 1) when the material side is RIGHT, and (0, −1)
    // otherwise. The centre lies one radius along that normal.
    SEGMENT segment;
    const bool first = vertex == chain->first;
    if (!(first ? ChainForwardSegment(chain, vertex, &segment) : ChainSegment(chain, vertex, &segment)))
        return false;
    const double* at = point_of(vertex);
    double tangent[2];
    if (!SegmentTangent(&segment, at, tangent)) return false;
    const CHAIN_main_data_s* data = main_of(chain);
    const bool right = data && data->material_side == RIGHT;
    normal[0] = right ? -tangent[1] : tangent[1];
    normal[1] = right ? tangent[0] : -tangent[0];
    centre[0] = at[0] + radius * normal[0];
    centre[1] = at[1] + radius * normal[1];
    return true;
}

// The loop at the vertex as an open chain in the pool (its first node the
// start point at the vertex), or null.
RING_header_s* make_loop(const RING_header_s* chain, const RING_node_s* vertex, double radius, CMEM_pool_s* pool,
                         double centre[2], double normal[2]) {
    // The start vector is −normal, which points from the centre back to the vertex, so the circle
    // starts at the vertex. It runs CCW when the material side is RIGHT and CW otherwise. It is
    // then opened into an open chain.
    if (!loop_placement(chain, vertex, radius, centre, normal)) return nullptr;
    const CHAIN_main_data_s* data = main_of(chain);
    const bool right = data && data->material_side == RIGHT;
    const Korvo::Math::Point2 c{centre[0], centre[1]};
    const Korvo::Math::Vector2 start{-normal[0], -normal[1]};
    RING_header_s* loop =
        CHAIN_create_circle_chain(data ? &data->csys : nullptr, radius, &c, &start, right ? CCW : CW, pool);
    if (loop) CHAIN_open(loop, nullptr);
    return loop;
}

// A spacing that is finite, above 1e-8, and asks for at most 1,000,000 loop
// vertices over the chain's whole length.
bool spacing_fits(const RING_header_s* chain, double spacing) {
    // `!(spacing > kMinSpacing)` also rejects NaN. Example: a total length of 2000 with spacing
    // 0.001 asks for 2,000,000 vertices and is refused.
    if (!chain || !std::isfinite(spacing) || !(spacing > kMinSpacing)) return false;
    double total = 0.0;
    for (RING_node_s* v : vertices_of(chain)) total += segment_length(chain, v);
    return std::isfinite(total) && total / spacing <= kMaxLoopVertices;
}

// Zero, negative, infinite and NaN radii are all refused.
bool valid_radius(double radius) { return std::isfinite(radius) && radius > 0.0; }

// Closes the chain again on every exit when it was closed on entry.
class ReclosingGuard {
public:
    // The destructor also runs during stack unwinding, so a throw between opening and returning
    // still leaves the chain closed.
    ReclosingGuard(RING_header_s* chain, bool closed) : m_chain(chain), m_closed(closed) {}
    ~ReclosingGuard() {
        // Closes at closing_tolerance, and only if the chain is still open.
        if (m_closed && !is_closed(m_chain)) CHAIN_close(m_chain, closing_tolerance(m_chain));
    }
    ReclosingGuard(const ReclosingGuard&) = delete;
    ReclosingGuard& operator=(const ReclosingGuard&) = delete;

private:
    RING_header_s* m_chain;
    bool m_closed;
};

}  // namespace

// Any earlier record on the node is replaced. The new one comes from the pool with keep cleared. A
// null node gives null.
CHAIN_embedded_vertex_data_s* CHAIN_add_embedded_vertex_data(RING_node_s* node, CHAIN_embedded_vertex_type_t type,
                                                             CMEM_pool_s* pool) {
    if (!node) return nullptr;
    free_record(node, CHAIN_APP_DATA_EMBEDDED_VERTEX);
    CHAIN_embedded_vertex_data_s* record = CMEM_NEW(pool, CHAIN_embedded_vertex_data_s);
    record->type = type;
    record->keep = 0;
    APP_DATA__add_data(&node->app_data, record, CHAIN_APP_DATA_EMBEDDED_VERTEX, pool);
    return record;
}

void CHAIN_evenly_distribute_embedded_vertices(RING_header_s* chain, double spacing,
                                               void (*callback)(const RING_header_s*, RING_node_s*)) {
    // An invalid chain or spacing returns without touching the chain.
    MERROW1_REQUIRE(spacing_fits(chain, spacing), "DUE_TO_INVALID_DATA", );
    std::vector<RING_node_s*> vertices = vertices_of(chain);
    if (vertices.empty()) return;
    CHAIN_debug_report(16, "chain before evenly distribute", chain, nullptr);

    // Saved so that a closed chain's first vertex can be restored after the rotation below.
    RING_node_s* entry_first = chain->first;
    const bool closed = is_closed(chain);
    RING_node_s* first_start = nullptr;
    for (RING_node_s* v : vertices) {
        const CHAIN_embedded_vertex_data_s* record = embedded_record(v);
        if (record && record->type == CHAIN_EMBEDDED_STRETCH_START) {
            first_start = v;
            break;
        }
    }
    // A closed chain without a stretch start is one stretch from its first vertex all the way
    // round to itself.
    if (closed && !first_start) {
        fill_stretch(chain, chain->first, chain->first, spacing, callback);
    } else {
        // The ring is rotated so that the scan begins at the first stretch start. This lets a
        // stretch that wraps past the old first vertex be paired in order. A fully embedded chain
        // is not rotated.
        if (closed && !has_header_key(chain, CHAIN_APP_DATA_FULLY_EMBEDDED)) {
            relink_first(chain, first_start);
            vertices = vertices_of(chain);
        }
        // Starts and ends are paired in order. A start inside an open stretch, or an end with no
        // open start, loses its marker, and a trailing start is left unpaired. The scan uses the
        // vertex list taken before filling, so vertices inserted by fill_stretch are never
        // visited.
        RING_node_s* open_start = nullptr;
        for (RING_node_s* v : vertices) {
            const CHAIN_embedded_vertex_data_s* record = embedded_record(v);
            if (!record) continue;
            if (record->type == CHAIN_EMBEDDED_STRETCH_START) {
                if (open_start)
                    free_record(v, CHAIN_APP_DATA_EMBEDDED_VERTEX);
                else
                    open_start = v;
            } else if (record->type == CHAIN_EMBEDDED_STRETCH_END) {
                if (!open_start) {
                    free_record(v, CHAIN_APP_DATA_EMBEDDED_VERTEX);
                } else {
                    fill_stretch(chain, open_start, v, spacing, callback);
                    open_start = nullptr;
                }
            }
        }
    }
    // The rotation is undone so callers see the same first vertex as before.
    if (closed) relink_first(chain, entry_first);
    CHAIN_drop_cached_box(chain);
    // Insertions change the geometry, so the cached box is dropped before the embedded states are
    // settled.
    clean_up_embedded_states(chain);
    if (has_header_key(chain, CHAIN_APP_DATA_EMBEDDED_MARKS) && has_header_key(chain, CHAIN_APP_DATA_NARROW_EMBEDDED))
        CHAIN_debug_report(19, "Chain - narrow embedded", chain, nullptr);
    CHAIN_debug_report(19, "chain - after evenly distribute", chain, nullptr);
}

// A closed chain is opened at its first vertex so that loops can be spliced in as runs of nodes,
// and the guard closes it again on return or throw. The vertex list is taken first, so spliced
// loop nodes are never visited. Every vertex with any embedded record gets a loop.
void CHAIN_insert_tangential_loops(RING_header_s* chain, double radius) {
    MERROW1_REQUIRE(chain, "DUE_TO_INVALID_DATA", );
    MERROW1_REQUIRE(valid_radius(radius), "DUE_TO_INVALID_RADIUS", );
    if (!chain->first) return;
    const bool closed = is_closed(chain);
    if (closed) CHAIN_open(chain, chain->first);
    ReclosingGuard reclose(chain, closed);
    const std::vector<RING_node_s*> vertices = vertices_of(chain);
    for (RING_node_s* v : vertices) {
        if (!embedded_record(v)) continue;
        double centre[2], normal[2];
        RING_header_s* loop = make_loop(chain, v, radius, chain->pool, centre, normal);
        if (!loop) continue;
        // Drop the loop's start point; its arcs follow the vertex.
        RING_delete_node(loop, loop->first);
        RING_node_s* after = v;
        // Each pass moves the loop's current first node after the previously moved one, which
        // keeps the arcs in their order. The pass count is bounded by both node counts.
        for (int i = 0; loop->first && i <= chain->count + loop->count; ++i) {
            RING_node_s* moved = loop->first;
            RING_move_node(loop, moved, chain, after);
            after = moved;
        }
        // Only the now-empty loop header is left to free.
        RING_delete(loop);
    }
    CHAIN_drop_cached_box(chain);
}

RING_header_s* CHAIN_create_tangential_vertex_loop(const RING_header_s* chain, const RING_node_s* vertex,
                                                   double radius, CMEM_pool_s* pool, Korvo::Math::Point2* centre,
                                                   Korvo::Math::Vector2* direction) {
    // The loop is built in the caller's pool. The optional outputs receive its centre and the unit
    // normal from the vertex towards that centre.
    MERROW1_REQUIRE(chain && vertex, "DUE_TO_INVALID_DATA", nullptr);
    MERROW1_REQUIRE(valid_radius(radius), "DUE_TO_INVALID_RADIUS", nullptr);
    double c[2], normal[2];
    RING_header_s* loop = make_loop(chain, vertex, radius, pool, c, normal);
    if (!loop) return nullptr;
    if (centre) *centre = {c[0], c[1]};
    if (direction) *direction = {normal[0], normal[1]};
    return loop;
}

RING_header_s* CHAIN_create_chain_from_tangential_loops(const Korvo::Math::Point2* point,
                                                        const Korvo::Math::Vector2* direction, double largest_radius,
                                                        double smallest_radius, DIRECTION sense, int count,
                                                        const CSYS* csys, CMEM_pool_s* pool) {
    // Builds count + 1 circles that all pass through the point, with centres along the direction,
    // after an initial start point.
    MERROW1_REQUIRE(point && direction && std::isfinite(point->x) && std::isfinite(point->y), "DUE_TO_INVALID_DATA",
                    nullptr);
    const double size = std::hypot(direction->x, direction->y);
    MERROW1_REQUIRE(std::isfinite(size) && size > 0.0, "DUE_TO_INVALID_DATA", nullptr);
    MERROW1_REQUIRE(valid_radius(largest_radius) && std::isfinite(smallest_radius), "DUE_TO_INVALID_DATA", nullptr);
    // The direction is normalised, so each centre lies exactly one radius from the point.
    const double dx = direction->x / size, dy = direction->y / size;
    RING_header_s* chain = CHAIN_create_from_csys(csys, pool);
    end_segment start{point->x, point->y, 0.0, 0.0, 0.0, 0};
    ChainAddVertex(chain, &start, SEG_POINT);
    // If anything throws, the partly built chain is freed before the exception goes on.
    try {
        // k / count is only formed for a positive count.
        for (int k = 0; count > 0 && k <= count; ++k) {
            // Radii rise linearly from smallest to largest. Example: smallest 1, largest 3 and
            // count 2 give radii 1, 2 and 3. A count of zero or less leaves only the start point.
            const double radius = smallest_radius + static_cast<double>(k) / static_cast<double>(count) *
                                                        (largest_radius - smallest_radius);
            // Written as a negated comparison so that a NaN radius is skipped as well as a tiny or
            // negative one.
            if (!(radius >= kSmallestLoopRadius)) continue;
            const Korvo::Math::Point2 centre{point->x + radius * dx, point->y + radius * dy};
            // Pointing back from the centre to the point makes every circle start and end at the
            // point.
            const Korvo::Math::Vector2 back{-dx, -dy};
            RING_header_s* loop = CHAIN_create_circle_chain(csys, radius, &centre, &back, sense, pool);
            if (!loop) continue;
            CHAIN_open(loop, nullptr);
            CHAIN_append_chain_to_chain(chain, loop, kCloseGap);
            RING_delete(loop);
        }
    } catch (...) {
        RING_delete(chain);
        throw;
    }
    return chain;
}

RING_header_s* CHAIN_create_tangential_trochoidal_chain(RING_header_s* chain, double radius, double spacing,
                                                        CHAIN_vertex_source_callback_t callback, CMEM_pool_s* pool) {
    // The input chain itself is modified, since loop vertices are distributed on it before the
    // result is built.
    MERROW1_REQUIRE(spacing_fits(chain, spacing), "DUE_TO_INVALID_DATA", nullptr);
    MERROW1_REQUIRE(valid_radius(radius), "DUE_TO_INVALID_RADIUS", nullptr);
    if (!chain->first) return nullptr;
    RING_header_s* result = CHAIN_create_from_chain(chain, pool);
    RING_header_s* piece = nullptr;
    try {
        CHAIN_evenly_distribute_embedded_vertices(chain, spacing, nullptr);
        const double tolerance = closing_tolerance(chain);
        const bool closed = is_closed(chain);
        double centre[2], normal[2];
        // The loop lambda shares the centre and normal scratch space and appends each loop at the
        // chain's closing tolerance.
        auto append_loop = [&](RING_node_s* v) {
            RING_header_s* loop = make_loop(chain, v, radius, pool, centre, normal);
            if (!loop) return;
            CHAIN_append_chain_to_chain(result, loop, tolerance);
            RING_delete(loop);
        };
        const std::vector<RING_node_s*> vertices = vertices_of(chain);
        if (!closed) {
            // vertices is non-empty here because chain->first is non-null.
            end_segment start{point_of(vertices[0])[0], point_of(vertices[0])[1], 0.0, 0.0, 0.0, 0};
            ChainAddVertex(result, &start, SEG_POINT);
            if (embedded_record(vertices[0])) append_loop(vertices[0]);
        }
        // Each piece runs from the previous vertex to the next one; a closed
        // chain's last piece ends at its first vertex.
        const size_t n = vertices.size();
        // An open chain with n vertices gives n − 1 pieces, and a closed one gives n. Example: a
        // closed chain of 4 gives pieces 0→1, 1→2, 2→3 and 3→0, so the loop at vertex 0 comes
        // last.
        for (size_t i = 1; i <= (closed ? n : n - 1); ++i) {
            RING_node_s* from = vertices[i - 1];
            RING_node_s* to = vertices[i % n];
            POINT_ON_CHAIN_s a{}, b{};
            PART_OF_CHAIN_s part{};
            // A piece whose ends or part cannot be formed is skipped. The loop at its end vertex
            // is then skipped too.
            if (!PointOnChainCreate(chain, from, 0, point_of(from), &a) ||
                !PointOnChainCreate(chain, to, 0, point_of(to), &b) || !CreatePartOfChain(&part, &a, &b))
                continue;
            // Held in `piece` so that the handler can free it if the merge or the append throws.
            piece = CHAIN_create_from_chain(chain, pool);
            ChainMerge(piece, &part, 0, callback);
            CHAIN_append_chain_to_chain(result, piece, tolerance);
            RING_delete(piece);
            piece = nullptr;
            if (embedded_record(to)) append_loop(to);
        }
        // The finished result is closed at the same tolerance used to append the pieces and loops.
        if (closed) CHAIN_close(result, tolerance);
    } catch (...) {
        if (piece) RING_delete(piece);
        RING_delete(result);
        throw;
    }
    return result;
}
