// The sort by runs: for records ordered totally it gives std::sort's one
// order, whatever runs the input falls into (few, many beyond the limit,
// equal keys told apart by their place, falling runs that meet rising ones),
// sorting by runs down to two records.  The merge of runs under an order
// with ties: every record kept, in the order of the key, and a refusal past
// the limit of runs.
#include <gtest/gtest.h>

#include "internal/run_sort.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

namespace {

using Key = std::pair<double, int>;  // a low x and the place that breaks ties

std::vector<Key> keyed(const std::vector<double>& xs) {
    std::vector<Key> keys;
    for (size_t i = 0; i < xs.size(); ++i) keys.push_back({xs[i], static_cast<int>(i)});
    return keys;
}

// The low x of the chords of a regular polygon of n sides, started at the
// given turn: falling, rising and falling again in ring order.
std::vector<double> polygon(int n, double start) {
    std::vector<double> xs;
    for (int i = 0; i < n; ++i) {
        const double a = start + 2 * M_PI * i / n, b = start + 2 * M_PI * (i + 1) / n;
        xs.push_back(std::min(std::cos(a), std::cos(b)));
    }
    return xs;
}

TEST(SortByRuns, GivesTheOneOrderOfATotalOrder) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> uniform(-1, 1);
    std::vector<double> noise(300);
    for (double& x : noise) x = uniform(random);
    std::vector<double> ties(300);
    for (size_t i = 0; i < ties.size(); ++i) ties[i] = static_cast<double>((i * 7) % 5);
    const struct {
        const char* name;
        std::vector<double> xs;
    } cases[] = {
        {"empty", {}},
        {"one", {3}},
        {"rising", {1, 2, 3, 4, 5}},
        {"falling", {5, 4, 3, 2, 1}},
        {"falling then rising", {3, 2, 1, 0, 1, 2, 3, 4}},
        {"equal keys in a falling stretch", {5, 4, 4, 4, 3, 3, 1, 2, 2, 6}},
        {"all equal", {2, 2, 2, 2}},
        {"polygon from the top", polygon(1000, 0.3)},
        {"polygon from the side", polygon(999, 2.0)},
        {"polygon with shared extremes", polygon(16, 0.0)},
        {"many runs", noise},
        {"many runs of ties", ties},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Key> expected = keyed(c.xs);
        std::sort(expected.begin(), expected.end());
        for (size_t max_runs : {size_t(1), size_t(2), size_t(8), size_t(1000)}) {
            SCOPED_TRACE(max_runs);
            std::vector<Key> got = keyed(c.xs);
            merrow1::sort_by_runs(got.begin(), got.end(), std::less<Key>(), max_runs, 2);
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(MergeRuns, KeepsEveryRecordInKeyOrderAndRefusesPastItsRuns) {
    const auto by_key = [](const Key& a, const Key& b) { return a.first < b.first; };
    const struct {
        const char* name;
        std::vector<double> xs;
        size_t runs;  // the rising and falling runs of xs
    } cases[] = {
        {"one run", {1, 2, 2, 3}, 1},
        {"falling with ties", {4, 3, 3, 1}, 2},  // 4 3 | 3 1: a tie ends a falling run
        {"three runs", {3, 2, 1, 1, 2, 3, 2, 1}, 3},
        {"polygon", polygon(200, 0.3), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t max_runs : {size_t(1), size_t(2), size_t(3), size_t(64)}) {
            SCOPED_TRACE(max_runs);
            std::vector<Key> got = keyed(c.xs);
            const bool merged = merrow1::merge_runs(got.begin(), got.end(), by_key, max_runs);
            std::vector<Key> sorted_got = got, all = keyed(c.xs);
            std::sort(sorted_got.begin(), sorted_got.end());
            std::sort(all.begin(), all.end());
            EXPECT_EQ(sorted_got, all);  // a permutation either way
            if (max_runs >= c.runs) {
                EXPECT_TRUE(merged);
                EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), by_key));
            } else {
                EXPECT_FALSE(merged);
            }
        }
    }
}

}  // namespace
