// The segment primitive: creation and rewriting, copy and reverse, the
// elementary measures, offsets, point measures, the debug status and the
// consistency check with its listing messages.
#include <gtest/gtest.h>
#include <merrow1/chain_debug.h>
#include <merrow1/segment.h>
#include <quorn/testing.h>
#include <stend/error.h>
#include <stend/system.h>
#include <stend/testing.h>
#include <velte/cmem.h>
#include <velte/testing.h>

#include "chain/segment_internal.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// A segment with its own buffers on the stack.
struct Seg {
    // Start point buffer. `s.start` points here, so the buffer lives inside the same object as the
    // segment that uses it.
    double start[2] = {0.0, 0.0};
    // End data held by value and zero-initialised. Arcs also use its centre, radius and direction
    // fields. Lines and points read only `x` and `y`.
    end_segment end{};
    // `s` is wired to this object's own buffers, with no application data, and is a point until a
    // factory changes the type. Because `s` holds pointers into its own object, the copy
    // constructor below must re-point them.
    SEGMENT s{start, &end, nullptr, SEG_POINT};

    // Builds a line from (x0, y0) to (x1, y1). It is returned by value, and the copy constructor
    // re-points `s` if the copy is not elided.
    static Seg line(double x0, double y0, double x1, double y1) {
        Seg g;
        g.start[0] = x0;
        g.start[1] = y0;
        g.end.x = x1;
        g.end.y = y1;
        g.s.type = SEG_LINE;
        return g;
    }
    // Builds an arc whose radius is the distance from the start to the centre. The end is never
    // forced onto that circle: `arc(1, 0, 0, 1.5, 0, 0, CCW)` gets radius 1 while its end lies 1.5
    // from the centre. The consistency table relies on this to build arcs that are off their
    // circle.
    static Seg arc(double x0, double y0, double x1, double y1, double cx, double cy, DIRECTION d) {
        Seg g = line(x0, y0, x1, y1);
        g.end.cx = cx;
        g.end.cy = cy;
        g.end.radius = std::hypot(x0 - cx, y0 - cy);
        g.end.direction = d;
        g.s.type = SEG_ARC;
        return g;
    }
    Seg() = default;
    // Copies the coordinates, the application data and the type. It then points the new `s` at the
    // copy's own buffers rather than the source's, so copies made in tables and vectors stay
    // independent.
    Seg(const Seg& o) : start{o.start[0], o.start[1]}, end(o.end), s{start, &end, o.s.app_data, o.s.type} {}
    // Member-wise assignment would leave `s` pointing into the right-hand object, so assignment is
    // not available.
    Seg& operator=(const Seg&) = delete;
};

// Returns the texts of every note recorded so far; `stend_test::clear()` empties the record.
std::vector<std::string> notes() { return stend_test::texts(stend_test::Kind::Note); }

// True only when some note reads exactly "Assertion failed: " followed by `reason`. A reason that
// is only part of a note's text does not match.
bool noted(const char* reason) {
    for (const std::string& n : notes())
        if (n == std::string("Assertion failed: ") + reason) return true;
    return false;
}

class SegmentTest : public ::testing::Test {
protected:
    // Each test gets a fresh pool, created under this file's name and line and deleted in
    // TearDown.
    void SetUp() override { pool = CMEM_private_create_pool(0, "segment test", __LINE__, __FILE__); }
    // The debug statuses are reset while the checking level is 1.
    // `DebugStatusIsKeptOnlyWithChecking` shows that a status set at level 0 is not kept, so a
    // reset at level 0 would not clear a status a test left behind. The level then returns to 0
    // for the next test.
    void TearDown() override {
        CMEM_private_delete_pool(pool);
        MACH__checking_level = 1;
        SEGMENT_set_segment_debug_status(0);
        CHAIN_set_chain_debug_status(0);
        MACH__checking_level = 0;
    }
    CMEM_pool_s* pool = nullptr;
};

// ---------------------------------------------------------------------------
// SegmentUpdate
// ---------------------------------------------------------------------------

struct UpdateCase {
    // Label shown by `SCOPED_TRACE` when a row fails.
    const char* name;
    SEGMENT_TYPE type;
    // Inputs passed to the update. Row values are in model units.
    double start[2], end[2];
    // Each `has_` flag decides whether the matching input is passed or replaced by a null pointer.
    // This lets one row describe centre-only, radius-and-direction, direction-only and bare
    // inputs.
    bool has_centre;
    double centre[2];
    bool has_radius;
    double radius;
    bool has_direction;
    DIRECTION direction;
    // expected
    int result;
    SEGMENT_TYPE out_type;
    // End expected afterwards. It can differ from the input: with a centre given, the end is moved
    // along its ray from the centre onto the start's circle, so (0, 2) about (0, 0) with start (1,
    // 0) becomes (0, 1).
    double out_end[2];
    double out_centre[2];  // arcs only
    double out_radius;     // arcs only
    // Compared only for rows that succeed with an arc.
    DIRECTION out_direction;
    // Reason expected after "Assertion failed: " in the notes, or null when the row must leave no
    // note at all.
    const char* note;  // null: none
};

// Radius that puts the centre of the 2-long chord (0, 0)-(2, 0) one unit off its midpoint: sqrt(2
// - 1) = 1, so the centre is (1, 1) for CCW and (1, -1) for CW.
const double kS2 = std::sqrt(2.0);

// Outcomes the rows expect. Lines and arcs about 1e-9 long return 0 but become points with the end
// reset to the start. A direction alone centres the arc on the chord's midpoint, giving radius 1
// for (1, 0)-(-1, 0). A given centre overrides a given direction, so (0, 1) to (1, 0) about the
// origin comes out CW. A radius below half the chord (0.4 against 0.5) fails. Failed rows keep the
// start as given and the end as input.
const UpdateCase kUpdateCases[] = {
    {"point", SEG_POINT, {1, 2}, {5, 5}, false, {}, false, 0, false, 0, 1, SEG_POINT, {1, 2}, {}, 0, 0, nullptr},
    {"line", SEG_LINE, {0, 0}, {3, 4}, false, {}, false, 0, false, 0, 1, SEG_LINE, {3, 4}, {}, 0, 0, nullptr},
    {"line 1e-9 long degrades to point", SEG_LINE, {1, 1}, {1 + 1e-9, 1}, false, {}, false, 0, false, 0, 0,
     SEG_POINT, {1, 1}, {}, 0, 0, nullptr},
    {"arc 1e-9 long degrades to point", SEG_ARC, {1, 1}, {1, 1 + 1e-9}, true, {0, 0}, false, 0, false, 0, 0,
     SEG_POINT, {1, 1}, {}, 0, 0, nullptr},
    {"half circle from direction only", SEG_ARC, {1, 0}, {-1, 0}, false, {}, false, 0, true, CCW, 1, SEG_ARC,
     {-1, 0}, {0, 0}, 1, CCW, nullptr},
    {"centre: end moved onto the start's circle", SEG_ARC, {1, 0}, {0, 2}, true, {0, 0}, false, 0, false, 0, 1,
     SEG_ARC, {0, 1}, {0, 0}, 1, CCW, nullptr},
    {"centre: direction follows the turn", SEG_ARC, {0, 1}, {1, 0}, true, {0, 0}, false, 0, true, CCW, 1,
     SEG_ARC, {1, 0}, {0, 0}, 1, CW, nullptr},
    {"centre: half circle keeps the given direction", SEG_ARC, {1, 0}, {-1, 0}, true, {0, 0}, false, 0, true, CW,
     1, SEG_ARC, {-1, 0}, {0, 0}, 1, CW, nullptr},
    {"centre: half circle without direction fails", SEG_ARC, {1, 0}, {-1, 0}, true, {0, 0}, false, 0, false, 0, 0,
     SEG_ARC, {-1, 0}, {0, 0}, 0, 0, "DUE_TO_INVALID_DATA"},
    {"centre at the start fails", SEG_ARC, {1, 0}, {0, 1}, true, {1, 0}, false, 0, true, CCW, 0, SEG_ARC, {0, 1},
     {1, 0}, 0, 0, "DUE_TO_INVALID_DATA"},
    {"radius and CCW: centre left of the chord", SEG_ARC, {0, 0}, {2, 0}, false, {}, true, kS2, true, CCW, 1,
     SEG_ARC, {2, 0}, {1, 1}, kS2, CCW, nullptr},
    {"radius and CW: centre right of the chord", SEG_ARC, {0, 0}, {2, 0}, false, {}, true, kS2, true, CW, 1,
     SEG_ARC, {2, 0}, {1, -1}, kS2, CW, nullptr},
    {"radius 0.4 for a chord of 1 fails", SEG_ARC, {0, 0}, {1, 0}, false, {}, true, 0.4, true, CCW, 0, SEG_ARC,
     {1, 0}, {}, 0, 0, "DUE_TO_INVALID_DATA"},
    {"radius with a bad direction fails", SEG_ARC, {0, 0}, {1, 0}, false, {}, true, 1, true, 2, 0, SEG_ARC, {1, 0},
     {}, 0, 0, "DUE_TO_INVALID_DATA"},
    {"radius without direction", SEG_ARC, {0, 0}, {1, 0}, false, {}, true, 1, false, 0, 0, SEG_ARC, {1, 0}, {}, 0,
     0, "DUE_TO_INVALID_ARC_INPUT"},
    {"neither centre nor direction", SEG_ARC, {0, 0}, {1, 0}, false, {}, false, 0, false, 0, 0, SEG_ARC, {1, 0},
     {}, 0, 0, "DUE_TO_INVALID_ARC_INPUT"},
    {"unknown type", 7, {0, 0}, {1, 0}, false, {}, false, 0, false, 0, 0, 7, {0, 0}, {}, 0, 0,
     "DUE_TO_INVALID_SEGMENT_TYPE"},
};

TEST_F(SegmentTest, UpdateTable) {
    for (const UpdateCase& c : kUpdateCases) {
        SCOPED_TRACE(c.name);
        // Notes are cleared per row, so `noted` and the emptiness check see only this row's notes.
        stend_test::clear();
        // Failures are reported as notes only at checking level 1.
        // `FailuresAreSilentAtCheckingLevelZero` shows level 0 records nothing.
        MACH__checking_level = 1;
        SEGMENT* s = SEGMENT_create_segment_in_pool(pool);
        ASSERT_NE(s, nullptr);
        // The pool segment is preset to the same unknown type, and the row then expects the type
        // to still be 7 after the failed update.
        if (c.type == 7) s->type = 7;
        // Optional inputs whose flag is false go in as null pointers, and the update must choose
        // its construction from what remains.
        int r = SegmentUpdate(s, c.type, c.start, c.end, c.has_centre ? c.centre : nullptr,
                              c.has_radius ? &c.radius : nullptr, c.has_direction ? &c.direction : nullptr);
        // Checking is lowered again before the expectations, so nothing evaluated below can add
        // notes.
        MACH__checking_level = 0;
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(s->type, c.out_type);
        // For the unknown type only the result, the type and the note are specified. The row does
        // not say what the start and end buffers hold.
        if (c.type == 7) {
            EXPECT_TRUE(noted(c.note));
            continue;
        }
        // The start is compared for every other row, failing ones included, so the update is
        // expected to store the start it was given.
        EXPECT_DOUBLE_EQ(s->start[0], c.start[0]);
        EXPECT_DOUBLE_EQ(s->start[1], c.start[1]);
        EXPECT_NEAR(s->end->x, c.out_end[0], 1e-15);
        EXPECT_NEAR(s->end->y, c.out_end[1], 1e-15);
        // Centre, radius and direction are meaningful only for an arc that was built, so failed
        // rows and degraded points skip them.
        if (c.result == 1 && c.out_type == SEG_ARC) {
            EXPECT_NEAR(s->end->cx, c.out_centre[0], 1e-15);
            EXPECT_NEAR(s->end->cy, c.out_centre[1], 1e-15);
            EXPECT_NEAR(s->end->radius, c.out_radius, 1e-15);
            EXPECT_EQ(s->end->direction, c.out_direction);
        }
        // When a note is expected, the failure message shows the first recorded note, or "no note"
        // when there is none. Otherwise any note at all fails the row.
        if (c.note)
            EXPECT_TRUE(noted(c.note)) << (notes().empty() ? "no note" : notes().front());
        else
            EXPECT_TRUE(notes().empty()) << notes().front();
    }
}

// At the default checking level 0, an arc with neither centre, radius nor direction still returns
// 0. It leaves no record of any kind, not only no note.
TEST_F(SegmentTest, FailuresAreSilentAtCheckingLevelZero) {
    SEGMENT* s = SEGMENT_create_segment_in_pool(pool);
    double a[2] = {0, 0}, b[2] = {1, 0};
    EXPECT_EQ(SegmentUpdate(s, SEG_ARC, a, b, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(stend_test::records().empty());
}

// `SEGMENT_create` gives null when its update fails: radius 0.4 is below half of the 1-long chord.
// With a direction alone it centres the arc at the chord's midpoint, so cx and radius are 0.5, and
// it sets no application data. A null pool yields null.
TEST_F(SegmentTest, CreateGivesNullWhenTheUpdateFails) {
    double a[2] = {0, 0}, b[2] = {1, 0}, r = 0.4;
    DIRECTION d = CCW;
    EXPECT_EQ(SEGMENT_create(SEG_ARC, a, b, nullptr, &r, &d, pool), nullptr);
    SEGMENT* s = SEGMENT_create(SEG_ARC, a, b, nullptr, nullptr, &d, pool);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SEG_ARC);
    EXPECT_DOUBLE_EQ(s->end->cx, 0.5);
    EXPECT_DOUBLE_EQ(s->end->radius, 0.5);
    EXPECT_EQ(s->app_data, nullptr);
    EXPECT_EQ(SEGMENT_create_segment_in_pool(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Copy, reverse, translate
// ---------------------------------------------------------------------------

// A segment read from a chain: the end buffer of a line vertex holds only its
// two doubles, so writing centre, radius or direction there would run past it
// (the sanitizer build catches that).
TEST_F(SegmentTest, LineEndBuffersOfTwoDoublesAreNotOverrun) {
    // Heap arrays of exactly two doubles each, so a sanitizer can see any write past `y`.
    double* start = new double[2]{0, 0};
    double* end = new double[2]{0, 0};
    // The end array is viewed as end data typed as a line. Every call below must touch only its
    // first two doubles.
    SEGMENT view{start, reinterpret_cast<end_segment*>(end), nullptr, SEG_LINE};
    Seg from = Seg::line(1, 2, 3, 4);
    // Copying a line into the view writes only the end's `x` and `y`.
    EXPECT_EQ(SegmentCopy(&from.s, &view), 1);
    EXPECT_EQ(end[0], 3);
    EXPECT_EQ(end[1], 4);
    // Reversal swaps the ends: the view's start becomes (3, 4) and its end (1, 2).
    SegmentReverse(&from.s, &view);
    EXPECT_EQ(start[0], 3);
    EXPECT_EQ(end[1], 2);
    double a[2] = {5, 5}, b[2] = {6, 5};
    EXPECT_EQ(SegmentUpdate(&view, SEG_LINE, a, b, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(end[0], 6);
    Korvo::Math::Vector2 v{1, 1};
    // Translating by (1, 1) moves the end's `x` from 6 to 7 and must not touch centre fields that
    // the line's buffer lacks.
    SEGMENT_translate(&view, &v);
    EXPECT_EQ(end[0], 7);
    // Arc measures read no centre from a line.
    EXPECT_EQ(SegmentArcStartAngle(&view), 0.0);
    EXPECT_EQ(SegmentArcEndAngle(&view), 0.0);
    EXPECT_EQ(SEGMENT_angular_size_of_arc_segment(&view), 0.0);
    delete[] start;
    delete[] end;
}

// Copy drops the application data even when the source has some. Any non-null address serves as
// the marker here.
TEST_F(SegmentTest, CopyTakesStartTypeAndEndDataButNotTheApplicationData) {
    Seg from = Seg::arc(1, 0, 0, 1, 0, 0, CCW);
    from.s.app_data = reinterpret_cast<APP_DATA_s*>(&from);
    Seg to;
    EXPECT_EQ(SegmentCopy(&from.s, &to.s), 1);
    EXPECT_EQ(to.s.type, SEG_ARC);
    EXPECT_EQ(to.start[0], 1);
    EXPECT_EQ(to.end.y, 1);
    EXPECT_EQ(to.end.radius, 1);
    EXPECT_EQ(to.end.direction, CCW);
    EXPECT_EQ(to.s.app_data, nullptr);
}

// A type outside the known ones makes `SegmentCopy` throw `Korvo::Error::Exception`; returning
// normally fails the test.
TEST_F(SegmentTest, CopyOfACorruptTypeAbortsTheProcess) {
    Seg from = Seg::line(0, 0, 1, 0);
    from.s.type = 5;
    Seg to;
    try {
        SegmentCopy(&from.s, &to.s);
        FAIL() << "no abort";
    } catch (const Korvo::Error::Exception& e) {
        EXPECT_EQ(e.askCode(), 960001);
    }
}

// Reversing the CCW quarter (1, 0) to (0, 1) swaps the ends, turns the direction to CW and keeps
// the radius. Unlike copy, it carries the application data over. The in-place call, with source
// and target the same, must give the same result.
TEST_F(SegmentTest, ReverseRunsTheOtherWayAlsoInPlace) {
    Seg g = Seg::arc(1, 0, 0, 1, 0, 0, CCW);
    g.s.app_data = reinterpret_cast<APP_DATA_s*>(&g);
    Seg r;
    SegmentReverse(&g.s, &r.s);
    EXPECT_EQ(r.start[0], 0);
    EXPECT_EQ(r.start[1], 1);
    EXPECT_EQ(r.end.x, 1);
    EXPECT_EQ(r.end.y, 0);
    EXPECT_EQ(r.end.direction, CW);
    EXPECT_EQ(r.end.radius, 1);
    EXPECT_EQ(r.s.app_data, g.s.app_data);
    SegmentReverse(&g.s, &g.s);
    EXPECT_EQ(g.start[1], 1);
    EXPECT_EQ(g.end.x, 1);
    EXPECT_EQ(g.end.direction, CW);
}

// A shift by (2, 3) moves the start, the end and the arc's centre. For a line the centre field is
// left as it was, and the 9 written there as a marker survives.
TEST_F(SegmentTest, TranslateMovesTheCentreOfArcsOnly) {
    Seg a = Seg::arc(1, 0, 0, 1, 0, 0, CCW);
    Korvo::Math::Vector2 v{2, 3};
    SEGMENT_translate(&a.s, &v);
    EXPECT_EQ(a.start[0], 3);
    EXPECT_EQ(a.end.y, 4);
    EXPECT_EQ(a.end.cx, 2);
    EXPECT_EQ(a.end.cy, 3);
    Seg l = Seg::line(0, 0, 1, 0);
    l.end.cx = 9;
    SEGMENT_translate(&l.s, &v);
    EXPECT_EQ(l.end.cx, 9);
}

// ---------------------------------------------------------------------------
// Angles, length, tangent, curvature, points along
// ---------------------------------------------------------------------------

TEST_F(SegmentTest, ArcAnglesLieInZeroToTwoPi) {
    // The start (0, -1) lies at -pi/2 by atan2, reported as 1.5 pi. The end (1, 0) is reported as
    // 0 rather than 2 pi.
    Seg a = Seg::arc(0, -1, 1, 0, 0, 0, CCW);
    EXPECT_DOUBLE_EQ(SegmentArcStartAngle(&a.s), 1.5 * kPi);
    EXPECT_DOUBLE_EQ(SegmentArcEndAngle(&a.s), 0.0);
    MACH__checking_level = 1;
    // The start lies on the centre, so the angle would need atan2(0, 0). The call returns 0 and
    // notes why.
    Seg c = Seg::arc(0, 0, 1, 0, 0, 0, CCW);
    EXPECT_EQ(SegmentArcStartAngle(&c.s), 0.0);
    EXPECT_TRUE(noted("DUE_TO_INVALID_ARCTAN2_ARGUMENTS_0_0"));
}

TEST_F(SegmentTest, AngularSizeIsAtMostAHalfCircle) {
    // 270 degrees CCW from (1, 0) to (0, -1) reports 90 degrees.
    Seg a = Seg::arc(1, 0, 0, -1, 0, 0, CCW);
    EXPECT_NEAR(SEGMENT_angular_size_of_arc_segment(&a.s), 0.5 * kPi, 1e-15);
    // A CW half circle reports exactly pi.
    Seg h = Seg::arc(1, 0, -1, 0, 0, 0, CW);
    EXPECT_NEAR(SEGMENT_angular_size_of_arc_segment(&h.s), kPi, 1e-15);
}

// The 3-4-5 line is 5 long. The half circle of radius 2 is 2 pi long. A point is 0 long, and an
// unknown type also gives 0 but leaves a note at checking level 1.
TEST_F(SegmentTest, LengthByType) {
    Seg l = Seg::line(0, 0, 3, 4);
    EXPECT_DOUBLE_EQ(SegmentLength(&l.s), 5.0);
    Seg a = Seg::arc(2, 0, -2, 0, 0, 0, CCW);
    EXPECT_NEAR(SegmentLength(&a.s), 2 * kPi, 1e-14);
    Seg p;
    EXPECT_EQ(SegmentLength(&p.s), 0.0);
    MACH__checking_level = 1;
    p.s.type = 9;
    EXPECT_EQ(SegmentLength(&p.s), 0.0);
    EXPECT_TRUE(noted("DUE_TO_INVALID_SEGMENT_TYPE"));
}

// At (1, 0) on a unit circle about the origin, the radius (1, 0) turns a quarter left to (0, 1)
// for CCW and right to (0, -1) for CW. A line's tangent is its unit direction wherever it is
// asked, so a null point is accepted: (0, -2) gives (0, -1).
TEST_F(SegmentTest, TangentTurnsTheRadiusInTheArcsDirection) {
    double t[2];
    double at[2] = {1, 0};
    Seg ccw = Seg::arc(1, 0, -1, 0, 0, 0, CCW);
    ASSERT_EQ(SegmentTangent(&ccw.s, at, t), 1);
    EXPECT_DOUBLE_EQ(t[0], 0);
    EXPECT_DOUBLE_EQ(t[1], 1);
    Seg cw = Seg::arc(1, 0, -1, 0, 0, 0, CW);
    ASSERT_EQ(SegmentTangent(&cw.s, at, t), 1);
    EXPECT_DOUBLE_EQ(t[1], -1);
    Seg l = Seg::line(0, 0, 0, -2);
    ASSERT_EQ(SegmentTangent(&l.s, nullptr, t), 1);
    EXPECT_DOUBLE_EQ(t[1], -1);

    // Failures at level 1: a point gives 0, a zero-length line gives 0 with a note, and an arc
    // whose direction is 0 gives 0 with a note.
    MACH__checking_level = 1;
    Seg p;
    EXPECT_EQ(SegmentTangent(&p.s, at, t), 0);
    Seg zero = Seg::line(1, 1, 1, 1);
    EXPECT_EQ(SegmentTangent(&zero.s, at, t), 0);
    EXPECT_TRUE(noted("DUE_TO_SEGMENT_LENGTH_BEING_ZERO"));
    Seg bad = Seg::arc(1, 0, -1, 0, 0, 0, 0);
    EXPECT_EQ(SegmentTangent(&bad.s, at, t), 0);
    EXPECT_TRUE(noted("DUE_TO_UNRECOGNIZED_ARC_DIRECTION"));
}

// Curvature is plus or minus one over the radius: 0.5 for radius 2, positive for CCW and negative
// for CW, and 0 for a line.
TEST_F(SegmentTest, CurvatureIsSignedByDirection) {
    Seg ccw = Seg::arc(2, 0, -2, 0, 0, 0, CCW);
    Seg cw = Seg::arc(2, 0, -2, 0, 0, 0, CW);
    Seg l = Seg::line(0, 0, 1, 0);
    EXPECT_DOUBLE_EQ(SegmentCurvature(&ccw.s), 0.5);
    EXPECT_DOUBLE_EQ(SegmentCurvature(&cw.s), -0.5);
    EXPECT_DOUBLE_EQ(SegmentCurvature(&l.s), 0.0);
}

// Halfway along the 5-long line is 2.5, which gives (1.5, 2). For the CW arc of radius 2 starting
// at (0, 2), the second argument is a length: pi/2 along a radius of 2 turns pi/4 clockwise, to
// (sqrt 2, sqrt 2).
TEST_F(SegmentTest, PointsAtADistanceFromTheStart) {
    double p[2];
    Seg l = Seg::line(0, 0, 3, 4);
    EXPECT_EQ(SegmentDistanceFromStart(&l.s, 2.5, p), 1);
    EXPECT_DOUBLE_EQ(p[0], 1.5);
    EXPECT_DOUBLE_EQ(p[1], 2.0);
    Seg cw = Seg::arc(0, 2, 2, 0, 0, 0, CW);
    EXPECT_EQ(SegmentDistPoint(&cw.s, 0.5 * kPi, p), 1);  // 45 degrees along, clockwise
    EXPECT_NEAR(p[0], kS2, 1e-15);
    EXPECT_NEAR(p[1], kS2, 1e-15);
    // An unknown type yields 0 and no point.
    Seg bad = Seg::line(0, 0, 1, 0);
    bad.s.type = 4;
    EXPECT_EQ(SegmentDistPoint(&bad.s, 1, p), 0);
}

// Midpoints of half circles from (1, 0) to (-1, 0): CCW passes over the top (0, 1), CW under the
// bottom (0, -1). A CCW quarter has its midpoint at 45 degrees. A line's midpoint is the mean of
// its ends.
TEST_F(SegmentTest, MidPointOfHalfCirclesFollowsTheDirection) {
    double m[2];
    Seg ccw = Seg::arc(1, 0, -1, 0, 0, 0, CCW);
    ASSERT_EQ(SegmentMidPoint(&ccw.s, m), 1);
    EXPECT_NEAR(m[0], 0, 1e-15);
    EXPECT_NEAR(m[1], 1, 1e-15);
    Seg cw = Seg::arc(1, 0, -1, 0, 0, 0, CW);
    SegmentMidPoint(&cw.s, m);
    EXPECT_NEAR(m[1], -1, 1e-15);
    Seg q = Seg::arc(1, 0, 0, 1, 0, 0, CCW);
    SegmentMidPoint(&q.s, m);
    EXPECT_NEAR(m[0], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(m[1], std::sqrt(0.5), 1e-15);
    Seg l = Seg::line(0, 0, 2, 4);
    SegmentMidPoint(&l.s, m);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[1], 2);
}

TEST_F(SegmentTest, MidPointOfArcsOverAHalfCircleIsOnTheirSweep) {
    // Unit circle about the origin from (1, 0): three quarters of a turn
    // either way, and a whole turn.
    struct Case {
        double x1, y1;
        DIRECTION direction;
        double mx, my;
    } cases[] = {
        {0, -1, CCW, -std::sqrt(0.5), std::sqrt(0.5)},
        {0, 1, CW, -std::sqrt(0.5), -std::sqrt(0.5)},
        {0, 1, CCW, std::sqrt(0.5), std::sqrt(0.5)},
        {1, 0, CCW, -1, 0},
    };
    // In each case the midpoint lies halfway along the full sweep. The CCW sweep to (0, -1) is 270
    // degrees, so its midpoint is at 135 degrees. The CW sweep to (0, 1) goes -135 degrees. An end
    // equal to the start is a whole turn, with its midpoint at (-1, 0). The angular size measure,
    // by contrast, caps at pi.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << " " << c.y1 << " " << c.direction);
        Seg a = Seg::arc(1, 0, c.x1, c.y1, 0, 0, c.direction);
        double m[2];
        ASSERT_EQ(SegmentMidPoint(&a.s, m), 1);
        EXPECT_NEAR(m[0], c.mx, 1e-15);
        EXPECT_NEAR(m[1], c.my, 1e-15);
    }
}

// ---------------------------------------------------------------------------
// Offsets
// ---------------------------------------------------------------------------

struct OffsetCase {
    const char* name;
    bool arc;
    DIRECTION direction;  // arcs: CCW or CW half circle (1, 0) -> (-1, 0) about 0, radius 1
    // LEFT, RIGHT, or 0 when no side is set.
    SIDE side;
    // A negative distance offsets to the opposite side.
    double distance;
    // expected: line ends, or arc radius
    double start[2], end[2];
    double radius;
};

// For line (0, 0)-(1, 0), LEFT moves to y = -1, to the right of travel. RIGHT or no side moves to
// y = +1, to the left. Arcs follow the same rule. On the CCW half circle the left of travel faces
// the centre, so RIGHT shrinks the radius 1 to 0.75. On the CW one it faces out, so RIGHT grows it
// to 1.25.
const OffsetCase kOffsetCases[] = {
    {"line LEFT moves right", false, 0, LEFT, 1, {0, -1}, {1, -1}, 0},
    {"line RIGHT moves left", false, 0, RIGHT, 1, {0, 1}, {1, 1}, 0},
    {"line unset side moves left", false, 0, 0, 1, {0, 1}, {1, 1}, 0},
    {"line negative distance", false, 0, LEFT, -2, {0, 2}, {1, 2}, 0},
    {"CCW arc RIGHT moves to the centre", true, CCW, RIGHT, 0.25, {0.75, 0}, {-0.75, 0}, 0.75},
    {"CCW arc LEFT moves out", true, CCW, LEFT, 0.25, {1.25, 0}, {-1.25, 0}, 1.25},
    {"CCW arc unset side moves left, to the centre", true, CCW, 0, 0.25, {0.75, 0}, {-0.75, 0}, 0.75},
    {"CW arc LEFT moves to the centre", true, CW, LEFT, 0.25, {0.75, 0}, {-0.75, 0}, 0.75},
    {"CW arc RIGHT moves out", true, CW, RIGHT, 0.25, {1.25, 0}, {-1.25, 0}, 1.25},
    {"CW arc unset side moves left, out", true, CW, 0, 0.25, {1.25, 0}, {-1.25, 0}, 1.25},
};

TEST_F(SegmentTest, OffsetTable) {
    for (const OffsetCase& c : kOffsetCases) {
        SCOPED_TRACE(c.name);
        Seg in = c.arc ? Seg::arc(1, 0, -1, 0, 0, 0, c.direction) : Seg::line(0, 0, 1, 0);
        Seg out;
        // Preset to true, so the expectation below shows that the call clears it.
        bool collapsed = true;
        ASSERT_EQ(SEGMENT_offset(&in.s, c.distance, c.side, &collapsed, &out.s), 1);
        EXPECT_FALSE(collapsed);
        // The four-argument offset must produce the same segment into the same output.
        EXPECT_EQ(SegmentOffset(&in.s, c.distance, c.side, &out.s), 1);
        EXPECT_EQ(out.s.type, in.s.type);
        EXPECT_NEAR(out.start[0], c.start[0], 1e-15);
        EXPECT_NEAR(out.start[1], c.start[1], 1e-15);
        EXPECT_NEAR(out.end.x, c.end[0], 1e-15);
        EXPECT_NEAR(out.end.y, c.end[1], 1e-15);
        // An offset arc keeps its direction and its centre at the origin; only the radius and the
        // ends change.
        if (c.arc) {
            EXPECT_NEAR(out.end.radius, c.radius, 1e-15);
            EXPECT_EQ(out.end.direction, c.direction);
            EXPECT_EQ(out.end.cx, 0);
            EXPECT_EQ(out.end.cy, 0);
        }
    }
}

TEST_F(SegmentTest, OffsetThroughTheCentreCollapsesTheArc) {
    // A CCW quarter arc of radius 1 offset by 2 towards its centre comes out
    // on the far side with its chord reversed.
    Seg in = Seg::arc(1, 0, 0, 1, 0, 0, CCW);
    Seg out;
    bool collapsed = false;
    // Distance 2 toward the centre of radius 1 gives radius |1 - 2| = 1 on the far side. The start
    // therefore goes to (-1, 0) and the end to (0, -1), and the arc is flagged as collapsed.
    EXPECT_EQ(SEGMENT_offset(&in.s, 2, RIGHT, &collapsed, &out.s), 1);
    EXPECT_TRUE(collapsed);
    EXPECT_NEAR(out.start[0], -1, 1e-15);
    EXPECT_NEAR(out.end.y, -1, 1e-15);
    // The four-argument variant has no collapse flag and reports this case as a failure.
    EXPECT_EQ(SegmentOffset(&in.s, 2, RIGHT, &out.s), 0);
    // Offsetting exactly onto the centre fails in the update.
    EXPECT_EQ(SEGMENT_offset(&in.s, 1, RIGHT, &collapsed, &out.s), 0);
    EXPECT_FALSE(collapsed);
}

// A line offset along a unit tangent read beforehand (the tracer hands over
// the one its corner test read) is the line's own offset, bit for bit: the
// tangent and the offset make the same unit vector of the same ends.
TEST_F(SegmentTest, LineOffsetAlongItsReadTangentIsItsOwnOffset) {
    // Lines of unit length, off-axis, far from the origin and tiny, so that bitwise agreement is
    // tested across scales.
    const double lines[][4] = {
        {0, 0, 1, 0},
        {0.1, 0.7, -0.3, 0.2},
        {1e6 + 0.1, -3e5, 1e6 - 0.35, -3e5 + 1e-3},
        {1e-7, 2e-7, 7e-7, -5e-7},
        {-12.5, 33.25, 40.125, -0.0625},
    };
    for (const auto& l : lines) {
        for (const SIDE side : {LEFT, RIGHT}) {
            SCOPED_TRACE(testing::Message() << l[0] << ", " << l[1] << " -> " << l[2] << ", " << l[3] << " side "
                                            << side);
            Seg in = Seg::line(l[0], l[1], l[2], l[3]);
            double tangent[2];
            // The unit tangent is read at the start, as the offset along it will use it.
            ASSERT_EQ(SegmentTangent(&in.s, in.start, tangent), 1);
            Seg own, along;
            bool collapsed = true;
            // 0.375 is exactly representable, so the only differences could come from how each
            // path builds its unit vector.
            ASSERT_EQ(SEGMENT_offset(&in.s, 0.375, side, &collapsed, &own.s), 1);
            ASSERT_EQ(SEGMENT__offset_line_along(&in.s, 0.375, side, tangent, &along.s), 1);
            EXPECT_EQ(along.s.type, SEG_LINE);
            // `memcmp` demands identical bits, which is stricter than `==`: it also tells -0.0
            // from 0.0.
            for (int i = 0; i < 2; ++i) EXPECT_EQ(std::memcmp(&along.start[i], &own.start[i], sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(&along.end.x, &own.end.x, sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(&along.end.y, &own.end.y, sizeof(double)), 0);
        }
    }
}

// A point is rejected as an invalid type. A zero-length line and an arc whose end equals its start
// are both rejected as zero length. These failures accept a null collapse flag.
TEST_F(SegmentTest, OffsetRejectsPointsZeroLengthAndBadTypes) {
    MACH__checking_level = 1;
    Seg out;
    Seg p;
    EXPECT_EQ(SEGMENT_offset(&p.s, 1, LEFT, nullptr, &out.s), 0);
    EXPECT_TRUE(noted("DUE_TO_INVALID_SEGMENT_TYPE"));
    stend_test::clear();
    Seg zero = Seg::line(1, 1, 1, 1);
    EXPECT_EQ(SEGMENT_offset(&zero.s, 1, LEFT, nullptr, &out.s), 0);
    EXPECT_TRUE(noted("DUE_TO_SEGMENT_LENGTH_BEING_ZERO"));
    stend_test::clear();
    Seg zarc = Seg::arc(1, 0, 1, 0, 0, 0, CCW);
    EXPECT_EQ(SEGMENT_offset(&zarc.s, 1, LEFT, nullptr, &out.s), 0);
    EXPECT_TRUE(noted("DUE_TO_SEGMENT_LENGTH_BEING_ZERO"));
}

// ---------------------------------------------------------------------------
// Point measures
// ---------------------------------------------------------------------------

struct PointCase {
    const char* name;
    int shape;  // 0 line (0,0)-(2,0); 1 CCW upper half circle (1,0)->(-1,0); 2 point (1,1)
    double p[2];
    // Distance to the nearest point of the segment, and that point.
    double min_dist, min_at[2];
    // Distance to the foot of the perpendicular, and the foot itself. The foot is taken on the
    // extended line or full circle, so it may lie off the segment.
    double normal_dist, foot[2];
    // Distance to the farthest point of the segment, and that point.
    double max_dist, max_at[2];
};

// Shapes by index. The point keeps the default point type, with both buffers at (1, 1).
Seg shape(int k) {
    if (k == 0) return Seg::line(0, 0, 2, 0);
    if (k == 1) return Seg::arc(1, 0, -1, 0, 0, 0, CCW);
    Seg p;
    p.start[0] = p.start[1] = 1;
    p.end.x = p.end.y = 1;
    return p;
}

// Distances in the table: sqrt 5 from (2, -1) to the origin, and sqrt 10 from (3, 1) or (-1, -1)
// to the far end.
const double kR5 = std::sqrt(5.0), kR10 = std::sqrt(10.0);

// For (3, 1) against (0, 0)-(2, 0), the nearest point is the end (2, 0) at sqrt 2. The foot (3, 0)
// lies beyond the end at 1. The farthest point is the start at sqrt 10. For (0, 3) against the
// upper half circle, both ends are sqrt 10 away and the start wins the tie. Every measure of a
// point is to (1, 1): 5 from (4, 5).
const PointCase kPointCases[] = {
    {"line, foot inside", 0, {1, 1}, 1, {1, 0}, 1, {1, 0}, kS2, {0, 0}},
    {"line, beyond the end", 0, {3, 1}, kS2, {2, 0}, 1, {3, 0}, kR10, {0, 0}},
    {"line, before the start", 0, {-1, -1}, kS2, {0, 0}, 1, {-1, 0}, kR10, {2, 0}},
    {"arc, inside the sweep", 1, {0, 3}, 2, {0, 1}, 2, {0, 1}, kR10, {1, 0}},
    // Nearest: the circle point (2, -1) / sqrt 5 is off the arc, so the
    // nearer end; farthest: the opposite circle point lies on the arc.
    {"arc, outside the sweep", 1, {2, -1}, kS2, {1, 0}, kR5 - 1, {2 / kR5, -1 / kR5}, kR5 + 1,
     {-2 / kR5, 1 / kR5}},
    // The far circle point (0, 1) lies on the arc and beats both ends.
    {"arc, farthest point inside", 1, {0, -0.5}, std::sqrt(1.25), {1, 0}, 0.5, {0, -1}, 1.5, {0, 1}},
    {"point", 2, {4, 5}, 5, {1, 1}, 5, {1, 1}, 5, {1, 1}},
};

TEST_F(SegmentTest, PointMeasuresTable) {
    for (const PointCase& c : kPointCases) {
        SCOPED_TRACE(c.name);
        Seg g = shape(c.shape);
        double at[2];
        EXPECT_NEAR(SegmentPointMinDist(&g.s, c.p, at), c.min_dist, 1e-15);
        EXPECT_NEAR(at[0], c.min_at[0], 1e-15);
        EXPECT_NEAR(at[1], c.min_at[1], 1e-15);
        EXPECT_NEAR(SegmentPointNormalDist(&g.s, c.p, at), c.normal_dist, 1e-15);
        EXPECT_NEAR(at[0], c.foot[0], 1e-15);
        EXPECT_NEAR(at[1], c.foot[1], 1e-15);
        EXPECT_NEAR(SegmentPointMaxDist(&g.s, c.p, at), c.max_dist, 1e-15);
        EXPECT_NEAR(at[0], c.max_at[0], 1e-15);
        EXPECT_NEAR(at[1], c.max_at[1], 1e-15);
    }
}

// (1, 5) is sqrt 26 from both ends of the line, and the start is the one reported.
TEST_F(SegmentTest, MaxDistancePrefersTheStartOnATie) {
    Seg g = Seg::line(0, 0, 2, 0);
    double p[2] = {1, 5}, at[2];
    SegmentPointMaxDist(&g.s, p, at);
    EXPECT_EQ(at[0], 0);
}

// An unknown type yields distance 0 and overwrites the foot preset to (7, 7) with the origin,
// noting the invalid type at level 1.
TEST_F(SegmentTest, NormalDistanceOfABadTypeIsZeroAtTheOrigin) {
    MACH__checking_level = 1;
    Seg g = Seg::line(1, 1, 2, 2);
    g.s.type = 3;
    double p[2] = {5, 5}, foot[2] = {7, 7};
    EXPECT_EQ(SegmentPointNormalDist(&g.s, p, foot), 0.0);
    EXPECT_EQ(foot[0], 0.0);
    EXPECT_EQ(foot[1], 0.0);
    EXPECT_TRUE(noted("DUE_TO_INVALID_SEGMENT_TYPE"));
}

// Line parameters are the fraction along the line and are clamped, so (5, 0) gives 1, and points
// 5e-9 from an end give that end's exact value. Arc parameters are the projection onto the chord,
// not the angle: x = -0.5 gives (1 - (-0.5)) / 2 = 0.75, where the angle alone would give 2/3. A
// 1e-11 line counts as zero length, giving 0 with a note.
TEST_F(SegmentTest, PointParameterRules) {
    Seg l = Seg::line(0, 0, 4, 0);
    Seg a = Seg::arc(1, 0, -1, 0, 0, 0, CCW);
    struct {
        const SEGMENT* s;
        double p[2];
        double t;
    } cases[] = {
        {&l.s, {1, 0}, 0.25},        {&l.s, {5, 0}, 1.0},         {&l.s, {4 - 5e-9, 0}, 1.0},
        {&l.s, {5e-9, 0}, 0.0},      {&a.s, {0, 1}, 0.5},         {&a.s, {1.5, 0}, 0.0},
        {&a.s, {-1, 1e-9}, 1.0},     {&a.s, {-0.5, 0.866}, 0.75},
    };
    for (const auto& c : cases) EXPECT_NEAR(SegmentPointParameter(c.s, c.p), c.t, 1e-15) << c.p[0];
    MACH__checking_level = 1;
    Seg tiny = Seg::line(0, 0, 1e-11, 0);
    double p[2] = {0, 0};
    EXPECT_EQ(SegmentPointParameter(&tiny.s, p), 0.0);
    EXPECT_TRUE(noted("DUE_TO_SEGMENT_LENGTH_BEING_ZERO"));
}

// A point of a half arc some 1e-7 from either end, whose coordinates near
// (707346, 621899) round its projection on the chord to the end itself, still
// lies inside the arc: its parameter is the projection of the exact circle
// point at its offset d across the chord, (1 -+ sqrt(1 - (d / r)^2)) / 2,
// within what the rounding of the point's x moves its projection (half a
// spacing of doubles over the chord), and the farther from the end, the
// farther the parameter from 0 or 1.
TEST_F(SegmentTest, PointParameterOfAPointNearAHalfArcsEndFarFromTheOrigin) {
    // Radius 5 * 2^-12. Each arc is a CCW upper half circle across its centre, first at the origin
    // and then far from it, where doubles are coarse.
    const double r = 5 * std::ldexp(1.0, -12);
    for (const double x0 : {0.0, 707346.0}) {
        const double y0 = x0 == 0 ? 0.0 : 621899.0;
        Seg a = Seg::arc(x0 + r, y0, x0 - r, y0, x0, y0, CCW);
        double previous_at_end = 0, previous_at_start = 0;
        // Offsets across the chord of 2^-18 to 2^-24, each one a quarter of the last.
        for (const int k : {18, 20, 22, 24}) {
            const long double d = std::ldexp(1.0L, -k);
            // Computed in long double, so the expected parameter is not limited by the rounding
            // under test.
            const long double off = (1 - std::sqrt(1 - (d / r) * (d / r))) / 2;  // 1 - t, or t at the start
            // The exact circle point at height d, rounded once to a double; only this rounding
            // separates it from the ideal point.
            const double x = static_cast<double>(x0 + r * std::sqrt(1 - (d / r) * (d / r)));
            const double y = static_cast<double>(y0 + d);
            // The same point mirrored about the centre, so it lies the same distance from the end
            // as the other lies from the start.
            const double near_end[2] = {2 * x0 - x, y}, near_start[2] = {x, y};
            const double t_end = SegmentPointParameter(&a.s, near_end), t_start = SegmentPointParameter(&a.s, near_start);
            // Half the gap from x to the next double, divided by the chord 2r: how far that
            // rounding can shift the projection on the chord.
            const double rounding = (std::nextafter(x, 1e300) - x) / 2 / (2 * r);
            const double within = rounding + 1e-3 * static_cast<double>(off);
            EXPECT_GT(t_start, 0.0) << x0 << " 2^-" << k;
            EXPECT_LT(t_end, 1.0) << x0 << " 2^-" << k;
            EXPECT_NEAR(1 - t_end, static_cast<double>(off), within) << x0 << " 2^-" << k;
            EXPECT_NEAR(t_start, static_cast<double>(off), within) << x0 << " 2^-" << k;
            // A smaller d puts the point nearer the end, so its parameter must climb toward 1
            // while the start's falls toward 0. Comparison begins from the second offset.
            if (k > 18) {
                EXPECT_GT(t_end, previous_at_end);
                EXPECT_LT(t_start, previous_at_start);
            }
            previous_at_end = t_end;
            previous_at_start = t_start;
        }
    }
}

// On the half circle, 60 degrees of 180 gives 1/3. A point 1e-9 radians short of the end gives
// exactly 1. For a line, (3, 7) counts only by its projection, 3/4 of the way along (0, 0)-(4, 0).
TEST_F(SegmentTest, LengthParameterOfArcsGoesByAngle) {
    Seg a = Seg::arc(1, 0, -1, 0, 0, 0, CCW);
    double p[2] = {std::cos(kPi / 3), std::sin(kPi / 3)};
    EXPECT_NEAR(SEGMENT_length_parameter(&a.s, p), 1.0 / 3.0, 1e-15);
    double near_end[2] = {std::cos(kPi - 1e-9), std::sin(kPi - 1e-9)};
    EXPECT_EQ(SEGMENT_length_parameter(&a.s, near_end), 1.0);
    Seg l = Seg::line(0, 0, 4, 0);
    double q[2] = {3, 7};
    EXPECT_DOUBLE_EQ(SEGMENT_length_parameter(&l.s, q), 0.75);
}

// ---------------------------------------------------------------------------
// Debug status and the consistency check
// ---------------------------------------------------------------------------

std::vector<CHAIN_debug_function_data_t> g_reports;
// The label text is copied at report time so it can be compared after the call; a null label is
// kept as an empty string.
std::vector<std::string> g_report_labels;
// The callback receives its data as `const void*`. The data is read as chain debug data and copied
// whole.
void capture_report(const void* data) {
    const auto* d = static_cast<const CHAIN_debug_function_data_t*>(data);
    g_reports.push_back(*d);
    g_report_labels.push_back(d->label ? d->label : "");
}

// A status set at level 0 is not kept, so asking at level 1 gives 0. Set at level 1, it is kept.
// Back at level 0, asking again reports 0.
TEST_F(SegmentTest, DebugStatusIsKeptOnlyWithChecking) {
    SEGMENT_set_segment_debug_status(2);
    MACH__checking_level = 1;
    EXPECT_EQ(SEGMENT_ask_segment_debug_status(), 0);
    SEGMENT_set_segment_debug_status(2);
    EXPECT_EQ(SEGMENT_ask_segment_debug_status(), 2);
    MACH__checking_level = 0;
    EXPECT_EQ(SEGMENT_ask_segment_debug_status(), 0);
}

class SegmentConsistency : public SegmentTest {
protected:
    void SetUp() override {
        SegmentTest::SetUp();
        g_reports.clear();
        g_report_labels.clear();
        // Consistency reports reach `capture_report` through the callback registered under this
        // name.
        CALLBACK_register("CHAIN_debug_function", capture_report);
        // The checking level is raised first, because statuses set at level 0 are not kept.
        MACH__checking_level = 1;
        CHAIN_set_chain_debug_status(1);
        SEGMENT_set_segment_debug_status(1);
        velte_test::clear_listing();
    }
    std::vector<std::string> listing() { return velte_test::listing_lines(); }
};

struct ConsistencyCase {
    const char* name;
    // Held by value; the copy constructor points each copy at its own buffers.
    Seg seg;
    // Segment debug status used for this case: 1 lists errors only, 2 also lists warnings.
    int status;
    // Expected listing lines, ending with the summary under the label, or empty when nothing is
    // wrong.
    std::vector<std::string> lines;
};

TEST_F(SegmentConsistency, MessagesTable) {
    Seg bad_type = Seg::line(0, 0, 1, 0);
    bad_type.s.type = 6;
    // The end lies 1.5 from the centre with radius 1, giving 1.5 - 1 = 0.5.
    Seg off_radius = Seg::arc(1, 0, 0, 1.5, 0, 0, CCW);
    // The radius is forced to 1 between a start at 1.25 and an end at 0.5, giving two errors:
    // +0.25 and -0.5.
    Seg both_radii = Seg::arc(1.25, 0, 0, 0.5, 0, 0, CCW);
    both_radii.end.radius = 1;
    Seg small_radius = Seg::arc(5e-9, 0, -5e-9, 1e-11, 0, 0, CCW);
    Seg no_dir = Seg::arc(1, 0, 0, 1, 0, 0, 0);
    // (1, 0) to (0, 1) about the origin turns CCW but is marked CW. Taken clockwise it sweeps 270
    // degrees, which status 2 also warns about.
    Seg cw_turning_ccw = Seg::arc(1, 0, 0, 1, 0, 0, CW);
    Seg ccw_turning_cw = Seg::arc(0, 1, 1, 0, 0, 0, CCW);
    Seg half = Seg::arc(1, 0, -1, 0, 0, 0, CCW);

    // Status 2 adds warnings for sweeps over pi and for exact half circles. At status 1 a half
    // circle lists nothing. A sound line and a point list nothing at either status.
    const ConsistencyCase cases[] = {
        {"unknown type", bad_type, 1, {"SEGMENT error: unreconized segment type.\n", "lbl -- 1 segment error(s).\n"}},
        {"zero length", Seg::line(1, 1, 1, 1), 1,
         {"SEGMENT error: segment has zero length.\n", "lbl -- 1 segment error(s).\n"}},
        {"short line", Seg::line(0, 0, 1e-9, 0), 1,
         {"SEGMENT error: segment length <= SEGMENT_TOLERANCE.\n", "lbl -- 1 segment error(s).\n"}},
        {"end off the circle", off_radius, 1,
         {"SEGMENT error: end_radius - radius = 0.5000000000.\n", "lbl -- 1 segment error(s).\n"}},
        {"both ends off the circle", both_radii, 1,
         {"SEGMENT error: start_radius - radius = 0.2500000000.\n",
          "SEGMENT error: end_radius - radius = -0.5000000000.\n", "lbl -- 2 segment error(s).\n"}},
        {"small radius", small_radius, 1,
         {"SEGMENT error: arc radius is <= SEGMENT_TOLERANCE.\n", "lbl -- 1 segment error(s).\n"}},
        {"no direction", no_dir, 1,
         {"SEGMENT error: arc direction is neither CCW or CW.\n", "lbl -- 1 segment error(s).\n"}},
        {"CW arc turning CCW", cw_turning_ccw, 1,
         {"SEGMENT error: computed arc direction is CCW; segment direction is CW.\n",
          "lbl -- 1 segment error(s).\n"}},
        {"CCW arc turning CW", ccw_turning_cw, 1,
         {"SEGMENT error: computed arc direction is CW; segment direction is CCW.\n",
          "lbl -- 1 segment error(s).\n"}},
        {"CW arc turning CCW with warnings", cw_turning_ccw, 2,
         {"SEGMENT error: computed arc direction is CCW; segment direction is CW.\n",
          "SEGMENT warning: angular size of arc segment > PI.\n",
          "lbl -- 2 segment error(s) and/or warning(s).\n"}},
        {"half circle with warnings", half, 2,
         {"SEGMENT warning: angular size of arc segment = 180 degrees.\n",
          "lbl -- 1 segment error(s) and/or warning(s).\n"}},
        {"half circle without warnings", half, 1, {}},
        {"sound line", Seg::line(0, 0, 1, 0), 2, {}},
        {"point", Seg(), 1, {}},
    };
    for (const ConsistencyCase& c : cases) {
        SCOPED_TRACE(c.name);
        velte_test::clear_listing();
        g_reports.clear();
        g_report_labels.clear();
        SEGMENT_set_segment_debug_status(c.status);
        // The count returned is the number of errors and warnings listed.
        int count = SEGMENT_check_consistency(&c.seg.s, "lbl");
        EXPECT_EQ(listing(), c.lines);
        // Every listing line but the summary is one counted problem.
        EXPECT_EQ(count, c.lines.empty() ? 0 : static_cast<int>(c.lines.size()) - 1);
        if (c.lines.empty()) {
            EXPECT_TRUE(g_reports.empty());
        } else {
            // Any problem yields exactly one report under this label, with request 1 and code 2. A
            // clean segment yields none.
            ASSERT_EQ(g_reports.size(), 1u);
            EXPECT_EQ(g_report_labels[0], "SEGMENT_consistency_errors");
            EXPECT_EQ(g_reports[0].request, 1);
            EXPECT_EQ(g_reports[0].code, 2);
        }
    }
}

// A null segment counts as one error, listed under the caller's label.
TEST_F(SegmentConsistency, NullSegment) {
    EXPECT_EQ(SEGMENT_check_consistency(nullptr, "x"), 1);
    EXPECT_EQ(listing(), (std::vector<std::string>{"SEGMENT error: segment pointer is NULL.\n",
                                                   "x -- 1 segment error(s).\n"}));
}

// The check lists nothing, reports nothing and returns 0 unless the segment status, the chain
// status and the checking level are all set. Even a zero-length line passes unremarked otherwise.
TEST_F(SegmentConsistency, ActsOnlyWithBothDebugStatuses) {
    Seg z = Seg::line(1, 1, 1, 1);
    SEGMENT_set_segment_debug_status(0);
    EXPECT_EQ(SEGMENT_check_consistency(&z.s, "x"), 0);
    SEGMENT_set_segment_debug_status(1);
    CHAIN_set_chain_debug_status(0);
    EXPECT_EQ(SEGMENT_check_consistency(&z.s, "x"), 0);
    CHAIN_set_chain_debug_status(1);
    // With both statuses still set, checking level 0 alone is enough to silence the check.
    MACH__checking_level = 0;
    EXPECT_EQ(SEGMENT_check_consistency(&z.s, "x"), 0);
    EXPECT_TRUE(listing().empty());
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(SegmentConsistency, UpdateChecksItsResult) {
    // An arc of radius 5e-9 over a chord just above 1e-8 survives the update
    // and is reported under the update's label.
    double a[2] = {0, 0}, b[2] = {1.0001e-8, 0}, r = 5e-9;
    DIRECTION d = CCW;
    Seg s;
    // With checking and both debug statuses set by the fixture, the update checks its own result
    // and lists it under the label "SegmentUpdate".
    EXPECT_EQ(SegmentUpdate(&s.s, SEG_ARC, a, b, nullptr, &r, &d), 1);
    EXPECT_EQ(listing(), (std::vector<std::string>{"SEGMENT error: arc radius is <= SEGMENT_TOLERANCE.\n",
                                                   "SegmentUpdate -- 1 segment error(s).\n"}));
}

}  // namespace
