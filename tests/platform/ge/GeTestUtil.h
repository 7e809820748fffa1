#pragma once
// Shared helpers of the plane-geometry tests: point comparison, curve descriptions
// that can be built moved, rotated, mirrored and reversed.
#include "ge/CircArc2d.h"
#include "ge/LineSeg2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace getest {

using ge::Point2d;
using ge::Vector2d;

constexpr double kPi = std::numbers::pi;

inline ::testing::AssertionResult pointNear(const Point2d& a, const Point2d& b, double tol)
{
    if (a.distanceTo(b) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y
                                         << "), distance " << a.distanceTo(b);
}

// p -> rotate(mirror(scale p)) + shift; mirror flips y first.
struct Xform {
    std::string name;
    double angle = 0.0;
    bool mirror = false;
    Vector2d shift{0.0, 0.0};
    double scale = 1.0;

    Point2d apply(const Point2d& p) const
    {
        const double x = scale * p.x;
        const double y = mirror ? -scale * p.y : scale * p.y;
        const double c = std::cos(angle), s = std::sin(angle);
        return {x * c - y * s + shift.x, x * s + y * c + shift.y};
    }
};

inline std::vector<Xform> standardXforms()
{
    return {
        {"identity", 0.0, false, {0, 0}},
        {"translated", 0.0, false, {100, -50}},
        {"rotated", kPi / 6, false, {0, 0}},
        {"rotated+translated", 0.7, false, {-3.5, 12.25}},
        {"mirrored", 0.0, true, {0, 0}},
        {"mirrored+rotated", 2.0, true, {7, 7}},
    };
}

// A curve described so that it can be rebuilt after a transformation.
struct CurveDef {
    enum Kind { Line, Arc3, Circle, ArcAngles } kind = Line;
    Point2d a, b, c; // line: a-b; Arc3: a, b, c; Circle/ArcAngles: centre a
    double r = 0.0;
    double start = 0.0, end = 0.0;
};

inline CurveDef L(double x0, double y0, double x1, double y1)
{
    CurveDef s;
    s.kind = CurveDef::Line;
    s.a = {x0, y0};
    s.b = {x1, y1};
    return s;
}
inline CurveDef A3(Point2d p, Point2d q, Point2d r)
{
    CurveDef s;
    s.kind = CurveDef::Arc3;
    s.a = p;
    s.b = q;
    s.c = r;
    return s;
}
inline CurveDef C(double cx, double cy, double r)
{
    CurveDef s;
    s.kind = CurveDef::Circle;
    s.a = {cx, cy};
    s.r = r;
    return s;
}
// Counter-clockwise arc from centre, radius and angles (end above start).
inline CurveDef AA(double cx, double cy, double r, double start, double end)
{
    CurveDef s;
    s.kind = CurveDef::ArcAngles;
    s.a = {cx, cy};
    s.r = r;
    s.start = start;
    s.end = end;
    return s;
}

inline Point2d onCircle(Point2d c, double r, double a) { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }

// The description as it stands (identity, not reversed) keeps its own form; any
// transformation or reversal rebuilds arcs from three points, so mirrored or
// reversed arcs come out clockwise.
inline std::unique_ptr<ge::Curve2d> build(const CurveDef& s, const Xform& x, bool reversed)
{
    const bool plain =
        x.angle == 0.0 && !x.mirror && x.shift.x == 0.0 && x.shift.y == 0.0 && x.scale == 1.0 && !reversed;
    switch (s.kind) {
    case CurveDef::Line:
        return reversed ? std::make_unique<ge::LineSeg2d>(x.apply(s.b), x.apply(s.a))
                        : std::make_unique<ge::LineSeg2d>(x.apply(s.a), x.apply(s.b));
    case CurveDef::Circle:
        return std::make_unique<ge::CircArc2d>(x.apply(s.a), s.r * x.scale);
    case CurveDef::ArcAngles: {
        if (plain) return std::make_unique<ge::CircArc2d>(s.a, s.r, s.start, s.end);
        CurveDef a3 = A3(onCircle(s.a, s.r, s.start), onCircle(s.a, s.r, 0.5 * (s.start + s.end)),
                          onCircle(s.a, s.r, s.end));
        return build(a3, x, reversed);
    }
    case CurveDef::Arc3:
        return reversed ? std::make_unique<ge::CircArc2d>(x.apply(s.c), x.apply(s.b), x.apply(s.a))
                        : std::make_unique<ge::CircArc2d>(x.apply(s.a), x.apply(s.b), x.apply(s.c));
    }
    return nullptr;
}

} // namespace getest
