// Library-internal: the box of a set of chains from boxes its chains were
// given already, for searches that box every chain before they box the set.
#pragma once

#include <merrow1/chain_segments.h>

#include <velte/ring.h>

#include <vector>

// ChainsBox of a chain or a list of chains along the default direction (0, 1),
// given the box ChainBox gives each of its chains of two or more vertices
// along that direction (null for one that has none), in the order ChainsBox
// visits them: the same box, cached on `list` and written to `out` as
// ChainsBox does, without reading the chains' segments again.
void CHAIN__chains_box_from(RING_header_s* list, const std::vector<const CHAIN_BOX_s*>& chain_boxes,
                            CHAIN_BOX_s* out);
