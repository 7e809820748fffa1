#include "ge/Plane.h"

#include "ge/ArbitraryAxis.h"
#include "ge/Matrix3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ge {

const Plane Plane::kXYPlane{Point3d(0.0, 0.0, 0.0), Vector3d(0.0, 0.0, 1.0), true};

namespace {
bool finite(const Vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The parallel test of the vector class compares angles, which lose
// precision near 0 and pi; the sine from the cross product does not.
bool parallelUnit(const Vector3d& a, const Vector3d& b, const Tol& tol)
{
    return a.crossProduct(b).length() <= tol.equalVector();
}
} // namespace

Plane::Plane(const Point3d& origin, const Vector3d& normal, const Tol& tol) { set(origin, normal, tol); }

Plane::Plane(const Point3d& p1, const Point3d& p2, const Point3d& p3, const Tol& tol) { set(p1, p2, p3, tol); }

bool Plane::set(const Point3d& origin, const Vector3d& normal, const Tol& tol)
{
    m_origin = origin;
    m_valid = origin.isFinite() && finite(normal) && !normal.isZeroLength(tol);
    m_normal = m_valid ? normal.normal(tol) : Vector3d::kIdentity;
    // A normal whose length overflows normalises to NaN: not a plane either.
    if (m_valid && !finite(m_normal)) {
        m_valid = false;
        m_normal = Vector3d::kIdentity;
    }
    return m_valid;
}

bool Plane::set(const Point3d& p1, const Point3d& p2, const Point3d& p3, const Tol& tol)
{
    m_origin = p1;
    m_normal = Vector3d::kIdentity;
    m_valid = false;
    if (!p1.isFinite() || !p2.isFinite() || !p3.isFinite()) return false;

    // Collinear when the vertex opposite the longest side lies within the
    // point tolerance of it: the height over the longest side is the
    // smallest height of the triangle.
    const Vector3d e1 = p2 - p1, e2 = p3 - p1;
    const Vector3d n = e1.crossProduct(e2);
    const double longest = std::max({e1.length(), e2.length(), (p3 - p2).length()});
    if (!(longest > tol.equalPoint())) return false;
    const double height = n.length() / longest;
    if (!(height > tol.equalPoint())) return false;
    return set(p1, n, Tol(tol.equalPoint(), 0.0));
}

bool Plane::getCoordSystem(Point3d& origin, Vector3d& axis1, Vector3d& axis2) const
{
    origin = m_origin;
    const ArbitraryAxes axes = arbitraryAxis(m_normal);
    axis1 = axes.xAxis;
    axis2 = axes.yAxis;
    return m_valid && axes.valid;
}

double Plane::signedDistanceTo(const Point3d& p) const
{
    if (!m_valid) return std::numeric_limits<double>::quiet_NaN();
    return (p - m_origin).dotProduct(m_normal);
}

double Plane::distanceTo(const Point3d& p) const { return std::fabs(signedDistanceTo(p)); }

bool Plane::isOn(const Point3d& p, const Tol& tol) const
{
    // NaN distances (invalid plane, non-finite point) fail the comparison.
    return std::fabs(signedDistanceTo(p)) <= tol.equalPoint();
}

bool Plane::isCoplanarTo(const Plane& other, const Tol& tol) const
{
    if (!m_valid || !other.m_valid) return false;
    return parallelUnit(m_normal, other.m_normal, tol) && isOn(other.m_origin, tol);
}

Point3d Plane::closestPointTo(const Point3d& p) const
{
    if (!m_valid) return p;
    return p - m_normal * signedDistanceTo(p);
}

Plane& Plane::reverseNormal()
{
    m_normal.negate();
    return *this;
}

bool Plane::transformBy(const Matrix3d& m)
{
    if (!m_valid) return false;
    Point3d o;
    Vector3d u, v;
    getCoordSystem(o, u, v);
    o.transformBy(m);
    u.transformBy(m);
    v.transformBy(m);
    if (!o.isFinite() || !finite(u) || !finite(v)) return false;
    // The moved axes span the image; they fold onto a line when the matrix is
    // singular across the plane (sine of their angle under the tolerance).
    const Vector3d n = u.crossProduct(v);
    const double bound = u.length() * v.length();
    if (!(bound > 0.0) || !std::isfinite(bound) || !(n.length() > defaultTol().equalVector() * bound)) return false;
    return set(o, n / bound, Tol(defaultTol().equalPoint(), 0.0));
}

Point3d Point3d::orthoProject(const Plane& plane) const { return plane.closestPointTo(*this); }

Point3d Point3d::project(const Plane& plane, const Vector3d& dir, bool* ok) const
{
    if (ok) *ok = false;
    if (!plane.isValid() || !isFinite() || !finite(dir) || dir.isZeroLength()) return *this;
    const Vector3d d = dir.normal();
    const double along = d.dotProduct(plane.normal()); // sine of the angle between dir and the plane
    if (!(std::fabs(along) > defaultTol().equalVector())) return *this;
    const Point3d q = *this + d * (-plane.signedDistanceTo(*this) / along);
    if (!q.isFinite()) return *this;
    if (ok) *ok = true;
    return q;
}

} // namespace ge
