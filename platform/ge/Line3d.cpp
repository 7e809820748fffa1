/*
 * Keeps an infinite line as a base point and a unit direction, and answers distance and
 * parallelism queries on it. Both constructors go through set(), which decides m_valid. When that
 * is false, distance queries fall back to the base point and the yes/no tests answer false.
 */
#include "ge/Line3d.h"

#include <cmath>

namespace ge {

namespace {
bool finite(const Vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

Line3d::Line3d(const Point3d& point, const Vector3d& direction, const Tol& tol) { set(point, direction, tol); }

Line3d::Line3d(const Point3d& p1, const Point3d& p2, const Tol& tol) { set(p1, p2, tol); }

bool Line3d::set(const Point3d& point, const Vector3d& direction, const Tol& tol)
{
    m_point = point;
    m_valid = point.isFinite() && finite(direction) && !direction.isZeroLength(tol);
    m_direction = m_valid ? direction.normal(tol) : Vector3d::kIdentity;
    if (m_valid && !finite(m_direction)) { // overflow while normalising
        m_valid = false;
        m_direction = Vector3d::kIdentity;
    }
    return m_valid;
}

bool Line3d::set(const Point3d& p1, const Point3d& p2, const Tol& tol)
{
    m_point = p1;
    m_direction = Vector3d::kIdentity;
    m_valid = false;
    // The negated comparison also rejects a NaN distance.
    if (!p1.isFinite() || !p2.isFinite() || !(p1.distanceTo(p2) > tol.equalPoint())) return false;
    return set(p1, p2 - p1, Tol(tol.equalPoint(), 0.0));
}

Point3d Line3d::closestPointTo(const Point3d& p) const
{
    if (!m_valid) return m_point;
    // The direction has unit length, so the dot product is the distance along the line: from the
    // origin along (1,0,0), (3,4,0) gives 3 and the foot (3,0,0).
    return m_point + m_direction * (p - m_point).dotProduct(m_direction);
}

double Line3d::distanceTo(const Point3d& p) const
{
    if (!m_valid) return m_point.distanceTo(p);
    // |(p - q) x d| with a unit d: no cancellation from subtracting the foot.
    return (p - m_point).crossProduct(m_direction).length();
}

bool Line3d::isOn(const Point3d& p, const Tol& tol) const
{
    return m_valid && distanceTo(p) <= tol.equalPoint();
}

// Opposite directions count as parallel, since the cross product's length ignores sign.
bool Line3d::isParallelTo(const Line3d& other, const Tol& tol) const
{
    if (!m_valid || !other.m_valid) return false;
    // Sine of the angle between the unit directions.
    return m_direction.crossProduct(other.m_direction).length() <= tol.equalVector();
}

bool Line3d::isColinearTo(const Line3d& other, const Tol& tol) const
{
    // With the directions already matched, testing one point of the other line is enough.
    return isParallelTo(other, tol) && isOn(other.m_point, tol);
}

} // namespace ge
