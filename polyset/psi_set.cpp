// Region-set operations of the polygon-set intersection object: preprocessing
// of region sets, intersections between sets, the extraction of the final
// boundaries, booleans, cleaning of each region set and material at infinity.
#include "chain/chain_record.h"
#include "polyset/psi_set.h"
#include "internal/ring_nodes.h"
#include "internal/run_sort.h"
#include "internal/small_buffer.h"
#include "internal/tolerances.h"

#include "polyset/psi_gouge.h"
#include "polyset/psi_internal.h"
#include "polyset/psi_ray.h"
#include "polyset/poly_seg_internal.h"

#include "exact/line_arc_seg_prd.h"
#include "exact/orient2d.h"

#include <merrow1/int_grid_map.h>
#include <merrow1/poly_seg_grid.h>

#include <stend/error.h>
#include <stend/system.h>
#include <velte/cerr.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>


using merrow1::psi::seg_end;
using merrow1::psi::seg_index;
using merrow1::psi::seg_of;
using merrow1::psi::seg_start;
using merrow1::psi::wrapper_at;

namespace {

const char kFile[] = "psi_set";

typedef PSI_segment_search_wrapper_s Wrapper;

inline PSI_s* as_psi(void* object) { return static_cast<PSI_s*>(object); }

using merrow1::ring_nodes;

// Upper bound of the arms of all node records in use: every walk around a
// point or along a loop stays below it.
long arm_bound(const PSI_s* psi) { return 4L * (static_cast<long>(psi->nodes->num_active) + 2); }

// Visits the node records in use in their array's order, block by block
// with a pointer step instead of a block look-up per record, until `visit`
// answers true; answers whether it did.
template <class F>
bool any_node_record(const DYNAMIC_ARRAY_s* nodes, F&& visit) {
    const int count = nodes->num_active;
    const size_t size = static_cast<size_t>(nodes->element_size);
    for (int start = 0; start < count; start += nodes->block_capacity) {
        char* record = static_cast<char*>(nodes->blocks[start >> nodes->shift]);
        const int end = std::min(count, start + nodes->block_capacity);
        for (int i = start; i < end; ++i, record += size)
            if (visit(reinterpret_cast<PSI_INTXN_NODE_s*>(record))) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Half-edges of the network
//
// A half-edge (n, a) leaves node record n along arm a toward n->pn_along[a]:
// one sub-segment travelled in one direction.  Its sub-segment is named by
// its end node in the segment's own direction and the segment's index there;
// the blank, reversed and extraction marks sit in that flag word.
// ---------------------------------------------------------------------------

struct Half {
    PSI_INTXN_NODE_s* n;
    int a;
    bool operator==(const Half& o) const { return n == o.n && a == o.a; }
    bool operator!=(const Half& o) const { return !(*this == o); }
};

// The hash never throws and costs a multiplication, so the chained map keyed
// by half-edges does not store it beside each entry.
struct HalfHash {
    size_t operator()(const Half& h) const noexcept {
        return std::hash<const void*>()(h.n) * 4u + static_cast<size_t>(h.a);
    }
};

// Dense numbers of the node records in use: record i of the node array is
// DYNAMIC_ARRAY_element_at(nodes, i).  A record's number comes from its
// address and the block that holds it (the block of the last look-up is
// tried first: the walks stay among records made together), so tables by
// node record are flat arrays instead of hash maps.  The offset within a
// block is an exact multiple of the record size, so it is divided by a
// shift and a multiplication by the inverse of the size's odd part.
class NodeNumbers {
public:
    explicit NodeNumbers(const DYNAMIC_ARRAY_s* nodes)
        : nodes_(nodes),
          count_(static_cast<size_t>(nodes->num_active)),
          block_bytes_(nodes->block_bytes),
          starts_(block_count(nodes)) {
        // Arm codes (4 per record) are 32-bit.
        if (count_ >= (size_t(1) << 30)) ERROR_internal(kFile, __LINE__, "PSI: too many node records to number");
        for (size_t b = 0; b < starts_.size(); ++b)
            starts_[b] = Start{reinterpret_cast<uintptr_t>(nodes->blocks[b]), static_cast<int>(b)};
        if (starts_.size() > 1)
            std::sort(starts_.begin(), starts_.end(), [](const Start& a, const Start& b) { return a.address < b.address; });
        uint64_t odd = static_cast<uint64_t>(nodes->element_size);
        while (!(odd & 1)) {
            odd >>= 1;
            ++size_shift_;
        }
        inverse_ = odd;  // Newton's iteration doubles the correct low bits: 3, 6, ..., 96
        for (int i = 0; i < 5; ++i) inverse_ *= 2 - odd * inverse_;
        if (starts_.size() > 0) {
            last_ = previous_ = starts_[0].address;
            last_base_ = previous_base_ = static_cast<size_t>(starts_[0].block) << nodes->shift;
        }
    }
    size_t count() const { return count_; }
    size_t of(const PSI_INTXN_NODE_s* n) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(n);
        if (a - last_ >= block_bytes_) find_block(a);
        const size_t i = last_base_ + static_cast<size_t>(((a - last_) >> size_shift_) * inverse_);
        if (i >= count_) ERROR_internal(kFile, __LINE__, "PSI: node record outside the node array");
        return i;
    }
    PSI_INTXN_NODE_s* record(size_t i) const {
        return static_cast<PSI_INTXN_NODE_s*>(DYNAMIC_ARRAY_element_at(nodes_, static_cast<int>(i)));
    }

private:
    struct Start {
        uintptr_t address;
        int block;
    };
    // The blocks that hold the records in use.
    static size_t block_count(const DYNAMIC_ARRAY_s* nodes) {
        return (static_cast<size_t>(nodes->num_active) + static_cast<size_t>(nodes->mask)) >> nodes->shift;
    }
    // The block before the last one is tried next: a face walk goes back
    // and forth between the records of a segment's ends, made early, and
    // those of its crossings, made later in other blocks.
    void find_block(uintptr_t a) {
        const uintptr_t last = last_;
        const size_t last_base = last_base_;
        if (a - previous_ < block_bytes_) {
            last_ = previous_;
            last_base_ = previous_base_;
        } else {
            auto it = std::upper_bound(starts_.begin(), starts_.end(), a,
                                       [](uintptr_t v, const Start& s) { return v < s.address; });
            if (it == starts_.begin() || a - (it - 1)->address >= block_bytes_)
                ERROR_internal(kFile, __LINE__, "PSI: node record outside the node array");
            --it;
            last_ = it->address;
            last_base_ = static_cast<size_t>(it->block) << nodes_->shift;
        }
        previous_ = last;
        previous_base_ = last_base;
    }
    const DYNAMIC_ARRAY_s* nodes_;
    size_t count_;
    size_t block_bytes_;
    merrow1::SmallBuffer<Start, 4> starts_;  // most networks fit in a block or two
    int size_shift_ = 0;
    uint64_t inverse_ = 1;
    uintptr_t last_ = 0;
    size_t last_base_ = 0;
    uintptr_t previous_ = 0;
    size_t previous_base_ = 0;
};

inline RING_node_s* half_segment(const Half& h) { return h.n->segs[h.a & 1]; }
inline bool half_forward(const Half& h) { return (h.a & 2) != 0; }

// The node the half-edge reaches and the arm there that points back.
inline Half half_arrival(const Half& h) {
    PSI_INTXN_NODE_s* far = h.n->pn_along[h.a];
    const int j = seg_index(far, half_segment(h));
    if (j < 0) ERROR_internal(kFile, __LINE__, "PSI: segment lost along its node list");
    return Half{far, half_forward(h) ? j : 2 + j};
}

// The twin: the same sub-segment travelled the other way.
inline Half half_twin(const Half& h) { return half_arrival(h); }

// End node (segment direction) and index of the half-edge's sub-segment.
void half_subsegment(const Half& h, PSI_INTXN_NODE_s** end, int* index) {
    if (half_forward(h)) {
        const Half back = half_arrival(h);
        *end = back.n;
        *index = back.a & 1;
    } else {
        *end = h.n;
        *index = h.a & 1;
    }
}

inline uint16_t& half_flags(const Half& h) {
    PSI_INTXN_NODE_s* end;
    int index;
    half_subsegment(h, &end, &index);
    return end->flags[index];
}

// The flag word of the sub-segment that h and its twin both travel, from the
// two of them without another look-up along the segment.
inline uint16_t& shared_flags(const Half& h, const Half& twin) {
    return half_forward(h) ? twin.n->flags[twin.a & 1] : h.n->flags[h.a & 1];
}

inline bool half_blanked(const Half& h) { return (half_flags(h) & PSI_NODE_FLAG_ARRIVE_BLANK) != 0; }
inline bool half_reversed(const Half& h) { return (half_flags(h) & PSI_NODE_FLAG_REVERSED) != 0; }

// Travelling the half-edge in the sub-segment's working direction (along the
// segment, against it for a reversed sub-segment).
inline bool half_along_working(const Half& h) { return half_forward(h) != half_reversed(h); }

// The mark of the face on the right of the half-edge.
inline uint16_t half_seen_mark(const Half& h) {
    return half_forward(h) ? PSI_SET_MARK_SEEN_RIGHT : PSI_SET_MARK_SEEN_LEFT;
}

// An arm takes part in walks when it has a neighbour and its sub-segment is
// not blanked.
inline bool arm_active(const Half& h) { return h.n->pn_along[h.a] && !half_blanked(h); }

inline Half ccw_next(const Half& h) { return Half{h.n->next_around[h.a], h.n->next_around_idx[h.a]}; }

// The next active arm counter-clockwise after h around its point (h itself
// when it is the only one); blanked arms passed over are handed to `skipped`
// with their sub-segment's flag word.  With `found_twin`, the twin of the arm
// found is set too (the arrival a forward arm's flag word is read at).
// `bound` is arm_bound of the network.
template <class F>
Half ccw_next_active(long bound, const Half& h, F&& skipped, Half* found_twin = nullptr) {
    Half k = ccw_next(h);
    for (long guard = 0; k != h; ++guard) {
        if (guard > bound) ERROR_internal(kFile, __LINE__, "PSI: cycle around a point does not close");
        if (k.n->pn_along[k.a]) {
            const bool forward = half_forward(k);
            const Half k_twin = forward ? half_arrival(k) : Half{};
            uint16_t& k_flags = forward ? shared_flags(k, k_twin) : k.n->flags[k.a & 1];
            if (!(k_flags & PSI_NODE_FLAG_ARRIVE_BLANK)) {
                if (found_twin) *found_twin = forward ? k_twin : half_arrival(k);
                return k;
            }
            skipped(k, k_flags);
        }
        k = ccw_next(k);
    }
    return h;
}

// ---------------------------------------------------------------------------
// Extraction of one connected part of the network
// ---------------------------------------------------------------------------

const int kUnwalked = INT_MIN;

// The level of the face on the right of each half-edge, by arm code.  Levels
// are small (the windings of a few overlapping sets), so a byte holds them;
// the rare level that does not fit is kept in a map beside the bytes.
class LevelTable {
public:
    void assign(size_t arms) { bytes_.assign(arms, kNone); }
    // The byte table, for the object's kept lists (ExtractionLists).
    std::vector<int8_t>& bytes() { return bytes_; }
    bool walked(uint32_t code) const { return bytes_[code] != kNone; }
    int get(uint32_t code) const {
        const int8_t b = bytes_[code];
        if (b == kNone) return kUnwalked;
        if (b == kWide) return wide_.at(code);
        return b;
    }
    void set(uint32_t code, int level) {
        if (level >= -126 && level <= 127) {
            bytes_[code] = static_cast<int8_t>(level);
        } else {
            bytes_[code] = kWide;
            wide_[code] = level;
        }
    }

private:
    static constexpr int8_t kNone = -128;  // not walked
    static constexpr int8_t kWide = -127;  // in the map
    std::vector<int8_t> bytes_;
    std::unordered_map<uint32_t, int> wide_;
};

// Networks of at least this many node records outgrow the processor's
// caches: their walks wait on records scattered over the node array, and
// the extraction fetches ahead what it reads soon.
const size_t kLargeNetworkRecords = size_t(1) << 16;

// The weights of segments by their records, for a flood that crosses the
// segments of a large network many times each: a direct-mapped table of the
// weights last read, so that most crossings find the weight there instead
// of reading the segment's records, which lie scattered over the pool.  A
// slot holding another segment is read afresh; the weights do not change
// during an extraction.  Small networks read the records directly.
class WeightCache {
public:
    // Sizes the table for a network of `records` node records over
    // `segments` segments: a table only where the records are many and
    // outnumber the segments several times.
    void size_for(size_t records, size_t segments) {
        slots_.clear();
        if (records < kLargeNetworkRecords || records < 4 * segments) return;
        size_t n = 1024;
        while (n < 2 * segments && n < kMaxSlots) n *= 2;
        slots_.assign(n, Slot{nullptr, 1});  // a null segment weighs 1
        shift_ = 64;
        for (size_t k = n; k > 1; k /= 2) --shift_;
    }
    int of(const RING_node_s* segment) {
        if (slots_.empty()) return PSI__set_segment_weight(segment);
        Slot& slot = slot_of(segment);
        if (slot.segment != segment) slot = Slot{segment, PSI__set_segment_weight(segment)};
        return slot.weight;
    }
    // Starts fetching the slot of a segment whose weight is asked for soon.
    void prefetch(const RING_node_s* segment) {
        if (!slots_.empty()) merrow1::psi::prefetch(&slot_of(segment));
    }

private:
    static const size_t kMaxSlots = size_t(1) << 20;
    struct Slot {
        const RING_node_s* segment;
        int weight;
    };
    Slot& slot_of(const RING_node_s* segment) {
        const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(segment));
        return slots_[static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_)];
    }
    std::vector<Slot> slots_;
    int shift_ = 64;
};

struct Extraction {
    PSI_s* psi;
    PSI_set_output_s* output;
    RING_header_s* dummy_ring;
    bool second_pass;
    bool* needs_another_pass;
    int loop_number;
    // Zone output: the map.
    BZONE_map_s* map;
    NodeNumbers numbers;
    // arm_bound of the network, which the extraction does not grow.
    long bound;
    // Per arm code (4 per node record, see code_of), over all parts
    // extracted by one call: the level of the face on the right of the
    // half-edge (kUnwalked until it is walked); with zone output the zone of
    // that face; with checking on the number of the face walk that met it.
    LevelTable right_level;
    std::vector<BZONE_s*> right_zone;
    std::vector<int> right_face;
    // Scratch of the loop walks: per arm code whether the half-edge is a
    // boundary one (kBoundary) and walked (kUsed); per node record the
    // stack position last pushed from the point it keys (store_simple_loops).
    std::vector<uint8_t> boundary_mark;
    std::vector<uint32_t> point_slot;
    // Arm-code lists of the floods and loop walks (see extract_from,
    // emit_loops, store_simple_loops), kept from one part to the next and
    // from one extraction to the next (see ExtractionLists).  The flood's
    // stack and walked list are done with when the loops are walked, which
    // reuse them as the walk and the loop stack.
    std::vector<uint32_t> flood_stack, walked, boundary, loop_keys;
    // Levels only: the floods find the lowest level of the faces (zero-width
    // faces left out) and nothing is extracted.
    bool levels_only;
    int lowest;
    // The weights of the segments the floods cross.
    WeightCache weights;
    // A large network: the floods fetch records ahead.
    bool fetch_ahead;

    uint32_t code_of(const Half& h) { return static_cast<uint32_t>(4 * numbers.of(h.n) + static_cast<size_t>(h.a)); }
    Half half_of(uint32_t code) const { return Half{numbers.record(code >> 2), static_cast<int>(code & 3)}; }
};

enum : uint8_t { kBoundary = 1, kUsed = 2 };

// The lists and tables of an extraction are the object's kept ones
// (PSI__scratch), taken over for the extraction, so the extractions of many
// small networks (each region set cleaned by itself) allocate them once.
// The arm-code lists start with room for up to PSI_SCRATCH_KEPT_ENTRIES
// entries (fewer when the network has fewer arms); a large part's lists are
// given back as soon as they are done with, so they do not add to what the
// next part holds, and large tables go when the extraction ends.
class ExtractionLists {
public:
    ExtractionLists(PSI_s* psi, Extraction& x, size_t arms) : kept_(PSI__scratch(psi)), x_(x) {
        swap_all();
        const size_t n = std::min(arms, PSI_SCRATCH_KEPT_ENTRIES);
        for (std::vector<uint32_t>* v : {&x_.flood_stack, &x_.walked, &x_.boundary, &x_.loop_keys})
            if (v->capacity() < n) v->reserve(n);
    }
    ExtractionLists(const ExtractionLists&) = delete;
    ExtractionLists& operator=(const ExtractionLists&) = delete;
    ~ExtractionLists() {
        for (std::vector<uint32_t>* v : {&x_.flood_stack, &x_.walked, &x_.boundary, &x_.loop_keys, &x_.point_slot})
            PSI__scratch_release(*v);
        PSI__scratch_release(x_.right_level.bytes());
        PSI__scratch_release(x_.boundary_mark);
        swap_all();
    }

private:
    void swap_all() {
        x_.flood_stack.swap(kept_.flood_stack);
        x_.walked.swap(kept_.walked);
        x_.boundary.swap(kept_.boundary);
        x_.loop_keys.swap(kept_.loop_keys);
        x_.right_level.bytes().swap(kept_.right_levels);
        x_.boundary_mark.swap(kept_.boundary_mark);
        x_.point_slot.swap(kept_.point_slot);
    }
    PSI_scratch_s& kept_;
    Extraction& x_;
};

// The live zone of the face on the right of a walked half-edge.
BZONE_s* zone_right_of(Extraction& x, const Half& h) {
    BZONE_s* zone = x.right_zone[x.code_of(h)];
    if (!zone) ERROR_internal(kFile, __LINE__, "PSI: face left unwalked");
    return BZONE_live_zone(zone);
}

bool is_dummy_segment(const RING_node_s* seg) {
    const uint32_t f = seg_of(seg)->flags;
    return (f & POLY_SEG_FLAG_DUMMY) && !(f & (POLY_SEG_FLAG_INSERT_END | POLY_SEG_FLAG_INSERT_KEEP |
                                                 POLY_SEG_FLAG_OFFSET_CORNER_PIECE));
}

// Whether the half-edge's sub-segment is only a part of its segment (a
// crossing cuts the segment at one of its ends).
bool subsegment_is_partial(const Half& h) {
    PSI_INTXN_NODE_s* end;
    int index;
    half_subsegment(h, &end, &index);
    PSI_INTXN_NODE_s* start = end->pn_along[index];
    const int si = start ? seg_index(start, end->segs[index]) : -1;
    return end->pn_along[2 + index] != nullptr || (start && si >= 0 && start->pn_along[si] != nullptr);
}

// Removes the last k nodes of the ring.
void drop_last_records(RING_header_s* ring, int k) {
    for (int i = 0; i < k && ring->last; ++i) RING_delete_node(ring, ring->last);
}

// The point a half-edge leaves from, as one key for all node records that
// stand there: the lowest record address in the cycle of arms around it.
const PSI_INTXN_NODE_s* point_key(long bound, const Half& h) {
    const PSI_INTXN_NODE_s* key = h.n;
    Half k = ccw_next(h);
    for (long guard = 0; k != h; ++guard) {
        if (guard > bound) ERROR_internal(kFile, __LINE__, "PSI: cycle around a point does not close");
        if (k.n < key) key = k.n;
        k = ccw_next(k);
    }
    return key;
}

// Appends to the poly the piece of the sub-segment the half-edge travels,
// with the output's copy of its segment's data.  The piece is made from the
// node the half-edge reaches and the arm there that points back along it.
void append_piece(const PSI_set_output_s* output, RING_header_s* poly, const Half& h) {
    const Half back = half_arrival(h);
    POLY_INTXN_node_s entry{back.n, back.a};
    LINE_ARC_SEG_s* piece = POLY_INTXN_node_create_seg(&entry, poly->pool);
    RING_node_s* fresh = RING_insert_after(poly, poly->last, piece);
    if (output->copy) {
        bool handled = true;
        output->copy(poly, half_segment(h), fresh, &handled, nullptr);
    }
}

// Closes the ring of a result loop's poly and numbers it.
void close_loop_poly(RING_header_s* poly, int loop_number) {
    poly->last->next = poly->first;
    poly->first->previous = poly->last;
    POLY_SEG_ask_header(poly)->loop_number = loop_number;
}

// Stores one closed loop of boundary half-edges in the output.
// The loop's half-edges are given by their arm codes.
void store_loop(Extraction& x, const uint32_t* loop_codes, size_t count) {
    const int mode = x.output->mode;
    CMEM_pool_s* pool = PSI_set_output_ask_pool(x.output);
    RING_header_s* poly = pool && mode == PSI_SET_OUTPUT_POLYS ? POLY_SEG_create(pool) : nullptr;
    POLY_INTXN_s* loop = pool && mode == PSI_SET_OUTPUT_LOOPS ? POLY_INTXN_create(pool) : nullptr;
    size_t dummies = 0;
    int records = 0;
    for (size_t i = 0; i < count; ++i) {
        const Half h = x.half_of(loop_codes[i]);
        RING_node_s* seg = half_segment(h);
        if (poly) append_piece(x.output, poly, h);
        if (loop) {
            const Half back = half_arrival(h);
            POLY_INTXN_append(loop, back.n, back.a);
        }
        if (is_dummy_segment(seg)) {
            ++dummies;
            if (x.dummy_ring && subsegment_is_partial(h)) {
                PSI_INTXN_NODE_s* end;
                int index;
                half_subsegment(h, &end, &index);
                PSI__set_record_dummy(x.dummy_ring, end, index);
                ++records;
            }
        }
    }
    // A loop made only of dummies is dropped with its records (not in a
    // second pass).
    if (dummies == count && !x.second_pass) {
        if (x.dummy_ring) drop_last_records(x.dummy_ring, records);
        if (poly) POLY_SEG_destroy(poly);
        if (loop) POLY_INTXN_destroy(loop);
        return;
    }
    if (records > 0 && x.needs_another_pass) *x.needs_another_pass = true;
    if (poly) close_loop_poly(poly, x.loop_number);
    if (loop) {
        loop->closed = 1;
        loop->loop_number = x.loop_number;
    }
    if (!x.map) {
        if (poly) POLY_SEG_append_to_set(static_cast<RING_header_s*>(x.output->target), poly);
        if (loop) {
            RING_header_s* target = static_cast<RING_header_s*>(x.output->target);
            RING_insert_after(target, target->last, loop);
        }
        return;
    }
    // Zone output: the loop becomes the built-in curve of the boundary
    // between the zone on its right (no material) and the one on its left;
    // each of its sub-segments refers to that boundary.
    const Half first = x.half_of(loop_codes[0]);
    BZONE_s* outside = zone_right_of(x, first);
    BZONE_s* inside = zone_right_of(x, half_twin(first));
    BZONE_boundary_s* boundary = BZONE_map_create_boundary(x.map, outside, inside, x.loop_number);
    if (!boundary) ERROR_internal(kFile, __LINE__, "PSI: result boundary between zones of one value");
    if (poly) BZONE_map_create_boundary_curve(x.map->pool, boundary, nullptr, poly, BZONE_CURVE_POLY_SEG);
    if (loop) BZONE_map_create_boundary_curve(x.map->pool, boundary, nullptr, loop, BZONE_CURVE_POLY_INTXN);
    for (size_t i = 0; i < count; ++i) {
        PSI_INTXN_NODE_s* end;
        int index;
        half_subsegment(x.half_of(loop_codes[i]), &end, &index);
        PSI_ray_set_subsegment_zone(x.psi, end, index, boundary, true);
    }
}

// Splits a closed walk at every point it passes twice and stores the simple
// loops.  Half-edges are pushed on a stack; when the walk comes back to a
// point that a stacked half-edge leaves from, the half-edges from there on
// form a closed loop of their own and leave the stack.  What remains at the
// end closes at the walk's start.
//
// The table names, per point, the stack position last pushed from it (plus
// one; 0: never).  An entry is current only while that position is still on
// the stack and holds a half-edge leaving the same point, so entries of
// half-edges that left the stack need no removal.
void store_simple_loops(Extraction& x, const std::vector<uint32_t>& walk) {
    std::vector<uint32_t>& stack = x.walked;  // arm codes
    std::vector<uint32_t>& keys = x.loop_keys;    // the point each stacked half-edge leaves from (its key's record number)
    stack.clear();
    keys.clear();
    if (stack.capacity() < walk.size()) stack.reserve(walk.size());
    if (keys.capacity() < walk.size()) keys.reserve(walk.size());
    // The table is shared by all walks of one extraction: an entry left by an
    // earlier walk fails the check below as one of a popped position does.
    for (uint32_t h : walk) {
        const uint32_t key = static_cast<uint32_t>(x.numbers.of(point_key(x.bound, x.half_of(h))));
        uint32_t& slot = x.point_slot[key];
        if (slot > 0 && slot <= stack.size() && keys[slot - 1] == key) {
            const size_t from = slot - 1;
            store_loop(x, stack.data() + from, stack.size() - from);
            stack.resize(from);
            keys.resize(from);
        }
        slot = static_cast<uint32_t>(stack.size() + 1);
        stack.push_back(h);
        keys.push_back(key);
    }
    if (!stack.empty()) store_loop(x, stack.data(), stack.size());
}

// Walks the closed loops through the boundary half-edges, in the order they
// were found.  Each boundary half-edge has the material on its left and the
// face of no material on its right.  At every node the walk goes on along
// the first boundary arm clockwise from the arriving arm: it sweeps only
// through material.  Around a point the boundary arms alternate between
// arriving and leaving ones, so this choice pairs them one to one and every
// walk closes: no result loop is ever open.  A walk that passes a point twice
// (a pinch: a hole touching its outer boundary) is split there, so that every
// stored loop is simple; two squares touching at a corner give two loops.
void emit_loops(Extraction& x, const std::vector<uint32_t>& boundary) {
    std::vector<uint8_t>& mark = x.boundary_mark;  // the boundary half-edges, kUsed once walked
    for (uint32_t c : boundary) mark[c] = kBoundary;
    const long bound = static_cast<long>(boundary.size()) + 1;
    std::vector<uint32_t>& walk = x.flood_stack;  // arm codes
    for (uint32_t first_code : boundary) {
        if (mark[first_code] & kUsed) continue;
        const Half first = x.half_of(first_code);
        walk.clear();
        Half h = first;
        uint32_t hc = first_code;
        for (long guard = 0;; ++guard) {
            if (guard > bound) ERROR_internal(kFile, __LINE__, "PSI: result loop does not close");
            mark[hc] |= kUsed;
            walk.push_back(hc);
            // Next boundary arm clockwise from the arriving arm: the last
            // one met counter-clockwise from it before its cycle comes back
            // to it.  Boundary half-edges are walked ones, so an arm without
            // a neighbour is none.
            const Half back = half_arrival(h);
            Half k = back;
            uint32_t kc = 0;
            bool found = false;
            Half a = ccw_next(back);
            for (long guard = 0; a != back; ++guard) {
                if (guard > x.bound) ERROR_internal(kFile, __LINE__, "PSI: cycle around a point does not close");
                if (a.n->pn_along[a.a]) {
                    const uint32_t ac = x.code_of(a);
                    if (mark[ac]) {
                        k = a;
                        kc = ac;
                        found = true;
                    }
                }
                a = ccw_next(a);
            }
            if (!found) ERROR_internal(kFile, __LINE__, "PSI: result boundary ends at a point");
            if (k == first) break;
            if (mark[kc] & kUsed) ERROR_internal(kFile, __LINE__, "PSI: result boundary meets itself");
            h = k;
            hc = kc;
        }
        store_simple_loops(x, walk);
    }
    for (uint32_t c : boundary) mark[c] = 0;
}

// Whether a face walked by just the two half-edges a and b (between the same
// two points) has zero width.
bool zero_width_face(const Half& a, const Half& b) {
    return half_segment(a) != half_segment(b) &&
           PSI_walks_back_along(half_segment(a), half_forward(a), half_segment(b), half_forward(b));
}

typedef std::unordered_map<Half, Half, HalfHash> SlitPartners;

// After the floods of extract_from: the boundary half-edges among the walked
// ones (x.walked, arm codes each followed by its twin's) go to x.boundary,
// and with zone output the faces of one value across a sub-segment become
// one zone.  `slit_partner` names the partner of each half-edge of a
// zero-width face.  Kept out of the flood's function, whose walk loop the
// compiler then inlines whole.
void find_boundary(Extraction& x, SlitPartners& slit_partner, bool checking) __attribute__((noinline));
void find_boundary(Extraction& x, SlitPartners& slit_partner, bool checking) {
    PSI_s* psi = x.psi;
    LevelTable& right_level = x.right_level;
    const std::vector<uint32_t>& walked = x.walked;
    const std::vector<int>& right_face = x.right_face;  // checking only
    const long bound = x.bound;
    // The level of the face across the sub-segment of h: a zero-width face
    // there is looked through to the face beyond it (and beyond a row of
    // them), so that a shared edge with the same material on both sides is
    // no boundary, and a chain running back along itself bounds nothing.
    // A row that comes back to where it started is a closed loop of
    // coincident sub-segments standing alone (both of its faces are zero-width
    // faces, as when a piece and its reverse are all there is between two
    // points): nothing lies beyond it, and the look-through answers the
    // level of the zero-width face across h itself.
    auto has_partner = [&](const Half& h) { return !slit_partner.empty() && slit_partner.count(h) != 0; };
    auto walked_level = [&](const Half& h) {
        const int level = right_level.get(x.code_of(h));
        if (level == kUnwalked) ERROR_internal(kFile, __LINE__, "PSI: face left unwalked");
        return level;
    };
    auto level_across = [&](const Half& h) {
        const Half first = half_twin(h);
        Half t = first;
        for (long guard = 0; !slit_partner.empty(); ++guard) {
            if (guard > bound) ERROR_internal(kFile, __LINE__, "PSI: zero-width faces do not end");
            auto partner = slit_partner.find(t);
            if (partner == slit_partner.end()) break;
            t = half_twin(partner->second);
            if (t == first) break;
        }
        return walked_level(t);
    };
    // Boundary half-edges, oriented with the material on their left.  The
    // half-edges of zero-width faces are never boundaries.
    std::vector<uint32_t>& boundary = x.boundary;
    boundary.clear();
    for (size_t i = 0; i < walked.size(); i += 2) {
        const uint32_t c = walked[i];
        const uint32_t twin_code = walked[i + 1];
        const int level = right_level.get(c);
        const int twin_level = right_level.get(twin_code);
        if (twin_level == kUnwalked) ERROR_internal(kFile, __LINE__, "PSI: face left unwalked");
        // Without zero-width faces the level across is the twin's.
        if (level <= 0) {
            if (slit_partner.empty()) {
                if (twin_level >= 1) boundary.push_back(c);
            } else {
                const Half h = x.half_of(c);
                if (!has_partner(h) && level_across(h) >= 1) boundary.push_back(c);
            }
        }
        // With checking on: the two faces of every sub-segment that separates
        // two faces differ by its weight (an open path lies inside one face).
        if (checking && right_face[c] != right_face[twin_code]) {
            const Half h = x.half_of(c);
            const int w = PSI__set_segment_weight(half_segment(h));
            if (twin_level != (half_along_working(h) ? level + w : level - w))
                ERROR_internal(kFile, __LINE__, "PSI: levels disagree across a sub-segment");
        }
    }
    // Zone output: faces of one value across a sub-segment are one zone, and
    // the sub-segment refers to it.  A zero-width face takes material when a
    // face beyond it has material, so it joins the zones beyond it of that
    // value: regions sharing an edge are one zone, and where the material
    // differs across it the boundary runs between material and air.
    if (x.map) {
        auto material_of = [&](const Half& h) {
            if (!has_partner(h)) return right_level.get(x.code_of(h)) >= 1;
            return level_across(h) >= 1 || level_across(slit_partner[h]) >= 1;
        };
        for (const auto& slit : slit_partner) zone_right_of(x, slit.first)->value = material_of(slit.first) ? 1 : 0;
        for (size_t i = 0; i < walked.size(); i += 2) {
            const Half h = x.half_of(walked[i]);
            const Half twin = x.half_of(walked[i + 1]);
            const bool material = material_of(h);
            if (material != material_of(twin)) continue;
            BZONE_s* a = zone_right_of(x, h);
            BZONE_s* b = zone_right_of(x, twin);
            if (a != b) a = BZONE_merge_zones(a, b);
            PSI_INTXN_NODE_s* end;
            int index;
            half_subsegment(h, &end, &index);
            PSI_ray_set_subsegment_zone(psi, end, index, a, false);
        }
    }
}

// Floods the connected part of the network that holds the start half-edge,
// whose right face has the given level.  Every face is walked once with the
// face on the right of its half-edges; crossing a sub-segment changes the
// level by the segment's weight (up when crossing from the right of its
// working direction to its left).  Each face keeps the level it was first
// reached with, so the levels of the sectors around every point are fixed
// and the boundary arms alternate there.
void extract_from(Extraction& x, Half start, int start_level) {
    // The stack holds arm codes of half-edges whose face is to be walked.
    // Each (but the start) is the twin of a walked half-edge, so the level it
    // brings is worked out from that one's when it comes off the stack.
    std::vector<uint32_t>& stack = x.flood_stack;
    stack.clear();
    LevelTable& right_level = x.right_level;
    // The half-edges walked, in order, each as its arm code followed by its
    // twin's: all of them for the checks and the zones, else only those with
    // no material on their right, among which the boundary is.
    const bool checking = MACH__checking_level >= 1;
    const bool keep_all = checking || x.map;
    std::vector<uint32_t>& walked = x.walked;
    walked.clear();
    std::vector<int>& right_face = x.right_face;  // checking only
    if (x.map && x.right_zone.empty()) ERROR_internal(kFile, __LINE__, "PSI: zone output without its face table");
    // Zero-width faces: two sub-segments of different segments between the
    // same two points with one form, travelled both ways (a shared edge of two
    // regions, a chain running back along itself).  Each half-edge of such a
    // face names the other one.
    SlitPartners slit_partner;
    // The count of half-edges of the face being walked (two-edge faces are
    // the only candidates for zero width).
    size_t face_size = 0;
    int faces = 0;
    stack.push_back(x.code_of(start));
    // Read once: the walks below write through records the compiler cannot
    // tell apart from the extraction's own fields.
    const bool fetch_ahead = x.fetch_ahead;
    const long bound = x.bound;
    while (!stack.empty()) {
        const uint32_t item = stack.back();
        stack.pop_back();
        // A half-edge gets its seen mark and its level together (below), so
        // the level table tells the walked ones without reading the records
        // of their sub-segment.
        if (right_level.walked(item)) continue;
        const Half item_h = x.half_of(item);
        CERR_raise_on_abort();
        // The face across the sub-segment of the walked twin that pushed
        // this half-edge: the level changes by the segment's weight, up when
        // that twin runs in the sub-segment's working direction.
        int level = start_level;
        const Half item_twin = half_twin(item_h);
        if (faces > 0) {
            const Half& across = item_twin;
            const int from = right_level.get(x.code_of(across));
            if (from == kUnwalked) ERROR_internal(kFile, __LINE__, "PSI: face left unwalked");
            const RING_node_s* crossed = half_segment(across);
            const int w = fetch_ahead ? x.weights.of(crossed) : PSI__set_segment_weight(crossed);
            // The popped half-edge is the twin of `across`: their shared
            // flag word tells whether the sub-segment is reversed.
            const bool reversed = (shared_flags(across, item_h) & PSI_NODE_FLAG_REVERSED) != 0;
            level = half_forward(across) != reversed ? from + w : from - w;
        }
        // Per face: whether its half-edges go to the walked list, and
        // whether the checking or zone tables take them.
        const bool keep = keep_all || level <= 0;
        const bool tables = checking || x.map;
        // Zone output: every face starts as a zone of its own; faces of one
        // value that meet across a sub-segment are merged below.
        BZONE_s* zone = x.map ? BZONE_map_create_zone(x.map, level >= 1 ? 1 : 0, x.loop_number) : nullptr;
        ++faces;
        face_size = 0;
        // Each step carries the half-edge h, its arm code and its twin; the
        // twin of the next half-edge is found while looking for it, and its
        // code comes from the twin's record number when both leave one record.
        Half h = item_h;
        uint32_t hc = item;
        Half twin = item_twin;
        for (long guard = 0;; ++guard) {
            if (guard > bound) ERROR_internal(kFile, __LINE__, "PSI: face walk does not close");
            ++face_size;
            // The faces across the arms of this record are walked soon
            // after this one: fetch the records their walks go on to.
            // A fetch of a null neighbour is a hint that fetches nothing and
            // never faults, so the four are asked without a test each.
            if (fetch_ahead) {
                PSI_INTXN_NODE_s* const* along = twin.n->pn_along;
                merrow1::psi::prefetch(along[0]);
                merrow1::psi::prefetch(along[1]);
                merrow1::psi::prefetch(along[2]);
                merrow1::psi::prefetch(along[3]);
            }
            uint16_t& flags = shared_flags(h, twin);
            flags |= half_seen_mark(h);
            const size_t twin_number = x.numbers.of(twin.n);
            if (keep) {
                const uint32_t twin_code = static_cast<uint32_t>(4 * twin_number + static_cast<size_t>(twin.a));
                walked.push_back(hc);
                walked.push_back(twin_code);
            }
            right_level.set(hc, level);
            if (tables) {
                if (checking) right_face[hc] = faces;
                if (zone) x.right_zone[hc] = zone;
            }
            if (!(flags & half_seen_mark(twin))) {
                // The walk of the face across starts from the weight of
                // this sub-segment's segment.
                if (fetch_ahead) x.weights.prefetch(half_segment(h));
                stack.push_back(static_cast<uint32_t>(4 * twin_number + static_cast<size_t>(twin.a)));
            }
            // Next half-edge of the face: the next active arm counter-
            // clockwise after the arriving one (the arriving one itself when
            // there is none), with its twin.  A blanked open-end sub-segment
            // passed over beside a face of no material gets the open-end mark.
            Half next_twin{};
            const Half next = ccw_next_active(
                bound, twin,
                [&](const Half& k, uint16_t& k_flags) {
                    if (level <= 0 && (seg_of(half_segment(k))->flags & merrow1::psi::SEG_FLAG_OPEN_END))
                        k_flags |= PSI_SET_MARK_OPEN_END;
                },
                &next_twin);
            const bool found = next_twin.n != nullptr;  // set only when an arm is found
            if (next == item_h) break;
            hc = next.n == twin.n ? static_cast<uint32_t>(4 * twin_number + static_cast<size_t>(next.a))
                                  : x.code_of(next);
            h = next;
            twin = found ? next_twin : half_twin(next);
        }
        // A face of two half-edges: the walk ended on the second one.
        if (face_size == 2 && zero_width_face(item_h, h)) {
            slit_partner[item_h] = h;
            slit_partner[h] = item_h;
        } else if (level < x.lowest) {
            x.lowest = level;
        }
    }
    if (x.levels_only) {
        for (std::vector<uint32_t>* v : {&x.flood_stack, &x.walked}) PSI__scratch_release(*v);
        return;
    }
    find_boundary(x, slit_partner, checking);
    // The flood's own tables are done with: give their memory back before
    // the loops are stored, which is when a large boolean holds the most.
    PSI__scratch_release(stack);
    PSI__scratch_release(walked);
    SlitPartners().swap(slit_partner);
    emit_loops(x, x.boundary);
    for (std::vector<uint32_t>* v : {&x.flood_stack, &x.walked, &x.boundary, &x.loop_keys}) PSI__scratch_release(*v);
}

// Clears the extraction marks of every node record.
void clear_extraction_marks(PSI_s* psi) {
    PSI__set_clear_node_marks(psi, static_cast<uint16_t>(~PSI_SET_MARKS));
}

// Whether an active sub-segment was left with the face on the right of its
// own direction unwalked: the one thing the search for unreached parts below
// acts on.  A record's arm j < 2 leads back along segment j, so the
// sub-segment arriving there along it exists when that arm has a neighbour,
// and its flag word is the record's.  One pass over the records in their
// array, instead of walks along every segment's records.
bool any_unreached_subsegment(const PSI_s* psi) {
    return any_node_record(psi->nodes, [](const PSI_INTXN_NODE_s* n) {
        for (int j = 0; j < 2; ++j)
            if (n->pn_along[j] && !(n->flags[j] & (PSI_NODE_FLAG_ARRIVE_BLANK | PSI_SET_MARK_SEEN_RIGHT))) return true;
        return false;
    });
}

// Parts that no flood reached: a part whose sub-segments are all pieces
// between crossings of segments blanked elsewhere (a hole closed by the
// middles of several blanked segments) holds no record where the flood of
// step 3 starts.  Its level is carried along one of its segments instead,
// from the segment's start or from a face already walked: past a record,
// the level on the right of the segment changes by the arms that meet it on
// that side (the face on the left of an arm is higher by its weight when
// the arm leaves in its working direction, lower when it leaves against
// it), and a blanked piece of the segment lies in the face on the right of
// the first active arm counter-clockwise from it.  At the segment's start a
// ray gives the level, beside a blanked first piece the level of the face
// it lies in.  Every unreached part met this way, by a piece of the segment
// or beside a blanked one, is flooded with that level, so the faces along
// the segment are walked wherever the level is known.  Only segments that
// hold an unreached piece are walked twice and cast a ray.
//
// Zone output: the faces met one after the other along the segment are
// the same face of the whole network between two records with active arms;
// at each such record the zone carried from the last one is joined to the
// zone on the right of the arriving piece there.  So a part reached this
// way is joined to the part the level came from, and a start ray's walk up
// from the segment's start (from the face the segment first meets when no
// active arm stands at its start) joins that face to the faces above it, as
// the ray of a flood start does.
void extract_islands(Extraction& x, DYNAMIC_ARRAY_s** wrapped, int count, int offset,
                     PSI_ray_delayed_zone_merge_node_s** delayed) {
    PSI_s* psi = x.psi;
    if (!any_unreached_subsegment(psi)) return;
    const long bound = x.bound;
    auto walked_level = [&](const Half& h, int* level) {
        const int l = x.right_level.get(x.code_of(h));
        if (l == kUnwalked) return false;
        *level = l;
        return true;
    };
    auto unreached = [](const Half& h) { return arm_active(h) && !(half_flags(h) & half_seen_mark(h)); };
    auto no_mark = [](const Half&, uint16_t&) {};
    // The face on the right of an active arm, or holding a blanked one.
    auto face_arm = [&](const Half& h) { return arm_active(h) ? h : ccw_next_active(bound, h, no_mark); };
    auto zone_of = [&](const Half& h) -> BZONE_s* {
        BZONE_s* zone = x.right_zone[x.code_of(h)];
        return zone ? BZONE_live_zone(zone) : nullptr;
    };
    // Two zones of one face of the network.  A zero-width face's zone takes
    // the value of the material beside it, so zones of different values are
    // left apart.
    auto join = [](BZONE_s* a, BZONE_s* b) {
        if (!a || !b) return;
        a = BZONE_live_zone(a);
        b = BZONE_live_zone(b);
        if (a != b && a->value == b->value) BZONE_merge_zones(a, b);
    };
    // The segment's index at the next record along it, the walk bounded.
    auto next_along = [&](PSI_INTXN_NODE_s* node, RING_node_s* seg, long along) {
        if (along > bound) ERROR_internal(kFile, __LINE__, "PSI: node list of a segment does not end");
        const int at = seg_index(node, seg);
        if (at < 0) ERROR_internal(kFile, __LINE__, "PSI: segment lost along its node list");
        return at;
    };
    for (int s = 0; s < count; ++s) {
        for (int i = 0; i < wrapped[s]->num_active; ++i) {
            Wrapper* w = wrapper_at(wrapped[s], i);
            for (int k = 0; k < w->count; ++k) {
                RING_node_s* seg = w->segs[k];
                PSI_INTXN_NODE_s* first = w->first_nodes ? w->first_nodes[k] : nullptr;
                bool any = false;
                PSI_INTXN_NODE_s* node = first;
                for (long along = 0; node && !any; ++along) {
                    const int at = next_along(node, seg, along);
                    any = node->pn_along[2 + at] && unreached(Half{node, 2 + at});
                    node = node->pn_along[2 + at];
                }
                if (!any) continue;
                bool known = false;
                int level = 0;             // on the right of the piece arriving at the record
                BZONE_s* zone = nullptr;   // zone output: the zone of that face, when known
                // A start ray cast with zones: its level, and the zone it
                // walks up from (known after the floods at the start, or at
                // the first record with active arms).
                PSI_wn_functor_s wn{};
                bool rayed = false;
                int ray_level = 0;
                BZONE_s* ray_zone = nullptr;
                bool ray_zone_pending = false;
                node = first;
                for (long along = 0; node; ++along) {
                    const int at = next_along(node, seg, along);
                    if (!node->pn_along[2 + at]) break;
                    const Half f{node, 2 + at};
                    // Past the record: the arms between the arriving piece
                    // and the leaving one on the right side.
                    if (known && node->pn_along[at]) {
                        const Half b{node, at};
                        Half a = ccw_next(b);
                        for (long turn = 0; a != f; ++turn) {
                            if (turn > bound)
                                ERROR_internal(kFile, __LINE__, "PSI: cycle around a point does not close");
                            if (arm_active(a)) {
                                const int weight = PSI__set_segment_weight(half_segment(a));
                                level += half_along_working(a) ? weight : -weight;
                            }
                            a = ccw_next(a);
                        }
                    }
                    // A walked face fixes the level afresh.
                    const Half g = face_arm(f);
                    const bool arms = arm_active(g);
                    if (arms) known = walked_level(g, &level) || known;
                    // At the segment's start a ray does, as in step 3.
                    const bool vertex = ((node->flags[0] | node->flags[1]) & PSI_NODE_FLAG_VERTEX) != 0;
                    if (!known && along == 0 && at == 0 && vertex) {
                        PSI__ray_calc_winding_number(psi, node, wrapped, count, 1, x.map != nullptr, &wn);
                        ray_level = wn.winding + offset;
                        level = ray_level;
                        if (arm_active(f) && half_reversed(f)) level += PSI__set_segment_weight(seg);
                        known = true;
                        rayed = x.map != nullptr;
                        ray_zone_pending = rayed && !arms;
                    }
                    if (known && unreached(g)) {
                        CERR_raise_on_abort();
                        ++x.loop_number;
                        extract_from(x, g, level);
                    }
                    if (!x.map || !known || !arms) {
                        node = node->pn_along[2 + at];
                        continue;
                    }
                    // Zones: the face arriving here is the one carried from
                    // the last record with active arms.
                    if (node->pn_along[at]) {
                        BZONE_s* arriving = zone_of(ccw_next_active(bound, Half{node, at}, no_mark));
                        if (arriving && ray_zone_pending) {
                            ray_zone = arriving;
                            ray_zone_pending = false;
                        }
                        join(zone, arriving);
                    }
                    zone = zone_of(g);
                    // A start ray beside a blanked first piece walks up from
                    // the face that piece lies in.
                    if (rayed && along == 0 && !arm_active(f)) ray_zone = zone;
                    node = node->pn_along[2 + at];
                }
                // The start ray's walk up: from the start piece's own zone
                // when it is active, else from the face found above.
                if (rayed && (arm_active(Half{first, 2}) || ray_zone))
                    PSI_ray_merge_region_up_ray_from(psi, &wn, ray_level, ray_zone, x.map, delayed);
            }
        }
    }
}

// Unwraps every poly of the wrapped sets and gives the arrays back.
void free_wrapped_sets(PSI_s* psi, DYNAMIC_ARRAY_s** wrapped, int count) {
    if (!wrapped) return;
    for (int i = 0; i < count; ++i) {
        DYNAMIC_ARRAY_s* ws = wrapped[i];
        if (!ws) continue;
        for (int j = 0; j < ws->num_active; ++j) PSI__unwrap_poly(wrapper_at(ws, j));
        PSI__release_wrapper_array(psi, ws);
    }
    CMEM_private_delete_object(wrapped);
}

int delete_record_of_node(RING_header_s*, RING_node_s* node) {
    CMEM_private_delete_object(node->main_data);
    node->main_data = nullptr;
    return 1;
}

// Boundary functor of the zone output: the boundary's poly gets the grid
// map of the inputs.
void copy_scaling_to_boundary(void* data, BZONE_boundary_s* boundary) {
    if (boundary->curve.type == BZONE_CURVE_POLY_SEG && boundary->curve.representation)
        POLY_SEG_copy_scaling(static_cast<RING_header_s*>(data),
                              static_cast<RING_header_s*>(boundary->curve.representation));
}

}  // namespace

// ---------------------------------------------------------------------------
// Small services
// ---------------------------------------------------------------------------

CMEM_pool_s* PSI_set_output_ask_pool(const PSI_set_output_s* output) {
    if (!output || !output->target) return nullptr;
    if (output->kind == PSI_SET_OUTPUT_ZONES) return static_cast<BZONE_map_s*>(output->target)->pool;
    if (output->mode == PSI_SET_OUTPUT_POLYS || output->mode == PSI_SET_OUTPUT_LOOPS)
        return static_cast<RING_header_s*>(output->target)->pool;
    return nullptr;
}

int PSI__set_segment_weight(const RING_node_s* segment) {
    if (!segment || !(seg_of(segment)->flags & merrow1::psi::SEG_FLAG_MULTIPLICITY)) return 1;
    const int* count =
        static_cast<const int*>(APP_DATA__ask_app_data(segment->app_data, merrow1::psi::KEY_MULTIPLICITY));
    return count ? *count : 1;
}

RING_header_s* PSI__set_create_dummy_ring(CMEM_pool_s* pool) {
    RING_header_s* ring = RING_create_in_pool(nullptr, RING_TYPE_CHAIN, pool);
    if (ring) RING_set_node_main_data_delfunc(ring, delete_record_of_node);
    return ring;
}

void PSI__set_record_dummy(RING_header_s* ring, PSI_INTXN_NODE_s* node, int side) {
    if (!ring) return;
    PSI_set_dummy_record_s* record = CMEM_NEW(ring->pool, PSI_set_dummy_record_s);
    record->node = node;
    record->side = side;
    RING_insert_after(ring, ring->last, record);
}

void PSI__set_reset_output(PSI_set_output_s* output) {
    if (!output || !output->target) return;
    if (output->kind == PSI_SET_OUTPUT_ZONES) {
        BZONE_reset_map(static_cast<BZONE_map_s*>(output->target));
        return;
    }
    if (output->mode == PSI_SET_OUTPUT_POLYS || output->mode == PSI_SET_OUTPUT_LOOPS)
        RING_delete_all_nodes(static_cast<RING_header_s*>(output->target));
}

void PSI__set_clear_node_marks(void* object, uint16_t mask) {
    PSI_s* psi = as_psi(object);
    any_node_record(psi->nodes, [mask](PSI_INTXN_NODE_s* n) {
        n->flags[0] &= mask;
        n->flags[1] &= mask;
        return false;
    });
}

void PSI__set_clear_zone_info(void* object) {
    PSI_s* psi = as_psi(object);
    if (!psi->allow_extended_info) return;
    for (int i = 0; i < psi->nodes->num_active; ++i) {
        PSI_INTXN_NODE_s* n = static_cast<PSI_INTXN_NODE_s*>(DYNAMIC_ARRAY_element_at(psi->nodes, i));
        n->extended[0] = n->extended[1] = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Preprocessing and intersections between sets
// ---------------------------------------------------------------------------

namespace {

int untouched_loop_area_sign(const PSI_s* psi, DYNAMIC_ARRAY_s* ws);

// The wrappers of a boolean's sets whose arrays the clean hands on to the
// boolean's wrapping of the cleaned copies, one per set; what the wrapping
// does not take goes back to the pool when release() is called or the list
// goes.  The entries are set when the first set hands its arrays on.
class WrapperDonors {
public:
    // The fewest segments of a poly whose wrapping arrays are handed on.
    static const int kFewestSegments = 64;
    explicit WrapperDonors(size_t sets) : donors_(sets) {}
    WrapperDonors(const WrapperDonors&) = delete;
    WrapperDonors& operator=(const WrapperDonors&) = delete;
    ~WrapperDonors() { release(); }
    // Takes the arrays of `w`, the wrapper of set `set`.
    void take(size_t set, Wrapper* w) {
        if (set >= donors_.size()) return;
        if (!any_) std::fill(donors_.begin(), donors_.end(), Wrapper{});
        any_ = true;
        PSI__move_wrapper_arrays(&donors_[set], w);
    }
    // The donor of set `set`; null when there is none.
    Wrapper* of(size_t set) { return any_ && set < donors_.size() && donors_[set].segs ? &donors_[set] : nullptr; }
    void release() {
        if (!any_) return;
        for (Wrapper& d : donors_)
            if (d.segs) PSI__unwrap_poly(&d);
        any_ = false;
    }

private:
    merrow1::SmallBuffer<Wrapper, 8> donors_;
    bool any_ = false;
};

// The preprocessing of PSI__set_preprocess_region_sets.  A set whose entry
// in `simple` is set (`simple_count` entries; null: none; a set past them
// has none) is known to meet itself nowhere
// but at its vertices: its own intersection would lay no node, so it is left
// out and only the sort that ends it is done.
// With `loop_signs` (one entry per set), a set of undetermined material
// that is one closed poly its own intersection left untouched has the
// material at infinity that the poly's orientation gives (see
// untouched_loop_area_sign), and its entry receives the sign of the poly's
// area; every other entry receives 0.
// With `donors`, the first poly of set i wrapped takes the arrays of set i's
// donor when they have room for it (see PSI__wrap_poly_taking_arrays).
void preprocess_region_sets(PSI_s* psi, RING_header_s* set_of_sets, int* material, DYNAMIC_ARRAY_s*** wrapped,
                            int* m, bool hide_duplicates, const char* simple, size_t simple_count,
                            int* loop_signs = nullptr, WrapperDonors* donors = nullptr) {
    // 1. Nothing counted yet; no region sets, nothing to do.
    if (m) *m = 0;
    if (wrapped) *wrapped = nullptr;
    const auto sets = ring_nodes(set_of_sets);
    if (sets.empty()) return;
    const int n = static_cast<int>(sets.size());
    // 2. The array of wrapped sets; the node array starts empty.
    DYNAMIC_ARRAY_s** ws = CMEM_NEW_ARRAY(psi->pool, DYNAMIC_ARRAY_s*, n);
    PSI__reset(psi);
    if (PSI__nodes_await_fitting(psi)) PSI__fit_nodes_to_input(psi, PSI__count_pieces(set_of_sets, 2));
    // 3. Scratch counts of the duplicate hiding.
    DYNAMIC_ARRAY_s* hidden = hide_duplicates ? DYNAMIC_ARRAY__create(psi->pool, static_cast<int>(sizeof(int)), 5, 5)
                                              : nullptr;
    // 4. Wrap each set's polys and intersect the set with itself.
    for (int i = 0; i < n; ++i) {
        RING_header_s* set = RING_ask_node_subring(sets[i]);
        ws[i] = PSI__create_wrapper_array(psi, set ? set->count : 0);
        Wrapper* donor = donors ? donors->of(static_cast<size_t>(i)) : nullptr;
        for (RING_node_s* pn : ring_nodes(set)) {
            RING_header_s* poly = RING_ask_node_subring(pn);
            if (!poly) continue;
            const bool closed = merrow1::is_closed(poly);
            if (!closed) {
                // An open poly must end in at least two segments, the last
                // one carrying the open-end mark.
                const bool ok = poly->count - 1 >= 2 && poly->last &&
                                (seg_of(poly->last)->flags & merrow1::psi::SEG_FLAG_OPEN_END);
                if (!ok)
                    ERROR_internal(kFile, __LINE__,
                                   "Naughty: Open poly_seg passed to PSI__set_preprocess_region_sets\n");
            }
            const int before = ws[i]->num_active;
            Wrapper* w = static_cast<Wrapper*>(DYNAMIC_ARRAY_take_element(ws[i]));
            PSI__wrap_poly_taking_arrays(psi, poly, w, donor);
            donor = nullptr;
            if (w->count > 0) {
                CERR_raise_on_abort();
                PSI__ixn_init_poly_intxn_nodes(psi, w);
            } else {
                DA_set_num_active(ws[i], before);
            }
        }
        if (hide_duplicates) PSI__ixn_hide_duplicates(psi, ws[i], ws[i], hidden);
        if (simple && static_cast<size_t>(i) < simple_count && simple[i]) {
            for (int j = 0; j < ws[i]->num_active; ++j) PSI__ixn_sort_intersects(psi, wrapper_at(ws[i], j));
        } else {
            PSI__ixn_intersect_2_sets(psi, ws[i], ws[i], true, true);
        }
    }
    // 5. Scratch counts go.
    if (hidden) DYNAMIC_ARRAY__destroy(hidden);
    // 6. Material at infinity: given values count as they are; undetermined
    // ones are worked out on the intersected set.  The walk round its outer
    // boundary follows a simple loop all the way in one direction, forward
    // when the loop runs clockwise: then the material lies outside.
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (loop_signs) loop_signs[i] = 0;
        if (material && material[i] != Korvo::Cam::MaterialAtInfinityUndetermined) {
            count += material[i];
        } else if (ws[i]->num_active > 0) {
            const int sign = loop_signs && !hide_duplicates ? untouched_loop_area_sign(psi, ws[i]) : 0;
            if (loop_signs) loop_signs[i] = sign;
            const int v = sign != 0 ? (sign < 0 ? 1 : 0) : PSI__set_is_wrap_mat_at_inf(psi, ws[i]);
            if (material) material[i] = v;
            count += v;
        }
    }
    if (m) *m = count;
    if (wrapped) *wrapped = ws;
}

}  // namespace

void PSI__set_preprocess_region_sets(void* object, RING_header_s* set_of_sets, int* material,
                                     DYNAMIC_ARRAY_s*** wrapped, int* m, bool hide_duplicates) {
    preprocess_region_sets(as_psi(object), set_of_sets, material, wrapped, m, hide_duplicates, nullptr, 0);
}

void PSI__set_do_interset_intersections(void* object, DYNAMIC_ARRAY_s** wrapped, int count) {
    PSI_s* psi = as_psi(object);
    // Every set against every earlier one, the pairs of polys found by their
    // boxes.
    PSI__ixn_intersect_across_sets(psi, wrapped, count);
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < wrapped[i]->num_active; ++j) PSI__ixn_sort_intersects(psi, wrapper_at(wrapped[i], j));
}

void PSI__set_hide_interset_duplicates(void* object, DYNAMIC_ARRAY_s** wrapped, int count) {
    // Every set against every earlier one, the pairs of polys found by their
    // boxes.
    PSI__ixn_hide_duplicates_across_sets(as_psi(object), wrapped, count);
}

// ---------------------------------------------------------------------------
// Extraction of the final boundaries
// ---------------------------------------------------------------------------

namespace {

// The extraction of the final boundaries (below); with `lowest` given only
// the floods run, and *lowest gets the lowest level of the faces they walk.
void extract_network(PSI_s* psi, DYNAMIC_ARRAY_s** wrapped, int count, int offset, PSI_set_output_s* output,
                     RING_header_s* dummy_ring, bool second_pass, bool* needs_another_pass, int* lowest) {
    // 1. Material at infinity of the result; no second pass asked for yet.
    output->material_at_infinity = offset > 0 ? 1 : 0;
    if (needs_another_pass) *needs_another_pass = false;
    // 2. Zones live in the extended words.
    if (output->kind == PSI_SET_OUTPUT_ZONES && !psi->allow_extended_info)
        ERROR_internal(kFile, __LINE__, "Require zones but allow_extended_info flag not set");
    BZONE_map_s* map = output->kind == PSI_SET_OUTPUT_ZONES ? static_cast<BZONE_map_s*>(output->target) : nullptr;
    clear_extraction_marks(psi);
    // The tables by arm and by node record (see Extraction).
    Extraction x{psi, output, dummy_ring, second_pass, needs_another_pass, 0, map, NodeNumbers(psi->nodes),
                 arm_bound(psi), {}, {}, {}, {}, {}, {}, {}, {}, {}, lowest != nullptr, INT_MAX, {}, false};
    const size_t arms = 4 * x.numbers.count();
    ExtractionLists lists(psi, x, arms);
    x.right_level.assign(arms);
    if (map) x.right_zone.assign(arms, nullptr);
    if (MACH__checking_level >= 1) x.right_face.assign(arms, 0);
    x.boundary_mark.assign(arms, 0);
    x.point_slot.assign(x.numbers.count(), 0);
    size_t segments = 0;
    for (int s = 0; s < count; ++s)
        for (int i = 0; i < wrapped[s]->num_active; ++i) segments += static_cast<size_t>(wrapper_at(wrapped[s], i)->count);
    x.weights.size_for(x.numbers.count(), segments);
    x.fetch_ahead = x.numbers.count() >= kLargeNetworkRecords;
    PSI_ray_delayed_zone_merge_node_s* delayed = nullptr;
    // 3. Every connected part of the network is flooded once, from the first
    // sub-segment of a wrapper that no flood has reached, with the level a
    // ray gives there.
    Wrapper* first_wrapper = nullptr;
    for (int s = 0; s < count; ++s) {
        for (int i = 0; i < wrapped[s]->num_active; ++i) {
            Wrapper* w = wrapper_at(wrapped[s], i);
            if (!first_wrapper) first_wrapper = w;
            // Starts on vertical lines come last: a ray along its own start
            // line is the one case where a coinciding segment of another
            // set can stand on either side of the start.  The second pass
            // has nothing to start when the first passed over no vertical
            // start: the floods only add seen marks, so a start passed over
            // as seen or blanked stays so.
            bool vertical_left = false;
            for (int pass = 0; pass < 2 && (pass == 0 || vertical_left); ++pass) {
                for (int k = 0; k < w->count; ++k) {
                    PSI_INTXN_NODE_s* node = w->first_nodes ? w->first_nodes[k] : nullptr;
                    if (!node || node->segs[0] != w->segs[k] || !node->pn_along[2]) continue;
                    const Half start{node, 2};
                    const uint16_t start_flags = half_flags(start);
                    if ((start_flags & PSI_NODE_FLAG_ARRIVE_BLANK) || (start_flags & half_seen_mark(start))) continue;
                    const LINE_ARC_SEG_s* piece = seg_of(w->segs[k]);
                    const bool vertical = LINE_ARC_SEG_is_line(piece) && piece->x == node->pnt.x;
                    if (vertical != (pass == 1)) {
                        vertical_left = vertical_left || vertical;
                        continue;
                    }
                    CERR_raise_on_abort();
                    // The ray gives the winding on the right of the working
                    // direction; the start half-edge runs along the segment.
                    PSI_wn_functor_s wn;
                    std::memset(&wn, 0, sizeof wn);
                    PSI__ray_calc_winding_number(psi, node, wrapped, count, 1, map != nullptr, &wn);
                    const int working_level = wn.winding + offset;
                    int level = working_level;
                    if (half_reversed(start)) level += PSI__set_segment_weight(w->segs[k]);
                    ++x.loop_number;
                    extract_from(x, start, level);
                    // The part's zones join the zones of the faces around it.
                    if (map) PSI__ray_merge_region_up_ray(psi, &wn, working_level, map, &delayed);
                }
            }
        }
    }
    if (map) PSI__ray_do_delayed_region_merges(&delayed);
    // Parts that hold no ray start (see extract_islands).  Rays cast from
    // below them stopped at their sub-segments, which had no zones yet:
    // those walks go on now.
    extract_islands(x, wrapped, count, offset, &delayed);
    if (map) PSI_ray_resume_delayed_region_merges(psi, &delayed, map);
    if (lowest) {
        *lowest = x.lowest == INT_MAX ? offset : x.lowest;
        clear_extraction_marks(psi);
        return;
    }
    // 4. Output polys stay on the inputs' grid.
    if (map && output->mode == PSI_SET_OUTPUT_POLYS && first_wrapper &&
        POLY_SEG_ask_header(first_wrapper->poly)->scaling) {
        BZONE_map_apply_zone_boundary_functors(map, first_wrapper->poly, nullptr, copy_scaling_to_boundary);
    }
    if (output->mode == PSI_SET_OUTPUT_POLYS && first_wrapper && output->kind == PSI_SET_OUTPUT_SET &&
        output->target) {
        for (RING_node_s* pn : ring_nodes(static_cast<RING_header_s*>(output->target))) {
            RING_header_s* poly = RING_ask_node_subring(pn);
            if (poly && POLY_SEG_ask_header(first_wrapper->poly)->scaling)
                POLY_SEG_copy_scaling(first_wrapper->poly, poly);
        }
    }
}

}  // namespace

void PSI__set_extract_final_boundaries(void* object, DYNAMIC_ARRAY_s** wrapped, int count, int offset,
                                       PSI_set_output_s* output, RING_header_s* dummy_ring, bool second_pass,
                                       bool* needs_another_pass) {
    extract_network(as_psi(object), wrapped, count, offset, output, dummy_ring, second_pass, needs_another_pass,
                    nullptr);
}

int PSI__set_lowest_level(void* object, DYNAMIC_ARRAY_s** wrapped, int count) {
    PSI_s* psi = as_psi(object);
    PSI_set_output_s output{nullptr, 0, PSI_SET_OUTPUT_POLYS, PSI_SET_OUTPUT_SET, nullptr};
    int lowest = 0;
    extract_network(psi, wrapped, count, 0, &output, nullptr, false, nullptr, &lowest);
    return lowest;
}

// ---------------------------------------------------------------------------
// Shared edges of sets cleaned one by one
// ---------------------------------------------------------------------------

namespace {

// Each set's own clean rounds the crossings it finds to grid points, so a
// vertex it makes on a slanted stretch that another set shares lies up to half
// a cell off that stretch: the two edges that were one no longer meet, and
// the result keeps the thin face between them as a zero-width spike.  As in
// snap rounding, a vertex is a hot pixel (the closed unit square about it) for
// every other set, and another set's line that passes through the pixel but
// not through the point is cut there; a stretch both sets keep is then the
// same line between the same grid points again.  A line exactly through the
// point is left as it is: the intersections find that node themselves.  Lines
// on the axes never pass through the pixel of a grid point they miss, so only
// slanted lines are ever cut.

// Grid points whose coordinates and those of the corners of their pixels are
// exact in doubles.
// Below 2^52 a double converts to int64_t without overflow and back to the
// same value exactly when it is an integer; NaN and infinities fail the bound.
bool grid_point(const PNT2_s& p) {
    const double limit = 4503599627370496.0;  // 2^52
    return std::fabs(p.x) < limit && std::fabs(p.y) < limit &&
           static_cast<double>(static_cast<int64_t>(p.x)) == p.x &&
           static_cast<double>(static_cast<int64_t>(p.y)) == p.y;
}

// Whether the line a-b meets the closed unit square about v: their boxes meet
// and the line does not leave all four corners strictly on one side.
bool line_meets_pixel(const PNT2_s& a, const PNT2_s& b, const PNT2_s& v) {
    if (std::max(a.x, b.x) < v.x - 0.5 || std::min(a.x, b.x) > v.x + 0.5) return false;
    if (std::max(a.y, b.y) < v.y - 0.5 || std::min(a.y, b.y) > v.y + 0.5) return false;
    const double pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y};
    bool left = false, right = false;
    for (int k = 0; k < 4; ++k) {
        const double c[2] = {v.x + ((k & 1) ? 0.5 : -0.5), v.y + ((k & 2) ? 0.5 : -0.5)};
        const int side = ORIENT2D_sign(pa, pb, c);
        if (side >= 0) left = true;
        if (side <= 0) right = true;
    }
    return left && right;
}

// Exact order of two points near the line a-b along its direction: their
// difference against the direction, as the orientation of p, q and p turned a
// quarter from the direction (all grid points, so every value is exact).
bool before_along(const PNT2_s& a, const PNT2_s& b, const PNT2_s& p, const PNT2_s& q) {
    const double pp[2] = {p.x, p.y}, pq[2] = {q.x, q.y};
    const double turned[2] = {p.x - (b.y - a.y), p.y + (b.x - a.x)};
    return ORIENT2D_sign(pp, pq, turned) > 0;
}

using merrow1::identical_points;

struct SetVertex {
    PNT2_s p;
    int set;
};

// Sorts grid vertices by x.  Vertices of equal x may come in any order: two
// distinct points of equal x are never level along a slanted line, so the
// cuts found below do not depend on it.
//
// A few vertices are sorted by insertion.  The vertices of a loop, listed in
// ring order, rise and fall in x in a few long runs (a smooth outline turns
// back in x only a handful of times), which are merged in a few passes.
// Vertices in many short runs are sorted by a least-significant-digit radix
// sort on their integer x coordinates, byte by byte, skipping the bytes all
// keys share.
void sort_by_x(SetVertex* vertices, size_t n) {
    if (n <= 64) {
        for (size_t i = 1; i < n; ++i) {
            const SetVertex v = vertices[i];
            size_t j = i;
            for (; j > 0 && vertices[j - 1].p.x > v.p.x; --j) vertices[j] = vertices[j - 1];
            vertices[j] = v;
        }
        return;
    }
    // Up to 64 runs are 6 merge passes, fewer than the radix sort's passes
    // over the bytes in which grid coordinates of both signs differ.
    const auto by_x = [](const SetVertex& u, const SetVertex& v) { return u.p.x < v.p.x; };
    if (merrow1::merge_runs(vertices, vertices + n, by_x, 64)) return;
    std::vector<uint64_t> key_store(n), other_key_store(n);
    std::vector<SetVertex> other_store(n);
    uint64_t* keys = key_store.data();
    uint64_t* other_keys = other_key_store.data();
    SetVertex* from = vertices;
    SetVertex* other = other_store.data();
    uint64_t all_or = 0, all_and = ~uint64_t{0};
    for (size_t i = 0; i < n; ++i) {
        // Grid points are integers below 2^52 in magnitude: the offset makes
        // every key non-negative and keeps their order.
        keys[i] = static_cast<uint64_t>(static_cast<int64_t>(vertices[i].p.x) + (int64_t{1} << 52));
        all_or |= keys[i];
        all_and &= keys[i];
    }
    for (int shift = 0; shift < 64; shift += 8) {
        if ((((all_or ^ all_and) >> shift) & 0xff) == 0) continue;
        size_t start[257] = {};
        for (size_t i = 0; i < n; ++i) ++start[((keys[i] >> shift) & 0xff) + 1];
        for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
        for (size_t i = 0; i < n; ++i) {
            const size_t to = start[(keys[i] >> shift) & 0xff]++;
            other[to] = from[i];
            other_keys[to] = keys[i];
        }
        std::swap(from, other);
        std::swap(keys, other_keys);
    }
    // The passes alternate between the caller's array and the spare one.
    if (from != vertices) std::copy(from, from + n, vertices);
}

// The place of the first vertex at or after x in vertices sorted by x, as
// std::lower_bound finds it, sought by doubling steps from the place `hint`
// (the answer for the line before, which lies next to this one in its poly).
size_t first_at_or_after(const SetVertex* vertices, size_t n, size_t hint, double x) {
    auto before = [x](const SetVertex& u) { return u.p.x < x; };
    size_t lo, hi;  // the answer lies in [lo, hi], and is hi when no vertex of [lo, hi) is at or after x
    if (hint < n && before(vertices[hint])) {
        size_t step = 1;
        lo = hint;
        while (lo + step < n && before(vertices[lo + step])) {
            lo += step;
            step *= 2;
        }
        hi = std::min(n, lo + step);
        ++lo;
    } else {
        hi = std::min(hint, n);
        size_t step = 1;
        while (hi >= step && !before(vertices[hi - step])) {
            hi -= step;
            step *= 2;
        }
        lo = hi >= step ? hi - step + 1 : 0;
    }
    return static_cast<size_t>(std::partition_point(vertices + lo, vertices + hi, before) - vertices);
}

// Cuts every line of a closed poly in the sets at the vertices of other sets
// whose pixels it passes through without meeting the vertex itself.
void cut_lines_at_other_sets_vertices(PSI_s* psi, RING_header_s* set_of_sets) {
    const uint32_t kept_whole = merrow1::psi::SEG_FLAG_START_TELOMERE | merrow1::psi::SEG_FLAG_END_TELOMERE |
                                merrow1::psi::SEG_FLAG_HIDDEN | merrow1::psi::SEG_FLAG_OPEN_END |
                                merrow1::psi::SEG_FLAG_MULTIPLICITY;
    // 1. The closed polys of each set and their vertices, by x: set s holds
    //    polys[set_start[s]] up to polys[set_start[s + 1]].  The lists are
    //    sized by a first count so that each is allocated once.
    auto closed_poly = [](RING_node_s* pn) {
        RING_header_s* poly = RING_ask_node_subring(pn);
        return merrow1::is_closed(poly) ? poly : nullptr;
    };
    const auto sets = ring_nodes(set_of_sets);
    size_t poly_count = 0, vertex_room = 0;
    for (RING_node_s* sn : sets)
        if (RING_header_s* set = RING_ask_node_subring(sn))
            for (RING_node_s* pn : ring_nodes(set))
                if (RING_header_s* poly = closed_poly(pn)) {
                    ++poly_count;
                    vertex_room += static_cast<size_t>(std::max(poly->count, 0));
                }
    //    Each poly's nodes as the walk meets them (poly k holds nodes
    //    poly_start[k] up to poly_start[k + 1]) and whether each node's end
    //    is a grid point are kept for the lines of step 2: the cuts go in
    //    before the line they cut, so the nodes listed are the poly's own
    //    in ring order, and each line starts at the end of the node before
    //    it.  The lists of a few sets of a few vertices live on the stack.
    merrow1::SmallBuffer<RING_header_s*, 16> polys(poly_count);
    merrow1::SmallBuffer<size_t, 17> poly_start(poly_count + 1);
    merrow1::SmallBuffer<size_t, 9> set_start(sets.size() + 1);
    merrow1::SmallBuffer<SetVertex, 64> vertices(vertex_room);
    merrow1::SmallBuffer<RING_node_s*, 64> nodes(vertex_room);
    merrow1::SmallBuffer<char, 64> end_on_grid(vertex_room);
    size_t poly_total = 0, vertex_count = 0, set_count = 0, node_total = 0;
    for (RING_node_s* sn : sets) {
        set_start[set_count++] = poly_total;
        RING_header_s* set = RING_ask_node_subring(sn);
        if (!set) continue;
        for (RING_node_s* pn : ring_nodes(set)) {
            RING_header_s* poly = closed_poly(pn);
            if (!poly) continue;
            poly_start[poly_total] = node_total;
            polys[poly_total++] = poly;
            for (RING_node_s* n : ring_nodes(poly)) {
                const PNT2_s end = seg_end(n);
                const bool on_grid = grid_point(end);
                nodes[node_total] = n;
                end_on_grid[node_total++] = on_grid ? 1 : 0;
                if (on_grid) vertices[vertex_count++] = SetVertex{end, static_cast<int>(set_count) - 1};
            }
        }
    }
    poly_start[poly_total] = node_total;
    set_start[set_count] = poly_total;
    if (set_count < 2 || vertex_count == 0) return;
    // Two sets (the common case) keep their vertices apart, each sorted by x,
    // so that the lines of one scan only the other's; more sets share one
    // list, and a line passes over its own set's vertices in it.  Either way
    // a line meets the other sets' vertices in order of x.
    const bool two_sets = set_count == 2;
    // The vertices were listed set by set: set 0's come first.
    size_t first_set_vertices = 0;
    while (first_set_vertices < vertex_count && vertices[first_set_vertices].set == 0) ++first_set_vertices;
    if (two_sets) {
        sort_by_x(vertices.data(), first_set_vertices);
        sort_by_x(vertices.data() + first_set_vertices, vertex_count - first_set_vertices);
    } else {
        sort_by_x(vertices.data(), vertex_count);
    }
    // 2. Each line of each set against the vertices of the others near its box.
    std::vector<PNT2_s> cuts;
    for (size_t s = 0; s < set_count; ++s) {
        // The vertices the lines of set s scan, and the place the last
        // line's scan began (the next one's begins near it).
        const SetVertex* scanned = vertices.data();
        size_t scanned_count = vertex_count;
        if (two_sets) {
            if (s == 0) scanned += first_set_vertices;
            scanned_count = s == 0 ? vertex_count - first_set_vertices : first_set_vertices;
        }
        const SetVertex* const scanned_end = scanned + scanned_count;
        size_t first = 0;
        for (size_t k = set_start[s]; k < set_start[s + 1]; ++k) {
            RING_header_s* poly = polys[k];
            const size_t poly_place = poly_start[k], size = poly_start[k + 1] - poly_place;
            for (size_t i = 0; i < size; ++i) {
                RING_node_s* seg = nodes[poly_place + i];
                const LINE_ARC_SEG_s* piece = seg_of(seg);
                if (!LINE_ARC_SEG_is_line(piece) || (piece->flags & kept_whole)) continue;
                const PNT2_s a = seg_start(seg), b = seg_end(seg);
                const bool a_on_grid = end_on_grid[poly_place + (i == 0 ? size - 1 : i - 1)] != 0;
                if (!a_on_grid || !end_on_grid[poly_place + i] || a.x == b.x || a.y == b.y) continue;
                cuts.clear();
                const double pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y};
                // The pixel box test of line_meets_pixel, in y here before the
                // orientation (in x the range of the scan does it).
                const double y_low = std::min(a.y, b.y) - 0.5, y_high = std::max(a.y, b.y) + 0.5;
                first = first_at_or_after(scanned, scanned_count, first, std::min(a.x, b.x) - 0.5);
                const SetVertex* it = scanned + first;
                for (; it != scanned_end && it->p.x <= std::max(a.x, b.x) + 0.5; ++it) {
                    if (!two_sets && it->set == static_cast<int>(s)) continue;
                    const PNT2_s& v = it->p;
                    if (v.y < y_low || v.y > y_high) continue;
                    if (identical_points(v, a) || identical_points(v, b)) continue;
                    const double pv[2] = {v.x, v.y};
                    if (ORIENT2D_sign(pa, pb, pv) == 0 || !line_meets_pixel(a, b, v)) continue;
                    const auto at_v = [&](const PNT2_s& c) { return identical_points(c, v); };
                    if (std::find_if(cuts.begin(), cuts.end(), at_v) == cuts.end()) cuts.push_back(v);
                }
                if (cuts.empty()) continue;
                // 3. The cuts in order from a; of two points level along the
                //    line (pixels that only touch it at a shared corner) the
                //    first found stays.  The pieces up to each cut go in
                //    before the line, which keeps its record to b.
                auto before = [&](const PNT2_s& p, const PNT2_s& q) { return before_along(a, b, p, q); };
                std::stable_sort(cuts.begin(), cuts.end(), before);
                cuts.erase(std::unique(cuts.begin(), cuts.end(),
                                       [&](const PNT2_s& p, const PNT2_s& q) { return !before(p, q); }),
                           cuts.end());
                RING_node_s* after = seg->previous;
                for (const PNT2_s& c : cuts) {
                    LINE_ARC_SEG_s* cut = LINE_ARC_SEG_create_line(poly->pool, &c);
                    cut->flags = piece->flags;
                    RING_node_s* added = RING_insert_after(poly, after, cut);
                    if (psi->create_data) psi->create_data(poly, seg, added, nullptr, nullptr);
                    after = added;
                }
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Booleans and cleaning
// ---------------------------------------------------------------------------

namespace {

// The loops and segments of a cleaned set known to meet itself nowhere but
// at its vertices; {0, 0} for any other set.
struct SimpleCount {
    int loops, segments;
};

// The number of segments of the polys of `set`.
int segment_count(const RING_header_s* set) {
    int segments = 0;
    for (RING_node_s* pn : ring_nodes(set))
        if (const RING_header_s* poly = RING_ask_node_subring(pn)) segments += poly->count;
    return segments;
}

void clean_each_region_set(PSI_s* psi, RING_header_s* set_of_sets, int* material, RING_header_s* output_set_of_sets,
                           bool cover_dummies, PSI_dummy_eval_cb_t eval, bool cover_side, bool hide_duplicates,
                           bool release, SimpleCount* simple_counts, WrapperDonors* donors = nullptr);

// The region-set boolean; with `release` each input set is deleted once it
// is cleaned, and the cleaned copies are made in the input's pool, where the
// later ones reuse the records of the sets deleted before them (see
// PSI__set_boolean_releasing_sets).
void set_boolean(PSI_s* psi, RING_header_s** set_of_sets, bool release, int* material, bool union_flag,
                 bool clean_first, bool cover_dummies, PSI_dummy_eval_cb_t eval, bool hide_duplicates,
                 PSI_set_output_s* output) {
    const int n = static_cast<int>(ring_nodes(*set_of_sets).size());
    // 1. Optionally clean each set by itself first.
    RING_header_s* sets = *set_of_sets;
    RING_header_s* cleaned = nullptr;
    // One entry per set in each list, on the stack for a few sets.
    merrow1::SmallBuffer<SimpleCount, 8> simple_counts(clean_first ? static_cast<size_t>(std::max(n, 0)) : 0);
    std::fill(simple_counts.begin(), simple_counts.end(), SimpleCount{0, 0});
    merrow1::SmallBuffer<char, 8> simple(simple_counts.size());
    // The clean's wrapping arrays of each set, for the boolean's wrapping of
    // its cleaned copy.
    WrapperDonors donors(simple_counts.size());
    // The cleaned copies go on an error: made in the sets' pool, they would
    // otherwise stay there with nothing referring to them.
    try {
        if (clean_first) {
            cleaned = POLY_SEG_create_set_of_sets(release ? (*set_of_sets)->pool : psi->pool);
            clean_each_region_set(psi, *set_of_sets, material, cleaned, cover_dummies, eval, false, hide_duplicates,
                                  release, simple_counts.data(), &donors);
            sets = cleaned;
            if (release) {
                RING_delete(*set_of_sets);
                *set_of_sets = nullptr;
            }
            cut_lines_at_other_sets_vertices(psi, cleaned);
            // A cleaned copy whose loops are each a whole poly of its set as
            // it was (the same pieces from another start, each poly once),
            // uncut, is known to meet itself nowhere but at its vertices: the
            // clean's intersection of all the set's pieces left every node as
            // the wrapping laid it.  Intersecting the copy again would do the
            // same: the descent reaches every pair of segments whose boxes
            // meet in whatever order they are wrapped, and the exact answer
            // for a pair depends only on its two pieces and on whether one
            // follows the other, all as they were, and the copy's pairs are
            // some of those pairs.  So that intersection is left out (only
            // its sort is done).  The cuts at other sets' vertices only add
            // segments, so equal counts mean nothing was cut.
            //    A cleaned set past the input's count has no entry and counts
            //    as not known.
            size_t k = 0;
            for (RING_node_s* sn : ring_nodes(cleaned)) {
                if (k == simple.size()) break;
                const RING_header_s* set = RING_ask_node_subring(sn);
                const SimpleCount expected = simple_counts[k];
                simple[k++] = expected.segments > 0 && set && set->count == expected.loops &&
                              segment_count(set) == expected.segments;
            }
        }
        // 2. Wrap and intersect each set with itself.
        DYNAMIC_ARRAY_s** wrapped = nullptr;
        int m = 0;
        preprocess_region_sets(psi, sets, material, &wrapped, &m, hide_duplicates, clean_first ? simple.data() : nullptr,
                               simple.size(), nullptr, &donors);
        donors.release();
        const int count = static_cast<int>(ring_nodes(sets).size());
        // 3. Intersections between the sets.
        if (wrapped) {
            if (hide_duplicates) PSI__set_hide_interset_duplicates(psi, wrapped, count);
            PSI__set_do_interset_intersections(psi, wrapped, count);
        }
        // 4. Dummy records only when the sets were not cleaned first.
        RING_header_s* dummy_ring = cover_dummies && !clean_first ? PSI__set_create_dummy_ring(psi->pool) : nullptr;
        // 5. The boundaries: a union is material where the material indicators of
        // the sets sum to at least 1, an intersection where they sum to n.
        const int offset = union_flag ? m : m - n + 1;
        if (wrapped) {
            PSI__set_extract_final_boundaries(psi, wrapped, count, offset, output, dummy_ring, false, nullptr);
        } else {
            output->material_at_infinity = offset > 0 ? 1 : 0;
        }
        // 6. Dummy covers.
        if (dummy_ring && dummy_ring->count > 0) {
            RING_header_s* second = PSI__set_create_dummy_ring(psi->pool);
            PSI__set_cover_paths(psi, wrapped, count, offset, output, dummy_ring, second, false, eval);
            RING_delete(second);
        }
        if (dummy_ring) RING_delete(dummy_ring);
        // 7. Give back what the operation made, unless the object is about to go
        // with its pool.
        if (!psi->keep_wrappers) {
            free_wrapped_sets(psi, wrapped, count);
            if (cleaned) RING_delete(cleaned);
        }
    } catch (...) {
        if (cleaned) RING_delete(cleaned);
        throw;
    }
}

}  // namespace

void PSI__set_boolean(void* object, RING_header_s* set_of_sets, int* material, bool union_flag, bool clean_first,
                      bool cover_dummies, PSI_dummy_eval_cb_t eval, bool hide_duplicates, PSI_set_output_s* output) {
    set_boolean(as_psi(object), &set_of_sets, false, material, union_flag, clean_first, cover_dummies, eval,
                hide_duplicates, output);
}

void PSI__set_boolean_releasing_sets(void* object, RING_header_s** set_of_sets, int* material, bool union_flag,
                                     bool clean_first, bool cover_dummies, PSI_dummy_eval_cb_t eval,
                                     bool hide_duplicates, PSI_set_output_s* output) {
    set_boolean(as_psi(object), set_of_sets, true, material, union_flag, clean_first, cover_dummies, eval,
                hide_duplicates, output);
}

void PSI__set_clean_each_region_set(void* object, RING_header_s* set_of_sets, int* material,
                                    RING_header_s* output_set_of_sets, bool cover_dummies, PSI_dummy_eval_cb_t eval,
                                    bool cover_side, bool hide_duplicates) {
    clean_each_region_set(as_psi(object), set_of_sets, material, output_set_of_sets, cover_dummies, eval, cover_side,
                          hide_duplicates, false, nullptr);
}

void PSI__set_clean_each_region_set_releasing(void* object, RING_header_s* set_of_sets, int* material,
                                              RING_header_s* output_set_of_sets, bool cover_dummies,
                                              PSI_dummy_eval_cb_t eval, bool cover_side, bool hide_duplicates) {
    clean_each_region_set(as_psi(object), set_of_sets, material, output_set_of_sets, cover_dummies, eval, cover_side,
                          hide_duplicates, true, nullptr);
}

namespace {

// The marks an untouched vertex record may carry: the vertex mark, the
// extraction's own marks (cleared when it starts) and the inside mark of the
// walks of other operations, which the extraction does not read.
const uint16_t kUntouchedNodeFlags = PSI_NODE_FLAG_VERTEX | PSI_NODE_FLAG_INSIDE | PSI_SET_MARKS;

// Whether the node record of vertex `i` of the wrapped closed poly `w` (of
// w->count segments, its first nodes laid) is as the wrapping laid it: it
// joins the segment ending there to the one starting there, around no other
// arm and along no other record, with no mark that the extraction reads, and
// the segment starting there has weight 1.
bool vertex_untouched(const Wrapper* w, int i) {
    const int count = w->count;
    const PSI_INTXN_NODE_s* n = w->first_nodes[i];
    const PSI_INTXN_NODE_s* next = w->first_nodes[(i + 1) % count];
    const PSI_INTXN_NODE_s* previous = w->first_nodes[(i + count - 1) % count];
    if (!n || !next || !previous) return false;
    if (n->segs[0] != w->segs[i] || n->segs[1] != w->segs[(i + count - 1) % count]) return false;
    if (n->pn_along[2] != next || n->pn_along[1] != previous || n->pn_along[0] || n->pn_along[3]) return false;
    if (n->next_around[1] != n || n->next_around_idx[1] != 2 || n->next_around[2] != n || n->next_around_idx[2] != 1)
        return false;
    if ((n->flags[0] | n->flags[1]) & ~kUntouchedNodeFlags) return false;
    return !(seg_of(w->segs[i])->flags & merrow1::psi::SEG_FLAG_MULTIPLICITY);
}

// The sign of the area of the one closed poly of the region set wrapped in
// `ws` when the set's own intersection left it untouched: wrapped whole, on
// its grid, its node records its vertices alone, each as vertex_untouched
// asks.  Its own intersection found no crossing, touch or overlap, so the
// poly is a simple loop of weight 1: the face inside it has winding 1 when
// it runs counter-clockwise (area above 0) and -1 when it runs clockwise,
// the face outside 0.  The sign is exact on the grid; 0 for any other set
// and when the sign cannot be told.
int untouched_loop_area_sign(const PSI_s* psi, DYNAMIC_ARRAY_s* ws) {
    if (!ws || ws->num_active != 1) return 0;
    const Wrapper* w = wrapper_at(ws, 0);
    const RING_header_s* poly = w->poly;
    const int count = w->count;
    if (!poly || !POLY_SEG_is_closed(poly) || count < 1 || count != poly->count || !w->first_nodes) return 0;
    if (psi->nodes->num_active != count) return 0;
    const POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
    if (!header || !header->scaling) return 0;
    merrow1::SmallBuffer<PNT2_s, 16> starts(static_cast<size_t>(count));
    merrow1::SmallBuffer<const LINE_ARC_SEG_s*, 16> pieces(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!vertex_untouched(w, i)) return 0;
        starts[static_cast<size_t>(i)] = seg_start(w->segs[i]);
        pieces[static_cast<size_t>(i)] = seg_of(w->segs[i]);
    }
    return merrow1::poly_seg::grid_loop_area_sign(starts.data(), pieces.data(), count);
}

// Whether a node moved into an output loop carries the data the output's
// copy would give a piece made anew from it: none when there is no copy;
// with the copy that shares source records, the node's own source record
// alone, or none (the moved node holds the record once, as the copy would
// with the poly gone).  No other copy.
bool moves_with_its_data(const PSI_set_output_s* output, const RING_node_s* node) {
    const APP_DATA_s* data = node->app_data;
    if (!output->copy) return !data;
    if (output->copy != POLY_SEG_copy_chain_source_ref) return false;
    return !data || (data->key == POLY_SEG_KEY_CHAIN_SOURCE && !data->next);
}

// The extraction of a region set that its own intersection left untouched,
// without the floods.  The set is one closed poly, wrapped whole, whose node
// records are its vertices alone: each joins the segment ending there to the
// one starting there, around no other arm and along no other record, with no
// mark that the extraction reads (nothing blanked, reversed, touching or
// merged) and every segment of weight 1.  The poly is then a simple loop with
// two faces.  The extraction starts at the first segment that is no vertical
// line, with the level the ray from there gives the face on its right; the
// face on its left is one higher.  The loop is a boundary when the right face
// is at level 0 (no material, the left one material), and the walk along that
// face goes round the loop from the start segment on: it is stored so, piece
// by piece as the extraction stores it.  At any other level neither face or
// both are material and there is no boundary; nor is there for a loop of
// dummies only.  False when the set is not of this kind (the extraction is
// then needed).  With `take` the poly's nodes themselves may become the
// loop's (the caller deletes the set once it is cleaned): where the pieces
// the extraction would make are the nodes' records as they stand (lines with
// the plain line parameter and whole arcs, in the output's pool, with no
// data or only what the output's copy would give them), the nodes are moved
// over instead.
// `stored_first` receives the place in the wrapper of the segment the stored
// loop starts with, or -1 when no loop is stored; `taken` whether the loop
// holds the poly's nodes themselves.  `area_sign` is the sign
// of the poly's area when untouched_loop_area_sign has told it for this
// very wrapping (0: not known): every vertex is then known untouched, and
// the face on the right of the start segment is the outside (level 0) of a
// counter-clockwise loop and the inside (level -1) of a clockwise one, so no
// ray is needed.
bool store_untouched_loop(PSI_s* psi, DYNAMIC_ARRAY_s** wrapped, int m, PSI_set_output_s* output, bool take,
                          int area_sign, int* stored_first, bool* taken) {
    *stored_first = -1;
    *taken = false;
    DYNAMIC_ARRAY_s* ws = wrapped[0];
    if (!ws || ws->num_active != 1) return false;
    if (output->kind != PSI_SET_OUTPUT_SET || output->mode != PSI_SET_OUTPUT_POLYS) return false;
    CMEM_pool_s* pool = PSI_set_output_ask_pool(output);
    const Wrapper* w = wrapper_at(ws, 0);
    RING_header_s* poly = w->poly;
    const int count = w->count;
    if (!pool || !poly || !POLY_SEG_is_closed(poly) || count < 1 || count != poly->count || !w->first_nodes)
        return false;
    if (psi->nodes->num_active != count) return false;
    int first = -1;
    bool all_dummies = true;
    take = take && poly->pool == pool;
    for (int i = 0; i < count; ++i) {
        // A known sign was told for this wrapping, every vertex untouched.
        if (area_sign == 0 && !vertex_untouched(w, i)) return false;
        const PSI_INTXN_NODE_s* n = w->first_nodes[i];
        const PSI_INTXN_NODE_s* next = w->first_nodes[(i + 1) % count];
        const LINE_ARC_SEG_s* piece = seg_of(w->segs[i]);
        if (first < 0 && !(LINE_ARC_SEG_is_line(piece) && piece->x == n->pnt.x)) first = i;
        if (!is_dummy_segment(w->segs[i])) all_dummies = false;
        // A line the extraction makes anew with the plain line parameter; an
        // arc from its own start to its own end it copies record for record.
        const PNT2_s from = seg_start(w->segs[i]);
        const bool as_made = LINE_ARC_SEG_is_line(piece) ? piece->h == LINE_ARC_SEG_LINE_H
                                                         : n->pnt.x == from.x && n->pnt.y == from.y &&
                                                               next->pnt.x == piece->x && next->pnt.y == piece->y;
        if (take && (!moves_with_its_data(output, w->segs[i]) || !as_made ||
                     (piece->flags & LINE_ARC_SEG_FLAG_MULTIPLICITY)))
            take = false;
    }
    if (first < 0) return false;
    PSI_INTXN_NODE_s* start = w->first_nodes[first];
    int winding = area_sign < 0 ? -1 : 0;
    if (area_sign == 0) {
        PSI_wn_functor_s wn;
        std::memset(&wn, 0, sizeof wn);
        PSI__ray_calc_winding_number(psi, start, wrapped, 1, 1, false, &wn);
        winding = wn.winding;
    }
    output->material_at_infinity = m > 0 ? 1 : 0;
    if (winding + m != 0 || all_dummies) return true;
    CERR_raise_on_abort();
    RING_header_s* loop = POLY_SEG_create(pool);
    if (take) {
        // The poly's whole ring becomes the loop's, turned to start at the
        // start piece.  The wrapping took every node of the closed ring in
        // ring order, so the nodes keep the links that moving them over one
        // by one in that order and closing the loop would give them.
        RING_node_s* head = w->segs[first];
        loop->first = head;
        loop->last = head->previous;
        loop->count = count;
        poly->first = poly->last = nullptr;
        poly->count = 0;
    }
    for (int j = 0; j < count; ++j) {
        if (take) {
            // The copy onto the node itself keeps its data as it is and lets
            // the loop know the data's key, as a copy onto a new piece does.
            if (output->copy) {
                RING_node_s* node = w->segs[(first + j) % count];
                bool handled = true;
                output->copy(loop, node, node, &handled, nullptr);
            }
        } else {
            append_piece(output, loop, Half{w->first_nodes[(first + j) % count], 2});
        }
    }
    close_loop_poly(loop, 1);
    POLY_SEG_append_to_set(static_cast<RING_header_s*>(output->target), loop);
    // The loop stays on the set's grid, as the extraction's output does.
    if (POLY_SEG_ask_header(poly)->scaling) POLY_SEG_copy_scaling(poly, loop);
    *stored_first = first;
    *taken = take;
    return true;
}

// Whether `loop` is the wrapped poly's segments from the place `first` on,
// piece for piece the same geometry and marks (a loop that
// store_untouched_loop stored, after the arcs' rounding).
bool same_loop_as_wrapped(const Wrapper* w, int first, const RING_header_s* loop) {
    if (!loop || loop->count != w->count) return false;
    int j = 0;
    for (RING_node_s* n : ring_nodes(loop)) {
        const LINE_ARC_SEG_s* a = seg_of(n);
        const LINE_ARC_SEG_s* b = seg_of(w->segs[(first + j++) % w->count]);
        // A node moved into the loop from the wrapped poly holds the very
        // record (grid coordinates and arc data are numbers, never NaN).
        if (a == b) continue;
        if (a->x != b->x || a->y != b->y || a->h != b->h || a->flags != b->flags) return false;
        if (LINE_ARC_SEG_is_arc(a) && (a->cx != b->cx || a->cy != b->cy)) return false;
    }
    return true;
}

// Whether the set's own intersection left every node of the region set
// wrapped in `ws` as the wrapping laid it: each poly closed, wrapped whole,
// its nodes its vertices alone, untouched.
bool polys_untouched(PSI_s* psi, DYNAMIC_ARRAY_s* ws) {
    if (!ws) return false;
    int total = 0;
    for (int k = 0; k < ws->num_active; ++k) {
        const Wrapper* w = wrapper_at(ws, k);
        if (!w->poly || !POLY_SEG_is_closed(w->poly) || w->count < 1 || w->count != w->poly->count || !w->first_nodes)
            return false;
        for (int i = 0; i < w->count; ++i)
            if (!vertex_untouched(w, i)) return false;
        total += w->count;
    }
    return psi->nodes->num_active == total;
}

// Whether every loop of `set` is a whole poly of the region set wrapped in
// `ws`, piece for piece the same geometry and marks from some start, each
// poly at most once.
bool loops_are_whole_polys(DYNAMIC_ARRAY_s* ws, const RING_header_s* set) {
    // The end point of each wrapped segment, by x then y, with its place.
    struct End {
        double x, y;
        int wrapper, seg;
    };
    std::vector<End> ends;
    for (int k = 0; k < ws->num_active; ++k) {
        const Wrapper* w = wrapper_at(ws, k);
        for (int i = 0; i < w->count; ++i) {
            const LINE_ARC_SEG_s* piece = seg_of(w->segs[i]);
            ends.push_back(End{piece->x, piece->y, k, i});
        }
    }
    auto before = [](const End& a, const End& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    std::sort(ends.begin(), ends.end(), before);
    std::vector<char> used(static_cast<size_t>(ws->num_active), 0);
    for (RING_node_s* pn : ring_nodes(set)) {
        const RING_header_s* loop = RING_ask_node_subring(pn);
        if (!loop || loop->count < 1) return false;
        const LINE_ARC_SEG_s* head = seg_of(loop->first);
        const End key{head->x, head->y, 0, 0};
        bool found = false;
        for (auto it = std::lower_bound(ends.begin(), ends.end(), key, before);
             !found && it != ends.end() && it->x == key.x && it->y == key.y; ++it) {
            if (used[static_cast<size_t>(it->wrapper)]) continue;
            if (same_loop_as_wrapped(wrapper_at(ws, it->wrapper), it->seg, loop)) {
                used[static_cast<size_t>(it->wrapper)] = 1;
                found = true;
            }
        }
        if (!found) return false;
    }
    return true;
}

// What lone_simple_loop finds of a region set's lone loop: its pieces in the
// wrapping's order.
struct LoneLoop {
    RING_node_s* start = nullptr;  // the first piece that is no vertical line
    int count = 0;
    int sign = 0;  // of the area on the grid
    bool all_dummies = true;
    bool arcs = false;  // any piece an arc
};

// The turn of a closed loop of lines through `points` (line i from point i
// to point i + 1, the last back to the first) when it is shown to be simple
// by its being star-shaped: 1 when it runs counter-clockwise, -1 clockwise;
// 0 when the proof does not apply (the loop may still be simple).
//
// The proof.  Let c be a point (the mean of the points; any point will do,
// since every decision below is exact on doubles) such that the orientation
// of c, point i and point i + 1 is s, the same non-zero sign for every line.
// Along each line the direction from c then turns strictly one way, by less
// than a half turn, and no line passes through c.  Let w be the winding
// number of the loop about c, counted exactly by the crossing rule (a line
// going up across the level of c with c on its left counts +1, one going
// down with c on its right -1).  When w = s the directions from c to the
// points go once round, each line inside its own closed wedge from c; the
// wedges cover the plane once and meet only along the rays of their shared
// points and in c.  So two lines that do not follow each other lie in
// wedges that share only c, which neither line holds: they do not meet.  Two
// lines that follow each other meet only on the ray of their shared point,
// where each has only that point: they meet there alone, and do not fold
// back along each other.  The pair test of the full road
// (PSI__pieces_meet_only_at_joints, exact for lines: neighbours give a
// point only when they fold back along each other) then finds nothing.
// Twice the loop's area is the sum of the orientations of c with each line,
// all of sign s: the area has sign s, as the exact area sign on the grid
// tells.  That sign is told only for points whose coordinates are whole
// and at most 2147483647 in magnitude, so any other point leaves the proof
// to the full test (0).  A loop that winds twice round c (a pentagram)
// fails w = s.
int star_shaped_loop_turn(const PNT2_s* points, int count) {
    if (count < 3) return 0;
    double sum_x = 0, sum_y = 0;
    for (int i = 0; i < count; ++i) {
        for (const double v : {points[i].x, points[i].y})
            if (!LINE_ARC_SEG_prd_on_grid(v)) return 0;
        sum_x += points[i].x;
        sum_y += points[i].y;
    }
    const double c[2] = {sum_x / count, sum_y / count};
    int turn = 0, winding = 0;
    for (int i = 0; i < count; ++i) {
        const PNT2_s& a = points[i];
        const PNT2_s& b = points[i + 1 < count ? i + 1 : 0];
        const double pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y};
        const int side = ORIENT2D_sign(c, pa, pb);
        if (side == 0 || (turn != 0 && side != turn)) return 0;
        turn = side;
        if (a.y <= c[1] && b.y > c[1] && side > 0) ++winding;
        if (b.y <= c[1] && a.y > c[1] && side < 0) --winding;
    }
    return winding == turn ? turn : 0;
}

// The pieces of the closed poly of lone_simple_loop (below), read into the
// given arrays of `count` entries each, its pairs tested and its area sign
// told: as lone_simple_loop answers.
// Inlined into its two callers, whose arrays lie on the stack or the heap.
[[gnu::always_inline]] inline bool read_lone_loop(const PSI_s* psi, const RING_header_s* poly, int count,
                                                  RING_node_s** segs, double (*boxes)[4], PNT2_s* starts,
                                                  const LINE_ARC_SEG_s** pieces, LoneLoop* lone) {
    const uint32_t kept_out = merrow1::psi::SEG_FLAG_START_TELOMERE | merrow1::psi::SEG_FLAG_END_TELOMERE |
                              merrow1::psi::SEG_FLAG_HIDDEN | merrow1::psi::SEG_FLAG_OPEN_END |
                              merrow1::psi::SEG_FLAG_MULTIPLICITY | LINE_ARC_SEG_FLAG_MULTIPLICITY;
    const PSI_set_output_s output{nullptr, 0, PSI_SET_OUTPUT_POLYS, PSI_SET_OUTPUT_SET, psi->create_data};
    RING_node_s* node = poly->first;
    RING_node_s* first = nullptr;
    bool all_dummies = true;
    bool arcs = false;
    const bool few = count <= merrow1::psi::kFewSegments;
    for (int i = 0; i < count; ++i) {
        RING_node_s* seg = node->next;
        if (!seg) return false;
        node = seg;
        const LINE_ARC_SEG_s* piece = seg_of(seg);
        // A few pieces are tested pair by pair, a test that takes no joint
        // point, which a line and an arc beside it give: those with an arc
        // are left to the full road at once.
        const bool line = LINE_ARC_SEG_is_line(piece);
        if ((piece->flags & kept_out) || (line ? piece->h != LINE_ARC_SEG_LINE_H : few) ||
            !moves_with_its_data(&output, seg))
            return false;
        if (!line) arcs = true;
        const PNT2_s start = seg_start(seg);
        if (!first && piece->x != start.x) first = seg;
        if (!is_dummy_segment(seg)) all_dummies = false;
        segs[i] = seg;
        starts[i] = start;
        pieces[i] = piece;
    }
    lone->start = first;
    lone->count = count;
    lone->all_dummies = all_dummies;
    lone->arcs = arcs;
    if (!first) return false;
    // A star-shaped loop of lines is simple, and its turn is the sign of its
    // area.  Its lines have some length (each turns round the point), so
    // each has a box of some size, as the wrapping asks.
    if (!arcs) {
        lone->sign = star_shaped_loop_turn(starts, count);
        if (lone->sign != 0) return true;
    }
    for (int i = 0; i < count; ++i) {
        LINE_ARC_SEG_get_bbox(pieces[i], &starts[i], true, boxes[i]);
        const double width = boxes[i][1] - boxes[i][0], height = boxes[i][3] - boxes[i][2];
        if (!((width > height ? width : height) > 0)) return false;
    }
    const bool apart = few ? PSI__pieces_meet_only_at_joints(segs, boxes, 1, nullptr, count)
                           : PSI__many_pieces_meet_only_at_joints(segs, boxes, count);
    if (!apart) return false;
    lone->sign = merrow1::poly_seg::grid_loop_area_sign(starts, pieces, count);
    return lone->sign != 0;
}

// Whether a region set is one closed poly of lines and arcs meeting only
// where they follow each other, told from the poly without the network;
// false for any other set, which takes the clean's full road.
// The full road would wrap the poly whole (every piece has a box of some
// size, the one the wrapping gives it, and none is hidden), lay a two-arm
// vertex record at each of its vertices, and its own intersection would ask
// every pair of pieces whose boxes meet (the pair tests of a few lines, the
// sweep or the descent of its box tree otherwise) and lay nothing when no
// pair gives a point.  A pair of neighbours that gives only the point where
// the later one starts (a line and an arc: two lines or two arcs that follow
// each other give no point at their joint) is recorded at the vertex record
// already there, which changes nothing but the marks that ask for a sort
// along the two segments; that sort finds the two records of each in order
// and clears the marks.  The same pairs are asked here: for a few pieces
// pair by pair in the wrapping's order (from the poly's second node on,
// PSI__pieces_meet_only_at_joints, which takes no joint point: a few pieces
// are taken only when all are lines), for more by
// the sweep (PSI__many_pieces_meet_only_at_joints, which takes those joint
// points alone); the answer of a pair depends on its two pieces alone, so
// the order does not matter.  With no telomere, open end or
// multiplicity on any piece every vertex record is then untouched, so the
// sign of the loop's area on the grid (in the same order) gives the
// material at infinity of an undetermined set and the level of the face on
// the right of the loop's first piece that is no vertical line; the loop is
// a boundary at that level, and store_untouched_loop stores it from that
// piece on.  The same is done here, taking the poly's nodes into the loop:
// that needs what store_untouched_loop needs to take them (the caller
// deletes the set, the poly lives in the output's pool, each line with the
// plain line parameter, each piece carrying only what the copy would give
// it; an arc of a closed loop whose vertex records are untouched runs from
// the record at its start to the one at its end, as the store asks).
// A set whose material is given, or whose sign cannot be told, takes the
// full road.  A loop of lines that star_shaped_loop_turn shows simple needs
// neither the pair tests nor the area sign: that proof gives the answers of
// both.
bool lone_simple_loop(const PSI_s* psi, RING_header_s* set, const int* own, CMEM_pool_s* pool, bool take,
                      LoneLoop* lone) {
    if (!take || !set || set->count != 1 || !set->first) return false;
    if (own && *own != Korvo::Cam::MaterialAtInfinityUndetermined) return false;
    RING_header_s* poly = RING_ask_node_subring(set->first);
    if (!poly || poly->pool != pool || !merrow1::is_closed(poly) || !POLY_SEG_is_closed(poly)) return false;
    const int count = poly->count;
    if (count < 3) return false;
    const POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
    if (!header || !header->scaling) return false;
    if (count <= merrow1::psi::kFewSegments) {
        RING_node_s* segs[merrow1::psi::kFewSegments];
        double boxes[merrow1::psi::kFewSegments][4];
        PNT2_s starts[merrow1::psi::kFewSegments];
        const LINE_ARC_SEG_s* pieces[merrow1::psi::kFewSegments];
        return read_lone_loop(psi, poly, count, segs, boxes, starts, pieces, lone);
    }
    const size_t n = static_cast<size_t>(count);
    merrow1::SmallBuffer<RING_node_s*, 1> segs(n);
    merrow1::SmallBuffer<double[4], 1> boxes(n);
    merrow1::SmallBuffer<PNT2_s, 1> starts(n);
    merrow1::SmallBuffer<const LINE_ARC_SEG_s*, 1> pieces(n);
    return read_lone_loop(psi, poly, count, segs.data(), boxes.data(), starts.data(), pieces.data(), lone);
}

// Whether a set's ring or a poly's holds nothing that a ring made afresh by
// POLY_SEG_create_set or POLY_SEG_create does not: no data of its own, one
// holder, no pool of its own, and no key registered but (with
// `source_key`) the chain source's with its release.
bool plain_ring(const RING_header_s* ring, bool source_key) {
    if (ring->app_data || ring->references != 1 || ring->owns_pool || ring->registry_next) return false;
    const RING_key_delete_s* key = ring->delete_registry;
    return !key || (source_key && key->key == POLY_SEG_KEY_CHAIN_SOURCE &&
                    key->delete_fn == POLY_SEG_release_chain_source_cb && !key->next);
}

// The clean of a set that lone_simple_loop accepted, as the full road gives
// it (the host's abort checks included; a loop of lines needs no
// rerounding): `*result` receives the cleaned set, `*simple` what
// clean_each_region_set's `simple_counts` receives for it.  The full road
// makes a set with the loop's material at infinity and moves the poly's
// nodes into a new poly of its own, from the loop's first piece on; where
// the set and the poly hold nothing else that new rings would not (the
// output's copy registers the chain source's key on the new poly), the set
// and the poly themselves become those, the poly's ring turned to start at
// that piece and its header as a new one's (its grid map kept): then
// `*result` is `set`.
void clean_lone_simple_loop(PSI_s* psi, RING_header_s* set, const LoneLoop& lone, int* own, CMEM_pool_s* pool,
                            RING_header_s** result, SimpleCount* simple) {
    // The checks after the wrapping and after the set's own intersection.
    CERR_raise_on_abort();
    CERR_raise_on_abort();
    PSI__fit_nodes_to_input(psi, lone.count);
    const int m = lone.sign < 0 ? 1 : 0;
    if (own) *own = m;
    const Korvo::Cam::MaterialAtInfinity material =
        m > 0 ? Korvo::Cam::MaterialAtInfinityPresent : Korvo::Cam::NoMaterialAtInfinity;
    *simple = SimpleCount{0, 0};
    RING_header_s* poly = RING_ask_node_subring(set->first);
    const bool source_key = psi->create_data == POLY_SEG_copy_chain_source_ref;
    const bool in_place = !lone.all_dummies && (source_key || !psi->create_data) && set->pool == pool &&
                          plain_ring(set, false) && plain_ring(poly, source_key);
    if (!in_place) *result = POLY_SEG_create_set(pool, material);
    // The face on the right of the first piece is at level -m, so the loop
    // bounds the material unless it is all dummies.
    if (lone.all_dummies) return;
    CERR_raise_on_abort();
    RING_header_s* loop = poly;
    if (in_place) {
        POLY_SEG_set_material_at_inf(set, material);
        POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
        INT_GRID_MAP_s* scaling = header->scaling;
        *header = POLY_SEG_header_s{};
        header->scaling = scaling;
        poly->first = lone.start;
        poly->last = poly->first->previous;
    } else {
        loop = POLY_SEG_create(pool);
    }
    // The pieces in ring order from the start piece on (the ring is closed:
    // the last node's next is the first).
    RING_node_s* next = lone.start;
    for (int j = 0; j < lone.count; ++j) {
        RING_node_s* moved = next;
        next = moved->next;
        if (!in_place) RING_move_node(poly, moved, loop, loop->last);
        if (psi->create_data) {
            bool handled = true;
            psi->create_data(loop, moved, moved, &handled, nullptr);
        }
    }
    close_loop_poly(loop, 1);
    if (in_place) {
        // The set becomes the result only now: on an error before, it stays
        // with its owner alone.
        *result = set;
    } else {
        POLY_SEG_append_to_set(*result, loop);
        // The loop takes over the poly's own grid map, which would otherwise
        // go with the poly: the copy the full road makes holds the same
        // values.
        POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
        POLY_SEG_ask_header(loop)->scaling = header->scaling;
        header->scaling = nullptr;
    }
    // The full road rerounds the arcs of the loop it stored, on its grid.
    if (lone.arcs) POLY_SEG_reround_arcs_in_set(*result);
    *simple = SimpleCount{1, lone.count};
}

// The clean of each region set; with `release` each input set is deleted as
// soon as its cleaned copy is made (the set-of-sets node keeps no set).
// `simple_counts` (when given) receives per set the loops and segments of
// its cleaned copy when each loop of that copy is a whole poly of the set as
// it was, on which the self-intersection just done found nothing, and {0, 0}
// otherwise.  `donors` (when given) receives per set wrapped as one poly the
// arrays of its wrapper, which its cleaned copy's wrapping can take.
void clean_each_region_set(PSI_s* psi, RING_header_s* set_of_sets, int* material, RING_header_s* output_set_of_sets,
                           bool cover_dummies, PSI_dummy_eval_cb_t eval, bool cover_side, bool hide_duplicates,
                           bool release, SimpleCount* simple_counts, WrapperDonors* donors) {
    if (!output_set_of_sets) return;
    CMEM_pool_s* pool = output_set_of_sets->pool;
    // The working rings live in the output's pool and go on every exit,
    // errors included, with a cleaned set not yet handed to the output.  A
    // one-node set of sets carries one region set at a time to the full
    // road, made when a set first takes it; the input sets stay with their
    // owner.
    struct WorkingRings {
        RING_header_s* single = nullptr;
        RING_node_s* slot = nullptr;
        RING_header_s* dummy_ring = nullptr;
        RING_header_s* second = nullptr;
        RING_header_s* result = nullptr;
        ~WorkingRings() {
            if (slot) slot->main_data = nullptr;
            if (result) RING_delete(result);
            if (single) RING_delete(single);
            if (dummy_ring) RING_delete(dummy_ring);
            if (second) RING_delete(second);
        }
    } rings;
    int index = 0;
    for (RING_node_s* sn : ring_nodes(set_of_sets)) {
        RING_header_s* set = RING_ask_node_subring(sn);
        int* own = material ? &material[index] : nullptr;
        ++index;
        LoneLoop lone;
        if (!hide_duplicates && lone_simple_loop(psi, set, own, pool, release, &lone)) {
            SimpleCount counts{0, 0};
            clean_lone_simple_loop(psi, set, lone, own, pool, &rings.result, &counts);
            if (simple_counts) simple_counts[index - 1] = counts;
            RING_set_node_subring(sn, nullptr);
            POLY_SEG_append_to_set_of_sets(output_set_of_sets, rings.result);
            if (rings.result != set) RING_delete(set);
            rings.result = nullptr;
            continue;
        }
        if (!rings.single) {
            rings.single = POLY_SEG_create_set_of_sets(pool);
            rings.slot = RING_insert_after(rings.single, nullptr, nullptr);
            if (cover_dummies) {
                rings.dummy_ring = PSI__set_create_dummy_ring(pool);
                rings.second = PSI__set_create_dummy_ring(pool);
            }
        }
        RING_header_s* single = rings.single;
        RING_header_s* dummy_ring = rings.dummy_ring;
        RING_header_s* second = rings.second;
        rings.slot->main_data = set;
        DYNAMIC_ARRAY_s** wrapped = nullptr;
        int m = 0;
        int area_sign = 0;
        preprocess_region_sets(psi, single, own, &wrapped, &m, hide_duplicates, nullptr, 0, &area_sign);
        RING_header_s* result = rings.result =
            POLY_SEG_create_set(pool, m > 0 ? Korvo::Cam::MaterialAtInfinityPresent : Korvo::Cam::NoMaterialAtInfinity);
        // The set's own self-intersections are resolved by the positive
        // winding rule: material where winding + material at infinity >= 1.
        PSI_set_output_s output{result, 0, PSI_SET_OUTPUT_POLYS, PSI_SET_OUTPUT_SET, psi->create_data};
        int stored_first = -1;
        bool taken = false;
        // Several polys that the intersection left untouched, noted before
        // the extraction walks their nodes.
        const bool untouched_polys = simple_counts && wrapped && !hide_duplicates && wrapped[0] &&
                                     wrapped[0]->num_active > 1 && polys_untouched(psi, wrapped[0]);
        if (wrapped && !store_untouched_loop(psi, wrapped, m, &output, release, area_sign, &stored_first, &taken)) {
            if (dummy_ring) RING_delete_all_nodes(dummy_ring);
            PSI__set_extract_final_boundaries(psi, wrapped, 1, m, &output, dummy_ring, false, nullptr);
            if (dummy_ring && dummy_ring->count > 0) {
                RING_delete_all_nodes(second);
                PSI__set_cover_paths(psi, wrapped, 1, m, &output, dummy_ring, second, cover_side, eval);
            }
        }
        POLY_SEG_reround_arcs_in_set(result);
        if (simple_counts) {
            bool simple = false;
            if (wrapped && !hide_duplicates) {
                // A loop that took the poly's nodes holds them in the
                // wrapper's order from its start: the same loop.
                if (stored_first >= 0)
                    simple = result->count == 1 &&
                             (taken || same_loop_as_wrapped(wrapper_at(wrapped[0], 0), stored_first,
                                                            RING_ask_node_subring(result->first)));
                else if (untouched_polys)
                    simple = loops_are_whole_polys(wrapped[0], result);
            }
            simple_counts[index - 1] = simple ? SimpleCount{result->count, segment_count(result)} : SimpleCount{0, 0};
        }
        // A set wrapped as one poly of many segments hands its arrays on; a
        // few segments' arrays the pool makes again from the chunks the
        // unwrapping frees as quickly as they are handed on.
        if (donors && wrapped && wrapped[0] && wrapped[0]->num_active == 1 &&
            wrapper_at(wrapped[0], 0)->count >= WrapperDonors::kFewestSegments)
            donors->take(static_cast<size_t>(index - 1), wrapper_at(wrapped[0], 0));
        free_wrapped_sets(psi, wrapped, 1);
        POLY_SEG_append_to_set_of_sets(output_set_of_sets, result);
        rings.result = nullptr;
        if (release) {
            RING_set_node_subring(sn, nullptr);
            RING_delete(set);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Material at infinity
// ---------------------------------------------------------------------------

namespace {

// The sign of the signed area of a region set wrapped in `ws`, the integral
// of its winding: its closed polys summed, each counter-clockwise positive,
// exact on the grid.  The polys go into one loop of grid points, every one
// after the first entered from the first one's start and left back to it:
// each such pair of lines cancels, so the loop's area is the polys' sum.
// False when the sign cannot be had exactly: a poly open, off its grid or
// wrapped with pieces left out.  0 with true is an area of exactly 0, or,
// with arcs, one too near 0 to be told from it.
bool set_area_sign(DYNAMIC_ARRAY_s* ws, int* sign) {
    size_t total = 0;
    for (int i = 0; i < ws->num_active; ++i) {
        const Wrapper* w = wrapper_at(ws, i);
        const POLY_SEG_header_s* header = w->poly ? POLY_SEG_ask_header(w->poly) : nullptr;
        if (!header || !header->scaling || !POLY_SEG_is_closed(w->poly) || !w->contiguous || w->count < 1) return false;
        total += static_cast<size_t>(w->count) + (i > 0 ? 2 : 0);
    }
    if (total == 0 || total > static_cast<size_t>(INT_MAX)) return false;
    LINE_ARC_SEG_s line;
    std::memset(&line, 0, sizeof line);
    line.h = LINE_ARC_SEG_LINE_H;
    merrow1::SmallBuffer<PNT2_s, 32> starts(total);
    merrow1::SmallBuffer<const LINE_ARC_SEG_s*, 32> pieces(total);
    size_t n = 0;
    auto put = [&](const PNT2_s& p, const LINE_ARC_SEG_s* piece) {
        starts[n] = p;
        pieces[n] = piece;
        ++n;
    };
    const PNT2_s anchor = seg_start(wrapper_at(ws, 0)->segs[0]);
    for (int i = 0; i < ws->num_active; ++i) {
        const Wrapper* w = wrapper_at(ws, i);
        const PNT2_s first = seg_start(w->segs[0]);
        if (i > 0) put(anchor, &line);
        for (int k = 0; k < w->count; ++k) put(seg_start(w->segs[k]), seg_of(w->segs[k]));
        if (i > 0) put(first, &line);
    }
    *sign = merrow1::poly_seg::grid_loop_area_sign(starts.data(), pieces.data(), static_cast<int>(n));
    return true;
}

}  // namespace

int PSI__set_is_wrap_mat_at_inf(void* object, DYNAMIC_ARRAY_s* wrapped) {
    PSI_s* psi = as_psi(object);
    if (!wrapped || wrapped->num_active == 0) return 0;
    // The outer boundary of the set's network, walked clockwise round it:
    // measures[1] is the length walked along the segments' direction (where
    // the set runs clockwise, its material outside), measures[0] the length
    // walked against it.  The longer way says on which side of its outer
    // boundary the set lays its material.
    double measures[2] = {0, 0};
    double error = 0;
    for (int i = 0; i < wrapped->num_active; ++i) {
        CERR_raise_on_abort();
        PSI_ray_measure_outer_boundary(psi, wrapper_at(wrapped, i), &wrapped, 1, measures, &error);
    }
    // Lengths that may be equal before the grid rounds the crossings and
    // the doubles round the sums say nothing (a figure eight of two equal
    // lobes wound opposite ways, say).  Then the windings decide: the set
    // lays material at infinity only when they add up below 0, as a lone
    // clockwise loop's do; a set whose windings add up to 0 lays none.  The
    // factor 2 covers the rounding of the difference and of the bound.
    const double difference = measures[1] - measures[0];
    int sign = 0;
    if (!(std::fabs(difference) > 2 * error) && set_area_sign(wrapped, &sign)) return sign < 0 ? 1 : 0;
    return measures[1] > measures[0] ? 1 : 0;
}

int PSI__set_is_material_at_inf(void* object, RING_header_s* set, double* box) {
    PSI_s* psi = as_psi(object);
    const auto polys = ring_nodes(set);
    if (polys.empty()) return Korvo::Cam::MaterialAtInfinityUndetermined;
    DYNAMIC_ARRAY_s* ws = DYNAMIC_ARRAY__create(psi->pool, static_cast<int>(sizeof(Wrapper)), 5, 5);
    PSI__reset(psi);
    if (PSI__nodes_await_fitting(psi)) PSI__fit_nodes_to_input(psi, PSI__count_pieces(set, 1));
    bool saw_open = false;
    for (RING_node_s* pn : polys) {
        RING_header_s* poly = RING_ask_node_subring(pn);
        if (!poly) continue;
        const POLY_SEG_header_s* header = POLY_SEG_ask_header(poly);
        if (header && header->is_open) {
            saw_open = true;
            continue;
        }
        const int before = ws->num_active;
        Wrapper* w = static_cast<Wrapper*>(DYNAMIC_ARRAY_take_element(ws));
        PSI__wrap_poly(psi, poly, w);
        if (w->count == 0) {
            DA_set_num_active(ws, before);
            continue;
        }
        CERR_raise_on_abort();
        PSI__ixn_init_poly_intxn_nodes(psi, w);
        for (int j = 0; j <= before; ++j) PSI__ixn_intersect_2_poly(psi, w, wrapper_at(ws, j), nullptr);
    }
    int result;
    if (ws->num_active == 0) {
        result = saw_open ? Korvo::Cam::NoMaterialAtInfinity : Korvo::Cam::MaterialAtInfinityUndetermined;
    } else {
        if (box) {
            box[0] = 1e19;
            box[1] = -1e19;
            box[2] = 1e19;
            box[3] = -1e19;
            for (int i = 0; i < ws->num_active; ++i) {
                const Wrapper* w = wrapper_at(ws, i);
                const double* b = w->boxes[w->root_span - 1];
                if (b[0] < box[0]) box[0] = b[0];
                if (b[1] > box[1]) box[1] = b[1];
                if (b[2] < box[2]) box[2] = b[2];
                if (b[3] > box[3]) box[3] = b[3];
            }
        }
        for (int i = 0; i < ws->num_active; ++i) PSI__ixn_sort_intersects(psi, wrapper_at(ws, i));
        result = PSI__set_is_wrap_mat_at_inf(psi, ws);
    }
    for (int i = 0; i < ws->num_active; ++i) PSI__unwrap_poly(wrapper_at(ws, i));
    DYNAMIC_ARRAY__destroy(ws);
    return result;
}

void PSI__set_calc_inf_for_offsets(void* object, CMEM_pool_s* pool, RING_header_s* set_of_sets, bool has_offsets,
                                   bool grid_flag, int** material) {
    PSI_s* psi = as_psi(object);
    if (!material) return;
    const auto sets = ring_nodes(set_of_sets);
    const int n = static_cast<int>(sets.size());
    if (!*material) {
        if (n == 0) return;
        *material = CMEM_NEW_ARRAY(pool, int, n);
        for (int i = 0; i < n; ++i) (*material)[i] = Korvo::Cam::MaterialAtInfinityUndetermined;
    }
    for (int i = 0; i < n; ++i) {
        int& value = (*material)[i];
        if (value != Korvo::Cam::MaterialAtInfinityUndetermined) continue;
        RING_header_s* set = RING_ask_node_subring(sets[i]);
        if (!set) continue;
        // The set's own value when it knows it.
        const Korvo::Cam::MaterialAtInfinity stored = POLY_SEG_ask_material_at_inf(set);
        if (stored != Korvo::Cam::MaterialAtInfinityUndetermined) {
            value = stored;
            continue;
        }
        // Without offsets to come, sets the preprocessing can decide stay
        // undetermined.
        if (!has_offsets) {
            bool any_offset = false;
            for (RING_node_s* pn : ring_nodes(set)) {
                RING_header_s* poly = RING_ask_node_subring(pn);
                const POLY_SEG_header_s* header = poly ? POLY_SEG_ask_header(poly) : nullptr;
                if (header && header->offset != 0) any_offset = true;
            }
            if (!any_offset) continue;
        }
        // Decided on the geometry before any offset: on a fresh grid.
        INT_GRID_MAP_s* grid = POLY_SEG_put_set_to_grid(set, nullptr, grid_flag, nullptr, nullptr, 0);
        value = PSI__set_is_material_at_inf(psi, set, nullptr);
        POLY_SEG_get_set_from_grid(set);
        if (grid) INT_GRID_MAP__destroy(grid);
    }
}
