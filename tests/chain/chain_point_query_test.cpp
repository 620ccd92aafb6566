// Point queries against chains: nearest points (plain, filtered, normal-only,
// signed, by stock source) against dense samples, location against winding
// numbers for every direction and material side, sides, the largest clear
// circle, list helpers and renumbering of intersection lists.
#include "chain/chain_query_fixture.h"
#include "chain/random_star.h"

#include <gtest/gtest.h>
#include <merrow1/chain_build.h>
#include <merrow1/chain_distance.h>
#include <merrow1/chain_intersection.h>
#include <merrow1/chain_segments.h>
#include <stend/error.h>
#include <stend/system.h>
#include <stend/testing.h>
#include <velte/testing.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace chain_query_test;

// Tests the point queries on chains against oracles that do not share their code. Dense samples
// give nearest distances, perpendicular feet give normal distances, and the chain-against-chain
// location of a one-point chain stands in for the winding number. Each test builds chains from
// vertex lists in the fixture's pool, stamps direction, material side or app data onto them, and
// compares the query result with the oracle or with worked values. The helpers produce inputs and
// expected values: random stars, segment samples, feet, mirror images and geometric sides.
constexpr double kPi = 3.14159265358979323846;

// Every random star here passes the same last two arguments to star_vertices. Only the centre,
// vertex count, direction, closure and the arcs value vary from test to test.
std::vector<V> star(std::mt19937& rng, double cx, double cy, int n, bool ccw, bool closed, double arcs = 0.4) {
    return star_vertices(rng, cx, cy, n, ccw, closed, arcs, 0.8, 2.0);
}

// Points along every segment of the chain, `n` per segment, with their
// segment numbers.
struct Sample {
    double x, y;
    // The 1-based number of the segment the point was taken from, counted in the same order as the
    // walk in samples.
    int k;
};
// Returns n + 1 points per segment, both ends included, so a shared vertex appears once for each
// segment it bounds. Segments that ChainSegment refuses add nothing. For example, a closed
// five-vertex chain with n = 4000 yields 5 * 4001 samples.
std::vector<Sample> samples(const RING_header_s* chain, int n) {
    std::vector<Sample> out;
    // An open chain of count vertices has count - 1 segments. A closed one adds the closing
    // segment, giving count.
    const int segments = closed(chain) ? chain->count : chain->count - 1;
    // Segment k is read from the node that ends it, so the walk starts at the second node rather
    // than the first.
    RING_node_s* node = chain->first->next;
    for (int k = 1; k <= segments; ++k, node = node->next) {
        SEGMENT s;
        if (!ChainSegment(chain, node, &s)) continue;
        for (int i = 0; i <= n; ++i) {
            const double f = double(i) / n;
            if (s.type == SEG_ARC) {
                // The start angle comes from the segment's start point and the end angle from its
                // end node, both measured about the arc's centre.
                const double a0 = std::atan2(s.start[1] - s.end->cy, s.start[0] - s.end->cx);
                double a1 = std::atan2(s.end->y - s.end->cy, s.end->x - s.end->cx);
                // Unwraps the end angle so that the interpolation runs the way the arc turns. For
                // a CCW arc from a0 = 3 to a1 = -3, a1 becomes about 3.28, a sweep of 0.28 through
                // pi rather than -6 backwards.
                if (s.end->direction == CCW && a1 < a0) a1 += 2 * kPi;
                if (s.end->direction == CW && a1 > a0) a1 -= 2 * kPi;
                // Interpolating the angle rather than the chord spaces the samples evenly along
                // the arc.
                const double a = a0 + f * (a1 - a0);
                out.push_back({s.end->cx + s.end->radius * std::cos(a), s.end->cy + s.end->radius * std::sin(a), k});
            } else {
                out.push_back({s.start[0] + f * (s.end->x - s.start[0]), s.start[1] + f * (s.end->y - s.start[1]), k});
            }
        }
    }
    return out;
}

// Starts at 1e300, so an empty sample list answers 1e300. Samples only overestimate the true
// distance, by at most about half the sample spacing, which is why callers allow a small margin
// below this value.
double brute_min(const std::vector<Sample>& pts, const double p[2]) {
    double best = 1e300;
    for (const Sample& s : pts) best = std::fmin(best, std::hypot(s.x - p[0], s.y - p[1]));
    return best;
}

// The place's parameter leads back to its point.
void expect_place_consistent(const POINT_ON_CHAIN_s& place, const double p[2], double d) {
    // First checks that the reported point lies at the returned distance. Then it checks that
    // evaluating the chain at the reported parameter lands on that point. An ASSERT failure here
    // leaves only this helper, not the calling test.
    EXPECT_NEAR(std::hypot(place.point[0] - p[0], place.point[1] - p[1]), d, 1e-9);
    Korvo::Math::Point2 at;
    ASSERT_TRUE(ChainGetParamPoint(place.chain, place.parameter, &at)) << place.parameter;
    EXPECT_NEAR(at.x, place.point[0], 1e-7);
    EXPECT_NEAR(at.y, place.point[1], 1e-7);
}

// PoolTest supplies the pool that every make_chain, list_of_chains and winding_location call here
// allocates from.
class ChainPointQueryTest : public PoolTest {};

// ---------------------------------------------------------------------------
// Nearest points

TEST_F(ChainPointQueryTest, NearestPointsMatchDenseSamples) {
    // A fixed seed makes every failure repeat with the same shapes and points.
    std::mt19937 rng(123);
    std::uniform_real_distribution<double> u(-3.5, 3.5);
    const double tol = EQ_ask_length_tolerance();
    for (int trial = 0; trial < 30; ++trial) {
        std::vector<RING_header_s*> chains;
        std::vector<Sample> all;
        for (int c = 0; c < 2; ++c) {
            // Every third value of trial + c gives an open chain, so most trials mix an open chain
            // with a closed one.
            const bool is_closed = (trial + c) % 3 != 0;
            // The loop index c is passed as the ccw flag, so chain 0 is clockwise and chain 1
            // counter-clockwise. Centres fall within about 1.17 of the origin, and stars get 3 to
            // 7 vertices.
            chains.push_back(make_chain(pool, star(rng, u(rng) / 3, u(rng) / 3, 3 + trial % 5, c, is_closed, 0.5),
                                        is_closed));
            // all gathers both chains' samples, so brute_min over it is the set-wide oracle.
            for (const Sample& s : samples(chains.back(), 4000)) all.push_back(s);
        }
        RING_header_s* set = list_of_chains(pool, chains);
        for (int i = 0; i < 20; ++i) {
            const double p[2] = {u(rng), u(rng)};
            const double brute = brute_min(all, p);
            SCOPED_TRACE(::testing::Message() << trial << " " << p[0] << "," << p[1]);
            POINT_ON_CHAIN_s place;
            // The plain set query may not be worse than the samples, and may not be better than
            // them by more than the 2e-3 sampling margin.
            const double d = ChainsPointMinDist(set, p, &place);
            EXPECT_LE(d, brute + 1e-12);
            EXPECT_GE(d, brute - 2e-3);
            expect_place_consistent(place, p, d);
            // The set query with no place must give exactly the same distance as the one that
            // fills a place.
            EXPECT_DOUBLE_EQ(ChainsPointMinDistance(set, p, nullptr), d);
            // One chain with the tolerance rule: within the tolerance above
            // the true distance, never below it.
            RING_header_s* chain = chains[i % 2];
            // The per-chain oracle uses only that chain's samples, since the tolerant queries
            // below look at one chain.
            const double own = brute_min(samples(chain, 4000), p);
            POINT_ON_CHAIN_s first_form, second_form;
            // Both overloads take the first nearest segment unless a later one is nearer by more
            // than the tolerance. So their results may exceed the true distance by up to tol.
            const double d1 = CHAIN_find_point_min_dis(chain, p, nullptr, &first_form);
            const double d2 = CHAIN_find_point_min_dis(chain, Korvo::Math::Point2{p[0], p[1]}, nullptr, &second_form);
            for (double got : {d1, d2}) {
                EXPECT_LE(got, own + tol + 1e-12);
                EXPECT_GE(got, own - 2e-3);
            }
            expect_place_consistent(first_form, p, d1);
            expect_place_consistent(second_form, p, d2);
            // CHAIN_min_dist_point over the list must equal the exact minimum of the per-chain
            // tolerant queries, bit for bit.
            EXPECT_DOUBLE_EQ(CHAIN_min_dist_point(set, p, nullptr, nullptr),
                             std::fmin(CHAIN_find_point_min_dis(chains[0], p, nullptr, nullptr),
                                       CHAIN_find_point_min_dis(chains[1], p, nullptr, nullptr)));
        }
    }
}

// Foot of the point on the segment's full line or circle, and whether it lies
// on the segment itself.
bool foot_on_segment(const SEGMENT& s, const double p[2], double* distance) {
    // For an arc, the distance is to the full circle, |dp - r|. The foot counts as on the segment
    // when the directed sweep from the start angle to the point's angle is no longer than the
    // sweep to the end angle.
    if (s.type == SEG_ARC) {
        const double ox = s.end->cx, oy = s.end->cy, r = s.end->radius;
        const double dp = std::hypot(p[0] - ox, p[1] - oy);
        *distance = std::fabs(dp - r);
        const double a = std::atan2(p[1] - oy, p[0] - ox);
        const double a0 = std::atan2(s.start[1] - oy, s.start[0] - ox);
        const double a1 = std::atan2(s.end->y - oy, s.end->x - ox);
        auto sweep = [&](double from, double to) {
            // direction acts as a sign here, so a clockwise arc measures its sweep the other way.
            // A negative sweep is lifted by 2 pi. For a CCW arc from 0 to pi/2, a point at -pi/4
            // sweeps about 5.50, which exceeds 1.571, so its foot is off the arc.
            double d = (to - from) * s.end->direction;
            while (d < 0) d += 2 * kPi;
            return d;
        };
        // The 1e-9 slack lets a foot exactly at the end angle count as on the arc.
        return sweep(a0, a) <= sweep(a0, a1) + 1e-9;
    }
    // For a line, t is the foot's fraction along the segment, and the distance is the cross
    // product divided by the segment length. A t within 1e-9 of [0, 1] counts as on the segment.
    const double dx = s.end->x - s.start[0], dy = s.end->y - s.start[1];
    const double len2 = dx * dx + dy * dy;
    const double t = ((p[0] - s.start[0]) * dx + (p[1] - s.start[1]) * dy) / len2;
    *distance = std::fabs((p[0] - s.start[0]) * dy - (p[1] - s.start[1]) * dx) / std::sqrt(len2);
    return t >= -1e-9 && t <= 1 + 1e-9;
}

// The oracle keeps only segments whose foot lies on the segment itself. When no segment qualifies,
// the query must report 0 found, and its distance and place are not checked.
TEST_F(ChainPointQueryTest, NormalDistanceTakesOnlyFeetOnTheirSegments) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    const double tol = EQ_ask_length_tolerance();
    for (int trial = 0; trial < 40; ++trial) {
        RING_header_s* chain = make_chain(pool, star(rng, 0, 0, 3 + trial % 5, trial % 2, trial % 3 != 0, 0.5),
                                          trial % 3 != 0);
        for (int i = 0; i < 20; ++i) {
            const double p[2] = {u(rng), u(rng)};
            double best = 1e7;
            bool any = false;
            // Same segment walk as in samples, but a refused segment fails the test here instead
            // of being skipped.
            const int segments = closed(chain) ? chain->count : chain->count - 1;
            RING_node_s* node = chain->first->next;
            for (int k = 1; k <= segments; ++k, node = node->next) {
                SEGMENT s;
                ASSERT_TRUE(ChainSegment(chain, node, &s));
                double d;
                if (foot_on_segment(s, p, &d)) {
                    any = true;
                    best = std::fmin(best, d);
                }
            }
            double got = -1;
            POINT_ON_CHAIN_s place;
            const int found = ChainPointNormalDistance(chain, p, &got, &place);
            EXPECT_EQ(found, any ? 1 : 0);
            if (!any) continue;
            EXPECT_GE(got, best - 1e-9);
            // The upper bound allows tol because ChainPointNormalDistance is held to the same
            // tolerance rule as the tolerant queries above.
            EXPECT_LE(got, best + tol + 1e-9);
            expect_place_consistent(place, p, got);
        }
    }
}

// The corner's parameters run 0 to 1 along (0,0)-(2,0) and 1 to 2 along (2,0)-(2,2). A point (x,
// 1) is 1 from the first segment, with foot (x, 0) at parameter x / 2, and 2 - x from the second,
// with foot (2, 1) at 1.5.
TEST_F(ChainPointQueryTest, EquidistantSegmentsKeepTheFirstUnlessALaterOneIsNearerByTheTolerance) {
    const double tol = EQ_ask_length_tolerance();
    RING_header_s* corner = make_chain(pool, {P(0, 0), L(2, 0), L(2, 2)}, false);
    RING_header_s* set = list_of_chains(pool, {corner});
    struct Case {
        // Note the field order: in Case{1, 1 + tol / 2, ...} the 1 is y and the 1 + tol / 2 is x.
        double y;              // the point is (1 + something, y); second segment x = 2
        double x;
        double plain_parameter;
        double tolerant_parameter;
    };
    // (1, 1) is 1 from both; (1 + tol/2, 1) is nearer the second by tol/2,
    // (1 + 2 tol, 1) by 2 tol.
    for (const Case& c : {Case{1, 1, 0.5, 0.5}, Case{1, 1 + tol / 2, 1.5, 0.5 + tol / 4},
                          Case{1, 1 + 2 * tol, 1.5, 1.5}}) {
        // At x = 1 + tol / 2 the plain query takes the second segment (1.5). The tolerant ones
        // keep the first at 0.5 + tol / 4, because the gain is below tol. At x = 1 + 2 tol every
        // query takes 1.5.
        const double p[2] = {c.x, c.y};
        POINT_ON_CHAIN_s plain, tolerant, kept;
        ChainsPointMinDist(set, p, &plain);
        CHAIN_find_point_min_dis(corner, p, nullptr, &tolerant);
        CHAIN_find_point_min_dis(corner, Korvo::Math::Point2{p[0], p[1]}, nullptr, &kept);
        // plain_parameter only selects between the two checks. The first-segment parameter is
        // computed from x, since the foot moves with it.
        if (c.plain_parameter == 0.5) {
            EXPECT_NEAR(plain.parameter, c.x / 2, 1e-12);
        } else {
            EXPECT_NEAR(plain.parameter, 1.5, 1e-12) << c.x;
        }
        EXPECT_NEAR(tolerant.parameter, c.tolerant_parameter == 1.5 ? 1.5 : c.x / 2, 1e-12) << c.x;
        // The Point2 overload must follow the same tolerance rule as the array overload and land
        // on the identical parameter.
        EXPECT_DOUBLE_EQ(kept.parameter, tolerant.parameter);
    }
    // Filters: skip the first segment, or keep only it.
    const double p[2] = {1, 1};
    POINT_ON_CHAIN_s place;
    // The filter is true only for the first segment's end node. The unary + turns the captureless
    // lambda into a plain function pointer.
    auto first_segment = [](const RING_header_s* chain, const RING_node_s* node) { return node == chain->first->next; };
    // At (1, 1) both segments are 1 away. The array overload answers 1.5 on the second segment, so
    // it passes over segments its filter accepts.
    CHAIN_find_point_min_dis(corner, p, +first_segment, &place);
    EXPECT_DOUBLE_EQ(place.parameter, 1.5);
    // With the same filter, the Point2 overload answers 0.5 on the first segment, so it measures
    // only the segments its filter accepts.
    CHAIN_find_point_min_dis(corner, Korvo::Math::Point2{1, 1}, +first_segment, &place);
    EXPECT_DOUBLE_EQ(place.parameter, 0.5);
}

// The fixed answers differ between calls. An empty set gives 1e7 from ChainsPointMinDist and
// CHAIN_min_dist_point, but 0 from ChainsPointMinDistance, which also gives 0 for a null set. An
// empty chain gives 0 from the array overload and 1e7 from the Point2 overload.
TEST_F(ChainPointQueryTest, EmptyAndNullInputsAnswerTheirFixedValues) {
    RING_header_s* empty = CHAIN_create_from_csys(nullptr, pool);
    RING_header_s* line = make_chain(pool, {P(0, 0), L(1, 0)}, false);
    const double p[2] = {0.5, 3};
    EXPECT_EQ(ChainsPointMinDist(list_of_chains(pool, {}), p, nullptr), 1e7);
    EXPECT_EQ(ChainsPointMinDistance(list_of_chains(pool, {}), p, nullptr), 0.0);
    EXPECT_EQ(ChainsPointMinDistance(nullptr, p, nullptr), 0.0);
    // An empty chain in a set is passed over, not taken as distance 0.
    EXPECT_DOUBLE_EQ(ChainsPointMinDist(list_of_chains(pool, {empty, line}), p, nullptr), 3.0);
    EXPECT_DOUBLE_EQ(ChainsPointMinDistance(list_of_chains(pool, {empty, line}), p, nullptr), 3.0);
    EXPECT_DOUBLE_EQ(CHAIN_min_dist_point(list_of_chains(pool, {empty, line}), p, nullptr, nullptr), 3.0);
    EXPECT_EQ(CHAIN_min_dist_point(list_of_chains(pool, {}), p, nullptr, nullptr), 1e7);
    EXPECT_EQ(CHAIN_find_point_min_dis(empty, p, nullptr, nullptr), 0.0);
    EXPECT_EQ(CHAIN_find_point_min_dis(empty, Korvo::Math::Point2{0, 0}, nullptr, nullptr), 1e7);
    EXPECT_EQ(ChainPointSignedDist(empty, p, nullptr), 0.0);
    EXPECT_EQ(ChainPointSide(empty, p), 0);
    // A one-point chain with a null node answers 0 rather than any distance.
    EXPECT_EQ(ChainSegPointMinDistance(make_chain(pool, {P(0, 0)}, false), nullptr, {0, 0}, nullptr), 0.0);
    Korvo::Math::Point2 at;
    // Passing the last node measures the segment that ends there, here the whole line, and writes
    // its foot to at.
    EXPECT_DOUBLE_EQ(ChainSegPointMinDistance(line, line->last, {0.5, 3}, &at), 3.0);
    EXPECT_DOUBLE_EQ(at.x, 0.5);
    double d = 5;
    POINT_ON_CHAIN_s place;
    // A chain with no segments finds no foot, so the count is 0.
    EXPECT_EQ(ChainPointNormalDistance(empty, p, &d, &place), 0);
}

// Unmarked, the point below is nearest the return leg y = -0.5, at 2.5. Once nth(chain, 1) is
// marked as the turning vertex, only the outward leg is searched: the foot is (2, 0) at distance
// 3. That foot lies halfway along the 4-long first segment, so its parameter is 0.5.
TEST_F(ChainPointQueryTest, ThereAndBackChainWithTurningVertexSearchesTheOutwardHalf) {
    // Out along y = 0 to (4, 0), back along y = -0.5.
    RING_header_s* chain = make_chain(pool, {P(0, 0), L(4, 0), L(4, -0.5), L(0, -0.5)}, false);
    const double below[2] = {2, -3};
    POINT_ON_CHAIN_s place;
    EXPECT_DOUBLE_EQ(ChainsPointMinDist(list_of_chains(pool, {chain}), below, &place), 2.5);
    RING_put_header_app_data(chain, CHAIN_APP_DATA_TURNING_VERTEX, nth(chain, 1));
    EXPECT_DOUBLE_EQ(ChainsPointMinDist(list_of_chains(pool, {chain}), below, &place), 3.0);
    EXPECT_DOUBLE_EQ(place.parameter, 0.5);
}

TEST_F(ChainPointQueryTest, SignedDistanceIsPositiveOnTheMaterialSide) {
    // Along +x; left is y > 0.  The corner at (2, 0) turns up.
    struct Case {
        SIDE side;
        double x, y;
        double expected;
    };
    // Each chain is made fresh per case, so the material side stamped for one case never carries
    // into another.
    const double d = 0.5;
    // A side of 0 signs like RIGHT: below the line is positive. A point 1e-9 above a RIGHT chain
    // comes back +1e-9 rather than negative, unlike the 0.5 case. At (2.3, -0.4) the nearest place
    // is the vertex, 0.5 away, and the upward segment puts the point on its right. At (1.7, 0.4)
    // the upward segment is nearer, at 0.3, than the first segment, at 0.4.
    const std::vector<Case> cases = {
        {LEFT, 1, d, d},    {LEFT, 1, -d, -d},     {RIGHT, 1, d, -d}, {RIGHT, 1, -d, d},
        {0, 1, -d, d},      {LEFT, 1, 0, 0},       {RIGHT, 1, 1e-9, 1e-9},
        // Beyond the corner, nearest the vertex: the following segment decides.
        {LEFT, 2.3, -0.4, -0.5}, {RIGHT, 2.3, -0.4, 0.5}, {LEFT, 2.3, 0.4, -0.3}, {LEFT, 1.7, 0.4, 0.3},
        // On the tangent line beyond the open end.
        {LEFT, -1, 0, 1},
    };
    for (const Case& c : cases) {
        RING_header_s* chain = make_chain(pool, {P(0, 0), L(2, 0), L(2, 2)}, false);
        data_of(chain)->material_side = c.side;
        const double p[2] = {c.x, c.y};
        EXPECT_NEAR(ChainPointSignedDist(chain, p, nullptr), c.expected, 1e-12) << c.side << " " << c.x << "," << c.y;
    }
}

// Only far is stocked from source, so near is passed over even though it is 1 away. The answer is
// far's distance 3, with its point at y = 5. With no chain stocked from the source, the query
// returns 1e7.
TEST_F(ChainPointQueryTest, SourceDistanceMeasuresOnlySegmentsStockedFromTheSource) {
    RING_header_s* source = make_chain(pool, {P(0, 0), L(1, 0)}, false);
    RING_header_s* near = make_chain(pool, {P(0, 1), L(1, 1)}, false);
    RING_header_s* far = make_chain(pool, {P(0, 5), L(1, 5)}, false);
    RING_put_header_app_data(far, APP_DATA_STOCKED_FROM, source);
    const double p[2] = {0.5, 2};
    Korvo::Math::Point2 at{0, 0};
    EXPECT_DOUBLE_EQ(ChainsPointSourceMinDist(list_of_chains(pool, {near, far}), source, p, &at), 3.0);
    EXPECT_DOUBLE_EQ(at.y, 5.0);
    EXPECT_EQ(ChainsPointSourceMinDist(list_of_chains(pool, {near}), source, p, &at), 1e7);
}

// ---------------------------------------------------------------------------
// Location and side

// Winding-number oracle: the built chain-against-chain location of a one-point
// chain at P.
CHAIN_LOCATION winding_location(CMEM_pool_s* pool, RING_header_s* closed_chain, const double p[2]) {
    RING_header_s* dot = make_chain(pool, {P(p[0], p[1])}, false);
    return ChainChainLocation(dot, closed_chain, nullptr);
}

// ccw picks both the vertex order and the stored direction. side and ethereal are stamped onto the
// chain's data before querying.
struct Orientation {
    bool ccw;
    SIDE side;
    bool ethereal;
};

// Forty-eight trials cycle through the eight orientations six times. Self-intersecting stars are
// skipped, since they have no single inside. Points within 1e-6 of the chain are skipped, because
// the oracle is not compared for points on the chain.
TEST_F(ChainPointQueryTest, LocationEqualsTheWindingNumberForEveryDirectionAndSide) {
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> u(-2.6, 2.6);
    const std::vector<Orientation> orientations = {{true, LEFT, false},  {true, RIGHT, false}, {false, LEFT, false},
                                                   {false, RIGHT, false}, {true, 0, false},    {false, 0, false},
                                                   {true, LEFT, true},   {false, RIGHT, true}};
    int inside = 0, outside = 0;
    for (int trial = 0; trial < 48; ++trial) {
        const Orientation& o = orientations[trial % orientations.size()];
        RING_header_s* chain = make_chain(pool, star(rng, 0, 0, 3 + trial % 7, o.ccw, true, 0.5), true);
        if (CHAIN_has_self_intersections(chain)) continue;
        data_of(chain)->direction = o.ccw ? CCW : CW;
        data_of(chain)->material_side = o.side;
        data_of(chain)->ethereal = o.ethereal;
        for (int i = 0; i < 40; ++i) {
            const double p[2] = {u(rng), u(rng)};
            // Only inside and outside are compared here; points on the chain are left to the
            // tolerance tests below.
            if (ChainPointMinDistance(chain, p, nullptr) < 1e-6) continue;
            const CHAIN_LOCATION expected = winding_location(pool, chain, p);
            EXPECT_EQ(ChainPointLocation(chain, p, nullptr), expected)
                << "trial " << trial << " ccw " << o.ccw << " side " << o.side << " at " << p[0] << "," << p[1];
            (expected == CHAIN_LOCATION_INSIDE ? inside : outside)++;
            // What the test stamps for itself goes back.
            EXPECT_EQ(data_of(chain)->material_side, o.side);
            // The location query may change side and ethereal while it works, but must leave the
            // stamped values as they were.
            EXPECT_EQ(data_of(chain)->ethereal, o.ethereal ? 1 : 0);
        }
    }
    // Guards against a run where almost every point lands on one side, which would leave the
    // comparison proving little.
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 200);
}

// The mirror image x -> -x: the other clock direction.
std::vector<V> mirrored(std::vector<V> vs) {
    for (V& v : vs) {
        v.x = -v.x;
        v.cx = -v.cx;
        v.direction = -v.direction;
    }
    return vs;
}

TEST_F(ChainPointQueryTest, LocationWhereTheRayOnlyTouchesTheChain) {
    // A notch whose tip (2, 1) points into the region, and a bump whose arc
    // bottom (3, 2) lies inside an arc: rays along the grid lines through
    // them touch the chain without crossing it.
    const double bx = 3 + 1.25 * std::cos(-kPi / 4), by = 3.25 + 1.25 * std::sin(-kPi / 4);
    const std::vector<std::vector<V>> shapes = {
        {L(0, 0), L(4, 0), L(4, 3), L(2, 1), L(0, 3)},
        {L(0, 0), L(6, 0), L(6, 4), L(4, 4), A(bx, by, 3, 3.25, CW), A(2, 4, 3, 3.25, CW), L(0, 4)},
    };
    int checked = 0;
    // Two shapes, two directions and three sides give twelve chains. Each is probed on a grid of
    // 51 by 16 points.
    for (const std::vector<V>& shape : shapes)
        for (bool ccw : {true, false})
            for (SIDE side : {SIDE(LEFT), SIDE(RIGHT), SIDE(0)}) {
                RING_header_s* chain = make_chain(pool, ccw ? shape : mirrored(shape), true);
                data_of(chain)->direction = ccw ? CCW : CW;
                data_of(chain)->material_side = side;
                // Steps of 0.25 add exactly in binary floating point, so the rows y = 1 and y = 2
                // pass exactly through the notch tip and the arc bottom.
                for (double x = -6.25; x <= 6.25; x += 0.25)
                    for (double y = 0.25; y <= 4.0; y += 0.25) {
                        const double p[2] = {x, y};
                        if (ChainPointMinDistance(chain, p, nullptr) < 1e-6) continue;
                        ++checked;
                        EXPECT_EQ(ChainPointLocation(chain, p, nullptr), winding_location(pool, chain, p))
                            << ccw << " " << side << " at " << x << "," << y;
                    }
            }
    // Of the 9792 grid points, more than 3000 must lie clear of the chain, or the touching cases
    // may have gone unprobed.
    EXPECT_GT(checked, 3000);
}

// Points in narrow places of simple chains, each in both directions and for
// both material sides: the location is the winding number's.
TEST_F(ChainPointQueryTest, LocationInNarrowPlacesFollowsTheWinding) {
    struct Case {
        const char* name;
        std::vector<V> vertices;
        double x, y;
        CHAIN_LOCATION expected;
    };
    // Two spikes: one about 0.05 wide between the first two segments, one
    // about 4e-4 wide at the last vertex, which a ray from the first one
    // crosses after leaving it.
    const std::vector<V> spikes = {L(0.4345, 0.6925), L(0.1059, 0.0863), L(0.1527, 0.2367), L(0.3784, 0.8065),
                                   L(0.7062, 0.1519)};
    // The points sit between or beside the two spikes, where a ray from a point may graze or
    // thread them.
    const std::vector<Case> cases = {
        {"inside the wide spike", spikes, 0.22, 0.35, CHAIN_LOCATION_INSIDE},
        {"beside the wide spike", spikes, 0.17, 0.35, CHAIN_LOCATION_OUTSIDE},
        {"inside the narrow spike", spikes, 0.6068, 0.35, CHAIN_LOCATION_INSIDE},
        {"beside the narrow spike", spikes, 0.65, 0.25, CHAIN_LOCATION_OUTSIDE},
        {"between the spikes", spikes, 0.4, 0.35, CHAIN_LOCATION_OUTSIDE},
    };
    for (const Case& c : cases)
        for (bool reversed : {false, true})
            for (SIDE side : {SIDE(LEFT), SIDE(RIGHT)}) {
                // Reversing the vertices flips the loop's direction without moving any point. Each
                // case therefore runs under four combinations of direction and material side.
                SCOPED_TRACE(std::string(c.name) + (reversed ? ", reversed" : "") + (side == LEFT ? ", left" : ", right"));
                std::vector<V> vs = c.vertices;
                if (reversed) std::reverse(vs.begin(), vs.end());
                RING_header_s* chain = make_chain(pool, vs, true);
                data_of(chain)->material_side = side;
                const double p[2] = {c.x, c.y};
                // Checks the oracle against the table first, so a wrong table entry shows up as
                // such and not as a query failure.
                ASSERT_EQ(winding_location(pool, chain, p), c.expected);
                EXPECT_EQ(ChainPointLocation(chain, p, nullptr), c.expected);
            }
}

// Simple polygons of random points, whose corners are often narrow spikes:
// the location of random points clear of the chain is the winding number's.
TEST_F(ChainPointQueryTest, LocationInRandomSimplePolygonsFollowsTheWinding) {
    // Keeps drawing 4 to 7 random points in the unit square until 100 of the polygons are simple,
    // or 1000 trials pass. Every third trial uses RIGHT as the material side.
    std::mt19937 rng(4627);
    std::uniform_real_distribution<double> u(0, 1);
    int polygons = 0;
    for (int trial = 0; trial < 1000 && polygons < 100; ++trial) {
        std::vector<V> vs;
        const int n = 4 + trial % 4;
        for (int i = 0; i < n; ++i) vs.push_back(L(u(rng), u(rng)));
        RING_header_s* chain = make_chain(pool, vs, true);
        if (CHAIN_has_self_intersections(chain)) continue;
        ++polygons;
        data_of(chain)->material_side = trial % 3 == 0 ? RIGHT : LEFT;
        for (int k = 0; k < 40; ++k) {
            const double p[2] = {u(rng), u(rng)};
            if (ChainPointMinDistance(chain, p, nullptr) < 1e-6) continue;
            EXPECT_EQ(ChainPointLocation(chain, p, nullptr), winding_location(pool, chain, p))
                << "trial " << trial << " at " << p[0] << "," << p[1];
        }
        // Stops at the first failing polygon so that one fault does not flood the log with
        // hundreds of messages.
        if (HasFailure()) break;
    }
    // Checks that enough random polygons were simple for the comparison to count.
    EXPECT_GE(polygons, 100);
}

TEST_F(ChainPointQueryTest, ChainWithoutStoredDirectionIsLocatedByItsShape) {
    for (bool ccw : {true, false}) {
        // The explicit vertex list runs (0,0), (0,1), (1,1), (1,0), which is clockwise.
        RING_header_s* square = ccw ? unit_square(pool)
                                    : make_chain(pool, {L(0, 0), L(0, 1), L(1, 1), L(1, 0)}, true);
        // With the stored direction cleared, the answer must come from the square's own turning.
        // Both vertex orders must give the same inside and outside.
        data_of(square)->direction = 0;
        data_of(square)->material_side = RIGHT;
        const double in[2] = {0.25, 0.5}, out[2] = {-0.5, 0.5};
        EXPECT_EQ(ChainPointLocation(square, in, nullptr), CHAIN_LOCATION_INSIDE);
        EXPECT_EQ(ChainPointLocation(square, out, nullptr), CHAIN_LOCATION_OUTSIDE);
    }
}

TEST_F(ChainPointQueryTest, LocationOnTheChainOutsideTheBoxAndOnAFlatBox) {
    RING_header_s* square = unit_square(pool);
    data_of(square)->direction = CCW;
    data_of(square)->material_side = LEFT;
    const double tol = EQ_ask_length_tolerance();
    // Counts the pools created so far under this prefix. The difference shows whether a case
    // needed the ray test.
    const long pools = velte_test::pools_created("CHAIN-ChainPointLocation-");
    struct Case {
        double x, y;
        const double* tolerance;
        CHAIN_LOCATION expected;
    };
    // The address of wide is stored in a Case as that case's tolerance. The other cases pass null
    // and use the default.
    static const double wide = 0.1;
    // A point 0.5e-8 past the right edge is on the chain. At tol / 2 past it, the point is outside
    // the box's 1e-8 margin and so outside. A tolerance of 0.1 makes (0.5, -0.05) on.
    const std::vector<Case> cases = {
        {0.5, tol / 2, nullptr, CHAIN_LOCATION_ON}, {1 + 0.5e-8, 0.5, nullptr, CHAIN_LOCATION_ON},
        // Within the chain tolerance but beyond the box's 1e-8: outside.
        {1 + tol / 2, 0.5, nullptr, CHAIN_LOCATION_OUTSIDE},
        {0.5, -0.05, &wide, CHAIN_LOCATION_ON},     {0.5, -2e-8, nullptr, CHAIN_LOCATION_OUTSIDE},
        {3, 0.5, nullptr, CHAIN_LOCATION_OUTSIDE},  {0.5, 1 + 1.5e-8, nullptr, CHAIN_LOCATION_OUTSIDE},
    };
    // Away from the chain's box no ray is cast (the on-chain cases answer
    // from distances; the last three from the box).
    for (const Case& c : cases) {
        const double p[2] = {c.x, c.y};
        EXPECT_EQ(ChainPointLocation(square, p, c.tolerance), c.expected) << c.x << "," << c.y;
    }
    // No case above created a ray-test pool, so each was answered from distances or from the box
    // alone.
    EXPECT_EQ(velte_test::pools_created("CHAIN-ChainPointLocation-"), pools);
    const double in[2] = {0.5, 0.5};
    EXPECT_EQ(ChainPointLocation(square, in, nullptr), CHAIN_LOCATION_INSIDE);
    // An interior point needs the ray test, which creates exactly one pool.
    EXPECT_EQ(velte_test::pools_created("CHAIN-ChainPointLocation-"), pools + 1);
    // A closed chain of no width across the box's normal: on, inside its box.
    RING_header_s* flat = make_chain(pool, {L(0, 0), L(0, 2)}, true);
    // The flat chain goes up x = 0 and comes straight back, so its box has no width. Points 0.5e-8
    // off it must come back on.
    for (double y : {0.1, 1.0, 1.9}) {
        const double p[2] = {0.5e-8, y};
        EXPECT_EQ(ChainPointLocation(flat, p, nullptr), CHAIN_LOCATION_ON) << y;
    }
}

// The ray test gives a chain without side, or an ethereal one, side LEFT and
// no ethereal mark for its length: both come back when an error passes.
TEST_F(ChainPointQueryTest, ErrorInTheRayTestPassesAfterCleanUp) {
    // The cases cover no side, no side with the ethereal mark, and a right side with the ethereal
    // mark. These are the states the ray test changes for its length.
    const struct {
        SIDE side;
        unsigned char ethereal;
    } cases[] = {{0, 0}, {0, 1}, {RIGHT, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << ", ethereal " << int(c.ethereal));
        RING_header_s* square = unit_square(pool);
        data_of(square)->direction = CCW;
        data_of(square)->material_side = c.side;
        data_of(square)->ethereal = c.ethereal;
        const long live = velte_test::live_pool_count();
        // Makes the location query throw partway through, which checks what it cleans up on the
        // way out.
        velte_test::request_abort(0);
        const double in[2] = {0.5, 0.5};
        EXPECT_THROW(ChainPointLocation(square, in, nullptr), Korvo::Error::Exception);
        // Cancels the pending abort so that it cannot hit the checks or the final query.
        velte_test::cancel_abort();
        // Every pool the failed query created must be gone, and the stamped side and ethereal mark
        // must be restored.
        EXPECT_EQ(velte_test::live_pool_count(), live);
        EXPECT_EQ(data_of(square)->material_side, c.side);
        EXPECT_EQ(data_of(square)->ethereal, c.ethereal);
        // The same square still answers inside once the error has passed, so no state was left
        // behind.
        EXPECT_EQ(ChainPointLocation(square, in, nullptr), CHAIN_LOCATION_INSIDE);
    }
}

// The side a point lies on by shape: inside a counter-clockwise loop is its
// left.
SIDE geometric_side(bool ccw, CHAIN_LOCATION location) {
    // 2 is the side value for a point on the chain, the same value ChainPointSide gives at a
    // vertex.
    if (location == CHAIN_LOCATION_ON) return 2;
    // Inside a CCW loop is LEFT and inside a CW loop RIGHT; outside flips both.
    return (location == CHAIN_LOCATION_INSIDE) == ccw ? LEFT : RIGHT;
}

TEST_F(ChainPointQueryTest, SideAgreesWithLocationAndChainLocation) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-2.6, 2.6);
    for (int trial = 0; trial < 16; ++trial) {
        // The material side alternates every two trials, but the expected side ignores it. So
        // ChainPointSide must depend only on shape and direction.
        const Orientation o{trial % 2 == 0, trial % 4 < 2 ? LEFT : RIGHT, false};
        RING_header_s* chain = make_chain(pool, star(rng, 0, 0, 3 + trial % 6, o.ccw, true, 0.4), true);
        if (CHAIN_has_self_intersections(chain)) continue;
        data_of(chain)->direction = o.ccw ? CCW : CW;
        data_of(chain)->material_side = o.side;
        for (int i = 0; i < 30; ++i) {
            const double p[2] = {u(rng), u(rng)};
            // Skipping points within 0.05 of the chain keeps the triangle below, whose corners lie
            // within 0.015 of the point, clear of the chain.
            if (ChainPointMinDistance(chain, p, nullptr) < 0.05) continue;
            const CHAIN_LOCATION location = ChainPointLocation(chain, p, nullptr);
            EXPECT_EQ(ChainPointSide(chain, p), geometric_side(o.ccw, location)) << trial << " " << p[0] << "," << p[1];
            // A small triangle about the point lies wholly on its side.
            RING_header_s* small = make_chain(
                pool, {L(p[0] + 0.01, p[1]), L(p[0], p[1] + 0.01), L(p[0] - 0.01, p[1] - 0.01)}, true);
            // The location of the whole triangle must match that of its centre point.
            EXPECT_EQ(ChainChainLocation(small, chain, nullptr), location);
        }
        // A vertex of the chain is on it, so its side is 2.
        const double* v = point_of(chain->first);
        EXPECT_EQ(ChainPointSide(chain, v), 2);
    }
    // Open chains answer by the nearest segment.
    RING_header_s* open = make_chain(pool, {P(0, 0), L(2, 0), L(2, 2)}, false);
    // (3, 1) is nearest the upward segment, on its right. (2.5, -0.5) is nearest the corner
    // vertex, and the upward segment decides RIGHT. (1, 0) is on the chain, and (-1, 0), on the
    // tangent line beyond the start, is LEFT.
    struct Case {
        double x, y;
        SIDE expected;
    };
    for (const Case& c : {Case{1, 1, LEFT}, Case{1, -1, RIGHT}, Case{3, 1, RIGHT}, Case{2.5, -0.5, RIGHT},
                          Case{1, 0, 2}, Case{-1, 0, LEFT}}) {
        const double p[2] = {c.x, c.y};
        EXPECT_EQ(ChainPointSide(open, p), c.expected) << c.x << "," << c.y;
    }
}

// ---------------------------------------------------------------------------
// Largest clear circle

TEST_F(ChainPointQueryTest, MinLoopThroughPoint) {
    // The answer is the radius of the circle through P whose centre lies along D from P, grown
    // until it meets a counted chain. A line x = h is met by the circle centred at (h / 2, 0), so
    // the radius is h / 2.
    const Korvo::Math::Point2 origin{0, 0};
    const Korvo::Math::Vector2 east{1, 0};
    // Nothing in the way: the bound, or 1e19 without one.
    const double bound = 2.0;
    // An empty list meets nothing, so without a bound the answer is 1e19.
    EXPECT_EQ(CHAIN_min_loop_through_point(list_of_chains(pool, {}), origin, east, nullptr), 1e19);
    RING_header_s* far_away = make_chain(pool, {P(50, -1), L(50, 1)}, false);
    // The segment at x = 50 would allow a radius near 25, so the bound of 2 is returned.
    EXPECT_EQ(CHAIN_min_loop_through_point(far_away, origin, east, &bound), 2.0);
    // A line across D at distance h: h / 2, unless the side rule passes it over.
    struct Case {
        SIDE side;
        bool upwards;
        double expected;
    };
    const double h = 3.0;
    // An upward line counts when its side is RIGHT, and a downward one when it is LEFT. In both
    // counted cases P lies off the material side; the other two pass the line over with 1e19.
    for (const Case& c : {Case{RIGHT, true, h / 2}, Case{LEFT, true, 1e19}, Case{LEFT, false, h / 2},
                          Case{RIGHT, false, 1e19}}) {
        RING_header_s* across = c.upwards ? make_chain(pool, {P(h, -5), L(h, 5)}, false)
                                          : make_chain(pool, {P(h, 5), L(h, -5)}, false);
        data_of(across)->material_side = c.side;
        EXPECT_DOUBLE_EQ(CHAIN_min_loop_through_point(across, origin, east, nullptr), c.expected)
            << c.side << " " << c.upwards;
    }
    // A list runs its chains in order, each from the last result.
    RING_header_s* near = make_chain(pool, {P(1, -5), L(1, 5)}, false);
    RING_header_s* wall = make_chain(pool, {P(h, -5), L(h, 5)}, false);
    data_of(near)->material_side = data_of(wall)->material_side = RIGHT;
    // The wall alone would give 1.5. Running near after it, from that result, brings the answer
    // down to near's 0.5.
    EXPECT_DOUBLE_EQ(CHAIN_min_loop_through_point(list_of_chains(pool, {wall, near}), origin, east, nullptr), 0.5);
    // An oblique segment whose tangency lies off it: the circle through its
    // nearer end.
    RING_header_s* stub = make_chain(pool, {P(2, 1), L(3, 2)}, false);
    data_of(stub)->material_side = LEFT;
    // With centre (r, 0) and the circle through the nearer end (2, 1): (2 - r)^2 + 1 = r^2, so 5 -
    // 4r = 0 and r = 5/4.
    EXPECT_NEAR(CHAIN_min_loop_through_point(stub, origin, east, nullptr), 5.0 / 4.0, 1e-12);
    // Bad directions.
    MACH__checking_level = 1;
    // With checking level 1, a zero or NaN direction returns 0 and records exactly one
    // invalid-data assertion note.
    for (const Korvo::Math::Vector2& d : {Korvo::Math::Vector2{0, 0}, Korvo::Math::Vector2{NAN, 1}}) {
        stend_test::clear();
        EXPECT_EQ(CHAIN_min_loop_through_point(wall, origin, d, nullptr), 0.0);
        EXPECT_EQ(stend_test::texts(stend_test::Kind::Note),
                  std::vector<std::string>{"Assertion failed: DUE_TO_INVALID_DATA"});
    }
    // A negative or NaN bound is refused in the same way: the answer is 0 and one note is
    // recorded.
    for (double bad : {-1.0, double(NAN)}) {
        stend_test::clear();
        EXPECT_EQ(CHAIN_min_loop_through_point(wall, origin, east, &bad), 0.0);
        EXPECT_EQ(stend_test::texts(stend_test::Kind::Note).size(), 1u);
    }
}

TEST_F(ChainPointQueryTest, MinLoopThroughPointAgainstArcs) {
    // A circle of radius 2 about (5, 0) facing P: the circle through P
    // touching it from outside has radius 1.5.
    const Korvo::Math::Point2 origin{0, 0};
    const Korvo::Math::Vector2 east{1, 0};
    for (SIDE side : {SIDE(RIGHT), SIDE(LEFT)}) {
        // A full circle of radius 2 about (5, 0). The test circle's centre (r, 0) is then 5 - r
        // from it, which must equal r + 2, so r = 1.5. Both material sides give that answer.
        RING_header_s* circle =
            make_chain(pool, {L(3, 0), A(7, 0, 5, 0, CCW), A(3, 0, 5, 0, CCW)}, true);
        data_of(circle)->material_side = side;
        const double r = CHAIN_min_loop_through_point(circle, origin, east, nullptr);
        EXPECT_NEAR(r, 1.5, 1e-12) << side;
    }
}

// ---------------------------------------------------------------------------
// Lists

TEST_F(ChainPointQueryTest, ChainStartingNearestPoint) {
    RING_header_s* a = make_chain(pool, {P(0, 0), L(1, 0)}, false);
    RING_header_s* b = make_chain(pool, {P(5, 0), L(6, 0)}, false);
    RING_header_s* c = make_chain(pool, {P(5, 0), L(5, 1)}, false);
    RING_header_s* list = list_of_chains(pool, {a, b, c});
    // b and c both start at (5, 0), equally near the point, and the earlier one, b, is returned.
    // The point's third component does not change the choice.
    EXPECT_EQ(CHAIN_find_chain_starting_nearest_point(list, {4, 0.5, 7}), list->first->next);
    // a starts 0.9 from (0.9, 0, 0), against 4.1 for b and c, so the first list node is returned.
    EXPECT_EQ(CHAIN_find_chain_starting_nearest_point(list, {0.9, 0, 0}), list->first);
    RING_header_s* one = list_of_chains(pool, {b});
    // A one-chain list returns its only node however far away that chain starts.
    EXPECT_EQ(CHAIN_find_chain_starting_nearest_point(one, {0, 0, 0}), one->first);
    // A chain passed in place of a list, and an empty list, both give null.
    EXPECT_EQ(CHAIN_find_chain_starting_nearest_point(a, {0, 0, 0}), nullptr);
    EXPECT_EQ(CHAIN_find_chain_starting_nearest_point(list_of_chains(pool, {}), {0, 0, 0}), nullptr);
}

TEST_F(ChainPointQueryTest, UpdatingAFigureEightListKeepsBothCrossingRecords) {
    // (0,0) -> (2,2) -> (2,0) -> (0,2) -> back: segments 1 and 3 cross at (1, 1).
    RING_header_s* eight = make_chain(pool, {L(0, 0), L(2, 2), L(2, 0), L(0, 2)}, true);
    // ChainIntersection fills this list. Its first node's subring holds the chain's start and the
    // two records of the crossing.
    RING_header_s* list = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
    ChainIntersection(eight, list);
    RING_header_s* places = RING_ask_node_subring(list->first);
    std::vector<POINT_ON_CHAIN_s*> before;
    // The loop stops on the record count, so it does not depend on where the subring's next
    // pointer leads after the last record.
    for (RING_node_s* n = places->first; before.size() < size_t(places->count); n = n->next)
        before.push_back(static_cast<POINT_ON_CHAIN_s*>(n->main_data));
    ASSERT_EQ(before.size(), 3u);  // the start, and (1, 1) at 0.5 and at 2.5
    // Parameters count whole segments: 0.5 is halfway along segment 1, and 2.5 halfway along
    // segment 3.
    EXPECT_DOUBLE_EQ(before[1]->parameter, 0.5);
    EXPECT_DOUBLE_EQ(before[2]->parameter, 2.5);
    // at is a copy, so the update receives the place as it was before the split, while before[1]
    // itself is rewritten by the call.
    const POINT_ON_CHAIN_s at = *before[1];
    // Splitting segment 1 at (1, 1) adds a vertex, which shifts every later segment's number by
    // one.
    RING_node_s* vertex = ChainInsertVertex(eight, at.node, at.point);
    ASSERT_TRUE(vertex);
    ASSERT_EQ(eight->count, 5);
    CHAIN_update_ptonchain_in_intpoint_list(list, &at, vertex);
    // The crossing on the split becomes parameter 1.0 at the new vertex, with inside 0. The later
    // record moves from 2.5 to 3.5 and now points at the fifth node, with inside 1.
    EXPECT_DOUBLE_EQ(before[0]->parameter, 0.0);
    EXPECT_DOUBLE_EQ(before[1]->parameter, 1.0);
    EXPECT_EQ(before[1]->node, vertex);
    EXPECT_EQ(before[1]->inside, 0);
    EXPECT_DOUBLE_EQ(before[2]->parameter, 3.5);
    EXPECT_EQ(before[2]->node, nth(eight, 4));
    EXPECT_EQ(before[2]->inside, 1);
    // Every renumbered record must still evaluate back to its own point on the changed chain.
    for (POINT_ON_CHAIN_s* place : before) {
        Korvo::Math::Point2 p;
        ASSERT_TRUE(ChainGetParamPoint(eight, place->parameter, &p));
        EXPECT_NEAR(p.x, place->point[0], 1e-12);
        EXPECT_NEAR(p.y, place->point[1], 1e-12);
    }
    // Places on the first half and the second half of a split segment.
    RING_header_s* line = make_chain(pool, {P(0, 0), L(4, 0), L(4, 4)}, false);
    RING_header_s* line_list = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
    // Holds three places on the first segment and one on the second. They are inserted into
    // line_list by address, so they stay in this array for the rest of the test.
    POINT_ON_CHAIN_s q[4];
    const double xs[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        const double x[2] = {xs[i], 0};
        PointOnChainCreate(line, nth(line, 1), 1, x, &q[i]);
        InsertIntersectionPoint(&q[i], line_list);
    }
    const double up[2] = {4, 1};
    PointOnChainCreate(line, nth(line, 2), 2, up, &q[3]);
    InsertIntersectionPoint(&q[3], line_list);
    // Splits the first segment at (2, 0), where the second place lies.
    RING_node_s* middle = ChainInsertVertex(line, q[1].node, q[1].point);
    CHAIN_update_ptonchain_in_intpoint_list(line_list, &q[1], middle);
    std::vector<double> parameters;
    RING_header_s* sub = RING_ask_node_subring(line_list->first);
    RING_node_s* n = sub->first;
    for (int i = 0; i < sub->count; ++i, n = n->next)
        parameters.push_back(static_cast<POINT_ON_CHAIN_s*>(n->main_data)->parameter);
    // After the split at x = 2, (1, 0) is halfway along the new first segment (0.5), and (2, 0) is
    // the new vertex (1.0). (3, 0) is halfway along the second (1.5), and (4, 1) is a quarter of
    // the way up the 4-long third segment (2.25).
    EXPECT_EQ(parameters, (std::vector<double>{0.5, 1.0, 1.5, 2.25}));
}

}  // namespace
