// The tracer with the crossings its loop removal found kept for the search
// that comes after it: the older engine's clean of the trace searches the
// same pieces again (chain/self_crossing_memo.h).
#pragma once

#include <merrow1/chain_trace.h>

namespace merrow1 {
class SelfCrossingMemo;
}

// CHAIN__trace, the crossings of the last loop-removal pass left in `memo`
// (which takes what it found pair by pair; nothing when no removal ran).
RING_header_s* CHAIN__trace_keeping_crossings(RING_header_s* source, double offset, CORNER_CONTROL corner_control,
                                              int open_end_caps, CHAIN_trace_vertex_source_cb_t vertex_source_cb,
                                              CHAIN_trace_vertex_cb_t trace_vertex_cb, CMEM_pool_s* pool,
                                              bool remove_embedded_loops, const CHAIN_traceOutputParams_s* output,
                                              merrow1::SelfCrossingMemo* memo);

// CHAIN__remove_simple_fully_embedded_loops, each pass after the first
// taking the crossings of unchanged pairs of pieces from `memo`, which keeps
// the last pass's.
RING_header_s* CHAIN__remove_embedded_loops_keeping_crossings(RING_header_s* trace, double tolerance,
                                                              merrow1::SelfCrossingMemo* memo);
