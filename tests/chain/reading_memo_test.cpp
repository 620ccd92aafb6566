// While a reading memo lives, reading an arc record gives what a fresh
// reading gives, bit for bit: for records read for the first time and again,
// for a record changed after it was read, for readings that fail (never
// kept), past the table's largest size, and with memos nested and suspended.
// So do the area, centroid and direction of a closed chain summed again after
// each edit the sum must see, and with the moments asked after a sum without
// them.  A reading of an arc's circle alone is the whole reading but for the
// sweep, with and without a memo, its answer and note the same.
#include "chain/chain_query_fixture.h"
#include "chain/chain_readings.h"
#include "chain/reading_memo.h"

#include <gtest/gtest.h>
#include <merrow1/chain_area.h>
#include <merrow1/segment.h>
#include <stend/system.h>
#include <stend/testing.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using merrow1::ReadingMemo;

// The vertex count of the chain a memo of these tests is made for.
constexpr size_t kSmallChain = 10;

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

TEST(ReadingMemo, ReadingsAreTheFreshOnesFirstAndAgain) {
    std::vector<ArcRecord> records = table();
    std::vector<Reading> fresh;
    for (ArcRecord& r : records) fresh.push_back(read(r));
    const ReadingMemo memo(kSmallChain);
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "record " << i << ", pass " << pass);
            expect_same(read(records[i]), fresh[i]);
        }
}

// Reads each record of the table as a whole and as its circle alone, at
// checking level 1 so that a failure notes its reason.
TEST(ReadingMemo, ACircleReadingIsTheWholeReadingButTheSweep) {
    std::vector<ArcRecord> records = table();
    ArcRecord line = arc(1, 0, 0, 1, 0, 0, CCW);
    records.push_back(line);  // read as a line below: not an arc
    auto checked = [&](size_t i, auto&& reader, std::vector<std::string>& notes) {
        SEGMENT s = records[i].segment();
        if (i + 1 == records.size()) s.type = SEG_LINE;
        Reading r{};
        stend_test::clear();
        MACH__checking_level = 1;
        r.result = reader(&s, &r.arc);
        MACH__checking_level = 0;
        notes = stend_test::texts(stend_test::Kind::Note);
        return r;
    };
    // The circle read first on the first pass (under a memo: read afresh),
    // second on the next (under a memo: recalled).
    auto compare_all = [&](const char* memo) {
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < records.size(); ++i) {
                SCOPED_TRACE(::testing::Message() << "record " << i << ", " << memo << ", pass " << pass);
                std::vector<std::string> whole_notes, circle_notes;
                Reading whole{}, circle{};
                if (pass == 0) circle = checked(i, SEGMENT_read_arc_circle, circle_notes);
                whole = checked(i, SEGMENT_read_arc, whole_notes);
                if (pass == 1) circle = checked(i, SEGMENT_read_arc_circle, circle_notes);
                EXPECT_EQ(circle.result, whole.result);
                EXPECT_EQ(circle_notes, whole_notes);
                if (!whole.result) continue;
                EXPECT_TRUE(std::isnan(circle.arc.sweep));
                Reading with_sweep = circle;
                with_sweep.arc.sweep = whole.arc.sweep;
                expect_same(with_sweep, whole);
            }
    };
    compare_all("no memo");
    const ReadingMemo memo(kSmallChain);
    compare_all("a memo");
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
TEST(ReadingMemo, ARecordChangedAfterItsReadingReadsAfresh) {
    const ReadingMemo memo(kSmallChain);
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
            const ReadingMemo::Suspended off;
            fresh = read(r);
        }
        ASSERT_TRUE(differs(fresh, before));
        expect_same(read(r), fresh);
    }
}

TEST(ReadingMemo, MoreRecordsThanTheTableHoldsStillReadAsFresh) {
    std::vector<ArcRecord> records;
    for (int i = 0; i < 20000; ++i) {
        const double a = 1e-4 * i;
        records.push_back(arc(std::cos(a), std::sin(a), std::cos(a + 0.5), std::sin(a + 0.5), 0, 0, CCW));
    }
    std::vector<Reading> fresh;
    for (ArcRecord& r : records) fresh.push_back(read(r));
    const ReadingMemo memo(kSmallChain);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < records.size(); ++i) expect_same(read(records[i]), fresh[i]);
}

// A memo for a chain too large for its table is not live: the one around it
// stays the active one.
TEST(ReadingMemo, TheInnermostLiveMemoIsTheActiveOne) {
    EXPECT_EQ(ReadingMemo::active(), nullptr);
    {
        const ReadingMemo outer(kSmallChain);
        EXPECT_EQ(ReadingMemo::active(), &outer);
        {
            const ReadingMemo::Suspended off;
            EXPECT_EQ(ReadingMemo::active(), nullptr);
            const ReadingMemo inner(kSmallChain);
            EXPECT_EQ(ReadingMemo::active(), &inner);
        }
        EXPECT_EQ(ReadingMemo::active(), &outer);
        {
            const ReadingMemo large(1000000);
            EXPECT_EQ(ReadingMemo::active(), &outer);
        }
        EXPECT_EQ(ReadingMemo::active(), &outer);
    }
    {
        const ReadingMemo large(1000000);
        EXPECT_EQ(ReadingMemo::active(), nullptr);
    }
    EXPECT_EQ(ReadingMemo::active(), nullptr);
}

// The sums of a chain, bit for bit.
struct Sums {
    double area_with_centroid, centroid[2], area;
    DIRECTION direction;
};

Sums sums_of(const RING_header_s* chain) {
    Sums s{};
    // The direction first: a sum without the moments, before the one that
    // needs them.
    s.direction = CHAIN_direction_of_chain(chain);
    s.area_with_centroid = CHAIN_chainArea_chainCentroid(chain, s.centroid);
    s.area = CHAIN_chainArea_chainCentroid(chain, nullptr);
    return s;
}

void expect_same(const Sums& got, const Sums& fresh) {
    EXPECT_TRUE(same_bits(got.area_with_centroid, fresh.area_with_centroid));
    EXPECT_TRUE(same_bits(got.centroid[0], fresh.centroid[0]));
    EXPECT_TRUE(same_bits(got.centroid[1], fresh.centroid[1]));
    EXPECT_TRUE(same_bits(got.area, fresh.area));
    EXPECT_EQ(got.direction, fresh.direction);
}

// An edit of a chain that its sums must see.
struct Edit {
    const char* name;
    std::function<void()> apply;
};

// Makes the edits in turn while a memo for chains of the given vertex count
// lives; after each, the chain's sums, taken twice, are the fresh ones.
void expect_fresh_sums_after_each(const RING_header_s* chain, const std::vector<Edit>& edits, size_t vertices) {
    const ReadingMemo memo(vertices);
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.apply();
        Sums fresh{};
        {
            const ReadingMemo::Suspended off;
            fresh = sums_of(chain);
        }
        expect_same(sums_of(chain), fresh);
        expect_same(sums_of(chain), fresh);
    }
}

class AreaSumsUnderAMemo : public chain_query_test::PoolTest {};

TEST_F(AreaSumsUnderAMemo, AreTheFreshOnesAfterEachEdit) {
    using chain_query_test::A;
    using chain_query_test::L;
    using chain_query_test::nth;
    RING_header_s* chain =
        chain_query_test::make_chain(pool, {L(0, 0), L(4, 0), A(4, 4, 4, 2, CCW), L(0, 4), L(-1, 2)}, true);
    auto arc = [&] { return chain_query_test::arc_of(nth(chain, 2)); };
    const std::vector<Edit> edits = {
        {"none", [] {}},
        {"a vertex moved by 1e-9", [&] { chain_query_test::record_of(nth(chain, 3))->geometry[0] += 1e-9; }},
        {"the arc turned the other way", [&] { arc()->direction = CW; }},
        {"the arc's centre moved", [&] { arc()->cx += 0.5; }},
        {"the arc's centre moved along its chord", [&] { arc()->cy += 0.25; }},
        {"the start moved on", [&] {
             chain->first = chain->first->next;
             chain->last = chain->last->next;
         }},
        {"a vertex made an arc", [&] {
             // A line vertex's record holds two doubles: the vertex takes an
             // arc record of its own.
             RING_node_s* node = nth(chain, 4);
             const double* p = chain_query_test::point_of(node);
             auto* end = CMEM_NEW(pool, end_segment);
             *end = {p[0], p[1], 0.0, 2.0, 2.0, CW};
             chain_query_test::record_of(node)->geometry = &end->x;
             CHAIN_seg_set_type(node, SEG_ARC);
         }},
        {"that arc's centre moved up", [&] { chain_query_test::arc_of(nth(chain, 4))->cy += 0.1; }},
    };
    expect_fresh_sums_after_each(chain, edits, kSmallChain);
}

// A chain of many vertices, arcs and lines in turn round a circle: an edit
// far along it, past its first tens of vertices, is seen by the sums too.
TEST_F(AreaSumsUnderAMemo, OfALongChainSeeEditsFarAlongIt) {
    using chain_query_test::nth;
    const int kCorners = 60;
    std::vector<chain_builders::V> vertices;
    for (int i = 0; i < kCorners; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / kCorners, b = a + 0.02;
        const double c[2] = {10.0 * std::cos(a), 10.0 * std::sin(a)};
        vertices.push_back(chain_query_test::L(c[0] + std::cos(a), c[1] + std::sin(a)));
        vertices.push_back(chain_query_test::A(c[0] + std::cos(b), c[1] + std::sin(b), c[0], c[1], CCW));
    }
    RING_header_s* chain = chain_query_test::make_chain(pool, vertices, true);
    const std::vector<Edit> edits = {
        {"none", [] {}},
        {"a line's end moved by 1e-9", [&] { chain_query_test::record_of(nth(chain, 50))->geometry[1] += 1e-9; }},
        {"an arc's centre moved", [&] { chain_query_test::arc_of(nth(chain, 61))->cx += 1e-3; }},
        {"an arc turned the other way", [&] { chain_query_test::arc_of(nth(chain, 67))->direction = CW; }},
        {"the last vertex moved", [&] { chain_query_test::record_of(chain->last)->geometry[0] -= 1e-6; }},
    };
    expect_fresh_sums_after_each(chain, edits, 2 * kCorners);
}

}  // namespace
