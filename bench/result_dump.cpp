// Result dump: runs every family of the benchmarks at small and medium sizes
// and writes each call's result, every double as the hex of its bits, to a
// file, so that two builds can be shown to give the same answers by
// comparing their dumps byte for byte (cmp).  The writer and the families are
// the result dump kit (tests/golden/result_dump_kit.h, which describes the
// format), which the golden-results test runs at small sizes.
//
//   result_dump out.txt            every case
//   result_dump out.txt FILTER     only the cases whose name contains FILTER
//
// The cases (inputs from bench/families.h, the benchmarks' seeds):
//   offset/...          CHAIN_offset of single stars (10, 100, 1000 vertices),
//                       smooth stars (100, 1000), grid stars (10, 100, 1000
//                       in all) and circles (100, 1000), lines or arcs,
//                       outward and inward at d = 0.5, 2 and 8, with every
//                       corner control, on the newer and the older engine;
//   offset_region/...   CHAIN_offset_region of the pockets (circle, star-line
//                       and star-arc islands, 10 and 100) by 2 and 8, on
//                       both engines;
//   regions/...         CHAIN_boolean_regions, union and intersection, of
//                       the grid (10, 100, 1000), smooth star (1000, 10000)
//                       and many-shape (10, 100) families;
//   road/...            ChainsBoolean and CHAIN_boolean_between of the
//                       many-shape families (10, 100) on both engines.
#include "tests/golden/result_dump_kit.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT [FILTER]\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    merrow1_dump::ResultDump dump(out, argc > 2 ? argv[2] : nullptr);
    merrow1_dump::dump_offsets(dump, {{10, 100, 1000}, {100, 1000}, {10, 100, 1000}, {100, 1000}});
    merrow1_dump::dump_region_offsets(dump, {10, 100});
    merrow1_dump::dump_region_booleans(dump, {{10, 100, 1000}, {1000, 10000}, {10, 100}});
    std::fclose(out);
    std::fprintf(stderr, "result_dump: %d cases written to %s (%d thrown)\n", dump.cases(), argv[1], dump.thrown());
    return 0;
}
