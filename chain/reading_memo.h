// A memo of the readings an operation makes again and again of records it
// leaves unchanged in between, for the length of the operation.
#pragma once

#include <merrow1/segment.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace merrow1 {

// While a memo lives on a thread, what the thread reads is kept by the
// content read, bit for bit, and a content read again reads as it did,
// however much was read or changed in between:
// - The one reading of an arc record (SEGMENT_read_arc, and the lengths and
//   measures made from it), by the record's ends, centre and direction: the
//   reading depends on nothing else.  Only readings that succeed are kept,
//   and at most half as many as the table's largest size (kMaxEntries);
//   records beyond are read afresh each time.
// - The last area summed of a closed chain (chain_area.cpp), by the segments
//   the sum read (type, ends, centre and direction of each), its reference
//   point and whether the moments were summed.
// An offset reads every arc of its trace several times (closing it,
// cancelling backtracks, summing its direction and area, turning it into a
// poly) and sums the trace's area three times (the close's direction, the
// clean's direction, the width test); it keeps one memo for the whole call.
// A memo is made for the chain an operation works on, and lives only for a
// chain of at most kMaxVertices vertices: the readings of a larger one would
// not fit its table, and its words of area sums would weigh on the
// operation's peak memory; for a larger chain it keeps nothing and costs
// nothing.  Memos nest: the innermost live one is read and filled.
class ReadingMemo {
public:
    // A memo for an operation on a chain of this many vertices.
    explicit ReadingMemo(size_t vertices);
    ~ReadingMemo();
    ReadingMemo(const ReadingMemo&) = delete;
    ReadingMemo& operator=(const ReadingMemo&) = delete;

    // The innermost memo living on this thread, or null.
    static ReadingMemo* active();

    // While one lives, the thread reads arcs afresh and keeps nothing: for a
    // stretch of work that reads records it is still building, each read
    // once or twice before it changes again.
    class Suspended {
    public:
        Suspended();
        ~Suspended();
        Suspended(const Suspended&) = delete;
        Suspended& operator=(const Suspended&) = delete;

    private:
        ReadingMemo* m_memo;
    };
    // Writes the reading kept for the record to *arc; false when none is
    // kept, with *slot where a reading of the record would go in the table
    // as it stands.
    bool recall(const SEGMENT& segment, SEGMENT_arc_s* arc, size_t* slot) const;
    // Keeps a successful reading of the record, whose recall gave the slot,
    // the table unchanged since.
    void keep(const SEGMENT& segment, size_t slot, const SEGMENT_arc_s& arc);

    // The last area sum: `segments` holds what the sum read, in order (the
    // chain_area module's own encoding, compared word for word), `moments`
    // whether the moments were summed.
    struct AreaSum {
        bool kept = false;
        std::vector<double> segments;
        std::vector<double> reading;  // room for the words of the sum at hand
        bool moments = false;
        double area = 0.0;
        bool centroid_written = false;
        double centroid[2] = {0.0, 0.0};
    };
    // The last sum kept, to be compared and, after a new sum, filled anew.
    AreaSum& last_area_sum() { return m_area; }

private:
    static constexpr size_t kMaxVertices = 2048;         // of the chain of a live memo
    static constexpr size_t kFirstSize = 64;             // entries, a power of two
    static constexpr size_t kMaxEntries = size_t{1} << 13;  // the table's largest size
    struct Key {
        uint64_t bits[6];  // start, end and centre, as stored
        int direction;
    };
    struct Entry {
        Key key;
        bool used;
        double centre[2];
        double radius;
        double sweep;
        DIRECTION direction;
    };
    static Key key_of(const SEGMENT& segment);
    static size_t hash_of(const Key& key);
    static bool same(const Key& a, const Key& b);
    // The slot of the key: its entry, or the free slot where it would go.
    size_t slot_of(const Key& key, size_t hash) const;
    // A table of the given size (a power of two) with the entries kept.
    void resize(size_t size);

    AreaSum m_area;
    // The table: m_size entries (none before the first reading is kept),
    // of which only those marked used hold a reading.
    std::unique_ptr<Entry[]> m_entries;
    size_t m_size = 0;
    size_t m_used = 0;
    size_t m_wanted = kFirstSize;  // the table's size when the first reading is kept
    int m_shift = 64;  // a hash's top bits index the table
    ReadingMemo* m_outer;
    bool m_live;  // whether the memo stands on this thread's stack of memos
};

}  // namespace merrow1
