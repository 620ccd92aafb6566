// The places of a chain's search for its own crossings, read from the
// intersection list, and their comparison bit for bit: the tests of the
// crossing memo (chain/self_crossing_memo.h) set a search through the memo
// against a fresh one.
#pragma once

#include "chain/self_crossing_memo.h"

#include <gtest/gtest.h>
#include <merrow1/chain_intersection.h>
#include <merrow1/chain_part.h>
#include <velte/ring.h>

#include <cstring>
#include <string>
#include <vector>

namespace crossing_places {

// The places of the list's first sub-ring (its one chain), in order.
inline std::vector<POINT_ON_CHAIN_s> places_of(const RING_header_s* list) {
    std::vector<POINT_ON_CHAIN_s> out;
    const RING_header_s* sub = list->first ? RING_ask_node_subring(list->first) : nullptr;
    const RING_node_s* node = sub ? sub->first : nullptr;
    for (int i = 0; sub && i < sub->count; ++i, node = node->next)
        out.push_back(*static_cast<const POINT_ON_CHAIN_s*>(node->main_data));
    return out;
}

// The places of ChainIntersection of the chain, or of its last search
// through the memo; the list stays in the pool.
inline std::vector<POINT_ON_CHAIN_s> last_search(RING_header_s* chain, CMEM_pool_s* pool,
                                                 merrow1::SelfCrossingMemo* memo) {
    RING_header_s* list = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
    if (memo)
        merrow1::chain_self_intersection(chain, list, memo);
    else
        ChainIntersection(chain, list);
    return places_of(list);
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same places in the same order: points and parameters bit for bit,
// nodes, and whether inside a segment.
inline void expect_same_places(const std::vector<POINT_ON_CHAIN_s>& got, const std::vector<POINT_ON_CHAIN_s>& fresh,
                               const std::string& label) {
    ASSERT_EQ(got.size(), fresh.size()) << label;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(same_bits(got[i].point[0], fresh[i].point[0]) && same_bits(got[i].point[1], fresh[i].point[1]) &&
                    same_bits(got[i].parameter, fresh[i].parameter))
            << label << ": place " << i;
        EXPECT_EQ(got[i].node, fresh[i].node) << label << ": place " << i;
        EXPECT_EQ(got[i].inside, fresh[i].inside) << label << ": place " << i;
    }
}

}  // namespace crossing_places
