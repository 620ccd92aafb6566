// The intersection network: laying nodes, recording crossings, ordering nodes
// along segments and arms around points, hiding duplicates and removing
// polys.  Every fixture goes through the network validator.
#include "psi_validator.h"

#include <gtest/gtest.h>
#include <merrow1/poly_seg.h>
#include <merrow1/psi.h>
#include <merrow1/poly_intxn.h>
#include <stend/system.h>
#include <stend/error.h>
#include <stend/testing.h>
#include <velte/testing.h>

#include "polyset/psi_internal.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using psi_test::psi_canonical;
using psi_test::psi_validate;
typedef PSI_segment_search_wrapper_s Wrapper;

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& e : v) s += e + "\n";
    return s;
}

// A piece of a test poly: a line to the point, or an arc to it of the given
// radius (turn 1 counter-clockwise, 0 clockwise).
struct Step {
    PNT2_s to;
    double radius;  // 0: line
    int turn;
};

class PsiNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        pool = CMEM_private_create_pool(0, "psi network test", __LINE__, __FILE__);
        psi = PSI_create(0, true, false, nullptr, nullptr);
    }
    void TearDown() override {
        PSI_destroy(psi);
        CMEM_private_delete_pool(pool);
    }

    // A poly through the steps; closed polys start at the last step's end.
    RING_header_s* poly(const std::vector<Step>& steps, bool closed) {
        RING_header_s* p = POLY_SEG_create(pool);
        PNT2_s prev = closed ? steps.back().to : steps.front().to;
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            if (s.radius > 0 && (closed || i > 0)) {
                RING_node_s* n = POLY_SEG_append_arc(p, &prev, &s.to, s.radius, s.turn);
                LINE_ARC_SEG_reround_arc(&prev, static_cast<LINE_ARC_SEG_s*>(n->main_data));
            } else {
                POLY_SEG_append_line(p, &s.to);
            }
            prev = s.to;
        }
        if (closed) {
            p->last->next = p->first;
            p->first->previous = p->last;
        }
        return p;
    }
    RING_header_s* polygon(const std::vector<PNT2_s>& pts, bool closed = true) {
        std::vector<Step> steps;
        for (const PNT2_s& q : pts) steps.push_back(Step{q, 0, 0});
        return poly(steps, closed);
    }

    Wrapper* wrap(RING_header_s* p) {
        Wrapper* w = PSI__wrap_init_poly(psi, p);
        if (w->count > 0) wrappers.push_back(w);
        return w;
    }

    // Every pair (and every poly with itself), then the sort.
    void intersect_all() {
        for (size_t i = 0; i < wrappers.size(); ++i)
            for (size_t j = i; j < wrappers.size(); ++j) PSI__ixn_intersect_2_poly(psi, wrappers[i], wrappers[j], nullptr);
        for (Wrapper* w : wrappers) PSI__ixn_sort_intersects(psi, w);
    }

    void expect_valid() {
        const std::vector<std::string> e = psi_validate(psi, wrappers);
        EXPECT_TRUE(e.empty()) << joined(e);
    }

    // Records reachable from the wrappers that stand at the point, and the
    // number of arms in the cycle there (0 when none).
    std::vector<PSI_INTXN_NODE_s*> records_at(PNT2_s p) {
        std::vector<PSI_INTXN_NODE_s*> out;
        std::set<PSI_INTXN_NODE_s*> seen;
        std::vector<PSI_INTXN_NODE_s*> todo;
        for (Wrapper* w : wrappers)
            for (int i = 0; i < w->count; ++i) todo.push_back(w->first_nodes[i]);
        while (!todo.empty()) {
            PSI_INTXN_NODE_s* n = todo.back();
            todo.pop_back();
            if (!n || !seen.insert(n).second) continue;
            if (n->pnt.x == p.x && n->pnt.y == p.y) out.push_back(n);
            for (int a = 0; a < 4; ++a) todo.push_back(n->pn_along[a]);
            todo.push_back(n->next);
        }
        return out;
    }
    int arms_at(PNT2_s p) {
        for (PSI_INTXN_NODE_s* n : records_at(p)) {
            for (int a = 0; a < 4; ++a) {
                if (!n->pn_along[a]) continue;
                int k = 0;
                PSI_INTXN_NODE_s* m = n;
                int b = a;
                do {
                    ++k;
                    PSI_INTXN_NODE_s* mm = m->next_around[b];
                    b = m->next_around_idx[b];
                    m = mm;
                } while (!(m == n && b == a) && k < 100);
                return k;
            }
        }
        return 0;
    }
    int ghosts_at(PNT2_s p) {
        int k = 0;
        for (PSI_INTXN_NODE_s* n : records_at(p)) {
            bool active = false;
            for (int a = 0; a < 4; ++a) active |= n->pn_along[a] != nullptr;
            if (!active) ++k;
        }
        return k;
    }

    CMEM_pool_s* pool = nullptr;
    PSI_s* psi = nullptr;
    std::vector<Wrapper*> wrappers;
};

std::vector<PNT2_s> square(double x, double y, double side) {
    return {{x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

// A figure eight of n lines (n a multiple of 4) on whole coordinates: its
// vertices at parameters halfway between steps of a quarter turn, so the two
// lines through the middle run between mirrored vertices and cross each other
// at (0, 0) inside both.  Its x falls along one loop and rises along the
// other, so the crossing lines lie in different runs of their x order.
std::vector<PNT2_s> figure_eight(int n) {
    std::vector<PNT2_s> pts;
    for (int k = 0; k < n; ++k) {
        const double t = 2 * M_PI * (k + 0.5) / n;
        pts.push_back(PNT2_s{std::round(1000 * std::cos(t)), std::round(500 * std::sin(2 * t))});
    }
    return pts;
}

// ---------------------------------------------------------------------------
// Fixture table
// ---------------------------------------------------------------------------

struct PointArms {
    PNT2_s at;
    int arms;
    int ghosts;  // -1: not checked
};
struct NetCase {
    const char* name;
    std::vector<std::vector<PNT2_s>> polys;  // closed polygons
    std::vector<PointArms> expect;
};

TEST_F(PsiNetwork, FixtureTableBuildsValidNetworks) {
    const std::vector<NetCase> cases = {
        {"crossing squares", {square(0, 0, 10), square(5, 5, 10)}, {{{10, 5}, 4, 0}, {{5, 10}, 4, 0}, {{10, 10}, 2, 0}}},
        {"shared vertex: one node, four arms", {square(0, 0, 10), square(10, 10, 10)}, {{{10, 10}, 4, 0}}},
        {"vertex inside another segment: a ghost",
         {square(0, 0, 10), {{20, 0}, {20, 10}, {10, 5}}},
         {{{10, 5}, 4, 1}}},
        {"collinear overlap", {square(0, 0, 10), {{20, 2}, {20, 8}, {10, 8}, {10, 2}}}, {{{10, 2}, 4, -1}, {{10, 8}, 4, -1}}},
        {"opposite-direction duplicate stays",
         {square(0, 0, 10), {{0, 10}, {10, 10}, {10, 0}, {0, 0}}},
         {{{0, 0}, 4, -1}, {{10, 10}, 4, -1}}},
        {"three lines through one crossing",
         {{{0, 0}, {10, 10}}, {{10, 0}, {0, 10}}, {{0, 5}, {10, 5}}},
         {{{5, 5}, 6, -1}}},
        {"bow tie crossing itself", {{{10, 10}, {0, 10}, {10, 0}, {0, 0}}}, {{{5, 5}, 4, 0}}},
        {"figure eight of 20 lines crossing itself", {figure_eight(20)}, {{{0, 0}, 4, 0}}},
        {"figure eight of 64 lines crossing itself", {figure_eight(64)}, {{{0, 0}, 4, 0}}},
    };
    for (const NetCase& c : cases) {
        SCOPED_TRACE(c.name);
        PSI__reset(psi);
        wrappers.clear();
        for (const auto& pts : c.polys) wrap(polygon(pts, pts.size() > 2));
        intersect_all();
        expect_valid();
        for (const PointArms& e : c.expect) {
            EXPECT_EQ(e.arms, arms_at(e.at)) << e.at.x << ", " << e.at.y;
            if (e.ghosts >= 0) {
                EXPECT_EQ(e.ghosts, ghosts_at(e.at)) << e.at.x << ", " << e.at.y;
            }
        }
    }
}

// The figure eight of 40 pieces, every other one an arc bulging a little,
// met with itself: the arcs' joints give the points where they meet their
// neighbours, and the two lines through the middle still cross there.  Each
// joint stays a vertex of two arms; the crossing has four.
TEST_F(PsiNetwork, FigureEightOfLinesAndArcsCrossesOnlyInTheMiddle) {
    const std::vector<PNT2_s> pts = figure_eight(40);
    std::vector<Step> steps;
    for (size_t i = 0; i < pts.size(); ++i) steps.push_back(Step{pts[i], i % 2 == 1 ? 2000.0 : 0.0, 1});
    Wrapper* w = wrap(poly(steps, true));
    ASSERT_EQ(40, w->count);
    intersect_all();
    expect_valid();
    EXPECT_EQ(4, arms_at(PNT2_s{0, 0}));
    for (const PNT2_s& p : pts) EXPECT_EQ(2, arms_at(p)) << p.x << ", " << p.y;
}

// A circle of two half arcs whose halves each cross two axes through the
// centre, cut by a square and by lines through the centre: nodes sort along
// arcs across quadrants and on the axes.
TEST_F(PsiNetwork, ArcsCrossingAllFourAxesSortAroundTheCircle) {
    for (int turn : {1, 0}) {
        SCOPED_TRACE(turn);
        PSI__reset(psi);
        wrappers.clear();
        wrap(poly({{{70, 60}, 50, turn}, {{130, 140}, 50, turn}}, true));
        wrap(polygon(square(60, 60, 80)));
        wrap(polygon({{40, 100}, {160, 100}}, false));
        wrap(polygon({{100, 30}, {100, 170}}, false));
        wrap(polygon({{41, 43}, {163, 151}}, false));
        intersect_all();
        expect_valid();
        EXPECT_EQ(4, arms_at(PNT2_s{100, 150}));
        EXPECT_EQ(4, arms_at(PNT2_s{140, 70}));
    }
}

// Pieces touching at one point inside all of them: a line and arcs of both
// sides and of two radii, each pair a tangency of its own kind.
TEST_F(PsiNetwork, TouchingPiecesOrderAroundTheirCommonTangent) {
    for (int reversed = 0; reversed < 2; ++reversed) {
        SCOPED_TRACE(reversed);
        PSI__reset(psi);
        wrappers.clear();
        auto open_arc = [&](PNT2_s a, PNT2_s b, double r, int turn) {
            if (reversed) return wrap(poly({{b, 0, 0}, {a, r, 1 - turn}}, false));
            return wrap(poly({{a, 0, 0}, {b, r, turn}}, false));
        };
        auto add = [&](int k) {
            switch (k) {
                case 0: open_arc({140, 130}, {60, 130}, 50, 1); break;  // below the tangent, curving down
                case 1: wrap(polygon({{50, 150}, {150, 150}}, false)); break;
                case 2: open_arc({60, 170}, {140, 170}, 50, 1); break;  // above, curving up
                default: open_arc({116, 142}, {84, 142}, 20, 1); break;  // below, tighter
            }
        };
        // Each pair alone (one touching record, its cycle from the table),
        // then all four at one point.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                if (i == j) continue;
                SCOPED_TRACE(std::to_string(i) + " with " + std::to_string(j));
                PSI__reset(psi);
                wrappers.clear();
                add(i);
                add(j);
                intersect_all();
                expect_valid();
                EXPECT_EQ(4, arms_at(PNT2_s{100, 150}));
            }
        PSI__reset(psi);
        wrappers.clear();
        for (int k = 0; k < 4; ++k) add(k);
        intersect_all();
        expect_valid();
        EXPECT_EQ(8, arms_at(PNT2_s{100, 150}));
    }
}

// The along order must not depend on which sort runs (insertion below 10
// nodes, the library sort from 10).
TEST_F(PsiNetwork, NineAndTenNodesOnOneSegmentSortTheSame) {
    for (int n : {9, 10}) {
        SCOPED_TRACE(n);
        PSI__reset(psi);
        wrappers.clear();
        Wrapper* base = wrap(polygon({{0, 0}, {1000, 0}}, false));
        // Crossing lines added in a scrambled order, some rounding onto the
        // same grid point.
        for (int k = 0; k < n - 2; ++k) {
            const int x = 100 + ((k * 37) % (n - 2)) * 90;
            wrap(polygon({{double(x), -7}, {double(x + 1), 8}}, false));
        }
        intersect_all();
        expect_valid();
        std::vector<double> xs;
        for (PSI_INTXN_NODE_s* p = base->first_nodes[0]; p; p = p->pn_along[2 + psi_test::seg_index(p, base->segs[0])])
            xs.push_back(p->pnt.x);
        EXPECT_EQ(static_cast<size_t>(n), xs.size());
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    }
}

// Node lists reach the sort in the order their crossings were laid:
// in order, reversed, with neighbours swapped or scrambled, some crossings
// at one exact point (merged, the others ghosts).  Each ends in order along
// the segment, one record a point.
TEST_F(PsiNetwork, NodeListsSortWhateverOrderTheirCrossingsCameIn) {
    struct Order {
        const char* name;
        int (*position)(int k, int n);  // position of the k-th crossing laid
    };
    const Order orders[] = {
        {"in order", [](int k, int) { return k; }},
        {"reversed", [](int k, int n) { return n - 1 - k; }},
        {"neighbours swapped", [](int k, int n) { return (k ^ 1) < n ? k ^ 1 : k; }},
        {"scrambled", [](int k, int n) { return (k * 37) % n; }},
    };
    for (const Order& order : orders) {
        for (int n : {6, 12, 40, 70}) {
            for (bool ties : {false, true}) {
                SCOPED_TRACE(std::string(order.name) + " " + std::to_string(n) + (ties ? " with ties" : ""));
                PSI__reset(psi);
                wrappers.clear();
                Wrapper* base = wrap(polygon({{0, 0}, {10000, 0}}, false));
                std::vector<double> tie_points;
                for (int k = 0; k < n; ++k) {
                    const double x = 100 + 50 * order.position(k, n);
                    wrap(polygon({{x, -10}, {x, 10}}, false));
                    if (ties && k % 3 == 0) {
                        // A second line through the same exact point.
                        wrap(polygon({{x - 5, -10}, {x + 5, 10}}, false));
                        tie_points.push_back(x);
                    }
                }
                intersect_all();
                expect_valid();
                std::vector<double> xs;
                for (PSI_INTXN_NODE_s* p = base->first_nodes[0]; p;
                     p = p->pn_along[2 + psi_test::seg_index(p, base->segs[0])])
                    xs.push_back(p->pnt.x);
                ASSERT_EQ(static_cast<size_t>(n + 2), xs.size());
                EXPECT_TRUE(std::adjacent_find(xs.begin(), xs.end(), std::greater_equal<double>()) == xs.end());
                for (double x : tie_points) EXPECT_EQ(1, ghosts_at(PNT2_s{x, 0})) << x;
            }
        }
    }
}

// A segment crossed once holds its start, the crossing and its end, in this
// order, one record a point, each linked back to the one before it; a
// crossing at either end is recorded where that end stands.  Lines running
// either way and upright, and an arc.  A crossing that rounds onto the
// start's point but lies past it keeps a record of its own after the start.
// An open end is blanked from its start to its end across the crossing.
TEST_F(PsiNetwork, SegmentCrossedOnceHoldsItsCrossingBetweenItsEnds) {
    const Step origin{{0, 0}, 0, 0};
    const Step right{{1000, 0}, 0, 0};
    const Step top{{0, 1000}, 0, 0};
    const Step half_circle{{-1000, 0}, 1000, 1};  // counter-clockwise through (0, 1000)
    struct Case {
        const char* name;
        std::vector<Step> base;     // an open poly of one piece
        std::vector<PNT2_s> cut;    // an open line crossing it once
        std::vector<PNT2_s> along;  // the base's records in order
        bool open_end = false;      // the base's piece is an open end
    };
    const Case cases[] = {
        {"inside", {origin, right}, {{500, -10}, {500, 10}}, {{0, 0}, {500, 0}, {1000, 0}}},
        {"one unit inside the start", {origin, right}, {{1, -10}, {1, 10}}, {{0, 0}, {1, 0}, {1000, 0}}},
        {"at the start", {origin, right}, {{0, -10}, {0, 10}}, {{0, 0}, {1000, 0}}},
        {"at the end", {origin, right}, {{1000, -10}, {1000, 10}}, {{0, 0}, {1000, 0}}},
        {"running left", {right, origin}, {{999, -10}, {999, 10}}, {{1000, 0}, {999, 0}, {0, 0}}},
        {"running left, at its end", {right, origin}, {{0, -10}, {0, 10}}, {{1000, 0}, {0, 0}}},
        {"upright", {top, origin}, {{-10, 300}, {10, 300}}, {{0, 1000}, {0, 300}, {0, 0}}},
        {"upright, at its start", {top, origin}, {{-10, 1000}, {10, 1000}}, {{0, 1000}, {0, 0}}},
        {"arc", {right, half_circle}, {{0, 900}, {0, 1100}}, {{1000, 0}, {0, 1000}, {-1000, 0}}},
        {"arc, at its end", {right, half_circle}, {{-1100, -10}, {-900, 10}}, {{1000, 0}, {-1000, 0}}},
        {"rounding onto the start", {origin, {{1000, 3}, 0, 0}}, {{0, -1000}, {1, 3000}}, {{0, 0}, {0, 0}, {1000, 3}}},
        {"open end", {origin, right}, {{500, -10}, {500, 10}}, {{0, 0}, {500, 0}, {1000, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PSI__reset(psi);
        wrappers.clear();
        RING_header_s* base_poly = poly(c.base, false);
        if (c.open_end)
            static_cast<LINE_ARC_SEG_s*>(base_poly->last->main_data)->flags |= merrow1::psi::SEG_FLAG_OPEN_END;
        Wrapper* base = wrap(base_poly);
        wrap(polygon(c.cut, false));
        intersect_all();
        expect_valid();
        std::vector<PNT2_s> along;
        PSI_INTXN_NODE_s* before = nullptr;
        for (PSI_INTXN_NODE_s* p = base->first_nodes[0]; p && along.size() <= c.along.size();) {
            const int i = psi_test::seg_index(p, base->segs[0]);
            ASSERT_GE(i, 0);
            EXPECT_EQ(before, p->pn_along[i]) << along.size();
            if (c.open_end) {
                const bool arrives = before != nullptr, leaves = p->pn_along[2 + i] != nullptr;
                EXPECT_EQ(arrives, (p->flags[i] & PSI_NODE_FLAG_ARRIVE_BLANK) != 0) << along.size();
                EXPECT_EQ(leaves, (p->flags[i] & PSI_NODE_FLAG_LEAVE_BLANK) != 0) << along.size();
            }
            along.push_back(p->pnt);
            before = p;
            p = p->pn_along[2 + i];
        }
        ASSERT_EQ(c.along.size(), along.size());
        for (size_t k = 0; k < along.size(); ++k) {
            EXPECT_EQ(c.along[k].x, along[k].x) << k;
            EXPECT_EQ(c.along[k].y, along[k].y) << k;
        }
    }
}

// Crossings that round to one grid point but are different exact points are
// ordered, not merged.
TEST_F(PsiNetwork, NearCrossingsAtOneRoundedPointStayApart) {
    Wrapper* base = wrap(polygon({{0, 0}, {1000, 3}}, false));
    wrap(polygon({{300, -1000}, {300, 1000}}, false));
    wrap(polygon({{299, -1000}, {301, 1000}}, false));
    intersect_all();
    expect_valid();
    std::vector<PSI_INTXN_NODE_s*> along;
    for (PSI_INTXN_NODE_s* p = base->first_nodes[0]; p; p = p->pn_along[2 + psi_test::seg_index(p, base->segs[0])])
        along.push_back(p);
    ASSERT_EQ(4u, along.size());  // start, two crossings at (300, 1), end
    EXPECT_NE(along[1], along[2]);
    EXPECT_EQ(300, along[1]->pnt.x);
    EXPECT_EQ(300, along[2]->pnt.x);
    EXPECT_EQ(along[1]->pnt.y, along[2]->pnt.y);
}

TEST_F(PsiNetwork, OpenPolyOfOneSegmentHasTwoFreeEnds) {
    Wrapper* w = wrap(polygon({{0, 0}, {10, 0}}, false));
    intersect_all();
    expect_valid();
    ASSERT_EQ(1, w->count);
    PSI_INTXN_NODE_s* s = w->first_nodes[0];
    PSI_INTXN_NODE_s* e = s->pn_along[2];
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(s, e->pn_along[1]);
    EXPECT_EQ(e, e->next_around[1]);
    EXPECT_EQ(s, s->next_around[2]);
    EXPECT_EQ(nullptr, s->segs[1]);
    EXPECT_EQ(nullptr, e->segs[0]);
}

// A vertex record that does not end its segment is an inconsistent network:
// with checking on, recording a crossing there stops with the internal error.
TEST_F(PsiNetwork, InconsistentVertexStopsWithInternalErrorWhenChecking) {
    Wrapper* a = wrap(polygon({{0, 0}, {10, 0}}, false));
    Wrapper* b = wrap(polygon({{10, 0}, {10, 10}}, false));
    PSI_INTXN_NODE_s* end_a = a->first_nodes[0]->pn_along[2];
    end_a->pn_along[1] = nullptr;  // broken back link
    PNT2_s p[1] = {{10, 0}};
    int f[1] = {LINE_ARC_SEG_INTXN_AT_END};
    MACH__checking_level = 1;
    stend_test::clear();
    EXPECT_THROW(PSI__ixn_handle_2seg_intersect(psi, a->first_nodes[0], b->first_nodes[0], nullptr, p, f, 1),
                 Korvo::Error::Exception);
    MACH__checking_level = 0;
    const std::vector<std::string> texts = stend_test::texts(stend_test::Kind::Internal);
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("exact->segs[1]==intxn_node_a->segs[0] && exact->pn_along[1]!=NULL", texts[0]);
    end_a->pn_along[1] = a->first_nodes[0];
}

// Intersecting two arrays of wrappers (each pair once when they are the same
// array) gives the network of intersecting every pair; a user abort stops it.
TEST_F(PsiNetwork, IntersectingSetsMatchesPairwiseAndObeysAbort) {
    RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinity(0));
    for (int k = 0; k < 5; ++k) POLY_SEG_append_to_set(set, polygon(square(3.0 * k, k, 10)));
    DYNAMIC_ARRAY_s* ws = PSI__wrap_init_poly_set(psi, set);
    PSI_method<void (*)(void*, DYNAMIC_ARRAY_s*, DYNAMIC_ARRAY_s*, bool, bool)>(psi, PSI_SLOT_IXN_INTERSECT_2_SETS)(
        psi, ws, ws, false, true);
    for (int i = 0; i < ws->num_active; ++i) wrappers.push_back(static_cast<Wrapper*>(DYNAMIC_ARRAY_element_at(ws, i)));
    expect_valid();
    const psi_test::Canonical by_sets = psi_canonical(wrappers);
    PSI__reset(psi);
    std::vector<Wrapper*> again;
    for (Wrapper* w : wrappers) {
        PSI__unwrap_poly(w);
        again.push_back(PSI__wrap_init_poly(psi, w->poly));
    }
    wrappers = again;
    intersect_all();
    EXPECT_TRUE(psi_canonical(wrappers) == by_sets);
    velte_test::request_abort(0);
    EXPECT_THROW(PSI__ixn_intersect_2_sets(psi, ws, ws, true, false), Korvo::Error::Exception);
    velte_test::cancel_abort();
}

// ---------------------------------------------------------------------------
// Hiding duplicates
// ---------------------------------------------------------------------------

TEST_F(PsiNetwork, IdenticalDuplicatesAreHiddenWithMultiplicity) {
    RING_header_s* a = polygon(square(0, 0, 10));
    RING_header_s* b = polygon(square(0, 0, 10));
    RING_header_s* c = polygon(square(5, 5, 10));
    RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinity(0));
    POLY_SEG_append_to_set(set, a);
    POLY_SEG_append_to_set(set, b);
    POLY_SEG_append_to_set(set, c);
    DYNAMIC_ARRAY_s* ws = PSI__wrap_init_poly_set(psi, set);
    DYNAMIC_ARRAY_s* counts = DYNAMIC_ARRAY__create(pool, sizeof(int), 4, 4);
    PSI__ixn_hide_duplicates(psi, ws, ws, counts);
    ASSERT_EQ(2, ws->num_active);  // one of the identical squares lost every segment
    for (int i = 0; i < ws->num_active; ++i) wrappers.push_back(static_cast<Wrapper*>(DYNAMIC_ARRAY_element_at(ws, i)));
    for (Wrapper* w : wrappers) PSI__ixn_sort_intersects(psi, w);
    expect_valid();
    // The kept square carries multiplicity 2 on every segment, the hidden one flag 64.
    RING_header_s* kept = wrappers[0]->poly;
    RING_header_s* gone = kept == a ? b : a;
    EXPECT_TRUE(kept == a || kept == b);
    for (RING_node_s* n = kept->first; n; n = n->next) {
        EXPECT_EQ(2, POLY_SEG_ask_seg_thickness(n));
        if (n == kept->last) break;
    }
    for (RING_node_s* n = gone->first; n; n = n->next) {
        EXPECT_TRUE(static_cast<LINE_ARC_SEG_s*>(n->main_data)->flags & 64u);
        if (n == gone->last) break;
    }
    EXPECT_EQ(4, arms_at(PNT2_s{10, 5}));
}

TEST_F(PsiNetwork, OppositeDirectionDuplicatesAreNotHidden) {
    RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinity(0));
    POLY_SEG_append_to_set(set, polygon(square(0, 0, 10)));
    POLY_SEG_append_to_set(set, polygon({{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    DYNAMIC_ARRAY_s* ws = PSI__wrap_init_poly_set(psi, set);
    DYNAMIC_ARRAY_s* counts = DYNAMIC_ARRAY__create(pool, sizeof(int), 4, 4);
    PSI__ixn_hide_duplicates(psi, ws, ws, counts);
    ASSERT_EQ(2, ws->num_active);
    for (int i = 0; i < ws->num_active; ++i) wrappers.push_back(static_cast<Wrapper*>(DYNAMIC_ARRAY_element_at(ws, i)));
    for (Wrapper* w : wrappers) {
        EXPECT_EQ(4, w->count);
        PSI__ixn_sort_intersects(psi, w);
    }
    expect_valid();
}

TEST_F(PsiNetwork, PolyLosingSomeSegmentsKeepsItsOthersJoined) {
    // b runs along a's bottom edge and back (a spike), then on: the spike's
    // two segments duplicate a's edge and its reverse... only the forward one
    // is identical, so b keeps the rest and stays valid.
    RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinity(0));
    POLY_SEG_append_to_set(set, polygon(square(0, 0, 10)));
    POLY_SEG_append_to_set(set, polygon({{10, 0}, {10, -10}, {0, -10}, {0, 0}}));
    DYNAMIC_ARRAY_s* ws = PSI__wrap_init_poly_set(psi, set);
    DYNAMIC_ARRAY_s* counts = DYNAMIC_ARRAY__create(pool, sizeof(int), 4, 4);
    PSI__ixn_hide_duplicates(psi, ws, ws, counts);
    for (int i = 0; i < ws->num_active; ++i) wrappers.push_back(static_cast<Wrapper*>(DYNAMIC_ARRAY_element_at(ws, i)));
    for (Wrapper* w : wrappers) PSI__ixn_sort_intersects(psi, w);
    expect_valid();
}

// ---------------------------------------------------------------------------
// Cover paths
// ---------------------------------------------------------------------------

bool select_all(RING_node_s*, void*) { return true; }

TEST_F(PsiNetwork, CoverPathsCopySelectedSegmentsIntoTheNetwork) {
    stend_test::clear();
    Wrapper* a = wrap(polygon(square(0, 0, 10)));
    wrap(polygon(square(5, 5, 10)));
    // A poly with a segment that coincides with one of a's (same direction):
    // the loop does not pass it, so it is covered as a hidden cover.
    wrap(polygon({{10, 10}, {0, 10}, {-5, 20}}, false));
    intersect_all();
    expect_valid();
    // The loop of a: every sub-segment in order, each named at its end.
    POLY_INTXN_s* loop = POLY_INTXN_create(pool);
    for (int i = 0; i < a->count; ++i) {
        RING_node_s* seg = a->segs[i];
        PSI_INTXN_NODE_s* n = a->first_nodes[i];
        for (PSI_INTXN_NODE_s* m = n->pn_along[2 + psi_test::seg_index(n, seg)]; m;) {
            const int j = psi_test::seg_index(m, seg);
            POLY_INTXN_append(loop, m, j);
            m = m->pn_along[2 + j];
        }
    }
    RING_header_s* loops = POLY_INTXN_create_ring_of(pool);
    RING_insert_after(loops, loops->last, loop);
    DYNAMIC_ARRAY_s* covers = DYNAMIC_ARRAY__create(pool, sizeof(Wrapper), 5, 5);
    PSI_method<void (*)(void*, RING_header_s*, bool (*)(RING_node_s*, void*), void*, PSI_create_data_cb_t, void*,
                        DYNAMIC_ARRAY_s*)>(psi, PSI_SLOT_COVER_PATHS)(psi, loops, select_all, nullptr, nullptr,
                                                                      nullptr, covers);
    ASSERT_EQ(1, covers->num_active);
    Wrapper* cover = static_cast<Wrapper*>(DYNAMIC_ARRAY_element_at(covers, 0));
    EXPECT_EQ(5, cover->count);  // a's four segments and the hidden one
    wrappers.push_back(cover);
    expect_valid();
    // Every entry now stands on the cover.
    for (int k = 0; k < POLY_INTXN_count(loop); ++k) {
        const POLY_INTXN_node_s* e = POLY_INTXN_entry(loop, k);
        bool on_cover = false;
        for (int i = 0; i < cover->count; ++i) on_cover |= e->node->segs[e->arm & 1] == cover->segs[i];
        EXPECT_TRUE(on_cover) << k;
    }
    EXPECT_EQ(6, arms_at(PNT2_s{10, 5}));  // a, b and the cover
    const std::vector<std::string> logs = stend_test::texts(stend_test::Kind::Log);
    ASSERT_EQ(1u, logs.size());
    EXPECT_EQ("Hidden Cover!\n", logs[0]);
}

// The sub-segments of a wrapper's segments as loop entries, each named at
// its end, segment by segment.
std::vector<POLY_INTXN_node_s> entries_of(Wrapper* w) {
    std::vector<POLY_INTXN_node_s> out;
    for (int i = 0; i < w->count; ++i) {
        RING_node_s* seg = w->segs[i];
        PSI_INTXN_NODE_s* n = w->first_nodes[i];
        for (PSI_INTXN_NODE_s* m = n->pn_along[2 + psi_test::seg_index(n, seg)]; m;) {
            const int j = psi_test::seg_index(m, seg);
            out.push_back(POLY_INTXN_node_s{m, j});
            m = m->pn_along[2 + j];
        }
    }
    return out;
}

void cover_paths(PSI_s* psi, RING_header_s* loops, DYNAMIC_ARRAY_s* covers) {
    PSI_method<void (*)(void*, RING_header_s*, bool (*)(RING_node_s*, void*), void*, PSI_create_data_cb_t, void*,
                        DYNAMIC_ARRAY_s*)>(psi, PSI_SLOT_COVER_PATHS)(psi, loops, select_all, nullptr, nullptr,
                                                                      nullptr, covers);
}

// Two loops through pieces of one segment: the first loop's cover copies the
// segment, and the second loop's entry on it moves onto that copy as well
// (it builds no cover of its own), so no entry is left on the original.
TEST_F(PsiNetwork, CoverPathsMoveEveryLoopOntoASegmentsOneCover) {
    Wrapper* a = wrap(polygon(square(0, 0, 10)));
    wrap(polygon(square(5, -5, 10)));  // cuts a's bottom side at (5, 0)
    intersect_all();
    const std::vector<POLY_INTXN_node_s> all = entries_of(a);
    // a's bottom side, from (0,0), is its first segment: its piece ending at
    // (10,0) goes to the second loop, the rest to the first.
    RING_header_s* loops = POLY_INTXN_create_ring_of(pool);
    POLY_INTXN_s* first = POLY_INTXN_create(pool);
    POLY_INTXN_s* second = POLY_INTXN_create(pool);
    for (const POLY_INTXN_node_s& e : all) {
        const bool bottom_end = e.node->segs[e.arm & 1] == a->segs[0] && e.node->pnt.x == a->first_nodes[1]->pnt.x &&
                                e.node->pnt.y == a->first_nodes[1]->pnt.y;
        POLY_INTXN_append(bottom_end ? second : first, e.node, e.arm);
    }
    ASSERT_EQ(POLY_INTXN_count(second), 1);
    RING_insert_after(loops, loops->last, first);
    RING_insert_after(loops, loops->last, second);
    DYNAMIC_ARRAY_s* covers = DYNAMIC_ARRAY__create(pool, sizeof(Wrapper), 5, 5);
    cover_paths(psi, loops, covers);
    ASSERT_EQ(1, covers->num_active);
    Wrapper* cover = static_cast<Wrapper*>(DYNAMIC_ARRAY_element_at(covers, 0));
    wrappers.push_back(cover);
    expect_valid();
    for (POLY_INTXN_s* loop : {first, second}) {
        for (int k = 0; k < POLY_INTXN_count(loop); ++k) {
            const POLY_INTXN_node_s* e = POLY_INTXN_entry(loop, k);
            bool on_cover = false;
            for (int i = 0; i < cover->count; ++i) on_cover |= e->node->segs[e->arm & 1] == cover->segs[i];
            EXPECT_TRUE(on_cover) << (loop == first ? "first loop, entry " : "second loop, entry ") << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Removal
// ---------------------------------------------------------------------------

TEST_F(PsiNetwork, RemovingAPolyGivesTheNetworkOfNeverAddingIt) {
    struct RemovalCase {
        const char* name;
        std::vector<std::vector<PNT2_s>> keep;
        std::vector<PNT2_s> extra;
    };
    const std::vector<RemovalCase> cases = {
        {"crossing", {square(0, 0, 10)}, square(5, 5, 10)},
        {"shared vertex", {square(0, 0, 10)}, square(10, 10, 10)},
        {"vertex on an edge", {square(0, 0, 10)}, {{20, 0}, {20, 10}, {10, 5}}},
        {"third line through a crossing", {{{0, 0}, {10, 10}}, {{10, 0}, {0, 10}}}, {{0, 5}, {10, 5}}},
        {"two kept polys crossing at the removed one's vertex",
         {{{0, 0}, {10, 10}}, {{10, 0}, {0, 10}}},
         {{5, 5}, {20, 5}, {20, 20}}},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Never added.
        PSI__reset(psi);
        wrappers.clear();
        std::vector<RING_header_s*> kept;
        for (const auto& pts : c.keep) kept.push_back(polygon(pts, pts.size() > 2));
        RING_header_s* extra = polygon(c.extra, c.extra.size() > 2);
        for (RING_header_s* p : kept) wrap(p);
        intersect_all();
        const psi_test::Canonical without = psi_canonical(wrappers);
        // Added, then removed.
        PSI__reset(psi);
        wrappers.clear();
        for (RING_header_s* p : kept) wrap(p);
        Wrapper* x = wrap(extra);
        intersect_all();
        expect_valid();
        wrappers.pop_back();
        PSI__remove_wrapped_poly(psi, x);
        EXPECT_EQ(0, x->count);
        expect_valid();
        EXPECT_TRUE(psi_canonical(wrappers) == without);
    }
}

// A record that ends sub-segments with outputs (the keeper mark) stays on its
// segment when the poly that crossed there goes, as a plain record between
// two pieces of the segment; without the mark it goes.
TEST_F(PsiNetwork, RemovalKeepsTheRecordsThatEndOutputs) {
    for (const bool keeper : {false, true}) {
        SCOPED_TRACE(keeper ? "keeper" : "plain");
        PSI__reset(psi);
        wrappers.clear();
        Wrapper* a = wrap(polygon(square(0, 0, 10)));
        Wrapper* b = wrap(polygon(square(5, 5, 10)));
        intersect_all();
        const PNT2_s cross{10, 5};
        ASSERT_EQ(records_at(cross).size(), 1u);
        PSI_INTXN_NODE_s* n = records_at(cross)[0];
        const int i = psi_test::seg_index(n, a->segs[0]) >= 0 ? psi_test::seg_index(n, a->segs[0])
                                                               : psi_test::seg_index(n, a->segs[1]);
        ASSERT_GE(i, 0);
        if (keeper) n->flags[i] |= PSI_NODE_FLAG_KEEPER;
        wrappers.pop_back();
        PSI__remove_wrapped_poly(psi, b);
        expect_valid();
        const std::vector<PSI_INTXN_NODE_s*> left = records_at(cross);
        ASSERT_EQ(left.size(), keeper ? 1u : 0u);
        if (keeper) {
            EXPECT_EQ(left[0], n);
            EXPECT_EQ(2, arms_at(cross));
        }
    }
}

// A cover copies the records along the segments it covers, and a copy keeps
// the partner segment of the record it copies without carrying its arms.
// When the partner's poly goes, no record may still name its segments.
TEST_F(PsiNetwork, RemovalLeavesNoRecordNamingTheRemovedSegments) {
    Wrapper* a = wrap(polygon(square(0, 0, 10)));
    Wrapper* b = wrap(polygon(square(5, 5, 10)));
    intersect_all();
    RING_header_s* loops = POLY_INTXN_create_ring_of(pool);
    POLY_INTXN_s* loop = POLY_INTXN_create(pool);
    for (const POLY_INTXN_node_s& e : entries_of(a)) POLY_INTXN_append(loop, e.node, e.arm);
    RING_insert_after(loops, loops->last, loop);
    DYNAMIC_ARRAY_s* covers = DYNAMIC_ARRAY__create(pool, sizeof(Wrapper), 5, 5);
    cover_paths(psi, loops, covers);
    ASSERT_EQ(1, covers->num_active);
    wrappers.push_back(static_cast<Wrapper*>(DYNAMIC_ARRAY_element_at(covers, 0)));
    const std::vector<RING_node_s*> gone(b->segs, b->segs + b->count);
    wrappers.erase(std::find(wrappers.begin(), wrappers.end(), b));
    PSI__remove_wrapped_poly(psi, b);
    expect_valid();
    for (const PNT2_s p : {PNT2_s{10, 5}, PNT2_s{5, 10}}) {
        for (PSI_INTXN_NODE_s* n : records_at(p)) {
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(std::find(gone.begin(), gone.end(), n->segs[k]), gone.end()) << p.x << " " << p.y;
            for (PSI_INTXN_NODE_s* g = n->next; g; g = g->next)
                for (int k = 0; k < 2; ++k) EXPECT_EQ(std::find(gone.begin(), gone.end(), g->segs[k]), gone.end());
        }
    }
}

// Random arrangements: removing one poly leaves the network of never adding
// it.
TEST_F(PsiNetwork, RandomRemovalsGiveTheNetworkWithoutThePoly) {
    std::mt19937 rng(77);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int range = round % 2 == 0 ? 12 : 300;
        std::uniform_int_distribution<int> coord(0, range);
        std::vector<RING_header_s*> polys;
        for (int k = 0; k < 8; ++k) {
            const int n = 2 + static_cast<int>(rng() % 3);
            std::vector<Step> steps;
            for (int i = 0; i < n; ++i) {
                PNT2_s p{double(coord(rng)), double(coord(rng))};
                double radius = 0;
                if (i > 0 && rng() % 3 == 0) {
                    const PNT2_s q = steps.back().to;
                    radius = std::hypot(p.x - q.x, p.y - q.y) * 0.75 + 1;
                }
                steps.push_back(Step{p, radius, static_cast<int>(rng() % 2)});
            }
            polys.push_back(poly(steps, rng() % 2 == 0 && n > 2));
        }
        const size_t gone = rng() % polys.size();
        PSI__reset(psi);
        wrappers.clear();
        for (size_t k = 0; k < polys.size(); ++k)
            if (k != gone) wrap(polys[k]);
        intersect_all();
        const psi_test::Canonical without = psi_canonical(wrappers);
        PSI__reset(psi);
        wrappers.clear();
        Wrapper* x = nullptr;
        for (size_t k = 0; k < polys.size(); ++k) {
            Wrapper* w = wrap(polys[k]);
            if (k == gone) x = w;
        }
        intersect_all();
        expect_valid();
        if (x->count == 0) continue;
        wrappers.erase(std::find(wrappers.begin(), wrappers.end(), x));
        PSI__remove_wrapped_poly(psi, x);
        expect_valid();
        EXPECT_TRUE(psi_canonical(wrappers) == without);
        // The network goes on: the removed poly comes back as a new wrapper.
        Wrapper* again = wrap(polys[gone]);
        for (Wrapper* w : wrappers) PSI__ixn_intersect_2_poly(psi, again, w, nullptr);
        for (Wrapper* w : wrappers) PSI__ixn_sort_intersects(psi, w);
        expect_valid();
        if (HasFailure()) return;
    }
}

// ---------------------------------------------------------------------------
// Randomized arrangements
// ---------------------------------------------------------------------------

TEST_F(PsiNetwork, RandomArrangementsOfLinesAndArcsPassTheValidator) {
    std::mt19937 rng(20261209);
    // PSI_ROUNDS (and PSI_ALL_ROUNDS to go on after a failing round) run a
    // longer soak by hand; the default stays within seconds under sanitizers.
    const int rounds = getenv("PSI_ROUNDS") ? atoi(getenv("PSI_ROUNDS")) : 12;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        PSI__reset(psi);
        wrappers.clear();
        // Small coordinate ranges make shared points, overlaps and crossings
        // that round together common; large ones exercise the exact kernel.
        const int range = round % 3 == 0 ? 16 : (round % 3 == 1 ? 200 : 1 << 20);
        std::uniform_int_distribution<int> coord(0, range);
        std::uniform_int_distribution<int> kind(0, 3);
        const int polys = round < 6 ? 20 : (round < 11 ? 100 : 300);
        for (int k = 0; k < polys; ++k) {
            const int n = 2 + static_cast<int>(rng() % 4);
            std::vector<Step> steps;
            for (int i = 0; i < n; ++i) {
                PNT2_s p{double(coord(rng)), double(coord(rng))};
                double radius = 0;
                if (i > 0 && kind(rng) == 0) {
                    const PNT2_s q = steps.back().to;
                    const double chord = std::hypot(p.x - q.x, p.y - q.y);
                    radius = chord * (0.5 + 0.5 * (rng() % 100) / 100.0) + 1;
                }
                steps.push_back(Step{p, radius, static_cast<int>(rng() % 2)});
            }
            wrap(poly(steps, rng() % 2 == 0 && n > 2));
        }
        intersect_all();
        expect_valid();
        if (HasFailure() && !getenv("PSI_ALL_ROUNDS")) return;
    }
}

}  // namespace
