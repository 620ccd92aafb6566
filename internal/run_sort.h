// A sort for records that mostly come in a few monotone runs, such as the
// boxes of a convex loop's pieces in ring order by their low x (falling,
// then rising, then falling back to the start).
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace merrow1 {

// Sorts [first, last) by `less`, which must order the records totally (no
// two records compare equal), so that the sorted order is the only one and
// does not depend on the algorithm.  The records are cut into maximal rising
// and falling runs; the falling ones are turned round and the runs merged,
// one after another, which takes linear time for a bounded number of runs.
// More than `max_runs` runs go to std::sort.
template <class It, class Less>
void sort_by_runs(It first, It last, Less less, size_t max_runs = 8) {
    using Place = typename std::iterator_traits<It>::difference_type;
    const Place n = last - first;
    if (n < 2) return;
    std::vector<Place> ends;
    for (Place i = 0; i < n;) {
        Place j = i + 1;
        if (j < n && less(first[j], first[j - 1])) {
            while (j < n && less(first[j], first[j - 1])) ++j;
            std::reverse(first + i, first + j);
        } else {
            while (j < n && !less(first[j], first[j - 1])) ++j;
        }
        if (ends.size() == max_runs) {
            std::sort(first, last, less);
            return;
        }
        ends.push_back(j);
        i = j;
    }
    for (size_t r = 1; r < ends.size(); ++r) std::inplace_merge(first, first + ends[r - 1], first + ends[r], less);
}

}  // namespace merrow1
