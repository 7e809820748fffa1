#pragma once
// Exact reference geometry for the tests, in big integers: the doubles
// given are scaled by one common power of two into integers (exactly), so
// these answers are the true ones for the doubles, independent of the
// engine's floating-point predicates.
#include "engine/ClosedLoop.h"
#include "engine/Predicates.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace exact {

using Integer = boost::multiprecision::cpp_int;

// A finite double is m x 2^(e - 53) with an integer m of at most 53 bits.
inline int lowestExponent(double x)
{
    int e = 0;
    std::frexp(x, &e);
    return e - 53;
}

// x / 2^scale, exactly, for a scale at most lowestExponent(x).
inline Integer scaled(double x, int scale)
{
    if (x == 0.0) return 0;
    int e = 0;
    const double m = std::frexp(x, &e);
    Integer v = static_cast<long long>(std::ldexp(m, 53));
    v <<= (e - 53 - scale);
    return v;
}

// The sign of (b - a) x (c - a), exactly (finite coordinates only).
inline int orientationSign(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c)
{
    int scale = 0;
    bool first = true;
    for (double v : {a.x, a.y, b.x, b.y, c.x, c.y}) {
        if (v == 0.0) continue;
        scale = first ? lowestExponent(v) : std::min(scale, lowestExponent(v));
        first = false;
    }
    const Integer ax = scaled(a.x, scale), ay = scaled(a.y, scale), bx = scaled(b.x, scale), by = scaled(b.y, scale),
                  cx = scaled(c.x, scale), cy = scaled(c.y, scale);
    const Integer det = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    return det > 0 ? 1 : det < 0 ? -1 : 0;
}

inline bool onSegment(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& p)
{
    return orientationSign(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Where p lies for a closed ring (last point = first), by the winding
// number: a different rule from the engine's even-odd crossing count, equal
// to it for rings that do not cross themselves.
inline PointLocation windingLocation(const LoopOutline& ring, const ge::Point2d& p)
{
    if (ring.size() < 4) return PointLocation::Outside;
    int winding = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const ge::Point2d& a = ring[i];
        const ge::Point2d& b = ring[i + 1];
        if (onSegment(a, b, p)) return PointLocation::On;
        if (a.y <= p.y) {
            if (b.y > p.y && orientationSign(a, b, p) > 0) ++winding;
        } else {
            if (b.y <= p.y && orientationSign(a, b, p) < 0) --winding;
        }
    }
    return winding != 0 ? PointLocation::Inside : PointLocation::Outside;
}

inline const char* name(PointLocation where)
{
    return where == PointLocation::Inside ? "inside" : where == PointLocation::On ? "on" : "outside";
}

// Empty when the loop's inner point lies strictly inside its outline (or
// the outline has fewer than 4 points and so no inside); else what is wrong.
inline std::string innerPointError(const CVlcClosedLoop& loop)
{
    if (loop.m_PointDeque.size() < 4 || loop.m_Area == 0.0) return {};
    const PointLocation where = windingLocation(loop.m_PointDeque, loop.m_InnerPoint);
    if (where == PointLocation::Inside) return {};
    std::ostringstream out;
    out.precision(17);
    out << "inner point (" << loop.m_InnerPoint.x << ", " << loop.m_InnerPoint.y << ") lies " << name(where)
        << " its outline of " << loop.m_PointDeque.size() << " points";
    return out.str();
}

// The distance from p to the ring's nearest edge (in doubles: for margins).
inline double distanceToOutline(const LoopOutline& ring, const ge::Point2d& p)
{
    double best = INFINITY;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const ge::Point2d a = ring[i], b = ring[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
        t = std::fmax(0.0, std::fmin(1.0, t));
        best = std::fmin(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
    return best;
}

} // namespace exact

#define EXPECT_INNER_POINT_INSIDE(loop) EXPECT_EQ(exact::innerPointError(loop), "")
