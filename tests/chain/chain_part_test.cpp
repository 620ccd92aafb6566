// Places and parts of chains, and the copy of a vertex's application data.
#include "chain/chain_query_fixture.h"

#include <merrow1/chain_part.h>
#include <merrow1/chain_source.h>
#include <pellam/testing.h>

#include "chain/chain_part_nodes.h"

#include <cmath>
#include <cstring>

using namespace chain_query_test;

namespace {

class ChainPart : public PoolTest {};

// A place's parameter is the index of its segment's start vertex plus the fraction along it. In
// "inside the first segment", node 1 with k 1 and the point (0.25, 0) lie a quarter along
// (0,0)→(1,0), giving 0.25 on node 1. A point on a vertex is reported at the end of the segment
// that vertex closes: in "start of a segment", (1,1) with node 3 comes back on node 2 at 2.0. The
// closing segment (0,1)→(0,0) belongs to node 0, so its midpoint is 3.5 on node 0.
TEST_F(ChainPart, PlacesOnAClosedSquare) {
    RING_header_s* square = unit_square(pool);  // vertices (0,0) (1,0) (1,1) (0,1)
    struct Case {
        const char* name;
        int node;  // the node given (index from the first)
        int k;
        double x, y;
        double parameter;
        int at_node;  // the node of the place
        int inside;
    } cases[] = {
        {"inside the first segment", 1, 1, 0.25, 0.0, 0.25, 1, 1},
        {"inside, segment found by the walk", 2, 0, 1.0, 0.5, 1.5, 2, 1},
        {"end of segment 2", 2, 2, 1.0, 1.0, 2.0, 2, 0},
        {"end of the 4th segment is the start: 0.0", 0, 4, 0.0, 0.0, 0.0, 0, 0},
        {"start of a segment is the previous vertex", 3, 3, 1.0, 1.0, 2.0, 2, 0},
        {"closing segment found by the walk", 0, 0, 0.0, 0.5, 3.5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POINT_ON_CHAIN_s place{};
        const double point[2] = {c.x, c.y};
        // Each case must be accepted. The chain field is checked as well, since a place records
        // the chain it lies on.
        ASSERT_EQ(PointOnChainCreate(square, nth(square, c.node), c.k, point, &place), 1);
        EXPECT_NEAR(place.parameter, c.parameter, 1e-15);
        EXPECT_EQ(place.node, nth(square, c.at_node));
        EXPECT_EQ(place.inside, c.inside);
        EXPECT_EQ(place.chain, square);
    }
}

TEST_F(ChainPart, FractionsNearTheEndsSnapOnlyAtTheVertexPoint) {
    RING_header_s* open = make_chain(pool, {P(0, 0), L(1, 0), L(2, 0)}, false);
    POINT_ON_CHAIN_s place{};
    const double near_start[2] = {1e-9, 0.0};
    // PointOnChainCreate1 takes the fraction directly. With fraction 1e-9, the point (1e-9, 0) is
    // only 1e-9 from vertex 0 and snaps to it, giving parameter 0 on the first node. With the same
    // fraction, the point (1e-9, 1e-6) below is about 1e-6 away and stays inside at 1 + 1e-9. The
    // snap therefore follows the point's distance, not the fraction.
    PointOnChainCreate1(open, nth(open, 1), 1, 1e-9, near_start, &place);
    EXPECT_EQ(place.inside, 0);
    EXPECT_EQ(place.node, open->first);
    EXPECT_EQ(place.parameter, 0.0);
    // The same fraction at a point away from the vertex stays inside.
    const double off[2] = {1e-9, 1e-6};
    PointOnChainCreate1(open, nth(open, 2), 2, 1e-9, off, &place);
    EXPECT_EQ(place.inside, 1);
    EXPECT_NEAR(place.parameter, 1.0 + 1e-9, 1e-15);
    // The start of an open chain.
    const double any[2] = {5, 5};
    // With k 0 on the first node of an open chain, the given point (5,5) and fraction 0.5 are
    // ignored. The place takes the first vertex's point and parameter 0.
    PointOnChainCreate1(open, open->first, 0, 0.5, any, &place);
    EXPECT_EQ(place.point[0], 0.0);
    EXPECT_EQ(place.parameter, 0.0);
    // A node not in the chain.
    RING_header_s* other = make_chain(pool, {P(0, 0), L(1, 0)}, false);
    // A node taken from another chain, and a null chain, are both refused with 0.
    EXPECT_EQ(PointOnChainCreate(open, nth(other, 1), 0, any, &place), 0);
    EXPECT_EQ(PointOnChainCreate(nullptr, nth(other, 1), 0, any, &place), 0);
}

TEST_F(ChainPart, EqualityAndSnapping) {
    RING_header_s* square = unit_square(pool);
    POINT_ON_CHAIN_s a{}, b{};
    const double p[2] = {0.5, 0.0};
    PointOnChainCreate(square, nth(square, 1), 1, p, &a);
    b = a;
    // PointOnChainEq accepts a 1e-9 shift of the point but not a total shift of about 1.01e-7, so
    // its tolerance lies between the two.
    b.point[0] += 1e-9;
    EXPECT_TRUE(PointOnChainEq(&a, &b));
    b.point[0] += 1e-7;
    EXPECT_FALSE(PointOnChainEq(&a, &b));
    // An exact half rounds down, to the previous vertex.
    POINT_ON_CHAIN_s half = a;
    // The place at 0.5 is exactly 0.5 from both ends of its segment, within 0.6 of each. The tie
    // goes to the first node at parameter 0.
    PointOnChainSnapToVertex(&half, 0.6);
    EXPECT_EQ(half.inside, 0);
    EXPECT_EQ(half.node, square->first);
    EXPECT_EQ(half.parameter, 0.0);
    const double q[2] = {1.0, 0.9};
    POINT_ON_CHAIN_s up{};
    // (1, 0.9) lies on segment 2 at 1.9, 0.1 short of vertex (1,1). Tolerance 0.05 leaves it
    // inside, while 0.2 moves it onto node 2 at parameter 2.0.
    PointOnChainCreate(square, nth(square, 2), 2, q, &up);
    PointOnChainSnapToVertex(&up, 0.05);
    EXPECT_EQ(up.inside, 1);  // 0.1 away: too far
    PointOnChainSnapToVertex(&up, 0.2);
    EXPECT_EQ(up.inside, 0);
    EXPECT_EQ(up.node, nth(square, 2));
    EXPECT_EQ(up.parameter, 2.0);
}

// PointOnChainCreate's result is dropped here, so a refused place shows only through its fields,
// which start zeroed.
POINT_ON_CHAIN_s place_at(RING_header_s* chain, int node, int k, double x, double y) {
    POINT_ON_CHAIN_s place{};
    const double p[2] = {x, y};
    PointOnChainCreate(chain, nth(chain, node), k, p, &place);
    return place;
}

TEST_F(ChainPart, PartThroughTheStartOfAClosedChain) {
    RING_header_s* square = unit_square(pool);
    // The start lies on the closing segment at 3.5 and the end on the first segment at 0.5, so the
    // part crosses the start of the closed chain.
    POINT_ON_CHAIN_s start = place_at(square, 0, 4, 0.0, 0.5);  // 3.5
    POINT_ON_CHAIN_s end = place_at(square, 1, 1, 0.5, 0.0);    // 0.5
    ASSERT_DOUBLE_EQ(start.parameter, 3.5);
    PART_OF_CHAIN_s part{};
    ASSERT_EQ(CreatePartOfChain(&part, &start, &end), 1);
    // CreatePartOfChain writes into the end record it is given. Its parameter 0.5 is raised by the
    // segment count 4 to 4.5, so it follows the start, and the length is 4.5 - 3.5 = 1.
    EXPECT_DOUBLE_EQ(end.parameter, 4.5);
    EXPECT_DOUBLE_EQ(CHAIN_length_of_part_of_chain(&part), 1.0);

    RING_header_s* open = make_chain(pool, {P(0, 0), L(1, 0), L(1, 1), L(0, 1)}, false);
    POINT_ON_CHAIN_s s = place_at(open, 3, 3, 0.5, 1.0), e = place_at(open, 1, 1, 0.5, 0.0);
    // An open chain has no wrap, so a start at 2.5 with an end at 0.5 is refused, as are places on
    // two different chains.
    EXPECT_EQ(CreatePartOfChain(&part, &s, &e), 0);
    POINT_ON_CHAIN_s elsewhere = place_at(square, 1, 1, 0.5, 0.0);
    EXPECT_EQ(CreatePartOfChain(&part, &s, &elsewhere), 0);
}

TEST_F(ChainPart, LengthsOfParts) {
    RING_header_s* square = unit_square(pool);
    struct Case {
        const char* name;
        POINT_ON_CHAIN_s start, end;
        double length;
    } cases[] = {
        {"within one segment", place_at(square, 1, 1, 0.25, 0), place_at(square, 1, 1, 0.75, 0), 0.5},
        {"vertex to vertex", place_at(square, 1, 1, 1, 0), place_at(square, 3, 3, 0, 1), 2.0},
        {"inside to vertex", place_at(square, 1, 1, 0.5, 0), place_at(square, 2, 2, 1, 1), 1.5},
        {"vertex to start point", place_at(square, 2, 2, 1, 1), place_at(square, 0, 4, 0, 0), 2.0},
        {"all the way round", place_at(square, 1, 1, 0.5, 0), place_at(square, 1, 1, 0.25, 0), 3.75},
    };
    // On the unit square a length equals the parameter difference. "All the way round" runs from
    // 0.5 past the start to 0.25: 4 - 0.5 + 0.25 = 3.75. "Vertex to start point" runs from 2 to
    // the place at 0, taken as 4, for a length of 2.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        PART_OF_CHAIN_s part{};
        ASSERT_EQ(CreatePartOfChain(&part, &c.start, &c.end), 1);
        EXPECT_NEAR(CHAIN_length_of_part_of_chain(&part), c.length, 1e-15);
    }
    // Inside places a hair's fraction before their segment's end, on a square
    // of side 1e4 where that fraction is still 5e-5 away from the vertex:
    // the part starts on the place's own segment.  The parameter may even
    // have rounded to the whole number.
    RING_header_s* big = make_chain(pool, {L(0, 0), L(1e4, 0), L(1e4, 1e4), L(0, 1e4)}, true);
    // Builds places on the big square from an explicit fraction, passed straight to
    // PointOnChainCreate1.
    auto inside_at = [&](int node, int k, double t, double x, double y) {
        POINT_ON_CHAIN_s place{};
        const double p[2] = {x, y};
        PointOnChainCreate1(big, nth(big, node), k, t, p, &place);
        return place;
    };
    struct Near {
        const char* name;
        POINT_ON_CHAIN_s start, end;
        double length;
    } near_ends[] = {
        {"start just before the start point", inside_at(0, 4, 1 - 5e-9, 0, 5e-5), place_at(big, 2, 2, 1e4, 5e3),
         15000.00005},
        {"start whose parameter rounded up to 4", inside_at(0, 4, 1 - 0x1p-53, 0, 5e-5), place_at(big, 2, 2, 1e4, 5e3),
         15000.00005},
        {"end just before a vertex", place_at(big, 1, 1, 5e3, 0), inside_at(2, 2, 1 - 5e-9, 1e4, 1e4 - 5e-5),
         14999.99995},
        {"end whose parameter rounded down to 1", place_at(big, 1, 1, 5e3, 0), inside_at(2, 2, 0x1p-60, 1e4, 5e-5),
         5000.00005},
    };
    // In the first case, the start is 5e-5 before (0,0) on the closing segment and the end is at
    // 1.5, so the length is 5e-5 + 10000 + 5000. In the second, 3 + (1 - 2^-53) rounds to 4.0
    // because doubles just below 4 are 2^-51 apart; the place is still inside, so the length must
    // not change. In the last, 1 + 2^-60 rounds to 1 while the point lies 5e-5 into segment 2,
    // giving 5000 + 5e-5.
    for (Near& c : near_ends) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.start.inside && c.end.inside);  // none snapped to its vertex
        PART_OF_CHAIN_s part{};
        ASSERT_EQ(CreatePartOfChain(&part, &c.start, &c.end), 1);
        // The tolerance is 1e-9 rather than 1e-15 because these lengths are near 15000, where
        // neighbouring doubles are about 1.8e-12 apart.
        EXPECT_NEAR(CHAIN_length_of_part_of_chain(&part), c.length, 1e-9);
    }
    // Along an arc: a quarter of the half circle from its start.
    RING_header_s* half = make_chain(pool, {P(1, 0), A(-1, 0, 0, 0, CCW)}, false);
    const double s2 = std::sqrt(0.5);
    // The expected length puts the arc on the unit circle about the origin. From (1,0) to (√0.5,
    // √0.5) it spans 45 degrees, a length of π/4 = atan(1).
    POINT_ON_CHAIN_s s = place_at(half, 0, 0, 1, 0), e = place_at(half, 1, 1, s2, s2);
    PART_OF_CHAIN_s part{};
    ASSERT_EQ(CreatePartOfChain(&part, &s, &e), 1);
    EXPECT_NEAR(CHAIN_length_of_part_of_chain(&part), std::atan(1.0), 1e-12);
}

TEST_F(ChainPart, RecordsSharedBetweenPartsStayValid) {
    // A closed square split at three places: neighbouring parts share their
    // boundary records, and the last part ends on the first part's start.
    RING_header_s* square = unit_square(pool);
    // p0 starts a and ends c, while p1 and p2 each end one part and start the next.
    POINT_ON_CHAIN_s p0 = place_at(square, 1, 1, 0.5, 0);  // 0.5
    POINT_ON_CHAIN_s p1 = place_at(square, 2, 2, 1, 1);    // vertex 2
    POINT_ON_CHAIN_s p2 = place_at(square, 3, 3, 0, 1);    // vertex 3
    PART_OF_CHAIN_s a{}, b{}, c{};
    ASSERT_EQ(CreatePartOfChain(&a, &p0, &p1), 1);
    ASSERT_EQ(CreatePartOfChain(&b, &p1, &p2), 1);
    ASSERT_EQ(CreatePartOfChain(&c, &p2, &p0), 1);
    // c runs from vertex 3 past the chain's start to 0.5, giving 1 + 0.5. a is measured only after
    // c has been made on p0 as its end, and it must still give 1.5.
    EXPECT_DOUBLE_EQ(CHAIN_length_of_part_of_chain(&a), 1.5);
    EXPECT_DOUBLE_EQ(CHAIN_length_of_part_of_chain(&b), 1.0);
    EXPECT_DOUBLE_EQ(CHAIN_length_of_part_of_chain(&c), 1.5);
    // Making a part again does not move its start twice.
    ASSERT_EQ(CreatePartOfChain(&b, &p1, &p2), 1);
    EXPECT_DOUBLE_EQ(CHAIN_length_of_part_of_chain(&b), 1.0);
    EXPECT_DOUBLE_EQ(CHAIN_length_of_part_of_chain(&a), 1.5);

    // Reusing a part record: the records it pointed at before are not touched.
    POINT_ON_CHAIN_s shared_end = place_at(square, 1, 1, 0.25, 0);  // 0.25
    POINT_ON_CHAIN_s s = place_at(square, 2, 2, 1, 0.5);            // 1.5
    PART_OF_CHAIN_s reused{};
    POINT_ON_CHAIN_s before = place_at(square, 1, 1, 0.1, 0);
    // reused first spans 0.1 to 0.25. After it is rebuilt over 1.5 to 2.5, its old end record must
    // read just as it did after the first build.
    ASSERT_EQ(CreatePartOfChain(&reused, &before, &shared_end), 1);
    const POINT_ON_CHAIN_s kept = shared_end;
    POINT_ON_CHAIN_s t = place_at(square, 3, 3, 0.5, 1);  // 2.5
    ASSERT_EQ(CreatePartOfChain(&reused, &s, &t), 1);
    EXPECT_EQ(shared_end.parameter, kept.parameter);
    EXPECT_EQ(shared_end.node, kept.node);
}

TEST_F(ChainPart, PartToChainCopiesTheVerticesBetweenItsPlaces) {
    RING_header_s* square = unit_square(pool);
    // Both fields are set on the source so the copy's handling of each can be checked below.
    data_of(square)->direction = CCW;
    data_of(square)->material_side = LEFT;
    // The part runs from 3.5 on the closing segment to 1.5 on segment 2, passing vertices 0 and 1.
    POINT_ON_CHAIN_s s = place_at(square, 0, 4, 0.0, 0.5), e = place_at(square, 2, 2, 1.0, 0.5);
    PART_OF_CHAIN_s part{};
    ASSERT_EQ(CreatePartOfChain(&part, &s, &e), 1);
    // An empty chain with no coordinate system, made in the same pool, filled by
    // PartOfChainToChain and deleted at the end.
    RING_header_s* out = CHAIN_create_from_csys(nullptr, pool);
    ASSERT_EQ(PartOfChainToChain(&part, out), 1);
    // The copy starts at the start place, takes vertices 0 and 1 in order and ends at the end
    // place.
    const double expected[][2] = {{0, 0.5}, {0, 0}, {1, 0}, {1, 0.5}};
    ASSERT_EQ(out->count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(point_of(nth(out, i))[0], expected[i][0]);
        EXPECT_DOUBLE_EQ(point_of(nth(out, i))[1], expected[i][1]);
    }
    // The first vertex becomes a point segment and the last keeps its line type. The direction is
    // cleared to 0, the material side is carried and the result is open.
    EXPECT_EQ(CHAIN_seg_ask_type(out->first), SEG_POINT);
    EXPECT_EQ(CHAIN_seg_ask_type(out->last), SEG_LINE);
    EXPECT_EQ(data_of(out)->direction, 0);
    EXPECT_EQ(data_of(out)->material_side, LEFT);
    EXPECT_FALSE(closed(out));
    RING_delete(out);
}

TEST_F(ChainPart, DistancesFromAPointToAPart) {
    RING_header_s* square = unit_square(pool);
    // The part runs from 0.5 to 1.5: from (0.5,0) to (1,0), then up to (1,0.5).
    POINT_ON_CHAIN_s s = place_at(square, 1, 1, 0.5, 0), e = place_at(square, 2, 2, 1.0, 0.5);
    PART_OF_CHAIN_s part{};
    ASSERT_EQ(CreatePartOfChain(&part, &s, &e), 1);
    const double p[2] = {0.0, 1.0};
    POINT_ON_CHAIN_s at{};
    // The start (0.5,0) and the end (1,0.5) are both hypot(0.5, 1) from (0,1); the start, at 0.5,
    // is the place reported. The farthest point is vertex (1,0) at hypot(1, 1), returned as a
    // place on a vertex rather than inside.
    EXPECT_NEAR(PartOfChainPointMinDis(&part, p, &at), std::hypot(0.5, 1.0), 1e-15);
    EXPECT_DOUBLE_EQ(at.point[0], 0.5);
    EXPECT_DOUBLE_EQ(at.parameter, 0.5);
    EXPECT_NEAR(PartOfChainPointMaxDis(&part, p, &at), std::hypot(1.0, 1.0), 1e-15);
    EXPECT_DOUBLE_EQ(at.point[0], 1.0);
    EXPECT_DOUBLE_EQ(at.point[1], 0.0);
    EXPECT_EQ(at.inside, 0);
}

TEST_F(ChainPart, ParameterPointsAndTheirBounds) {
    // A line of length 2 from (0,0) to (2,0), then a quarter arc of radius 2 about the origin to
    // (0,2). Parameter 0.25 is a quarter of the line, (0.5,0); 1.5 is half the arc, (√2, √2).
    RING_header_s* open = make_chain(pool, {P(0, 0), L(2, 0), A(0, 2, 0, 0, CCW)}, false);
    RING_header_s* square = unit_square(pool);
    struct Case {
        const char* name;
        RING_header_s* chain;
        double parameter;
        bool ok;
        double x, y;
    } cases[] = {
        {"open start", open, 0.0, true, 0, 0},
        {"open along a line", open, 0.25, true, 0.5, 0},
        {"open at its end", open, 2.0, true, 0, 2},
        {"open beyond its end", open, 2.5, false, 0, 0},
        {"negative", open, -0.1, false, 0, 0},
        {"arc midpoint", open, 1.5, true, std::sqrt(2.0), std::sqrt(2.0)},
        {"closed at the segment count", square, 4.0, true, 0, 0},
        {"closed along the closing segment", square, 3.5, true, 0, 0.5},
        {"closed beyond", square, 4.0001, false, 0, 0},
    };
    // A closed chain accepts parameters up to its segment count, so 4.0 on the square gives (0,0)
    // again. An open chain stops at count - 1, and negative parameters fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // out starts at (-1,-1) and is compared only where the call succeeds.
        Korvo::Math::Point2 out{-1, -1};
        EXPECT_EQ(ChainGetParamPoint(c.chain, c.parameter, &out), c.ok);
        if (!c.ok) continue;
        EXPECT_NEAR(out.x, c.x, 1e-12);
        EXPECT_NEAR(out.y, c.y, 1e-12);
    }
    Korvo::Math::Point2 out{};
    // A chain of a single point accepts only parameter 0.
    EXPECT_TRUE(ChainGetParamPoint(make_chain(pool, {P(3, 4)}, false), 0.0, &out));
    EXPECT_FALSE(ChainGetParamPoint(make_chain(pool, {P(3, 4)}, false), 0.5, &out));
}

// The point at a parameter found from a part's start node is the point the
// walk from the chain's first vertex finds, to the bit: from starts at every
// vertex and inside every segment (the closing one and its arc included), to
// parameters before and after the start, at vertices, a hair off them and
// inside segments, at both sides of the wrap of the closed chain and off the
// chain.
TEST_F(ChainPart, ParameterPointsFromAPartStartMatchTheWalkFromTheFirstVertex) {
    const std::vector<chain_builders::V> vertices = {A(0, 0, 0, 1.5, CCW), L(3, 0), A(4, 1, 3, 1, CCW), L(4, 3),
                                                     L(0, 3)};
    // The asked parameters include values a hair off whole numbers, the closed chain's count 5 and
    // just past it, and two negatives, one of them -1e-300.
    const double asked[] = {0.0,   1e-11, 0.5, 1 - 1e-11, 1.0, 1 + 1e-11, 2.3,       2.75,   3.0,    4 - 1e-11,
                            4.0,   4.5,   4.9, 5 - 1e-11, 5.0, 5 + 1e-9,  -1e-300,   -0.5};
    // Some starts sit just short of a segment's end, such as 3.999 and 4.9999. Starts above the
    // open chain's 4 segments are skipped below.
    const double starts[] = {0.0, 0.3, 1.0, 1.7, 2.0, 2.5, 3.0, 3.999, 4.0, 4.25, 4.5, 4.9999};
    const double spans[] = {0.1, 0.5, 1.0, 2.6, 4.8};
    for (const bool closed_chain : {true, false}) {
        RING_header_s* chain = make_chain(pool, vertices, closed_chain);
        const int count = chain->count;
        const int segments = closed_chain ? count : count - 1;
        // The place at a parameter as the split makes it: on the node of its
        // segment, at the segment's end for a whole parameter.
        auto place_at = [&](double parameter, POINT_ON_CHAIN_s* place) {
            Korvo::Math::Point2 p{};
            if (!ChainGetParamPoint(chain, parameter, &p)) return false;
            const double xy[2] = {p.x, p.y};
            // For example, 2.3 gives whole 2 and t 0.3, so the place is on node 3 with k 3 and
            // fraction 0.3. A whole parameter such as 3.0 gives node 3, k 3 and fraction 1, the
            // end of segment 3.
            const int whole = static_cast<int>(std::floor(parameter));
            const double t = parameter - whole;
            // On an open chain, 0 is the first vertex itself, placed with k 0.
            if (parameter == 0.0 && !closed_chain) return PointOnChainCreate1(chain, chain->first, 0, 0.0, xy, place) == 1;
            const int k = t == 0.0 ? whole : whole + 1;
            const double fraction = t == 0.0 ? 1.0 : t;
            // On a closed chain, 0 is taken as the end of the closing segment: k 5, node 5 % 5 =
            // 0, fraction 1.
            const int k_on_chain = parameter == 0.0 ? count : k;
            return PointOnChainCreate1(chain, nth(chain, k_on_chain % count), k_on_chain, fraction, xy, place) == 1;
        };
        for (const double from : starts) {
            if (from > segments) continue;
            for (const double span : spans) {
                double to = from + span;
                // On the closed chain an end past the count wraps, so 4.5 + 2.6 = 7.1 becomes 2.1.
                // On the open chain an end past the last segment is clamped to 4.
                if (closed_chain && to >= count) to -= count;
                if (!closed_chain && to > segments) to = segments;
                SCOPED_TRACE(::testing::Message() << (closed_chain ? "closed" : "open") << " part " << from << " -> "
                                                  << to);
                POINT_ON_CHAIN_s start{}, end{};
                ASSERT_TRUE(place_at(from, &start));
                ASSERT_TRUE(place_at(to, &end));
                PART_OF_CHAIN_s part{};
                // Pairs that CreatePartOfChain refuses are skipped rather than counted as
                // failures.
                if (!CreatePartOfChain(&part, &start, &end)) continue;
                for (const double parameter : asked) {
                    SCOPED_TRACE(parameter);
                    Korvo::Math::Point2 walked{-7, -7}, found{-7, -7};
                    const bool walked_ok = ChainGetParamPoint(chain, parameter, &walked);
                    // part_param_point must fail exactly where the walk fails. Otherwise memcmp
                    // compares every byte of the two Point2 values, so no tolerance is allowed.
                    ASSERT_EQ(merrow1::part_param_point(&part, parameter, &found), walked_ok);
                    if (walked_ok) {
                        EXPECT_EQ(std::memcmp(&walked, &found, sizeof walked), 0);
                    }
                }
            }
        }
    }
}

TEST_F(ChainPart, DirectionsOfAList) {
    RING_header_s* list = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
    RING_header_s* ccw = unit_square(pool);
    // The same unit square corners, visited in the reverse order.
    RING_header_s* cw = make_chain(pool, {L(0, 0), L(0, 1), L(1, 1), L(1, 0)}, true);
    // The first chain goes in with a null position and the second after the list's last entry, so
    // the list holds both in order.
    RING_insert_after(list, nullptr, ccw);
    RING_insert_after(list, list->last, cw);
    // ChainsDirection writes each listed chain's direction into that chain's data.
    ChainsDirection(list);
    EXPECT_EQ(data_of(ccw)->direction, CCW);
    EXPECT_EQ(data_of(cw)->direction, CW);
    RING_delete(list);
}

// Vertex application data: owned records are duplicated, shared ones
// referenced, so deleting both chains frees every record once.
TEST_F(ChainPart, VertexAppCopyDuplicatesOwnedAndSharesTheRest) {
    // Clears the recorded calls so that only the call made by the copy below is counted.
    pellam_test::clear();
    // The target chain is built in this separate pool, apart from the source.
    CMEM_pool_s* other = CMEM_private_create_pool(0, "other", __LINE__, __FILE__);
    RING_header_s* source = make_chain(pool, {P(0, 0), L(1, 0)}, false);
    RING_header_s* target = make_chain(other, {P(5, 5), L(6, 5), L(7, 5)}, false);
    RING_node_s* from = source->last;
    RING_node_s* to = nth(target, 1);
    // The link and segment records are pool allocations. shared is a local int stored under two
    // numeric keys.
    auto* link = CMEM_NEW(pool, CHAIN_source_chain_source_vertex_s);
    *link = {source, source->first, true};
    auto* segment = CMEM_NEW(pool, CHAIN_source_segment_s);
    *segment = {source, from};
    int shared = 0;
    APP_DATA__add_data(&from->app_data, link, APP_DATA_SOURCE_VERTEX, pool);
    APP_DATA__add_data(&from->app_data, segment, APP_DATA_SOURCE_SEGMENT, pool);
    APP_DATA__add_data(&from->app_data, &shared, 131, pool);
    APP_DATA__add_data(&from->app_data, &shared, 237, pool);
    // The values 5 at bit 4 and 3 at bit 7 come back below as the geometry and source geometry
    // types. Bits 2, 11, 28 and 13 are set as well.
    record_of(from)->flags |= (0x5u << 4) | (0x3u << 7) | (1u << 2) | (1u << 11) | (1u << 28) | (1u << 13);
    record_of(from)->source_surface = 42;

    // Copies from the last vertex of the two-vertex source onto the middle vertex of the target.
    ASSERT_EQ(ChainVertexAppCopy(from, target, to), 1);
    auto* copied_link = static_cast<CHAIN_source_chain_source_vertex_s*>(APP_DATA__ask_app_data(to->app_data, 17));
    ASSERT_NE(copied_link, nullptr);
    // The link comes back as a new record with the same vertex and mark. The segment record is
    // likewise not the same pointer, while both shared keys still point at the local int.
    EXPECT_NE(copied_link, link);
    EXPECT_EQ(copied_link->source_vertex, source->first);
    EXPECT_TRUE(copied_link->mark);
    EXPECT_NE(APP_DATA__ask_app_data(to->app_data, 20), segment);
    EXPECT_EQ(APP_DATA__ask_app_data(to->app_data, 131), &shared);
    EXPECT_EQ(APP_DATA__ask_app_data(to->app_data, 237), &shared);
    EXPECT_EQ(CHAIN_seg_ask_geom_type(to), 5);
    EXPECT_EQ(CHAIN_seg_ask_source_geom_type(to), 3);
    EXPECT_EQ(CHAIN_seg_ask_source_surface(to), 42);
    const unsigned int flags = record_of(to)->flags;
    // The target gains bit 10, keeps bits 11 and 28 and loses bit 13.
    EXPECT_TRUE(flags & (1u << 10));  // inherited source
    EXPECT_TRUE(flags & (1u << 11));
    EXPECT_TRUE(flags & (1u << 28));
    EXPECT_FALSE(flags & (1u << 13));  // not carried
    EXPECT_EQ(CHAIN_seg_ask_type(to), SEG_LINE);
    // The copy makes exactly one recorded call, interpolate_vertex_app_data, with the target's
    // first and last nodes.
    ASSERT_EQ(pellam_test::calls().size(), 1u);
    EXPECT_EQ(pellam_test::calls()[0].op, "interpolate_vertex_app_data");
    EXPECT_EQ(pellam_test::calls()[0].nodes[0], target->first);
    EXPECT_EQ(pellam_test::calls()[0].nodes[1], target->last);

    // A shared host segment record: referenced, with only the geometry type.
    int host_record = 0;
    RING_node_s* to2 = target->last;
    // With key 74 added to the source, the next copy references that record. It keeps geometry
    // type 5 but gives source geometry type 0 and leaves bit 10 clear.
    APP_DATA__add_data(&from->app_data, &host_record, 74, pool);
    ChainVertexAppCopy(from, target, to2);
    EXPECT_EQ(APP_DATA__ask_app_data(to2->app_data, 74), &host_record);
    EXPECT_EQ(CHAIN_seg_ask_geom_type(to2), 5);
    EXPECT_EQ(CHAIN_seg_ask_source_geom_type(to2), 0);
    EXPECT_FALSE(record_of(to2)->flags & (1u << 10));

    // Each chain frees its own records: the copies die with the target chain
    // before the source's pool goes.
    RING_delete(target);
    RING_delete(source);
    // The other pool is deleted only after the target chain built in it.
    CMEM_private_delete_pool(other);
}

TEST_F(ChainPart, RemoveSegAppDataStripsTheSourceDescription) {
    RING_header_s* chain = make_chain(pool, {P(0, 0), L(1, 0)}, false);
    RING_node_s* v = chain->last;
    int host = 0;
    APP_DATA__add_data(&v->app_data, &host, 74, pool);
    APP_DATA__add_data(&v->app_data, &host, 266, pool);
    APP_DATA__add_data(&v->app_data, CMEM_NEW(pool, CHAIN_source_chain_source_vertex_s), 17, pool);
    APP_DATA__add_data(&v->app_data, CMEM_NEW(pool, CHAIN_source_segment_s), 20, pool);
    APP_DATA__add_data(&v->app_data, CMEM_ALLOC(pool, 1, 32), 1, pool);
    APP_DATA__add_data(&v->app_data, &host, 40, pool);
    record_of(v)->flags |= 0x3FCu | (1u << 11) | (1u << 12) | (1u << 29) | (1u << 17);
    record_of(v)->source_surface = 9;
    // RemoveSegAppData drops keys 74, 266, 17, 20 and 1 and keeps 40. It clears mask 0x3FC and
    // bits 11 and 29, keeps bits 12 and 17, sets bit 10 and zeroes source_surface, and the segment
    // type stays line.
    CHAIN_RemoveSegAppData(v);
    for (int key : {74, 266, 17, 20, 1}) EXPECT_EQ(APP_DATA__ask_app_data(v->app_data, key), nullptr) << key;
    EXPECT_EQ(APP_DATA__ask_app_data(v->app_data, 40), &host);
    const unsigned int flags = record_of(v)->flags;
    EXPECT_EQ(flags & 0x3FCu, 0u);
    EXPECT_TRUE(flags & (1u << 10));
    EXPECT_FALSE(flags & (1u << 11));
    EXPECT_FALSE(flags & (1u << 29));
    EXPECT_TRUE(flags & (1u << 12));
    EXPECT_TRUE(flags & (1u << 17));
    EXPECT_EQ(record_of(v)->source_surface, 0);
    EXPECT_EQ(CHAIN_seg_ask_type(v), SEG_LINE);
    RING_delete(chain);
}

}  // namespace
