// The crossings a trace's loop removal keeps for the clean: on traces of
// spiky stars whose removal cuts loops over several passes (so that later
// passes take most pairs from the memo), the clean's search of the finished
// trace through the memo enters exactly what ChainIntersection enters afresh,
// with the trace started where the removal left it and started elsewhere (as
// the clean restarts it), and its dummy arcs read as arcs again.
#include "offset/trace_fixture.h"

#include "chain/self_crossing_memo.h"
#include "offset/chain_trace_internal.h"

#include <gtest/gtest.h>
#include <merrow1/chain_intersection.h>
#include <merrow1/chain_part.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace trace_test;

namespace {

class TraceCrossings : public ::testing::Test {
protected:
    void SetUp() override { pool = CMEM_private_create_pool(0, "trace crossings test", __LINE__, __FILE__); }
    void TearDown() override { CMEM_private_delete_pool(pool); }

    // The places of the trace's search, through the memo or afresh, as the
    // list holds them: point, parameter, node, inside.
    std::vector<POINT_ON_CHAIN_s> places(RING_header_s* trace, merrow1::SelfCrossingMemo* memo) {
        RING_header_s* list = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
        if (memo)
            merrow1::chain_self_intersection(trace, list, memo);
        else
            ChainIntersection(trace, list);
        std::vector<POINT_ON_CHAIN_s> out;
        const RING_header_s* sub = list->first ? RING_ask_node_subring(list->first) : nullptr;
        const RING_node_s* node = sub ? sub->first : nullptr;
        for (int i = 0; sub && i < sub->count; ++i, node = node->next)
            out.push_back(*static_cast<const POINT_ON_CHAIN_s*>(node->main_data));
        return out;
    }
    CMEM_pool_s* pool = nullptr;
};

// A closed star of n spikes (radii 25 to 45 at jittered angles), counter-
// clockwise with the material inside.
RING_header_s* spiky_star(CMEM_pool_s* pool, int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double pi = std::acos(-1.0);
    std::vector<chain_builders::BulgeVertex> vertices;
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * pi * (i + 0.4 * u(random)) / n, r = 25.0 + 20.0 * u(random);
        vertices.push_back({r * std::cos(angle), r * std::sin(angle), 0.0});
    }
    return appended_chain(pool, vertices, true, LEFT);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const std::vector<POINT_ON_CHAIN_s>& got, const std::vector<POINT_ON_CHAIN_s>& fresh,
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

TEST_F(TraceCrossings, TheCleansSearchThroughTheMemoMatchesAFreshOne) {
    struct Case {
        int spikes;
        double offset;
        unsigned seed;
    };
    long recalled_by_passes = 0;
    for (const Case& c : {Case{120, 2.0, 1}, Case{120, 2.0, 2}, Case{200, 1.0, 3}, Case{200, 4.0, 4}}) {
        for (int restart : {0, 37}) {
            const std::string label = std::to_string(c.spikes) + " spikes at " + std::to_string(c.offset) +
                                      ", seed " + std::to_string(c.seed) + ", restarted " + std::to_string(restart);
            RING_header_s* star = spiky_star(pool, c.spikes, c.seed);
            merrow1::SelfCrossingMemo memo;
            RING_header_s* trace = CHAIN__trace_keeping_crossings(star, c.offset, ADD_ARC, 0, nullptr, nullptr, pool,
                                                                  true, nullptr, &memo);
            ASSERT_NE(trace, nullptr) << label;
            recalled_by_passes += memo.recalled();
            const long passes = memo.recalled();
            if (restart) {
                RING_node_s* start = trace->first;
                for (int k = 0; k < restart % trace->count; ++k) start = start->next;
                trace->first = start;
                trace->last = start->previous;
                CHAIN_drop_cached_box(trace);
            }
            expect_same(places(trace, &memo), places(trace, nullptr), label);
            EXPECT_GT(memo.recalled(), passes) << label << ": the clean's search recalled nothing";
        }
    }
    EXPECT_GT(recalled_by_passes, 0) << "no trace took a second removal pass";
}

}  // namespace
