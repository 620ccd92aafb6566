// While a memo of arc readings lives, reading an arc record gives what a
// fresh reading gives, bit for bit: for records read for the first time and
// again, for a record changed by an ulp after it was read, for readings that
// fail (never kept), past the table's largest size, and with memos nested and
// suspended.
#include "chain/arc_reading_memo.h"

#include <gtest/gtest.h>
#include <merrow1/segment.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using merrow1::ArcReadingMemo;

// An arc record that owns its buffers.
struct ArcRecord {
    double start[2];
    end_segment end;
    SEGMENT segment() {
        SEGMENT s{};
        s.start = start;
        s.end = &end;
        s.type = SEG_ARC;
        return s;
    }
};

ArcRecord arc(double sx, double sy, double ex, double ey, double cx, double cy, int direction) {
    ArcRecord r{{sx, sy}, {}};
    r.end.x = ex;
    r.end.y = ey;
    r.end.cx = cx;
    r.end.cy = cy;
    r.end.radius = std::hypot(ex - cx, ey - cy);
    r.end.direction = direction;
    return r;
}

struct Reading {
    int result;
    SEGMENT_arc_s arc;
};

Reading read(ArcRecord& record) {
    const SEGMENT s = record.segment();
    Reading r{};
    r.result = SEGMENT_read_arc(&s, &r.arc);
    return r;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const Reading& got, const Reading& fresh) {
    ASSERT_EQ(got.result, fresh.result);
    if (!fresh.result) return;  // a failed reading leaves no promise on the fields
    const SEGMENT_arc_s &a = got.arc, &b = fresh.arc;
    const double doubles_a[] = {a.start[0], a.start[1], a.end[0], a.end[1], a.centre[0], a.centre[1], a.radius, a.sweep};
    const double doubles_b[] = {b.start[0], b.start[1], b.end[0], b.end[1], b.centre[0], b.centre[1], b.radius, b.sweep};
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(same_bits(doubles_a[i], doubles_b[i])) << "field " << i;
    EXPECT_EQ(a.direction, b.direction);
}

std::vector<ArcRecord> table() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        arc(1, 0, 0, 1, 0, 0, CCW),                       // a quarter circle
        arc(1, 0, 0, 1, 0, 0, CW),                        // the long way round, read as its side
        arc(1, 0, -1, 0, 0, 0, CCW),                      // a half circle
        arc(1, 0, -1, 0, 0, 1e-17, CW),                   // a half circle, centre a hair off
        arc(2, 3, 2, 3, 5, 7, CCW),                       // no chord: sweep 0
        arc(1e8 + 1, 1e8, 1e8, 1e8 + 1, 1e8, 1e8, CCW),   // far from the origin
        arc(1, 0, 0, 1, 0.3, 0.1, CCW),                   // centre off the bisector
        arc(1, 0, 0, 1, 0, 0, 0),                         // sense from the centre's side
        arc(1, 0, -1, 0, 0, 0, 0),                        // no sense to be had: undecided
        arc(1, 0, 0, 1, nan, 0, CCW),                     // not finite: invalid
        arc(-0.0, 1, 1, 0, 0, 0, CW),                     // a negative zero
        arc(0.0, 1, 1, 0, 0, 0, CW),                      // the same with a positive one
    };
}

TEST(ArcReadingMemo, ReadingsAreTheFreshOnesFirstAndAgain) {
    std::vector<ArcRecord> records = table();
    std::vector<Reading> fresh;
    for (ArcRecord& r : records) fresh.push_back(read(r));
    const ArcReadingMemo memo;
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "record " << i << ", pass " << pass);
            expect_same(read(records[i]), fresh[i]);
        }
}

bool differs(const Reading& a, const Reading& b) {
    const double da[] = {a.arc.start[0], a.arc.start[1], a.arc.end[0], a.arc.end[1],
                         a.arc.centre[0], a.arc.centre[1], a.arc.radius, a.arc.sweep};
    const double db[] = {b.arc.start[0], b.arc.start[1], b.arc.end[0], b.arc.end[1],
                         b.arc.centre[0], b.arc.centre[1], b.arc.radius, b.arc.sweep};
    for (int i = 0; i < 8; ++i)
        if (!same_bits(da[i], db[i])) return true;
    return a.arc.direction != b.arc.direction;
}

// Every field the reading depends on, moved a little after the record was
// read under the memo (so that a fresh reading differs), reads as a fresh
// reading of the moved record.
TEST(ArcReadingMemo, ARecordChangedAfterItsReadingReadsAfresh) {
    const ArcReadingMemo memo;
    for (int field = 0; field < 7; ++field) {
        SCOPED_TRACE(::testing::Message() << "field " << field);
        ArcRecord r = arc(1, 0, 0.6, 0.8, 0.01, -0.02, CCW);
        const Reading before = read(r);
        double* fields[] = {&r.start[0], &r.start[1], &r.end.x, &r.end.y, &r.end.cx, &r.end.cy};
        if (field < 6)
            *fields[field] += 1e-6;
        else
            r.end.direction = CW;
        Reading fresh{};
        {
            const ArcReadingMemo::Suspended off;
            fresh = read(r);
        }
        ASSERT_TRUE(differs(fresh, before));
        expect_same(read(r), fresh);
    }
}

TEST(ArcReadingMemo, MoreRecordsThanTheTableHoldsStillReadAsFresh) {
    std::vector<ArcRecord> records;
    for (int i = 0; i < 20000; ++i) {
        const double a = 1e-4 * i;
        records.push_back(arc(std::cos(a), std::sin(a), std::cos(a + 0.5), std::sin(a + 0.5), 0, 0, CCW));
    }
    std::vector<Reading> fresh;
    for (ArcRecord& r : records) fresh.push_back(read(r));
    const ArcReadingMemo memo;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < records.size(); ++i) expect_same(read(records[i]), fresh[i]);
}

TEST(ArcReadingMemo, TheInnermostLiveMemoIsTheActiveOne) {
    EXPECT_EQ(ArcReadingMemo::active(), nullptr);
    {
        const ArcReadingMemo outer;
        EXPECT_EQ(ArcReadingMemo::active(), &outer);
        {
            const ArcReadingMemo::Suspended off;
            EXPECT_EQ(ArcReadingMemo::active(), nullptr);
            const ArcReadingMemo inner;
            EXPECT_EQ(ArcReadingMemo::active(), &inner);
        }
        EXPECT_EQ(ArcReadingMemo::active(), &outer);
    }
    EXPECT_EQ(ArcReadingMemo::active(), nullptr);
}

}  // namespace
