// Debug displays of chains through the host's temporary display.
#include <merrow1/chain_display.h>

#include "chain/chain_record.h"
#include "internal/check.h"
#include "internal/scratch_pool.h"

#include <merrow1/app_data_keys.h>
#include <merrow1/chain.h>
#include <merrow1/chain_edit.h>
#include <merrow1/chain_create.h>
#include <merrow1/chain_from_chain.h>
#include <merrow1/chain_poly_seg.h>
#include <merrow1/chain_region.h>
#include <merrow1/chain_split.h>
#include <merrow1/chain_segments.h>
#include <merrow1/segment.h>
#include <merrow1/segment_intersection.h>
// Upward call: the offset box is drawn from an offset made by the offset
// family of the offsets subsystem.
#include <merrow1/chain_offset.h>
#include <glimra/display.h>
#include <glimra/region.h>
#include <glimra/symbols.h>
#include <glimra/views.h>
#include <pellam/mchn_font.h>

#include <cmath>
#include <vector>

namespace {

using merrow1::is_closed;
using merrow1::segment_count;
using merrow1::main_of;
using merrow1::point_of;

// Draws debug pictures of chains through the host's temporary display: vertices, points, segments,
// whole chains, boxes, arc radii, split data, regions and filled region sets. Each drawing maps
// chain-local 2D points to 3D through the chain's CSYS before handing them to the DSS_TEMP
// routines. Whole-chain drawings walk segments through each_segment, where a callback may change
// colour and font per vertex. Drawings that need built geometry (boxes, offsets, split chains,
// parts, filled regions) build it in a ScratchPool inside run_converting, so the temporary chains
// live only for that call. The view number is cast straight to a tag, except where -1 or -3 is
// handled specially.
tag_t view_tag(int view) { return static_cast<tag_t>(view); }

// The absolute position of a point of the chain's coordinates.
void map_point(const CSYS& csys, const double p[2], double out[3]) {
    // out is origin + p[0] * matrix[0..2] + p[1] * matrix[3..5], so the point lies in the plane of
    // the first two matrix rows. Example: origin (10, 0, 5), rows (1, 0, 0) and (0, 1, 0), p = (2,
    // 3) gives (12, 3, 5).
    for (int k = 0; k < 3; ++k) out[k] = csys.origin[k] + p[0] * csys.matrix[k] + p[1] * csys.matrix[3 + k];
}

// Draws nothing for a chain without main data or a null point; otherwise one marker at the mapped
// point.
void marker_at(const RING_header_s* chain, const double p[2], int view, int colour, int marker) {
    const CHAIN_main_data_s* data = main_of(chain);
    if (!data || !p) return;
    double point[3];
    map_point(data->csys, p, point);
    DSS_TEMP_display_markers(view_tag(view), marker, colour, 3, 1, point);
}

// A polyline through points of the chain's coordinates.
void polyline_through(const RING_header_s* chain, const double points[][2], int count, int view, int colour,
                      int font, int width) {
    const CHAIN_main_data_s* data = main_of(chain);
    // Fewer than two points draws nothing; mapped holds count * 3 doubles, which map_point fills
    // in place.
    if (!data || count < 2) return;
    std::vector<double> mapped(3 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) map_point(data->csys, points[i], mapped.data() + 3 * i);
    DSS_TEMP_display_polyline(view_tag(view), colour, font, width, 3, count, mapped.data());
}

void line_between(const RING_header_s* chain, const double a[2], const double b[2], int view, int colour, int font,
                  int width) {
    // Copies the two points into a 2x2 array so the array-of-pairs form of polyline_through can be
    // reused.
    const double points[2][2] = {{a[0], a[1]}, {b[0], b[1]}};
    polyline_through(chain, points, 2, view, colour, font, width);
}

// The arc segment ending at the vertex, or false.
bool backward_arc(const RING_header_s* chain, const RING_node_s* vertex, SEGMENT* segment) {
    // The segment is the one ending at vertex, and ChainSegment must return 1; the short-circuit
    // order checks the chain's main data before ChainSegment is called.
    return chain && vertex && main_of(chain) && ChainSegment(chain, vertex, segment) == 1 && segment->type == SEG_ARC;
}

// The middle of a segment; an arc's by its own sweep, which may pass a half
// circle.
bool middle_of(const SEGMENT& segment, double out[2]) {
    // Non-arcs use SegmentMidPoint. For an arc the point is at the start angle plus half the
    // signed sweep, at the start's radius. Example: centre (0, 0), start (1, 0), sweep +pi gives
    // angle pi/2 and the point (0, 1).
    if (segment.type != SEG_ARC) return SegmentMidPoint(&segment, out) != 0;
    const double sweep = merrow1::arc_signed_sweep(segment);
    // An arc's centre is read from segment.end, as are its end coordinates.
    const double cx = segment.end->cx, cy = segment.end->cy;
    const double r = std::hypot(segment.start[0] - cx, segment.start[1] - cy);
    const double a = std::atan2(segment.start[1] - cy, segment.start[0] - cx) + 0.5 * sweep;
    out[0] = cx + r * std::cos(a);
    out[1] = cy + r * std::sin(a);
    return true;
}

// Chooses which point of the arc the radius line runs to from the centre.
enum class Radius { start, end, middle };

void radius_line(const RING_header_s* chain, const RING_node_s* vertex, Radius which, int view, int colour, int font,
                 int width) {
    SEGMENT segment;
    // Only arc segments draw; p starts at the arc's end point and is replaced for start or middle.
    if (!backward_arc(chain, vertex, &segment)) return;
    const double centre[2] = {segment.end->cx, segment.end->cy};
    double p[2] = {segment.end->x, segment.end->y};
    if (which == Radius::start) {
        p[0] = segment.start[0], p[1] = segment.start[1];
    } else if (which == Radius::middle && !middle_of(segment, p)) {
        return;
    }
    line_between(chain, centre, p, view, colour, font, width);
}

// Each segment of the chain with the colour and font the callback leaves for
// it, and whether it is the point of a one-vertex chain (which the segment
// drawers show only when told to).  A closed chain's closing segment is the
// one ending at its first vertex and comes last.
template <class Draw>
void each_segment(const RING_header_s* chain, int colour, int font, CHAIN_display_callback_t callback, void* data,
                  Draw draw) {
    // A one-vertex chain has no segment between vertices: the callback is asked for the first
    // vertex, and a segment is drawn only if it is a point, with point flag 1.
    SEGMENT segment = {};
    if (chain->count == 1) {
        int c = colour, f = font;
        if (callback) callback(chain, chain->first, data, &c, &f);
        ChainSegment(chain, chain->first, &segment);
        if (segment.type == SEG_POINT) draw(segment, c, f, 1);
        return;
    }
    // Segments are keyed by the vertex they end at, so the walk starts at the second vertex and
    // stops after segment_count steps or a null link. Example: an open chain v1..v4 with
    // segment_count 3 visits v2, v3 and v4.
    const int segments = segment_count(chain);
    const RING_node_s* node = chain->first->next;
    for (int i = 0; i < segments && node; ++i, node = node->next) {
        // c and f are reset for each segment, so a callback's change applies only to that segment.
        int c = colour, f = font;
        if (callback) callback(chain, node, data, &c, &f);
        // A segment that ChainSegment cannot give is skipped, not drawn.
        if (ChainSegment(chain, node, &segment) == 1) draw(segment, c, f, 0);
    }
}

// The axis of the chain's cached box, else the default (0, 1).
Korvo::Math::Vector2 box_axis(const RING_header_s* chain) {
    // Only a box already cached on the chain is used; none is computed here.
    if (const CHAIN_BOX_s* box = CHAIN_ask_cached_box(chain)) return {box->direction[0], box->direction[1]};
    return {0.0, 1.0};
}

// The corners of a box along the axis a: s a + t (a.y, -a.x) for (s, t) in
// (s0, t0), (s0, t1), (s1, t1), (s1, t0), the order of the box rectangle.
void box_corners(const Korvo::Math::Vector2& a, double s0, double s1, double t0, double t1, double out[][2]) {
    // Example: a = (0, 1), s from 0 to 2, t from -1 to 1: corner (s0, t0) gives (-1, 0) and (s1,
    // t1) gives (1, 2).
    const double st[4][2] = {{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
    for (int i = 0; i < 4; ++i) {
        out[i][0] = st[i][0] * a.x + st[i][1] * a.y;
        out[i][1] = st[i][0] * a.y - st[i][1] * a.x;
    }
}


}  // namespace

void CHAIN_display_vertex(const RING_header_s* chain, const RING_node_s* vertex, int view, int colour, int marker) {
    // Both chain and vertex must be non-null; the marker goes at the vertex's own point.
    if (!chain || !vertex) return;
    marker_at(chain, point_of(vertex), view, colour, marker);
}

void CHAIN_display_basic_vertex(const RING_header_s* chain, const RING_node_s* vertex, int colour) {
    // Uses view -1 and marker 3.
    CHAIN_display_vertex(chain, vertex, -1, colour, 3);
}

void CHAIN_display_all_vertices(const RING_header_s* chain, int view, int colour, int marker) {
    if (!chain) return;
    const RING_node_s* node = chain->first;
    // The walk stops after count vertices or a null link, so a ring whose last node links back is
    // visited once.
    for (int i = 0; i < chain->count && node; ++i, node = node->next)
        CHAIN_display_vertex(chain, node, view, colour, marker);
}

void CHAIN_display_point(const RING_header_s* chain, const double point[2], int view, int colour, int marker) {
    marker_at(chain, point, view, colour, marker);
}

void CHAIN_display_point_on_chain(const POINT_ON_CHAIN_s* point, int view, int colour, int marker) {
    if (!point) return;
    CHAIN_display_point(point->chain, point->point, view, colour, marker);
}

void CHAIN_display_point_with_text(const RING_header_s* chain, const double point[2], int marker, int colour,
                                   const char* text) {
    // The marker and the text both need main data and a point; a null text gives only the marker,
    // and both are drawn in view -1.
    const CHAIN_main_data_s* data = main_of(chain);
    if (!data || !point) return;
    CHAIN_display_point(chain, point, -1, colour, marker);
    if (!text) return;
    double at[3];
    map_point(data->csys, point, at);
    DSS_TEMP_display_text(view_tag(-1), colour, at, text);
}

void CHAIN_display_csys_of_chain(const RING_header_s* chain, int view, int colour, const char* label, double size) {
    const CHAIN_main_data_s* data = main_of(chain);
    if (!data || !label) return;
    // Views -1 and -3 go to the active view sequence's tag; any other value is cast. Only the
    // label's first character is passed, and a null label draws nothing.
    const tag_t tag = view == -1 || view == -3 ? DISPLAY_ask_tag_of_active_vseq() : view_tag(view);
    DSS_TEMP_display_csys(tag, colour, data->csys.origin, data->csys.matrix, size, label[0]);
}

void CHAIN_display_backward_segment(const RING_header_s* chain, const RING_node_s* vertex, int view, int colour,
                                    int font, int width, int flag) {
    const CHAIN_main_data_s* data = main_of(chain);
    SEGMENT segment;
    // Draws the segment ending at vertex in the chain's CSYS, and nothing if ChainSegment does not
    // return 1.
    if (!data || !vertex || ChainSegment(chain, vertex, &segment) != 1) return;
    SEGMENT_display_segment(&segment, &data->csys, colour, font, width, flag, view_tag(view));
}

void CHAIN_display_basic_backward_segment(const RING_header_s* chain, const RING_node_s* vertex, int colour) {
    // Uses view -1, font 1, width 1 and flag 1.
    CHAIN_display_backward_segment(chain, vertex, -1, colour, 1, 1, 1);
}

void CHAIN_display_chain(const RING_header_s* chain, int view, int colour, int font, int width,
                         CHAIN_display_callback_t callback, void* data) {
    const CHAIN_main_data_s* main = main_of(chain);
    if (!main || !chain->first) return;
    // point_flag is 1 only for a one-vertex chain whose segment is a point, and 0 for every
    // segment of a longer chain.
    each_segment(chain, colour, font, callback, data, [&](const SEGMENT& segment, int c, int f, int point_flag) {
        SEGMENT_display_segment(&segment, &main->csys, c, f, width, point_flag, view_tag(view));
    });
    cg009();
}

void CHAIN_display_all_chains(const RING_header_s* list, int view, int colour, int font, int width) {
    // Only a list is drawn: each node's subring in turn, with no callback.
    if (!list || list->type != RING_TYPE_LIST) return;
    const RING_node_s* node = list->first;
    for (int i = 0; i < list->count && node; ++i, node = node->next)
        CHAIN_display_chain(RING_ask_node_subring(node), view, colour, font, width, nullptr, nullptr);
}

void CHAIN_display_basic_chain(const RING_header_s* chain, int projection, int colour) {
    // A nonzero projection draws projected with no direction, a and b of 0.001 and marker 0; zero
    // draws flat in view -1.
    if (projection)
        CHAIN_display_projected_chain(chain, nullptr, 0.001, 0.001, colour, 1, 1, 0, nullptr, nullptr);
    else
        CHAIN_display_chain(chain, -1, colour, 1, 1, nullptr, nullptr);
}

void CHAIN_display_projected_segment(const RING_header_s* chain, const RING_node_s* vertex,
                                     const double projection[3], double a, double b, int colour, int font,
                                     int width, int marker) {
    const CHAIN_main_data_s* main = main_of(chain);
    SEGMENT segment;
    // The projected drawing also gets the chain's material side from its main data.
    if (!main || !vertex || ChainSegment(chain, vertex, &segment) != 1) return;
    SEGMENT_display_projected_segment(&segment, &main->csys, projection, main->material_side, a, b, colour, font,
                                      width, marker);
}

void CHAIN_display_projected_chain(const RING_header_s* chain, const double projection[3], double a, double b,
                                   int colour, int font, int width, int marker, CHAIN_display_callback_t callback,
                                   void* data) {
    const CHAIN_main_data_s* main = main_of(chain);
    if (!main || !chain->first) return;
    // The point flag from each_segment is ignored here; every segment is drawn with the same
    // marker.
    each_segment(chain, colour, font, callback, data, [&](const SEGMENT& segment, int c, int f, int) {
        SEGMENT_display_projected_segment(&segment, &main->csys, projection, main->material_side, a, b, c, f, width,
                                          marker);
    });
}

void CHAIN_display_segment_box(const RING_header_s* chain, const RING_node_s* vertex, int view, int colour,
                               int font, int width) {
    SEGMENT segment;
    // The box is computed afresh around one segment, along the chain's cached axis or (0, 1), and
    // the chain's cache is not touched.
    if (!main_of(chain) || !vertex || ChainSegment(chain, vertex, &segment) != 1) return;
    const Korvo::Math::Vector2 axis = box_axis(chain);
    BOX2_t box{};
    SEGMENT_calc_max_min_box(&segment, &axis, &box);
    double corners[5][2];
    box_corners(axis, box.min_along, box.max_along, box.min_normal, box.max_normal, corners);
    // A fifth point repeats the first corner, so the polyline closes the rectangle.
    corners[4][0] = corners[0][0], corners[4][1] = corners[0][1];
    polyline_through(chain, corners, 5, view, colour, font, width);
}

void CHAIN_display_chain_box(const RING_header_s* chain, int view, int colour, int font, int width,
                             int vertex_marker, int point_marker) {
    // A chain with no first vertex draws nothing.
    if (!chain || !chain->first) return;
    // The box is made on a copy: making it on the chain would store a new
    // cached box there.
    const Korvo::Math::Vector2 axis = box_axis(chain);
    merrow1::ScratchPool pool("CHAIN-CHAIN_display_chain_box", __FILE__, __LINE__);
    merrow1::run_converting([&] {
        RING_header_s* copy = CHAIN_copy_no_link(chain, pool, nullptr);
        if (!copy) return;
        RING_header_s* rectangle = CHAIN_create_max_min_box_of_chain(copy, &axis, pool);
        // The box is read from the copy, where the creation call stores it; a missing copy,
        // rectangle or box draws nothing.
        const CHAIN_BOX_s* box = CHAIN_ask_cached_box(copy);
        if (!rectangle || !box) return;
        CHAIN_display_chain(rectangle, view, colour, font, width, nullptr, nullptr);
        // The rectangle's own vertices get vertex_marker, then the corners recomputed from the
        // cached box get point_marker, mapped through the rectangle's CSYS.
        CHAIN_display_all_vertices(rectangle, view, colour, vertex_marker);
        const Korvo::Math::Vector2 along = {box->direction[0], box->direction[1]};
        double corners[4][2];
        box_corners(along, box->min_along, box->max_along, box->min_normal, box->max_normal, corners);
        for (const auto& corner : corners) marker_at(rectangle, corner, view, colour, point_marker);
    });
}

void CHAIN_display_offset_chain_box(const RING_header_s* chain, double distance, int colour) {
    if (!chain || !chain->first) return;
    const Korvo::Math::Vector2 axis = box_axis(chain);
    merrow1::ScratchPool pool("CHAIN__display_offset_chain_box", __FILE__, __LINE__);
    merrow1::run_converting([&] {
        // The box of a copy, so the chain keeps its cached box as it was.
        RING_header_s* copy = CHAIN_copy_no_link(chain, pool, nullptr);
        // If the copy fails, no rectangle is made and nothing is drawn.
        RING_header_s* rectangle = copy ? CHAIN_create_max_min_box_of_chain(copy, &axis, pool) : nullptr;
        if (!rectangle) return;
        // The rectangle run there and back, so that its offset lies on both
        // sides of the box outline whatever its material side and sense.
        ChainOpen(rectangle);
        CHAIN_create_closed_from_open(rectangle);
        // Upward call into the offset family.
        RING_header_s* offsets =
            CHAIN_offset(rectangle, distance, ADD_ARC, 0, nullptr, nullptr, nullptr, pool, nullptr);
        // A null offset list draws nothing; each offset chain is drawn in view -3 with font 1 and
        // width 1.
        if (offsets) CHAIN_display_all_chains(offsets, -3, colour, 1, 1);
    });
}

void CHAIN_display_chord_of_arc_seg(const RING_header_s* chain, const RING_node_s* vertex, int view, int colour,
                                    int font, int width) {
    SEGMENT segment;
    if (!backward_arc(chain, vertex, &segment)) return;
    // The chord joins the arc's start and end points, and only arc segments draw.
    const double end[2] = {segment.end->x, segment.end->y};
    line_between(chain, segment.start, end, view, colour, font, width);
}

void CHAIN_display_bseg_start_radius(const RING_header_s* chain, const RING_node_s* vertex, int view, int colour,
                                     int font, int width) {
    radius_line(chain, vertex, Radius::start, view, colour, font, width);
}

void CHAIN_display_bseg_end_radius(const RING_header_s* chain, const RING_node_s* vertex, int view, int colour,
                                   int font, int width) {
    radius_line(chain, vertex, Radius::end, view, colour, font, width);
}

void CHAIN_display_bseg_mid_radius(const RING_header_s* chain, const RING_node_s* vertex, int view, int colour,
                                   int font, int width) {
    radius_line(chain, vertex, Radius::middle, view, colour, font, width);
}

void CHAIN_display_backward_center(const RING_header_s* chain, const RING_node_s* vertex, int view, int colour,
                                   int marker) {
    SEGMENT segment;
    // Marker 0 draws nothing; only an arc ending at vertex has a centre to mark.
    if (marker == 0 || !backward_arc(chain, vertex, &segment)) return;
    const double centre[2] = {segment.end->cx, segment.end->cy};
    marker_at(chain, centre, view, colour, marker);
}

void CHAIN_display_segment_mid_point(const RING_header_s* chain, const RING_node_s* vertex, int view, int colour,
                                     int marker) {
    SEGMENT segment;
    // Marker 0 draws nothing; any segment type is accepted, with an arc's middle taken along its
    // own sweep.
    if (marker == 0 || !chain || !vertex || ChainSegment(chain, vertex, &segment) != 1) return;
    double mid[2];
    if (!middle_of(segment, mid)) return;
    marker_at(chain, mid, view, colour, marker);
}

void CHAIN_display_all_split_vertices(const RING_header_s* chain_or_list, int marker, int colour) {
    if (!chain_or_list) return;
    // A list recurses into each member, so nested lists are walked to their chains.
    if (chain_or_list->type == RING_TYPE_LIST) {
        const RING_node_s* node = chain_or_list->first;
        for (int i = 0; i < chain_or_list->count && node; ++i, node = node->next)
            CHAIN_display_all_split_vertices(RING_ask_node_subring(node), marker, colour);
        return;
    }
    const RING_node_s* node = chain_or_list->first;
    // Only vertices carrying APP_DATA_SPLIT_VERTEX_SOURCE app data are marked, in view -1.
    for (int i = 0; i < chain_or_list->count && node; ++i, node = node->next)
        if (APP_DATA__ask_app_data(node->app_data, APP_DATA_SPLIT_VERTEX_SOURCE))
            CHAIN_display_vertex(chain_or_list, node, -1, colour, marker);
}

void CHAIN_display_splitpoint(const RING_node_s* junction, int view, int colour, int marker) {
    // The junction's subring holds a SPLIT_JUNCTION_s as main data with the point, and its first
    // node holds a SPLIT_CHAIN_s whose piece leads to the chain whose CSYS maps that point. Any
    // missing link draws nothing.
    const RING_header_s* ends = junction ? RING_ask_node_subring(junction) : nullptr;
    if (!ends || !ends->first || !ends->main_data) return;
    const auto* end = static_cast<const SPLIT_CHAIN_s*>(ends->first->main_data);
    if (!end || !end->piece || !end->piece->start) return;
    marker_at(end->piece->start->chain, static_cast<const SPLIT_JUNCTION_s*>(ends->main_data)->point, view, colour,
              marker);
}

void CHAIN_display_splitchain(const RING_node_s* split_chain, int view, int colour, int font, int width) {
    if (!split_chain) return;
    merrow1::ScratchPool pool("CHAIN_display_splitchain", __FILE__, __LINE__);
    merrow1::run_converting([&] {
        // The split chain is turned into a temporary chain in the pool, which lives only until
        // this call returns.
        const RING_header_s* chain = CHAIN_create_splitchain_chain(split_chain, pool, nullptr);
        CHAIN_display_chain(chain, view, colour, font, width, nullptr, nullptr);
    });
}

void CHAIN_display_part_of_chain(const PART_OF_CHAIN_s* part, int colour) {
    if (!part) return;
    merrow1::ScratchPool pool("CHAIN-display_part_of_chain-pool", __FILE__, __LINE__);
    merrow1::run_converting([&] {
        RING_header_s* chain = CHAIN_create_empty_chain(nullptr, pool);
        // The part is copied into an empty pool chain and drawn flat only when PartOfChainToChain
        // returns 1.
        if (chain && PartOfChainToChain(part, chain) == 1) CHAIN_display_basic_chain(chain, 0, colour);
    });
}

namespace {

// Where the material-side arrow stands and where it points, in the chain's
// coordinates: at the first vertex along the start tangent of the first
// segment, or midway between the first two vertex points along their chord
// when the first vertex is a line; turned a quarter left for LEFT, right for
// RIGHT.  False when the chain has no first segment.
bool material_arrow(const RING_header_s* chain, double at[2], double direction[2]) {
    SEGMENT segment;
    // At least two vertices and a forward segment from the first vertex are needed.
    if (chain->count < 2 || ChainForwardSegment(chain, chain->first, &segment) != 1) return false;
    const double* p = point_of(chain->first);
    const double* q = point_of(chain->first->next);
    double tangent[2];
    // For a line the arrow stands at the chord's midpoint along the unit chord; a zero or NaN
    // length returns false.
    if (CHAIN_seg_ask_type(chain->first) == SEG_LINE) {
        at[0] = 0.5 * (p[0] + q[0]), at[1] = 0.5 * (p[1] + q[1]);
        const double length = std::hypot(q[0] - p[0], q[1] - p[1]);
        if (!(length > 0.0)) return false;
        tangent[0] = (q[0] - p[0]) / length, tangent[1] = (q[1] - p[1]) / length;
    } else {
        at[0] = p[0], at[1] = p[1];
        // For other types the arrow stands at the first vertex along the segment's tangent there.
        if (!SegmentTangent(&segment, p, tangent)) return false;
    }
    const SIDE side = main_of(chain)->material_side;
    // LEFT turns the tangent (tx, ty) to (-ty, tx) and RIGHT to (ty, -tx); any other side keeps
    // the tangent. Example: tangent (1, 0) gives (0, 1) for LEFT and (0, -1) for RIGHT.
    direction[0] = side == LEFT ? -tangent[1] : side == RIGHT ? tangent[1] : tangent[0];
    direction[1] = side == LEFT ? tangent[0] : side == RIGHT ? -tangent[0] : tangent[1];
    return true;
}

void display_material_arrow(const RING_header_s* chain, int colour) {
    double at[2], direction[2];
    if (!material_arrow(chain, at, direction)) return;
    const CSYS& csys = main_of(chain)->csys;
    double point[3], vector[3];
    map_point(csys, at, point);
    // The direction is mapped as a vector: the matrix rows only, with no origin added.
    for (int k = 0; k < 3; ++k) vector[k] = direction[0] * csys.matrix[k] + direction[1] * csys.matrix[3 + k];
    DSS_TEMP_display_coneheads(view_tag(-1), colour, 1, point, vector, 0.3, 0.5, 0.025);
}

}  // namespace

void CHAIN_display_region(const RING_header_s* chain, const Korvo::Math::Point3* projection, int colour) {
    // Uses font 1 and width 1.
    CHAIN_display_region(chain, projection, colour, 1, 1);
}

void CHAIN_display_region(const RING_header_s* chain, const Korvo::Math::Point3* projection, int colour, int font,
                          int width) {
    if (!main_of(chain) || !chain->first) return;
    if (projection) {
        const double along[3] = {projection->x, projection->y, projection->z};
        // MCHN_get_segment_font is the callback in both branches, so each segment's font comes
        // from it; the material arrow is drawn afterwards in either case.
        CHAIN_display_projected_chain(chain, along, 0.001, 0.001, colour, font, width, 0, MCHN_get_segment_font,
                                      nullptr);
    } else {
        CHAIN_display_chain(chain, -1, colour, font, width, MCHN_get_segment_font, nullptr);
    }
    display_material_arrow(chain, colour);
}

void CHAIN_display_region_set(const RING_header_s* set, const Korvo::Math::Point3* projection, int colour) {
    CHAIN_display_region_set(set, projection, colour, 1, 1);
}

void CHAIN_display_region_set(const RING_header_s* set, const Korvo::Math::Point3* projection, int colour, int font,
                              int width) {
    // Only a list is drawn, each member as a region with its arrow.
    if (!set || set->type != RING_TYPE_LIST) return;
    const RING_node_s* node = set->first;
    for (int i = 0; i < set->count && node; ++i, node = node->next)
        CHAIN_display_region(RING_ask_node_subring(node), projection, colour, font, width);
}

namespace {

// The closed chain as one polygon in absolute coordinates: the end point of
// every segment, arcs divided into chords within the tolerance (points on
// the arc itself).
void polygon_of(const RING_header_s* chain, double tolerance, std::vector<double>& points) {
    // The caller has already made sure the chain has main data, is closed and has at least two
    // vertices. The walk starts at the second vertex and runs count times, so the closing segment
    // ending at the first vertex comes last.
    const CHAIN_main_data_s* main = main_of(chain);
    auto add = [&](double x, double y) {
        const double p[2] = {x, y};
        double q[3];
        map_point(main->csys, p, q);
        points.insert(points.end(), q, q + 3);
    };
    SEGMENT segment;
    const RING_node_s* node = chain->first->next;
    for (int i = 0; i < chain->count && node; ++i, node = node->next) {
        if (ChainSegment(chain, node, &segment) != 1) continue;
        if (segment.type == SEG_ARC) {
            Korvo::Math::Point2 first{}, last{}, p{};
            // A clockwise arc has its inside on the LEFT, any other arc on the RIGHT.
            const SIDE inside = segment.end->direction == CW ? LEFT : RIGHT;
            const int n = SEGMENT_init_arc_segmentation(&segment, inside, 0.0, tolerance, &first, &last);
            // Only indices 1 to n-1 are added; the segment's end point is added after, and its
            // start is the previous segment's end, already in the list.
            for (int k = 1; k < n; ++k)
                if (SEGMENT_get_segmentation_point(&segment, n, &first, &last, k, &p)) add(p.x, p.y);
        }
        add(point_of(node)[0], point_of(node)[1]);
    }
}

}  // namespace

void CHAIN_DisplayFilledChainSet(RING_header_s* set, Korvo::Cam::MaterialAtInfinity mai,
                                 const Korvo::Math::Point3* /*point*/, double tolerance, int view, int colour) {
    // The tolerance must be finite and positive, so NaN, zero or negative values are refused; the
    // point argument is unused.
    MERROW1_REQUIRE(std::isfinite(tolerance) && tolerance > 0.0, "DUE_TO_INVALID_DATA", );
    if (!set || set->type != RING_TYPE_LIST) return;
    merrow1::ScratchPool pool("CHAIN_DisplayFilledChainSet", __FILE__, __LINE__);
    merrow1::run_converting([&] {
        // 1. The regions, as polygons, each drawn as one filled region.  The
        //    split is this module's one call up into the region booleans.
        RING_header_s* regions = CHAIN_create_boolean_set(pool, nullptr);
        // The set is split into simply connected regions using mai, and the results go into the
        // pool's boolean set.
        CHAIN_SplitSetIntoSimplyConnectedRegions(set, mai, 0, regions);
        std::vector<std::vector<double>> polygons;
        const RING_node_s* node = regions->first;
        for (int i = 0; i < regions->count && node; ++i, node = node->next) {
            const RING_header_s* chain = RING_ask_node_subring(node);
            // Regions without main data, open ones, or those with under two vertices are skipped.
            if (!main_of(chain) || !is_closed(chain) || chain->count < 2) continue;
            polygons.emplace_back();
            polygon_of(chain, tolerance, polygons.back());
        }
        // 2. In each view: the host's view list for the default view, else
        //    the view given.
        const tag_t* list = nullptr;
        const tag_t given = view_tag(view);
        int views = 1;
        // View -1 uses the host's view list and its returned count; any other value uses the
        // single given tag. A null list draws in no view.
        if (view == -1) {
            views = DSS_VIEW_ask_view_list(&list);
        } else {
            list = &given;
        }
        for (int v = 0; v < views && list; ++v) {
            // Each view is bracketed by begin and end, with the colour set once per view; each
            // polygon is one region of size / 3 points.
            DSS_TEMP_begin_in_view(list[v]);
            DSS_PRIM_set_color(colour);
            for (const std::vector<double>& polygon : polygons) {
                const int count = static_cast<int>(polygon.size() / 3);
                DSS_PRIM_draw_polygon_region(1, &count, polygon.data());
            }
            DSS_TEMP_end_in_view(list[v]);
        }
    });
}
