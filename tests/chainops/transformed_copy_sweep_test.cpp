// A shape and a copy of it turned, scaled, mirrored or given another way
// round, and shapes that share a side, a stretch of one, an arc or a point,
// each at three scales (1, 1e-3, 1e6) and far from the origin, through every
// entry of the region booleans on both engines.  The oracle is worked out
// here from the exact inputs: the areas of A u B, A - B and A n B (convex
// polygons by their intersection in rationals, circles by the lens and by
// closed forms of the pieces, shapes that meet only on their boundaries by
// their own areas), and the material of sample points by the windings of
// the input chains (minimal_loop_judge.h), closed loops and no loop of no
// area.
#include "chainops/minimal_loop_cases.h"
#include "chainops/minimal_loop_judge.h"

#include <merrow1/chain_region.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using chain_query_test::A;
using chain_query_test::L;
using chain_query_test::V;
using minimal_loop_cases::Point;
using minimal_loop_cases::Reading;
using minimal_loop_cases::Shape;

const long double kPi = 3.141592653589793238462643383279502884L;

// Where a case lies: base coordinates (x, y) go to (ox + s x, oy + s y).
struct Place {
    const char* name;
    double scale, ox, oy;
    Point at(long double x, long double y) const {
        return {static_cast<double>(ox + scale * x), static_cast<double>(oy + scale * y)};
    }
};
void PrintTo(const Place& place, std::ostream* os) { *os << place.name; }
const Place kPlaces[] = {
    {"at the origin", 1, 0, 0},
    {"at 1e-3", 1e-3, 0, 0},
    {"at 1e6", 1e6, 0, 0},
    {"far out", 1, 707346, 621899},
    {"far out at 1e-3", 1e-3, 707346, 621899},
};

// A case: the two shapes, the areas of A u B, A - B and A n B, the widest
// sliver between a shape and its copy (the largest move of a vertex or
// centre; 0 where the shapes meet only on their boundaries).
struct CopyCase {
    std::string name;
    Shape a, b;
    double union_area, difference, intersection;
    double sliver = 0;
};

// A map of the plane applied to every point and centre of a shape, in long
// double, each result rounded to the nearest double.
struct Map {
    long double c = 1, s = 0, k = 1;  // turn by (c, s) and scale by k about the pivot
    Point pivot{0, 0};
    bool mirror = false;  // x -> 2 pivot.x - x first
    Point operator()(double x, double y) const {
        long double dx = static_cast<long double>(x) - pivot[0], dy = static_cast<long double>(y) - pivot[1];
        if (mirror) dx = -dx;
        return {static_cast<double>(pivot[0] + k * (c * dx - s * dy)), static_cast<double>(pivot[1] + k * (s * dx + c * dy))};
    }
};
Map turn(Point pivot, long double angle) { return {std::cos(angle), std::sin(angle), 1, pivot, false}; }
Map scale(Point pivot, long double k) { return {1, 0, k, pivot, false}; }
Map mirror(Point pivot) { return {1, 0, 1, pivot, true}; }

Shape mapped(const Shape& s, const Map& m) {
    Shape out{{}, s.direction, s.side};
    for (const V& v : s.vertices) {
        const Point p = m(v.x, v.y);
        if (v.type != SEG_ARC) {
            out.vertices.push_back(L(p[0], p[1]));
            continue;
        }
        const Point c = m(v.cx, v.cy);
        out.vertices.push_back(A(p[0], p[1], c[0], c[1], m.mirror ? (v.direction == CCW ? CW : CCW) : v.direction));
    }
    // A mirror image runs the other way round with its material on the
    // other side.
    if (m.mirror) {
        out.direction = s.direction == CCW ? CW : CCW;
        out.side = s.side == LEFT ? RIGHT : LEFT;
    }
    return out;
}

// The same boundary the other way round, starting at vertex `start` of the
// reversed list: each segment, run backwards, ends at its old start point.
Shape reversed(const Shape& s, size_t start) {
    const size_t n = s.vertices.size();
    std::vector<V> back;
    for (size_t i = n; i-- > 0;) {
        V v = s.vertices[i];
        const V& from = s.vertices[(i + n - 1) % n];
        v.x = from.x, v.y = from.y;
        if (v.type == SEG_ARC) v.direction = v.direction == CCW ? CW : CCW;
        back.push_back(v);
    }
    std::rotate(back.begin(), back.begin() + start % n, back.end());
    return {back, s.direction == CCW ? CW : CCW, s.side == LEFT ? RIGHT : LEFT};
}

Shape started_at(const Shape& s, size_t start) {
    Shape out = s;
    std::rotate(out.vertices.begin(), out.vertices.begin() + start % s.vertices.size(), out.vertices.end());
    return out;
}

Shape polygon(const std::vector<Point>& p) {
    Shape s{{}, CCW, LEFT};
    for (const Point& q : p) s.vertices.push_back(L(q[0], q[1]));
    return s;
}
std::vector<Point> points_of(const Shape& s) {
    std::vector<Point> p;
    for (const V& v : s.vertices) p.push_back({v.x, v.y});
    return p;
}
// Counter-clockwise points of a polygon given either way round.
std::vector<Point> ccw_points(const Shape& s) {
    std::vector<Point> p = points_of(s);
    if (minimal_loop_cases::polygon_area(p) < 0) std::reverse(p.begin(), p.end());
    return p;
}

long double distance(Point p, Point q) {
    return std::hypot(static_cast<long double>(p[0]) - q[0], static_cast<long double>(p[1]) - q[1]);
}

// Two convex polygons, A u B, A - B and A n B exactly.
CopyCase convex_pair(const std::string& name, const Shape& a, const Shape& b) {
    const std::vector<Point> p = ccw_points(a), q = ccw_points(b);
    const mpq_class one = minimal_loop_cases::polygon_area(p), two = minimal_loop_cases::polygon_area(q);
    const mpq_class both = minimal_loop_cases::convex_intersection_area(p, q);
    double sliver = 0;
    for (size_t i = 0; i < a.vertices.size() && i < b.vertices.size(); ++i)
        sliver = std::max(sliver, static_cast<double>(distance({a.vertices[i].x, a.vertices[i].y},
                                                               {b.vertices[i].x, b.vertices[i].y})));
    return {name, a, b, mpq_class(one + two - both).get_d(), mpq_class(one - both).get_d(), both.get_d(), sliver};
}

// Two shapes that meet only on their boundaries.
CopyCase apart(const std::string& name, const Shape& a, const Shape& b) {
    const double one = std::fabs(minimal_loop_cases::shape_area(a.vertices));
    const double two = std::fabs(minimal_loop_cases::shape_area(b.vertices));
    return {name, a, b, one + two, one, 0};
}

// The circle of radius r about c cut into `arcs` counter-clockwise arcs from
// the angle `from`.
Shape circle(Point c, double r, int arcs, long double from) {
    Shape s{{}, CCW, LEFT};
    for (int i = 1; i <= arcs; ++i) {
        const long double t = from + 2 * kPi * i / arcs;
        s.vertices.push_back(A(static_cast<double>(c[0] + r * std::cos(t)), static_cast<double>(c[1] + r * std::sin(t)),
                               c[0], c[1], CCW));
    }
    return s;
}

// The lens of two circles of radii r and R, d apart (d below r + R).
long double lens(long double r, long double R, long double d) {
    if (d <= std::fabs(R - r)) return kPi * std::min(r, R) * std::min(r, R);
    const long double a = std::acos((d * d + r * r - R * R) / (2 * d * r));
    const long double b = std::acos((d * d + R * R - r * r) / (2 * d * R));
    return r * r * (a - std::sin(2 * a) / 2) + R * R * (b - std::sin(2 * b) / 2);
}

// Two discs given as circles.
CopyCase disc_pair(const std::string& name, Point c1, long double r1, const Shape& a, Point c2, long double r2,
                   const Shape& b) {
    const long double both = lens(r1, r2, distance(c1, c2));
    const long double one = kPi * r1 * r1, two = kPi * r2 * r2;
    const double sliver = static_cast<double>(distance(c1, c2) + std::fabs(r1 - r2));
    return {name,  a, b, static_cast<double>(one + two - both), static_cast<double>(one - both), static_cast<double>(both),
            sliver};
}

std::vector<CopyCase> cases_at(const Place& at) {
    std::vector<CopyCase> all;
    auto poly = [&](const std::vector<Point>& base) {
        std::vector<Point> p;
        for (const Point& q : base) p.push_back(at.at(q[0], q[1]));
        return polygon(p);
    };
    // Convex polygons and their copies.
    const std::vector<std::pair<const char*, std::vector<Point>>> polygons = {
        {"triangle", {{0, 0}, {1, 0}, {0.25, 1}}},
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"slanted quadrilateral", {{0, 0}, {1, 0.1}, {0.8, 0.9}, {0.1, 0.7}}},
    };
    const Point outside = at.at(-2, 3);
    for (const auto& [kind, base] : polygons) {
        const Shape a = poly(base);
        const std::string name = kind;
        for (int k : {20, 26, 32, 40}) {
            const long double angle = std::ldexp(1.0L, -k), grow = 1 + std::ldexp(1.0L, -k);
            const std::string by = " by 2^-" + std::to_string(k);
            all.push_back(convex_pair(name + " turned about a vertex" + by, a, mapped(a, turn(points_of(a)[0], angle))));
            all.push_back(convex_pair(name + " turned back about an outside point" + by, a, mapped(a, turn(outside, -angle))));
            all.push_back(convex_pair(name + " scaled about a vertex" + by, a, mapped(a, scale(points_of(a)[1], grow))));
        }
        all.push_back(convex_pair(name + " reversed", a, reversed(a, 1)));
        all.push_back(convex_pair(name + " started at another vertex", a, started_at(a, 2)));
        all.push_back(convex_pair(name + " mirrored", a, mapped(a, mirror(at.at(0.5, 0)))));
    }
    // Circles and their copies cut at other points.
    const Point c = at.at(0, 0);
    const double r = at.scale;
    const Shape disc{minimal_loop_cases::circle(c[0], c[1], r), CCW, LEFT};
    // At 707346 a coordinate is held to 1.2e-10: a unit circle's points lie
    // off it by up to half that, and the radii of its arcs, read from their
    // ends, differ by some 1e-11.
    all.push_back(disc_pair("circle cut at other points", c, r, disc, c, r, circle(c, r, 3, 0.7L)));
    all.push_back(disc_pair("circle reversed and cut at other points", c, r, disc, c, r, reversed(circle(c, r, 3, 0.7L), 2)));
    all.push_back(disc_pair("circle started at another vertex", c, r, disc, c, r, started_at(disc, 1)));
    for (int k : {20, 26, 32, 40}) {
        const std::string by = " by 2^-" + std::to_string(k);
        const Map m = turn(at.at(3, -2), std::ldexp(1.0L, -k));
        const Point moved = m(c[0], c[1]);
        all.push_back(disc_pair("circle turned about an outside point and cut elsewhere" + by, c, r, disc, moved, r,
                                mapped(circle(c, r, 3, 0.3L), m)));
        // Scaled about its vertex on the positive x axis: a larger circle
        // touching it there, A inside it.
        const Point touch{disc.vertices[0].x, disc.vertices[0].y};
        const Map s = scale(touch, 1 + std::ldexp(1.0L, -k));
        const Point grown = s(c[0], c[1]);
        all.push_back(disc_pair("circle scaled about a vertex" + by, c, distance(c, touch), disc, grown,
                                distance(grown, touch), mapped(disc, s)));
    }
    // Shapes on either side of a shared boundary.
    auto p = [&](long double x, long double y) { return at.at(x, y); };
    auto arc = [&](long double x, long double y, long double cx, long double cy, DIRECTION d) {
        const Point q = at.at(x, y), m = at.at(cx, cy);
        return A(q[0], q[1], m[0], m[1], d);
    };
    auto line = [&](long double x, long double y) {
        const Point q = at.at(x, y);
        return L(q[0], q[1]);
    };
    const Shape square = poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    all.push_back(apart("squares sharing a side", square, poly({{1, 0}, {2, 0}, {2, 1}, {1, 1}})));
    all.push_back(apart("rectangle on a stretch of a side", square, poly({{1, 0.25}, {2, 0.25}, {2, 0.75}, {1, 0.75}})));
    all.push_back(apart("rectangle past a corner along a side", square, poly({{1, 0.5}, {2, 0.5}, {2, 1.5}, {1, 1.5}})));
    all.push_back(apart("squares touching at a corner", square, poly({{1, 1}, {2, 1}, {2, 2}, {1, 2}})));
    all.push_back(apart("triangle with a vertex on a side", square, poly({{1, 0.5}, {2, 0}, {2, 1}})));
    all.push_back(apart("triangle with a vertex on a side, reversed", square, reversed(poly({{0.5, 1}, {1, 2}, {0, 2}}), 1)));
    const Shape upper{{arc(-1, 0, 0, 0, CCW), line(1, 0)}, CCW, LEFT};
    all.push_back(apart("half discs on a diameter cut elsewhere", upper,
                        {{arc(1, 0, 0, 0, CCW), line(0.3, 0), line(-1, 0)}, CCW, LEFT}));
    all.push_back(apart("half disc on a stretch of a diameter", upper, {{arc(1, 0, 0.5, 0, CCW), line(0, 0)}, CCW, LEFT}));
    const long double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    all.push_back(apart("quarter disc and the rest of its square, the arc cut elsewhere",
                        {{line(0, 0), line(1, 0), arc(0, 1, 0, 0, CCW)}, CCW, LEFT},
                        {{arc(c30, s30, 0, 0, CW), arc(1, 0, 0, 0, CW), line(1, 1), line(0, 1)}, CCW, LEFT}));
    {
        // A disc under the square touching the middle of its bottom side, at
        // one of its vertices or inside one of its arcs.
        const Point m = p(0.5, -0.5);
        all.push_back(apart("disc touching a side at a vertex", square,
                            {{arc(0.5, 0, 0.5, -0.5, CCW), arc(0, -0.5, 0.5, -0.5, CCW), arc(0.5, -1, 0.5, -0.5, CCW),
                              arc(1, -0.5, 0.5, -0.5, CCW)},
                             CCW,
                             LEFT}));
        all.push_back(apart("disc touching a side inside an arc", square, circle(m, 0.5 * at.scale, 3, 0.2L)));
    }
    return all;
}

struct Call {
    size_t entry;
    Reading reading;
};
// ChainsBoolean, CHAIN_boolean_between and CHAIN_boolean_two_lists in the
// three readings their material sides allow, the region booleans' union and
// their intersection (A - B as material).
const Call kCalls[] = {
    {0, Reading::Union},  {0, Reading::DifferenceAsAir}, {0, Reading::IntersectionAsAir},
    {1, Reading::Union},  {1, Reading::DifferenceAsAir}, {1, Reading::IntersectionAsAir},
    {4, Reading::Union},  {4, Reading::DifferenceAsAir}, {4, Reading::IntersectionAsAir},
    {2, Reading::Union},  {3, Reading::DifferenceAsMaterial},
};

// Whether a reading asks for a region of area: the faces of fewest material
// layers are A - B (or A n B) only where that has area; where it has none
// they are other faces.
bool judged(const CopyCase& c, Reading r) {
    if (r == Reading::IntersectionAsAir) return c.intersection != 0;
    if (r == Reading::DifferenceAsAir || r == Reading::DifferenceAsMaterial) return c.difference != 0;
    return true;
}

// The judged result of one call, with its area against the case's: within
// the judge's bound for the newer engine's grid, plus what the chains can
// hold: a strip of the length tolerance (2.5e-8, within which two points are
// one) along the inputs' boundaries, and the rounding of a coordinate to a
// double along them.  A loop the judge finds of no area (under two cells
// times its perimeter) may be a sliver of the exact answer where the copy
// moved by less than a few cells, or where a coordinate's rounding is
// coarser than the grid; a loop of no area at all never is.
minimal_loop_road::Judged judge(const CopyCase& c, bool newer, const Call& call) {
    CMEM_pool_s* pool = CMEM_private_create_pool(0, "transformed copy", __LINE__, __FILE__);
    CHAIN_set_new_boolean_flag(newer);
    const minimal_loop_cases::Case as_case{c.name, {c.a}, {c.b}, {}, {}, {}};
    minimal_loop_road::Entry entry = minimal_loop_road::entries()[call.entry];
    entry.reading = call.reading;
    const minimal_loop_cases::Built built = minimal_loop_cases::build(pool, as_case, call.reading);
    minimal_loop_road::Judged j = minimal_loop_road::judge(entry, built, nullptr, {}, true);
    std::vector<RING_header_s*> inputs = built.a;
    inputs.insert(inputs.end(), built.b.begin(), built.b.end());
    const minimal_loop_road::Box box = minimal_loop_road::box_of(inputs);
    const double cell = 1.001 * box.extent() / 2147483647.0;
    const double far = std::max({std::fabs(box.lo[0]), std::fabs(box.lo[1]), std::fabs(box.hi[0]), std::fabs(box.hi[1])});
    const double ulp = far * std::numeric_limits<double>::epsilon();
    const bool thin_allowed = c.sliver < 8 * cell || ulp > cell;
    j.faults.erase(std::remove_if(j.faults.begin(), j.faults.end(),
                                  [&](const std::string& f) {
                                      return thin_allowed && f.find("has no area") != std::string::npos &&
                                             f.find("has no area (0)") == std::string::npos;
                                  }),
                   j.faults.end());
    if (j.ok()) {
        const double perimeter = minimal_loop_road::perimeter_of(inputs);
        const double bound = 4 * cell * perimeter + 2 * 2.5e-8 * perimeter + 4 * ulp * perimeter + 1e-12;
        double want = c.union_area;
        if (call.reading == Reading::DifferenceAsAir) want = -c.difference;
        if (call.reading == Reading::DifferenceAsMaterial) want = c.difference;
        if (call.reading == Reading::IntersectionAsAir) want = -c.intersection;
        if (std::fabs(j.signed_area - want) > bound) {
            std::ostringstream s;
            s.precision(12);
            s << "signed area " << j.signed_area << ", expected " << want << " (within " << bound << ")";
            j.faults.push_back(s.str());
        }
    }
    CHAIN_unset_new_boolean_flag();
    CMEM_private_delete_pool(pool);
    return j;
}

// Runs every judged call of every case at the place, on both engines, and
// reports the first few faults.
void sweep(const Place& at) {
    int failures = 0, calls = 0;
    std::ostringstream report;
    for (const CopyCase& c : cases_at(at))
        for (bool newer : {true, false})
            for (const Call& call : kCalls) {
                if (!judged(c, call.reading)) continue;
                const minimal_loop_road::Judged j = judge(c, newer, call);
                ++calls;
                if (j.ok()) continue;
                if (failures++ < 6)
                    report << c.name << " " << at.name << (newer ? ", newer engine, " : ", older engine, ")
                           << minimal_loop_road::entries()[call.entry].name << " as "
                           << minimal_loop_cases::name_of(call.reading) << ": " << j.text() << "\n";
            }
    EXPECT_GT(calls, 0);
    EXPECT_EQ(failures, 0) << failures << " failures of " << calls << " calls; the first:\n" << report.str();
}

class TransformedCopySweep : public ::testing::TestWithParam<Place> {};

TEST_P(TransformedCopySweep, EveryEntryOnBothEnginesMatchesTheOracle) { sweep(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Places, TransformedCopySweep, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<Place>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
