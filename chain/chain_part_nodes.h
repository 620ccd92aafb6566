// The nodes that bound a part of a chain, read one way by every walk over a
// part's segments.  CreatePartOfChain moves a start place at a vertex on to
// the node whose segment the part begins on, and a place shared as the end of
// one part and the start of the next may have been moved so: the place's node
// alone does not tell which segment it bounds.
#pragma once

#include <merrow1/chain_part.h>
#include <velte/ring.h>

namespace merrow1 {

// The node whose segment a part starting at the place begins on (null for a
// place without a node).
RING_node_s* part_start_node(const POINT_ON_CHAIN_s* start);

// The node whose segment ends the part at the place (null for a place
// without a node).
RING_node_s* part_end_node(const POINT_ON_CHAIN_s* end);

// The point at a parameter of the part's chain, bit for bit the point
// ChainGetParamPoint gives, found by walking from the part's start node
// rather than from the chain's first vertex: a walk as long as the distance
// from the part's start to the parameter.  False where ChainGetParamPoint is.
bool part_param_point(const PART_OF_CHAIN_s* part, double parameter, Korvo::Math::Point2* out);

}  // namespace merrow1
