// What one search of a chain for its own crossings entered, pair of segments
// by pair, kept so that the next search of the same chain, after a few of its
// segments changed, takes the places of every pair whose two segments did not
// change from here instead of intersecting them again.
//
// A pair's places depend only on its two segments as the search reads them
// (type, ends, circle), on whether they are neighbours in the chain, whether
// the chain has a material side (which neighbours meeting at a corner are
// tested), and on the search's tolerances; the chain and the segments' indices are given to
// each place as it is entered again.  So a search that replays the recorded
// places of unchanged pairs, in its own pair order, enters exactly what a
// fresh search enters.
#pragma once

#include <merrow1/segment.h>
#include <merrow1/segment_intersection.h>  // BOX2_t
#include <velte/ring.h>

#include <utility>
#include <vector>

namespace merrow1 {

class SelfCrossingMemo {
public:
    // One place a pair entered: on its first segment (which 1) or its second
    // (2), at fraction t of that segment, at the point.
    struct Place {
        int which;
        double t;
        double point[2];
    };

    SelfCrossingMemo() = default;
    SelfCrossingMemo(const SelfCrossingMemo&) = delete;
    SelfCrossingMemo& operator=(const SelfCrossingMemo&) = delete;

    // Starts a search of the chain whose segments end at `nodes` (segment i
    // at nodes[i]): what the search before recorded becomes what this one
    // may recall, for the segments that read as they read then.  The last
    // search of the chain (`last`) records nothing, and once it is done the
    // memo holds nothing.
    void begin_search(const RING_header_s* chain, const std::vector<RING_node_s*>& nodes, bool last = false);
    void end_search();
    // The places the search before entered for the pair (i, j) of this
    // search's segments, in the order it entered them, when both segments
    // read as they read then and were neighbours then exactly when they are
    // now (neighbours also only when the chain had a material side then
    // exactly when it has one now): true, *places and *count set, and the pair recorded again for the
    // next search.  False (and nothing recorded) otherwise.
    bool recall(int i, int j, bool adjacent, const Place** places, int* count);
    // Records the pair (i, j) that this search intersects itself; the places
    // it enters follow through note.
    void begin_pair(int i, int j, bool adjacent);
    // Records the pair (i, j) of neighbours that this search skips at their
    // joint: the next search recalls it with no place.
    void skip_pair(int i, int j);
    void note(int which, double t, const double point[2]);

    // The pairs i < j of this search's readable segments whose boxes
    // SEGMENT_boxes_apart does not set apart, sorted, as segment_box_pairs
    // finds them, worked out from the pairs of the search before: true and
    // *pairs set, or false when too many segments changed (then the caller
    // searches the boxes).  A segment whose node was there and whose box lies
    // within its box then can meet only segments it could meet then
    // (shrinking boxes only sets them further apart), so for two such
    // segments only the pairs of the search before are tried; every other
    // segment is tried against all.
    bool derive_pairs(const std::vector<BOX2_t>& boxes, const std::vector<char>& readable,
                      std::vector<std::pair<int, int>>* pairs) const;
    // segment_box_pairs of the chain's segments (segment i ending at
    // nodes[i], the chain's segments in any order), worked out in the same
    // way from the pairs of the last search, which this leaves to be
    // recalled from: true and *pairs set, or false.
    bool pairs_now(const RING_header_s* chain, const std::vector<RING_node_s*>& nodes,
                   const std::vector<SEGMENT>& segments, const std::vector<bool>& readable,
                   std::vector<std::pair<int, int>>* pairs) const;
    // The box the search before kept of segment k of this search, when it
    // reads as it read then (then it is readable, and its box is the same).
    bool box_before(int k, BOX2_t* box) const;
    // Keeps this search's boxes and pairs (found either way) for the next.
    void keep_pairs(const std::vector<BOX2_t>& boxes, const std::vector<char>& readable,
                    const std::vector<std::pair<int, int>>& pairs);

    // Pairs recalled and pairs intersected since the memo was made.
    long recalled() const { return m_recalled; }
    long intersected() const { return m_intersected; }

private:
    // A segment as the search read it; equal readings compare bit for bit.
    // Value-initialized (as a vector grows) it reads SEG_POINT (0) with all
    // values 0: a plain record, so that a vector of them is zeroed at once.
    struct Reading {
        SEGMENT_TYPE type;
        double values[7];  // start, end, and for an arc the centre and radius
        int direction;
        bool operator==(const Reading& other) const;
    };
    static_assert(SEG_POINT == 0, "a zeroed reading is a point");
    struct Pair {
        int i, j;
        bool adjacent;
        int first, count;  // its places in `places`
    };
    struct Search {
        const RING_header_s* chain = nullptr;
        bool sided = false;  // the chain's material side is LEFT or RIGHT
        std::vector<RING_node_s*> nodes;
        std::vector<Reading> readings;
        std::vector<Pair> pairs;  // in the search's order, by (i, j)
        std::vector<Place> places;
        // The segments' boxes and the pairs whose boxes meet, when kept.
        std::vector<BOX2_t> boxes;
        std::vector<char> readable;
        std::vector<std::pair<int, int>> box_pairs;
        bool has_box_pairs = false;
    };

    // derive_pairs from the search `from`, node_was[k] the index there of
    // segment k's node (-1 none).
    static bool derive(const Search& from, const std::vector<int>& node_was, const std::vector<BOX2_t>& boxes,
                       const std::vector<char>& readable, std::vector<std::pair<int, int>>* pairs);

    Search m_before, m_now;
    std::vector<int> m_was;  // index in the search before of each segment now, -1 when it changed
    std::vector<int> m_node_was;  // the same by node alone, whatever the segment reads
    size_t m_cursor = 0;     // where the last recalled pair was looked for in m_before.pairs
    bool m_last = false;     // this search records nothing
    long m_recalled = 0, m_intersected = 0;
};

// ChainIntersection of the chain with itself, through the memo when given
// (below checking level 1) as the chain's last search.
int chain_self_intersection(RING_header_s* chain, RING_header_s* list, SelfCrossingMemo* memo);

}  // namespace merrow1
