// The crossings a trace's loop removal keeps for the clean: on traces of
// spiky stars whose removal cuts loops over several passes (so that later
// passes take most pairs from the memo), the clean's search of the finished
// trace through the memo enters exactly what ChainIntersection enters afresh,
// with the trace started where the removal left it and started elsewhere (as
// the clean restarts it), and its dummy arcs read as arcs again.
#include "offset/trace_fixture.h"

#include "chain/self_crossing_memo.h"
#include "offset/chain_trace_internal.h"
#include "support/crossing_places.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace trace_test;

namespace {

class TraceCrossings : public ::testing::Test {
protected:
    void SetUp() override { pool = CMEM_private_create_pool(0, "trace crossings test", __LINE__, __FILE__); }
    void TearDown() override { CMEM_private_delete_pool(pool); }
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
            crossing_places::expect_same_places(crossing_places::last_search(trace, pool, &memo),
                                                crossing_places::last_search(trace, pool, nullptr), label);
            EXPECT_GT(memo.recalled(), passes) << label << ": the clean's search recalled nothing";
        }
    }
    EXPECT_GT(recalled_by_passes, 0) << "no trace took a second removal pass";
}

}  // namespace
