#pragma once
// Intersection of two plane curves of any kinds. Each point carries the
// parameter on the first and on the second curve, both inside the curves'
// intervals. Tangent contacts are reported once; overlapping pieces (collinear
// segments, coincident arcs, a curve against itself) report no points.
// Passing the same curve (or a copy of it) twice gives its self-intersections:
// the points where the curve crosses itself, with the two parameters in
// increasing order (param1 < param2).
#include "ge/Curve2d.h"

#include <vector>

namespace ge {

struct IntPoint2d {
    double param1 = 0.0;
    double param2 = 0.0;
    Point2d point;
};

class CurveCurveInt2d {
public:
    CurveCurveInt2d(const Curve2d& curve1, const Curve2d& curve2, const Tol& tol = defaultTol());

    int numIntPoints() const { return static_cast<int>(m_points.size()); }
    // index must be below numIntPoints().
    void getIntParams(int index, double& param1, double& param2) const;
    Point2d intPoint(int index) const { return m_points[static_cast<size_t>(index)].point; }
    const std::vector<IntPoint2d>& points() const { return m_points; }

private:
    std::vector<IntPoint2d> m_points;
};

namespace detail {
// Closed-form intersection of two curves that are each a line segment or a
// circular arc. Appends to out.
void intersectLinesAndArcs(const Curve2d& c1, const Curve2d& c2, const Tol& tol, std::vector<IntPoint2d>& out);
// Intersection where at least one curve is a NURBS curve or an elliptical arc
// (OpenCASCADE). Appends to out. Never throws.
void intersectGeneral(const Curve2d& c1, const Curve2d& c2, const Tol& tol, std::vector<IntPoint2d>& out);
// Self-intersections of a NURBS curve or an elliptical arc. Never throws.
void intersectSelf(const Curve2d& c, const Tol& tol, std::vector<IntPoint2d>& out);
// Nearest points of two line/arc curves, closed form.
Point2d closestLinesAndArcs(const Curve2d& c1, const Curve2d& c2, Point2d& onOther, const Tol& tol);
// Nearest points where at least one curve is a NURBS curve or an elliptical arc.
Point2d closestGeneral(const Curve2d& c1, const Curve2d& c2, Point2d& onOther, const Tol& tol);
// True when both curves are of the same kind with the same defining data
// (a copy), which the intersection treats as a request for self-intersections.
bool sameCurve(const Curve2d& c1, const Curve2d& c2);
} // namespace detail

} // namespace ge
