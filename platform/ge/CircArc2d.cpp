#include "ge/CircArc2d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ge {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool validRadius(double r) { return std::isfinite(r) && r > 0.0; }

// A tolerance that is NaN or negative would turn every comparison false.
double sane(double eps) { return eps >= 0.0 ? eps : 0.0; }
} // namespace

CircArc2d::CircArc2d() : m_interval(0.0, kTwoPi) {}

CircArc2d::CircArc2d(const Point2d& center, double radius)
    : m_center(center), m_radius(radius), m_interval(0.0, kTwoPi)
{
    m_valid = center.isFinite() && validRadius(radius);
}

CircArc2d::CircArc2d(const Point2d& center, double radius, double startAng, double endAng)
    : m_center(center), m_radius(radius)
{
    m_valid = center.isFinite() && validRadius(radius) && std::isfinite(startAng) && std::isfinite(endAng);
    if (!m_valid) {
        m_interval = Interval(0.0, kTwoPi);
        return;
    }
    if (endAng <= startAng) {
        endAng += kTwoPi;
        // Still not above: an end several turns below the start names the
        // same direction as start + (end - start) mod 2 pi.
        if (endAng <= startAng) endAng = startAng + kTwoPi + std::fmod(endAng - startAng, kTwoPi);
    }
    // More than one turn would make the arc run over itself.
    if (endAng - startAng > kTwoPi) endAng = startAng + kTwoPi;
    m_interval = Interval(startAng, endAng);
}

CircArc2d::CircArc2d(const Point2d& start, const Point2d& onArc, const Point2d& end)
    : m_interval(0.0, kTwoPi)
{
    m_valid = false;
    if (!start.isFinite() || !onArc.isFinite() || !end.isFinite()) return;
    const Vector2d b = onArc - start;
    const Vector2d c = end - start;
    const double cross = b.crossProduct(c);
    // The smallest height of the triangle (over its longest side) says how
    // far the three points are from one line.
    const double longest = std::max({b.length(), c.length(), (end - onArc).length()});
    if (!(longest > 0.0) || !(std::fabs(cross) / longest > defaultTol().equalPoint())) return;

    // Circumcentre relative to the start point.
    const double bb = b.lengthSqrd();
    const double cc = c.lengthSqrd();
    const double d = 2.0 * cross;
    const Vector2d u{(c.y * bb - b.y * cc) / d, (b.x * cc - c.x * bb) / d};
    const Point2d centre = start + u;
    const double r = (centre.distanceTo(start) + centre.distanceTo(onArc) + centre.distanceTo(end)) / 3.0;
    if (!centre.isFinite() || !validRadius(r)) return;

    m_center = centre;
    m_radius = r;
    // The triangle start, onArc, end turns the way the arc runs through them.
    m_clockwise = cross < 0.0;
    m_valid = true;
    const double a0 = angleOf(start);
    double a1 = angleOf(end);
    if (a1 <= a0) a1 += kTwoPi;
    m_interval = Interval(a0, a1);
}

bool CircArc2d::setRadius(double radius)
{
    if (!validRadius(radius)) return false;
    m_radius = radius;
    return true;
}

bool CircArc2d::isFullCircle() const
{
    return m_valid && m_interval.length() >= kTwoPi - Interval::kDefaultTol;
}

double CircArc2d::angleOf(const Point2d& p) const
{
    if (!m_valid || !p.isFinite()) return kNaN;
    const Vector2d v = p - m_center;
    const double x = v.dotProduct(m_refVec);
    double y = v.dotProduct(m_refVec.perpVector());
    if (m_clockwise) y = -y;
    if (x == 0.0 && y == 0.0) return 0.0;
    double a = std::atan2(y, x);
    if (a < 0.0) a += kTwoPi;
    if (a >= kTwoPi) a = 0.0;
    return a;
}

double CircArc2d::normalizeParam(double a) const
{
    if (!std::isfinite(a)) return kNaN;
    const double lo = m_interval.lowerBound();
    double d = std::fmod(a - lo, kTwoPi);
    if (d < 0.0) d += kTwoPi;
    const double t = lo + d;
    // Rounding can land exactly one turn up, which is the lower bound again.
    return t >= lo + kTwoPi ? lo : t;
}

bool CircArc2d::setInterval(const Interval& range)
{
    const double lo = range.lowerBound();
    const double hi = range.upperBound();
    if (!m_valid || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
    if (hi - lo > kTwoPi + Interval::kDefaultTol) return false;
    m_interval.set(lo, hi);
    return true;
}

Point2d CircArc2d::evalPoint(double param) const
{
    if (!m_valid || !std::isfinite(param)) return {kNaN, kNaN};
    const double c = std::cos(param);
    const double s = m_clockwise ? -std::sin(param) : std::sin(param);
    const Vector2d perp = m_refVec.perpVector();
    return {m_center.x + m_radius * (c * m_refVec.x + s * perp.x),
            m_center.y + m_radius * (c * m_refVec.y + s * perp.y)};
}

Vector2d CircArc2d::evalDerivative(double param) const
{
    if (!m_valid || !std::isfinite(param)) return {kNaN, kNaN};
    const double sn = std::sin(param);
    const double cs = m_clockwise ? -std::cos(param) : std::cos(param);
    const Vector2d perp = m_refVec.perpVector();
    return {m_radius * (-sn * m_refVec.x + cs * perp.x), m_radius * (-sn * m_refVec.y + cs * perp.y)};
}

double CircArc2d::length(double fromParam, double toParam, double, Status*) const
{
    if (!m_valid || !std::isfinite(fromParam) || !std::isfinite(toParam)) return 0.0;
    return m_radius * std::fabs(toParam - fromParam);
}

double CircArc2d::paramAtLength(double datumParam, double length, bool forward, double, Status*) const
{
    if (!m_valid || !std::isfinite(datumParam) || !std::isfinite(length)) return kNaN;
    const double t = datumParam + (forward ? length : -length) / m_radius;
    return std::clamp(t, m_interval.lowerBound(), m_interval.upperBound());
}

double CircArc2d::paramOf(const Point2d& p, const Tol& tol, Status*) const
{
    if (!m_valid || !p.isFinite()) return kNaN;
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    if (p == m_center) return lo;
    const double t = normalizeParam(angleOf(p));
    if (isFullCircle()) {
        // Just below the seam counts as the seam.
        if (m_radius * (lo + kTwoPi - t) <= sane(tol.equalPoint())) return lo;
        return std::min(t, hi);
    }
    if (t <= hi) return t;
    // In the gap: the nearer end along the circle is also the nearer in distance.
    return (t - hi <= lo + kTwoPi - t) ? hi : lo;
}

Point2d CircArc2d::closestPointTo(const Point2d& p, double* param, const Tol& tol, Status*) const
{
    const double t = paramOf(p, tol);
    if (param) *param = t;
    return evalPoint(t);
}

void CircArc2d::getSplitCurves(double param, std::unique_ptr<Curve2d>& piece1,
                                std::unique_ptr<Curve2d>& piece2) const
{
    splitByNarrowedCopies(param, piece1, piece2);
}

std::unique_ptr<Curve2d> CircArc2d::copy() const { return std::make_unique<CircArc2d>(*this); }

} // namespace ge
