// The offset cleaning hands a trace back whole without the round trip through
// the grid and the region-set clean when its rounded poly is a simple loop
// the clean would keep: the answer must be the round trip's, record for
// record.  Each case traces its source twice (or takes two copies of its
// outline as the trace) and cleans one trace by either road; the result dump
// kit writes both outputs and both traces (a trace the clean hands back is
// rewritten in place, one it drops stays as it was), and the chain debug
// interface's reports of both roads are compared as well.
#include "offset/trace_fixture.h"

#include <merrow1/chain_poly_seg.h>
#include <merrow1/chain_trace.h>
#include "chainops/chain_poly_seg_internal.h"
#include "chainops/debug_reports.h"
#include "tests/golden/result_dump_kit.h"
#include "support/chain_builders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace trace_test;
using chain_builders::BulgeVertex;

namespace {

const double kPi = 3.14159265358979323846;

std::string text(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Which road a case must take: the trace handed back whole, the round trip,
// or whichever the rounding gives (traces that come within a few grid cells
// of themselves).
enum class Road { Whole, RoundTrip, Either };

struct WholeCase {
    std::string name;
    std::vector<BulgeVertex> vertices;
    SIDE side;  // LEFT on a CCW outline: an island, the offset grows it
    double d;   // 0: the outline is itself the trace, of no source
    Road road;
};

// A regular outline of n vertices on the circle, lines or arcs along it.
std::vector<BulgeVertex> circle(int n, double r, bool arcs) {
    std::vector<BulgeVertex> v;
    const double bulge = arcs ? std::tan(2 * kPi / n / 4) : 0.0;
    for (int i = 0; i < n; ++i) v.push_back({r * std::cos(2 * kPi * i / n), r * std::sin(2 * kPi * i / n), bulge});
    return v;
}

// A smooth star of n vertices: radius r (1 + a sin(k t)); a = 0 gives a
// circle, a small a a smooth convex outline.
std::vector<BulgeVertex> smooth(int n, double r, double a, int k) {
    std::vector<BulgeVertex> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n;
        const double rho = r * (1 + a * std::sin(k * t));
        v.push_back({rho * std::cos(t), rho * std::sin(t), 0.0});
    }
    return v;
}

// A star of n vertices, radius 40 with ripples of 3, 2 and 1: its traces at
// small offsets hold a few dummies, joined to the pieces beside them by
// connectors on the grid.
std::vector<BulgeVertex> rippled(int n) {
    std::vector<BulgeVertex> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n;
        const double rho = 40 + 3 * std::sin(3 * t + 1) + 2 * std::sin(7 * t + 2) + std::sin(13 * t + 3);
        v.push_back({rho * std::cos(t), rho * std::sin(t), 0.0});
    }
    return v;
}

// A random star of n vertices, radii in [4, 9], about a third of the edges
// arcs bulging out or in.
std::vector<BulgeVertex> random_star(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> radius(4, 9), bulge(-0.2, 0.2), coin(0, 1);
    std::vector<BulgeVertex> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * (i + 0.5 * coin(rng)) / n;
        const double rho = radius(rng);
        v.push_back({rho * std::cos(t), rho * std::sin(t), coin(rng) < 0.33 ? bulge(rng) : 0.0});
    }
    return v;
}

// A square of side 20 whose sides bend out at their middles by `turn`
// radians: its convex corners there take corner arcs of that sweep, near
// tangent to their lines.
std::vector<BulgeVertex> bent_square(double turn) {
    const double s = 10 * std::tan(turn / 2);
    return {{0, 0, 0}, {10, -s, 0}, {20, 0, 0}, {20 + s, 10, 0}, {20, 20, 0}, {10, 20 + s, 0}, {0, 20, 0}, {-s, 10, 0}};
}

// A U of two arms 10 long and w wide with a slot of width `slot` between
// them, CCW: offset outward by slot / 2 the two arms' traces meet across the
// slot's mouth, a few grid cells apart when slot is a little above 2 d.
std::vector<BulgeVertex> u_shape(double w, double slot) {
    const double x1 = w + slot;
    return {{0, 0, 0}, {x1 + w, 0, 0}, {x1 + w, 10, 0}, {x1, 10, 0}, {x1, w, 0}, {w, w, 0}, {w, 10, 0}, {0, 10, 0}};
}

std::vector<WholeCase> cases() {
    std::vector<WholeCase> out;
    for (bool arcs : {false, true})
        for (int n : {40, 400})
            for (double d : {0.5, 3.0}) {
                const std::string name =
                    std::string(arcs ? "circle arcs " : "circle lines ") + std::to_string(n) + " d " + text(d);
                out.push_back({name + " outward", circle(n, 20, arcs), LEFT, d, Road::Whole});
                out.push_back({name + " inward", circle(n, 20, arcs), RIGHT, d, Road::Whole});
            }
    for (double d : {0.5, 2.0, 8.0}) {
        const std::string at = " d " + text(d);
        out.push_back({"smooth convex outward" + at, smooth(300, 30, 0.05, 3), LEFT, d, Road::Whole});
        out.push_back({"smooth convex inward" + at, smooth(300, 30, 0.05, 3), RIGHT, d, Road::Whole});
        out.push_back({"smooth star outward" + at, smooth(300, 30, 0.3, 5), LEFT, d, Road::Either});
        out.push_back({"smooth star inward" + at, smooth(300, 30, 0.3, 5), RIGHT, d, Road::Either});
    }
    // The smooth star's inward offset by 8 runs into itself at every lobe.
    out.back().road = Road::RoundTrip;
    for (double d : {0.5, 2.0}) {
        out.push_back({"rippled star outward d " + text(d), rippled(1000), LEFT, d, Road::Whole});
        out.push_back({"rippled star inward d " + text(d), rippled(1000), RIGHT, d, Road::Whole});
    }
    std::mt19937 rng(73);
    for (int k = 0; k < 12; ++k) {
        const std::vector<BulgeVertex> star = random_star(rng, 10);
        for (double d : {0.3, 1.5})
            for (SIDE side : {LEFT, RIGHT})
                out.push_back({"random star " + std::to_string(k) + (side == LEFT ? " outward" : " inward") +
                                   " d " + text(d),
                               star, side, d, Road::Either});
    }
    for (double turn : {1e-3, 1e-6, 1e-9})
        for (SIDE side : {LEFT, RIGHT})
            out.push_back({"bent square " + text(turn) + (side == LEFT ? " outward" : " inward"),
                           bent_square(turn), side, 1.0, Road::Either});
    // A slot 2 + gap wide offset by 1: the traces of its two sides come
    // within the gap of each other, a few cells of a grid over some 20
    // units (a cell is about 1e-8) either way.
    for (double gap : {-1e-7, -2e-8, -5e-9, 0.0, 5e-9, 2e-8, 4e-8, 6e-8, 8e-8, 1e-7, 1e-6})
        out.push_back({"u slot gap " + text(gap), u_shape(4, 2.0 + gap), LEFT, 1.0, Road::Either});
    // Traces given as they are: crossing, touching or folding back on
    // themselves, or two of their sides a few grid cells apart.
    out.push_back({"bow tie", {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}, LEFT, 0.0, Road::RoundTrip});
    out.push_back({"loop through its own vertex",
                   {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 0, 0}, {0, 10, 0}}, LEFT, 0.0, Road::RoundTrip});
    out.push_back({"spike", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 10, 0}, {5, 4, 0}, {5, 10, 0}, {0, 10, 0}}, LEFT,
                   0.0, Road::RoundTrip});
    for (double gap : {-1e-8, 0.0, 1e-8, 4e-8, 1e-7, 1e-6})
        out.push_back({"pinch gap " + text(gap),
                       {{0, 0, 0}, {10, 0, 0}, {5, 5 - gap / 2, 0}, {10, 10, 0}, {0, 10, 0}, {5, 5 + gap / 2, 0}}, LEFT,
                       0.0, Road::Either});
    out.push_back({"square of one tangent arc", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0.2}, {0, 10, 0}}, LEFT, 0.0,
                   Road::Whole});
    return out;
}

// The case's trace cleaned on the road, in the pool: the output list and the
// trace itself (a list that does not own it), and whether the trace came
// back whole without the round trip.
struct Cleaned {
    RING_header_s* out;
    RING_header_s* trace;
    bool whole;
};

Cleaned clean(const WholeCase& c, CHAIN_clean_offset_road_e road, CMEM_pool_s* pool) {
    RING_header_s* source = appended_chain(pool, c.vertices, true, c.side);
    RING_header_s* raw = source;
    if (c.d > 0) {
        raw = CHAIN__trace(source, c.d, ADD_ARC, 0, nullptr, nullptr, pool, false, nullptr);
        EXPECT_NE(raw, nullptr);
    } else {
        static_cast<CHAIN_main_data_s*>(raw->main_data)->kind = TRACE_CHAIN;
        source = nullptr;
    }
    RING_header_s* out = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
    RING_set_sub_ring_delfunc(out, nullptr);
    bool whole = false;
    EXPECT_EQ(CHAIN__clean_offset_by(source, raw, 0, nullptr, out, false, road, &whole), 1);
    RING_header_s* trace = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
    RING_set_sub_ring_delfunc(trace, nullptr);
    if (raw) RING_insert_after(trace, nullptr, raw);
    return Cleaned{out, trace, whole};
}

// The dump of the case on the road, with the chain debug interface's reports
// (the interface on); whether the trace came back whole.
std::string dump_of(const WholeCase& c, CHAIN_clean_offset_road_e road, bool* whole,
                    std::vector<std::pair<int, std::string>>* reports) {
    merrow1_dump::ResultDump dump;
    debug_reports::reports().clear();
    dump.run_case(c.name, [&](CMEM_pool_s* pool, merrow1_dump::Lists& lists) {
        const Cleaned cleaned = clean(c, road, pool);
        *whole = cleaned.whole;
        lists.push_back(cleaned.out);
        lists.push_back(cleaned.trace);
        return 1;
    });
    *reports = debug_reports::reports();
    return dump.text();
}

// The case cleaned on either road (the chain debug interface on): both give
// the same dump and the same reports; whether the trace came back whole.
bool whole_and_alike_on_both_roads(const WholeCase& c) {
    bool whole = false, round_trip_whole = true;
    std::vector<std::pair<int, std::string>> reports, round_trip_reports;
    const std::string fast = dump_of(c, CHAIN_CLEAN_OFFSET_ANY_ROAD, &whole, &reports);
    const std::string slow = dump_of(c, CHAIN_CLEAN_OFFSET_ROUND_TRIP, &round_trip_whole, &round_trip_reports);
    EXPECT_FALSE(round_trip_whole);
    EXPECT_EQ(fast, slow);
    EXPECT_EQ(reports.size(), round_trip_reports.size());
    for (size_t i = 0; i < reports.size() && i < round_trip_reports.size(); ++i)
        if (reports[i] != round_trip_reports[i]) {
            ADD_FAILURE() << i << " " << reports[i].second << " | " << round_trip_reports[i].second;
            break;
        }
    return whole;
}

TEST(OffsetWholeTraceTest, TheTraceHandedBackWholeIsTheRoundTripsAnswerRecordForRecord) {
    debug_reports::Session session;
    session.on();
    int whole_cases = 0;
    for (const WholeCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const bool whole = whole_and_alike_on_both_roads(c);
        if (c.road != Road::Either) {
            EXPECT_EQ(whole, c.road == Road::Whole);
        }
        whole_cases += whole ? 1 : 0;
    }
    // The families that may go either way take the shorter road now and then.
    EXPECT_GT(whole_cases, 40);
}

// A square with a slit down into it whose two sides meet at a sharp tip: the
// rounding gives the tip a grid point on each side's material side, joined
// by a connector, whose removal on the way back moves the joint to the
// midpoint of the tip and the connector end's foot on the far side.  The far
// side is broken a little above the tip, so its first piece starts at that
// midpoint; along the sweep it grows from eleven to fifteen grid cells or
// so, across the length the whole-trace test asks of every piece (the
// appenders' coincidence and eight cells), while the tip's place on the grid
// moves by fractions of a cell.  Short, the trace takes the round trip;
// long enough, it comes back whole; the answers agree record for record.
TEST(OffsetWholeTraceTest, APieceFromAMovedJointComesBackWholeOnceLongEnough) {
    debug_reports::Session session;
    session.on();
    std::vector<bool> whole;
    for (int k = 0; k < 40; ++k) {
        const double x = 12 + k * 1.37e-9, y = 12 + k * 0.71e-9;
        const double slit = 1e-7, piece = 1e-7 + k * 1e-9;
        const WholeCase c{"slit " + std::to_string(k),
                          {{0, 0, 0},
                           {20, 0, 0},
                           {20, 20, 0},
                           {x, 20, 0},
                           {x, y, 0},
                           {x - slit * piece / (20 - y), y + piece, 0},
                           {x - slit, 20, 0},
                           {0, 20, 0}},
                          LEFT,
                          0.0,
                          Road::Either};
        SCOPED_TRACE(c.name);
        whole.push_back(whole_and_alike_on_both_roads(c));
    }
    // Both roads are taken, and once the piece is long enough it stays so.
    const auto first_whole = std::find(whole.begin(), whole.end(), true);
    EXPECT_NE(first_whole, whole.begin());
    EXPECT_NE(first_whole, whole.end());
    EXPECT_TRUE(std::all_of(first_whole, whole.end(), [](bool w) { return w; }));
}

}  // namespace
