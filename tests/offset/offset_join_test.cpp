// Which source segments carry no offset of their own: those no longer than
// the tolerance, however their length is found.  The answer from the ends
// alone must be the one the measured length gives, for lines and for arcs of
// every sweep, beside the tolerance, with and without a direction, and for
// records whose reading fails.
#include <gtest/gtest.h>

#include <merrow1/segment.h>

#include "offset/offset_join.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

struct Record {
    double start[2];
    end_segment end;
    SEGMENT segment;

    Record(double sx, double sy, double ex, double ey) : start{sx, sy}, end{}, segment{} {
        end.x = ex;
        end.y = ey;
        segment.start = start;
        segment.end = &end;
        segment.type = SEG_LINE;
    }
    Record(double sx, double sy, double ex, double ey, double cx, double cy, DIRECTION direction)
        : Record(sx, sy, ex, ey) {
        end.cx = cx;
        end.cy = cy;
        end.radius = std::hypot(sx - cx, sy - cy);
        end.direction = direction;
        segment.type = SEG_ARC;
    }
};

// The rule itself: the measured length against the tolerance.
bool measured_short(const Record& r, double tolerance) { return SegmentLength(&r.segment) <= tolerance; }

TEST(CarriesNoOffset, EdgeRecordsAnswerAsTheirMeasuredLength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double t = 1e-8;
    const Record records[] = {
        // Lines about the tolerance and twice it, along an axis and slanted.
        Record(0, 0, t, 0), Record(0, 0, 2 * t, 0), Record(0, 0, 2.0000001 * t, 0), Record(0, 0, 1.5 * t, 1.5 * t),
        Record(0, 0, 0.7 * t, 0.7 * t), Record(5, 5, 5, 5), Record(0, 0, inf, 0), Record(0, 0, nan, 1),
        // Arcs whose chord is just above twice the tolerance: a sliver of a
        // huge circle, a half circle, and the long way round a small one.
        Record(0, 0, 2.1 * t, 0, 1.05 * t, -1e6, CCW), Record(0, 0, 2.1 * t, 0, 1.05 * t, 0, CW),
        Record(0, 0, 2.1 * t, 0, 1.05 * t, 0.2 * t, CW), Record(0, 0, 2.1 * t, 0, 1.05 * t, -0.2 * t, CW),
        // Short chords whose arcs are long or short.
        Record(0, 0, 0.5 * t, 0, 0.25 * t, 3 * t, CW), Record(0, 0, 0.5 * t, 0, 0.25 * t, -3 * t, CW),
        Record(0, 0, 0.9 * t, 0, 0.45 * t, 0, CCW),
        // No direction: decided by the centre's side, or left undecided.
        Record(0, 0, 3 * t, 0, 1.5 * t, 1.0, 0), Record(0, 0, 3 * t, 0, 1.5 * t, 1e-30, 0),
        // Readings that overflow or fail, and coordinates beyond 1e150.
        Record(0, 0, 3 * t, 0, nan, 0, CCW), Record(0, 0, 3 * t, 0, 1.5 * t, 1e308, CCW),
        Record(-1e300, 0, 1e300, 0, 0, -1e300, CCW), Record(1e200, 0, 1e200 + 1e185, 0, 1e200, 1e190, CCW),
        Record(0, 0, 0, 0, 1, 0, CCW),
    };
    for (double tolerance : {t, 2 * t, 1e-3, 0.0})
        for (const Record& r : records) {
            SCOPED_TRACE(testing::Message() << "type " << r.segment.type << " from (" << r.start[0] << ", "
                                            << r.start[1] << ") to (" << r.end.x << ", " << r.end.y
                                            << ") tolerance " << tolerance);
            EXPECT_EQ(merrow1::carries_no_offset(r.segment, tolerance), measured_short(r, tolerance));
        }
}

// Random arcs and lines whose chords lie between a tenth of the tolerance and
// ten times it, at coordinates from 1 to 1e6, with sweeps from almost nothing
// to almost a whole circle.
TEST(CarriesNoOffset, RandomRecordsAboutTheToleranceAnswerAsTheirMeasuredLength) {
    std::mt19937_64 random(75);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double tolerance = 1e-8;
    int short_ones = 0, long_ones = 0;
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, 6.0 * unit(random));
        const double sx = scale * (2.0 * unit(random) - 1.0), sy = scale * (2.0 * unit(random) - 1.0);
        const double chord = tolerance * std::pow(10.0, 2.0 * unit(random) - 1.0);
        const double angle = 2.0 * M_PI * unit(random);
        const double ex = sx + chord * std::cos(angle), ey = sy + chord * std::sin(angle);
        const double h = chord * std::tan(M_PI * (unit(random) - 0.5));  // the centre's offset from the chord
        const double cx = 0.5 * (sx + ex) - h * std::sin(angle), cy = 0.5 * (sy + ey) + h * std::cos(angle);
        const Record records[] = {Record(sx, sy, ex, ey), Record(sx, sy, ex, ey, cx, cy, CCW),
                                  Record(sx, sy, ex, ey, cx, cy, CW)};
        for (const Record& r : records) {
            const bool expected = measured_short(r, tolerance);
            (expected ? short_ones : long_ones) += 1;
            ASSERT_EQ(merrow1::carries_no_offset(r.segment, tolerance), expected)
                << "case " << i << " type " << r.segment.type << " chord " << chord << " h " << h;
        }
    }
    // Both answers were tried many times.
    EXPECT_GT(short_ones, 5000);
    EXPECT_GT(long_ones, 5000);
}

}  // namespace
