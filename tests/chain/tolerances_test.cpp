// When two points are one: identical points, the same place (squared 1e-16),
// the appenders' coincidence (the square of the double 2.5e-8) and beyond the
// coincidence distance (6.25e-16).  Each rule is pinned at its own threshold,
// a squared distance of exactly that double, so that a threshold written
// another way (1e-8 * 1e-8 for 1e-16, 6.25e-16 for the square of 2.5e-8),
// or a strict comparison for a closed one, shows.
#include <gtest/gtest.h>

#include "chain/chain_append_internal.h"
#include "internal/tolerances.h"

#include <merrow1/chain_build.h>

namespace {

using merrow1::beyond_coincidence;
using merrow1::coincident_points;
using merrow1::identical_points;
using merrow1::same_place;

struct XY {
    double x, y;
};

TEST(PointTolerances, EachRuleHoldsUpToItsOwnThreshold) {
    const struct {
        const char* what;
        double x, y;          // the second point; the first is the origin
        double squared;       // x * x + y * y, 0 when not pinned
        bool identical, same, coincident, beyond;
    } cases[] = {
        {"the origin again, with a negative zero", -0.0, 0.0, 0.0, true, true, true, false},
        {"the least double away", 0x1p-1074, 0.0, 0.0, false, true, true, false},
        {"squared distance exactly 1e-16", 0x1.5798ee2308c39p-27, 0x1.3ap-53, 1e-16, false, true, true, false},
        {"the double 1e-8 away", 1e-8, 0.0, 1e-8 * 1e-8, false, false, true, false},
        {"the double 2.5e-8 away", 2.5e-8, 0.0, CHAIN_COINCIDENT_SQUARED_DISTANCE, false, false, true, false},
        {"squared distance exactly 6.25e-16", 2.5e-8, 0x1.04p-52, 6.25e-16, false, false, false, false},
        {"one double beyond 2.5e-8", 0x1.ad7f29abcaf49p-26, 0.0, 0.0, false, false, false, true},
        {"a unit away", 0.0, 1.0, 0.0, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.squared != 0.0) {
            ASSERT_EQ(c.x * c.x + c.y * c.y, c.squared);
        }
        const double origin[2] = {0.0, 0.0};
        const double point[2] = {c.x, c.y};
        const XY origin_xy{0.0, 0.0};
        const XY point_xy{c.x, c.y};
        EXPECT_EQ(identical_points(origin, point), c.identical);
        EXPECT_EQ(identical_points(point_xy, origin_xy), c.identical);
        // Neither the order of the points nor their form changes an answer.
        EXPECT_EQ(same_place(origin, point), c.same);
        EXPECT_EQ(same_place(point, origin), c.same);
        EXPECT_EQ(same_place(point_xy, origin_xy), c.same);
        EXPECT_EQ(coincident_points(origin, point), c.coincident);
        EXPECT_EQ(coincident_points(point, origin), c.coincident);
        EXPECT_EQ(coincident_points(point_xy, origin_xy), c.coincident);
        EXPECT_EQ(beyond_coincidence(origin, point), c.beyond);
        EXPECT_EQ(beyond_coincidence(point, origin), c.beyond);
    }
}

}  // namespace
