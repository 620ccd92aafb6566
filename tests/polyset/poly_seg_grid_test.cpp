// Poly-segments on an integer grid: scaling maps, plain and material-side
// rounding, the way back, re-rounding of arcs, and small closed loops.
#include "support/chain_builders.h"

#include "exact/grid_over_box.h"
#include "polyset/poly_seg_internal.h"
#include "polyset/psi_internal.h"

#include <gtest/gtest.h>
#include <merrow1/chain_segments.h>
#include <merrow1/int_grid_map.h>
#include <merrow1/poly_seg_chain.h>
#include <merrow1/poly_seg_grid.h>
#include <stend/error.h>
#include <stend/testing.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

LINE_ARC_SEG_s* seg(const RING_node_s* n) { return static_cast<LINE_ARC_SEG_s*>(n->main_data); }

std::vector<RING_node_s*> nodes(const RING_header_s* poly) {
    std::vector<RING_node_s*> out;
    RING_node_s* n = poly->first;
    for (int i = 0; i < poly->count; ++i, n = n->next) out.push_back(n);
    return out;
}

PNT2_s end(const RING_node_s* n) { return {seg(n)->x, seg(n)->y}; }

bool is_whole(double v) { return v == std::floor(v); }

class PolySegGrid : public ::testing::Test {
protected:
    void SetUp() override { pool = CMEM_private_create_pool(0, "poly seg grid test", __LINE__, __FILE__); }
    void TearDown() override { CMEM_private_delete_pool(pool); }

    RING_header_s* poly(std::vector<PNT2_s> points, bool closed) {
        return chain_builders::line_poly(pool, points, closed);
    }
    // A map with grid cells of one unit and its origin at (0, 0).
    INT_GRID_MAP_s* unit_map() {
        INT_GRID_MAP_s* m = INT_GRID_MAP__create_uniform(pool, 0, 0, 0, 1, 1, 0, 31);
        for (int a = 0; a < 3; ++a) {
            m->scale[a] = 1.0;
            m->offset[a] = 0.0;
        }
        return m;
    }
    // A closed square of the side (in whatever units the poly is in).
    RING_header_s* square(double side) { return POLY_SEG_CreateBoxPoly(0, 0, side, side, pool); }

    CMEM_pool_s* pool = nullptr;
};

// ---- scaling maps -------------------------------------------------------------

TEST_F(PolySegGrid, ScalingWidensTheBoxByTheMargin) {
    struct Case {
        double margin;
        double widen;  // (2 margin + 100) x 1e-5 + margin
    };
    for (const Case& k : {Case{0, 1e-3}, Case{1, 1.00102}}) {
        RING_header_s* p = POLY_SEG_CreateBoxPoly(0, 0, 100, 50, pool);
        INT_GRID_MAP_s* m = POLY_SEG_create_scaling(p, k.margin);
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->offset[0], k.widen, 1e-12);
        EXPECT_NEAR(m->offset[1], k.widen, 1e-12);
        const double extent = (100 + 2 * k.widen) * 1.0000001;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(m->scale[a], 2147483648.0 / extent, 1e-3);
        // A set gives the same map as its one poly.
        RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
        POLY_SEG_append_to_set(set, p);
        INT_GRID_MAP_s* ms = POLY_SEG_create_scaling(set, k.margin);
        EXPECT_EQ(ms->scale[0], m->scale[0]);
        EXPECT_EQ(ms->offset[1], m->offset[1]);
        INT_GRID_MAP__destroy(m);
        INT_GRID_MAP__destroy(ms);
    }
}

// chain/ predicts the grid unit a boolean of chains will round to without
// making the polys: for chains of lines offset by up to the offset, the
// prediction is the unit of the scaling the polys of those chains get, and of
// the grid builder over the chains' box, to the last bit.
TEST_F(PolySegGrid, ChainRoundingPredictionIsTheScalingsGridUnit) {
    using chain_builders::L;
    using chain_builders::P;
    using Polyline = std::vector<chain_builders::V>;
    struct Case {
        const char* name;
        std::vector<Polyline> chains;
        double box[4];  // of the chains: xmin, xmax, ymin, ymax
        double offset;
    };
    const Polyline rectangle = {P(0, 0), L(100, 0), L(100, 50), L(0, 50), L(0, 0)};
    const Case cases[] = {
        {"rectangle", {rectangle}, {0, 100, 0, 50}, 0.0},
        {"rectangle, offset", {rectangle}, {0, 100, 0, 50}, 1.0},
        {"zero height", {{P(-3, 7), L(97, 7)}}, {-3, 97, 7, 7}, 0.0},
        {"zero height, offset", {{P(-3, 7), L(97, 7)}}, {-3, 97, 7, 7}, 2.5},
        {"two chains far from the origin",
         {{P(1e5, -3e3), L(1.0002e5, -2.9e3)}, {P(1.0001e5, -3.05e3), L(1.00005e5, -2.95e3)}},
         {1e5, 1.0002e5, -3.05e3, -2.9e3},
         0.125},
        {"large offset", {{P(0, 0), L(10, 10)}}, {0, 10, 0, 10}, 1e4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RING_header_s* list = chain_builders::list_of_chains(pool);
        RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
        for (const Polyline& vertices : k.chains) {
            RING_header_s* chain = chain_builders::make_chain(pool, vertices, false);
            RING_insert_after(list, list->last, chain);
            POLY_SEG_append_to_set(set, POLY_SEG_create_from_chain(chain, pool, nullptr, nullptr, false, nullptr));
        }
        const double predicted = CHAIN_ask_expanded_set_approx_tolerance(list, k.offset);
        INT_GRID_MAP_s* scaling = POLY_SEG_create_scaling(set, k.offset);
        EXPECT_EQ(predicted, INT_GRID_MAP__get_grid_size(scaling, 0));
        INT_GRID_MAP_s* built =
            merrow1::grid::create_over_box(pool, k.box, merrow1::grid::margin_for_offset(k.box, k.offset));
        EXPECT_EQ(predicted, INT_GRID_MAP__get_grid_size(built, 0));
        INT_GRID_MAP__destroy(scaling);
        INT_GRID_MAP__destroy(built);
    }
}

TEST_F(PolySegGrid, SetScalingCopiesOrMakesTheOwnMap) {
    RING_header_s* p = square(10);
    INT_GRID_MAP_s* m = unit_map();
    EXPECT_EQ(POLY_SEG_set_scaling(p, m), m);
    INT_GRID_MAP_s* own = POLY_SEG_ask_header(p)->scaling;
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, m);
    EXPECT_EQ(own->scale[0], 1.0);
    // A null map replaces the own map with one over the poly.
    INT_GRID_MAP_s* fresh = POLY_SEG_set_scaling(p, nullptr);
    EXPECT_EQ(POLY_SEG_ask_header(p)->scaling, fresh);
    EXPECT_NEAR(fresh->offset[0], 1e-4, 1e-15);
}

// ---- plain rounding and back ------------------------------------------------

TEST_F(PolySegGrid, PutToGridAndBackStaysWithinHalfACell) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-50, 50);
    RING_header_s* p = POLY_SEG_create(pool);
    std::vector<PNT2_s> pts;
    for (int i = 0; i < 12; ++i) pts.push_back({u(rng), u(rng)});
    POLY_SEG_append_line(p, &pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) {
        if (i % 2)
            POLY_SEG_append_line(p, &pts[i]);
        else
            POLY_SEG_append_arc(p, &pts[i - 1], &pts[i], 40, static_cast<int>(i % 4 == 0));
    }
    std::vector<PNT2_s> before;
    for (RING_node_s* n : nodes(p)) before.push_back(end(n));

    INT_GRID_MAP_s* m = POLY_SEG_create_scaling(p, 0);
    const double g = INT_GRID_MAP__get_grid_size(m, 0);
    POLY_SEG_put_to_grid(p, m);
    ASSERT_NE(POLY_SEG_ask_header(p)->scaling, nullptr);
    EXPECT_DOUBLE_EQ(POLY_SEG_get_rounding_tol(p), g);
    int arcs = 0;
    for (RING_node_s* n : nodes(p)) {
        EXPECT_TRUE(is_whole(seg(n)->x) && is_whole(seg(n)->y));
        if (LINE_ARC_SEG_is_arc(seg(n))) ++arcs;
    }
    EXPECT_GT(arcs, 0);

    // Rounding an already scaled poly again is refused.
    EXPECT_THROW(POLY_SEG_put_to_grid(p, m), Korvo::Error::Exception);
    EXPECT_THROW(POLY_SEG_put_to_grid_material_side(p, m, false, nullptr), Korvo::Error::Exception);
    EXPECT_EQ(stend_test::texts(stend_test::Kind::Internal).size(), 2u);

    POLY_SEG_get_from_grid(p);
    EXPECT_EQ(POLY_SEG_ask_header(p)->scaling, nullptr);
    const std::vector<RING_node_s*> after = nodes(p);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_LE(std::fabs(end(after[i]).x - before[i].x), g / 2 * (1 + 1e-9));
        EXPECT_LE(std::fabs(end(after[i]).y - before[i].y), g / 2 * (1 + 1e-9));
    }
    // An unscaled poly is left alone.
    POLY_SEG_get_from_grid(p);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(end(after[i]).x, end(nodes(p)[i]).x);
    INT_GRID_MAP__destroy(m);
}

TEST_F(PolySegGrid, SetsOfSetsGoOnOneMapOwnedByTheCaller) {
    RING_header_s* sets = POLY_SEG_create_set_of_sets(pool);
    RING_header_s* a = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
    RING_header_s* b = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
    POLY_SEG_append_to_set_of_sets(sets, a);
    POLY_SEG_append_to_set_of_sets(sets, b);
    POLY_SEG_append_to_set(a, POLY_SEG_CreateBoxPoly(0, 0, 10, 10, pool));
    POLY_SEG_append_to_set(b, POLY_SEG_CreateBoxPoly(100, 0, 200, 10, pool));
    POLY_SEG_append_to_set(b, POLY_SEG_create(pool));  // empty: left alone
    INT_GRID_MAP_s* m = POLY_SEG_put_set_of_sets_to_grid(sets, nullptr, false, nullptr, nullptr, 0);
    ASSERT_NE(m, nullptr);
    for (RING_header_s* set : {a, b})
        for (RING_node_s* n : nodes(set)) {
            RING_header_s* p = RING_ask_node_subring(n);
            if (!p->first) {
                EXPECT_EQ(POLY_SEG_ask_header(p)->scaling, nullptr);
                continue;
            }
            ASSERT_NE(POLY_SEG_ask_header(p)->scaling, nullptr);
            EXPECT_EQ(POLY_SEG_ask_header(p)->scaling->scale[0], m->scale[0]);
            EXPECT_EQ(POLY_SEG_ask_header(p)->scaling->offset[0], m->offset[0]);
        }
    EXPECT_EQ(end(RING_ask_node_subring(a->first)->first).x, INT_GRID_MAP__put_coord_to_grid(m, 0, 0));
    POLY_SEG_get_set_of_sets_from_grid(sets);
    EXPECT_EQ(POLY_SEG_ask_header(RING_ask_node_subring(b->first))->scaling, nullptr);
    EXPECT_NEAR(end(RING_ask_node_subring(b->first)->first).x, 100, INT_GRID_MAP__get_grid_size(m, 0));
    INT_GRID_MAP__destroy(m);
}

// A column of squares in one set against a column of squares in another,
// whose shared edges the second set draws in ten pieces: before rounding,
// every shared edge of the first set is split at the nine vertices between,
// wherever it stands in the column (short columns and long ones, where the
// search for pieces near each other goes by horizontal bands).
TEST_F(PolySegGrid, SharedEdgesAreSplitAtTheOtherSetsVerticesAllAlongAColumn) {
    for (const int rows : {2, 40}) {
        SCOPED_TRACE(rows);
        RING_header_s* sets = POLY_SEG_create_set_of_sets(pool);
        RING_header_s* a = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
        RING_header_s* b = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
        POLY_SEG_append_to_set_of_sets(sets, a);
        POLY_SEG_append_to_set_of_sets(sets, b);
        for (int i = 0; i < rows; ++i) {
            const double y = 10.0 * i;
            POLY_SEG_append_to_set(a, POLY_SEG_CreateBoxPoly(0, y, 10, y + 10, pool));
            std::vector<PNT2_s> drawn = {{10, y}, {20, y}, {20, y + 10}};
            for (int j = 10; j >= 1; --j) drawn.push_back({10, y + j});
            POLY_SEG_append_to_set(b, poly(drawn, true));
        }
        INT_GRID_MAP_s* m = POLY_SEG_put_set_of_sets_to_grid(sets, nullptr, false, nullptr, nullptr, 0);
        ASSERT_NE(m, nullptr);
        const double gx = INT_GRID_MAP__put_coord_to_grid(m, 10, 0);
        int row = 0;
        for (RING_node_s* n : nodes(a)) {
            RING_header_s* square = RING_ask_node_subring(n);
            EXPECT_EQ(square->count, 4 + 9) << "square " << row;
            for (int j = 1; j <= 9; ++j) {
                const double gy = INT_GRID_MAP__put_coord_to_grid(m, 10.0 * row + j, 1);
                int at = 0;
                for (RING_node_s* v : nodes(square)) at += end(v).x == gx && end(v).y == gy;
                EXPECT_EQ(at, 1) << "square " << row << ", vertex " << j;
            }
            ++row;
        }
        for (RING_node_s* n : nodes(b)) EXPECT_EQ(RING_ask_node_subring(n)->count, 3 + 10);
        INT_GRID_MAP__destroy(m);
    }
}

// A square's edge and a shorter edge of another set's quadrilateral beside
// it, dx off its line, in sets of a few lines (a regular polygon far away
// brings the count to 8, 16 or 17 pieces; no other two pieces lie along
// each other): within a cell of the line, the square is split at the other
// edge's two ends; farther off, nothing is split.
TEST_F(PolySegGrid, FewLinesAreSplitWhereAnEdgeLiesAlongWithinACell) {
    struct Case {
        double dx;  // in cells
        int far_sides;
        int square_count;
    };
    const Case cases[] = {{0, 0, 6},   {0.5, 0, 6}, {-0.9, 0, 6}, {1.5, 0, 4}, {0, 8, 6},  {1, 8, 6},
                          {-1.5, 8, 4}, {0, 9, 6},   {0.5, 9, 6},  {2, 9, 4},   {-2, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << ", far sides " << c.far_sides);
        INT_GRID_MAP_s* m = unit_map();
        const double x = 100 + c.dx * INT_GRID_MAP__get_grid_size(m, 0);
        RING_header_s* sets = POLY_SEG_create_set_of_sets(pool);
        RING_header_s* a = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
        RING_header_s* b = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
        POLY_SEG_append_to_set_of_sets(sets, a);
        POLY_SEG_append_to_set_of_sets(sets, b);
        RING_header_s* sq = square(100);
        RING_header_s* quad = poly({{x, 20}, {200, 5}, {200, 95}, {x, 80}}, true);
        POLY_SEG_append_to_set(a, sq);
        POLY_SEG_append_to_set(b, quad);
        if (c.far_sides > 0) {
            std::vector<PNT2_s> far;
            for (int i = 0; i < c.far_sides; ++i) {
                const double t = 2 * M_PI * i / c.far_sides;
                far.push_back({500 + 50 * std::cos(t), 500 + 50 * std::sin(t)});
            }
            POLY_SEG_append_to_set(b, poly(far, true));
        }
        POLY_SEG_put_set_of_sets_to_grid(sets, m, false, nullptr, nullptr, 0);
        EXPECT_EQ(sq->count, c.square_count);
        EXPECT_EQ(quad->count, 4);
        int at_ends = 0;
        for (RING_node_s* v : nodes(sq))
            at_ends += end(v).x == INT_GRID_MAP__put_coord_to_grid(m, x, 0) &&
                       (end(v).y == INT_GRID_MAP__put_coord_to_grid(m, 20, 1) ||
                        end(v).y == INT_GRID_MAP__put_coord_to_grid(m, 80, 1));
        EXPECT_EQ(at_ends, c.square_count - 4);
        INT_GRID_MAP__destroy(m);
    }
}

// One circle drawn twice in one set, as three arcs and as two: rounded
// plainly on a map of its own, each drawing is first split at the other's
// vertices, and arcs between the same two points take one arc parameter, so
// both drawings give the same grid arcs (the way back to chains would else
// keep lenses of a few cells between them).
TEST_F(PolySegGrid, OneCircleDrawnWithDifferentSplitsRoundsToTheSameArcs) {
    const double r = 1.5, s = r * std::sqrt(0.75);
    auto circle = [&](std::vector<PNT2_s> cuts, bool ccw) {
        RING_header_s* p = POLY_SEG_create(pool);
        PNT2_s from = cuts.back();
        for (const PNT2_s& to : cuts) {
            POLY_SEG_append_arc(p, &from, &to, r, ccw ? 1 : 0);
            from = to;
        }
        p->last->next = p->first;
        p->first->previous = p->last;
        return p;
    };
    for (const bool ccw : {true, false}) {
        SCOPED_TRACE(ccw ? "both counter-clockwise" : "the halves clockwise");
        RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
        RING_header_s* thirds = circle({{r, 0}, {-r / 2, s}, {-r / 2, -s}}, true);
        RING_header_s* halves = ccw ? circle({{r, 0}, {-r, 0}}, true) : circle({{-r, 0}, {r, 0}}, false);
        POLY_SEG_append_to_set(set, thirds);
        POLY_SEG_append_to_set(set, halves);
        INT_GRID_MAP_s* m = POLY_SEG_put_set_to_grid(set, nullptr, false, nullptr, nullptr, 0);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(thirds->count, 4);
        ASSERT_EQ(halves->count, 4);
        int matched = 0;
        for (RING_node_s* a : nodes(thirds))
            for (RING_node_s* b : nodes(halves)) {
                const PNT2_s as = end(a->previous), ae = end(a), bs = end(b->previous), be = end(b);
                if (as.x == bs.x && as.y == bs.y && ae.x == be.x && ae.y == be.y) {
                    EXPECT_EQ(seg(a)->h, seg(b)->h);
                    ++matched;
                } else if (as.x == be.x && as.y == be.y && ae.x == bs.x && ae.y == bs.y) {
                    EXPECT_EQ(seg(a)->h, LINE_ARC_SEG_reversed_h(seg(b)->h));
                    ++matched;
                }
            }
        EXPECT_EQ(matched, 4);
        INT_GRID_MAP__destroy(m);
    }
}

TEST_F(PolySegGrid, ReroundingArcsMatchesThePieceRounding) {
    RING_header_s* p = POLY_SEG_create(pool);
    const PNT2_s a{0, 0}, b{1000, 0}, c{1000, 1000};
    POLY_SEG_append_line(p, &a);
    POLY_SEG_append_arc(p, &a, &b, 700, 1);
    POLY_SEG_append_arc(p, &b, &c, 900, 0);
    std::vector<LINE_ARC_SEG_s> want = {*seg(p->first->next), *seg(p->last)};
    LINE_ARC_SEG_reround_arc(&a, &want[0]);
    LINE_ARC_SEG_reround_arc(&b, &want[1]);
    POLY_SEG_reround_arcs(p);
    EXPECT_EQ(seg(p->first->next)->h, want[0].h);
    EXPECT_EQ(seg(p->last)->h, want[1].h);
    EXPECT_EQ(seg(p->last)->cx, want[1].cx);
    EXPECT_NE(want[0].h, std::sqrt(700.0 * 700 / 1e6 - 0.25));  // it was re-rounded
}

// ---- simple loops on the grid -------------------------------------------------

// A closed poly on the grid is a simple loop when its pieces meet nowhere but
// at the ends that pieces following each other share: its turn is then the
// sign of its area; any other meeting (a crossing, a vertex on a piece, a
// point passed twice, a fold back, a piece of no length) answers 0, as does a
// poly not closed or not on a grid.
TEST_F(PolySegGrid, ASimpleGridLoopGivesItsTurnAndAnyOtherMeetingNone) {
    struct Case {
        const char* name;
        std::vector<PNT2_s> points;
        int turn;
    };
    const std::vector<Case> cases = {
        {"square", {{1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, 1},
        {"square clockwise", {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}, -1},
        {"pinch one cell wide", {{0, 0}, {1000, 0}, {501, 500}, {1000, 1000}, {0, 1000}, {500, 500}}, 1},
        {"straight on at a vertex", {{500, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, 1},
        {"bow tie", {{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}, 0},
        {"vertex on a side", {{0, 0}, {1000, 0}, {1000, 1000}, {500, 0}, {0, 1000}}, 0},
        {"point passed twice", {{0, 0}, {500, 500}, {1000, 0}, {1000, 1000}, {500, 500}, {0, 1000}}, 0},
        {"fold back", {{0, 0}, {1000, 0}, {1000, 1000}, {500, 1000}, {500, 400}, {500, 900}, {0, 900}}, 0},
        {"piece of no length", {{0, 0}, {1000, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RING_header_s* p = poly(c.points, true);
        EXPECT_EQ(POLY_SEG_simple_grid_loop_turn(p), 0);  // not on a grid yet
        POLY_SEG_set_scaling(p, unit_map());
        EXPECT_EQ(POLY_SEG_simple_grid_loop_turn(p), c.turn);
    }
    RING_header_s* open = poly({{1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, false);
    POLY_SEG_set_scaling(open, unit_map());
    EXPECT_EQ(POLY_SEG_simple_grid_loop_turn(open), 0);
}

// A half circle between the ends of two parallel sides is tangent to both
// there, bulging out or in, and meets them only there; one that bulges in
// across the opposite side crosses it.
TEST_F(PolySegGrid, ArcsOfASimpleGridLoopMeetTheirNeighboursOnlyAtTheirEnds) {
    struct Case {
        const char* name;
        double width;  // of the loop, the half circle on its right side
        int turn;      // of the half circle: 1 out, 0 in
        int expected;
    };
    for (const Case& c : {Case{"bulging out", 1000, 1, 1}, Case{"bulging in", 1000, 0, 1},
                          Case{"bulging in across the far side", 300, 0, 0}}) {
        SCOPED_TRACE(c.name);
        const PNT2_s a{0, 0}, b{c.width, 0}, e{c.width, 1000}, d{0, 1000};
        RING_header_s* p = POLY_SEG_create(pool);
        POLY_SEG_append_line(p, &b);
        POLY_SEG_append_arc(p, &b, &e, 500, c.turn);
        POLY_SEG_append_line(p, &d);
        POLY_SEG_append_line(p, &a);
        p->last->next = p->first;
        p->first->previous = p->last;
        POLY_SEG_set_scaling(p, unit_map());
        POLY_SEG_reround_arcs(p);
        EXPECT_EQ(POLY_SEG_simple_grid_loop_turn(p), c.expected);
    }
}

// Loops on the grid around a centre, some pieces arcs bulging out or in by
// up to a half circle, some a unit or a few long: the simple-loop test's
// turn (which asks only neighbours where its pieces are shown to lie apart
// but for them) is the one the kernel gives asked of every pair of pieces:
// 0 where two meet but at an end that neighbours share as an end, the sign
// of the area otherwise.  Among them loops the neighbours-only road takes,
// loops it refuses, simple loops and loops that meet themselves.
TEST_F(PolySegGrid, TheSimpleGridLoopTurnIsTheKernelsAskedOfEveryPair) {
    std::mt19937 random(1213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int simple = 0, met = 0;
    for (int c = 0; c < 400; ++c) {
        SCOPED_TRACE(c);
        const int n = 4 + static_cast<int>(unit(random) * 24);
        // Every other loop is tame: no short pieces, arcs that bulge little.
        const bool tame = c % 2 == 0;
        std::vector<PNT2_s> corners;
        for (int k = 0; k < n; ++k) {
            // Now and then a corner a unit or a few along from the one before.
            if (!tame && k > 0 && unit(random) < 0.15) {
                const PNT2_s& before = corners.back();
                const double dx = std::floor(1 + 3 * unit(random)), dy = std::floor(3 * unit(random));
                corners.push_back({before.x - dx, before.y + dy});
                continue;
            }
            const double angle = 2 * M_PI * (k + 0.5 * unit(random)) / n;
            const double reach = 1e6 * (0.3 + 0.7 * unit(random));
            corners.push_back({std::round(reach * std::cos(angle)), std::round(reach * std::sin(angle))});
        }
        RING_header_s* p = POLY_SEG_create(pool);
        for (int k = 0; k < n; ++k) {
            const PNT2_s& from = corners[static_cast<size_t>((k + n - 1) % n)];
            const PNT2_s& to = corners[static_cast<size_t>(k)];
            const double chord = std::hypot(to.x - from.x, to.y - from.y);
            // An arc's chord is this share of its diameter.
            const double share = tame ? 0.01 + 0.2 * unit(random) : 0.05 + 0.95 * unit(random);
            if (chord > 0 && unit(random) < 0.5)
                POLY_SEG_append_arc(p, &from, &to, chord / 2 / share, unit(random) < 0.5);
            else
                POLY_SEG_append_line(p, &to);
        }
        p->last->next = p->first;
        p->first->previous = p->last;
        POLY_SEG_set_scaling(p, unit_map());
        POLY_SEG_reround_arcs(p);
        const std::vector<RING_node_s*> ring = nodes(p);
        bool meets = false;
        for (size_t i = 0; i < ring.size() && !meets; ++i) {
            if (end(ring[i]).x == end(ring[i == 0 ? ring.size() - 1 : i - 1]).x &&
                end(ring[i]).y == end(ring[i == 0 ? ring.size() - 1 : i - 1]).y)
                meets = true;
            for (size_t j = i + 1; j < ring.size() && !meets; ++j) {
                PNT2_s points[2];
                int flags[2];
                const int count = PSI__intersect_segments_of_polys(ring[i], ring[j], points, flags);
                const bool j_follows = ring[j]->previous == ring[i], i_follows = ring[i]->previous == ring[j];
                for (int k = 0; k < count; ++k) {
                    const PNT2_s shared = j_follows ? end(ring[i]) : end(ring[j]);
                    const bool at_shared_end = (j_follows || i_follows) && points[k].x == shared.x &&
                                               points[k].y == shared.y && (flags[k] & LINE_ARC_SEG_INTXN_AT_END);
                    if (!at_shared_end) meets = true;
                }
            }
        }
        const int turn = POLY_SEG_simple_grid_loop_turn(p);
        if (meets) {
            EXPECT_EQ(turn, 0);
            ++met;
        } else {
            EXPECT_EQ(turn, POLY_SEG_area(p) > 0 ? 1 : -1);
            ++simple;
        }
    }
    EXPECT_GT(simple, 50);
    EXPECT_GT(met, 50);
}

// The material-side rounding notes which neighbours meet at their joint
// alone, and the simple-loop test takes those pairs from the notes: its turn
// stays the one it finds asking the kernel of every pair.  Tangent joints of
// lines and arcs are noted, each entry on the later piece (two arcs of one
// circle are one curve, no touch, and are not); a crossing of two
// pieces that do not follow each other is still found (a figure eight with
// lobes of different sizes, whose area alone would give a turn); a poly of
// lines has no touches and notes nothing, nor does an open one.  The notes
// have room for a connector after every piece: a dummy side, whose ends go
// to the other side, takes a connector at each end, and the joints are
// noted for the ring with them, none where a connector parts two pieces.
TEST_F(PolySegGrid, TheJointsTheRoundingNotesLeaveTheSimpleLoopTurnAsItIs) {
    struct Piece {
        double x, y;  // end
        double r;     // 0: a line
        int turn;     // 1 counter-clockwise, 0 clockwise
        bool dummy = false;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;  // the last ends at the first's start
        bool closed;
        bool noted;
        std::vector<unsigned char> joints;  // when noted, for the ring as rounded
        int turn;
    };
    const double h = 43.30127018922193, q = 21.650635094610966;
    // Off the grid's points, so that the two sides of a joint differ.
    const double o = 0.123456789;
    const std::vector<Case> cases = {
        {"rounded square",
         {{90, 0, 0, 0}, {100, 10, 10, 1}, {100, 90, 0, 0}, {90, 100, 10, 1},
          {10, 100, 0, 0}, {0, 90, 10, 1}, {0, 10, 0, 0}, {10, 0, 10, 1}},
         true, true, {1, 1, 1, 1, 1, 1, 1, 1}, 1},
        {"rounded square with a dummy side",
         {{90 + o, o, 0, 0}, {100 + o, 10 + o, 10, 1}, {100 + o, 90 + o, 0, 0, true}, {90 + o, 100 + o, 10, 1},
          {10 + o, 100 + o, 0, 0}, {o, 90 + o, 10, 1}, {o, 10 + o, 0, 0}, {10 + o, o, 10, 1}},
         true, true, {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, 1},
        {"figure eight of two circles",
         {{75, h, 0, 0}, {150, 0, 50, 0}, {75, -h, 50, 0}, {-37.5, q, 0, 0}, {-75, 0, 25, 1}, {-37.5, -q, 25, 1}},
         true, true, {1, 1, 0, 1, 1, 0}, 0},
        {"square of lines", {{100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, 0, 0}, {0, 0, 0, 0}}, true, false, {}, 1},
        {"open rounded corner", {{90, 0, 0, 0}, {100, 10, 10, 1}, {100, 90, 0, 0}}, false, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RING_header_s* p = POLY_SEG_create(pool);
        PNT2_s from = c.closed ? PNT2_s{c.pieces.back().x, c.pieces.back().y} : PNT2_s{0, 0};
        if (!c.closed) POLY_SEG_append_line(p, &from);
        for (const Piece& piece : c.pieces) {
            const PNT2_s to{piece.x, piece.y};
            RING_node_s* node = piece.r > 0 ? POLY_SEG_append_arc(p, &from, &to, piece.r, piece.turn)
                                            : POLY_SEG_append_line(p, &to);
            if (piece.dummy) static_cast<LINE_ARC_SEG_s*>(node->main_data)->flags |= POLY_SEG_FLAG_DUMMY;
            from = to;
        }
        if (c.closed) {
            p->last->next = p->first;
            p->first->previous = p->last;
        }
        INT_GRID_MAP_s* map = POLY_SEG_create_scaling(p, 0.0);
        std::vector<unsigned char> joints(2 * static_cast<size_t>(p->count), 7);
        const bool noted =
            POLY_SEG_put_to_grid_material_side_noting_joints(p, map, true, nullptr, joints.data(), joints.size());
        INT_GRID_MAP__destroy(map);
        joints.resize(static_cast<size_t>(p->count));
        EXPECT_EQ(noted, c.noted);
        EXPECT_EQ(POLY_SEG_simple_grid_loop_turn(p), c.turn);
        if (noted) {
            EXPECT_EQ(joints, c.joints);
            EXPECT_EQ(POLY_SEG_simple_grid_loop_turn(p, joints.data()), c.turn);
        }
    }
}

// A closed poly's own touches are found along the ring where the rounding
// shows that only neighbours can touch: they must be the touches the sweep
// over every near pair finds, and the rounding must stay the sweep's,
// record for record, with the same joints noted; where it notes, the ends
// it hands back read to reals are the map's readings.  Outlines: star-shaped
// polygons with their corners filleted (some left sharp) by arcs from a
// large radius down to below a cell (a fillet shorter than a cell pairs the
// ends across its touches); rounded rectangles narrowed across the bound of
// the walk (100 wide, fillets a quarter of the height: below about 29.93
// high the fillets at either end of a short side, that side apart as seen
// from the middle, leave no room for their sagittas) down to long sides a
// few cells apart; two fillets that touch across a line shorter than a cell
// (a walk that took them would miss that touch); a figure eight and a loop
// with a cusp.  Where a touch found along the ring meets on the grid, the
// poly goes back to reals and is rounded again with the sweep's touches: a
// mode that always does so must round as the sweep does too.
namespace {

struct OutlinePiece {
    PNT2_s end;
    double radius;  // 0: a line
    int turn;       // 1 counter-clockwise, 0 clockwise
};

RING_header_s* closed_outline(CMEM_pool_s* pool, const std::vector<OutlinePiece>& pieces) {
    RING_header_s* p = POLY_SEG_create(pool);
    PNT2_s from = pieces.back().end;
    for (const OutlinePiece& piece : pieces) {
        if (piece.radius > 0)
            POLY_SEG_append_arc(p, &from, &piece.end, piece.radius, piece.turn);
        else
            POLY_SEG_append_line(p, &piece.end);
        from = piece.end;
    }
    p->last->next = p->first;
    p->first->previous = p->last;
    return p;
}

// The polygon with each corner filleted by an arc of the radius (shrunk so
// that it takes at most 0.4 of either side).
std::vector<OutlinePiece> filleted(const std::vector<PNT2_s>& corners, const std::vector<double>& radii) {
    std::vector<OutlinePiece> out;
    const size_t n = corners.size();
    for (size_t k = 0; k < n; ++k) {
        const PNT2_s a = corners[(k + n - 1) % n], p = corners[k], b = corners[(k + 1) % n];
        const double la = std::hypot(p.x - a.x, p.y - a.y), lb = std::hypot(b.x - p.x, b.y - p.y);
        const double ux = (p.x - a.x) / la, uy = (p.y - a.y) / la, vx = (b.x - p.x) / lb, vy = (b.y - p.y) / lb;
        const double turn = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        const double tangent = std::tan(std::fabs(turn) / 2);
        const double d = std::min(radii[k] * tangent, 0.4 * std::min(la, lb));
        if (!(d > 0)) {
            out.push_back({p, 0, 0});
            continue;
        }
        out.push_back({{p.x - ux * d, p.y - uy * d}, 0, 0});
        out.push_back({{p.x + vx * d, p.y + vy * d}, d / tangent, turn > 0 ? 1 : 0});
    }
    return out;
}

struct Rounding {
    bool noted;
    bool read_back;  // where noted: every node's end read back is the map's reading of it
    std::vector<unsigned char> joints;
    std::vector<double> records;  // each piece's end, arc parameter, flags and an arc's centre vector
};

Rounding round_outline(CMEM_pool_s* pool, const std::vector<OutlinePiece>& pieces,
                       merrow1::poly_seg::TouchSearch search) {
    RING_header_s* p = closed_outline(pool, pieces);
    INT_GRID_MAP_s* map = POLY_SEG_create_scaling(p, 0.0);
    Rounding r;
    r.joints.assign(static_cast<size_t>(p->count), 7);
    std::vector<PNT2_s> ends_read(r.joints.size(), PNT2_s{NAN, NAN});
    r.noted = POLY_SEG_put_to_grid_material_side_noting_joints(p, map, true, nullptr, r.joints.data(),
                                                                r.joints.size(), search, ends_read.data());
    r.read_back = true;
    if (r.noted) {
        const std::vector<RING_node_s*> ring = nodes(p);
        for (size_t i = 0; i < ring.size(); ++i) {
            double x = 0, y = 0;
            INT_GRID_MAP__get_2d_from_grid(map, static_cast<int>(end(ring[i]).x), static_cast<int>(end(ring[i]).y), &x,
                                           &y);
            r.read_back = r.read_back && ring.size() == ends_read.size() && ends_read[i].x == x && ends_read[i].y == y;
        }
    }
    INT_GRID_MAP__destroy(map);
    for (const RING_node_s* node : nodes(p)) {
        const LINE_ARC_SEG_s* s = seg(node);
        r.records.insert(r.records.end(), {s->x, s->y, s->h, static_cast<double>(s->flags)});
        if (LINE_ARC_SEG_is_arc(s)) r.records.insert(r.records.end(), {s->cx, s->cy});
    }
    return r;
}

}  // namespace

TEST_F(PolySegGrid, TouchesFoundAlongTheRingRoundAsTheSweepsDo) {
    struct Case {
        std::string name;
        std::vector<OutlinePiece> pieces;
    };
    std::vector<Case> cases;
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int c = 0; c < 150; ++c) {
        const int n = 4 + static_cast<int>(unit(random) * 40);
        // The least power of ten of a fillet's radius: fillets a hundred
        // cells long and more, some of a few cells, some below a cell.
        const double least = c % 3 == 0 ? -10 : c % 3 == 1 ? -6.5 : -5;
        std::vector<PNT2_s> corners;
        std::vector<double> radii;
        for (int k = 0; k < n; ++k) {
            const double angle = 2 * M_PI * (k + 0.4 * unit(random)) / n;
            const double reach = 50 * (0.5 + 0.5 * unit(random));
            corners.push_back({reach * std::cos(angle), reach * std::sin(angle)});
            // Every fourth corner of every other star is left sharp.
            radii.push_back(c % 2 == 1 && k % 4 == 3 ? 0.0 : std::pow(10.0, least + (0.5 - least) * unit(random)));
        }
        cases.push_back({"star " + std::to_string(c), filleted(corners, radii)});
    }
    for (double high : {60.0, 29.8, 29.9, 29.92, 29.94, 29.96, 30.0, 30.2, 1.0, 1e-5, 2e-7}) {
        const std::vector<PNT2_s> corners = {{-50, -high / 2}, {50, -high / 2}, {50, high / 2}, {-50, high / 2}};
        cases.push_back(
            {"rounded rectangle " + std::to_string(high), filleted(corners, std::vector<double>(4, high / 4))});
    }
    // Two fillets on circles tangent inside each other, across a line shorter
    // than a cell (some 4.7e-8 here) that touches neither: they touch, though
    // they do not follow each other, and the ends they touch at pair across
    // the touch.  The line's length and the shape's place on the grid vary.
    for (const double length : {1e-8, 2e-8, 3e-8, 4e-8})
        for (const double shift : {0.0, 1.3e-8, 2.9e-8}) {
            const double t = length / std::sqrt(2.0);
            const PNT2_s e{90 - t, 100 - t};
            const double ux = (e.x - 90) / std::hypot(e.x - 90, e.y - 90);
            const double uy = (e.y - 90) / std::hypot(e.x - 90, e.y - 90);
            const PNT2_s c{e.x - 5 * ux, e.y - 5 * uy};
            const double turn = M_PI / 6;
            const PNT2_s b{c.x + 5 * (ux * std::cos(turn) - uy * std::sin(turn)),
                           c.y + 5 * (ux * std::sin(turn) + uy * std::cos(turn))};
            std::vector<OutlinePiece> pieces = {{{100, 90}, 0, 0}, {{90, 100}, 10, 1}, {e, 0, 0}, {b, 5, 1},
                                                {{0, 50}, 0, 0},   {{0, 0}, 0, 0},     {{100, 0}, 0, 0}};
            for (OutlinePiece& piece : pieces) piece.end = {piece.end.x + shift, piece.end.y + shift};
            cases.push_back({"fillets touching across a line " + std::to_string(length) + " long, shifted " +
                                 std::to_string(shift),
                             pieces});
        }
    const double h = 43.30127018922193, q = 21.650635094610966;
    cases.push_back({"figure eight of two circles",
                     {{{75, h}, 0, 0}, {{150, 0}, 50, 0}, {{75, -h}, 50, 0}, {{-37.5, q}, 0, 0},
                      {{-75, 0}, 25, 1}, {{-37.5, -q}, 25, 1}}});
    cases.push_back({"cusp: a line back along a fillet",
                     {{{100, 0}, 0, 0}, {{100, 100}, 0, 0}, {{10, 100}, 0, 0}, {{0, 90}, 10, 1}, {{10, 100}, 0, 0},
                      {{0, 100}, 0, 0}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RING_header_s* p = closed_outline(pool, c.pieces);
            INT_GRID_MAP_s* map = POLY_SEG_create_scaling(p, 0.0);
            const double cell = INT_GRID_MAP__get_grid_size(map, 0);
            INT_GRID_MAP__destroy(map);
            EXPECT_EQ(merrow1::poly_seg::own_touches(p, cell, merrow1::poly_seg::TouchSearch::AlongRingWherePossible),
                      merrow1::poly_seg::own_touches(p, cell, merrow1::poly_seg::TouchSearch::Sweep));
        }
        const Rounding swept = round_outline(pool, c.pieces, merrow1::poly_seg::TouchSearch::Sweep);
        EXPECT_TRUE(swept.read_back);
        for (const auto search : {merrow1::poly_seg::TouchSearch::AlongRingWherePossible,
                                  merrow1::poly_seg::TouchSearch::AlongRingThenAgain}) {
            const Rounding along = round_outline(pool, c.pieces, search);
            EXPECT_EQ(along.noted, swept.noted);
            if (swept.noted) {
                EXPECT_EQ(along.joints, swept.joints);
            }
            EXPECT_TRUE(along.read_back);
            EXPECT_EQ(along.records, swept.records);
        }
    }
}

// The area sign of a grid loop whose arcs may outweigh its polygon: a
// rectangle W wide and 1000 high closed by an arc over its left side, bowing
// in or out, its sign against twice the area in long double.  The widths
// around the one where an inward arc cancels the rectangle, far from it, and
// a lens of two arcs (a polygon of no area) are told as the area is, both
// where the polygon alone decides and where the arcs must be summed; so is
// each loop walked the other way.
TEST(GridLoopAreaSignOfArcs, ArcsThatOutweighThePolygonTurnTheSign) {
    struct Case {
        const char* name;
        double width;
        double h;  // of the closing arc (CW half circle -1e101)
    };
    const double half = LINE_ARC_SEG_CW_HALF_CIRCLE_H;
    const std::vector<Case> cases = {
        {"half circle in, just too wide", 393, half}, {"half circle in, just too narrow", 392, half},
        {"half circle in, narrow", 100, half},         {"half circle in, wide", 2000, half},
        {"half circle in, far wider", 5000, half},     {"flat arc in, far wider", 1000, -2},
        {"flat arc in, just too wide", 42, -2},        {"flat arc in, just too narrow", 41, -2},
        {"flat arc out", 1, 2},                        {"nearly straight arc in", 1, -1e6},
        {"half circle out", 1, 0},                     {"lens", 0, 0.5},
    };
    // Twice the area between an arc and its chord, signed by its sense.
    const auto arc_term = [](long double c2, double h) {
        const long double a = h <= -1e100 ? 0.0L : std::fabs(static_cast<long double>(h));
        const long double term = c2 * (2 * std::atan2(0.5L, a) * (a * a + 0.25L) - a);
        return h >= 0 ? term : -term;
    };
    const auto piece = [](PNT2_s to, double h) { return LINE_ARC_SEG_s{to.x, to.y, h, 0, 0, 0}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PNT2_s a{0, 0}, b{c.width, 0}, d{c.width, 1000}, e{0, 1000};
        std::vector<PNT2_s> starts;
        std::vector<LINE_ARC_SEG_s> pieces;
        if (c.width == 0) {
            starts = {a, e};
            pieces = {piece(e, c.h), piece(a, c.h)};
        } else {
            starts = {a, b, d, e};
            pieces = {piece(b, LINE_ARC_SEG_LINE_H), piece(d, LINE_ARC_SEG_LINE_H), piece(e, LINE_ARC_SEG_LINE_H),
                      piece(a, c.h)};
        }
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "walked the other way" : "walked as given");
            std::vector<PNT2_s> from = starts;
            std::vector<LINE_ARC_SEG_s> by = pieces;
            if (reversed) {
                // Piece i runs back from its end to its start, its sense turned.
                const size_t n = starts.size();
                for (size_t i = 0; i < n; ++i) {
                    const LINE_ARC_SEG_s& p = pieces[n - 1 - i];
                    const double h = !LINE_ARC_SEG_is_arc(&p) ? p.h : p.h <= -1e100 ? 0.0 : p.h == 0 ? half : -p.h;
                    from[i] = PNT2_s{p.x, p.y};
                    by[i] = piece(starts[n - 1 - i], h);
                }
            }
            long double twice = 0;
            std::vector<const LINE_ARC_SEG_s*> refs;
            for (size_t i = 0; i < from.size(); ++i) {
                const long double dx = by[i].x - from[i].x, dy = by[i].y - from[i].y;
                twice += static_cast<long double>(from[i].x) * by[i].y - static_cast<long double>(by[i].x) * from[i].y;
                if (LINE_ARC_SEG_is_arc(&by[i])) twice += arc_term(dx * dx + dy * dy, by[i].h);
                refs.push_back(&by[i]);
            }
            ASSERT_GT(std::fabs(twice), 100.0L);
            EXPECT_EQ(merrow1::poly_seg::grid_loop_area_sign(from.data(), refs.data(), static_cast<int>(refs.size())),
                      twice > 0 ? 1 : -1);
        }
    }
}

// ---- material-side rounding -------------------------------------------------

TEST_F(PolySegGrid, OpenPolyWhoseEndsShareACellIsClosed) {
    RING_header_s* p = poly({{0.2, 0.3}, {30.3, 0.4}, {30.2, 30.1}, {0.6, 0.7}}, false);
    POLY_SEG_put_to_grid_material_side(p, unit_map(), false, nullptr);
    EXPECT_TRUE(POLY_SEG_is_closed(p));
    EXPECT_EQ(p->count, 3);
    for (RING_node_s* n : nodes(p)) EXPECT_TRUE(is_whole(seg(n)->x) && is_whole(seg(n)->y));
}

TEST_F(PolySegGrid, MaterialSideRoundingCollapsesAPieceWhoseChordTurnsBack) {
    // A short piece along +x, then a sharp turn back: its end goes to the
    // material side of the turn, behind its start.
    RING_header_s* p = poly({{40.0, 0.5}, {50.52, 0.5}, {50.62, 0.5}, {40.0, 10.5}}, false);
    POLY_SEG_put_to_grid_material_side(p, unit_map(), false, nullptr);
    const std::vector<RING_node_s*> n = nodes(p);
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(end(n[1]).x, 51);
    EXPECT_EQ(end(n[1]).y, 1);
    // The short piece collapsed onto its start.
    EXPECT_EQ(end(n[2]).x, end(n[1]).x);
    EXPECT_EQ(end(n[2]).y, end(n[1]).y);
    EXPECT_TRUE(LINE_ARC_SEG_is_line(seg(n[2])));
}

TEST_F(PolySegGrid, ShortClosedPolysAndThereAndBackPolysAreRoundedPlainly) {
    // All pieces under ten cells: the material-side rounding falls back to
    // the plain one.  Same for a there-and-back poly in a set asking for it.
    auto points = std::vector<PNT2_s>{{0.4, 0.4}, {5.4, 0.4}, {5.4, 5.4}, {0.4, 5.4}};
    RING_header_s* plain = poly(points, true);
    POLY_SEG_put_to_grid(plain, unit_map());
    RING_header_s* small = poly(points, true);
    POLY_SEG_put_to_grid_material_side(small, unit_map(), false, nullptr);

    auto big = std::vector<PNT2_s>{{0.4, 0.4}, {50.4, 0.4}, {50.4, 50.4}, {0.4, 50.4}};
    RING_header_s* plain_big = poly(big, true);
    POLY_SEG_put_to_grid(plain_big, unit_map());
    RING_header_s* side_big = poly(big, true);
    POLY_SEG_put_to_grid_material_side(side_big, unit_map(), false, nullptr);
    RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
    RING_header_s* tab = poly(big, true);
    POLY_SEG_ask_header(tab)->there_and_back = true;
    POLY_SEG_append_to_set(set, tab);
    POLY_SEG_put_set_to_grid(set, unit_map(), true, nullptr, nullptr, 0);

    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(end(nodes(small)[i]).x, end(nodes(plain)[i]).x);
        EXPECT_EQ(end(nodes(small)[i]).y, end(nodes(plain)[i]).y);
        EXPECT_EQ(end(nodes(tab)[i]).x, end(nodes(plain_big)[i]).x);
        EXPECT_EQ(end(nodes(tab)[i]).y, end(nodes(plain_big)[i]).y);
    }
    // The long square does go to its material side (inside, to the left).
    const std::vector<PNT2_s> inside = {{1, 1}, {50, 1}, {50, 50}, {1, 50}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(end(nodes(side_big)[i]).x, inside[i].x) << i;
        EXPECT_EQ(end(nodes(side_big)[i]).y, inside[i].y) << i;
    }
    EXPECT_EQ(end(nodes(plain_big)[0]).x, 0);
}

// ---- small closed loops -----------------------------------------------------

TEST_F(PolySegGrid, SmallClosedLoops) {
    struct Case {
        const char* name;
        double side;
        bool scaled;
        bool dummy;
        bool closed;
        std::vector<double> limits;  // empty: none
        bool small;
    };
    const Case cases[] = {
        {"10 x 10", 10, true, false, true, {}, false},
        {"1 x 1", 1, true, false, true, {}, true},
        {"0.2 x 0.2", 0.2, true, false, true, {}, true},
        {"dummy piece", 10, true, true, true, {}, true},
        {"dummy piece, perimeter 200000", 50000, true, true, true, {}, false},
        {"dummy piece, perimeter under 200000", 49999, true, true, true, {}, true},
        {"open", 1, true, false, false, {}, false},
        {"limits below the defaults are not used", 10, true, false, true, {10, 1}, false},
        {"a larger ratio limit is used", 10, true, false, true, {0, 3}, true},
        {"a larger perimeter limit is used", 50000, true, true, true, {300000, 0}, true},
        {"unscaled with limits", 10, false, false, true, {100, 2}, false},
        {"unscaled, ratio under the limit", 10, false, false, true, {100, 3}, true},
        {"unscaled, perimeter reaches the limit", 10, false, false, true, {40, 3}, false},
    };
    INT_GRID_MAP_s* m = unit_map();
    for (const Case& k : cases) {
        RING_header_s* p = square(k.side);
        if (!k.closed) {
            p->last->next = nullptr;
            p->first->previous = nullptr;
        }
        if (k.scaled) POLY_SEG_set_scaling(p, m);
        if (k.dummy) seg(p->last)->flags |= POLY_SEG_FLAG_DUMMY;
        EXPECT_EQ(POLY_SEG_is_small_closed_loop(p, k.limits.empty() ? nullptr : k.limits.data()), k.small)
            << k.name;
    }
    EXPECT_TRUE(stend_test::texts(stend_test::Kind::Internal).empty());
    EXPECT_THROW(POLY_SEG_is_small_closed_loop(square(10), nullptr), Korvo::Error::Exception);
    EXPECT_EQ(stend_test::texts(stend_test::Kind::Internal),
              std::vector<std::string>{"is_small_closed_loop: Non-scaled poly with no limits"});
}

TEST_F(PolySegGrid, RemovingSmallLoopsKeepsTheOthersInOrder) {
    RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::NoMaterialAtInfinity);
    RING_header_s* big1 = POLY_SEG_CreateBoxPoly(0, 0, 10, 10, pool);
    RING_header_s* tiny = POLY_SEG_CreateBoxPoly(0, 0, 1, 1, pool);
    RING_header_s* big2 = POLY_SEG_CreateBoxPoly(20, 0, 30, 10, pool);
    POLY_SEG_append_to_set(set, big1);
    POLY_SEG_append_to_set(set, tiny);
    RING_insert_after(set, set->last, nullptr);  // a node without a poly
    POLY_SEG_append_to_set(set, big2);
    const double limits[2] = {1000, 2};
    POLY_SEG_remove_small_closed_loops(set, limits);
    ASSERT_EQ(set->count, 2);
    EXPECT_EQ(RING_ask_node_subring(set->first), big1);
    EXPECT_EQ(RING_ask_node_subring(set->last), big2);
}

}  // namespace
