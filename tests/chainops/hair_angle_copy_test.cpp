// Shapes 1e6 wide and their copies turned or scaled by 2^-40 about a
// vertex: a side from the pivot and its copy lean apart by 9.1e-13, meet at
// the pivot (or the copy starts on the side next to it) and lie 9.1e-7
// apart at their far ends, ninety times the distance within which points
// are one.  On the split-chain road (the older engine's entries, and the
// two lists on both engines) they must meet at the pivot alone: a far end
// taken as lying on the other side, or a vertex taken as one place with a
// point of the other shape's side 9.1e-7 from it, bounds faces no level
// fits.  The answers are the exact areas of the inputs as given (GMP) and
// the windings of the inputs at sample points; on this road the pieces are
// the inputs' own segments, so an area may be off only by a strip of the
// length tolerance along the boundaries and by the rounding of the
// coordinates, far below the slivers of 0.45 between a side and its copy.
#include "chainops/minimal_loop_cases.h"
#include "chainops/minimal_loop_judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using minimal_loop_cases::Point;
using minimal_loop_cases::Reading;

struct CopyCase {
    const char* name;
    std::vector<Point> a, b;
};

// The square (0, 0), (1e6, 0), (1e6, 1e6), (0, 1e6) turned by 2^-40 about
// the origin, and the triangle (0, 0), (1e6, 0), (2.5e5, 1e6) scaled by
// 1 + 2^-40 about (1e6, 0), each point worked out in long double and
// rounded to the nearest double.
std::vector<CopyCase> cases() {
    const std::vector<Point> square = {{0, 0}, {1e6, 0}, {1e6, 1e6}, {0, 1e6}};
    const std::vector<Point> triangle = {{0, 0}, {1e6, 0}, {2.5e5, 1e6}};
    const long double angle = std::ldexp(1.0L, -40), c = std::cos(angle), s = std::sin(angle);
    const long double k = 1 + std::ldexp(1.0L, -40);
    std::vector<Point> turned, scaled;
    for (const Point& p : square)
        turned.push_back({static_cast<double>(c * p[0] - s * p[1]), static_cast<double>(s * p[0] + c * p[1])});
    for (const Point& p : triangle)
        scaled.push_back({static_cast<double>(1e6 + k * (p[0] - 1e6L)), static_cast<double>(k * p[1])});
    return {{"square turned about a vertex", square, turned}, {"triangle scaled about a vertex", triangle, scaled}};
}

minimal_loop_cases::Shape shape(const std::vector<Point>& p) {
    minimal_loop_cases::Shape out{{}, CCW, LEFT};
    for (const Point& q : p) out.vertices.push_back(chain_query_test::L(q[0], q[1]));
    return out;
}

// A u B through ChainsBoolean and CHAIN_boolean_two_lists, A - B (read as
// air) through ChainsBoolean, CHAIN_boolean_between and the two lists, on
// the older engine and, for the two lists, the newer one.
struct Call {
    size_t entry;  // of minimal_loop_road::entries()
    Reading reading;
    bool newer;
};
const Call kCalls[] = {
    {0, Reading::Union, false},           {4, Reading::Union, false},           {4, Reading::Union, true},
    {0, Reading::DifferenceAsAir, false}, {1, Reading::DifferenceAsAir, false}, {4, Reading::DifferenceAsAir, false},
    {4, Reading::DifferenceAsAir, true},
};

TEST(HairAngleCopy, SplitRoadGivesTheExactAreasOnBothEngines) {
    for (const CopyCase& c : cases())
        for (const Call& call : kCalls) {
            minimal_loop_road::Entry entry = minimal_loop_road::entries()[call.entry];
            entry.reading = call.reading;
            SCOPED_TRACE(std::string(c.name) + (call.newer ? ", newer engine, " : ", older engine, ") + entry.name +
                         " as " + minimal_loop_cases::name_of(call.reading));
            const mpq_class one = minimal_loop_cases::polygon_area(c.a);
            const mpq_class both = minimal_loop_cases::convex_intersection_area(c.a, c.b);
            const mpq_class two = minimal_loop_cases::polygon_area(c.b);
            const double want = call.reading == Reading::Union ? mpq_class(one + two - both).get_d()
                                                               : -mpq_class(one - both).get_d();

            CMEM_pool_s* pool = CMEM_private_create_pool(0, "hair angle copy", __LINE__, __FILE__);
            CHAIN_set_new_boolean_flag(call.newer);
            const minimal_loop_cases::Case as_case{c.name, {shape(c.a)}, {shape(c.b)}, {}, {}, {}};
            const minimal_loop_cases::Built built = minimal_loop_cases::build(pool, as_case, call.reading);
            minimal_loop_road::Judged j = minimal_loop_road::judge(entry, built, nullptr, {}, true);
            std::vector<RING_header_s*> inputs = built.a;
            inputs.insert(inputs.end(), built.b.begin(), built.b.end());
            const double perimeter = minimal_loop_road::perimeter_of(inputs);
            CHAIN_unset_new_boolean_flag();
            CMEM_private_delete_pool(pool);

            // The judge takes a loop under two cells of the newer engine's
            // grid (4.7e-4 here) times its perimeter for one of no area: the
            // slivers here are such loops, and only a loop of no area at
            // all is a fault.
            std::vector<std::string> faults;
            for (const std::string& f : j.faults)
                if (f.find("has no area") == std::string::npos || f.find("has no area (0)") != std::string::npos)
                    faults.push_back(f);
            const double ulp = 1e6 * std::numeric_limits<double>::epsilon();
            const double bound = 2 * 2.5e-8 * perimeter + 4 * ulp * perimeter;
            EXPECT_TRUE(faults.empty()) << j.text();
            EXPECT_NEAR(j.signed_area, want, bound) << j.text();
        }
}

}  // namespace
