// The clean of a chain whose crossings an earlier search of it found.
#pragma once

#include <merrow1/chain_clean.h>

namespace merrow1 {
class SelfCrossingMemo;
}

// CHAIN__clean, the older engine's search of the chain for its crossings
// taking the pairs of segments that did not change from `memo` (may be
// null) as its last search (chain/self_crossing_memo.h).
RING_header_s* CHAIN__clean_with_crossings(RING_header_s* chain, SIDE side, CHAIN_vertex_source_callback_t merge,
                                           CMEM_pool_s* pool, merrow1::SelfCrossingMemo* memo);
