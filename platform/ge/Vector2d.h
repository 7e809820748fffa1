#pragma once
#include "ge/Tol.h"

namespace ge {

class Matrix2d;

class Vector2d {
public:
    double x = 0.0, y = 0.0;

    constexpr Vector2d() = default;
    constexpr Vector2d(double x_, double y_) : x(x_), y(y_) {}

    static const Vector2d kXAxis;
    static const Vector2d kYAxis;
    static const Vector2d kIdentity; // zero vector

    Vector2d operator+(const Vector2d& v) const { return {x + v.x, y + v.y}; }
    Vector2d operator-(const Vector2d& v) const { return {x - v.x, y - v.y}; }
    Vector2d operator-() const { return {-x, -y}; }
    Vector2d operator*(double s) const { return {x * s, y * s}; }
    Vector2d operator/(double s) const { return {x / s, y / s}; }
    Vector2d& operator+=(const Vector2d& v) { x += v.x; y += v.y; return *this; }
    Vector2d& operator-=(const Vector2d& v) { x -= v.x; y -= v.y; return *this; }
    Vector2d& operator*=(double s) { x *= s; y *= s; return *this; }
    bool operator==(const Vector2d& v) const { return x == v.x && y == v.y; }

    double length() const;
    double lengthSqrd() const { return x * x + y * y; }
    double dotProduct(const Vector2d& v) const { return x * v.x + y * v.y; }
    // z of the space cross product (this x v).
    double crossProduct(const Vector2d& v) const { return x * v.y - y * v.x; }
    // Makes the vector unit length; a zero or non-finite vector is left as it is.
    Vector2d& normalize(const Tol& tol = defaultTol());
    Vector2d normal(const Tol& tol = defaultTol()) const { Vector2d v = *this; return v.normalize(tol); }
    Vector2d& negate() { x = -x; y = -y; return *this; }
    // Angle from the x axis, counter-clockwise, in [0, 2 pi). 0 for the zero vector.
    double angle() const;
    // Unsigned angle between the two vectors, in [0, pi]. 0 when either is zero.
    double angleTo(const Vector2d& v) const;
    Vector2d perpVector() const { return {-y, x}; }
    Vector2d& transformBy(const Matrix2d& m);

    bool isZeroLength(const Tol& tol = defaultTol()) const;
    bool isUnitLength(const Tol& tol = defaultTol()) const;
    // Same direction within the angle tol.equalVector(); false when either is zero.
    bool isCodirectionalTo(const Vector2d& v, const Tol& tol = defaultTol()) const;
    bool isParallelTo(const Vector2d& v, const Tol& tol = defaultTol()) const;
    bool isPerpendicularTo(const Vector2d& v, const Tol& tol = defaultTol()) const;
    bool isEqualTo(const Vector2d& v, const Tol& tol = defaultTol()) const;
};

inline Vector2d operator*(double s, const Vector2d& v) { return v * s; }

} // namespace ge
