/*
 * Does the vector and angle arithmetic that the curve classes build on: changing between world and
 * object axes, applying matrices, finding the principal axes of an ellipse, tidying split
 * parameters and measuring bulged segments. The functions keep no state, so their order of use is
 * free. The bulge functions start from bulgeArc and treat its false as a straight line between the
 * two points.
 */
#include "host/CurveGeom.h"

#include "ge/Tol.h"

#include <algorithm>
#include <cmath>

namespace host::detail {

ge::ArbitraryAxes ocsAxes(const ge::Vector3d& normal) { return ge::arbitraryAxis(normal); }

ge::Point3d ocsToWorld(const ge::Vector3d& normal, const ge::Point3d& q)
{
    const ge::ArbitraryAxes a = ocsAxes(normal);
    return ge::Point3d::kOrigin + a.xAxis * q.x + a.yAxis * q.y + a.zAxis * q.z;
}

ge::Point3d worldToOcs(const ge::Vector3d& normal, const ge::Point3d& p)
{
    // The axes are unit length and square to each other, so three dot products undo ocsToWorld;
    // both systems share the world origin.
    const ge::ArbitraryAxes a = ocsAxes(normal);
    const ge::Vector3d v = p.asVector();
    return {v.dotProduct(a.xAxis), v.dotProduct(a.yAxis), v.dotProduct(a.zAxis)};
}

ge::Vector3d applyLinear(const ge::Matrix3d& m, const ge::Vector3d& v)
{
    return {m.entry(0, 0) * v.x + m.entry(0, 1) * v.y + m.entry(0, 2) * v.z,
            m.entry(1, 0) * v.x + m.entry(1, 1) * v.y + m.entry(1, 2) * v.z,
            m.entry(2, 0) * v.x + m.entry(2, 1) * v.y + m.entry(2, 2) * v.z};
}

ge::Point3d applyPoint(const ge::Matrix3d& m, const ge::Point3d& p)
{
    const ge::Vector3d v = applyLinear(m, p.asVector());
    return {v.x + m.entry(0, 3), v.y + m.entry(1, 3), v.z + m.entry(2, 3)};
}

double normalizeAngle(double a)
{
    if (!std::isfinite(a)) return a;
    a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    // A tiny negative angle such as -1e-20 plus 2 pi rounds to 2 pi itself; this step makes it 0.
    if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

double ocsAngle(const ge::Vector3d& normal, const ge::Vector3d& dir)
{
    const ge::ArbitraryAxes a = ocsAxes(normal);
    return normalizeAngle(std::atan2(dir.dotProduct(a.yAxis), dir.dotProduct(a.xAxis)));
}

bool keepsPlaneSimilar(const ge::Matrix3d& m, const ge::Vector3d& normal)
{
    const ge::ArbitraryAxes a = ocsAxes(normal);
    const ge::Vector3d x = applyLinear(m, a.xAxis), y = applyLinear(m, a.yAxis);
    const double lx = x.length(), ly = y.length(), l = std::max(lx, ly);
    if (!(l > 0.0) || !std::isfinite(l)) return false;
    const double tol = ge::defaultTol().equalVector();
    // Both tests are relative to the longer axis. With a z normal, scaling by (2, 2, 5) gives
    // lengths 2 and 2 and passes; (2, 3, 1) fails.
    return std::fabs(lx - ly) <= tol * l && std::fabs(x.dotProduct(y)) <= tol * l * l;
}

bool ellipseFromConjugate(const ge::Vector3d& a, const ge::Vector3d& b, EllipseForm& out)
{
    const ge::Vector3d n = a.crossProduct(b);
    const double scale = a.length() * b.length();
    if (!(n.length() > 1e-12 * scale) || !(scale > 0.0)) return false;
    out.normal = n / n.length();
    // The squared length of P(t) varies with 2t and has its extreme here. For a = (1,0,0), b =
    // (0,2,0), atan2(0, -3) is pi, so t0 is pi/2, major is b and the ratio 0.5.
    double t0 = 0.5 * std::atan2(2.0 * a.dotProduct(b), a.lengthSqrd() - b.lengthSqrd());
    ge::Vector3d major = a * std::cos(t0) + b * std::sin(t0);
    ge::Vector3d minor = b * std::cos(t0) - a * std::sin(t0);
    // Should rounding leave nearly equal axes in the wrong order, a quarter turn swaps them.
    if (minor.length() > major.length()) {
        t0 += kPi / 2;
        major = a * std::cos(t0) + b * std::sin(t0);
        minor = b * std::cos(t0) - a * std::sin(t0);
    }
    out.major = major;
    out.ratio = std::min(1.0, minor.length() / major.length());
    out.shift = t0;
    return true;
}

void appendEqualPieces(double t0, double t1, int n, std::vector<double>& bounds)
{
    // The last bound is t1 itself, not a computed value, so no rounding gap is left at the end.
    for (int i = 0; i < n; ++i) bounds.push_back(i + 1 == n ? t1 : t0 + (t1 - t0) * (i + 1) / n);
}

std::vector<double> interiorParams(std::vector<double> params, double lo, double hi, bool closed, bool& cutAtSeam)
{
    cutAtSeam = false;
    const double eps = 1e-10 * std::max(1.0, std::max(std::fabs(lo), std::fabs(hi)));
    std::vector<double> out;
    for (double p : params) {
        // A NaN would break the ordering that std::sort depends on.
        if (!std::isfinite(p)) continue;
        if (p <= lo + eps || p >= hi - eps) {
            if (closed && p >= lo - eps && p <= hi + eps) cutAtSeam = true;
            continue;
        }
        out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(), [eps](double a, double b) { return b - a <= eps; }), out.end());
    return out;
}

ge::Point3d projectPoint(const ge::Plane& plane, const ge::Point3d& p) { return plane.closestPointTo(p); }

ge::Vector3d projectVector(const ge::Plane& plane, const ge::Vector3d& v)
{
    const ge::Vector3d n = plane.normal();
    return v - n * v.dotProduct(n);
}

bool bulgeArc(const ge::Point2d& p0, const ge::Point2d& p1, double b, ge::Point2d& c, double& r, double& sa, double& ea)
{
    const ge::Vector2d d = p1 - p0;
    const double len = d.length();
    if (!(std::fabs(b) > 1e-12) || !(len > 0.0) || !std::isfinite(b)) return false;
    // Signed distance from the chord's middle to the centre, in chord lengths towards the left: 0
    // for a half circle, negative for b above 1. From (0,0) to (2,0) with b = 1 the centre is
    // (1,0), the radius 1 and the angles run from pi to 0.
    const double s = (1.0 - b * b) / (4.0 * b);
    c = {p0.x + d.x / 2 - s * d.y, p0.y + d.y / 2 + s * d.x};
    r = len * (1.0 + b * b) / (4.0 * std::fabs(b));
    const double a0 = normalizeAngle(std::atan2(p0.y - c.y, p0.x - c.x));
    const double a1 = normalizeAngle(std::atan2(p1.y - c.y, p1.x - c.x));
    // A clockwise arc is the counter-clockwise one from p1 to p0, so the angles trade places.
    if (b > 0) { sa = a0; ea = a1; }
    else { sa = a1; ea = a0; }
    return true;
}

ge::Point2d bulgePoint(const ge::Point2d& p0, const ge::Point2d& p1, double b, double u)
{
    ge::Point2d c;
    double r, sa, ea;
    if (!bulgeArc(p0, p1, b, c, r, sa, ea)) return {p0.x + (p1.x - p0.x) * u, p0.y + (p1.y - p0.y) * u};
    const double theta = 4.0 * std::atan(b); // signed sweep
    const double a0 = std::atan2(p0.y - c.y, p0.x - c.x);
    // The signed sweep leads from p0 to p1 for either sign of b.
    const double a = a0 + theta * u;
    return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

ge::Vector2d bulgeDeriv(const ge::Point2d& p0, const ge::Point2d& p1, double b, double u)
{
    ge::Point2d c;
    double r, sa, ea;
    if (!bulgeArc(p0, p1, b, c, r, sa, ea)) return p1 - p0;
    const double theta = 4.0 * std::atan(b);
    const double a = std::atan2(p0.y - c.y, p0.x - c.x) + theta * u;
    return {-r * std::sin(a) * theta, r * std::cos(a) * theta};
}

double bulgeLength(const ge::Point2d& p0, const ge::Point2d& p1, double b)
{
    ge::Point2d c;
    double r, sa, ea;
    if (!bulgeArc(p0, p1, b, c, r, sa, ea)) return p0.distanceTo(p1);
    return r * std::fabs(4.0 * std::atan(b));
}

} // namespace host::detail
