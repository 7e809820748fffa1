#pragma once
// The curve of a spline given by fit points, as CAD programs build it: the
// cubic B-spline (non-rational, clamped) through the points in their order,
// on chord-length parameters (0 at the first point, then the running sum of
// the distances between neighbours), every inner parameter a knot of its
// own, so n points give n + 2 control points; at each end it leaves along
// the given tangent, or, where none is given, along the tangent estimated
// from the first (last) three points.
#include "ge/Point3d.h"
#include "ge/Status.h"
#include "ge/Vector3d.h"

#include <vector>

namespace ge {

struct FitCurve {
    int degree = 3;
    std::vector<double> knots;          // flat: controlPoints.size() + degree + 1 values
    std::vector<Point3d> controlPoints;
};

// A zero tangent counts as none. Points that repeat their predecessor (within
// 1e-10 of the points' extent) are passed once. Status::Failed, curve
// untouched, when fewer than two distinct points remain, a point or a
// tangent is not finite, or the library refuses the data.
Status interpolateFitPoints(const std::vector<Point3d>& fitPoints, const Vector3d& startTangent,
                            const Vector3d& endTangent, FitCurve& curve);

} // namespace ge
