#pragma once
// Unbounded plane: a point on it (its origin) and a unit normal. Its
// coordinate system is the origin with the arbitrary-axis system of the
// normal (DXF's rule), so two planes with one normal share their axes.
//
// A plane made from a zero or non-finite normal, from a non-finite point, or
// from three points on one line is invalid: isValid() is false, normal() is
// the zero vector, every test answers false, signedDistanceTo answers NaN,
// and projections onto it fail. Nothing throws.
#include "ge/Point3d.h"
#include "ge/Tol.h"
#include "ge/Vector3d.h"

namespace ge {

class Matrix3d;

class Plane {
public:
    // The world XY plane: origin (0, 0, 0), normal (0, 0, 1).
    static const Plane kXYPlane;

    Plane() : m_normal(Vector3d::kZAxis), m_valid(true) {} // the world XY plane
    // Through origin with the given normal (of any non-zero length).
    Plane(const Point3d& origin, const Vector3d& normal, const Tol& tol = defaultTol());
    // Through three points, with origin p1 and normal (p2 - p1) x (p3 - p1)
    // normalised, so counter-clockwise points seen from above give an upward
    // normal. Invalid when some point lies within tol.equalPoint() of the
    // line through the other two (collinear or coincident points).
    Plane(const Point3d& p1, const Point3d& p2, const Point3d& p3, const Tol& tol = defaultTol());

    // Same as the constructors; answer isValid().
    bool set(const Point3d& origin, const Vector3d& normal, const Tol& tol = defaultTol());
    bool set(const Point3d& p1, const Point3d& p2, const Point3d& p3, const Tol& tol = defaultTol());

    bool isValid() const { return m_valid; }
    Point3d pointOnPlane() const { return m_origin; }
    Vector3d normal() const { return m_normal; } // unit; zero when invalid

    // origin, and the arbitrary-axis x and y axes of the normal: an
    // orthonormal right-handed system (axis1 x axis2 = normal). An invalid
    // plane gives its point with the world X and Y axes and answers false.
    bool getCoordSystem(Point3d& origin, Vector3d& axis1, Vector3d& axis2) const;

    // Distance from the plane, positive on the side the normal points to.
    double signedDistanceTo(const Point3d& p) const;
    double distanceTo(const Point3d& p) const;
    // Within tol.equalPoint() of the plane.
    bool isOn(const Point3d& p, const Tol& tol = defaultTol()) const;
    // Normals parallel (either sense) within tol.equalVector() and the other
    // plane's origin on this plane.
    bool isCoplanarTo(const Plane& other, const Tol& tol = defaultTol()) const;
    // The foot of the perpendicular from p; p itself for an invalid plane.
    Point3d closestPointTo(const Point3d& p) const;

    Plane& reverseNormal();
    // Moves the origin and the plane's axes; the new normal is the cross
    // product of the moved axes, so what turned counter-clockwise about the
    // normal still does after the move (a mirroring therefore reverses the
    // side the normal points to). A matrix that folds the plane onto a line
    // (or is not finite), or an invalid plane, leaves it unchanged and
    // answers false.
    bool transformBy(const Matrix3d& m);

private:
    constexpr Plane(const Point3d& origin, const Vector3d& unitNormal, bool valid)
        : m_origin(origin), m_normal(unitNormal), m_valid(valid) {}

    Point3d m_origin;
    Vector3d m_normal;
    bool m_valid = false;
};

} // namespace ge
