// Poly-segments on an integer grid: scaling maps, plain and material-side
// rounding, the way back to reals, re-rounding of arcs, and small closed loops.
#include <merrow1/int_grid_map.h>
#include <merrow1/poly_seg_grid.h>
#include <merrow1/poly_seg_offset.h>
#include <merrow1/psi.h>

#include "internal/owned.h"
#include "internal/run_sort.h"
#include "internal/scratch_pool.h"
#include "internal/small_buffer.h"
#include "internal/tolerances.h"
#include "internal/vec2.h"
#include "exact/grid_over_box.h"
#include "exact/line_arc_seg.h"
#include "exact/line_arc_seg_prd.h"
#include "polyset/poly_seg_internal.h"
#include "polyset/psi_internal.h"

#include <quorn/quorn.h>
#include <stend/error.h>
#include <velte/cerr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace merrow1::poly_seg;
using merrow1::is_chain;
using merrow1::psi::seg_end;
using merrow1::psi::seg_start;

namespace {

void put_point_to_grid(const INT_GRID_MAP_s* map, double x, double y, PNT2_s* out) {
    int gx, gy;
    INT_GRID_MAP_method<INT_GRID_MAP_SLOT_PUT_2D_TO_GRID>(map)(map, x, y, &gx, &gy);
    *out = {static_cast<double>(gx), static_cast<double>(gy)};
}

double grid_size(const INT_GRID_MAP_s* map) {
    return INT_GRID_MAP_method<INT_GRID_MAP_SLOT_GET_GRID_SIZE>(map)(map, 0);
}

// Rounding a poly twice would move its grid coordinates through the map a
// second time: refused.
void refuse_scaled(const RING_header_s* poly) {
    const POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
    if (header && header->scaling) ERROR_internal(__FILE__, __LINE__, "put_to_grid: Poly is already scaled");
}

double piece_length(const PNT2_s& start, const LINE_ARC_SEG_s* s) {
    if (LINE_ARC_SEG_is_line(s)) return std::hypot(s->x - start.x, s->y - start.y);
    return LINE_ARC_SEG_arc_length(&start, s);
}

void plain_rounding(RING_header_s* poly, const INT_GRID_MAP_s* map) {
    // 1. The poly's own map.
    POLY_SEG_set_scaling(poly, map);
    const auto nodes = nodes_of(poly);
    if (nodes.empty()) return;
    // 2. A closed poly's first piece starts at the rounded last end; that end
    //    rounds to the same grid point again when its node comes.
    PNT2_s start{0, 0};
    const bool closed = POLY_SEG_is_closed(poly);
    if (closed) put_point_to_grid(map, seg_of(nodes.back())->x, seg_of(nodes.back())->y, &start);
    // 3. In ring order, each piece from the previous piece's rounded end.
    for (size_t i = 0; i < nodes.size(); ++i) {
        LINE_ARC_SEG_s* s = seg_of(nodes[i]);
        const bool has_start = closed || i > 0;
        LINE_ARC_SEG_put_to_grid(s, has_start ? &start : nullptr, map);
        start = {s->x, s->y};
    }
}

template <class Fn>
void for_each_poly(RING_header_s* ring, Fn&& fn) {
    if (!ring) return;
    if (is_chain(ring)) {
        fn(ring);
        return;
    }
    for (RING_node_s* n : nodes_of(ring))
        if (RING_header_s* sub = RING_ask_node_subring(n)) for_each_poly(sub, fn);
}

// ---------------------------------------------------------------------------
// Coincident stretches split at the same points
//
// Two stretches of one line or one circle (a shared edge drawn with other
// vertices, a circle drawn as 4 arcs against the same circle drawn as 3)
// round to two slightly different grid curves when their vertices differ:
// they cross where the rounding makes them cross and bound thin faces that
// belong to neither region.  Split at the same points, the shared parts
// round to the same grid pieces and run exactly back along each other, which
// the polygon-set intersection recognises as a face of zero width.  So before
// rounding, every piece is split at the ends of the pieces that lie along it
// (within one grid cell: closer than that, the grid cannot tell them apart).
// ---------------------------------------------------------------------------

struct PieceRef {
    RING_header_s* poly;
    RING_node_s* node;
    size_t place;  // of the node in its poly, first to last
    PNT2_s start;
    double box[4];
    bool arc;
    PNT2_s centre;
    double radius;
    bool ccw;
    double spread;  // how far the centre may lie from the circle the piece was drawn on
    double length;  // of a line, from start to the end, which splits keep (0 for an arc: its measures read its circle)
};

using merrow1::dist;
using merrow1::within;

double cross(const PNT2_s& o, const PNT2_s& a, const PNT2_s& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Distance of p from the line from s to e, of the given length (from s when
// the two are one point).
double off_chord(const PNT2_s& s, const PNT2_s& e, double length, const PNT2_s& p) {
    return length > 0 ? std::fabs(cross(s, e, p)) / length : dist(s, p);
}

// Whether the chord from bs to be lies along the line of the chord from as
// to ae, of the given length, within a cell.
bool chord_along(const PNT2_s& as, const PNT2_s& ae, double length, const PNT2_s& bs, const PNT2_s& be,
                 double cell) {
    return off_chord(as, ae, length, bs) <= cell && off_chord(as, ae, length, be) <= cell;
}

// Distance of p from the line of the piece (its chord for a line).
double off_line(const PieceRef& a, const PNT2_s& p) { return off_chord(a.start, end_of(a.node), a.length, p); }

double off_circle(const PieceRef& a, const PNT2_s& p) {
    return std::max(0.0, std::fabs(dist(a.centre, p) - a.radius) - a.spread);
}

// The piece b lies along the line or circle of piece a.
bool lies_along(const PieceRef& a, const PieceRef& b, double cell) {
    if (a.arc != b.arc) return false;
    if (!a.arc) return chord_along(a.start, end_of(a.node), a.length, b.start, end_of(b.node), cell);
    return within(a.centre, b.centre, cell + a.spread + b.spread) && std::fabs(a.radius - b.radius) <= cell;
}

// Position along piece a of a point p of its line or circle strictly inside
// it (more than a grid cell from both ends), or -1: the fraction of the chord
// for a line, the angle from the start for an arc.
double inside_position(const PieceRef& a, const PNT2_s& p, double cell) {
    const PNT2_s e = end_of(a.node);
    if (within(p, a.start, cell) || within(p, e, cell)) return -1;
    if (!a.arc) {
        const double dx = e.x - a.start.x, dy = e.y - a.start.y;
        const double t = ((p.x - a.start.x) * dx + (p.y - a.start.y) * dy) / (dx * dx + dy * dy);
        return t > 0 && t < 1 ? t : -1;
    }
    // A piece sweeps at most a half circle: p is inside when it lies on the
    // turning side of both the start radius and the end radius.
    const double s = cross(a.centre, a.start, p), f = cross(a.centre, p, e);
    if (a.ccw ? !(s > 0 && f > 0) : !(s < 0 && f < 0)) return -1;
    const double u = std::atan2(a.start.y - a.centre.y, a.start.x - a.centre.x);
    double angle = std::atan2(p.y - a.centre.y, p.x - a.centre.x) - u;
    if (!a.ccw) angle = -angle;
    while (angle < 0) angle += 2 * merrow1::kPi;
    return angle;
}

// Makes r the record of the piece of the node, whose start is given, in its
// place in the poly.
void make_piece_ref(PieceRef& r, RING_header_s* poly, RING_node_s* node, size_t place, const PNT2_s& start) {
    r = PieceRef{poly, node, place, start, {0, 0, 0, 0}, false, {0, 0}, 0.0, true, 0.0, 0.0};
    const LINE_ARC_SEG_s* s = seg_of(node);
    LINE_ARC_SEG_get_bbox(s, &start, false, r.box);
    r.arc = LINE_ARC_SEG_is_arc(s);
    if (!r.arc) r.length = dist(start, end_of(node));
    if (r.arc) {
        LINE_ARC_SEG_calc_arc_data(s, &start, &r.centre, &r.radius, nullptr);
        r.ccw = s->h >= 0;
        // The centre sits |h| chords off the chord's middle, h from the
        // radius and the chord.  Ends known to within e (a few units in the
        // last place of the coordinates) move it by about e / (2 |h|), and by
        // no more than sqrt(2 r e) for a piece drawn as (nearly) a half
        // circle, whose centre the ends hardly fix.  (A product with a power
        // of two is the exact scaled value correctly rounded, as ldexp's.)
        const double e =
            4 * ((std::fabs(start.x) + std::fabs(start.y) + std::fabs(s->x) + std::fabs(s->y) + r.radius) * 0x1p-52);
        const double h = s->h <= -1e100 ? 0.0 : std::fabs(s->h);
        r.spread = e + std::min(h > 0 ? e / (2 * h) : r.radius, std::sqrt(2 * r.radius * e));
    }
}

void split_piece(const PieceRef& a, std::vector<std::pair<double, PNT2_s>>& points, POLY_SEG_copy_cb_t copy_cb) {
    std::sort(points.begin(), points.end(),
              [](const std::pair<double, PNT2_s>& x, const std::pair<double, PNT2_s>& y) { return x.first < y.first; });
    LINE_ARC_SEG_s* last = seg_of(a.node);
    const uint32_t flags = last->flags & ~LINE_ARC_SEG_FLAG_MULTIPLICITY;
    RING_node_s* before = a.node->previous;
    PNT2_s from = a.start;
    for (const auto& point : points) {
        const PNT2_s& p = point.second;
        if (merrow1::identical_points(p, from)) continue;
        LINE_ARC_SEG_s* piece = a.arc ? LINE_ARC_SEG_create_arc(a.poly->pool, &from, &p, a.radius, a.ccw ? 1 : 0)
                                      : LINE_ARC_SEG_create_line(a.poly->pool, &p);
        piece->flags = flags;
        RING_node_s* added = RING_insert_after(a.poly, before, piece);
        if (copy_cb) copy_cb(a.poly, a.node, added, nullptr, nullptr);
        before = added;
        from = p;
    }
    if (a.arc) {
        const PNT2_s e = end_of(a.node);
        last->h = LINE_ARC_SEG_calc_arc_alpha(&from, &e, a.radius, a.ccw ? 1 : 0, nullptr);
        LINE_ARC_SEG_set_centre(last, &from);
    }
}

// Appends the pieces of a poly that have finite boxes, each with its place in
// the poly.
void append_pieces(RING_header_s* poly, std::vector<PieceRef>& pieces) {
    const bool closed = POLY_SEG_is_closed(poly);
    const auto nodes = nodes_of(poly);
    for (size_t i = closed ? 0 : 1; i < nodes.size(); ++i) {
        const PNT2_s start = end_of(nodes[i == 0 ? nodes.size() - 1 : i - 1]);
        // Made in its room at the end of the list, and taken off again when
        // its box is not finite.
        pieces.emplace_back();
        PieceRef& r = pieces.back();
        make_piece_ref(r, poly, nodes[i], i, start);
        if (!(std::isfinite(r.box[0]) && std::isfinite(r.box[1]) && std::isfinite(r.box[2]) &&
              std::isfinite(r.box[3])))
            pieces.pop_back();
    }
}

// The pieces of one poly, with finite boxes.
std::vector<PieceRef> pieces_of_poly(RING_header_s* poly) {
    std::vector<PieceRef> pieces;
    pieces.reserve(static_cast<size_t>(poly->count));
    append_pieces(poly, pieces);
    return pieces;
}

// Calls fn on every poly of the set of sets that holds pieces and is not yet
// on a grid, in the order of the sets.
template <class Fn>
void for_each_unrounded_poly(RING_header_s* set_of_sets, Fn&& fn) {
    for (RING_node_s* n : nodes_of(set_of_sets)) {
        for_each_poly(RING_ask_node_subring(n), [&](RING_header_s* poly) {
            const POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
            if (header && !header->scaling && poly->first) fn(poly);
        });
    }
}

// The pieces of every poly not yet on a grid, with finite boxes, poly by
// poly in the order of the sets.
std::vector<PieceRef> pieces_of(RING_header_s* set_of_sets) {
    size_t count = 0;
    for_each_unrounded_poly(set_of_sets, [&](RING_header_s* poly) { count += static_cast<size_t>(poly->count); });
    std::vector<PieceRef> pieces;
    pieces.reserve(count);
    for_each_unrounded_poly(set_of_sets, [&](RING_header_s* poly) { append_pieces(poly, pieces); });
    return pieces;
}

// A piece's box and its index among the pieces, in the order of the sweep.
struct SweepBox {
    double box[4];
    size_t piece;
};

// The boxes of the pieces by their low x.  The keys are sorted beside their
// indices, not through them; std::sort makes the same comparisons and moves
// either way, so pieces of equal low x keep the order the sort gives them.
std::vector<SweepBox> sweep_order(const std::vector<PieceRef>& pieces) {
    struct Key {
        double x;
        size_t piece;
    };
    merrow1::SmallBuffer<Key, 32> keys(pieces.size());
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = Key{pieces[i].box[0], i};
    std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) { return x.x < y.x; });
    std::vector<SweepBox> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const double* box = pieces[keys[i].piece].box;
        order[i] = SweepBox{{box[0], box[1], box[2], box[3]}, keys[i].piece};
    }
    return order;
}

// Horizontal bands over the boxes of a sweep: each box is listed, by its
// place in the sweep order, in every band that its y range widened by a cell
// reaches.  Two boxes that meet within a cell have a y in both widened ranges,
// so they share a band: the band of a y never decreases as y grows.
struct SweepBands {
    double low = 0;
    double height = 1;
    int count = 0;
    std::vector<uint32_t> start;  // band k lists places[start[k]] up to places[start[k + 1]]
    std::vector<uint32_t> places;
    // The places of the boxes by their first band, rising within it: band k
    // is the first of firsts[first_start[k]] up to firsts[first_start[k + 1]].
    std::vector<uint32_t> first_start;
    std::vector<uint32_t> firsts;

    int band(double y) const {
        const double t = (y - low) / height;
        return t >= count ? count - 1 : static_cast<int>(t);
    }
};

// Bands for a sweep over many boxes, about as high as a typical widened box
// (at most 4096 of them); false where they would not pay: few boxes, boxes
// that the plain sweep passes over only a few others each (sampled), no
// height, or boxes listed in more than eight bands on average.
bool make_bands(const std::vector<SweepBox>& order, double cell, SweepBands& bands) {
    const size_t n = order.size();
    if (n < 64 || n >= UINT32_MAX / 8) return false;
    size_t passed = 0, samples = 0;
    for (size_t i = 0; i < n; i += n / 64, ++samples) {
        const double reach = order[i].box[1] + cell;
        const auto first = order.begin() + static_cast<long>(i) + 1;
        passed += static_cast<size_t>(
            std::upper_bound(first, order.end(), reach, [](double x, const SweepBox& b) { return x < b.box[0]; }) -
            first);
    }
    if (passed < 32 * samples) return false;
    double low = order[0].box[2] - cell, high = order[0].box[3] + cell;
    std::vector<double> heights(n);
    for (size_t i = 0; i < n; ++i) {
        const double lo = order[i].box[2] - cell, hi = order[i].box[3] + cell;
        low = std::min(low, lo);
        high = std::max(high, hi);
        heights[i] = hi - lo;
    }
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(n / 2), heights.end());
    const double height = std::max(heights[n / 2], (high - low) / 4096);
    if (!(height > 0) || !std::isfinite(height)) return false;
    bands.low = low;
    bands.height = height;
    bands.count = static_cast<int>(std::min(4096.0, std::floor((high - low) / height) + 1));
    bands.start.assign(static_cast<size_t>(bands.count) + 1, 0);
    size_t entries = 0;
    for (const SweepBox& b : order) {
        const int k0 = bands.band(b.box[2] - cell), k1 = bands.band(b.box[3] + cell);
        for (int k = k0; k <= k1; ++k) ++bands.start[static_cast<size_t>(k) + 1];
        entries += static_cast<size_t>(k1 - k0 + 1);
    }
    if (entries > 8 * n) return false;
    for (int k = 0; k < bands.count; ++k) bands.start[k + 1] += bands.start[k];
    bands.places.resize(entries);
    std::vector<uint32_t> fill(bands.start.begin(), bands.start.end() - 1);
    bands.first_start.assign(static_cast<size_t>(bands.count) + 1, 0);
    for (const SweepBox& b : order) ++bands.first_start[static_cast<size_t>(bands.band(b.box[2] - cell)) + 1];
    for (int k = 0; k < bands.count; ++k) bands.first_start[k + 1] += bands.first_start[k];
    bands.firsts.resize(n);
    std::vector<uint32_t> fill_first(bands.first_start.begin(), bands.first_start.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        const int k0 = bands.band(order[i].box[2] - cell), k1 = bands.band(order[i].box[3] + cell);
        bands.firsts[fill_first[k0]++] = static_cast<uint32_t>(i);
        for (int k = k0; k <= k1; ++k) bands.places[fill[k]++] = static_cast<uint32_t>(i);
    }
    return true;
}

// Calls fn(a, b) for every pair of pieces whose boxes meet within a cell, a
// before b in the order of sweep_order: for each a in that order, the b after
// it whose low x is at most a's high x plus a cell, in that order, that meet a
// in y.  With bands, the b are sought only in a's bands, and each b in the
// first band that lists both (two boxes that meet share the bands from the
// later of their first bands on): in a's first band every box it lists, in
// each later band of a's only the boxes whose first band it is.  A band's b
// come in the sweep order, so the b of a box are the merge of rising runs.
template <class Fn>
void for_each_near_pair(const std::vector<PieceRef>& pieces, const std::vector<SweepBox>& order, double cell,
                        Fn fn) {
    SweepBands bands;
    if (!make_bands(order, cell, bands)) {
        for (size_t oi = 0; oi < order.size(); ++oi) {
            CERR_raise_on_abort();
            const double* a = order[oi].box;
            for (size_t oj = oi + 1; oj < order.size(); ++oj) {
                const double* b = order[oj].box;
                if (b[0] > a[1] + cell) break;
                if (b[2] > a[3] + cell || b[3] < a[2] - cell) continue;
                fn(pieces[order[oi].piece], pieces[order[oj].piece]);
            }
        }
        return;
    }
    // Each band's next place: a box's own place in every band it is listed
    // in when its turn comes, as the places of a band rise.  Each band's next
    // first: the first box after the one whose turn it is among the boxes
    // whose first band it is.
    std::vector<uint32_t> next(bands.start.begin(), bands.start.end() - 1);
    std::vector<uint32_t> next_first(bands.first_start.begin(), bands.first_start.end() - 1);
    // A box's later bands are searched first, into `later` (a run each, in
    // the sweep order); its first band's finds are then handed on as they
    // come, each after the later finds before it.
    std::vector<uint32_t> later;
    for (size_t oi = 0; oi < order.size(); ++oi) {
        CERR_raise_on_abort();
        const double* a = order[oi].box;
        const int k0 = bands.band(a[2] - cell), k1 = bands.band(a[3] + cell);
        const PieceRef& pa = pieces[order[oi].piece];
        later.clear();
        int runs = 0;
        for (int k = k0 + 1; k <= k1; ++k) {
            ++next[k];
            const size_t before = later.size();
            const uint32_t end = bands.first_start[static_cast<size_t>(k) + 1];
            uint32_t j = next_first[k];
            while (j < end && bands.firsts[j] < oi) ++j;
            next_first[k] = j;
            for (; j < end; ++j) {
                const uint32_t oj = bands.firsts[j];
                const double* b = order[oj].box;
                if (b[0] > a[1] + cell) break;
                if (b[2] > a[3] + cell || b[3] < a[2] - cell) continue;
                later.push_back(oj);
            }
            if (later.size() > before) ++runs;
        }
        if (runs > 1) std::sort(later.begin(), later.end());
        size_t f = 0;
        const uint32_t end = bands.start[static_cast<size_t>(k0) + 1];
        for (uint32_t j = ++next[k0]; j < end; ++j) {
            const uint32_t oj = bands.places[j];
            const double* b = order[oj].box;
            if (b[0] > a[1] + cell) break;
            if (b[2] > a[3] + cell || b[3] < a[2] - cell) continue;
            for (; f < later.size() && later[f] < oj; ++f) fn(pa, pieces[order[later[f]].piece]);
            fn(pa, pieces[order[oj].piece]);
        }
        for (; f < later.size(); ++f) fn(pa, pieces[order[later[f]].piece]);
    }
}

// Two arcs between the same two points along one circle get one arc
// parameter (turned over for the one travelled the other way), so that they
// round to one grid arc: their radii may differ in the last bits when the
// circle was drawn twice.
void unify_arcs_between_the_same_points(const std::vector<PieceRef>& pieces, const std::vector<SweepBox>& order,
                                        double cell, std::vector<RING_node_s*>& unified) {
    // Only pairs of arcs are unified: the sweep keeps the arcs, in their order.
    std::vector<SweepBox> arcs;
    for (const SweepBox& box : order)
        if (pieces[box.piece].arc) arcs.push_back(box);
    if (arcs.size() < 2) return;
    std::vector<bool> done(pieces.size(), false);
    for_each_near_pair(pieces, arcs, cell, [&](const PieceRef& a, const PieceRef& b) {
        if (!a.arc || !b.arc || done[&b - pieces.data()] || !lies_along(a, b, cell)) return;
        const PNT2_s ae = end_of(a.node), be = end_of(b.node);
        const bool same = a.start.x == b.start.x && a.start.y == b.start.y && ae.x == be.x && ae.y == be.y;
        const bool turned = a.start.x == be.x && a.start.y == be.y && ae.x == b.start.x && ae.y == b.start.y;
        if (!(same && a.ccw == b.ccw) && !(turned && a.ccw != b.ccw)) return;
        LINE_ARC_SEG_s* piece = seg_of(b.node);
        const double h = seg_of(a.node)->h;
        piece->h = same ? h : LINE_ARC_SEG_reversed_h(h);
        LINE_ARC_SEG_set_centre(piece, &b.start);
        done[&b - pieces.data()] = true;
        unified.push_back(a.node);
        unified.push_back(b.node);
    });
}

// ---------------------------------------------------------------------------
// Touches kept apart
//
// Two pieces that touch without crossing (circles tangent inside or outside
// each other, a piece that starts back along the one before it from their
// shared end) cannot stay tangent on the grid: each grid curve lies up to
// about a grid unit off its piece, and two curves that meet at a small angle
// cross far from where they touch.  The lens between the two crossings is a
// face of the rounded network, with a winding the input has nowhere.  So the
// touches are found before rounding (within one grid cell, as coincident
// stretches are: closer than that the grid cannot tell a touch from a
// crossing): between an arc and an arc or line of another poly of a set of
// sets, and between any two pieces of a poly rounded to its material side.
// A piece touched at an end of a piece of another poly is split there, so
// that the touch is a vertex of both.  Only arcs are moved: a line tangent
// to an arc is kept apart by stepping the arc.  After rounding, the exact intersection of each
// pair of grid pieces tells whether they meet at a point inside both; where
// they do, an arc of the pair is flattened or rounded out by whole units of
// its arc parameter, its ends kept, to the fewest units after which the two
// no longer meet and no other touch of that arc meets anew.  A touch inside
// both pieces so becomes a gap of a few grid units at most, one at a vertex
// a vertex that the two share and nothing else.
// ---------------------------------------------------------------------------

struct Touch {
    RING_node_s* a;
    RING_node_s* b;
    size_t place_a, place_b;  // of the nodes in their polys
};

// The touches to keep apart, and the arcs not to move: those that the
// coincident stretches' pass made one grid arc with another.
struct Touches {
    std::vector<Touch> pairs;
    std::vector<RING_node_s*> fixed;
};

using merrow1::identical_points;

// Whether the point lies on piece a: strictly inside it, or within a cell of
// one of its ends.
bool touch_on(const PieceRef& a, const PNT2_s& t, double cell) {
    return within(a.start, t, cell) || within(end_of(a.node), t, cell) || inside_position(a, t, cell) >= 0;
}

// The point where the circles or the line and circle of two pieces touch
// within a cell; false when they do not.
bool touch_point(const PieceRef& a, const PieceRef& b, double cell, PNT2_s& t) {
    if (!a.arc && !b.arc) return false;
    if (a.arc && b.arc) {
        const double dx = b.centre.x - a.centre.x, dy = b.centre.y - a.centre.y;
        const double slack = cell + a.spread + b.spread;
        // Circles clearly apart are told without the root.
        if (merrow1::poly_seg::circles_far_from_touching(dx, dy, a.radius, b.radius, slack)) return false;
        const double d = std::hypot(dx, dy);
        // Concentric within the cell: one circle, or rings apart everywhere.
        if (!(d > slack)) return false;
        const double ux = dx / d, uy = dy / d;
        if (std::fabs(d - (a.radius + b.radius)) <= slack)
            t = {a.centre.x + a.radius * ux, a.centre.y + a.radius * uy};
        else if (std::fabs(d - std::fabs(a.radius - b.radius)) <= slack)
            t = a.radius >= b.radius ? PNT2_s{a.centre.x + a.radius * ux, a.centre.y + a.radius * uy}
                                     : PNT2_s{b.centre.x - b.radius * ux, b.centre.y - b.radius * uy};
        else
            return false;
    } else {
        const PieceRef& line = a.arc ? b : a;
        const PieceRef& arc = a.arc ? a : b;
        const PNT2_s e = end_of(line.node);
        // The line's length is its chord's, kept with the piece.
        const double dx = e.x - line.start.x, dy = e.y - line.start.y, length = line.length;
        if (!(length > 0)) return false;
        if (std::fabs(off_line(line, arc.centre) - arc.radius) > cell + arc.spread) return false;
        const double along = ((arc.centre.x - line.start.x) * dx + (arc.centre.y - line.start.y) * dy) / length;
        t = {line.start.x + along * dx / length, line.start.y + along * dy / length};
    }
    return true;
}

// Whether two pieces lie along one line or circle, each along the other's.
bool one_curve(const PieceRef& a, const PieceRef& b, double cell) {
    return lies_along(a, b, cell) && lies_along(b, a, cell);
}

// Whether the circles or the line and circle of two pieces touch within a
// cell at a point on both (two arcs' answer may depend on their order).
bool touch_on_both(const PieceRef& a, const PieceRef& b, double cell) {
    PNT2_s t;
    return touch_point(a, b, cell, t) && touch_on(a, t, cell) && touch_on(b, t, cell);
}

// Whether two pieces that are not one curve touch within a cell at a point
// on both.
bool touching(const PieceRef& a, const PieceRef& b, double cell) {
    // Two lines never touch (touch_point): nothing else need be asked.
    if (!a.arc && !b.arc) return false;
    return !one_curve(a, b, cell) && touch_on_both(a, b, cell);
}

// Where two pieces that are not one curve touch at an end of either: that
// end (the other piece is split there where the end lies inside it).
bool touch_vertex(const PieceRef& a, const PieceRef& b, double cell, PNT2_s& vertex) {
    // Two lines never touch (touch_point): nothing else need be asked.
    if (!a.arc && !b.arc) return false;
    PNT2_s t;
    if (one_curve(a, b, cell) || !touch_point(a, b, cell, t) || !touch_on(a, t, cell) || !touch_on(b, t, cell))
        return false;
    for (const PNT2_s& e : {a.start, end_of(a.node), b.start, end_of(b.node)})
        if (within(e, t, cell)) {
            vertex = e;
            return true;
        }
    return false;
}

// The touches between the pieces near each other (pieces along one line or
// circle do not touch: they are one curve, and two lines never do): within
// one poly, any two; across polys (`across`), pieces of different polys
// only; `fixed` the arcs not to move.
Touches find_touches(const std::vector<PieceRef>& pieces, const std::vector<SweepBox>& order, double cell,
                     bool across, std::vector<RING_node_s*> fixed) {
    Touches found;
    const auto arcs = std::count_if(pieces.begin(), pieces.end(), [](const PieceRef& r) { return r.arc; });
    if (arcs == 0) return found;
    // Most touches are an arc's with the pieces on either side of it.
    found.pairs.reserve(2 * static_cast<size_t>(arcs));
    for_each_near_pair(pieces, order, cell, [&](const PieceRef& a, const PieceRef& b) {
        if (across && a.poly == b.poly) return;
        if (touching(a, b, cell)) found.pairs.push_back(Touch{a.node, b.node, a.place, b.place});
    });
    found.fixed = std::move(fixed);
    std::sort(found.fixed.begin(), found.fixed.end());
    return found;
}

// Widens the box (low x, high x, low y, high y) to hold the point.
void widen_box(double box[4], const PNT2_s& p) {
    box[0] = std::min(box[0], p.x);
    box[1] = std::max(box[1], p.x);
    box[2] = std::min(box[2], p.y);
    box[3] = std::max(box[3], p.y);
}

// Whether the pieces of a closed ring of n pieces lie more than `reach`
// apart wherever they do not follow each other, told from their chords and
// how far each piece may lie off its own: `end_at(k)` the end of piece k
// (which starts at the end of piece k - 1), `off_chord(k)` that distance (0
// for a line; negative or NaN refuses), `magnitude` the largest radius or
// other size that the caller's distances were worked out from, `box` that
// of the vertices (low x, high x, low y, high y).  False where that is not
// shown.
//
// The proof.  Take O, the middle of the box, and a_k the vector from O to
// vertex k.  Where every a_{k-1} x a_k has the sign s of the
// first and s (a_{k-1} x a_k) exceeds 2^-40 |a_{k-1}| |a_k|, each piece's
// chord turns the same way about O by an angle w_k in (0, pi) (the computed
// product is within 8 u |a_{k-1}| |a_k| of the true one, u = 2^-53, and a
// difference of doubles has the sign of the true one, so the signs are the
// true ones).  Such a step crosses the positive x axis, turning the way s
// says, exactly when it goes from y < 0 to y >= 0 (from y >= 0 to y < 0
// turning clockwise), so the w_k add up to 2 pi times the count of such
// steps: one, and the chords wind once round O, each in the sector of its
// own angles.  Between chords i and j that do not follow each other lie
// whole sectors either way round, B and B', so seen from O a point P of one
// and a point Q of the other lie at least min(W_B, W_B') apart, W the sum
// of a run's w_k, and |P Q| >= |Q| sin(min(W_B, W_B', pi/2)) >= r m, with
// r the least distance from O to a chord's line, s (a_{k-1} x a_k) /
// |chord|, and m the smaller of the largest g_k in B and the largest in
// B', where g_k is sin w_k, or 1 where a_{k-1} . a_k <= 0 (w_k at least
// about pi/2).  A piece lying within d_k of its chord, pieces i and j lie at
// least r m - d_i - d_j apart.  Each pair is asked to lie more than the
// reach and 2^-36 of the largest distance or magnitude involved apart, far
// more than every rounding of the products, roots and quotients here and
// in the d_k (each some ulps of those magnitudes).  The pairs are walked
// from each piece i forward, B growing, until r m leaves room for the
// largest d (every pair further on is then apart that way round), or
// refused after a few pieces.
template <class EndAt, class OffChord>
bool apart_but_for_neighbours(size_t n, EndAt end_at, OffChord off_chord, double reach, double magnitude,
                              const double box[4]) {
    if (n < 4 || !(reach >= 0)) return false;
    const PNT2_s last = end_at(n - 1);
    const PNT2_s o{box[0] / 2 + box[1] / 2, box[2] / 2 + box[3] / 2};
    // Each piece's g_k and distance off its chord.
    struct Reach {
        double g, off;
    };
    merrow1::SmallBuffer<Reach, 32> piece(n);
    double ax = last.x - o.x, ay = last.y - o.y;
    double na = std::sqrt(ax * ax + ay * ay);
    double sign = 0, least_r = std::numeric_limits<double>::infinity();
    double most_off = 0, scale = std::max(na, magnitude);
    int crossings = 0;
    for (size_t k = 0; k < n; ++k) {
        const PNT2_s e = end_at(k);
        const double bx = e.x - o.x, by = e.y - o.y;
        const double nb = std::sqrt(bx * bx + by * by);
        double turn = ax * by - ay * bx;
        if (k == 0) sign = turn > 0 ? 1 : -1;
        turn *= sign;
        const double lengths = na * nb;
        // Also false for a NaN.
        if (!(turn > 0x1p-40 * lengths)) return false;
        piece[k].g = ax * bx + ay * by > 0 ? turn / lengths : 1.0;
        least_r = std::min(least_r, turn / std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay)));
        if (sign > 0 ? ay < 0 && by >= 0 : ay >= 0 && by < 0) ++crossings;
        piece[k].off = off_chord(k);
        if (!(piece[k].off >= 0)) return false;
        most_off = std::max(most_off, piece[k].off);
        scale = std::max(scale, nb);
        ax = bx;
        ay = by;
        na = nb;
    }
    if (crossings != 1) return false;
    const double need = reach + 0x1p-36 * scale;
    // Pieces walked past before a pair is refused.
    const size_t kReach = 8;
    for (size_t i = 0; i < n; ++i) {
        double m = 0;
        // The last piece between and then the far one, i + step.
        size_t at = i + 1 == n ? 0 : i + 1;
        for (size_t step = 2; step + 1 < n; ++step) {
            m = std::max(m, piece[at].g);
            at = at + 1 == n ? 0 : at + 1;
            const double room = least_r * m - need - piece[i].off;
            if (room > most_off) break;
            if (!(room > piece[at].off) || step > kReach) return false;
        }
    }
    return true;
}

// The touches of a closed poly in reals when only neighbours can touch, found
// by a walk along the ring instead of the sweep: false (and nothing found)
// where that is not shown, and the sweep must search.  `pieces` are the
// poly's, in ring order from its first node, every one with a finite box.
// A line is its chord; an arc of at most a half circle (its centre not on
// its bulging side) lies within its sagitta, the radius less the centre's
// distance from the chord, of its chord.  The touch test finds a touch only
// where a point lies within a cell and the circles' uncertainty (the
// spreads) of a circle or line of each piece and on it (within a cell of an
// end, or inside it by its radii), so both pieces come within 4 cells and 4
// spreads of each other, give or take the roundings of its own tests.
// Where pieces that do not follow each other lie twice that apart, the
// sweep finds no touch but between neighbours, and the walk asks each pair
// of neighbours the sweep's touch test.  Only two arcs' test depends on
// which piece comes first in the sweep; where the two orders disagree, the
// sweep decides.
bool touches_of_neighbours(const std::vector<PieceRef>& pieces, double cell, Touches& found) {
    const size_t n = pieces.size();
    if (!(cell > 0) || !std::isfinite(cell)) return false;
    double spread = 0, radius = 0;
    auto end_at = [&](size_t k) { return end_of(pieces[k].node); };
    auto sagitta = [&](size_t k) {
        const PieceRef& p = pieces[k];
        if (!p.arc) return 0.0;
        const PNT2_s e = end_at(k);
        const double cx = e.x - p.start.x, cy = e.y - p.start.y;
        const double chord = std::sqrt(cx * cx + cy * cy);
        const double off = (cx * (p.centre.y - p.start.y) - cy * (p.centre.x - p.start.x)) / chord;
        const double depth = p.ccw ? off : -off;
        if (!(depth >= 0)) return -1.0;
        return p.radius - depth;
    };
    double box[4] = {pieces[0].start.x, pieces[0].start.x, pieces[0].start.y, pieces[0].start.y};
    for (const PieceRef& p : pieces) {
        widen_box(box, p.start);
        if (p.arc) {
            spread = std::max(spread, p.spread);
            radius = std::max(radius, p.radius);
        }
    }
    if (!apart_but_for_neighbours(n, end_at, sagitta, 8 * cell + 8 * spread, radius, box)) return false;
    found.pairs.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const PieceRef& a = pieces[k];
        const PieceRef& b = pieces[k + 1 == n ? 0 : k + 1];
        if ((!a.arc && !b.arc) || one_curve(a, b, cell)) continue;
        const bool touch = touch_on_both(a, b, cell);
        if (a.arc && b.arc && touch_on_both(b, a, cell) != touch) {
            found.pairs.clear();
            return false;
        }
        if (touch) found.pairs.push_back(Touch{a.node, b.node, a.place, b.place});
    }
    return true;
}

// Whether two grid pieces meet at a point inside both: where an end of one
// lies on the other, that is the touch itself on the grid.  Neighbours that
// the joint filter shows to meet at their joint alone do not (the one point
// it gives is that joint, an end of both); `at_joint`, when given, is set
// for them.
bool grid_pieces_meet(RING_node_s* a, RING_node_s* b, bool* at_joint = nullptr) {
    PNT2_s points[2];
    int flags[2];
    bool alone = false;
    const int count = PSI__intersect_segments_of_polys(a, b, points, flags, &alone);
    if (alone) {
        if (at_joint) *at_joint = true;
        return false;
    }
    const PNT2_s ends[4] = {seg_start(a), seg_end(a), seg_start(b), seg_end(b)};
    for (int i = 0; i < count; ++i)
        if (std::none_of(ends, ends + 4, [&](const PNT2_s& e) { return identical_points(e, points[i]); })) return true;
    return false;
}

// The vertices of a poly in reals (vertex i the end of node i) paired across
// its touches: where two pieces touch and an end of each lies within a cell
// of the other's, at two vertices of the poly (a point the poly passes
// twice), those vertices are partners.  Rounded to two grid points a unit
// apart across the touch, the two grid circles cross where the gap between
// them, growing with the square of the distance from the touch, reaches
// that unit: far from the ends (thousands of units for radii of a few
// hundred million), out of reach of any step of an arc parameter, which
// keeps the ends.  At one grid point the touch is a vertex the two share,
// which the stepping keeps apart.
// Where no vertex has a partner, the list is left empty: most touches pair
// none, and the list of lists is made at the first pair.
std::vector<std::vector<size_t>> touching_vertex_partners(const PNT2_s* real, size_t n, const Touches& touches,
                                                          bool closed, double cell) {
    std::vector<std::vector<size_t>> partners;
    // The vertices at the two ends of the piece of node i.
    auto ends = [&](size_t i, size_t out[2]) {
        if (i == 0 && !closed) return false;
        out[0] = i == 0 ? n - 1 : i - 1;
        out[1] = i;
        return true;
    };
    for (const Touch& t : touches.pairs) {
        size_t va[2], vb[2];
        if (!ends(t.place_a, va) || !ends(t.place_b, vb)) continue;
        for (size_t p : va)
            for (size_t q : vb) {
                if (p == q || !within(real[p], real[q], cell)) continue;
                if (partners.empty()) partners.resize(n);
                if (std::find(partners[p].begin(), partners[p].end(), q) != partners[p].end()) continue;
                partners[p].push_back(q);
                partners[q].push_back(p);
            }
    }
    return partners;
}

// Steps the arcs of every touch that meets on the grid until it no longer
// does; true when none met (no arc moved).  With `joints` (an entry for each
// node of the poly, by place), the entry of the later piece of each touch
// between neighbours that the joint filter shows to meet at their joint
// alone is set, as POLY_SEG_simple_grid_loop_turn reads them.
bool keep_touches_apart(const Touches& touches, unsigned char* joints = nullptr) {
    // Units of the arc parameter tried, in each direction.
    const int kMaxSteps = 16;
    auto movable = [&](RING_node_s* n) {
        return n->previous && LINE_ARC_SEG_is_arc(seg_of(n)) &&
               !std::binary_search(touches.fixed.begin(), touches.fixed.end(), n);
    };
    auto meet = [](const Touch& t, bool* at_joint = nullptr) {
        return t.a->previous && t.b->previous && grid_pieces_meet(t.a, t.b, at_joint);
    };
    // The touches of each piece, gathered at the first touch that meets on
    // the grid: most calls have none, and then pay nothing for it.
    std::unordered_map<RING_node_s*, std::vector<size_t>> of_piece;
    for (size_t i = 0; i < touches.pairs.size(); ++i) {
        const Touch& t = touches.pairs[i];
        bool at_joint = false;
        if (!meet(t, joints ? &at_joint : nullptr)) {
            if (at_joint) joints[t.b->previous == t.a ? t.place_b : t.place_a] = 1;
            continue;
        }
        joints = nullptr;
        if (of_piece.empty())
            for (size_t k = 0; k < touches.pairs.size(); ++k) {
                of_piece[touches.pairs[k].a].push_back(k);
                of_piece[touches.pairs[k].b].push_back(k);
            }
        bool apart = false;
        for (int steps = 1; steps <= kMaxSteps && !apart; ++steps) {
            for (RING_node_s* arc : {t.a, t.b}) {
                if (apart || !movable(arc)) continue;
                // The arc's other touches that do not meet now must not
                // meet after the step either.
                std::vector<size_t> others;
                for (size_t k : of_piece[arc])
                    if (k != i && !meet(touches.pairs[k])) others.push_back(k);
                LINE_ARC_SEG_s* piece = seg_of(arc);
                const LINE_ARC_SEG_s kept = *piece;
                const PNT2_s start = seg_start(arc);
                for (int sign : {1, -1}) {
                    if (!LINE_ARC_SEG_step_rounded_arc(&start, piece, sign * steps)) continue;
                    apart = !meet(t) && std::none_of(others.begin(), others.end(),
                                                     [&](size_t k) { return meet(touches.pairs[k]); });
                    if (apart) break;
                    *piece = kept;
                }
            }
        }
    }
    return of_piece.empty();
}

// Whether the pass below would leave a set of sets as it is and find no
// touch, told without its sweep for a few lines: at most kFew pieces, every
// one a line with a finite box, no two of them lying along each other.
// Among lines the pass acts only on a pair of its sweep that lie along each
// other both ways (two lines never touch, and only arcs are unified or kept
// apart).  Here every pair that the sweep's box test takes in one order or
// the other (the sort may put either first) meets the same test of lying
// along, on the same ends and lengths.  Anything else, or any such pair,
// takes the pass.
bool few_lines_none_along(RING_header_s* set_of_sets, double cell) {
    constexpr size_t kFew = 16;
    // A line's ends and length as piece_ref takes them, its box (that of
    // its ends) and the box's high x and y and low y moved out by a cell.
    struct Line {
        PNT2_s start, end;
        double length;
        double low_x, low_y, high_y;
        double high_x_out, high_y_out, low_y_out;
        // Whether the sweep, with this line before the other, passes the
        // pair over.
        bool apart_before(const Line& other) const {
            return other.low_x > high_x_out || other.low_y > high_y_out || other.high_y < low_y_out;
        }
    };
    Line lines[kFew];
    size_t count = 0;
    bool few = true;
    for_each_unrounded_poly(set_of_sets, [&](RING_header_s* poly) {
        if (!few) return;
        if (count + static_cast<size_t>(poly->count) > kFew) {
            few = false;
            return;
        }
        const bool closed = POLY_SEG_is_closed(poly);
        RING_node_s* before = closed ? poly->last : poly->first;
        PNT2_s start = end_of(before);
        for (int i = closed ? 0 : 1; few && i < poly->count; ++i) {
            RING_node_s* node = before->next;
            if (!node || LINE_ARC_SEG_is_arc(seg_of(node))) {
                few = false;
                break;
            }
            const PNT2_s end = end_of(node);
            few = std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) && std::isfinite(end.y);
            Line& line = lines[count++];
            line.start = start;
            line.end = end;
            line.length = dist(start, end);
            line.low_x = std::min(start.x, end.x);
            line.low_y = std::min(start.y, end.y);
            line.high_y = std::max(start.y, end.y);
            line.high_x_out = std::max(start.x, end.x) + cell;
            line.high_y_out = line.high_y + cell;
            line.low_y_out = line.low_y - cell;
            before = node;
            start = end;
        }
    });
    if (!few) return false;
    for (size_t i = 0; i < count; ++i) {
        CERR_raise_on_abort();
        const Line& a = lines[i];
        for (size_t j = i + 1; j < count; ++j) {
            const Line& b = lines[j];
            // A pair the sweep may take in either order is tested.
            if (a.apart_before(b) && b.apart_before(a)) continue;
            if (chord_along(a.start, a.end, a.length, b.start, b.end, cell) &&
                chord_along(b.start, b.end, b.length, a.start, a.end, cell))
                return false;
        }
    }
    return true;
}

// Splits and unifies the coincident stretches of the set of sets, splits
// pieces touched by an end of another poly's piece there, and returns the
// touches between pieces of different polys, to be kept apart once they are
// rounded.
Touches split_coincident_stretches(RING_header_s* set_of_sets, double cell, POLY_SEG_copy_cb_t copy_cb) {
    if (!(cell > 0) || !std::isfinite(cell)) return Touches{};
    if (few_lines_none_along(set_of_sets, cell)) return Touches{};
    std::vector<PieceRef> pieces = pieces_of(set_of_sets);
    std::vector<SweepBox> order = sweep_order(pieces);
    // The points each piece is split at, by piece; made at the first split.
    std::vector<std::vector<std::pair<double, PNT2_s>>> splits;
    auto split_at = [&](const PieceRef& x, double at, const PNT2_s& p) {
        if (splits.empty()) splits.resize(pieces.size());
        splits[static_cast<size_t>(&x - pieces.data())].push_back({at, p});
    };
    for_each_near_pair(pieces, order, cell, [&](const PieceRef& a, const PieceRef& b) {
        // A piece touched by an end of a piece of another poly is split there.
        PNT2_s vertex;
        if (a.poly != b.poly && touch_vertex(a, b, cell, vertex)) {
            for (const PieceRef* x : {&a, &b}) {
                const double at = inside_position(*x, vertex, cell);
                if (at >= 0) split_at(*x, at, vertex);
            }
        }
        if (!lies_along(a, b, cell) || !lies_along(b, a, cell)) return;
        const PieceRef* pair[2][2] = {{&a, &b}, {&b, &a}};
        for (const auto& ab : pair) {
            const PieceRef& x = *ab[0];
            const PieceRef& y = *ab[1];
            for (const PNT2_s& p : {y.start, end_of(y.node)}) {
                if ((x.arc ? off_circle(x, p) : off_line(x, p)) > cell) continue;
                const double at = inside_position(x, p, cell);
                if (at >= 0) split_at(x, at, p);
            }
        }
    });
    bool split = false;
    for (size_t i = 0; i < splits.size(); ++i) {
        if (splits[i].empty()) continue;
        split_piece(pieces[i], splits[i], copy_cb);
        split = true;
    }
    // Unsplit, the pieces and their order stand as they are.
    if (split) {
        pieces = pieces_of(set_of_sets);
        order = sweep_order(pieces);
    }
    std::vector<RING_node_s*> unified;
    unify_arcs_between_the_same_points(pieces, order, cell, unified);
    return find_touches(pieces, order, cell, true, std::move(unified));
}

}  // namespace

INT_GRID_MAP_s* POLY_SEG_create_scaling(const RING_header_s* poly_or_set, double margin) {
    if (!poly_or_set) return nullptr;
    double box[4] = {1e19, -1e19, 1e19, -1e19};
    if (is_chain(poly_or_set))
        POLY_SEG_quick_expand_bbox(poly_or_set, box);
    else
        POLY_SEG_quick_expand_bbox_for_set(poly_or_set, box);
    return merrow1::grid::create_over_box(poly_or_set->pool, box, merrow1::grid::margin_for_offset(box, margin));
}

INT_GRID_MAP_s* POLY_SEG_set_scaling(RING_header_s* poly, const INT_GRID_MAP_s* map) {
    POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
    if (!header) return nullptr;
    header->grid_area_sign = 0;
    if (map) {
        if (header->scaling == map) return header->scaling;
        if (header->scaling)
            *header->scaling = *map;
        else
            header->scaling = INT_GRID_MAP_method<INT_GRID_MAP_SLOT_CREATE_COPY>(map)(map, poly->pool);
        return const_cast<INT_GRID_MAP_s*>(map);
    }
    INT_GRID_MAP_s* fresh = POLY_SEG_create_scaling(poly, 0.0);
    INT_GRID_MAP__destroy(header->scaling);
    header->scaling = fresh;
    return fresh;
}

void POLY_SEG_put_to_grid(RING_header_s* poly, const INT_GRID_MAP_s* map) {
    if (!POLY_SEG_ask_header(poly) || !map) return;
    refuse_scaled(poly);
    plain_rounding(poly, map);
}

void POLY_SEG_put_to_grid_material_side(RING_header_s* poly, const INT_GRID_MAP_s* map, bool side,
                                        POLY_SEG_copy_cb_t copy_cb) {
    POLY_SEG_put_to_grid_material_side_noting_joints(poly, map, side, copy_cb, nullptr, 0);
}

bool POLY_SEG_put_to_grid_material_side_noting_joints(RING_header_s* poly, const INT_GRID_MAP_s* map, bool side,
                                                      POLY_SEG_copy_cb_t copy_cb, unsigned char* joints,
                                                      size_t count, TouchSearch search, PNT2_s* ends_read,
                                                      bool* ends_written) {
    if (ends_written) *ends_written = false;
    if (!POLY_SEG_ask_header(poly) || !map) return false;
    refuse_scaled(poly);
    // 1. Too short to have shared points.
    if (poly->count < 2) {
        plain_rounding(poly, map);
        return false;
    }
    // 2. The poly's own map and the cell size.
    POLY_SEG_set_scaling(poly, map);
    const double g = grid_size(map);
    // 3. An open poly whose ends share a cell is closed.
    if (!POLY_SEG_is_closed(poly)) {
        const PNT2_s a = end_of(poly->first), b = end_of(poly->last);
        const double dx = b.x - a.x, dy = b.y - a.y;
        if (dx * dx + dy * dy <= g * g) {
            RING_delete_node(poly, poly->first);
            close_ring(poly);
        }
    }
    const bool closed = POLY_SEG_is_closed(poly);
    const auto nodes = nodes_of(poly);
    // 4. A closed poly starts at its first piece longer than ten cells.
    size_t first = 0;
    if (closed) {
        size_t found = nodes.size();
        for (size_t i = 0; i < nodes.size() && found == nodes.size(); ++i) {
            const PNT2_s start = end_of(nodes[(i + nodes.size() - 1) % nodes.size()]);
            if (piece_length(start, seg_of(nodes[i])) > 10 * g) found = i;
        }
        if (found == nodes.size()) {
            plain_rounding(poly, map);
            return false;
        }
        first = found;
    }
    // 5, 6. One walk in ring order from the chosen node.  `real` holds every
    // node's end before rounding: the arcs' centre vectors refer to those
    // starts, and the next piece's normal is taken from real coordinates.
    // The touches between the poly's own pieces, while they are in reals.
    // Only arcs touch other pieces: a poly of lines has no touches.  A
    // closed poly whose pieces lie apart from all but their neighbours has
    // its touches found along the ring, in another order than the sweep's:
    // that order plays no part as long as no vertex has a partner (none has,
    // below) and no touch meets on the grid, which is checked below, and
    // otherwise the sweep's touches are taken.
    Touches touches;
    std::vector<PieceRef> own;
    bool along_ring = false;
    const size_t n = nodes.size();
    auto sweep_touches = [&]() { touches = find_touches(own, sweep_order(own), g, false, {}); };
    if (std::any_of(nodes.begin(), nodes.end(),
                    [](const RING_node_s* node) { return LINE_ARC_SEG_is_arc(seg_of(node)); })) {
        own = pieces_of_poly(poly);
        along_ring =
            search != TouchSearch::Sweep && closed && own.size() == n && touches_of_neighbours(own, g, touches);
        if (!along_ring) sweep_touches();
    }
    merrow1::SmallBuffer<PNT2_s, 32> real(n);
    for (size_t i = 0; i < n; ++i) real[i] = end_of(nodes[i]);
    // Touches found along the ring pair no vertices: a partner is a vertex
    // within a cell of another at the ends of two touching neighbours i and
    // i + 1, the ends of piece i or of piece i + 1, or vertices i - 1 and
    // i + 1.  Two points at least r from the walk's middle lie at least r m
    // apart, m as there for the pieces between them either way round (and
    // r g_i is at most piece i's chord), so the walk, asking 8 cells of the
    // pairs across piece i, across piece i + 1 and between i + 1 and i - 1
    // round the far side, would have refused the loop.
    std::vector<std::vector<size_t>> partners;
    if (!along_ring) partners = touching_vertex_partners(real.data(), n, touches, closed, g);
    // The records as they are in reals, to start again from where a touch
    // found along the ring meets on the grid (a line's record is shorter).
    merrow1::SmallBuffer<LINE_ARC_SEG_s, 32> kept(along_ring ? n : 0);
    if (along_ring) {
        for (size_t i = 0; i < n; ++i) {
            const LINE_ARC_SEG_s* s = seg_of(nodes[i]);
            std::memcpy(&kept[i], s,
                        LINE_ARC_SEG_is_arc(s) ? LINE_ARC_SEG_ARC_RECORD_SIZE : LINE_ARC_SEG_LINE_RECORD_SIZE);
        }
    }
    // The grid point of each vertex rounded to one point (no connector).
    merrow1::SmallBuffer<bool, 32> single(n);
    const bool side_of_dummies = side;
    auto piece_side = [&](size_t i) { return side_of_dummies && is_dummy_segment(nodes[i]); };

    // A grid point read back to reals; the walk reads each rounded end once
    // and hands the reading on.
    auto read = [map](const PNT2_s& grid) {
        PNT2_s r;
        INT_GRID_MAP_method<INT_GRID_MAP_SLOT_GET_2D_FROM_GRID>(map)(map, static_cast<int>(grid.x),
                                                                     static_cast<int>(grid.y), &r.x, &r.y);
        return r;
    };
    // Chord check and arc re-rounding of node i, whose rounded start is
    // `start` (`rs` in reals) and whose real start was `old_start`; returns
    // the piece's rounded end in reals.
    auto finish_piece = [&](size_t i, const PNT2_s& start, const PNT2_s& rs, const PNT2_s& old_start) {
        LINE_ARC_SEG_s* s = seg_of(nodes[i]);
        const PNT2_s re = read(PNT2_s{s->x, s->y});
        const double dot = (re.x - rs.x) * (real[i].x - old_start.x) + (re.y - rs.y) * (real[i].y - old_start.y);
        if (!(dot > 0)) {
            // The rounded chord no longer runs the piece's way: it collapses.
            s->x = start.x;
            s->y = start.y;
            s->h = LINE_ARC_SEG_LINE_H;
            return rs;
        }
        if (LINE_ARC_SEG_is_arc(s))
            LINE_ARC_SEG_round_arc_material_side_read(s, &start, &rs, &re, &old_start, piece_side(i));
        return re;
    };

    // The walk's first piece of a closed poly is not yet preceded by a rounded
    // piece: its normal is taken from its start put plainly on the grid, so
    // that its end, too, goes to its material side.
    PNT2_s first_start{0, 0}, first_start_real{0, 0};
    if (closed) {
        put_point_to_grid(map, real[(first + n - 1) % n].x, real[(first + n - 1) % n].y, &first_start);
        first_start_real = read(first_start);
    }
    // Only touches are noted, and the places of their pieces are their
    // places in the ring only where no connector went in.
    auto note = [&]() {
        const bool noting =
            joints && closed && !touches.pairs.empty() && count >= n && poly->count == static_cast<int>(n);
        if (noting) std::fill(joints, joints + n, 0);
        return noting;
    };
    // The walk, a second time only where a touch found along the ring meets
    // on the grid.
    for (;;) {
        std::fill(single.begin(), single.end(), false);
        // Each node's rounded end read back, for the caller of a closed poly
        // of `count` nodes (entry i for node i as given, a connector put in
        // after it taking none).
        PNT2_s* const read_back = ends_read && closed && count >= n ? ends_read : nullptr;
        bool have_prev = false;
        PNT2_s prev_rounded{0, 0};       // the rounded end of the piece before (a connector's end after one)
        PNT2_s prev_rounded_real{0, 0};  // that end read back to reals
        PNT2_s prev_real{0, 0};          // the real end of the previous node
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (first + k) % n;
            LINE_ARC_SEG_s* s = seg_of(nodes[i]);
            const bool has_next = closed || i + 1 < n;
            const size_t j = (i + 1) % n;
            // The next piece: its end in reals (the walk's first node is already
            // rounded when the walk comes back to it).
            const LINE_ARC_SEG_s* next = has_next ? seg_of(nodes[j]) : nullptr;
            const PNT2_s* next_end = has_next ? &real[j] : nullptr;
            // A vertex where two pieces touch at the ends they have at another
            // vertex takes that vertex's grid point when it can.
            const PNT2_s* preferred = nullptr;
            PNT2_s partner_point{0, 0};
            if (!partners.empty()) {
                for (size_t k : partners[i])
                    if (single[k]) {
                        partner_point = end_of(nodes[k]);
                        preferred = &partner_point;
                        break;
                    }
            }
            const PNT2_s* from = have_prev ? &prev_rounded_real : closed ? &first_start_real : nullptr;
            LINE_ARC_SEG_s* connector = LINE_ARC_SEG_put_end_to_grid_read(
                s, from, piece_side(i), next, next_end, has_next && piece_side(j), map, poly->pool, preferred);
            if (have_prev)
                prev_rounded_real = finish_piece(i, prev_rounded, prev_rounded_real, prev_real);
            else
                prev_rounded_real = read(end_of(nodes[i]));
            prev_rounded = end_of(nodes[i]);
            single[i] = !connector;
            if (read_back) read_back[i] = prev_rounded_real;
            if (connector) {
                RING_node_s* added = RING_insert_after(poly, nodes[i], connector);
                if (copy_cb) copy_cb(poly, has_next ? nodes[j] : nullptr, added, nullptr, nullptr);
                prev_rounded = {connector->x, connector->y};
                prev_rounded_real = read(prev_rounded);
            }
            prev_real = real[i];
            have_prev = true;
        }
        // The piece that closes the ring is re-rounded last, from the walk's
        // final rounded end.
        if (closed) {
            const PNT2_s end = finish_piece(first, prev_rounded, prev_rounded_real, prev_real);
            if (read_back) read_back[first] = end;
        }
        if (ends_written) *ends_written = read_back != nullptr;
        if (!along_ring) break;
        along_ring = false;
        // No touch found along the ring meets on the grid, asked either way
        // round (the joint filter's answer is the same both ways): keeping
        // them apart would move nothing and note the same joints in any
        // order.  Where connectors went in, the joints are noted for the
        // ring as it now is, where `count` has room for it: node i is then
        // at place_now[i], after the connectors that went in after the
        // nodes before it (the ring's first node is node 0), and a touch
        // whose pieces a connector parts is no joint.
        const size_t ring = static_cast<size_t>(poly->count);
        bool noting = ring == n ? note() : joints && closed && !touches.pairs.empty() && count >= ring;
        std::vector<size_t> place_now;
        if (noting && ring != n) {
            std::fill(joints, joints + ring, 0);
            place_now.resize(n);
            size_t connectors = 0;
            for (size_t i = 0; i < n; ++i) {
                place_now[i] = i + connectors;
                if (!single[i]) ++connectors;
            }
            noting = n + connectors == ring;
        }
        bool met = false;
        for (const Touch& t : touches.pairs) {
            bool at_joint = false;
            if (grid_pieces_meet(t.a, t.b, &at_joint) || (!at_joint && grid_pieces_meet(t.b, t.a))) {
                met = true;
                break;
            }
            if (!at_joint || !noting) continue;
            if (ring == n)
                joints[t.b->previous == t.a ? t.place_b : t.place_a] = 1;
            else if (t.b->previous == t.a)
                joints[place_now[t.place_b]] = 1;
            else if (t.a->previous == t.b)
                joints[place_now[t.place_a]] = 1;
        }
        if (!met && search != TouchSearch::AlongRingThenAgain) return noting;
        // Otherwise the poly goes back to reals, connectors out, and is
        // rounded again with the sweep's touches, whose order the stepping
        // follows.
        for (size_t i = 0; i < n; ++i) {
            while (nodes[i]->next != nodes[i + 1 == n ? 0 : i + 1]) RING_delete_node(poly, nodes[i]->next);
            LINE_ARC_SEG_s* s = seg_of(nodes[i]);
            std::memcpy(s, &kept[i],
                        LINE_ARC_SEG_is_arc(&kept[i]) ? LINE_ARC_SEG_ARC_RECORD_SIZE : LINE_ARC_SEG_LINE_RECORD_SIZE);
        }
        sweep_touches();
        partners = touching_vertex_partners(real.data(), n, touches, closed, g);
    }
    const bool noting = note();
    return keep_touches_apart(touches, noting ? joints : nullptr) && noting;
}

std::vector<std::pair<size_t, size_t>> merrow1::poly_seg::own_touches(RING_header_s* poly, double cell,
                                                                       TouchSearch search) {
    std::vector<std::pair<size_t, size_t>> out;
    if (!poly || !POLY_SEG_is_closed(poly)) return out;
    const std::vector<PieceRef> own = pieces_of_poly(poly);
    Touches touches;
    if (search == TouchSearch::Sweep || own.size() != static_cast<size_t>(poly->count) ||
        !touches_of_neighbours(own, cell, touches))
        touches = find_touches(own, sweep_order(own), cell, false, {});
    for (const Touch& t : touches.pairs)
        out.emplace_back(std::min(t.place_a, t.place_b), std::max(t.place_a, t.place_b));
    std::sort(out.begin(), out.end());
    return out;
}

bool merrow1::poly_seg::circles_far_from_touching(double dx, double dy, double ra, double rb, double slack) {
    // touch_point takes d = hypot(dx, dy), within an ulp of the distance, and
    // finds a touch only where d lies within the slack of the sum or of the
    // difference of the radii, give or take the roundings of its subtractions
    // (a few ulps of the sum, the slack or d).  The square q is within a few
    // ulps of d * d, so d is within an ulp or two of sqrt(q).  The bounds are
    // widened by m, a billionth of the sum and the slack: where q is compared
    // with them, d is at most about twice the sum and the slack, so m is far
    // more than all these roundings together, and more than the ulp or two
    // by which a bound's square rounds.  A NaN compares false, and an infinite
    // bound's square is never exceeded: both are left to touch_point.
    const double q = dx * dx + dy * dy;
    const double sum = ra + rb, difference = std::fabs(ra - rb);
    const double m = 1e-9 * (sum + slack);
    const double past_sum = sum + slack + m, short_of_sum = sum - slack - m;
    const double past_difference = difference + slack + m, short_of_difference = difference - slack - m;
    if (q > past_sum * past_sum) return true;
    if (short_of_sum > 0 && q > past_difference * past_difference && q < short_of_sum * short_of_sum) return true;
    return short_of_difference > 0 && q < short_of_difference * short_of_difference;
}

int merrow1::poly_seg::grid_loop_area_sign(const PNT2_s* starts, const LINE_ARC_SEG_s* const* pieces, int count) {
    // The arcs' terms: twice the area between each arc and its chord, signed
    // by its sense, c2 g(a) with c2 the chord squared, a = |h| and g(a) =
    // 2 atan2(1/2, a) (a^2 + 1/4) - a.  Each term's factors carry a few
    // roundings: its error stays below 2^-50 of c2 (4 a + 4).
    //
    // The polygon alone often tells the sign, and the terms' atan2 need not
    // be taken: 0 <= g(a) <= 0.25 / a for a >= 1/2 (atan x <= x) and g(a) <=
    // pi (a^2 + 1/4) - a < 1.6 below, so each term, as computed, is at most
    // c2 gb(a) + its error, gb the bound of its range, and the computed sum
    // of all of them at most (S + E) (1 + 2^-21) for S the sum of c2 gb(a)
    // and E that of the errors (at most 2^31 terms, each sum rounded).  With
    // M = (S + E) (1 + 2^-20), above that even as S and E are rounded, the
    // polygon's rounded value p against an arc error of 4 M, nothing else,
    // is told only when |p| > 4 M; then the arcs' sum moves p by at most M
    // and the full test below, whose bound is at most 1.01 M + 2^-51 |p| +
    // a little, tells the same sign.  A NaN or infinite bound is left to the
    // full test.
    double error = 0, bound = 0;
    bool arc = false;
    for (int i = 0; i < count; ++i) {
        if (!LINE_ARC_SEG_is_arc(pieces[i])) continue;
        const double dx = pieces[i]->x - starts[i].x, dy = pieces[i]->y - starts[i].y;
        const double a = pieces[i]->h <= -1e100 ? 0.0 : std::fabs(pieces[i]->h);
        const double c2 = dx * dx + dy * dy;
        error += c2 * (4 * a + 4) * 0x1p-50;
        bound += c2 * (a >= 0.5 ? 0.25 / a : 1.6);
        arc = true;
    }
    if (!arc) return LINE_ARC_SEG_prd_grid_loop_area_sign(starts, count, 0.0, 0.0);
    const double filter = 4 * ((bound + error) * (1 + 0x1p-20));
    if (filter > 0 && filter <= std::numeric_limits<double>::max())
        if (const int sign = LINE_ARC_SEG_prd_grid_loop_area_sign(starts, count, 0.0, filter)) return sign;
    double arcs = 0;
    for (int i = 0; i < count; ++i)
        if (LINE_ARC_SEG_is_arc(pieces[i])) arcs += POLY_SEG_arc_area_term(&starts[i], pieces[i]);
    return LINE_ARC_SEG_prd_grid_loop_area_sign(starts, count, arcs, error + std::fabs(arcs) * 0x1p-50);
}

namespace {

// The sign of a closed poly's area while it is on its grid: its pieces in
// ring order (the walk of nodes_of: from the first node, at most count of
// them, never past the last), piece i starting at the end of piece i - 1 and
// the first at the end of the last.  One walk gathers the points and finds
// whether any piece is an arc; a loop of lines goes to the exact sign
// straight away, as grid_loop_area_sign sends it.
int area_sign_on_grid(const RING_header_s* poly) {
    if (!POLY_SEG_is_closed(poly) || poly->count <= 0) return 0;
    const size_t room = static_cast<size_t>(poly->count);
    merrow1::SmallBuffer<PNT2_s, 32> starts(room);
    merrow1::SmallBuffer<const LINE_ARC_SEG_s*, 32> pieces(room);
    bool arc = false;
    size_t n = 0;
    PNT2_s end{};
    for (RING_node_s* node = poly->first; node && n < room; node = node->next) {
        const LINE_ARC_SEG_s* s = seg_of(node);
        pieces[n] = s;
        arc = arc || LINE_ARC_SEG_is_arc(s);
        end = PNT2_s{s->x, s->y};
        if (++n < room) starts[n] = end;
        if (node == poly->last) break;
    }
    if (n == 0) return 0;
    starts[0] = end;
    if (!arc) return LINE_ARC_SEG_prd_grid_loop_area_sign(starts.data(), static_cast<int>(n), 0.0, 0.0);
    return grid_loop_area_sign(starts.data(), pieces.data(), static_cast<int>(n));
}

}  // namespace

int POLY_SEG_simple_grid_loop_turn(const RING_header_s* poly, const unsigned char* alone) {
    const POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
    if (!header || !header->scaling || !POLY_SEG_is_closed(poly) || poly->count < 2) return 0;
    const auto nodes = nodes_of(poly);
    const size_t n = nodes.size();
    // Each piece's start and record, kept for the area.
    merrow1::SmallBuffer<PNT2_s, 32> start_buffer(n);
    merrow1::SmallBuffer<const LINE_ARC_SEG_s*, 32> piece_buffer(n);
    PNT2_s* const starts = start_buffer.data();
    const LINE_ARC_SEG_s** const pieces = piece_buffer.data();
    const PNT2_s first = end_of(nodes[n - 1]);
    double vertices[4] = {first.x, first.x, first.y, first.y};
    for (size_t i = 0; i < n; ++i) {
        const PNT2_s start = end_of(nodes[i == 0 ? n - 1 : i - 1]);
        const LINE_ARC_SEG_s* piece = seg_of(nodes[i]);
        if (start.x == piece->x && start.y == piece->y) return 0;
        starts[i] = start;
        pieces[i] = piece;
        widen_box(vertices, start);
    }
    // Whether pieces i < j meet but where they follow each other.  The
    // earlier piece of the poly goes first, as its own intersection hands
    // them to the kernel.
    auto meet_elsewhere = [&](size_t i, size_t j) {
        // Neighbours the rounding noted meeting at their joint alone
        // give that joint, as an end, or no point: nothing is laid.
        if (alone && ((alone[j] && nodes[j]->previous == nodes[i]) || (alone[i] && nodes[i]->previous == nodes[j])))
            return false;
        PNT2_s points[2];
        int flags[2];
        const int count = PSI__intersect_segments_of_polys(nodes[i], nodes[j], points, flags);
        // A point at the end the two pieces share, marked as an end (a
        // meeting that the grid puts on that vertex), joins the two arms
        // of the vertex node that are already one cycle: nothing is laid.
        // Any other point is a node.
        const bool j_follows = nodes[j]->previous == nodes[i];
        const bool i_follows = nodes[i]->previous == nodes[j];
        for (int c = 0; c < count; ++c) {
            const PNT2_s& p = points[c];
            const bool shared = (j_follows && identical_points(p, end_of(nodes[i]))) ||
                                (i_follows && identical_points(p, end_of(nodes[j])));
            if (!shared || !(flags[c] & LINE_ARC_SEG_INTXN_AT_END)) return true;
        }
        return false;
    };
    // A loop whose pieces that do not follow each other lie more than a grid
    // unit apart (apart_but_for_neighbours; an arc, whose centre sits |h|
    // chords off its chord's middle on its turning side, lies within its
    // sagitta c / (4 (sqrt(h^2 + 1/4) + |h|)) of its chord of length c)
    // can meet itself only where neighbours meet: only they are asked.
    auto end_at = [&](size_t k) { return end_of(nodes[k]); };
    auto sagitta = [&](size_t k) {
        const LINE_ARC_SEG_s* piece = pieces[k];
        if (!LINE_ARC_SEG_is_arc(piece)) return 0.0;
        const double dx = piece->x - starts[k].x, dy = piece->y - starts[k].y;
        const double a = piece->h <= -1e100 ? 0.0 : std::fabs(piece->h);
        return std::sqrt(dx * dx + dy * dy) / (4 * (std::sqrt(a * a + 0.25) + a));
    };
    if (apart_but_for_neighbours(n, end_at, sagitta, 1.0, 0.0, vertices)) {
        for (size_t k = 0; k + 1 < n; ++k) {
            CERR_raise_on_abort();
            if (meet_elsewhere(k, k + 1)) return 0;
        }
        if (meet_elsewhere(0, n - 1)) return 0;
        return grid_loop_area_sign(starts, pieces, static_cast<int>(n));
    }
    // Each piece's box, grown by one grid unit so that a box rounded in
    // doubles still holds its piece; pieces whose grown boxes are apart
    // cannot meet, and the kernel decides every other pair exactly.
    // The boxes by place, and their low x with their places, which the
    // sweep sorts.
    struct Box {
        double box[4];
    };
    struct Key {
        double low_x;
        size_t index;
    };
    merrow1::SmallBuffer<Box, 32> box_buffer(n);
    merrow1::SmallBuffer<Key, 32> key_buffer(n);
    Box* const boxes = box_buffer.data();
    Key* const keys = key_buffer.data();
    bool ordered = true;  // every low x compares (none is NaN)
    for (size_t i = 0; i < n; ++i) {
        double* b = boxes[i].box;
        LINE_ARC_SEG_get_bbox(pieces[i], &starts[i], true, b);
        b[LINE_ARC_SEG_BOX_XMIN] -= 1;
        b[LINE_ARC_SEG_BOX_XMAX] += 1;
        b[LINE_ARC_SEG_BOX_YMIN] -= 1;
        b[LINE_ARC_SEG_BOX_YMAX] += 1;
        keys[i] = Key{b[LINE_ARC_SEG_BOX_XMIN], i};
        ordered = ordered && !std::isnan(b[LINE_ARC_SEG_BOX_XMIN]);
    }
    // A sweep along x: each box meets in x exactly the later boxes whose low
    // x is at most its high x.  Low x, then place, orders the boxes totally:
    // any sort gives the one order.  In ring order the low x of a loop's
    // pieces rise and fall in a few runs (three for a convex loop, about a
    // dozen for an outline with a few ripples), which the sort by runs
    // merges in a pass for every halving of the runs: up to kLoopRuns runs,
    // five passes, fewer steps than the sort's.
    const size_t kLoopRuns = 32;
    const auto by_x = [](const Key& a, const Key& b) {
        return a.low_x < b.low_x || (a.low_x == b.low_x && a.index < b.index);
    };
    if (ordered)
        merrow1::sort_by_runs(keys, keys + n, by_x, kLoopRuns);
    else
        std::sort(keys, keys + n, by_x);
    for (size_t k = 0; k < n; ++k) {
        CERR_raise_on_abort();
        const double* a = boxes[keys[k].index].box;
        for (size_t l = k + 1; l < n && keys[l].low_x <= a[LINE_ARC_SEG_BOX_XMAX]; ++l) {
            const double* b = boxes[keys[l].index].box;
            if (b[LINE_ARC_SEG_BOX_YMIN] > a[LINE_ARC_SEG_BOX_YMAX] ||
                b[LINE_ARC_SEG_BOX_YMAX] < a[LINE_ARC_SEG_BOX_YMIN])
                continue;
            if (meet_elsewhere(std::min(keys[k].index, keys[l].index), std::max(keys[k].index, keys[l].index)))
                return 0;
        }
    }
    // Pieces that meet only where they follow each other bound one face:
    // the exact sign of the area is the loop's turn.
    return grid_loop_area_sign(starts, pieces, static_cast<int>(n));
}

INT_GRID_MAP_s* POLY_SEG_put_set_to_grid(RING_header_s* set, const INT_GRID_MAP_s* map, bool material_side,
                                         POLY_SEG_poly_filter_t filter, POLY_SEG_copy_cb_t copy_cb, double margin) {
    if (!set) return const_cast<INT_GRID_MAP_s*>(map);
    INT_GRID_MAP_s* used = map ? const_cast<INT_GRID_MAP_s*>(map) : POLY_SEG_create_scaling(set, margin);
    // A set rounded plainly on a map of its own: its stretches that coincide
    // are split alike first (a set of sets is split over all its sets before
    // its sets come here on its map).
    Touches touches;
    if (!map && !material_side && !is_chain(set)) touches = split_coincident_stretches(set, grid_size(used), copy_cb);
    for_each_poly(set, [&](RING_header_s* poly) {
        CERR_raise_on_abort();
        if (!poly->first) return;
        const POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
        if (!material_side || header->there_and_back)
            POLY_SEG_put_to_grid(poly, used);
        else
            POLY_SEG_put_to_grid_material_side(poly, used, filter ? filter(poly) : false, copy_cb);
    });
    keep_touches_apart(touches);
    return used;
}

INT_GRID_MAP_s* POLY_SEG_put_set_of_sets_to_grid(RING_header_s* set_of_sets, const INT_GRID_MAP_s* map,
                                                 bool material_side, POLY_SEG_poly_filter_t filter,
                                                 POLY_SEG_copy_cb_t copy_cb, double margin) {
    if (!set_of_sets) return const_cast<INT_GRID_MAP_s*>(map);
    INT_GRID_MAP_s* used = map ? const_cast<INT_GRID_MAP_s*>(map) : POLY_SEG_create_scaling(set_of_sets, margin);
    const Touches touches = split_coincident_stretches(set_of_sets, grid_size(used), copy_cb);
    // Closed loops that enclose an area here but none on the grid: the
    // caller learns that part of its input fell below the grid's resolution.
    // The first few such loops are listed on the stack, any more in a vector.
    constexpr size_t kFewLoops = 16;
    RING_header_s* few[kFewLoops];
    size_t few_count = 0;
    std::vector<RING_header_s*> more;
    for_each_poly(set_of_sets, [&](RING_header_s* poly) {
        const POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
        if (!header || header->scaling || header->there_and_back || POLY_SEG_area(poly) == 0) return;
        if (few_count < kFewLoops)
            few[few_count++] = poly;
        else
            more.push_back(poly);
    });
    for (RING_node_s* n : nodes_of(set_of_sets))
        if (RING_header_s* set = RING_ask_node_subring(n))
            POLY_SEG_put_set_to_grid(set, used, material_side, filter, copy_cb, margin);
    keep_touches_apart(touches);
    const auto collapses = [](const RING_header_s* poly) {
        return POLY_SEG_ask_header(poly)->scaling && area_sign_on_grid(poly) == 0;
    };
    const long collapsed =
        std::count_if(few, few + few_count, collapses) + std::count_if(more.begin(), more.end(), collapses);
    if (collapsed > 0)
        ERROR_note(__FILE__, __LINE__, "Poly-segment grid: %ld closed loop(s) of the input collapse to nothing on the grid",
                   collapsed);
    return used;
}

void POLY_SEG_get_from_grid(RING_header_s* poly) {
    POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
    if (!header || !header->scaling) return;
    header->grid_area_sign = area_sign_on_grid(poly);
    for (RING_node_s* n : nodes_of(poly)) LINE_ARC_SEG_get_from_grid(seg_of(n), header->scaling);
    INT_GRID_MAP__destroy(header->scaling);
    header->scaling = nullptr;
}

void POLY_SEG_get_set_from_grid(RING_header_s* set) { for_each_poly(set, POLY_SEG_get_from_grid); }

void POLY_SEG_get_set_of_sets_from_grid(RING_header_s* set_of_sets) {
    for_each_poly(set_of_sets, POLY_SEG_get_from_grid);
}

void POLY_SEG_reround_arcs(RING_header_s* poly) {
    if (!poly || !poly->first) return;
    const auto nodes = nodes_of(poly);
    const bool closed = POLY_SEG_is_closed(poly);
    for (size_t i = closed ? 0 : 1; i < nodes.size(); ++i) {
        LINE_ARC_SEG_s* s = seg_of(nodes[i]);
        if (!LINE_ARC_SEG_is_arc(s)) continue;
        const PNT2_s start = end_of(nodes[i == 0 ? nodes.size() - 1 : i - 1]);
        LINE_ARC_SEG_reround_arc(&start, s);
    }
}

void POLY_SEG_reround_arcs_in_set(RING_header_s* set) { for_each_poly(set, POLY_SEG_reround_arcs); }

bool POLY_SEG_is_small_closed_loop(const RING_header_s* poly, const double* limits) {
    const POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
    if (!header) return false;
    // 1. Limits: a scaled poly has defaults in grid units, only ever raised.
    double L, R;
    if (header->scaling) {
        L = POLY_SEG_SMALL_LOOP_PERIMETER;
        R = POLY_SEG_SMALL_LOOP_RATIO;
        if (limits) {
            L = std::max(L, limits[0]);
            R = std::max(R, limits[1]);
        }
    } else {
        if (!limits) ERROR_internal(__FILE__, __LINE__, "is_small_closed_loop: Non-scaled poly with no limits");
        L = limits[0];
        R = limits[1];
    }
    // 2. Only closed loops.
    if (!POLY_SEG_is_closed(poly)) return false;
    // 3. The perimeter, given up as soon as it reaches the limit.
    const auto nodes = nodes_of(poly);
    PNT2_s start = end_of(nodes.back());
    double perimeter = 0.0;
    bool dummy = false;
    for (RING_node_s* n : nodes) {
        perimeter += piece_length(start, seg_of(n));
        if (perimeter >= L) return false;
        dummy = dummy || is_dummy_segment(n);
        start = end_of(n);
    }
    // 4. A dummy, a loop under one grid unit around, or a sliver.  A loop of
    //    no length at all has no area either: small.
    if (dummy) return true;
    if (header->scaling && perimeter < 1.0) return true;
    if (perimeter == 0.0) return true;
    return std::fabs(POLY_SEG_area(poly)) / perimeter < R;
}

void POLY_SEG_remove_small_closed_loops(RING_header_s* set, const double* limits) {
    if (!set) return;
    for (RING_node_s* n : nodes_of(set)) {
        CERR_raise_on_abort();
        RING_header_s* poly = RING_ask_node_subring(n);
        if (!poly) {
            RING_delete_node(set, n);
        } else if (is_chain(poly) && POLY_SEG_is_small_closed_loop(poly, limits)) {
            POLY_SEG_destroy(poly);
            RING_set_node_subring(n, nullptr);
            RING_delete_node(set, n);
        }
    }
}

namespace {

// A copy of the poly in the pool with every piece (telomeres too), its
// closure, header and scaling: the gouge check works on such copies so that
// the caller's polys are never offset or rounded.
RING_header_s* copy_poly_whole(const RING_header_s* poly, CMEM_pool_s* pool) {
    RING_header_s* copy = POLY_SEG_create(pool);
    for (RING_node_s* n : nodes_of(poly)) RING_insert_after(copy, copy->last, LINE_ARC_SEG_copy(seg_of(n), pool));
    if (copy->first && POLY_SEG_is_closed(poly)) close_ring(copy);
    POLY_SEG_copy_header(poly, copy);
    return copy;
}

RING_header_s* copy_set_whole(const RING_header_s* set, CMEM_pool_s* pool) {
    RING_header_s* copy = POLY_SEG_create_set(pool, POLY_SEG_ask_material_at_inf(set));
    for (RING_node_s* n : nodes_of(set)) {
        const RING_header_s* sub = RING_ask_node_subring(n);
        if (!sub) continue;
        POLY_SEG_append_to_set(copy, is_chain(sub) ? copy_poly_whole(sub, pool) : copy_set_whole(sub, pool));
    }
    return copy;
}

}  // namespace

bool POLY_SEG_region_gouge_check(RING_header_s* set, Korvo::Cam::MaterialAtInfinity material, double tolerance,
                                 RING_header_s* tool) {
    return merrow1::run_converting([&]() -> bool {
        // 1. The tolerance.
        tolerance = std::max(tolerance, 2.0 * EQ_ask_length_tolerance());
        if (!tool || !tool->first) return false;
        // A set is scaled all or nothing: decided before anything is made, so
        // the refusal leaves the set as it came.
        std::vector<RING_header_s*> polys;
        for_each_poly(set, [&](RING_header_s* poly) { polys.push_back(poly); });
        if (polys.empty()) return material == Korvo::Cam::MaterialAtInfinityPresent;
        const INT_GRID_MAP_s* map = POLY_SEG_ask_header(polys.front())->scaling;
        for (const RING_header_s* poly : polys)
            if ((POLY_SEG_ask_header(poly)->scaling != nullptr) != (map != nullptr))
                ERROR_internal(__FILE__, __LINE__, "Partially scaled set.");

        // Everything made below lives in the scratch pool (the copies, and a
        // map made here) or in the object's pool; the guards free both on
        // every exit, the object first.
        MERROW1_SCRATCH_POOL(scratch, "POLY_SEG_region_gouge_check");
        // 2. An unscaled set: a copy, each poly offset into its material by
        //    the tolerance, on a new grid over the copy.  A scaled set is used
        //    on its own map as it stands.
        RING_header_s* work = set;
        if (!map) {
            work = copy_set_whole(set, scratch);
            for_each_poly(work, [&](RING_header_s* poly) {
                CERR_raise_on_abort();
                POLY_SEG_ask_header(poly)->offset = -tolerance;
                POLY_SEG_offset(poly, work, nullptr, nullptr, nullptr, nullptr, nullptr, false);
            });
            map = POLY_SEG_put_set_to_grid(work, nullptr, false, nullptr, nullptr, 0.0);
        }
        // 3. The object, a copy of the tool on the same map, and the check.
        //    A tool copy that came on a grid goes back to reals first.
        merrow1::Owned<PSI_s, PSI_destroy> guard(PSI_create(0, false, false, nullptr, nullptr));
        RING_header_s* path = copy_poly_whole(tool, scratch);
        POLY_SEG_get_from_grid(path);
        try {
            POLY_SEG_put_to_grid(path, map);
            return PSI_method<PSI_set_region_gouge_check_fn>(guard.get(), PSI_SLOT_SET_REGION_GOUGE_CHECK)(
                guard.get(), work, material, path);
        } catch (const Korvo::Error::Exception& e) {
            if (e.askCode() != INT_GRID_MAP_ERROR_OUT_OF_RANGE) throw;
        }
        // 4. The tool reaches beyond the grid, which covers the set's box.
        //    With material at infinity the part beyond is in material: a
        //    gouge.  With finite material the part beyond is clear of it and
        //    the part within is not examined: answered as no gouge, noted.
        int mai = material;
        if (mai == Korvo::Cam::MaterialAtInfinityUndetermined)
            mai = PSI_method<PSI_set_is_material_at_inf_fn>(guard.get(), PSI_SLOT_SET_IS_MATERIAL_AT_INF)(
                guard.get(), work, nullptr);
        if (mai == Korvo::Cam::MaterialAtInfinityPresent) return true;
        ERROR_note(__FILE__, __LINE__, "%s",
                   "region_gouge_check: tool beyond the grid of a finite region, answered as no gouge");
        return false;
    });
}
