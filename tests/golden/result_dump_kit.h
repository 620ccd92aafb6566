// The result dump kit: runs the library's offsets, region offsets, region
// booleans and fillets on the input families of the benchmarks
// (bench/families.h, fixed seeds) and writes each call's result as text,
// every double as the hex of its bits, so that two builds or two versions of
// the code can be shown to give the same answers by comparing their dumps
// byte for byte.  bench/result_dump writes the large sizes to a file; the
// golden-results test (golden_results_test.cpp) compares the small sizes with
// the files committed beside it.
//
// Each case writes a line "case NAME", then "code C lists L" (the return code
// and the number of result lists) and each list: "chains N", per chain its
// main data (material side, direction, kind, region-set id, implied-offset
// word and value) and "vertices M", per vertex its flags word, source surface
// and geometry (x y, and for arcs centre, radius and direction).  A list the
// call did not make is "no list"; a call that throws writes "thrown".
#pragma once

#include <velte/cmem.h>
#include <velte/ring.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace merrow1_dump {

using Lists = std::vector<const RING_header_s*>;

// Collects the text of the cases run through it.  With a sink, each case's
// text goes to the sink as soon as the case is done (and is not kept); with
// a filter, only the cases whose name contains it run.
class ResultDump {
public:
    explicit ResultDump(std::FILE* sink = nullptr, const char* filter = nullptr) : sink_(sink), filter_(filter) {}

    // One case: call(pool, lists) makes its result lists in a fresh pool,
    // which is deleted after they are written, and answers the return code.
    void run_case(const std::string& name, const std::function<int(CMEM_pool_s*, Lists&)>& call);

    const std::string& text() const { return text_; }
    int cases() const { return cases_; }
    int thrown() const { return thrown_; }

private:
    void append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void put_double(double v);
    void put_chain(const RING_header_s* chain);
    void put_list(const RING_header_s* list);

    std::FILE* sink_;
    const char* filter_;
    std::string text_;
    int cases_ = 0, thrown_ = 0;
};

// The sizes of each input family (see bench/families.h); an empty list leaves
// the family out.  Offsets and fillets take the same inputs: single stars,
// smooth stars, the stars of the grid family each on its own, and circles,
// each of lines and of arcs.
struct ChainSizes {
    std::vector<int> stars, smooth_stars, grids, circles;
};

// CHAIN_offset, outward and inward at d = 0.5, 2 and 8, with every corner
// control, on the newer and the older engine: "offset/INPUT/N/SIDE/D/CORNER/ENGINE".
void dump_offsets(ResultDump& dump, const ChainSizes& sizes);

// CHAIN_offset_region of the pockets with `count` islands of circles, star
// lines and star arcs, by 2 and 8, on both engines:
// "offset_region/ISLANDS/COUNT/D/ENGINE".
void dump_region_offsets(ResultDump& dump, const std::vector<int>& counts);

struct BooleanSizes {
    std::vector<int> grids, smooth_stars, shapes;
};

// CHAIN_boolean_regions, union and intersection, of the grid, smooth-star and
// many-shape families ("regions/OPERATION/FAMILY/N"); ChainsBoolean and
// CHAIN_boolean_between of the many-shape families on both engines
// ("road/OPERATION/FAMILY/N/ENGINE").
void dump_region_booleans(ResultDump& dump, const BooleanSizes& sizes);

// CHAIN_fillet of every chain of the inputs, as an island (material inside:
// the concave corners round) and as a pocket (material outside: the convex
// corners round), at radii 0.5, 2 and 8 on both engines:
// "fillet/INPUT/N/island|pocket/R/ENGINE".
void dump_fillets(ResultDump& dump, const ChainSizes& sizes);

}  // namespace merrow1_dump
