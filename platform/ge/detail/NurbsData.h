#pragma once
#ifndef KESTRAVA_GE_INTERNAL
#error "ge/detail headers are private to the ge library (they pull in OpenCASCADE)"
#endif
// Internal to platform/ge: the checks and repairs that turn the NURBS data a
// caller hands in (flat knot vector, control points, weights, periodic flag)
// into the form OpenCASCADE's B-spline classes accept: strictly increasing
// knots with multiplicities. Shared by the plane and the space curve.
#include "ge/KnotVector.h"
#include "ge/Point2d.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ge::detail {

// OpenCASCADE's limit on the degree of a B-spline.
constexpr int kMaxNurbsDegree = 25;

template <class P>
struct NurbsData {
    int degree = 0;
    std::vector<double> knots;   // distinct, increasing
    std::vector<int> mults;      // one per distinct knot
    std::vector<P> poles;
    std::vector<double> weights; // empty when not rational
    bool occtPeriodic = false;   // OpenCASCADE's periodic form (n + 1 knots)

    std::vector<double> flatKnots() const
    {
        std::vector<double> flat;
        for (size_t i = 0; i < knots.size(); ++i) flat.insert(flat.end(), static_cast<size_t>(mults[i]), knots[i]);
        return flat;
    }
};

inline double maxAbsCoord(const Point2d& p) { return std::max(std::fabs(p.x), std::fabs(p.y)); }
template <class P>
double maxAbsCoord(const P& p) { return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}); }

// Accepted layouts of n control points and m knots of degree p:
//  - m == n + p + 1: the usual form, clamped or not (periodic data given with
//    its first p control points repeated at the end falls here too);
//  - periodic and m == n + 1: the periodic form, first and last control
//    point distinct;
//  - periodic and m == n with the first and last control point equal: the
//    repeated point is dropped, giving the form above.
// Knots closer than the knot tolerance are merged. An interior knot of
// multiplicity p + 1 (a curve made of two pieces that meet) is lowered to p
// by joining the two control points that meet there; pieces that do not meet
// make the data invalid. Answers false for every other defect: degree out of
// range, too few points, non-finite numbers, weights not positive, knots
// decreasing, multiplicities too high, an empty parameter range.
template <class P>
bool normalizeNurbs(int degree, const KnotVector& knotVector, std::vector<P> poles, std::vector<double> weights,
                    bool periodic, NurbsData<P>& out)
{
    const int p = degree;
    if (p < 1 || p > kMaxNurbsDegree) return false;
    double ktol = knotVector.tolerance();
    if (!std::isfinite(ktol) || !(ktol > 0.0)) ktol = KnotVector::kDefaultTol;
    const bool rational = !weights.empty();
    if (rational && weights.size() != poles.size()) return false;
    if (poles.size() < 2) return false;
    double scale = 0.0;
    for (const P& q : poles) {
        if (!q.isFinite()) return false;
        scale = std::max(scale, maxAbsCoord(q));
    }
    for (double w : weights)
        if (!std::isfinite(w) || !(w > 0.0)) return false;
    const std::vector<double>& flat = knotVector.values();
    for (size_t i = 0; i < flat.size(); ++i) {
        if (!std::isfinite(flat[i])) return false;
        if (i > 0 && flat[i] < flat[i - 1] - ktol) return false;
    }
    // Two control points closer than this are one point.
    const double pointTol = 1e-9 * (1.0 + scale);

    size_t n = poles.size();
    const size_t m = flat.size();
    const size_t up = static_cast<size_t>(p);
    bool occtPeriodic = false;
    if (m == n + up + 1) {
    } else if (periodic && m == n + 1) {
        occtPeriodic = true;
    } else if (periodic && m == n && n >= 3 && poles.front().distanceTo(poles.back()) <= pointTol &&
               (!rational || std::fabs(weights.front() - weights.back()) <= 1e-12 * weights.front())) {
        poles.pop_back();
        if (rational) weights.pop_back();
        --n;
        occtPeriodic = true;
    } else {
        return false;
    }

    std::vector<double> U;
    std::vector<int> M;
    for (size_t i = 0; i < m;) {
        size_t j = i + 1;
        while (j < m && flat[j] - flat[i] <= ktol) ++j;
        // The last group keeps its last value so that both ends of a clamped
        // vector keep the values given.
        U.push_back(j == m ? flat[m - 1] : flat[i]);
        M.push_back(static_cast<int>(j - i));
        i = j;
    }
    if (U.size() < 2) return false;

    if (!occtPeriodic) {
        if (M.front() > p + 1 || M.back() > p + 1) return false;
        size_t s = static_cast<size_t>(M.front()); // flat index of the current group's first knot
        for (size_t k = 1; k + 1 < U.size(); ++k) {
            if (M[k] > p + 1) return false;
            if (M[k] == p + 1) {
                // The piece before ends at pole s - 1, the piece after starts at pole s.
                if (poles[s - 1].distanceTo(poles[s]) > pointTol) return false;
                if (rational) {
                    // Scaling every weight of the later piece leaves it unchanged;
                    // after that the two meeting poles carry the same weight.
                    const double f = weights[s - 1] / weights[s];
                    for (size_t i = s; i < n; ++i) weights[i] *= f;
                    weights.erase(weights.begin() + static_cast<std::ptrdiff_t>(s));
                }
                poles.erase(poles.begin() + static_cast<std::ptrdiff_t>(s));
                --n;
                M[k] = p;
            }
            s += static_cast<size_t>(M[k]);
        }
        if (n < up + 1) return false;
        // The parameter range runs from flat knot p to flat knot n.
        size_t count = 0, first = 0, last = 0;
        for (size_t k = 0; k < U.size(); ++k) {
            const size_t next = count + static_cast<size_t>(M[k]);
            if (count <= up && up < next) first = k;
            if (count <= n && n < next) last = k;
            count = next;
        }
        if (last <= first) return false;
    } else {
        if (M.front() != M.back()) return false;
        for (size_t k = 1; k + 1 < U.size(); ++k)
            if (M[k] > p) return false;
        if (n < 2) return false;
    }

    out.degree = p;
    out.knots = std::move(U);
    out.mults = std::move(M);
    out.poles = std::move(poles);
    out.weights = rational ? std::move(weights) : std::vector<double>{};
    out.occtPeriodic = occtPeriodic;
    return true;
}

} // namespace ge::detail
