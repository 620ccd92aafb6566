// Module-internal: the chain-record readers (the chains of a list among
// them), the region-set id of a chain, the walk over a chain's segments, the
// chain of a node of a tree of chains, and the guard of a chain an operation
// made.
#pragma once

#include "chain/chain_record.h"
#include "internal/owned.h"

#include <merrow1/chain_segments.h>
#include <merrow1/chain_types.h>
#include <velte/ring.h>
#include <velte/tree.h>

#include <vector>

namespace merrow1 {

// A chain (or list) an operation made, deleted on every exit unless handed out.
using OwnedChain = Owned<RING_header_s, RING_delete>;

inline int region_set_id(const RING_header_s* chain) {
    const auto* md = main_of(chain);
    return md ? md->region_set_id : 0;
}

// Visits the segments of a chain in order: segment k ends at the k-th vertex
// after the first, and a closed chain ends with its closing segment.
// fn(segment, end node, k) returns false to stop; a segment that cannot be
// read goes to `unreadable` instead (which returns false to stop).  Nothing
// for a null chain or one without vertices.
template <class Fn, class Bad>
void for_each_segment(const RING_header_s* chain, Fn fn, Bad unreadable) {
    if (!chain || !chain->first) return;
    const int segments = segment_count(chain);
    RING_node_s* node = chain->first->next;
    for (int k = 1; k <= segments && node; ++k, node = node->next) {
        SEGMENT segment;
        if (!ChainSegment(chain, node, &segment)) {
            if (!unreadable()) return;
            continue;
        }
        if (!fn(segment, node, k)) return;
    }
}

// As above, segments that cannot be read passed over.
template <class Fn>
void for_each_segment(const RING_header_s* chain, Fn fn) {
    for_each_segment(chain, fn, [] { return true; });
}

// The chain a node of a tree of chains (a containment tree, say) holds; null
// for a null node.
inline RING_header_s* chain_of(const TREE_node_s* node) {
    return node ? static_cast<RING_header_s*>(node->data) : nullptr;
}

}  // namespace merrow1
