// Split-chain network: the build from an intersection-point list, the walks
// between the two ends of a piece, and the interference indexing and cleaning
// that keep one level of a junction.
#include <merrow1/chain_split.h>

#include <internal/check.h>
#include <internal/scratch_pool.h>
#include "chain/chain_part_nodes.h"
#include "chain/chain_record.h"
#include "internal/ring_nodes.h"
#include "internal/tolerances.h"
#include "internal/vec2.h"
#include "chain/split_network.h"
#include "exact/orient2d.h"
#include <merrow1/chain.h>
#include <merrow1/chain_build.h>
#include <merrow1/chain_distance.h>
#include <merrow1/chain_segments.h>
#include <merrow1/segment.h>
#include <pellam/grid3d.h>
#include <velte/carr.h>
#include <velte/cmem.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Points at the same place (merrow1::same_place) share a junction; this is
// that distance, by which the junction search looks about a point.
const double kJunctionDistance = std::sqrt(merrow1::kSamePlaceSquared);
// Angles and curvatures of end records tie within this.
constexpr double kTie = merrow1::split_end_tie;
// An extent of the junction grid of at most kFlatExtent is widened by
// kFlatWidening at its maximum, so the grid has room in both directions.
constexpr double kFlatExtent = 1e-10;
constexpr double kFlatWidening = 0.1;

using merrow1::identical_points;
using merrow1::is_closed;
using merrow1::kParameterSlack;
using merrow1::main_of;
using merrow1::point_of;
using merrow1::ring_nodes;
using merrow1::same_place;

using merrow1::split_end_record;

const SPLIT_JUNCTION_s* junction_of(const RING_node_s* junction) {
    const RING_header_s* ring = RING_ask_node_subring(junction);
    return ring ? static_cast<const SPLIT_JUNCTION_s*>(ring->main_data) : nullptr;
}

int delete_end_record(RING_header_s*, RING_node_s* node) {
    CMEM_private_delete_object(node->main_data);
    node->main_data = nullptr;
    return 1;
}

int delete_junction_record(RING_header_s* ring) {
    CMEM_private_delete_object(ring->main_data);
    ring->main_data = nullptr;
    return 1;
}

using merrow1::split_end_chain;
using merrow1::split_end_side;

bool ethereal(const SPLIT_CHAIN_s* end) {
    const CHAIN_main_data_s* data = main_of(split_end_chain(end));
    return data && data->ethereal;
}

bool full_tie(const SPLIT_CHAIN_s* a, const SPLIT_CHAIN_s* b) { return merrow1::split_ends_run_together(a, b); }

// The record's tangent angle as the key of the junction's order at the point
// `at`: a tangent a hair below +x, whose angle reads as 0 (a full turn), sorts
// last, where it lies.
double sort_angle(const SPLIT_CHAIN_s* end, const double at[2]) {
    CHAIN__branch_s branch{};
    if (end->angle != 0.0 || !merrow1::split_end_branch(end, at, true, &branch)) return end->angle;
    const double rise = branch.turn ? branch.turn * (at[0] - branch.centre[0]) : branch.other[1] - at[1];
    return rise < 0.0 ? 2.0 * merrow1::kPi : 0.0;
}

// Whether a new record goes right after R in the junction's order.  With the
// junction's point `at` (a build from an intersection list, whose points lie
// on their pieces within rounding), two records whose tangents and
// curvatures tie without their pieces running together (two curves crossing
// at a small angle, or parting slowly) go in the exact order of their
// branches where both can be read.
bool goes_after(const SPLIT_CHAIN_s* added, const SPLIT_CHAIN_s* r, const double at[2]) {
    const double mine = at ? sort_angle(added, at) : added->angle;
    const double theirs = at ? sort_angle(r, at) : r->angle;
    const bool tie = std::fabs(mine - theirs) <= kTie && std::fabs(added->curvature - r->curvature) <= kTie;
    if (tie && at && !merrow1::split_ends_run_together(added, r)) {
        CHAIN__branch_s a{}, b{};
        if (merrow1::split_end_branch(added, at, true, &a) && merrow1::split_end_branch(r, at, true, &b))
            if (const int order = CHAIN__compare_branches_from_axis(a, b)) return order > 0;
    }
    if (tie) {
        const int side_added = split_end_side(added);
        const int side_r = split_end_side(r);
        if (side_added != side_r) return side_added == LEFT || (side_added == 0 && side_r == RIGHT);
        return !(side_added == RIGHT && side_r == RIGHT);
    }
    if (mine >= theirs + kTie) return true;
    return std::fabs(mine - theirs) <= kTie && added->curvature >= r->curvature + kTie;
}

// ---------------------------------------------------------------------------
// Junction search: the first junction of the network within the junction
// distance (linear), through the host's interference grid (CHAIN_split), or
// through buckets of the points searched (ChainsSplit).

class JunctionFinder {
public:
    virtual ~JunctionFinder() = default;
    // The junction of the point; null when a new one must be made, which is
    // then handed to made().
    virtual RING_node_s* find(const double point[2]) = 0;
    // The junction the last point searched for belongs to.
    virtual void assign(RING_node_s*) {}
};

class LinearFinder : public JunctionFinder {
public:
    explicit LinearFinder(const RING_header_s* network) : m_network(network) {}
    RING_node_s* find(const double point[2]) override {
        RING_node_s* node = m_network->first;
        for (int i = 0; i < m_network->count && node; ++i, node = node->next) {
            const SPLIT_JUNCTION_s* junction = junction_of(node);
            if (junction && same_place(junction->point, point)) return node;
        }
        return nullptr;
    }

private:
    const RING_header_s* m_network;
};

// A record of the grid: a junction node and the grid's mark.
struct GridItem {
    RING_node_s* junction;
    int mark;
};

int ask_item_mark(const void* record) { return static_cast<const GridItem*>(record)->mark; }
void set_item_mark(void* record, int mark) { static_cast<GridItem*>(record)->mark = mark; }

class GridFinder : public JunctionFinder {
public:
    GridFinder(const RING_header_s* intersections, CMEM_pool_s* pool) : m_pool(pool) {
        double box[6];
        extent(intersections, box);
        m_grid = GRID3D_create_empty(pool, box, 100, ask_item_mark, set_item_mark);
        m_candidates = CARR_create_pool_ptrarray(100, 50, pool);
    }
    // Each point gets its grid record first; the search skips it.  Grid
    // boxes are compared exactly, so the query box is the point's box
    // widened by the junction distance.
    RING_node_s* find(const double point[2]) override {
        m_item = CMEM_NEW(m_pool, GridItem);
        const double box[6] = {point[0], point[1], 0.0, point[0], point[1], 0.0};
        GRID3D_insert_into_grid(m_grid, m_item, box);
        const double d = kJunctionDistance;
        const double query[6] = {point[0] - d, point[1] - d, 0.0, point[0] + d, point[1] + d, 0.0};
        GRID3D_ask_interference(query, m_grid, m_candidates);
        for (int i = 0; i < CARR_ask_ptrarray_length(m_candidates); ++i) {
            auto* item = static_cast<GridItem*>(CARR_ask_ptrarray_item(m_candidates, i));
            if (item == m_item || !item->junction) continue;
            const SPLIT_JUNCTION_s* junction = junction_of(item->junction);
            if (junction && same_place(junction->point, point)) return item->junction;
        }
        return nullptr;
    }
    void assign(RING_node_s* junction) override { m_item->junction = junction; }

private:
    // X and Y extent of the list: its cached box along the default axis when
    // it has one, else the extent of its points; a flat extent is widened.
    static void extent(const RING_header_s* intersections, double box[6]) {
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        const CHAIN_BOX_s* cached = CHAIN_ask_cached_box(intersections);
        if (cached && cached->direction[0] == 0.0 && cached->direction[1] == 1.0) {
            lo[0] = cached->min_normal, hi[0] = cached->max_normal;
            lo[1] = cached->min_along, hi[1] = cached->max_along;
        } else {
            for (RING_node_s* list_node : ring_nodes(intersections))
                for (RING_node_s* node : ring_nodes(RING_ask_node_subring(list_node))) {
                    const auto* place = static_cast<const POINT_ON_CHAIN_s*>(node->main_data);
                    if (!place) continue;
                    for (int k = 0; k < 2; ++k) {
                        lo[k] = std::min(lo[k], place->point[k]);
                        hi[k] = std::max(hi[k], place->point[k]);
                    }
                }
            if (lo[0] > hi[0]) lo[0] = lo[1] = hi[0] = hi[1] = 0.0;
        }
        for (int k = 0; k < 2; ++k)
            if (hi[k] - lo[k] <= kFlatExtent) hi[k] += kFlatWidening;
        box[0] = lo[0], box[1] = lo[1], box[2] = 0.0;
        box[3] = hi[0], box[4] = hi[1], box[5] = 0.0;
    }

    CMEM_pool_s* m_pool;
    GRID3D_s* m_grid = nullptr;
    CARR_array_t* m_candidates = nullptr;
    GridItem* m_item = nullptr;
};

// The first junction the host's grid would find, through buckets of a fixed
// small size instead: the host's grid has at most 100 cells a side over the
// list's extent, so where the points crowd (the crossings of an offset of
// many small arcs lie in a band along it) every search reads a bucket of
// thousands.  The answer is the grid finder's: of the points searched before
// (in order) whose own point lies in the search box (the point widened by the
// junction distance, compared as the grid compares boxes), the first whose
// junction is within the junction distance.  A bucket holds the points of a
// square of kBucket a side, at least twice the junction distance, so a
// search box meets at most two buckets a side; bucket numbers grow with the
// coordinate (a floor of a rounded quotient never decreases), so every point
// of the box lies in a bucket the search reads.  A point with a coordinate
// that is not finite has no junction within any distance (its differences
// are not numbers, or infinite), and a search box of such a point holds no
// finite point: it is neither searched for nor kept.
class BucketFinder : public JunctionFinder {
public:
    // `points`: how many points the build will search for, for the tables'
    // first size (they grow past it).
    explicit BucketFinder(size_t points) : m_heads(points) { m_points.reserve(points); }
    RING_node_s* find(const double point[2]) override {
        m_current = std::isfinite(point[0]) && std::isfinite(point[1]) ? static_cast<int64_t>(m_points.size()) : -1;
        if (m_current < 0) return nullptr;
        m_points.push_back(Point{point[0], point[1], nullptr, -1});
        const double d = kJunctionDistance;
        const double low[2] = {point[0] - d, point[1] - d}, high[2] = {point[0] + d, point[1] + d};
        const int64_t x_low = bucket(low[0]), x_high = bucket(high[0]);
        const int64_t y_low = bucket(low[1]), y_high = bucket(high[1]);
        m_found.clear();
        for (int64_t x = x_low; x <= x_high; ++x)
            for (int64_t y = y_low; y <= y_high; ++y)
                for (int64_t k = m_heads.head(x, y); k >= 0; k = m_points[static_cast<size_t>(k)].next)
                    m_found.push_back(k);
        std::sort(m_found.begin(), m_found.end());
        for (const int64_t k : m_found) {
            const Point& p = m_points[static_cast<size_t>(k)];
            if (p.x < low[0] || p.x > high[0] || p.y < low[1] || p.y > high[1]) continue;
            const SPLIT_JUNCTION_s* junction = junction_of(p.junction);
            if (junction && same_place(junction->point, point)) return p.junction;
        }
        return nullptr;
    }
    void assign(RING_node_s* junction) override {
        if (m_current < 0) return;
        Point& p = m_points[static_cast<size_t>(m_current)];
        p.junction = junction;
        int64_t& head = m_heads.head_to_set(bucket(p.x), bucket(p.y));
        p.next = head;
        head = m_current;
    }

private:
    static constexpr double kBucket = 0x1p-25;  // about 3e-8
    static constexpr double kBucketsPerUnit = 0x1p25;
    static constexpr double kClamp = 0x1p40;
    // floor(v / kBucket) with bucket numbers clamped to +-2^40 (coordinates
    // beyond 3e4 buckets a side share the outermost ones): clamping keeps
    // them non-decreasing.  Dividing by a power of two is multiplying by its
    // inverse, exactly; within the clamp the quotient converts to an integer
    // exactly after truncation, and a truncation above the quotient (a
    // negative one with a fraction) is one more than its floor.
    static int64_t bucket(double v) {
        const double b = v * kBucketsPerUnit;
        if (!(b < kClamp)) return static_cast<int64_t>(kClamp);
        if (b < -kClamp) return -static_cast<int64_t>(kClamp);
        const int64_t t = static_cast<int64_t>(b);
        return static_cast<double>(t) > b ? t - 1 : t;
    }
    static_assert(kBucket * kBucketsPerUnit == 1.0, "one bucket size");
    // The last point of each bucket: open addressing on a table of a power
    // of two slots, at most half of them used.
    class Heads {
    public:
        explicit Heads(size_t points) {
            size_t size = 16;
            while (size < 2 * points) size *= 2;
            m_slots.assign(size, Slot{});
        }
        // The last point in the bucket, -1 when it has none.
        int64_t head(int64_t x, int64_t y) const {
            const Slot& slot = m_slots[place(x, y)];
            return slot.used ? slot.head : -1;
        }
        // The bucket's last point to write, -1 in a new bucket.
        int64_t& head_to_set(int64_t x, int64_t y) {
            Slot* slot = &m_slots[place(x, y)];
            if (!slot->used) {
                if (2 * (m_used + 1) > m_slots.size()) {
                    grow();
                    slot = &m_slots[place(x, y)];
                }
                *slot = Slot{x, y, -1, true};
                ++m_used;
            }
            return slot->head;
        }

    private:
        struct Slot {
            int64_t x = 0, y = 0;
            int64_t head = -1;
            bool used = false;
        };
        // The bucket's slot, or the free slot where it goes.
        size_t place(int64_t x, int64_t y) const {
            uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
            h ^= h >> 32;
            h *= 0xD6E8FEB86659FD93ull;
            h ^= h >> 32;
            const size_t mask = m_slots.size() - 1;
            size_t i = static_cast<size_t>(h) & mask;
            while (m_slots[i].used && (m_slots[i].x != x || m_slots[i].y != y)) i = (i + 1) & mask;
            return i;
        }
        void grow() {
            std::vector<Slot> old(2 * m_slots.size());
            old.swap(m_slots);
            for (const Slot& slot : old)
                if (slot.used) m_slots[place(slot.x, slot.y)] = slot;
        }
        std::vector<Slot> m_slots;
        size_t m_used = 0;
    };
    struct Point {
        double x, y;
        RING_node_s* junction;
        int64_t next;  // the point searched before it in its bucket, -1 at the last
    };
    std::vector<Point> m_points;
    Heads m_heads;  // bucket -> the last point in it
    std::vector<int64_t> m_found;
    int64_t m_current = -1;
};

// ---------------------------------------------------------------------------
// Build

RING_node_s* junction_for(RING_header_s* network, JunctionFinder& finder, const double point[2]) {
    if (RING_node_s* found = finder.find(point)) {
        finder.assign(found);
        return found;
    }
    RING_node_s* junction = merrow1::add_split_junction(network, point);
    finder.assign(junction);
    return junction;
}

const POINT_ON_CHAIN_s* place_of(const RING_node_s* node) {
    return static_cast<const POINT_ON_CHAIN_s*>(node->main_data);
}

// Frees a piece made by make_split_piece and the two places it holds, all
// its own copies.
void delete_split_piece(PART_OF_CHAIN_s* piece) {
    CMEM_private_delete_object(piece->start);
    CMEM_private_delete_object(piece->end);
    CMEM_private_delete_object(piece);
}

// Where a place lies along its chain: its vertex, or on a line the point at
// its parameter's distance from the segment's start.  Its point, the
// intersection point it was entered for, may lie up to the junction
// distance off the line, and the parameter (the point's distance from the
// start) then places it farther along.  The point is start + t (end -
// start) for the parameter's fraction t as it is, never an end the
// fraction lies near: on a long line a fraction a hair from 0 or 1 still
// lies far beyond the junction distance from that end.  A place inside an
// arc lies at its point (the arc's parameter, a projection on the chord,
// places nothing).
bool position_of(const POINT_ON_CHAIN_s* place, double at[2]) {
    if (!place->chain || !place->node) return false;
    if (!place->inside) {
        at[0] = point_of(place->node)[0], at[1] = point_of(place->node)[1];
        return true;
    }
    SEGMENT segment;
    if (ChainSegment(place->chain, place->node, &segment) != 1) return false;
    if (segment.type != SEG_LINE) {
        at[0] = place->point[0], at[1] = place->point[1];
        return true;
    }
    const double t = place->parameter - std::floor(place->parameter);
    at[0] = segment.start[0] + t * (segment.end->x - segment.start[0]);
    at[1] = segment.start[1] + t * (segment.end->y - segment.start[1]);
    return true;
}

// The junctions of a build as sets made one: each set answers for its first
// junction made, whose point it keeps.  While the sets live, a junction's
// pass field holds its number here plus one (0: not yet met); they give it
// back 0 on every path.
class JunctionSets {
public:
    JunctionSets() = default;
    JunctionSets(const JunctionSets&) = delete;
    JunctionSets& operator=(const JunctionSets&) = delete;
    ~JunctionSets() {
        for (RING_node_s* junction : m_made) merrow1::split_junction_record(junction)->pass = 0;
    }
    void add(RING_node_s* junction) {
        SPLIT_JUNCTION_s* record = merrow1::split_junction_record(junction);
        if (record->pass != 0) return;
        m_parent.push_back(m_made.size());
        m_made.push_back(junction);
        record->pass = static_cast<std::intptr_t>(m_made.size());
    }
    RING_node_s* first_of(const RING_node_s* junction) { return m_made[root(number(junction))]; }
    void join(const RING_node_s* a, const RING_node_s* b) {
        const size_t x = root(number(a)), y = root(number(b));
        m_parent[std::max(x, y)] = std::min(x, y);
    }
    // Unlinks from the network every junction made one with an earlier one
    // (none of them holds a record yet).
    void unlink_joined(RING_header_s* network) {
        for (size_t i = 0; i < m_made.size(); ++i)
            if (root(i) != i) RING_disconnect_node(network, m_made[i]);
    }

private:
    static size_t number(const RING_node_s* junction) {
        return static_cast<size_t>(merrow1::split_junction_record(junction)->pass - 1);
    }
    size_t root(size_t i) {
        while (m_parent[i] != i) i = m_parent[i] = m_parent[m_parent[i]];
        return i;
    }
    std::vector<RING_node_s*> m_made;
    std::vector<size_t> m_parent;
};

// Two places of one chain next to each other are one place of the network
// when they lie at one place on the chain (within the junction distance):
// their junctions are made one, as their points would be.  A place whose
// point lies between two junctions, each within the junction distance of it
// but not of each other (a corner of one chain beside the corner of the
// other's copy a little more than that distance away, each within it of the
// other's side), thereby joins both, whichever was made first.
void join_places_on_chain(const std::vector<RING_node_s*>& nodes, const std::vector<RING_node_s*>& junctions,
                          bool closed, JunctionSets& sets) {
    const size_t n = nodes.size();
    if (n < 2) return;
    // Each place's position, read once.
    std::vector<std::array<double, 2>> at(n);
    std::vector<char> known(n, 0);
    for (size_t i = 0; i < n; ++i)
        known[i] = junctions[i] && position_of(place_of(nodes[i]), at[i].data()) ? 1 : 0;
    const size_t pairs = closed ? n : n - 1;
    for (size_t i = 0; i < pairs; ++i) {
        const size_t k = (i + 1) % n;
        if (known[i] && known[k] && junctions[i] != junctions[k] && same_place(at[i].data(), at[k].data()))
            sets.join(junctions[i], junctions[k]);
    }
}

// Whether the piece between two neighbouring places of one chain at one
// junction stays there: no longer than the coincidence distance it is no
// segment of any chain made of the network (the appenders merge its ends),
// and its tangents, which order the junction's records, say nothing of the
// side it lies on.  No such piece is made; the chain passes through the
// junction there.
bool stays_at_junction(const PART_OF_CHAIN_s* piece) {
    return CHAIN_length_of_part_of_chain(piece) <= CHAIN_COINCIDENT_DISTANCE;
}

// Steps of the build for one chain's point list (see ChainsSplit), each
// point's junction given.
void split_points(RING_header_s* points, const std::vector<RING_node_s*>& nodes,
                  const std::vector<RING_node_s*>& junctions, RING_header_s* network, RING_header_s* pieces) {
    const size_t n = nodes.size();
    if (n == 0) return;
    const bool closed = is_closed(points);
    CMEM_pool_s* pool = network->pool;
    // The piece from place i to place k (around the chain when `around`).
    auto made = [&](size_t i, size_t k, bool around) -> PART_OF_CHAIN_s* {
        PART_OF_CHAIN_s* piece = merrow1::make_split_piece(place_of(nodes[i]), place_of(nodes[k]), around, pool);
        if (piece && n > 1 && junctions[i] == junctions[k] && stays_at_junction(piece)) {
            delete_split_piece(piece);
            return nullptr;
        }
        if (piece && pieces) RING_insert_after(pieces, pieces->last, piece);
        return piece;
    };
    PART_OF_CHAIN_s* first_backward = nullptr;
    SPLIT_CHAIN_s* first_backward_end = nullptr;
    RING_node_s* first_junction = nullptr;
    RING_node_s* previous_junction = nullptr;
    SPLIT_CHAIN_s* previous_forward_end = nullptr;
    PART_OF_CHAIN_s* previous_forward = nullptr;
    for (size_t i = 0; i < n; ++i) {
        const POINT_ON_CHAIN_s* place = place_of(nodes[i]);
        if (!place) continue;
        RING_node_s* junction = junctions[i];
        RING_put_node_app_data(points, nodes[i], CHAIN_APP_DATA_SPLIT_JUNCTION, junction);
        RING_header_s* ends = RING_ask_node_subring(junction);
        if (i == 0) {
            first_junction = junction;
            if (closed) first_backward = made(n - 1, 0, true);
        }
        PART_OF_CHAIN_s* backward = i == 0 ? first_backward : previous_forward;
        if (SPLIT_CHAIN_s* end = backward ? PutSplitChain(ends, backward, 1) : nullptr) {
            end->far_junction = previous_junction;
            if (i == 0) first_backward_end = end;
        }
        if (previous_forward_end) previous_forward_end->far_junction = junction;
        PART_OF_CHAIN_s* forward = nullptr;
        if (i + 1 < n)
            forward = made(i, i + 1, false);
        else if (closed)
            forward = first_backward;
        previous_forward_end = forward ? PutSplitChain(ends, forward, 0) : nullptr;
        previous_forward = forward;
        previous_junction = junction;
    }
    if (closed) {
        if (previous_forward_end) previous_forward_end->far_junction = first_junction;
        if (first_backward_end) first_backward_end->far_junction = previous_junction;
    }
}

// Whether the far ends of two neighbouring records p, r (r after p) of
// pieces between the same two junctions go the other way round there, as
// two pieces side by side do: r's twin before p's.  The far junction's own
// count decides the wrap of its positions.
bool far_ends_mirror(const SPLIT_CHAIN_s* p, const SPLIT_CHAIN_s* r, RING_node_s** twin_p, RING_node_s** twin_r) {
    RING_header_s* far = nullptr;
    *twin_r = NextSplitChain(r, &far);
    *twin_p = NextSplitChain(p, nullptr);
    if (!*twin_r || !*twin_p || *twin_r == *twin_p || !far) return true;
    int i = split_end_record(*twin_r)->index;
    int j = split_end_record(*twin_p)->index;
    const int count = far->count;
    if (i == 1 && j == count) i = count + 1;
    if (j == 1 && i == count) j = count + 1;
    return i <= j;
}

void swap_records(RING_node_s* a, RING_node_s* b) {
    std::swap(a->main_data, b->main_data);
    std::swap(a->app_data, b->app_data);
    // The records moved; their index fields follow the positions.
    std::swap(split_end_record(a)->index, split_end_record(b)->index);
}

}  // namespace

namespace merrow1 {
namespace {
void order_pieces_lying_together(RING_node_s* junction);
}  // namespace
}  // namespace merrow1

namespace {

// Closes every junction's records into a ring numbered 1 to n, orders the
// records of pieces that lie together by their sides, then orders parallel
// pieces between the same two junctions consistently at both ends.
void finish_junctions(RING_header_s* network) {
    const std::vector<RING_node_s*> junctions = ring_nodes(network);
    for (RING_node_s* junction : junctions) merrow1::close_split_junction(RING_ask_node_subring(junction));
    for (RING_node_s* junction : junctions) merrow1::order_pieces_lying_together(junction);
    for (RING_node_s* junction : junctions) {
        RING_header_s* ends = RING_ask_node_subring(junction);
        if (!ends || ends->count < 2) continue;
        for (RING_node_s* node : ring_nodes(ends)) {
            const SPLIT_CHAIN_s* r = split_end_record(node);
            const SPLIT_CHAIN_s* p = split_end_record(node->previous);
            if (!r || !p || r == p || !full_tie(r, p) || !r->far_junction || r->far_junction != p->far_junction) continue;
            RING_node_s *other_p = nullptr, *other_r = nullptr;
            if (!far_ends_mirror(p, r, &other_p, &other_r)) swap_records(other_r, other_p);
        }
    }
}

// The build:
// 1. every point of every chain, in the list's order, gets the first junction
//    within the junction distance of its point, or a new one;
// 2. neighbouring places of one chain at one place make their junctions one
//    (join_places_on_chain), each set then standing for its first junction;
// 3. pieces run between neighbouring places of each chain, but for those
//    that stay at one junction (stays_at_junction);
// 4. the junctions' records are closed into rings and ordered.
template <class Finder>
void build(const RING_header_s* intersections, RING_header_s* network, Finder& finder, RING_header_s* pieces) {
    struct Points {
        RING_header_s* points;
        std::vector<RING_node_s*> nodes, junctions;
    };
    std::vector<Points> lists;
    JunctionSets sets;
    for (RING_node_s* list_node : ring_nodes(intersections)) {
        RING_header_s* points = RING_ask_node_subring(list_node);
        if (!points) continue;
        Points list{points, ring_nodes(points), {}};
        list.junctions.assign(list.nodes.size(), nullptr);
        for (size_t i = 0; i < list.nodes.size(); ++i)
            if (const POINT_ON_CHAIN_s* place = place_of(list.nodes[i])) {
                list.junctions[i] = junction_for(network, finder, place->point);
                sets.add(list.junctions[i]);
            }
        lists.push_back(std::move(list));
    }
    for (const Points& list : lists) join_places_on_chain(list.nodes, list.junctions, is_closed(list.points), sets);
    for (Points& list : lists)
        for (RING_node_s*& junction : list.junctions)
            if (junction) junction = sets.first_of(junction);
    sets.unlink_joined(network);
    for (const Points& list : lists) split_points(list.points, list.nodes, list.junctions, network, pieces);
    finish_junctions(network);
}

}  // namespace

SPLIT_CHAIN_s* PutSplitChain(RING_header_s* junction, PART_OF_CHAIN_s* piece, int reversed) {
    if (!junction || !piece || !piece->start || !piece->end) return nullptr;
    const POINT_ON_CHAIN_s* at = reversed ? piece->end : piece->start;
    if (!at->chain || !at->node) return nullptr;
    SEGMENT segment;
    double tangent[2];
    if (!ChainSegment(at->chain, at->node, &segment) || !SegmentTangent(&segment, at->point, tangent)) return nullptr;
    double curvature = SegmentCurvature(&segment);
    if (reversed) {
        tangent[0] = -tangent[0];
        tangent[1] = -tangent[1];
        curvature = -curvature;
    }
    return merrow1::put_split_end(junction, piece, reversed, curvature, tangent, true);
}

namespace merrow1 {

RING_node_s* add_split_junction(RING_header_s* network, const double point[2]) {
    CMEM_pool_s* pool = network->pool;
    SPLIT_JUNCTION_s* record = CMEM_NEW(pool, SPLIT_JUNCTION_s);
    record->point[0] = point[0];
    record->point[1] = point[1];
    RING_header_s* ring = RING_create_in_pool(record, RING_TYPE_CHAIN, pool);
    RING_set_main_data_delfunc(ring, delete_junction_record);
    RING_set_node_main_data_delfunc(ring, delete_end_record);
    return RING_insert_after(network, network->last, ring);
}

SPLIT_CHAIN_s* put_split_end(RING_header_s* junction, PART_OF_CHAIN_s* piece, int reversed, double curvature,
                             const double tangent[2], bool exact_order) {
    SPLIT_CHAIN_s* added = CMEM_NEW(junction->pool, SPLIT_CHAIN_s);
    if (!added) return nullptr;
    added->curvature = curvature;
    added->angle = ChainVectorCircularParameter(tangent);
    added->piece = piece;
    added->reversed = reversed ? 1 : 0;
    const auto* record = static_cast<const SPLIT_JUNCTION_s*>(junction->main_data);
    const double* at = record && exact_order ? record->point : nullptr;
    // Walk from the last record towards the first for the record it follows.
    RING_node_s* after = nullptr;
    RING_node_s* node = junction->last;
    for (int i = 0; i < junction->count && node; ++i, node = node->previous) {
        if (goes_after(added, split_end_record(node), at)) {
            after = node;
            break;
        }
        if (node == junction->first) break;
    }
    RING_insert_after(junction, after, added);
    return added;
}

namespace {

// The place where the record's piece ends away from its junction.
const POINT_ON_CHAIN_s* far_place(const SPLIT_CHAIN_s* end) { return end->reversed ? end->piece->start : end->piece->end; }

// The point in the middle of the piece's parameters.
bool middle_of(const PART_OF_CHAIN_s* piece, double mid[2]) {
    const RING_header_s* chain = piece->start->chain;
    if (!chain || chain->count < 1) return false;
    double m = (piece->start->parameter + piece->end->parameter) / 2;
    if (is_closed(chain) && m > chain->count) m -= chain->count;
    Korvo::Math::Point2 p{};
    if (!part_param_point(piece, m, &p)) return false;
    mid[0] = p.x, mid[1] = p.y;
    return true;
}

// Whether a piece that leaves its junction and comes back to it runs back
// along itself: cut in two halves of one length, the middle of each half
// lies within the junction distance of the other half, as two pieces
// between the same junctions lie together.  A loop round a face of width
// that leaves and comes back at a hair's angle does not.
bool runs_back_along_itself(const PART_OF_CHAIN_s* piece) {
    RING_header_s* chain = piece->start->chain;
    RING_node_s* first = merrow1::part_start_node(piece->start);
    RING_node_s* last = merrow1::part_end_node(piece->end);
    if (!chain || !first || !last) return false;
    const double half = CHAIN_length_of_part_of_chain(piece) / 2;
    // The share of each segment the piece covers: all of it but where the
    // piece starts or ends inside it, from the fraction of the parameter.
    auto fraction = [](const POINT_ON_CHAIN_s* place) { return place->parameter - std::floor(place->parameter); };
    const double lo_first = piece->start->inside ? fraction(piece->start) : 0.0;
    const double hi_last = piece->end->inside ? fraction(piece->end) : 1.0;
    POINT_ON_CHAIN_s cut{};
    bool found = false;
    double along = 0.0;
    // The piece's segments, at most all of the chain's.
    RING_node_s* node = first;
    for (int left = chain->count; left > 0 && node && !found; --left, node = node->next) {
        SEGMENT segment;
        if (ChainSegment(chain, node, &segment) != 1) return false;
        const double full = SEGMENT_swept_length(&segment);
        const double lo = node == first ? lo_first : 0.0, hi = node == last ? hi_last : 1.0;
        const double share = full * (hi - lo);
        if (along + share >= half || node == last) {
            double at[2];
            if (!SegmentDistanceFromStart(&segment, full * lo + std::min(share, half - along), at) ||
                !PointOnChainCreate(chain, node, 0, at, &cut))
                return false;
            found = true;
        }
        along += share;
        if (node == last) break;
    }
    if (!found) return false;
    POINT_ON_CHAIN_s start = *piece->start, end = *piece->end, cut_again = cut;
    PART_OF_CHAIN_s out{}, back{};
    if (!CreatePartOfChain(&out, &start, &cut) || !CreatePartOfChain(&back, &cut_again, &end)) return false;
    double m_out[2], m_back[2];
    return middle_of(&out, m_out) && PartOfChainPointMinDis(&back, m_out, nullptr) <= kJunctionDistance &&
           middle_of(&back, m_back) && PartOfChainPointMinDis(&out, m_back, nullptr) <= kJunctionDistance;
}

// Side of b's piece from a's, for two pieces from the junction point `from`
// to the far junction's point `to`: +1 when b's middle lies left of a's as
// seen along from -> to, -1 right of it, 0 when the two middles lie on one
// line along it, which decides nothing.  Exact (exact/orient2d) on the
// middles as found: pieces that lie together within the junction distance
// may both lie on one side of the chord between the junctions' points.
int side_of_middles(const SPLIT_CHAIN_s* a, const SPLIT_CHAIN_s* b, const double from[2], const double to[2]) {
    double ma[2], mb[2];
    if (!middle_of(a->piece, ma) || !middle_of(b->piece, mb)) return 0;
    return ORIENT2D_cross_sign(from, to, ma, mb);
}

// The record of the piece its chain runs along into (out of) the junction
// just before (after) the record's piece leaves (reaches) it; null when
// there is none.
const SPLIT_CHAIN_s* continuation(const RING_header_s* ends, const SPLIT_CHAIN_s* end) {
    const POINT_ON_CHAIN_s* at = end->reversed ? end->piece->end : end->piece->start;
    for (RING_node_s* node : ring_nodes(ends)) {
        const SPLIT_CHAIN_s* other = split_end_record(node);
        if (!other || other->piece == end->piece || other->reversed == end->reversed) continue;
        const POINT_ON_CHAIN_s* there = other->reversed ? other->piece->end : other->piece->start;
        if (there->chain == at->chain && there->point[0] == at->point[0] && there->point[1] == at->point[1])
            return other;
    }
    return nullptr;
}

// Whether the two records' chains lie together along the pieces they
// continue at the junction (whether or not those leave with one tangent).
bool continue_together(const RING_header_s* ends, const SPLIT_CHAIN_s* a, const SPLIT_CHAIN_s* b) {
    const SPLIT_CHAIN_s* before_a = continuation(ends, a);
    const SPLIT_CHAIN_s* before_b = continuation(ends, b);
    return before_a && before_b && split_ends_lie_together(before_a, before_b);
}

// Two stretches of different chains that lie together through a corner
// each (corners some 1e-8 apart, or a shape and its copy moved or turned by
// less than the junction distance, whose corners share junctions) make
// pieces between two junctions that lie together without leaving with one
// tangent, each junction holding one chain's vertex and a place of the other
// chain a few 1e-9 off the junction's point.  Over pieces so short against
// those offsets the tangents misread the pieces' sides, and the two
// junctions may order the pieces alike, which bounds a face no level fits.
// Such neighbouring records go in the order of their pieces' sides at the
// junction where the tangents misread it: leaving a junction towards one far
// junction, the record counter-clockwise after the other is the piece on its
// left.
void order_pieces_lying_together(RING_node_s* junction) {
    RING_header_s* ends = RING_ask_node_subring(junction);
    const SPLIT_JUNCTION_s* here = junction_of(junction);
    if (!ends || !here || ends->count < 3) return;
    for (RING_node_s* node : ring_nodes(ends)) {
        const SPLIT_CHAIN_s* r = split_end_record(node);
        const SPLIT_CHAIN_s* p = split_end_record(node->previous);
        if (!r || !p || r->piece == p->piece || !r->far_junction || r->far_junction != p->far_junction ||
            full_tie(r, p) || !merrow1::split_ends_lie_together(r, p))
            continue;
        RING_node_s *twin_p = nullptr, *twin_r = nullptr;
        if (far_ends_mirror(p, r, &twin_p, &twin_r)) continue;
        const RING_header_s* far_ends = RING_ask_node_subring(r->far_junction);
        if (!continue_together(ends, r, p) || !far_ends ||
            !continue_together(far_ends, split_end_record(twin_r), split_end_record(twin_p)))
            continue;
        const SPLIT_JUNCTION_s* far = junction_of(r->far_junction);
        const int side = far ? side_of_middles(p, r, here->point, far->point) : 0;
        if (side < 0)
            swap_records(node, node->previous);
        else if (side > 0)
            swap_records(twin_r, twin_p);
    }
}

}  // namespace

bool split_ends_run_together(const SPLIT_CHAIN_s* a, const SPLIT_CHAIN_s* b) {
    return a && b && split_ends_tie(a, b) && split_ends_lie_together(a, b);
}

bool split_ends_lie_together(const SPLIT_CHAIN_s* a, const SPLIT_CHAIN_s* b) {
    if (!a || !b) return false;
    if (!a->piece || !b->piece || !a->piece->start || !a->piece->end || !b->piece->start || !b->piece->end) return false;
    if (!same_place(far_place(a)->point, far_place(b)->point)) return false;
    if (a->piece == b->piece) return runs_back_along_itself(a->piece);
    double mid[2];
    return middle_of(a->piece, mid) && PartOfChainPointMinDis(b->piece, mid, nullptr) <= kJunctionDistance &&
           middle_of(b->piece, mid) && PartOfChainPointMinDis(a->piece, mid, nullptr) <= kJunctionDistance;
}

bool split_end_branch(const SPLIT_CHAIN_s* end, const double at[2], bool inside, CHAIN__branch_s* branch) {
    const POINT_ON_CHAIN_s* place = end->reversed ? end->piece->end : end->piece->start;
    if (!place || !place->node || !place->chain) return false;
    const RING_header_s* chain = place->chain;
    if (place->inside)
        return inside && CHAIN__branch_along_segment(chain, place->node, at, !end->reversed, branch);
    RING_node_s* vertex = place->node;
    if (!identical_points(point_of(vertex), at)) vertex = vertex->previous;
    if (!vertex || !identical_points(point_of(vertex), at)) return false;
    if (!end->reversed) {
        if (!is_closed(chain) && vertex == chain->last) return false;
        return CHAIN__branch_of_segment(chain, vertex->next, true, branch);
    }
    if (!is_closed(chain) && vertex == chain->first) return false;
    return CHAIN__branch_of_segment(chain, vertex, false, branch);
}

void close_split_junction(RING_header_s* ends) {
    if (!ends || !ends->first) return;
    ends->last->next = ends->first;
    ends->first->previous = ends->last;
    int position = 0;
    for (RING_node_s* node : ring_nodes(ends)) split_end_record(node)->index = ++position;
}

PART_OF_CHAIN_s* make_split_piece(const POINT_ON_CHAIN_s* from, const POINT_ON_CHAIN_s* to, bool around,
                                  CMEM_pool_s* pool) {
    POINT_ON_CHAIN_s* start = CMEM_NEW(pool, POINT_ON_CHAIN_s);
    POINT_ON_CHAIN_s* end = CMEM_NEW(pool, POINT_ON_CHAIN_s);
    PART_OF_CHAIN_s* piece = CMEM_NEW(pool, PART_OF_CHAIN_s);
    *start = *from;
    *end = *to;
    if (around && end->chain && end->parameter <= start->parameter + kParameterSlack) end->parameter += end->chain->count;
    piece->start = start;
    piece->end = end;
    if (!CreatePartOfChain(piece, start, end)) {
        delete_split_piece(piece);
        return nullptr;
    }
    return piece;
}

}  // namespace merrow1

void ChainsSplit(const RING_header_s* intersections, RING_header_s* network) {
    if (!intersections || !network) return;
    // The first junction of the network within the junction distance: the
    // buckets answer their candidates in the order they were made, which is
    // the network's order, so they find the same one as a walk over the
    // network would, without a walk per point.
    merrow1::run_converting([&] {
        size_t points = 0;
        for (RING_node_s* list_node : ring_nodes(intersections))
            if (const RING_header_s* places = RING_ask_node_subring(list_node)) points += size_t(std::max(places->count, 0));
        BucketFinder finder(points);
        build(intersections, network, finder, nullptr);
    });
    CHAIN__remove_unneeded_splitpoints(network);
}

RING_header_s* CHAIN_split(const RING_header_s* intersections, RING_header_s* network) {
    if (!intersections || !network) return nullptr;
    RING_header_s* pieces = RING_create_in_pool(nullptr, RING_TYPE_CHAIN, network->pool);
    merrow1::run_converting([&] {
        MERROW1_SCRATCH_POOL(scratch, "CHAIN_split");
        GridFinder finder(intersections, scratch);
        build(intersections, network, finder, pieces);
    });
    return pieces;
}

void CHAIN__remove_unneeded_splitpoints(RING_header_s* network) {
    if (!network) return;
    for (RING_node_s* junction : ring_nodes(network)) {
        const RING_header_s* ends = RING_ask_node_subring(junction);
        if (!ends || !ends->first) RING_disconnect_node(network, junction);
    }
}

RING_node_s* NextSplitChain(const SPLIT_CHAIN_s* end, RING_header_s** junction) {
    if (junction) *junction = nullptr;
    if (!end || !end->far_junction) return nullptr;
    RING_header_s* ends = RING_ask_node_subring(end->far_junction);
    if (junction) *junction = ends;
    for (RING_node_s* node : ring_nodes(ends)) {
        const SPLIT_CHAIN_s* other = split_end_record(node);
        if (other && other->piece == end->piece && other->reversed != end->reversed) return node;
    }
    return nullptr;
}

RING_node_s* CHAIN_reverse_splitchain(const RING_node_s* record_node) {
    RING_node_s* twin = NextSplitChain(split_end_record(record_node), nullptr);
    if (!twin) MERROW1_NOTE_FAILURE("DUE_TO_REVERSE_SPLITCHAIN_NOT_EXISTING");
    return twin;
}

int ChainsNodeInterfIndex(RING_header_s* junction, RING_node_s* start, int base, int min, bool* consistent) {
    if (consistent) *consistent = true;
    if (!junction || !junction->first) return min;
    if (!start) start = junction->first;
    const SPLIT_CHAIN_s* first = split_end_record(start);
    const int initial = first && split_end_side(first) == RIGHT && !ethereal(first) ? base + 1 : base;
    int count = initial;
    int lowest = min;
    RING_node_s* node = start;
    for (int i = 0; i < junction->count && node; ++i, node = node->next) {
        SPLIT_CHAIN_s* end = split_end_record(node);
        if (!end) continue;
        const int side = split_end_side(end);
        if (side == 0 || ethereal(end)) {
            end->index = count;
        } else if (side == LEFT) {
            end->index = count++;
        } else if (side == RIGHT) {
            end->index = --count;
        } else {
            continue;
        }
        lowest = std::min(lowest, end->index);
    }
    if (consistent && junction->count > 1 && count != initial) *consistent = false;
    return lowest;
}

void CHAIN_clean_split_chains(RING_header_s* network) {
    if (!network) return;
    CHAIN__remove_unneeded_splitpoints(network);
    const std::vector<RING_node_s*> junctions = ring_nodes(network);
    // One level per consistent junction: the records of its lowest index.
    for (RING_node_s* junction : junctions) {
        RING_header_s* ends = RING_ask_node_subring(junction);
        bool consistent = true;
        const int lowest = ChainsNodeInterfIndex(ends, ends->first, 0, 0x7fffffff, &consistent);
        if (!consistent) continue;
        for (RING_node_s* node : ring_nodes(ends))
            if (split_end_record(node)->index != lowest) RING_delete_node(ends, node);
    }
    // Pieces with one end left lose it.
    std::vector<std::pair<RING_header_s*, RING_node_s*>> lone;
    for (RING_node_s* junction : junctions) {
        RING_header_s* ends = RING_ask_node_subring(junction);
        for (RING_node_s* node : ring_nodes(ends))
            if (!NextSplitChain(split_end_record(node), nullptr)) lone.emplace_back(ends, node);
    }
    for (auto& [ends, node] : lone) RING_delete_node(ends, node);
    CHAIN__remove_unneeded_splitpoints(network);
}
