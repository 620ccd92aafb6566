// Outlines of rectilinear and toothed parts for the offset tests: letters
// of arms and posts, gears of V-shaped notches and of flat-bottomed slots.
#pragma once

#include "offset/trace_fixture.h"

#include <cmath>
#include <vector>

namespace outline_shapes {

using trace_test::Vertex;

// An E-shaped pocket (material outside), counter-clockwise from the origin:
// a spine `spine` wide on the left, three arms `arm` thick reaching to x =
// `reach` (the bottom and top ones run the whole width `size`), all scaled.
inline std::vector<Vertex> e_shape(double size, double spine, double arm, double reach, double scale) {
    const double gap = (size - 3 * arm) / 2;
    const double y1 = arm, y2 = arm + gap, y3 = 2 * arm + gap, y4 = 2 * arm + 2 * gap;
    const double xy[][2] = {{0, 0},      {size, 0},     {size, y1}, {spine, y1}, {spine, y2}, {reach, y2},
                            {reach, y3}, {spine, y3},   {spine, y4}, {size, y4}, {size, size}, {0, size}};
    std::vector<Vertex> v;
    for (const auto& p : xy) v.push_back({scale * p[0], scale * p[1]});
    return v;
}

// An H-shaped island (material inside), counter-clockwise from the origin:
// two posts `post` wide joined by a bar `bar` thick across the middle, in a
// square `size` wide.  Its inscribed radius, of the circle at a post's wall
// that touches the two corners where the bar leaves it, is
// post / 2 + bar^2 / (8 post) (for a bar thinner than the posts).
inline std::vector<Vertex> h_shape(double size, double post, double bar, double scale) {
    const double yb = (size - bar) / 2, yt = yb + bar;
    const double xy[][2] = {{0, 0},        {post, 0},         {post, yb},        {size - post, yb},
                            {size - post, 0}, {size, 0},       {size, size},      {size - post, size},
                            {size - post, yt}, {post, yt},     {post, size},      {0, size}};
    std::vector<Vertex> v;
    for (const auto& p : xy) v.push_back({scale * p[0], scale * p[1]});
    return v;
}

// A gear-shaped island (material inside) of n teeth between V-shaped
// notches: each notch `mouth` wide at the tip radius, its apex on the root
// radius, counter-clockwise.
inline std::vector<Vertex> gear(int n, double tip, double root, double mouth) {
    const double pi = 3.14159265358979323846;
    std::vector<Vertex> v;
    for (int k = 0; k < n; ++k) {
        const double notch = 2 * pi * k / n + pi / n, half = mouth / tip / 2;
        v.push_back({tip * std::cos(notch - half), tip * std::sin(notch - half)});
        v.push_back({root * std::cos(notch), root * std::sin(notch)});
        v.push_back({tip * std::cos(notch + half), tip * std::sin(notch + half)});
    }
    return v;
}

// A gear-shaped island (material inside) of n flat-topped teeth between
// flat-bottomed slots, counter-clockwise from the root corner at angle -pi/2:
// each flank runs from a root corner on the root radius to a tip corner on
// the tip radius `flank` radians on, each slot is `gap` wide at the root.
inline std::vector<Vertex> slotted_gear(int n, double tip, double root, double flank, double gap) {
    const double pi = 3.14159265358979323846;
    const double period = 2 * pi / n, slot = gap / root, top = period - 2 * flank - slot;
    std::vector<Vertex> v;
    for (int k = 0; k < n; ++k) {
        const double a = -pi / 2 + period * k;
        v.push_back({root * std::cos(a), root * std::sin(a)});
        v.push_back({tip * std::cos(a + flank), tip * std::sin(a + flank)});
        v.push_back({tip * std::cos(a + flank + top), tip * std::sin(a + flank + top)});
        v.push_back({root * std::cos(a + 2 * flank + top), root * std::sin(a + 2 * flank + top)});
    }
    return v;
}

}  // namespace outline_shapes
