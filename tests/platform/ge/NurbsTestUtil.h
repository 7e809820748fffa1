#pragma once
// An independent NURBS evaluator for the tests (de Boor's algorithm on the
// flat knot vector, homogeneous for rational curves), and the periodic
// figure-eight shared by the plane tests.
#include "ge/Point2d.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace getest {

// Point of the curve of degree p with flat knots (n + p + 1 of them) at t,
// which must lie in [knots[p], knots[n]].
inline ge::Point2d deBoor(int p, const std::vector<double>& knots, const std::vector<ge::Point2d>& poles,
                          const std::vector<double>& weights, double t)
{
    const int n = static_cast<int>(poles.size());
    int k = p;
    while (k < n - 1 && t >= knots[static_cast<size_t>(k + 1)]) ++k;
    std::vector<double> x(static_cast<size_t>(p + 1)), y(x), w(x);
    for (int j = 0; j <= p; ++j) {
        const size_t i = static_cast<size_t>(j + k - p);
        const double wi = weights.empty() ? 1.0 : weights[i];
        x[static_cast<size_t>(j)] = poles[i].x * wi;
        y[static_cast<size_t>(j)] = poles[i].y * wi;
        w[static_cast<size_t>(j)] = wi;
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            const double lo = knots[static_cast<size_t>(j + k - p)];
            const double hi = knots[static_cast<size_t>(j + 1 + k - r)];
            const double a = (t - lo) / (hi - lo);
            const size_t jj = static_cast<size_t>(j);
            x[jj] = (1 - a) * x[jj - 1] + a * x[jj];
            y[jj] = (1 - a) * y[jj - 1] + a * y[jj];
            w[jj] = (1 - a) * w[jj - 1] + a * w[jj];
        }
    }
    const size_t top = static_cast<size_t>(p);
    return {x[top] / w[top], y[top] / w[top]};
}

// A uniform periodic cubic with central symmetry (P[i + 3] = -P[i]) and
// mirror symmetry about the x axis: it crosses itself once, at the origin,
// at the middle of its second and of its fifth span (parameters 1.5 and 4.5
// over the knots 0 .. 6). The middle of a uniform cubic span is
// (P[i] + 23 P[i+1] + 23 P[i+2] + P[i+3]) / 48, which is 0 there.
inline std::vector<ge::Point2d> figureEightPoles()
{
    return {{1, 1}, {2, 0}, {1, -1}, {-1, 1}, {-2, 0}, {-1, -1}};
}
inline std::vector<double> uniformKnots(int first, int last)
{
    std::vector<double> k;
    for (int i = first; i <= last; ++i) k.push_back(i);
    return k;
}

} // namespace getest
