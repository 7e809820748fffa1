#pragma once
// The curve the geometry benchmarks share.
#include "ge/NurbCurve2d.h"

#include <vector>

// A clamped cubic wave with n control points over the knots 0 .. n - 3,
// between y = dy - 1 and y = dy + 1.
inline ge::NurbCurve2d wave(int n, double dy = 0.0)
{
    std::vector<ge::Point2d> poles;
    for (int i = 0; i < n; ++i) poles.emplace_back(i, dy + ((i % 2 == 0) ? 1.0 : -1.0));
    std::vector<double> knots(4, 0.0);
    for (int i = 1; i < n - 3; ++i) knots.push_back(i);
    knots.insert(knots.end(), 4, n - 3.0);
    return ge::NurbCurve2d(3, ge::KnotVector(knots), poles);
}
