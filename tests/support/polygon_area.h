// The signed area of a polygon through its points (the shoelace sum),
// positive counter-clockwise, for any point type with x and y.
#pragma once

#include <cstddef>
#include <vector>

template <class Point>
double polygon_area(const std::vector<Point>& points) {
    double twice = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % points.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice / 2;
}
