#pragma once
// Intersection of two plane curves of any kinds. Each point carries the
// parameter on the first and on the second curve, both inside the curves'
// intervals. Tangent contacts are reported once; overlapping pieces (collinear
// segments, coincident arcs, a curve against itself) report no points.
// Passing the same curve (or a copy of it) twice gives its self-intersections:
// the points where the curve crosses itself, with the two parameters in
// increasing order (param1 < param2).
//
// Where OpenCASCADE takes part (elliptical arcs, NURBS curves) and fails,
// status() answers Status::Failed and there are no points: that is no
// answer, not "no crossing".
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
    Status status() const { return m_status; }

private:
    std::vector<IntPoint2d> m_points;
    Status m_status = Status::Ok;
};

namespace detail {
// Closed-form intersection of two curves that are each a line segment or a
// circular arc. Appends to out.
void intersectLinesAndArcs(const Curve2d& c1, const Curve2d& c2, const Tol& tol, std::vector<IntPoint2d>& out);
// Intersection where at least one curve is a NURBS curve or an elliptical arc
// (OpenCASCADE). Appends to out, only when the search came through. Never
// throws; Failed when OpenCASCADE failed.
Status intersectGeneral(const Curve2d& c1, const Curve2d& c2, const Tol& tol, std::vector<IntPoint2d>& out);
// Self-intersections of a NURBS curve or an elliptical arc, as intersectGeneral.
Status intersectSelf(const Curve2d& c, const Tol& tol, std::vector<IntPoint2d>& out);
// Nearest points of two line/arc curves, closed form.
Point2d closestLinesAndArcs(const Curve2d& c1, const Curve2d& c2, Point2d& onOther, const Tol& tol);
// Nearest points where at least one curve is a NURBS curve or an elliptical
// arc; *status (when given) fails when OpenCASCADE failed.
Point2d closestGeneral(const Curve2d& c1, const Curve2d& c2, Point2d& onOther, const Tol& tol, Status* status);
// True when both curves are of the same kind with the same defining data
// (a copy), which the intersection treats as a request for self-intersections.
bool sameCurve(const Curve2d& c1, const Curve2d& c2);
} // namespace detail

} // namespace ge
