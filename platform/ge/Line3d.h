#pragma once
// Unbounded straight line in space: a point on it and a unit direction.
//
// A line made from a zero or non-finite direction, a non-finite point, or two
// points within tol.equalPoint() of each other is invalid: isValid() is
// false, direction() is the zero vector, isOn and isColinearTo answer false,
// and closestPointTo answers the line's point. Nothing throws.
#include "ge/Point3d.h"
#include "ge/Tol.h"
#include "ge/Vector3d.h"

namespace ge {

class Line3d {
public:
    // The world X axis.
    Line3d() = default;
    // Through point along direction (of any non-zero length).
    Line3d(const Point3d& point, const Vector3d& direction, const Tol& tol = defaultTol());
    // Through p1 and p2, directed from p1 to p2.
    Line3d(const Point3d& p1, const Point3d& p2, const Tol& tol = defaultTol());

    // Same as the constructors; answer isValid().
    bool set(const Point3d& point, const Vector3d& direction, const Tol& tol = defaultTol());
    bool set(const Point3d& p1, const Point3d& p2, const Tol& tol = defaultTol());

    bool isValid() const { return m_valid; }
    Point3d pointOnLine() const { return m_point; }
    Vector3d direction() const { return m_direction; } // unit; zero when invalid

    Point3d closestPointTo(const Point3d& p) const;
    double distanceTo(const Point3d& p) const;
    // Within tol.equalPoint() of the line.
    bool isOn(const Point3d& p, const Tol& tol = defaultTol()) const;
    // Directions parallel (either sense) within tol.equalVector().
    bool isParallelTo(const Line3d& other, const Tol& tol = defaultTol()) const;
    // Parallel, and the other line's point on this line: the same line.
    bool isColinearTo(const Line3d& other, const Tol& tol = defaultTol()) const;

private:
    Point3d m_point;
    Vector3d m_direction = Vector3d::kXAxis;
    bool m_valid = true;
};

} // namespace ge
