// What a chain's search for its own crossings entered, kept pair by pair for
// the next search of the chain.
#include "chain/self_crossing_memo.h"

#include "chain/chain_record.h"
#include "chain/segment_box_pairs.h"

#include <merrow1/chain_segments.h>
#include <stend/system.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace merrow1 {

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The index in `was` of each of `nodes` that `wanted` asks for (all when
// null), -1 for a node not there.  The vertices are deleted between
// searches, not moved, so each node is looked for from the node after the
// last one found; once a node is not found so (the chain was edited
// otherwise, or restarted) the rest are looked up in `was` sorted by node
// (the first index of a node there).
std::vector<int> indices_in(const std::vector<RING_node_s*>& was, const std::vector<RING_node_s*>& nodes,
                            const std::vector<char>* wanted) {
    std::vector<int> out(nodes.size(), -1);
    using Entry = std::pair<const RING_node_s*, int>;
    const auto by_node_then_index = [](const Entry& a, const Entry& b) {
        return std::less<const RING_node_s*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
    };
    std::vector<Entry> by_node;
    bool sorted = false;
    size_t from = 0;
    for (size_t k = 0; k < nodes.size(); ++k) {
        if (wanted && !(*wanted)[k]) continue;
        if (!sorted) {
            size_t at = from;
            while (at < was.size() && was[at] != nodes[k]) ++at;
            if (at < was.size()) {
                out[k] = int(at);
                from = at + 1;
                continue;
            }
            by_node.reserve(was.size());
            for (size_t o = 0; o < was.size(); ++o) by_node.emplace_back(was[o], int(o));
            std::sort(by_node.begin(), by_node.end(), by_node_then_index);
            sorted = true;
        }
        const auto it = std::lower_bound(by_node.begin(), by_node.end(), Entry(nodes[k], -1), by_node_then_index);
        if (it != by_node.end() && it->first == nodes[k]) out[k] = it->second;
    }
    return out;
}

}  // namespace

bool SelfCrossingMemo::Reading::operator==(const Reading& other) const {
    if (type != other.type || direction != other.direction) return false;
    for (int k = 0; k < 7; ++k)
        if (!same_bits(values[k], other.values[k])) return false;
    return true;
}

void SelfCrossingMemo::begin_search(const RING_header_s* chain, const std::vector<RING_node_s*>& nodes, bool last) {
    m_before = std::move(m_now);
    m_now = Search{};
    const CHAIN_main_data_s* data = main_of(chain);
    m_now.sided = data && (data->material_side == LEFT || data->material_side == RIGHT);
    m_last = last;
    if (!last) {
        m_now.pairs.reserve(m_before.pairs.size());
        m_now.places.reserve(m_before.places.size());
    }
    m_cursor = 0;
    m_was.assign(nodes.size(), -1);
    m_node_was.assign(nodes.size(), -1);
    // The readings serve the next search, and this one when there is a
    // search before of the same chain to recall from.
    const bool recalling = m_before.chain == chain && !m_before.pairs.empty();
    if (last && !recalling) return;
    m_now.chain = chain;
    m_now.nodes = nodes;
    m_now.readings.resize(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) {
        SEGMENT segment;
        Reading& reading = m_now.readings[k];
        if (ChainSegment(chain, nodes[k], &segment) != 1) continue;  // SEG_POINT: never recalled
        reading.type = segment.type;
        reading.values[0] = segment.start[0];
        reading.values[1] = segment.start[1];
        // A line's end record holds its end point only.
        const double* end = reinterpret_cast<const double*>(segment.end);
        reading.values[2] = end[0];
        reading.values[3] = end[1];
        if (segment.type == SEG_ARC) {
            reading.values[4] = segment.end->cx;
            reading.values[5] = segment.end->cy;
            reading.values[6] = segment.end->radius;
            reading.direction = segment.end->direction;
        }
    }
    // Each segment's index in the search before, when its node was there and
    // read the same.
    if (!recalling) return;
    std::vector<char> read(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) read[k] = m_now.readings[k].type != SEG_POINT;
    m_node_was = indices_in(m_before.nodes, nodes, &read);
    for (size_t k = 0; k < nodes.size(); ++k) {
        const int index = m_node_was[k];
        if (index >= 0 && m_before.readings[size_t(index)] == m_now.readings[k]) m_was[k] = index;
    }
}

bool SelfCrossingMemo::recall(int i, int j, bool adjacent, const Place** places, int* count) {
    const int was_i = m_was[size_t(i)], was_j = m_was[size_t(j)];
    // Two segments whose order changed would enter their places the other
    // way round, and their intersection is not worked out symmetrically.
    if (was_i < 0 || was_j < 0 || was_i >= was_j) return false;
    // Whether neighbours are tested at a corner depends on the chain's side.
    if (adjacent && m_before.sided != m_now.sided) return false;
    // The pairs come in order of (i, j), and unchanged segments keep their
    // order, so the pair is looked for from where the last one was found.
    auto before = [&](const Pair& p) { return p.i < was_i || (p.i == was_i && p.j < was_j); };
    const std::vector<Pair>& pairs = m_before.pairs;
    if (m_cursor > pairs.size() || (m_cursor > 0 && !before(pairs[m_cursor - 1]))) m_cursor = 0;
    size_t at = m_cursor;
    for (int steps = 0; at < pairs.size() && before(pairs[at]) && steps < 8; ++steps) ++at;
    if (at < pairs.size() && before(pairs[at]))
        at = size_t(std::partition_point(pairs.begin() + std::ptrdiff_t(at), pairs.end(), before) - pairs.begin());
    m_cursor = at;
    if (at == pairs.size() || pairs[at].i != was_i || pairs[at].j != was_j || pairs[at].adjacent != adjacent)
        return false;
    *places = m_before.places.data() + pairs[at].first;
    *count = pairs[at].count;
    if (!m_last) {
        m_now.pairs.push_back({i, j, adjacent, int(m_now.places.size()), *count});
        m_now.places.insert(m_now.places.end(), *places, *places + *count);
    }
    ++m_recalled;
    return true;
}

void SelfCrossingMemo::begin_pair(int i, int j, bool adjacent) {
    if (!m_last) m_now.pairs.push_back({i, j, adjacent, int(m_now.places.size()), 0});
    ++m_intersected;
}

void SelfCrossingMemo::skip_pair(int i, int j) {
    if (!m_last) m_now.pairs.push_back({i, j, true, int(m_now.places.size()), 0});
}

void SelfCrossingMemo::note(int which, double t, const double point[2]) {
    if (m_last) return;
    m_now.places.push_back({which, t, {point[0], point[1]}});
    ++m_now.pairs.back().count;
}

bool SelfCrossingMemo::derive_pairs(const std::vector<BOX2_t>& boxes, const std::vector<char>& readable,
                                    std::vector<std::pair<int, int>>* pairs) const {
    return derive(m_before, m_node_was, boxes, readable, pairs);
}

bool SelfCrossingMemo::pairs_now(const RING_header_s* chain, const std::vector<RING_node_s*>& nodes,
                                 const std::vector<SEGMENT>& segments, const std::vector<bool>& readable,
                                 std::vector<std::pair<int, int>>* pairs) const {
    // At checking level 1 or more segment_box_pairs gives every pair.
    if (MACH__checking_level >= 1 || m_now.chain != chain || !m_now.has_box_pairs) return false;
    std::vector<BOX2_t> boxes(segments.size());
    std::vector<char> read(segments.size(), 0);
    for (size_t k = 0; k < segments.size(); ++k) {
        if (!readable[k]) continue;
        SEGMENT_calc_max_min_box(&segments[k], nullptr, &boxes[k]);
        read[k] = 1;
    }
    return derive(m_now, indices_in(m_now.nodes, nodes, nullptr), boxes, read, pairs);
}

bool SelfCrossingMemo::derive(const Search& from, const std::vector<int>& node_was, const std::vector<BOX2_t>& boxes,
                              const std::vector<char>& readable, std::vector<std::pair<int, int>>* pairs) {
    if (!from.has_box_pairs || node_was.size() != boxes.size()) return false;
    const size_t n = boxes.size();
    // Segments whose box lies within their box of the search before.
    std::vector<char> within(n, 0);
    std::vector<int> now_of(from.boxes.size(), -1);
    std::vector<int> others;
    for (size_t k = 0; k < n; ++k) {
        if (!readable[k]) continue;
        const int was = node_was[k];
        if (was >= 0 && from.readable[size_t(was)]) {
            const BOX2_t& a = boxes[k];
            const BOX2_t& b = from.boxes[size_t(was)];
            within[k] = a.min_along >= b.min_along && a.max_along <= b.max_along && a.min_normal >= b.min_normal &&
                        a.max_normal <= b.max_normal;
        }
        if (within[k])
            now_of[size_t(node_was[k])] = int(k);
        else
            others.push_back(int(k));
    }
    // Each other segment is tried against every segment: beyond a quarter of
    // them the box search does better.
    if (others.size() * 4 > n) return false;
    pairs->clear();
    pairs->reserve(from.box_pairs.size());
    bool sorted = true;
    for (const auto& [a, b] : from.box_pairs) {
        const int i = now_of[size_t(a)], j = now_of[size_t(b)];
        if (i < 0 || j < 0 || SEGMENT_boxes_apart(&boxes[size_t(i)], &boxes[size_t(j)])) continue;
        const std::pair<int, int> pair(std::min(i, j), std::max(i, j));
        if (!pairs->empty() && !(pairs->back() < pair)) sorted = false;
        pairs->push_back(pair);
    }
    std::vector<std::pair<int, int>> more;
    for (const int k : others)
        for (size_t m = 0; m < n; ++m)
            if (readable[m] && int(m) != k && (within[m] || int(m) > k) &&
                !SEGMENT_boxes_apart(&boxes[size_t(k)], &boxes[m]))
                more.emplace_back(std::min(k, int(m)), std::max(k, int(m)));
    // The pairs of unchanged segments and the others' pairs are disjoint:
    // when the first come sorted, the others' sorted are merged in.
    if (!sorted) {
        pairs->insert(pairs->end(), more.begin(), more.end());
        sort_index_pairs(*pairs, int(n));
    } else if (!more.empty()) {
        std::sort(more.begin(), more.end());
        std::vector<std::pair<int, int>> merged(pairs->size() + more.size());
        std::merge(pairs->begin(), pairs->end(), more.begin(), more.end(), merged.begin());
        pairs->swap(merged);
    }
    return true;
}

bool SelfCrossingMemo::box_before(int k, BOX2_t* box) const {
    const int was = m_was[size_t(k)];
    if (was < 0 || !m_before.has_box_pairs || !m_before.readable[size_t(was)]) return false;
    *box = m_before.boxes[size_t(was)];
    return true;
}

void SelfCrossingMemo::keep_pairs(const std::vector<BOX2_t>& boxes, const std::vector<char>& readable,
                                  const std::vector<std::pair<int, int>>& pairs) {
    if (m_last) return;
    m_now.boxes = boxes;
    m_now.readable = readable;
    m_now.box_pairs = pairs;
    m_now.has_box_pairs = true;
}

void SelfCrossingMemo::end_search() {
    if (!m_last) return;
    m_before = Search{};
    m_now = Search{};
    m_was.clear();
    m_was.shrink_to_fit();
}

}  // namespace merrow1
