#pragma once
// Geometry helpers shared by the curve classes (not part of the host's interface).
#include "ge/ArbitraryAxis.h"
#include "ge/Matrix3d.h"
#include "ge/Plane.h"
#include "ge/Point2d.h"
#include "ge/Point3d.h"
#include "ge/Vector3d.h"

#include <functional>
#include <vector>

namespace host::detail {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

// Object coordinate system axes of a normal.
ge::ArbitraryAxes ocsAxes(const ge::Vector3d& normal);
ge::Point3d ocsToWorld(const ge::Vector3d& normal, const ge::Point3d& ocsPoint);
ge::Point3d worldToOcs(const ge::Vector3d& normal, const ge::Point3d& worldPoint);
// Linear part of a matrix applied to a vector.
ge::Vector3d applyLinear(const ge::Matrix3d& m, const ge::Vector3d& v);
ge::Point3d applyPoint(const ge::Matrix3d& m, const ge::Point3d& p);
// Angle of a world direction in the object coordinate system of a normal, in [0, 2 pi).
double ocsAngle(const ge::Vector3d& normal, const ge::Vector3d& dir);
double normalizeAngle(double a); // into [0, 2 pi)

// Ellipse from conjugate semi-diameters: P(t) = c + cos t a + sin t b.
// Gives the principal form P(t) = c + cos(t - shift) major + sin(t - shift) minor
// with minor = ratio * (normal x major), normal = a x b normalised.
// False when a and b are (nearly) dependent.
struct EllipseForm {
    ge::Vector3d normal, major;
    double ratio = 1.0, shift = 0.0;
};
bool ellipseFromConjugate(const ge::Vector3d& a, const ge::Vector3d& b, EllipseForm& out);

// Length of a parametric curve from its derivative, by adaptive Gauss-Legendre.
double integrateSpeed(const std::function<ge::Vector3d(double)>& deriv, double t0, double t1);

// Sorted distinct split parameters strictly inside (lo, hi); for closed
// curves a parameter at either end counts as a cut at lo.
std::vector<double> interiorParams(std::vector<double> params, double lo, double hi, bool closed, bool& cutAtSeam);

// Orthogonal projection helpers.
ge::Point3d projectPoint(const ge::Plane& plane, const ge::Point3d& p);
ge::Vector3d projectVector(const ge::Plane& plane, const ge::Vector3d& v);

// Bulge arc of a plane segment: centre, radius, and the counter-clockwise
// start and end angles of the arc that runs from p0 to p1 with bulge b
// (b > 0 counter-clockwise). False for a straight or degenerate segment.
bool bulgeArc(const ge::Point2d& p0, const ge::Point2d& p1, double bulge, ge::Point2d& centre, double& radius,
              double& startAngle, double& endAngle);
// Point of a bulged segment at fraction u in [0, 1] (by angle along an arc, by length along a line).
ge::Point2d bulgePoint(const ge::Point2d& p0, const ge::Point2d& p1, double bulge, double u);
ge::Vector2d bulgeDeriv(const ge::Point2d& p0, const ge::Point2d& p1, double bulge, double u);
double bulgeLength(const ge::Point2d& p0, const ge::Point2d& p1, double bulge);

} // namespace host::detail
