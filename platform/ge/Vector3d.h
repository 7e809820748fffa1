#pragma once
#include "ge/Tol.h"

#include <cmath>

namespace ge {

class Matrix3d;

class Vector3d {
public:
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Vector3d() = default;
    constexpr Vector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    static const Vector3d kXAxis;
    static const Vector3d kYAxis;
    static const Vector3d kZAxis;
    static const Vector3d kIdentity; // zero vector

    Vector3d operator+(const Vector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vector3d operator-(const Vector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vector3d operator-() const { return {-x, -y, -z}; }
    Vector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    Vector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    Vector3d& operator+=(const Vector3d& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3d& operator-=(const Vector3d& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3d& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vector3d& v) const { return x == v.x && y == v.y && z == v.z; }

    // Inline: it is on the hot path of every plane and frame test.
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    double lengthSqrd() const { return x * x + y * y + z * z; }
    double dotProduct(const Vector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    Vector3d crossProduct(const Vector3d& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    // Makes the vector unit length; a zero or non-finite vector is left as it is.
    Vector3d& normalize(const Tol& tol = defaultTol());
    Vector3d normal(const Tol& tol = defaultTol()) const { Vector3d v = *this; return v.normalize(tol); }
    Vector3d& negate() { x = -x; y = -y; z = -z; return *this; }
    // Unsigned angle between the vectors, in [0, pi]; 0 when either is zero.
    double angleTo(const Vector3d& v) const;
    // Counter-clockwise angle from this vector to v seen from the tip of
    // reference (the right-hand rule about reference), in [0, 2 pi).
    double angleTo(const Vector3d& v, const Vector3d& reference) const;
    // Some unit vector perpendicular to this one (the arbitrary-axis rule's x axis).
    Vector3d perpVector() const;
    Vector3d& transformBy(const Matrix3d& m);

    bool isZeroLength(const Tol& tol = defaultTol()) const;
    bool isUnitLength(const Tol& tol = defaultTol()) const;
    // Same direction within the angle tol.equalVector(); false when either is zero.
    bool isCodirectionalTo(const Vector3d& v, const Tol& tol = defaultTol()) const;
    bool isParallelTo(const Vector3d& v, const Tol& tol = defaultTol()) const;
    bool isPerpendicularTo(const Vector3d& v, const Tol& tol = defaultTol()) const;
    bool isEqualTo(const Vector3d& v, const Tol& tol = defaultTol()) const;
};

inline Vector3d operator*(double s, const Vector3d& v) { return v * s; }

} // namespace ge
