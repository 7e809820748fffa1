#pragma once
// Geometry helpers shared by the curve classes (not part of the host's interface).
#include "ge/ArbitraryAxis.h"
#include "ge/Matrix3d.h"
#include "ge/Plane.h"
#include "ge/Point2d.h"
#include "ge/Point3d.h"
#include "ge/Vector3d.h"

#include <algorithm>
#include <cmath>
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

// True when the matrix moves the plane of the normal as a similarity (its
// axes stay square and of one length; the default tolerance): circles stay
// circles and bulges stay bulges whatever the matrix does across the plane,
// as with a block reference scaled alike in x and y but not in z.
bool keepsPlaneSimilar(const ge::Matrix3d& m, const ge::Vector3d& normal);

// Ellipse from conjugate semi-diameters: P(t) = c + cos t a + sin t b.
// Gives the principal form P(t) = c + cos(t - shift) major + sin(t - shift) minor
// with minor = ratio * (normal x major), normal = a x b normalised.
// False when a and b are (nearly) dependent.
struct EllipseForm {
    ge::Vector3d normal, major;
    double ratio = 1.0, shift = 0.0;
};
bool ellipseFromConjugate(const ge::Vector3d& a, const ge::Vector3d& b, EllipseForm& out);

// 8-point Gauss-Legendre of a speed (length of the first derivative) over [t0, t1].
template <class Speed>
double gauss8(const Speed& speed, double t0, double t1)
{
    static constexpr double x[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
    static constexpr double w[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    const double h = 0.5 * (t1 - t0), m = 0.5 * (t0 + t1);
    double s = 0.0;
    for (int i = 0; i < 4; ++i) s += w[i] * (speed(m - h * x[i]) + speed(m + h * x[i]));
    return s * h;
}

template <class Speed>
double adaptiveLength(const Speed& speed, double t0, double t1, double whole, int depth)
{
    const double mid = 0.5 * (t0 + t1);
    const double left = gauss8(speed, t0, mid), right = gauss8(speed, mid, t1);
    if (depth <= 0 || std::fabs(left + right - whole) <= 1e-13 * std::max(1.0, std::fabs(whole)))
        return left + right;
    return adaptiveLength(speed, t0, mid, left, depth - 1) + adaptiveLength(speed, mid, t1, right, depth - 1);
}

// Length of a piece [t0, t1] on which the speed is smooth, by adaptive
// Gauss-Legendre (halves agreeing to 1e-13 relative); 0 unless t1 > t0.
// smooth (when given) tells whether the rule on the whole piece was
// accurate already, without halving.
template <class Speed>
double pieceLength(const Speed& speed, double t0, double t1, bool* smooth = nullptr)
{
    if (smooth) *smooth = false;
    if (!(t1 > t0)) return 0.0;
    const double whole = gauss8(speed, t0, t1);
    const double mid = 0.5 * (t0 + t1);
    const double left = gauss8(speed, t0, mid), right = gauss8(speed, mid, t1);
    if (std::fabs(left + right - whole) <= 1e-13 * std::max(1.0, std::fabs(whole))) {
        if (smooth) *smooth = true;
        return left + right;
    }
    return adaptiveLength(speed, t0, mid, left, 11) + adaptiveLength(speed, mid, t1, right, 11);
}

// Bounds of n equal pieces of [t0, t1], appended after t0 (which the caller has).
void appendEqualPieces(double t0, double t1, int n, std::vector<double>& bounds);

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
