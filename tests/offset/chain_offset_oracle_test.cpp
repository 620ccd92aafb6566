// Offsets of seeded random chains and of the families of inputs that break
// offset code, by the brute-force judge of offset/offset_oracle_judge.h.
#include "offset/offset_oracle_judge.h"
#include "chainops/region_oracle.h"
#include "offset/region_offset_oracle.h"
#include "offset/trace_fixture.h"

#include <gtest/gtest.h>
#include <merrow1/app_data_keys.h>
#include <merrow1/chain_intersection.h>
#include <merrow1/chain_offset.h>
#include <merrow1/chain_region.h>
#include <merrow1/chain_region_offset.h>
#include <quorn/quorn.h>
#include <stend/error.h>
#include <velte/testing.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace offset_oracle;

TEST_F(OffsetOracle, RandomChainsMatchTheBruteForceOffsetRegion) {
    Tally tally;
    run(20261210u, 400, &tally);
    EXPECT_EQ(tally.failures, 0);
    std::printf("closed %d, open %d, null results %d, region points %d, normals %d, engine comparisons %d\n",
                tally.closed_cases, tally.open_cases, tally.null_results, tally.points, tally.normals,
                tally.engine_agreements);
    // The run covers what it claims to.
    EXPECT_GT(tally.closed_cases, 200);
    EXPECT_GT(tally.open_cases, 120);
    EXPECT_GT(tally.points, 1000000);
    EXPECT_GT(tally.normals, 200000);
    EXPECT_GT(tally.engine_agreements, 150);
}

// Small chains where a fault shows plainly, through the same oracle.
TEST_F(OffsetOracle, SmallChainsMatchTheBruteForceOffsetRegion) {
    const Case table[] = {
        // A pocket with a slot narrower than 2d: at -d the slot closes up.
        {{{0, 0}, {3, 0}, {3, 2}, {1.6, 2}, {1.6, 0.5}, {1.4, 0.5}, {1.4, 2}, {0, 2}}, true, RIGHT, 0.3, ADD_ARC},
        // A square island with an arc beyond a half circle on one side.
        {{{0, 0}, {2, 0}, {2, 2, 1.5}, {0, 2}}, true, LEFT, 0.25, EXTEND_TANGENT},
        // The same square as a pocket: inward the arc's lobe narrows.
        {{{0, 0}, {2, 0}, {2, 2, 1.5}, {0, 2}}, true, RIGHT, 0.4, ALWAYS_EXTEND_TANGENT},
        // An open corner with broken corners.
        {{{0, 0}, {1, 0}, {1, 1}}, false, LEFT, 0.1, BREAK_CORNER},
        // An open chain through an arc beyond a half circle.
        {{{0, 0}, {1, 0}, {2, 0, -1.3}, {3, 0.5}}, false, RIGHT, 0.2, ADD_ARC},
        // Open chains the newer engine's special tracing raised on.
        {{{0.25, 0.56}, {0, -0.6}, {0.37, -0.68}}, false, LEFT, 0.6, ADD_ARC},
        {{{-0.78219715767953502, -1.0635076482921797},
          {-0.70318025538518392, -0.38707593257554368, 1.7916316576135292},
          {-1.0581865149271346, -0.5396201825973983}},
         false,
         LEFT,
         0.34222309055077371,
         ADD_ARC},
        // An open chain through an arc, offset beyond that arc's radius,
        // whose kept run the trimming cut twice at one point near its end:
        // the newer engine once offset it to nothing.
        {{{0.71015985569754392, -0.6678840480128081},
          {-0.32302342654811617, 1.0189043120382986},
          {0.94669414132561835, 0.29008503293594845, 0.21301027931733341},
          {0.66998665211331099, 0.15863604238268936}},
         false,
         RIGHT,
         0.55450267445691048,
         ALWAYS_EXTEND_TANGENT},
        // An open chain of lines and arcs with broken corners whose stocked
        // walk, cleaned as an open chain, kept on the newer engine stretches
        // that run into the material and a cap about its end (at -d).
        {{{0.76329059793124454, -0.0623781853186227},
          {1.3563889927387507, -0.34248725976461192},
          {0.073527495414567975, -1.0668161767263047},
          {0.014217938865663278, -0.66411255375958567, 0.42249777366279517},
          {-0.61106648372879357, 0.082137785444437339, 1.1070306916258847},
          {-1.0842694881987014, 0.75555118481561334, -0.32061266603934185},
          {0.76908064945034627, 0.67915492272072286, -0.47231335674202107},
          {0.90289961176046385, 0.12957488075593829}},
         false,
         RIGHT,
         0.42875119112938387,
         BREAK_CORNER},
        // An open chain of lines and arcs with broken corners whose stocked
        // walk, cleaned as an open chain, kept on the older engine a stretch
        // inside the material.
        {{{0.63021416245158057, -0.2314875413590376},
          {0.89616832269171987, -0.40268123211988921, -0.12042890690986398},
          {0.97005388348992705, -0.73523193379902796},
          {0.64758336750487622, -0.53473045822873677},
          {0.35367261145091677, -1.079790426215975},
          {-0.55408758994491281, -0.94306996403181753},
          {-0.081723709462810198, 1.3582438700644122},
          {0.54855832588274389, 0.44499933090949068, -0.38192661402208306}},
         false,
         LEFT,
         0.68176979528955284,
         BREAK_CORNER},
        // Open chains with a sharp turn whose corner, on the side an open
        // offset drops, the newer engine once extended: at a near-reversal
        // (first) the extension reached across the chain to its last piece,
        // at -d (second) across to the arc, and the clean cut the kept offset
        // there.
        {{{0.70503342680506875, -0.46453197502938359},
          {0.52108855302148149, -0.36655314213831319},
          {0.56234626690655398, -0.3975619262372862},
          {0.25390703727109892, -0.57825425052136625, 0.31225138688596732},
          {0.071540357481502795, -0.65465367131399899, 1.9188065202517297},
          {-0.61152049035324285, -0.12367351492380577, 0.2931492958306719},
          {-1.394930975106037, -0.069349373308721721},
          {-0.4795929288214365, 0.74948304048749059, -0.36152140519669201}},
         false,
         RIGHT,
         0.17874096882319404,
         ALWAYS_EXTEND_TANGENT},
        {{{-0.78333767367974105, -0.40019685393061971},
          {-0.69506551918382153, -0.34434898784893631},
          {-1.3289187039546637, -0.0089974946080631519, 1.1936758660289106},
          {-0.073754218960473336, 1.0248235482123742},
          {1.2499648122244444, 0.21131965392580393}},
         false,
         RIGHT,
         0.64562444058070734,
         ALWAYS_EXTEND_TANGENT},
        // Open chains with broken corners whose first arc collapses at -d:
        // the newer engine joined the cap round the chain's start to the
        // circle about the arc's far end by a notch into the material.
        {{{-0.71049896941648161, -0.044521975966925524},
          {-0.59050996255992205, -0.33053161761414429, -0.23386020961198783},
          {0.93716984102688583, -1.0033478512299256, 0.32772677228527525},
          {1.0546663368498059, -0.047195634430424308}},
         false,
         RIGHT,
         0.51352267552606878,
         BREAK_CORNER},
        {{{-0.70972493623707544, -0.89820839264973362},
          {-0.96050739259047735, -0.68040287383868969, 0.44536827181263555},
          {-0.6258275827032127, 0.24359171235275004},
          {-0.83309915982874694, 0.59854016207861704, 0.49007562053672138}},
         false,
         LEFT,
         0.72919504467407226,
         BREAK_CORNER},
        // An open chain of lines with broken corners whose walk swallows the
        // offset of its second piece at a sharp concave turn: the join arc at
        // the next corner grazes the end of the turn's incoming offset, the
        // loop was left uncut and the older engine's clean found no loop.
        {{{0.75277745585285405, 0.25721547746736456},
          {0.37444361791286457, 0.73323604961492261},
          {-0.32015097531741937, 0.85819197267719771},
          {0.032198935739165109, -0.81895154228421496}},
         false,
         LEFT,
         0.4754345331507967,
         BREAK_CORNER},
        // An open arc and line the newer engine once offset to nothing.
        {{{-0.25230595921676768, -0.79068001074799432},
          {-0.65574524241647958, -0.49637168052958586, -0.41442995020709938},
          {-0.79694290950397728, 0.40823074552137723}},
         false,
         RIGHT,
         0.056213848652772631,
         ADD_ARC},
        // A pocket a thousandth of a unit across with broken corners, whose
        // wall runs into it as a spike: an arc down to the tip and a line back
        // up, their tangents 1 degree short of a reversal.  The arc bends
        // across the line 4e-5 from the tip, a sliver 2e-7 wide, below the
        // length tolerance: the spike parts as material, and the half circles
        // about its tip are the offset there.  Read by its tangents alone, as
        // a slit, the tip's half circles were connecting pieces, and the
        // newer engine's clean cut the offset back to the tip.
        {{{-0.0008, 0.0},
          {0.0004, 0.0},
          {0.0004, 0.001},
          {-0.00029735511992775221, 0.001138688746052764},
          {-0.00020228283823224289, 0.00066318877465194035, 0.11080116481554214},
          {-0.00042128879109099655, 0.0011812799407916724},
          {-0.0008, 0.0012}},
         true,
         RIGHT,
         0.00032672105629352212,
         BREAK_CORNER},
    };
    Tally tally;
    int index = 0;
    for (const Case& c : table) {
        RING_header_s* chain = trace_test::appended_chain(pool, c.vertices, c.closed, c.side);
        ASSERT_FALSE(CHAIN_has_self_intersections(chain)) << describe(c, index);
        check_case(c, chain, describe(c, index++), &tally);
    }
    EXPECT_EQ(tally.failures, 0);
}

// Parts a millimetre across whose offset trims a concave corner down to a
// line shorter than the tracing tolerance t, where the offset of a
// neighbouring side crosses it: the trace's loop there closes at that one
// crossing, which the lines on either side of the short one miss by less
// than t.  Every part is a few spikes of a star and the star's centre
// (smallest features 15 t to 28 t, the last 1.8 t), offset with every
// control.  At the control each case names, the older engine's clean,
// reading its trace for crossings, once passed over the short line and kept
// the loop: a stretch nearer than d to the source or a lobe over the result.
TEST_F(OffsetOracle, LoopsClosingOnAPieceShorterThanTheToleranceAreCut) {
    const Case table[] = {
        {{{0.00061872607888989798, 0.00084069467632118602},
          {0.00058820593033749981, 0.00082741125056181393},
          {0.00057303465726131172, 0.00082002160470188014},
          {0.00053437305709845876, 0.0008676929636864517},
          {0, 0}},
         true,
         LEFT,
         2.1896172880321697e-05,
         BREAK_CORNER},
        {{{-0.0010017800300665728, 0.00014005843793614642},
          {-0.0010792788981615687, 0.00011784367538551751},
          {-0.0010531797601012409, 6.6113464850213208e-05},
          {-0.0010444917971191548, 4.7744307687919084e-05},
          {-0.0010275917705205955, -3.5200684228029184e-05},
          {0, 0}},
         true,
         RIGHT,
         4.8412483008198599e-05,
         BREAK_CORNER},
        {{{-0.0010159864048894856, 0.00018414352599071637},
          {-0.00094469017849366308, 0.00015629371231161776},
          {-0.00092543469816793269, 0.00015059012226214418},
          {-0.00094674992796451533, 0.00013233016472424333},
          {0, 0}},
         true,
         RIGHT,
         1.1300407447494149e-05,
         BREAK_CORNER},
        {{{-0.00067721968447607994, -0.00064980036876546995},
          {-0.00069458143090801554, -0.00067218785411534885},
          {-0.00073706936871367897, -0.0007176164293621459},
          {-0.00064150775882025504, -0.0006913015267879188},
          {0, 0}},
         true,
         RIGHT,
         1.7862299964452988e-05,
         BREAK_CORNER},
        {{{-0.00099330881332114159, 1.014238950903179e-05},
          {-0.00092837214801723053, 3.5379375949142241e-06},
          {-0.00094096126349037679, 2.9934459502031253e-06},
          {-0.00092980859913140037, -2.3307736685528961e-06},
          {-0.00090181703581268915, -5.5764142681660408e-05},
          {0, 0}},
         true,
         LEFT,
         3.4225954162433084e-05,
         ADD_ARC},
    };
    const ScaledParts scaled(1e-3);
    Tally tally;
    int index = 0;
    for (Case c : table)
        for (CORNER_CONTROL control : trace_test::kControls) {
            c.control = control;
            RING_header_s* chain = trace_test::appended_chain(pool, c.vertices, c.closed, c.side);
            ASSERT_FALSE(CHAIN_has_self_intersections(chain)) << describe(c, index);
            check_case(c, chain, describe(c, index), &tally);
            ++index;
        }
    EXPECT_EQ(tally.failures, 0);
}

// On the newer engine an open chain offset at -d comes back open, without
// its there-and-back marks, with its side and vertices, and its offset passes
// the oracle; so it does when a host abort is raised at any of the checks the
// open road makes (each run of the sweep raises at a later check).
TEST_F(OffsetOracle, NegativeOpenOffsetOnTheNewerEngineLeavesTheSource) {
    struct Open {
        std::vector<Vertex> vertices;
        SIDE side;
        double d;
        CORNER_CONTROL control;
    };
    const Open table[] = {
        // A zigzag of lines.
        {{{0, 0}, {1, 0.4}, {2, -0.3}, {3, 0.5}}, LEFT, 0.3, ADD_ARC},
        // Lines and an arc beyond a half circle, material on the right.
        {{{0, 0}, {1, 0}, {1.6, 0.8, 1.4}, {2.4, 0.2}}, RIGHT, 0.2, EXTEND_TANGENT},
        // A shallow arc between lines, offset past its radius on the inside.
        {{{0, 0}, {1, 1, -0.4}, {2, 0}}, LEFT, 0.9, ALWAYS_EXTEND_TANGENT},
    };
    CHAIN_set_new_boolean_flag(true);
    Tally tally;
    for (const Open& o : table) {
        RING_header_s* chain = trace_test::appended_chain(pool, o.vertices, false, o.side);
        const Source src = describe_source(chain, false, o.side);
        const Snapshot before = snapshot(chain);
        const std::string label = "open chain of " + std::to_string(o.vertices.size()) + " vertices at -" +
                                  std::to_string(o.d) + " " + control_name(o.control);
        velte_test::cancel_abort();
        RING_header_s* list = CHAIN_offset(chain, -o.d, o.control, o.side, nullptr, nullptr, nullptr, pool, nullptr);
        const long checks = velte_test::abort_checks();
        ASSERT_NE(list, nullptr) << label;
        EXPECT_TRUE(same(before, snapshot(chain))) << label;
        for (RING_header_s* r : region_oracle::chains_in(list)) EXPECT_EQ(trace_test::side_of(r), o.side) << label;
        check_offset(src, swapped(o.side), true, list, o.d, o.control, label, &tally);
        int raised = 0;
        for (long k = 0; k < checks; ++k) {
            const long pools = velte_test::live_pool_count();
            velte_test::request_abort(static_cast<int>(k));
            try {
                CHAIN_offset(chain, -o.d, o.control, o.side, nullptr, nullptr, nullptr, pool, nullptr);
            } catch (...) {
                ++raised;
            }
            velte_test::cancel_abort();
            EXPECT_TRUE(same(before, snapshot(chain))) << label << ", abort at check " << k;
            EXPECT_EQ(velte_test::live_pool_count(), pools) << label << ", abort at check " << k;
        }
        EXPECT_GT(raised, 0) << label << ": the open road made no abort check";
    }
    EXPECT_EQ(tally.failures, 0);
    EXPECT_GT(tally.normals, 100);
}

// Many more seeds: run with ctest -L long.
TEST_F(OffsetOracle, LongRandomChainsMatchTheBruteForceOffsetRegion) {
    const char* on = std::getenv("MERROW1_LONG_TESTS");
    if (on == nullptr || *on == '\0') GTEST_SKIP() << "set MERROW1_LONG_TESTS to run";
    Tally tally;
    for (unsigned seed = 1; seed <= 20; ++seed) run(seed * 7919u, 250, &tally);
    EXPECT_EQ(tally.failures, 0);
}

// A star about the origin of n vertices at sorted angles and radii in
// [r_lo, r_hi], with arcs among the pieces when asked.
std::vector<Vertex> star(std::mt19937& rng, int n, double r_lo, double r_hi, bool arcs) {
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(uniform(rng, 0, 2 * static_cast<double>(kPi)));
    std::sort(angles.begin(), angles.end());
    std::vector<Vertex> v;
    for (double a : angles) {
        const double r = uniform(rng, r_lo, r_hi);
        double bulge = 0;
        if (arcs && uniform(rng, 0, 1) < 0.35) {
            const double sign = uniform(rng, 0, 1) < 0.5 ? -1.0 : 1.0;
            bulge = uniform(rng, 0, 1) < 0.25 ? sign * uniform(rng, 1.05, 2.05) : sign * uniform(rng, 0.05, 0.5);
        }
        v.push_back({r * std::cos(a), r * std::sin(a), bulge});
    }
    return v;
}

Case star_case(std::mt19937& rng, int n, bool arcs) {
    return {star(rng, n, 0.6, 1.4, arcs), true, any_side(rng), log_uniform(rng, 0.01, 0.8), ADD_ARC};
}
Case stars_with_lines(std::mt19937& rng) { return star_case(rng, 3 + static_cast<int>(uniform(rng, 0, 58)), false); }
Case stars_with_arcs(std::mt19937& rng) { return star_case(rng, 3 + static_cast<int>(uniform(rng, 0, 58)), true); }
Case stars_of_1000(std::mt19937& rng) {
    return {star(rng, 1000, 0.9, 1.1, false), true, any_side(rng), log_uniform(rng, 0.01, 0.3), ADD_ARC};
}

// A convex pocket: 3 to 14 vertices on an ellipse, material outside,
// offset into it up to beyond its inscribed radius.
Case convex_pockets(std::mt19937& rng) {
    const int n = 3 + static_cast<int>(uniform(rng, 0, 12));
    const double a = uniform(rng, 0.6, 1.4), b = uniform(rng, 0.6, 1.4);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(uniform(rng, 0, 2 * static_cast<double>(kPi)));
    std::sort(angles.begin(), angles.end());
    std::vector<Vertex> v;
    for (double t : angles) v.push_back({a * std::cos(t), b * std::sin(t)});
    return {v, true, pocket_side(true), uniform(rng, 0.02, 1.2) * std::fmin(a, b), ADD_ARC};
}

// A rectangle or a slot (half circles at its ends) of width w as a pocket,
// offset into it at exactly half its width, or a little less or more.
Case rectangles_and_slots(std::mt19937& rng) {
    const double w = uniform(rng, 0.2, 1.0), l = uniform(rng, 1.0, 3.0);
    const double x0 = uniform(rng, -1, 0), y0 = uniform(rng, -1, 0);
    std::vector<Vertex> v;
    if (uniform(rng, 0, 1) < 0.5) {
        v = {{x0, y0}, {x0 + l, y0}, {x0 + l, y0 + w}, {x0, y0 + w}};
    } else {
        v = {{x0, y0}, {x0 + l, y0}, {x0 + l, y0 + w, 1.0}, {x0, y0 + w}};
        v[0].bulge = 1.0;
    }
    const double near[] = {0.0, 0.0, -1e-9, 1e-9, -1e-6, 1e-6, -1e-3, 1e-3};
    const double d = w / 2 + near[static_cast<int>(uniform(rng, 0, 8))];
    return {v, true, pocket_side(true), d, ADD_ARC};
}

// L and U shapes with arms of random widths, pockets or islands, closed
// or open along their outline.
Case l_and_u_shapes(std::mt19937& rng) {
    const double a = uniform(rng, 0.8, 2), b = uniform(rng, 0.8, 2);
    const double t1 = uniform(rng, 0.15, 0.6), t2 = uniform(rng, 0.15, 0.6);
    std::vector<Vertex> v;
    if (uniform(rng, 0, 1) < 0.5)
        v = {{0, 0}, {a, 0}, {a, t1}, {t2, t1}, {t2, b}, {0, b}};
    else
        v = {{0, 0}, {a, 0}, {a, b}, {a - t2, b}, {a - t2, t1}, {t2, t1}, {t2, b}, {0, b}};
    const bool closed = uniform(rng, 0, 1) < 0.7;
    return {v, closed, any_side(rng), log_uniform(rng, 0.01, 0.7), ADD_ARC};
}

// Tangent arc-line-arc profiles: a rectangle with its corners rounded by
// quarter circles tangent to its sides (closed), or a line, a tangent arc
// and a line (open).
Case tangent_profiles(std::mt19937& rng) {
    const double w = uniform(rng, 1, 2.5), h = uniform(rng, 0.8, 2);
    const double r = uniform(rng, 0.05, 0.45) * std::fmin(w, h);
    const double q = std::tan(static_cast<double>(kPi) / 8);  // the bulge of a quarter circle
    if (uniform(rng, 0, 1) < 0.7) {
        std::vector<Vertex> v = {{r, 0},     {w - r, 0}, {w, r, q},     {w, h - r},
                                 {w - r, h, q}, {r, h},     {0, h - r, q}, {0, r}};
        v[0].bulge = q;
        return {v, true, any_side(rng), log_uniform(rng, 0.01, 0.6), ADD_ARC};
    }
    const double s = uniform(rng, 0, 1) < 0.5 ? 1.0 : -1.0;
    std::vector<Vertex> v = {{0, 0}, {w - r, 0}, {w, s * r, s * q}, {w, s * h}};
    return {v, false, any_side(rng), log_uniform(rng, 0.01, 0.6), ADD_ARC};
}

// A star of lines with one vertex split into two 1.2e-7 apart.
Case tiny_segments(std::mt19937& rng) {
    std::vector<Vertex> v = star(rng, 4 + static_cast<int>(uniform(rng, 0, 5)), 0.6, 1.4, false);
    const size_t k = static_cast<size_t>(uniform(rng, 0, static_cast<double>(v.size())));
    const double t = uniform(rng, 0, 2 * static_cast<double>(kPi));
    v.insert(v.begin() + static_cast<long>(k) + 1, {v[k].x + 1.2e-7 * std::cos(t), v[k].y + 1.2e-7 * std::sin(t)});
    return {v, true, any_side(rng), log_uniform(rng, 0.01, 0.8), ADD_ARC};
}

// A convex polygon whose sides get vertices between their ends (`between`
// appends them for the side from a to b), either material side, offsets
// from 0.01 to 0.8.
template <class Between>
Case convex_with_points_on_sides(std::mt19937& rng, Between between) {
    Case c = convex_pockets(rng);
    std::vector<Vertex> v;
    for (size_t i = 0; i < c.vertices.size(); ++i) {
        const Vertex& a = c.vertices[i];
        v.push_back(a);
        between(a, c.vertices[(i + 1) % c.vertices.size()], &v);
    }
    c.vertices = v;
    c.side = any_side(rng);
    c.offset = log_uniform(rng, 0.01, 0.8);
    return c;
}

// A convex polygon with up to two extra vertices on each side.
Case collinear_vertices(std::mt19937& rng) {
    return convex_with_points_on_sides(rng, [&](const Vertex& a, const Vertex& b, std::vector<Vertex>* v) {
        const int extra = static_cast<int>(uniform(rng, 0, 3));
        for (int k = 1; k <= extra; ++k) {
            const double t = static_cast<double>(k) / (extra + 1);
            v->push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    });
}

// A convex polygon whose sides bend by 0.01 degrees at a vertex in their
// middle, either way.
Case near_straight_turns(std::mt19937& rng) {
    return convex_with_points_on_sides(rng, [&](const Vertex& a, const Vertex& b, std::vector<Vertex>* v) {
        const double lx = b.x - a.x, ly = b.y - a.y, l = std::hypot(lx, ly);
        const double sag = (l / 2) * std::tan(0.005 * static_cast<double>(kPi) / 180);
        const double sign = uniform(rng, 0, 1) < 0.5 ? -1.0 : 1.0;
        v->push_back({(a.x + b.x) / 2 + sign * sag * ly / l, (a.y + b.y) / 2 - sign * sag * lx / l});
    });
}

// A star of lines and arcs moved to about (1e6, 1e6).
Case coordinates_near_1e6(std::mt19937& rng) {
    Case c = star_case(rng, 4 + static_cast<int>(uniform(rng, 0, 8)), true);
    const double dx = 1e6 + uniform(rng, -10, 10), dy = 1e6 + uniform(rng, -10, 10);
    for (Vertex& v : c.vertices) v.x += dx, v.y += dy;
    return c;
}

// Open chains: stars of lines and arcs without their closing piece.
Case open_chains(std::mt19937& rng) {
    Case c = star_case(rng, 3 + static_cast<int>(uniform(rng, 0, 10)), true);
    c.closed = false;
    return c;
}

// The nearest a vertex of a closed outline comes to a side not its own (or
// a side's length where that is less): the smallest feature of the part.
double smallest_feature(const std::vector<Vertex>& v) {
    double smallest = std::numeric_limits<double>::infinity();
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k) {
            if ((k + 1) % n == i) continue;
            const Vertex& a = v[k];
            const Vertex& b = v[(k + 1) % n];
            const double dx = b.x - a.x, dy = b.y - a.y;
            if (k == i) {
                smallest = std::min(smallest, std::hypot(dx, dy));
                continue;
            }
            const double t = std::fmax(0.0, std::fmin(1.0, ((v[i].x - a.x) * dx + (v[i].y - a.y) * dy) /
                                                               (dx * dx + dy * dy)));
            smallest = std::min(smallest, std::hypot(a.x + t * dx - v[i].x, a.y + t * dy - v[i].y));
        }
    return smallest;
}

// A spiky star of 100 to 400 vertices at radii 0.9 to 1.1, whatever its
// smallest feature.
Case spiky_stars_of_any_feature(std::mt19937& rng) {
    const int n = 100 + static_cast<int>(uniform(rng, 0, 300));
    return {star(rng, n, 0.9, 1.1, false), true, any_side(rng), log_uniform(rng, 0.01, 0.3), ADD_ARC};
}

// A spiky star whose smallest feature is a hundredth or more: scaled to
// 1e-3, ten times the host's length tolerance.
Case spiky_stars(std::mt19937& rng) {
    for (;;) {
        Case c = spiky_stars_of_any_feature(rng);
        if (smallest_feature(c.vertices) >= 0.01) return c;
    }
}

const Family kFamilies[] = {
    {"stars with lines", stars_with_lines},
    {"stars with arcs", stars_with_arcs},
    {"stars of 1000 vertices", stars_of_1000},
    {"convex pockets", convex_pockets},
    {"rectangles and slots at collapse", rectangles_and_slots},
    {"L and U shapes", l_and_u_shapes},
    {"tangent arc-line-arc profiles", tangent_profiles},
    {"tiny segments", tiny_segments},
    {"collinear vertices", collinear_vertices},
    {"near-straight turns", near_straight_turns},
    {"coordinates near 1e6", coordinates_near_1e6},
    {"open chains", open_chains},
};


// Regions with islands: a pocket (a rectangle, material outside) holding 1
// to 5 islands (circles, rectangles and triangles, material inside, apart
// from each other and from the wall), offset by CHAIN_offset_region at +d
// (the free region shrinks) or -d (it grows), round corners, the host's
// callbacks.  The free region of the input F is inside the pocket and
// outside every island; the exact result at +d is the points of F at d or
// more from the boundaries, at -d the points of F or within d of them.  A
// grid point off the band about d is free in the result when the result's
// chains put it below the level of the material (inside a pocket more often
// than inside an island), as the result may hold several pockets; nothing is
// free when the call answers 0.
struct Regions {
    std::vector<std::vector<Vertex>> chains;  // the pocket first
    double d;                                 // signed
};

Regions random_regions(std::mt19937& rng) {
    Regions r;
    const double w = uniform(rng, 3, 5), h = uniform(rng, 2.5, 4);
    r.chains.push_back({{0, 0}, {w, 0}, {w, h}, {0, h}});
    struct Disk {
        double x, y, rad;
    };
    std::vector<Disk> placed;
    const int islands = 1 + static_cast<int>(uniform(rng, 0, 5));
    for (int tries = 0; static_cast<int>(placed.size()) < islands && tries < 200; ++tries) {
        const double rad = uniform(rng, 0.2, 0.7);
        const double x = uniform(rng, rad + 0.1, w - rad - 0.1), y = uniform(rng, rad + 0.1, h - rad - 0.1);
        bool apart = true;
        for (const Disk& o : placed) apart = apart && std::hypot(x - o.x, y - o.y) > rad + o.rad + 0.1;
        if (!apart) continue;
        placed.push_back({x, y, rad});
        const int kind = static_cast<int>(uniform(rng, 0, 3));
        if (kind == 0) {
            r.chains.push_back({{x + rad, y, 1.0}, {x - rad, y, 1.0}});
        } else if (kind == 1) {
            const double a = rad * 0.7, b = rad * uniform(rng, 0.3, 0.7);
            r.chains.push_back({{x - a, y - b}, {x + a, y - b}, {x + a, y + b}, {x - a, y + b}});
        } else {
            const double t = uniform(rng, 0, 2 * static_cast<double>(kPi));
            std::vector<Vertex> tri;
            for (int k = 0; k < 3; ++k) {
                const double u = t + 2 * static_cast<double>(kPi) * k / 3;
                tri.push_back({x + rad * std::cos(u), y + rad * std::sin(u)});
            }
            r.chains.push_back(tri);
        }
    }
    r.d = (uniform(rng, 0, 1) < 0.5 ? -1 : 1) * log_uniform(rng, 0.01, 1.2);
    return r;
}

// The verdict of one region offset: empty when right.  The samples cover the
// pocket's box (from the origin to its far corner) and a margin.
std::string check_regions(const std::vector<RING_header_s*>& inputs, const RING_header_s* out, int answer,
                          double signed_d) {
    const double* box = trace_test::point_of(inputs[0]->first->next->next);  // the pocket's far corner
    return region_offset_oracle::misjudged(inputs, out, answer, signed_d,
                                           {-1.3L, -1.3L, box[0] + 2.6L, box[1] + 2.6L, 60, band_eps()});
}

class OffsetFamilyOracle : public OffsetFamilyRuns {
protected:
    // `cases` region sets from the seed, each on both engines.
    void run_regions(unsigned seed, int cases, Counts* counts) {
        std::mt19937 rng(seed);
        int reported = 0;
        for (int index = 0; index < cases; ++index) {
            const Regions r = random_regions(rng);
            std::vector<RING_header_s*> inputs;
            for (size_t k = 0; k < r.chains.size(); ++k)
                inputs.push_back(trace_test::appended_chain(pool, r.chains[k], true, k == 0 ? RIGHT : LEFT));
            RING_header_s* set = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
            RING_set_sub_ring_delfunc(set, nullptr);
            for (RING_header_s* c : inputs) RING_insert_after(set, set->last, c);
            for (int engine = 0; engine < 2; ++engine) {
                CHAIN_set_new_boolean_flag(engine == 1);
                RING_header_s* out = RING_create_in_pool(nullptr, RING_TYPE_LIST, pool);
                std::string what;
                try {
                    const int answer = CHAIN_offset_region(set, out, r.d, false);
                    what = check_regions(inputs, out, answer, r.d);
                } catch (const Korvo::Error::Exception& e) {
                    what = std::string("raised \"") + e.askText() + "\"";
                }
                Counts::Cell& cell = counts->cells["regions with 1-5 islands"][engine][ADD_ARC];
                ++cell.calls;
                if (what.empty()) continue;
                ++cell.wrong;
                if (reported++ < 12)
                    ADD_FAILURE() << "regions case " << index << " with " << inputs.size() - 1 << " islands at d "
                                  << r.d << (engine ? " (newer engine): " : " (older engine): ") << what;
            }
        }
    }
};

// The families that every engine and control offsets right in the long run,
// its first few cases each.
TEST_F(OffsetFamilyOracle, QuickSampleOfTheFamilies) {
    const char* passing[] = {"stars with arcs", "tangent arc-line-arc profiles", "collinear vertices"};
    Counts counts;
    for (const Family& family : kFamilies)
        for (const char* name : passing)
            if (std::string(family.name) == name) run_family(family, 7919u, 3, &counts);
    run_regions(7919u, 10, &counts);
    counts.print();
    EXPECT_EQ(counts.wrong(), 0);
}

// Every family, many cases: run with ctest -L long.  The counts of wrong
// calls per family, engine and control are printed.
TEST_F(OffsetFamilyOracle, LongAllFamilies) {
    const char* on = std::getenv("MERROW1_LONG_TESTS");
    if (on == nullptr || *on == '\0') GTEST_SKIP() << "set MERROW1_LONG_TESTS to run";
    const char* only = std::getenv("MERROW1_OFFSET_FAMILY");
    Counts counts;
    for (const Family& family : kFamilies) {
        if (only && *only && std::string(family.name) != only) continue;
        const bool large = std::string(family.name) == "stars of 1000 vertices";
        run_family(family, 7919u, large ? 2 : 100, &counts);
        std::fflush(stdout);
    }
    if (!only || !*only || std::string(only) == "regions with 1-5 islands") run_regions(7919u, 300, &counts);
    counts.print();
    EXPECT_EQ(counts.wrong(), 0);
}

// Spiky stars a millimetre across whose smallest features are ten times the
// host's length tolerance: the offsets of neighbouring spikes run within a
// few tolerances of one another and their corners trim pieces below the
// tracing tolerance, every control on both engines: run with ctest -L long.
TEST_F(OffsetFamilyOracle, LongSpikyStarsAMillimetreAcross) {
    const char* on = std::getenv("MERROW1_LONG_TESTS");
    if (on == nullptr || *on == '\0') GTEST_SKIP() << "set MERROW1_LONG_TESTS to run";
    Counts counts;
    run_family({"spiky stars, features of ten tolerances", spiky_stars}, 104729u, 60, &counts, 1e-3);
    counts.print();
    EXPECT_EQ(counts.wrong(), 0);
}

// A spiky star a millimetre across whose features come below the tracing
// tolerance t (the third of the seed's: a spike 0.72 t from its neighbour's
// side, two spike tips 2d + 0.9 t apart across a bay).  Its trace at d with
// round corners pinches the free region between those tips to a neck
// narrower than t, where the trace's way into the bay and its way out, both
// through one trace vertex, cross and bound a sliver the trace winds about
// twice the free way round.  The older engine's clean keeps the faces at the
// trace's free level, the sliver among them.  The sliver alone, which the
// check of the trace's winding drops, would leave nothing, and the offset in
// steps of d / 2 that then follows comes 3.7 t nearer than d beside the
// spike 0.72 t from its neighbour's side.
TEST_F(OffsetFamilyOracle, SpikyStarWithFeaturesBelowTheToleranceOnTheOlderEngine) {
    Counts counts;
    run_family({"spiky stars of any feature", spiky_stars_of_any_feature}, 7u, 3, &counts, 1e-3);
    counts.print();
    EXPECT_EQ(counts.wrong(), 0);
}

// The outlines of every family scaled to parts a thousandth as large (whose
// shortest edges come within tens of the host's length tolerance) and a
// million times as large, a few cases each: run with ctest -L long.  The
// coordinates near 1e6 are left out at 1e6, where they would lie near 1e12
// and a double could no longer resolve the length tolerance there.
TEST_F(OffsetFamilyOracle, LongScaledFamilies) {
    const char* on = std::getenv("MERROW1_LONG_TESTS");
    if (on == nullptr || *on == '\0') GTEST_SKIP() << "set MERROW1_LONG_TESTS to run";
    const char* only = std::getenv("MERROW1_OFFSET_FAMILY");
    Counts counts;
    for (double scale : {1e-3, 1e6})
        for (const Family& family : kFamilies) {
            if (only && *only && std::string(family.name) != only) continue;
            const bool large = std::string(family.name) == "stars of 1000 vertices";
            if (scale > 1 && std::string(family.name) == "coordinates near 1e6") continue;
            run_family(family, 104729u, large ? 1 : 20, &counts, scale);
            std::fflush(stdout);
        }
    counts.print();
    EXPECT_EQ(counts.wrong(), 0);
}

}  // namespace
