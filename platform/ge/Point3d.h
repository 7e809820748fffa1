#pragma once
#include "ge/Point2d.h"
#include "ge/Vector3d.h"

namespace ge {

class Plane;

class Point3d {
public:
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Point3d() = default;
    constexpr Point3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    static const Point3d kOrigin;

    Vector3d operator-(const Point3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    Point3d operator+(const Vector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Point3d operator-(const Vector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Point3d& operator+=(const Vector3d& v) { x += v.x; y += v.y; z += v.z; return *this; }
    bool operator==(const Point3d& p) const { return x == p.x && y == p.y && z == p.z; }

    Vector3d asVector() const { return {x, y, z}; }
    Point2d convert2d() const { return {x, y}; } // drops z
    double distanceTo(const Point3d& p) const;
    bool isEqualTo(const Point3d& p, const Tol& tol = defaultTol()) const;
    bool isFinite() const;
    Point3d& transformBy(const Matrix3d& m);
    // Projection onto the plane along dir. When dir is parallel to the plane
    // (or zero) there is no projection: answers the point unchanged and sets
    // *ok to false when ok is given.
    Point3d project(const Plane& plane, const Vector3d& dir, bool* ok = nullptr) const;
    // Orthogonal projection onto the plane.
    Point3d orthoProject(const Plane& plane) const;
};

} // namespace ge
