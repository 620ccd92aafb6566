// The reading memo: the arc readings in an open-addressing table by the arc
// record's bits, and the last area sum.
#include "chain/reading_memo.h"

#include <cstring>

namespace merrow1 {

namespace {

thread_local ReadingMemo* t_active = nullptr;

uint64_t bits_of(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace

// The table is made when the first reading is kept, sized for about two arcs
// of the operation's trace a vertex of its chain, at most half full.
ReadingMemo::ReadingMemo(size_t vertices) : m_outer(t_active), m_live(vertices <= kMaxVertices) {
    if (!m_live) return;
    while (m_wanted < 4 * vertices && m_wanted < kMaxEntries) m_wanted *= 2;
    t_active = this;
}

ReadingMemo::~ReadingMemo() {
    if (m_live) t_active = m_outer;
}

ReadingMemo* ReadingMemo::active() { return t_active; }

ReadingMemo::Suspended::Suspended() : m_memo(t_active) { t_active = nullptr; }

ReadingMemo::Suspended::~Suspended() { t_active = m_memo; }

ReadingMemo::Key ReadingMemo::key_of(const SEGMENT& segment) {
    const end_segment& end = *segment.end;
    return Key{{bits_of(segment.start[0]), bits_of(segment.start[1]), bits_of(end.x), bits_of(end.y),
                bits_of(end.cx), bits_of(end.cy)},
               end.direction};
}

// Fibonacci hashing of a mix of the words: the table takes the top bits.
size_t ReadingMemo::hash_of(const Key& key) {
    const uint64_t mixed = (key.bits[0] ^ (key.bits[1] * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull ^
                           (key.bits[2] ^ (key.bits[3] * 0x165667B19E3779F9ull)) ^ key.bits[4] ^
                           (key.bits[5] >> 7) ^ static_cast<uint64_t>(static_cast<uint32_t>(key.direction));
    return static_cast<size_t>(mixed * 0x9E3779B97F4A7C15ull);
}

bool ReadingMemo::same(const Key& a, const Key& b) {
    return a.bits[0] == b.bits[0] && a.bits[1] == b.bits[1] && a.bits[2] == b.bits[2] && a.bits[3] == b.bits[3] &&
           a.bits[4] == b.bits[4] && a.bits[5] == b.bits[5] && a.direction == b.direction;
}

inline size_t ReadingMemo::slot_of(const Key& key, size_t hash) const {
    const size_t mask = m_size - 1;
    size_t i = hash >> m_shift;
    // The table is never more than half full, so a free slot ends the probe.
    while (m_entries[i].used && !same(m_entries[i].key, key)) i = (i + 1) & mask;
    return i;
}

bool ReadingMemo::recall(const SEGMENT& segment, SEGMENT_arc_s* arc, size_t* slot) const {
    *slot = 0;
    if (m_size == 0) return false;
    const Key key = key_of(segment);
    *slot = slot_of(key, hash_of(key));
    const Entry& entry = m_entries[*slot];
    if (!entry.used) return false;
    arc->start[0] = segment.start[0];
    arc->start[1] = segment.start[1];
    arc->end[0] = segment.end->x;
    arc->end[1] = segment.end->y;
    arc->centre[0] = entry.centre[0];
    arc->centre[1] = entry.centre[1];
    arc->radius = entry.radius;
    arc->direction = entry.direction;
    arc->sweep = entry.sweep;
    return true;
}

// Only the marks of the new table are written: an entry's other fields are
// read once it is marked used, and are written when it is.
void ReadingMemo::resize(size_t size) {
    std::unique_ptr<Entry[]> old(m_entries.release());
    const size_t old_size = m_size;
    m_entries.reset(new Entry[size]);
    m_size = size;
    for (size_t i = 0; i < size; ++i) m_entries[i].used = false;
    m_shift = 64;
    for (size_t n = size; n > 1; n /= 2) --m_shift;
    for (size_t i = 0; i < old_size; ++i)
        if (old[i].used) m_entries[slot_of(old[i].key, hash_of(old[i].key))] = old[i];
}

// The slot is the free one the recall's probe ended at, unless the table
// grows first: then the key is placed afresh.
void ReadingMemo::keep(const SEGMENT& segment, size_t slot, const SEGMENT_arc_s& arc) {
    const Key key = key_of(segment);
    if (2 * (m_used + 1) > m_size) {
        if (m_size >= kMaxEntries) return;
        resize(m_size == 0 ? m_wanted : 2 * m_size);
        slot = slot_of(key, hash_of(key));
    }
    Entry& entry = m_entries[slot];
    if (entry.used) return;
    entry = Entry{key, true, {arc.centre[0], arc.centre[1]}, arc.radius, arc.sweep, arc.direction};
    ++m_used;
}

}  // namespace merrow1
