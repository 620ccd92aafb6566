// The vertices of a cleaned trace put back where the trace's own pieces meet.
//
// The offset clean rounds a trace onto a grid of its own, whose cells are
// placed by the trace's box: a vertex of the trace comes back from the grid
// one or two cells away from where it was, a different way for every trace.
// Offsets of different chains that lie exactly on one another (an island's
// offset along the wall's) would then no longer coincide, and the boolean
// that resolves them would see two lines a cell apart instead of one
// stretch.  So each vertex of the cleaned loops, which the grid decided, is
// put on the point where the real pieces of the trace that the two loop
// pieces meeting there come from meet: their shared vertex, or the crossing
// of their lines and circles nearest the grid's point.  A point of the grid
// keeps its place when its pieces have no such meeting near it, or when the
// loops pass it with pieces of different sources that meet at different
// points: one grid point stays one point.  A point between two pieces of one
// trace segment goes to its foot on that segment's line or circle.  The ends
// of an open poly (a run cut out of the trace, as the offsets of open chains
// are) have a piece on one side only: each goes to the end of that piece's
// trace segment nearest it (the trace's own end, or the trace vertex where
// the run was cut from the pieces that were dropped), else to its foot on
// the segment's line or circle.  Arcs keep their centres (the centre of the
// trace's arc they come from, where there is one) and their sense.
#include "chainops/chain_poly_seg_internal.h"
#include "polyset/poly_seg_internal.h"

#include "chain/chain_record.h"
#include "internal/ring_nodes.h"
#include "internal/vec2.h"

#include <merrow1/chain.h>
#include <merrow1/chain_segments.h>
#include <merrow1/line_arc_seg.h>
#include <merrow1/poly_seg.h>
#include <merrow1/segment.h>
#include <merrow1/segment_intersection.h>
#include <velte/ring.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

using merrow1::poly_seg::seg_of;

namespace {

// The first visit of each point of the loops' visits: an open-addressing
// table of visit numbers (0 an empty slot, else the number plus one), at
// least twice as large as the visits, over the visits' points.  Points are
// equal when their coordinates are (0 and -0 alike: the hash reads each
// coordinate plus 0, which is +0 for both); off the grid they are never NaN.
class FirstVisits {
public:
    explicit FirstVisits(size_t visits) {
        size_t size = 16;
        while (size < 2 * visits) size *= 2;
        m_slots.assign(size, 0);
        m_points.reserve(visits);
    }
    // The number of the first visit of the next visit's point (the next
    // number itself when none came before).
    size_t add(const PNT2_s& point) {
        const size_t number = m_points.size();
        m_points.push_back(point);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash_of(point) & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == 0) {
                m_slots[i] = number + 1;
                return number;
            }
            const PNT2_s& p = m_points[m_slots[i] - 1];
            if (p.x == point.x && p.y == point.y) return m_slots[i] - 1;
        }
    }

private:
    static uint64_t bits_of(double v) {
        uint64_t b;
        v += 0.0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    static size_t hash_of(const PNT2_s& p) {
        uint64_t h = bits_of(p.x) ^ (bits_of(p.y) * 0xC2B2AE3D27D4EB4Full);
        h ^= h >> 31;
        h *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    std::vector<size_t> m_slots;
    std::vector<PNT2_s> m_points;
};

double gap(const double a[2], const PNT2_s& b) { return std::hypot(a[0] - b.x, a[1] - b.y); }

// The trace segment a loop piece comes from: the segment of the trace that
// ends at the vertex its source reference names; false for a piece of no
// trace vertex (a connector the rounding made, say).
bool source_segment(const RING_node_s* node, const RING_header_s* trace, SEGMENT* out, const RING_node_s** vertex) {
    const CHAIN_app_poly_seg_chain_source_s* ref = merrow1::piece_source(node);
    if (!ref || ref->chain != trace || !ref->vertex) return false;
    if (!ChainSegment(trace, ref->vertex, out)) return false;
    if (out->type != SEG_LINE && out->type != SEG_ARC) return false;
    *vertex = ref->vertex;
    return true;
}

// The foot of the point on the segment's line or circle, within the limit.
std::optional<PNT2_s> foot_on(const SEGMENT& a, const PNT2_s& near, double limit) {
    const double p[2] = {near.x, near.y};
    double foot[2];
    if (!(SegmentPointNormalDist(&a, p, foot) <= limit)) return std::nullopt;
    return PNT2_s{foot[0], foot[1]};
}

// Where the trace segments of two loop pieces meet nearest the point the
// grid gave them, within the limit: a point both segments end at, else a
// crossing of their lines and circles.
std::optional<PNT2_s> meeting(const SEGMENT& a, const SEGMENT& b, const PNT2_s& near, double limit) {
    std::optional<PNT2_s> best;
    double best_gap = limit;
    auto consider = [&](const double p[2]) {
        const double g = gap(p, near);
        if (g <= best_gap) {
            best_gap = g;
            best = PNT2_s{p[0], p[1]};
        }
    };
    const double* ends_a[2] = {a.start, &a.end->x};
    const double* ends_b[2] = {b.start, &b.end->x};
    const double* shared[4];
    int count = 0;
    for (const double* p : ends_a)
        for (const double* q : ends_b)
            if (p[0] == q[0] && p[1] == q[1]) shared[count++] = p;
    // One shared end is the meeting when it lies within the limit; its
    // distance need not be measured for that.
    if (count == 1 && merrow1::within(PNT2_s{shared[0][0], shared[0][1]}, near, limit))
        return PNT2_s{shared[0][0], shared[0][1]};
    if (count > 1) {
        for (int k = 0; k < count; ++k) consider(shared[k]);
        if (best) return best;
    }
    INT_POINT points{};
    const SEGMENT_intersections_t found = SegmentIntersect(&a, &b, &points);
    for (int k = 0; k < found && k < 2; ++k) {
        const double p[2] = {points.point[k].x, points.point[k].y};
        consider(p);
    }
    return best;
}

// Where a point of a piece that ends (or starts) a run goes on the trace
// segment it comes from, within the limit: the segment's end nearest it,
// else its foot on the segment's line or circle.
std::optional<PNT2_s> end_or_foot_on(const SEGMENT& a, const PNT2_s& near, double limit) {
    std::optional<PNT2_s> best;
    double best_gap = limit;
    for (const double* p : {static_cast<const double*>(a.start), static_cast<const double*>(&a.end->x)}) {
        const double g = gap(p, near);
        if (g <= best_gap) {
            best_gap = g;
            best = PNT2_s{p[0], p[1]};
        }
    }
    if (best) return best;
    return foot_on(a, near, limit);
}

// Sets the arc's parameter and centre vector from its start and end and the
// centre it is to keep, in its own sense (a centre that falls on the chord's
// other side gives the half circle of the sense).
void fit_arc(LINE_ARC_SEG_s* arc, const PNT2_s& start, const PNT2_s& centre) {
    const double dx = arc->x - start.x, dy = arc->y - start.y;
    const double c2 = dx * dx + dy * dy;
    if (c2 == 0.0) return;
    const bool ccw = arc->h >= 0.0;
    double g = (dx * (centre.y - start.y) - dy * (centre.x - start.x)) / c2;
    if (ccw != (g >= 0.0)) g = 0.0;
    arc->h = ccw || g < 0.0 ? g : LINE_ARC_SEG_CW_HALF_CIRCLE_H;
    arc->cx = dx / 2 - g * dy;
    arc->cy = dy / 2 + g * dx;
}

}  // namespace

void CHAIN__put_loop_vertices_on_trace(RING_header_s* set, const RING_header_s* trace, double limit) {
    if (!set || !trace || !(limit > 0.0)) return;
    // 1. Per point of the loops, the meeting of the trace segments of the
    //    two pieces at it; none once two visits disagree.  The visits are
    //    numbered in order (poly by poly, node by node); each takes the
    //    number of the first visit of its point, found in a table of points.
    std::vector<RING_header_s*> polys;
    size_t points = 0;
    for (RING_node_s* node : merrow1::ring_nodes(set))
        if (RING_header_s* poly = RING_ask_node_subring(node)) {
            polys.push_back(poly);
            points += static_cast<size_t>(std::max(poly->count, 0));
        }
    std::optional<FirstVisits> visits(std::in_place, points);
    std::vector<size_t> first_visit;
    std::vector<std::optional<PNT2_s>> here;
    first_visit.reserve(points);
    here.reserve(points);
    // The trace segment of a loop piece, as source_segment finds it; the walk
    // asks for each piece at its start and again at its end, one after the
    // other, so the last answer is kept.
    struct Source {
        const RING_node_s* node = nullptr;
        bool found = false;
        SEGMENT segment{};
        const RING_node_s* vertex = nullptr;
    };
    Source last;
    const auto source_of = [&](const RING_node_s* node) -> const Source& {
        if (node != last.node) {
            last = Source{};
            last.node = node;
            last.found = source_segment(node, trace, &last.segment, &last.vertex);
        }
        return last;
    };
    for (RING_header_s* poly : polys) {
        const bool closed = POLY_SEG_is_closed(poly);
        for (RING_node_s* node : merrow1::ring_nodes(poly)) {
            const LINE_ARC_SEG_s* s = seg_of(node);
            const PNT2_s point{s->x, s->y};
            std::optional<PNT2_s> meets;
            if (!closed && (node == poly->first || node == poly->last)) {
                // An open poly's end: the piece after its first point, the
                // piece ending at its last one (a poly of one point has none).
                const RING_node_s* piece = node == poly->first ? node->next : node;
                if (piece && piece != poly->first) {
                    const Source& a = source_of(piece);
                    if (a.found) meets = end_or_foot_on(a.segment, point, limit);
                }
            } else if (node->next) {
                const Source a = source_of(node);
                if (a.found) {
                    const Source& b = source_of(node->next);
                    if (b.found)
                        meets = a.vertex != b.vertex ? meeting(a.segment, b.segment, point, limit)
                                                     : foot_on(a.segment, point, limit);
                }
            }
            first_visit.push_back(visits->add(point));
            here.push_back(meets);
        }
    }
    visits.reset();
    // Each visit's point takes the first visit's meeting, kept only while
    // every later visit found the same one: once two disagree the point has
    // none, whatever the order the others are looked at in.  The first
    // visit's own entry holds that, later visits' entries stay their own.
    for (size_t k = 0; k < here.size(); ++k) {
        std::optional<PNT2_s>& first = here[first_visit[k]];
        const std::optional<PNT2_s>& v = here[k];
        if (first_visit[k] != k && (!v || !first || v->x != first->x || v->y != first->y)) first.reset();
    }
    std::vector<std::optional<PNT2_s>> to(here.size());
    for (size_t k = 0; k < here.size(); ++k) to[k] = here[first_visit[k]];
    std::vector<size_t>().swap(first_visit);
    std::vector<std::optional<PNT2_s>>().swap(here);
    // 2. The arcs' centres to keep: the trace arc's, else their own (by the
    //    arc's position in its poly).
    size_t numbered = 0;
    for (RING_header_s* poly : polys) {
        const bool closed = POLY_SEG_is_closed(poly);
        const std::vector<RING_node_s*> nodes = merrow1::ring_nodes(poly);
        // The visits of this poly's nodes, in order.
        const std::optional<PNT2_s>* moved = to.data() + numbered;
        numbered += nodes.size();
        std::vector<std::pair<size_t, PNT2_s>> arcs;
        arcs.reserve(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            RING_node_s* node = nodes[i];
            LINE_ARC_SEG_s* s = seg_of(node);
            if (!LINE_ARC_SEG_is_arc(s) || (!closed && i == 0)) continue;
            const LINE_ARC_SEG_s* before = seg_of(node->previous);
            PNT2_s centre{before->x + s->cx, before->y + s->cy};
            SEGMENT source{};
            const RING_node_s* vertex = nullptr;
            if (source_segment(node, trace, &source, &vertex) && source.type == SEG_ARC)
                centre = PNT2_s{source.end->cx, source.end->cy};
            arcs.emplace_back(i, centre);
        }
        // 3. The ends moved (all found before any moves), then the arcs
        //    fitted to their moved ends.
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!moved[i]) continue;
            LINE_ARC_SEG_s* s = seg_of(nodes[i]);
            s->x = moved[i]->x;
            s->y = moved[i]->y;
        }
        for (const auto& [i, centre] : arcs) {
            const size_t before = i == 0 ? nodes.size() - 1 : i - 1;
            if (!moved[i] && !moved[before]) continue;
            const LINE_ARC_SEG_s* start = seg_of(nodes[before]);
            fit_arc(seg_of(nodes[i]), PNT2_s{start->x, start->y}, centre);
        }
    }
}
