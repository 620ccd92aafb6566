// Sorts for records that mostly come in a few monotone runs, such as the
// boxes of a loop's pieces in ring order by their low x (a convex loop's
// fall, then rise, then fall back to the start).
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace merrow1 {

// Puts [first, last) in the order of `less`: the records are cut into
// maximal rising and falling runs, each falling run turned round, and the
// runs merged two by two, a pass over the records for every halving of the
// runs.  Records that compare equal end in an order the runs decide.  False
// when there are more than `max_runs` runs: the records are then left in no
// particular order (the runs met so far turned round), for the caller to
// sort otherwise or to give up.
template <class It, class Less>
bool merge_runs(It first, It last, Less less, size_t max_runs) {
    using Place = typename std::iterator_traits<It>::difference_type;
    using Record = typename std::iterator_traits<It>::value_type;
    const Place n = last - first;
    std::vector<Place> starts;
    for (Place i = 0; i < n;) {
        if (starts.size() == max_runs) return false;
        starts.push_back(i);
        Place j = i + 1;
        if (j < n && less(first[j], first[j - 1])) {
            while (j < n && less(first[j], first[j - 1])) ++j;
            std::reverse(first + i, first + j);
        } else {
            while (j < n && !less(first[j], first[j - 1])) ++j;
        }
        i = j;
    }
    if (starts.size() < 2) return true;
    starts.push_back(n);
    std::vector<Record> spare(static_cast<size_t>(n));
    // One pass: neighbouring runs of `from` merged into `to`.
    auto pass = [&](auto from, auto to) {
        std::vector<Place> merged;
        for (size_t r = 0; r + 1 < starts.size(); r += 2) {
            const Place low = starts[r], middle = starts[r + 1];
            const Place high = r + 2 < starts.size() ? starts[r + 2] : middle;
            std::merge(std::make_move_iterator(from + low), std::make_move_iterator(from + middle),
                       std::make_move_iterator(from + middle), std::make_move_iterator(from + high), to + low, less);
            merged.push_back(low);
        }
        merged.push_back(n);
        starts.swap(merged);
    };
    bool in_spare = false;
    while (starts.size() > 2) {
        if (in_spare)
            pass(spare.begin(), first);
        else
            pass(first, spare.begin());
        in_spare = !in_spare;
    }
    if (in_spare) std::move(spare.begin(), spare.end(), first);
    return true;
}

// Sorts [first, last) by `less`, which must order the records totally (no
// two records compare equal), so that the sorted order is the only one and
// does not depend on the algorithm: by merge_runs, in linear time for a
// bounded number of runs.  Past `max_runs` runs, and for fewer than
// `min_count` records, std::sort sorts them.
template <class It, class Less>
void sort_by_runs(It first, It last, Less less, size_t max_runs = 8, size_t min_count = 64) {
    const auto n = last - first;
    if (n < 2) return;
    if (static_cast<size_t>(n) < min_count || !merge_runs(first, last, less, max_runs)) std::sort(first, last, less);
}

}  // namespace merrow1
