// The runs of places a search keeps by parameter answer as an ordered
// multimap of the places does, after every insertion: the first place at or
// above a parameter, the places within the slack above it (also across a
// whole parameter, where one run ends and the next begins), the last place
// below it (also runs and words of runs away), and the order of equal
// parameters (the newest first).  Parameters crowd about whole numbers, lie
// below the first run and above the last.
#include <gtest/gtest.h>

#include "chain/place_runs.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

namespace {

const double kSlack = 1e-8;

// Up to `count` parameters about the whole numbers 0 .. top: on them, a
// little either side (within and beyond the slack), inside, below 0 and
// above top; repeats come back often.
std::vector<double> parameters(std::mt19937& random, int top, int count) {
    std::uniform_int_distribution<int> whole(0, top), kind(0, 7);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    const double nudges[] = {0.0, 1e-12, -1e-12, 4e-9, -4e-9, 1.5e-8, -1.5e-8};
    std::vector<double> out;
    while (int(out.size()) < count) {
        const double k = whole(random);
        switch (kind(random)) {
        case 0: out.push_back(k); break;
        case 1:
        case 2: out.push_back(k + nudges[size_t(whole(random)) % std::size(nudges)]); break;
        case 3: out.push_back(k + fraction(random)); break;
        case 4: out.push_back(-1.0 - fraction(random)); break;
        case 5: out.push_back(top + 2.0 + fraction(random)); break;
        default:
            if (!out.empty()) out.push_back(out[size_t(whole(random)) % out.size()]);
            break;
        }
    }
    return out;
}

TEST(PlaceRunsTest, AnswersAsAnOrderedMultimapAfterEveryInsertion) {
    struct Case {
        const char* name;
        size_t runs;  // a chain of runs - 1 vertices
        int top;      // whole parameters drawn up to here
        int filled;   // places appended, ascending, before the insertions
        int inserted;
    };
    const std::vector<Case> cases = {
        {"one run", 1, 3, 0, 300},
        {"few runs, parameters beyond the last", 5, 12, 20, 400},
        {"runs over several words, sparse", 300, 290, 0, 120},
        {"runs over several words, crowded", 200, 199, 100, 1500},
    };
    for (const Case& c : cases) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const std::string label = std::string(c.name) + ", seed " + std::to_string(seed);
            std::mt19937 random(seed);
            std::pmr::monotonic_buffer_resource arena;
            merrow1::PlaceRuns runs(c.runs, &arena);
            std::multimap<double, RING_node_s*> oracle;
            std::vector<RING_node_s> nodes(size_t(c.filled + c.inserted));
            size_t next = 0;

            std::vector<double> fill = parameters(random, c.top, c.filled);
            std::sort(fill.begin(), fill.end());
            for (double p : fill) {
                runs.append(p, &nodes[next]);
                oracle.emplace_hint(oracle.end(), p, &nodes[next]);
                ++next;
            }
            for (double p : parameters(random, c.top, c.inserted)) {
                const auto above = oracle.lower_bound(p);
                std::vector<RING_node_s*> within_want, within_got;
                for (auto it = above; it != oracle.end() && it->first - p <= kSlack; ++it)
                    within_want.push_back(it->second);
                RING_node_s* before_want = above == oracle.begin() ? nullptr : std::prev(above)->second;

                const merrow1::PlaceRuns::Where where = runs.lower_bound(p);
                EXPECT_FALSE(runs.any_within(where, p, kSlack, [&](RING_node_s* node) {
                    within_got.push_back(node);
                    return false;
                })) << label;
                ASSERT_EQ(within_got, within_want) << label << ": places within the slack above " << p;
                ASSERT_EQ(runs.before(where), before_want) << label << ": the place below " << p;
                if (!within_want.empty()) {
                    EXPECT_TRUE(runs.any_within(where, p, kSlack, [&](RING_node_s* node) {
                        return node == within_want.back();
                    })) << label;
                }

                oracle.emplace_hint(above, p, &nodes[next]);
                runs.put(where, p, &nodes[next]);
                ++next;
            }
        }
    }
}

}  // namespace
