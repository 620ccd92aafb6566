// Library-internal: the places of an intersection-point sub-ring by
// parameter, as a search keeps them to find where a new place goes.
#pragma once

#include <velte/ring.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <utility>
#include <vector>

namespace merrow1 {

// The places of one sub-ring in the order of their parameters (equal
// parameters in ring order), as one short sorted run per whole parameter:
// run k holds the parameters in [k, k + 1), the first run also those below
// and the last those above (the run of a parameter never decreases as the
// parameter grows).  Finding where a parameter goes reads one run of a few
// places; a bit per run marks the runs that hold places, so the nearest
// place below is found a word of runs at a time.  The runs take their room
// from an arena that outlives them.
class PlaceRuns {
public:
    using Entry = std::pair<double, RING_node_s*>;
    // Where a parameter goes: run `run`, before its place `at` (at its end
    // when every place of the run lies below).
    struct Where {
        size_t run, at;
    };

    PlaceRuns(size_t runs, std::pmr::memory_resource* arena) : m_used((std::max<size_t>(runs, 1) + 63) / 64, 0) {
        // Each run made with the arena (a copied run would take the default
        // resource).
        m_runs.reserve(std::max<size_t>(runs, 1));
        for (size_t k = 0; k < std::max<size_t>(runs, 1); ++k) m_runs.emplace_back(arena);
    }

    size_t run_of(double parameter) const {
        const double last = double(m_runs.size() - 1);
        if (!(parameter >= 1.0)) return 0;
        return parameter >= last ? m_runs.size() - 1 : size_t(parameter);
    }
    // Appends a place above every place kept (filling in ring order).
    void append(double parameter, RING_node_s* node) { put({run_of(parameter), size_t(-1)}, parameter, node); }
    // The first place of parameter at or above the parameter (its position).
    Where lower_bound(double parameter) const {
        const size_t run = run_of(parameter);
        const Run& places = m_runs[run];
        const auto it = std::lower_bound(places.begin(), places.end(), parameter,
                                         [](const Entry& e, double p) { return e.first < p; });
        return {run, size_t(it - places.begin())};
    }
    // Calls `fn` on the places from `where` on while their parameter exceeds
    // the given one by at most `slack` (below 1), until fn answers true;
    // true then.  Past the parameter's run only the next run can hold such
    // places: every later run lies a whole unit above.
    template <class Fn>
    bool any_within(Where where, double parameter, double slack, Fn fn) const {
        for (size_t run = where.run, at = where.at; run < m_runs.size() && run <= where.run + 1; ++run, at = 0)
            for (; at < m_runs[run].size(); ++at) {
                const Entry& e = m_runs[run][at];
                if (e.first - parameter > slack) return false;
                if (fn(e.second)) return true;
            }
        return false;
    }
    // The last place before `where`; null when there is none.
    RING_node_s* before(Where where) const {
        if (where.at > 0) return m_runs[where.run][where.at - 1].second;
        for (size_t run = where.run; run-- > 0;) {
            const uint64_t word = m_used[run / 64] & (~uint64_t(0) >> (63 - run % 64));
            if (word) {
                const size_t found = run / 64 * 64 + size_t(63 - __builtin_clzll(word));
                return m_runs[found].back().second;
            }
            run = run / 64 * 64;  // the word held no run in use: on to the word below
        }
        return nullptr;
    }
    // Puts a place at `where` (at == -1: at the end of its run).
    void put(Where where, double parameter, RING_node_s* node) {
        Run& places = m_runs[where.run];
        if (places.capacity() == 0) places.reserve(kRunRoom);
        const size_t at = std::min(where.at, places.size());
        places.insert(places.begin() + std::ptrdiff_t(at), Entry(parameter, node));
        m_used[where.run / 64] |= uint64_t(1) << (where.run % 64);
    }

private:
    using Run = std::pmr::vector<Entry>;
    // Room a run takes for its first place: most runs keep a few.
    static constexpr size_t kRunRoom = 4;
    std::vector<Run> m_runs;
    std::vector<uint64_t> m_used;
};

}  // namespace merrow1
