// The clean of one region set by itself where the set is, or only nearly is,
// one simple loop: a loop that its own intersection leaves untouched is its
// own boundary (or none), while a loop that touches itself at a vertex, whose
// vertex lies on one of its own segments, that runs back along itself, or a
// set of several loops is resolved by the winding rule; the same holds for
// the booleans that clean their sets first and take them over.  Each result
// is judged by the winding numbers of the input polygons at sample points.
#include "region_oracle.h"

#include <gtest/gtest.h>
#include <merrow1/int_grid_map.h>
#include <merrow1/poly_seg.h>
#include <merrow1/poly_seg_grid.h>
#include <merrow1/psi.h>

#include "internal/ring_nodes.h"
#include "polyset/psi_set.h"
#include "support/chain_builders.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Polygon = std::vector<PNT2_s>;

class PsiSetCleanSimple : public ::testing::Test {
protected:
    void SetUp() override {
        pool = CMEM_private_create_pool(0, "psi set clean simple test", __LINE__, __FILE__);
        psi = PSI_create(0, false, false, nullptr, nullptr);
    }
    void TearDown() override {
        PSI_destroy(psi);
        CMEM_private_delete_pool(pool);
    }

    RING_header_s* poly(const Polygon& pts) { return chain_builders::line_poly(pool, pts, true); }
    // A circle of two half arcs, counter-clockwise or clockwise.
    RING_header_s* circle(double cx, double cy, double r, bool ccw) {
        RING_header_s* p = POLY_SEG_create(pool);
        const PNT2_s a{cx + r, cy}, b{cx - r, cy};
        POLY_SEG_append_arc(p, &b, &a, r, ccw ? 1 : 0);
        LINE_ARC_SEG_reround_arc(&b, static_cast<LINE_ARC_SEG_s*>(p->last->main_data));
        POLY_SEG_append_arc(p, &a, &b, r, ccw ? 1 : 0);
        LINE_ARC_SEG_reround_arc(&a, static_cast<LINE_ARC_SEG_s*>(p->last->main_data));
        p->last->next = p->first;
        p->first->previous = p->last;
        return p;
    }

    // The set of the polys cleaned by itself: its material at infinity and
    // result polys.
    RING_header_s* clean(const std::vector<RING_header_s*>& polys, int* material) {
        RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinityUndetermined);
        for (RING_header_s* p : polys) POLY_SEG_append_to_set(set, p);
        RING_header_s* sos = POLY_SEG_create_set_of_sets(pool);
        POLY_SEG_append_to_set_of_sets(sos, set);
        RING_header_s* out = POLY_SEG_create_set_of_sets(pool);
        PSI__set_clean_each_region_set(psi, sos, material, out, false, nullptr, false, false);
        EXPECT_EQ(out->count, 1);
        return out->count == 1 ? RING_ask_node_subring(out->first) : nullptr;
    }

    CMEM_pool_s* pool = nullptr;
    PSI_s* psi = nullptr;
};

// Whether the set is material at (x, y) by the material at infinity and the
// windings of its closed polys (the set's own material at infinity unless
// given).
bool result_material(const RING_header_s* set, double x, double y, int at_infinity = -1) {
    int level = at_infinity >= 0 ? at_infinity
                                 : POLY_SEG_ask_material_at_inf(set) == Korvo::Cam::MaterialAtInfinityPresent ? 1 : 0;
    const RING_node_s* n = set->first;
    for (int i = 0; n && i < set->count; ++i, n = n->next) {
        const RING_header_s* p = RING_ask_node_subring(n);
        EXPECT_TRUE(POLY_SEG_is_closed(p));
        level += region_oracle::poly_winding(p, x, y);
    }
    return level >= 1;
}

// Sample points every unit and a half off the lattice of the inputs, over
// the box [-4, 24] squared.
template <class F>
void for_each_sample(F&& f) {
    for (int i = -8; i <= 48; ++i)
        for (int j = -8; j <= 48; ++j) f(i * 0.5 + 0.25, j * 0.5 + 0.25);
}

TEST_F(PsiSetCleanSimple, PolygonSetsGiveTheMaterialOfTheirWindingNumbers) {
    struct Case {
        const char* name;
        std::vector<Polygon> polys;
        int material;  // 0, 1 or undetermined (2)
        int loops;     // result loops
    };
    const Polygon ccw = {{20, 0}, {20, 20}, {0, 20}, {0, 0}};
    const Polygon cw = {{0, 20}, {20, 20}, {20, 0}, {0, 0}};
    const Case cases[] = {
        {"counter-clockwise, no material outside", {ccw}, 0, 1},
        {"clockwise, material outside: a hole", {cw}, 1, 1},
        {"clockwise, no material outside: nothing", {cw}, 0, 0},
        {"counter-clockwise, material outside: all material", {ccw}, 1, 0},
        {"counter-clockwise, material outside worked out", {ccw}, 2, 1},
        {"clockwise, material outside worked out", {cw}, 2, 1},
        // The first sides are vertical lines: the extraction starts further on.
        {"starts on vertical lines", {{{0, 10}, {0, 0}, {20, 0}, {20, 20}, {0, 20}}}, 0, 1},
        {"all but one side vertical or horizontal", {{{20, 0}, {20, 20}, {0, 20}, {0, 10}, {0, 0}}}, 0, 1},
        // Two triangles through one vertex that the loop passes twice.
        {"touches itself at a vertex", {{{0, 0}, {20, 0}, {10, 10}, {20, 20}, {0, 20}, {10, 10}}}, 0, 2},
        // A vertex in the middle of the loop's own first side.
        {"a vertex on its own side", {{{0, 0}, {20, 0}, {20, 15}, {10, 0}, {0, 15}}}, 0, 2},
        // A spike out of the top side and back.
        {"runs back along itself", {{{0, 0}, {20, 0}, {20, 20}, {10, 20}, {10, 24}, {10, 20}, {0, 20}}}, 0, 1},
        {"crosses itself: one positive lobe", {{{0, 0}, {20, 20}, {20, 0}, {0, 20}}}, 0, 1},
        {"two disjoint loops", {{{8, 0}, {8, 8}, {0, 8}, {0, 0}}, {{20, 12}, {20, 20}, {12, 20}, {12, 12}}}, 0, 2},
        {"two loops sharing a corner", {{{10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{20, 10}, {20, 20}, {10, 20}, {10, 10}}},
         0, 2},
        {"two loops sharing a side", {{{10, 0}, {10, 20}, {0, 20}, {0, 0}}, {{20, 0}, {20, 20}, {10, 20}, {10, 0}}},
         0, 1},
        {"a loop inside another of its sense", {ccw, {{15, 5}, {15, 15}, {5, 15}, {5, 5}}}, 0, 1},
        {"a hole inside a loop", {ccw, {{5, 15}, {15, 15}, {15, 5}, {5, 5}}}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RING_header_s*> polys;
        for (const Polygon& p : c.polys) polys.push_back(poly(p));
        int material = c.material == 2 ? Korvo::Cam::MaterialAtInfinityUndetermined : c.material;
        RING_header_s* result = clean(polys, &material);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->count, c.loops);
        int wrong = 0;
        for_each_sample([&](double x, double y) {
            int level = material;
            for (const Polygon& p : c.polys) level += region_oracle::polygon_winding(p, x, y);
            if ((level >= 1) != result_material(result, x, y)) ++wrong;
        });
        EXPECT_EQ(wrong, 0);
    }
}

// Region sets of one simple loop each, cleaned first by a boolean that
// takes the sets over: the union and the intersection of their regions.
TEST_F(PsiSetCleanSimple, BooleansOfCleanedSimpleLoopsGiveTheRegionsOfTheirWindingNumbers) {
    struct Case {
        const char* name;
        Polygon a, b;
    };
    const Polygon square = {{14, 2}, {14, 14}, {2, 14}, {2, 2}};
    const Case cases[] = {
        {"crossing", square, {{20, 8}, {8, 20}, {8, 8}}},
        {"disjoint", square, {{20, 16}, {20, 20}, {16, 20}}},
        {"sharing a side", square, {{20, 2}, {20, 14}, {14, 14}, {14, 2}}},
        {"touching at a corner", square, {{20, 14}, {20, 20}, {14, 20}, {14, 14}}},
        {"one inside the other", square, {{10, 6}, {10, 10}, {6, 10}, {6, 6}}},
        {"a vertex on the other's side", square, {{20, 4}, {20, 12}, {14, 8}}},
        {"the same loop", square, square},
    };
    for (const Case& c : cases)
        for (bool union_flag : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (union_flag ? ", union" : ", intersection"));
            RING_header_s* sos = POLY_SEG_create_set_of_sets(pool);
            for (const Polygon* p : {&c.a, &c.b}) {
                RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinityUndetermined);
                POLY_SEG_append_to_set(set, poly(*p));
                POLY_SEG_append_to_set_of_sets(sos, set);
            }
            RING_header_s* result = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinityUndetermined);
            PSI_set_output_s output{result, -1, PSI_SET_OUTPUT_POLYS, PSI_SET_OUTPUT_SET, nullptr};
            PSI__set_boolean_releasing_sets(psi, &sos, nullptr, union_flag, true, false, nullptr, false, &output);
            EXPECT_EQ(sos, nullptr);
            int wrong = 0;
            for_each_sample([&](double x, double y) {
                const bool in_a = region_oracle::polygon_winding(c.a, x, y) >= 1;
                const bool in_b = region_oracle::polygon_winding(c.b, x, y) >= 1;
                const bool expected = union_flag ? in_a || in_b : in_a && in_b;
                if (expected != result_material(result, x, y, output.material_at_infinity)) ++wrong;
            });
            EXPECT_EQ(wrong, 0);
        }
}

TEST_F(PsiSetCleanSimple, CirclesGiveTheMaterialOfTheirWindingNumbers) {
    struct Case {
        const char* name;
        bool ccw;
        int material;
        int loops;
    };
    const Case cases[] = {
        {"counter-clockwise, no material outside", true, 0, 1},
        {"clockwise, material outside", false, 1, 1},
        {"clockwise, no material outside", false, 0, 0},
        {"counter-clockwise, material outside", true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int material = c.material;
        RING_header_s* result = clean({circle(10, 10, 8, c.ccw)}, &material);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->count, c.loops);
        int wrong = 0;
        for_each_sample([&](double x, double y) {
            const double d = std::hypot(x - 10, y - 10) - 8;
            if (std::fabs(d) < 0.1) return;
            const int level = c.material + (d < 0 ? (c.ccw ? 1 : -1) : 0);
            if ((level >= 1) != result_material(result, x, y)) ++wrong;
        });
        EXPECT_EQ(wrong, 0);
    }
}


// A clean that takes its set over gives the same loops as the clean that
// leaves it, and the source records of the set's pieces go on to them held
// once each: a loop the clean leaves whole is the poly's own nodes moved
// over, a loop it resolves holds copies that share the records, and the set
// is gone.
TEST_F(PsiSetCleanSimple, ASetHandedOverGivesItsLoopsItsOwnSourceRecords) {
    struct Case {
        const char* name;
        Polygon points;
        bool whole;  // the clean leaves the poly as it is
    };
    const Case cases[] = {
        {"simple square", {{20, 0}, {20, 20}, {0, 20}, {0, 0}}, true},
        {"bow tie", {{20, 0}, {20, 20}, {0, 0}, {0, 20}}, false},
        {"square with a notch through itself", {{20, 0}, {20, 20}, {10, 20}, {10, -4}, {6, -4}, {6, 20}, {0, 20},
                                                {0, 0}}, false},
    };
    PSI_s* sharing = PSI_create(0, false, false, POLY_SEG_copy_chain_source_ref, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same poly twice, every piece with a source record numbered in
        // poly order.
        auto with_sources = [&] {
            RING_header_s* p = poly(c.points);
            bool handled = true;
            int index = 0;
            for (RING_node_s* n = p->first; index < p->count; n = n->next)
                static_cast<CHAIN_app_poly_seg_chain_source_s*>(
                    POLY_SEG_copy_chain_source(p, nullptr, n, &handled, nullptr))
                    ->segment_index = index++;
            return p;
        };
        auto cleaned = [&](RING_header_s* p, bool releasing, RING_header_s** sos) {
            RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinityUndetermined);
            POLY_SEG_append_to_set(set, p);
            *sos = POLY_SEG_create_set_of_sets(pool);
            POLY_SEG_append_to_set_of_sets(*sos, set);
            RING_header_s* out = POLY_SEG_create_set_of_sets(pool);
            int material = 0;
            if (releasing)
                PSI__set_clean_each_region_set_releasing(sharing, *sos, &material, out, false, nullptr, false, false);
            else
                PSI__set_clean_each_region_set(sharing, *sos, &material, out, false, nullptr, false, false);
            return out->count == 1 ? RING_ask_node_subring(out->first) : nullptr;
        };
        RING_header_s* kept_sos = nullptr;
        RING_header_s* handed_sos = nullptr;
        RING_header_s* reference = cleaned(with_sources(), false, &kept_sos);
        RING_header_s* handed = with_sources();
        std::vector<const RING_node_s*> own_nodes;
        std::vector<const CHAIN_app_poly_seg_chain_source_s*> own_records;
        RING_node_s* n = handed->first;
        for (int i = 0; i < handed->count; ++i, n = n->next) {
            own_nodes.push_back(n);
            own_records.push_back(static_cast<const CHAIN_app_poly_seg_chain_source_s*>(
                APP_DATA__ask_app_data(n->app_data, POLY_SEG_KEY_CHAIN_SOURCE)));
        }
        RING_header_s* result = cleaned(handed, true, &handed_sos);
        ASSERT_NE(reference, nullptr);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(RING_ask_node_subring(handed_sos->first), nullptr);
        ASSERT_EQ(result->count, reference->count);
        RING_node_s* a = result->first;
        RING_node_s* b = reference->first;
        std::map<const CHAIN_app_poly_seg_chain_source_s*, int> holders;
        std::vector<const CHAIN_app_poly_seg_chain_source_s*> held;
        for (int i = 0; i < result->count; ++i, a = a->next, b = b->next) {
            const RING_header_s* loop = RING_ask_node_subring(a);
            const RING_header_s* same = RING_ask_node_subring(b);
            ASSERT_EQ(loop->count, same->count);
            RING_node_s* x = loop->first;
            RING_node_s* y = same->first;
            for (int k = 0; k < loop->count; ++k, x = x->next, y = y->next) {
                const LINE_ARC_SEG_s* p = static_cast<const LINE_ARC_SEG_s*>(x->main_data);
                const LINE_ARC_SEG_s* q = static_cast<const LINE_ARC_SEG_s*>(y->main_data);
                EXPECT_TRUE(p->x == q->x && p->y == q->y && p->h == q->h && p->flags == q->flags) << k;
                const auto* r = static_cast<const CHAIN_app_poly_seg_chain_source_s*>(
                    APP_DATA__ask_app_data(x->app_data, POLY_SEG_KEY_CHAIN_SOURCE));
                const auto* s = static_cast<const CHAIN_app_poly_seg_chain_source_s*>(
                    APP_DATA__ask_app_data(y->app_data, POLY_SEG_KEY_CHAIN_SOURCE));
                ASSERT_NE(r, nullptr);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(r->segment_index, s->segment_index) << k;
                EXPECT_NE(std::find(own_records.begin(), own_records.end(), r), own_records.end()) << k;
                EXPECT_EQ(std::find(own_nodes.begin(), own_nodes.end(), x) != own_nodes.end(), c.whole) << k;
                ++holders[r];
                held.push_back(r);
            }
        }
        for (const CHAIN_app_poly_seg_chain_source_s* r : held) EXPECT_EQ(r->shares, holders[r] - 1);
        RING_delete(kept_sos);
        RING_delete(handed_sos);
    }
    PSI_destroy(sharing);
}


// Loops on the grid, where the clean that takes its set over answers a lone
// loop of lines meeting only where they follow each other without the
// network: its loops, their starts, pieces, headers and source records, the
// material at infinity worked out and the result set's own are those of the
// clean that keeps its set, for loops at the edge of that case (touches, a
// run back, a crossing, each with a few pieces that are tested pair by pair
// and with many that a sweep over their boxes tests, dummies, material
// given, loops that turn one way round the mean of their points or not,
// pentagrams that turn round it twice), and the pieces of a set taken over
// are the only holders
// of its source records.
// The two booleans that clean first, keeping or taking the sets, agree the
// same way.
TEST_F(PsiSetCleanSimple, LoopsOnTheGridCleanAlikeWhetherTheSetIsTakenOrKept) {
    struct Case {
        const char* name;
        Polygon points;
        int material;      // 0, 1 or undetermined (2)
        bool all_dummies;  // every piece a dummy; else the first piece alone when `dummy`
        bool dummy;
        // Above 0, every second side (those ending at an odd vertex) is an
        // arc of this radius turning counter-clockwise.
        double arc_radius = 0;
    };
    // A counter-clockwise polygon of n sides round (10, 10).
    auto round = [](int n) {
        Polygon p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * 3.14159265358979 * i / n;
            p.push_back(PNT2_s{10 + std::round(9 * std::cos(a)), 10 + std::round(9 * std::sin(a))});
        }
        return p;
    };
    auto reversed = [](Polygon p) {
        std::reverse(p.begin(), p.end());
        return p;
    };
    Polygon pentagram;
    for (int i = 0; i < 5; ++i) pentagram.push_back(round(5)[static_cast<size_t>(2 * i % 5)]);
    // A figure eight of n sides through (10, 10), upright, its vertices at
    // the parameters (i + phase) / n of the turn: with phase 0 two vertices
    // lie on the middle, where the loop touches itself; with phase 0.5 two
    // sides cross there, half a loop apart, and between them the loop's x
    // runs out to the right and back: a sweep over the sides in ring order
    // instead of in order of x stops before it meets the pair.
    auto eight = [](int n, double phase) {
        Polygon p;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * 3.14159265358979 * (i + phase) / n;
            p.push_back(PNT2_s{10 + 9 * std::sin(t) * std::cos(t), 10 + 9 * std::sin(t)});
        }
        return p;
    };
    // A polygon of n sides round (10, 10), off the lattice; with `spike` a
    // side out to (22, 10) and back from its vertex on the right.
    auto fine_round = [](int n, bool spike) {
        Polygon p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * 3.14159265358979 * i / n;
            p.push_back(PNT2_s{10 + 9 * std::cos(a), 10 + 9 * std::sin(a)});
            if (spike && i == 0) {
                p.push_back(PNT2_s{22, 10});
                p.push_back(p.front());
            }
        }
        return p;
    };
    const Polygon ccw = {{20, 0}, {20, 20}, {0, 20}, {0, 0}};
    const Polygon cw = {{0, 20}, {20, 20}, {20, 0}, {0, 0}};
    const Case cases[] = {
        {"counter-clockwise", ccw, 2, false, false},
        {"clockwise", cw, 2, false, false},
        {"clockwise, no material outside given", cw, 0, false, false},
        {"counter-clockwise, material outside given", ccw, 1, false, false},
        {"starts on vertical lines", {{0, 10}, {0, 0}, {20, 0}, {20, 20}, {0, 20}}, 2, false, false},
        {"a triangle", {{20, 0}, {10, 20}, {0, 0}}, 2, false, false},
        {"touches itself at a vertex", {{0, 0}, {20, 0}, {10, 10}, {20, 20}, {0, 20}, {10, 10}}, 2, false, false},
        {"a vertex on its own side", {{0, 0}, {20, 0}, {20, 15}, {10, 0}, {0, 15}}, 2, false, false},
        {"runs back along itself", {{0, 0}, {20, 0}, {20, 20}, {10, 20}, {10, 24}, {10, 20}, {0, 20}}, 2, false,
         false},
        {"crosses itself", {{0, 0}, {20, 20}, {20, 0}, {0, 20}}, 2, false, false},
        // Every side turns the same way round the mean of the points, but
        // twice round: it crosses itself.
        {"a pentagram", pentagram, 2, false, false},
        {"a clockwise pentagram", reversed(pentagram), 2, false, false},
        // Simple, but some sides turn the other way round the mean of the
        // points, which lies in the notch.
        {"a notch over the middle", {{0, 0}, {20, 0}, {20, 20}, {16, 20}, {16, 4}, {4, 4}, {4, 20}, {0, 20}}, 2,
         false, false},
        // The mean of the points on two sides that run back along each
        // other; every other side turns the same way round it, once.
        {"runs back through the mean", {{8, 12}, {20, 20}, {8, 4}, {4, 12}, {16, 12}}, 2, false, false},
        // Simple, the mean of the points its inner vertex.
        {"the mean at a vertex", {{0, 0}, {18, 0}, {6, 4}, {0, 12}}, 2, false, false},
        // Simple and of many sides, the mean of its points in the notch:
        // the sweep, not the turn round the mean, shows it simple.
        {"a notch over the middle, in many short sides", [] {
             Polygon p = {{0, 0}, {20, 0}, {20, 20}, {16, 20}};
             for (int y = 19; y >= 4; --y) p.push_back(PNT2_s{16, double(y)});
             for (int x = 15; x >= 4; --x) p.push_back(PNT2_s{double(x), 4});
             for (int y = 5; y <= 20; ++y) p.push_back(PNT2_s{4, double(y)});
             p.push_back(PNT2_s{0, 20});
             return p;
         }(), 2, false, false},
        {"sixteen sides", round(16), 2, false, false},
        {"seventeen sides", round(17), 2, false, false},
        {"forty sides", fine_round(40, false), 2, false, false},
        {"forty sides, clockwise, material outside given", [&] {
             Polygon p = fine_round(40, false);
             std::reverse(p.begin(), p.end());
             return p;
         }(), 1, false, false},
        {"forty sides and a spike out and back", fine_round(40, true), 2, false, false},
        {"forty sides touching themselves", eight(40, 0), 2, false, false},
        {"forty sides crossing themselves", eight(40, 0.5), 2, false, false},
        {"sixty-four sides crossing themselves", eight(64, 0.5), 2, false, false},
        {"forty sides, every second an arc of their circle", fine_round(40, false), 2, false, false, 9},
        {"forty sides, every second an arc, crossing themselves", eight(40, 0.5), 2, false, false, 20},
        {"forty sides, every second an arc, touching themselves", eight(40, 0), 2, false, false, 20},
        {"one dummy side", ccw, 2, false, true},
        {"all sides dummies", ccw, 2, true, false},
    };
    // The closed poly through the points whose sides ending at odd vertices
    // are arcs of radius r turning counter-clockwise, the others lines.
    auto lines_and_arcs = [&](const Polygon& points, double r) {
        RING_header_s* p = POLY_SEG_create(pool);
        for (size_t i = 0; i < points.size(); ++i) {
            if (i % 2 == 1)
                POLY_SEG_append_arc(p, &points[i - 1], &points[i], r, 1);
            else
                POLY_SEG_append_line(p, &points[i]);
        }
        p->last->next = p->first;
        p->first->previous = p->last;
        return p;
    };
    PSI_s* sharing = PSI_create(0, false, false, POLY_SEG_copy_chain_source_ref, nullptr);
    // The set of the polygon, and with `other` a second set of a triangle
    // crossing it, on a grid of their own.  The polygon's header has fields
    // a new poly's has not; with `sources` each of its pieces has a source
    // record numbered in poly order.
    auto on_grid = [&](const Case& c, bool other, bool sources, INT_GRID_MAP_s** map) {
        RING_header_s* p = c.arc_radius > 0 ? lines_and_arcs(c.points, c.arc_radius) : poly(c.points);
        RING_node_s* n = p->first;
        for (int i = 0; i < p->count; ++i, n = n->next)
            if (c.all_dummies || (c.dummy && i == 0))
                static_cast<LINE_ARC_SEG_s*>(n->main_data)->flags |= POLY_SEG_FLAG_DUMMY;
        RING_header_s* set = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinityUndetermined);
        POLY_SEG_append_to_set(set, p);
        RING_header_s* sos = POLY_SEG_create_set_of_sets(pool);
        POLY_SEG_append_to_set_of_sets(sos, set);
        if (other) {
            RING_header_s* triangle = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinityUndetermined);
            POLY_SEG_append_to_set(triangle, poly({{24, 4}, {14, 24}, {4, 4}}));
            POLY_SEG_append_to_set_of_sets(sos, triangle);
        }
        *map = POLY_SEG_put_set_of_sets_to_grid(sos, nullptr, false, nullptr, nullptr, 0);
        POLY_SEG_header_s* header = POLY_SEG_ask_header(p);
        header->offset = 0.25;
        header->loop_number = 7;
        header->no_circle = header->skip_max_offset = header->do_tan_corner_ext = true;
        bool handled = true;
        n = p->first;
        for (int i = 0; sources && i < p->count; ++i, n = n->next)
            static_cast<CHAIN_app_poly_seg_chain_source_s*>(POLY_SEG_copy_chain_source(p, nullptr, n, &handled, nullptr))
                ->segment_index = i;
        return sos;
    };
    auto source_of = [](const RING_node_s* n) {
        return static_cast<const CHAIN_app_poly_seg_chain_source_s*>(
            APP_DATA__ask_app_data(n->app_data, POLY_SEG_KEY_CHAIN_SOURCE));
    };
    auto same_loops = [&](const RING_header_s* a, const RING_header_s* b) {
        ASSERT_EQ(a->count, b->count);
        EXPECT_EQ(POLY_SEG_ask_material_at_inf(a), POLY_SEG_ask_material_at_inf(b));
        const RING_node_s* la = a->first;
        const RING_node_s* lb = b->first;
        for (int i = 0; i < a->count; ++i, la = la->next, lb = lb->next) {
            const RING_header_s* pa = RING_ask_node_subring(la);
            const RING_header_s* pb = RING_ask_node_subring(lb);
            ASSERT_EQ(pa->count, pb->count);
            EXPECT_TRUE(POLY_SEG_is_closed(pa) && POLY_SEG_is_closed(pb));
            const POLY_SEG_header_s* ha = POLY_SEG_ask_header(pa);
            const POLY_SEG_header_s* hb = POLY_SEG_ask_header(pb);
            EXPECT_TRUE(ha->offset == hb->offset && ha->loop_number == hb->loop_number &&
                        ha->is_open == hb->is_open && ha->skip_max_offset == hb->skip_max_offset &&
                        ha->no_circle == hb->no_circle && ha->do_tan_corner_ext == hb->do_tan_corner_ext &&
                        ha->there_and_back == hb->there_and_back && ha->grid_area_sign == hb->grid_area_sign)
                << i;
            ASSERT_TRUE(ha->scaling && hb->scaling);
            EXPECT_EQ(INT_GRID_MAP__get_grid_size(ha->scaling, 0), INT_GRID_MAP__get_grid_size(hb->scaling, 0));
            bool found_a = false, found_b = false;
            EXPECT_EQ(RING_ask_key_delete_func(pa, POLY_SEG_KEY_CHAIN_SOURCE, &found_a),
                      RING_ask_key_delete_func(pb, POLY_SEG_KEY_CHAIN_SOURCE, &found_b));
            EXPECT_EQ(found_a, found_b);
            const RING_node_s* x = pa->first;
            const RING_node_s* y = pb->first;
            for (int k = 0; k < pa->count; ++k, x = x->next, y = y->next) {
                const LINE_ARC_SEG_s* p = static_cast<const LINE_ARC_SEG_s*>(x->main_data);
                const LINE_ARC_SEG_s* q = static_cast<const LINE_ARC_SEG_s*>(y->main_data);
                EXPECT_TRUE(p->x == q->x && p->y == q->y && p->h == q->h && p->flags == q->flags) << i << " " << k;
                const CHAIN_app_poly_seg_chain_source_s* r = source_of(x);
                const CHAIN_app_poly_seg_chain_source_s* t = source_of(y);
                ASSERT_EQ(r == nullptr, t == nullptr) << i << " " << k;
                if (r) {
                    EXPECT_EQ(r->segment_index, t->segment_index) << i << " " << k;
                }
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool sources : {false, true}) {
            SCOPED_TRACE(sources ? "with source records" : "without data");
            PSI_s* object = sources ? sharing : psi;
            RING_header_s* cleaned[2] = {nullptr, nullptr};
            int material[2];
            for (int taken = 0; taken < 2; ++taken) {
                INT_GRID_MAP_s* map = nullptr;
                RING_header_s* sos = on_grid(c, false, sources, &map);
                RING_header_s* out = POLY_SEG_create_set_of_sets(pool);
                material[taken] = c.material == 2 ? Korvo::Cam::MaterialAtInfinityUndetermined : c.material;
                if (taken)
                    PSI__set_clean_each_region_set_releasing(object, sos, &material[taken], out, false, nullptr, false,
                                                             false);
                else
                    PSI__set_clean_each_region_set(object, sos, &material[taken], out, false, nullptr, false, false);
                ASSERT_EQ(out->count, 1);
                cleaned[taken] = RING_ask_node_subring(out->first);
                if (map) INT_GRID_MAP__destroy(map);
            }
            EXPECT_EQ(material[0], material[1]);
            same_loops(cleaned[0], cleaned[1]);
            // Taken over, the set is gone and each record counts the pieces
            // that hold it.
            std::map<const CHAIN_app_poly_seg_chain_source_s*, int> holders;
            for (RING_node_s* l : merrow1::ring_nodes(cleaned[1]))
                for (RING_node_s* n : merrow1::ring_nodes(RING_ask_node_subring(l)))
                    if (const CHAIN_app_poly_seg_chain_source_s* r = source_of(n)) ++holders[r];
            for (const auto& held : holders) EXPECT_EQ(held.first->shares, held.second - 1);
        }
        // The same polygon beside a triangle that crosses it.
        for (bool union_flag : {true, false}) {
            SCOPED_TRACE(union_flag ? "union" : "intersection");
            RING_header_s* result[2];
            int at_infinity[2];
            for (int taken = 0; taken < 2; ++taken) {
                INT_GRID_MAP_s* map = nullptr;
                RING_header_s* sos = on_grid(c, true, false, &map);
                result[taken] = POLY_SEG_create_set(pool, Korvo::Cam::MaterialAtInfinityUndetermined);
                PSI_set_output_s output{result[taken], -1, PSI_SET_OUTPUT_POLYS, PSI_SET_OUTPUT_SET, nullptr};
                if (taken)
                    PSI__set_boolean_releasing_sets(psi, &sos, nullptr, union_flag, true, false, nullptr, false,
                                                    &output);
                else
                    PSI__set_boolean(psi, sos, nullptr, union_flag, true, false, nullptr, false, &output);
                at_infinity[taken] = output.material_at_infinity;
                if (map) INT_GRID_MAP__destroy(map);
            }
            EXPECT_EQ(at_infinity[0], at_infinity[1]);
            same_loops(result[0], result[1]);
        }
    }
    PSI_destroy(sharing);
}

}  // namespace
