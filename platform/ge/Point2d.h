/*
 * Holds a plane position as a coordinate pair and keeps it apart from a displacement through its
 * operators: point minus point gives a Vector2d, and a point moves by adding or subtracting one.
 */
#pragma once
#include "ge/Vector2d.h"

namespace ge {

class Point2d {
public:
    double x = 0.0, y = 0.0;

    constexpr Point2d() = default;
    constexpr Point2d(double x_, double y_) : x(x_), y(y_) {}

    static const Point2d kOrigin;

    Vector2d operator-(const Point2d& p) const { return {x - p.x, y - p.y}; }
    Point2d operator+(const Vector2d& v) const { return {x + v.x, y + v.y}; }
    Point2d operator-(const Vector2d& v) const { return {x - v.x, y - v.y}; }
    Point2d& operator+=(const Vector2d& v) { x += v.x; y += v.y; return *this; }
    Point2d& operator-=(const Vector2d& v) { x -= v.x; y -= v.y; return *this; }
    // Exact, without tolerance: x of 0.1 + 0.2 differs from 0.3, and a NaN coordinate makes a
    // point unequal even to itself.
    bool operator==(const Point2d& p) const { return x == p.x && y == p.y; }

    Vector2d asVector() const { return {x, y}; }
    double distanceTo(const Point2d& p) const;
    // Within tol.equalPoint() of each other.
    bool isEqualTo(const Point2d& p, const Tol& tol = defaultTol()) const;
    // viewClosestParam checks this before projecting and answers NaN when it is false.
    bool isFinite() const;
    Point2d& transformBy(const Matrix2d& m);
};

} // namespace ge
