// Library-internal: a bound of a closed chain's perimeter read from its
// vertex records, which spares the measure where the bound decides.
#pragma once

#include <velte/ring.h>

// An upper bound of the perimeter CHAIN_perimeter_and_centroid gives a
// closed chain, roundings included; infinity when a vertex lacks its point.
double CHAIN__perimeter_bound(const RING_header_s* chain);
