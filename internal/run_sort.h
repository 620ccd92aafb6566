// A sort for records that mostly come in a few monotone runs, such as the
// boxes of a convex loop's pieces in ring order by their low x (falling,
// then rising, then falling back to the start).
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace merrow1 {

// Sorts [first, last) by `less`, which must order the records totally (no
// two records compare equal), so that the sorted order is the only one and
// does not depend on the algorithm.  The records are cut into maximal rising
// and falling runs; each falling run is turned round and each run merged
// into the sorted records before it, which takes linear time for a bounded
// number of runs.  Past `max_runs` runs, and for fewer than `min_count`
// records, std::sort sorts them.
template <class It, class Less>
void sort_by_runs(It first, It last, Less less, size_t max_runs = 8, size_t min_count = 64) {
    using Place = typename std::iterator_traits<It>::difference_type;
    const Place n = last - first;
    if (n < 2) return;
    if (static_cast<size_t>(n) < min_count) {
        std::sort(first, last, less);
        return;
    }
    size_t runs = 0;
    for (Place i = 0; i < n;) {
        if (runs == max_runs) {
            std::sort(first, last, less);
            return;
        }
        Place j = i + 1;
        if (j < n && less(first[j], first[j - 1])) {
            while (j < n && less(first[j], first[j - 1])) ++j;
            std::reverse(first + i, first + j);
        } else {
            while (j < n && !less(first[j], first[j - 1])) ++j;
        }
        if (i > 0) std::inplace_merge(first, first + i, first + j, less);
        ++runs;
        i = j;
    }
}

}  // namespace merrow1
