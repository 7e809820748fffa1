/*
 * Treats the segment as linear in its parameter: the derivative is the constant end minus start,
 * so distance and parameter convert by its length. Narrowing changes only the interval, and the
 * stored points keep defining parameters 0 and 1. Projection and stepping by length clamp to the
 * interval, while length() measures between whatever parameters it gets.
 */
#include "ge/LineSeg2d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ge {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

LineSeg2d::LineSeg2d() : m_start(0.0, 0.0), m_end(1.0, 0.0) {}

LineSeg2d::LineSeg2d(const Point2d& start, const Point2d& end) { set(start, end); }

void LineSeg2d::set(const Point2d& start, const Point2d& end)
{
    m_start = start;
    m_end = end;
    m_interval = Interval(0.0, 1.0);
    m_valid = start.isFinite() && end.isFinite();
}

bool LineSeg2d::setInterval(const Interval& range)
{
    const double lo = range.lowerBound();
    const double hi = range.upperBound();
    // A refusal leaves the current interval untouched.
    if (!m_valid || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
    m_interval.set(lo, hi);
    return true;
}

Vector2d LineSeg2d::evalDerivative(double param) const
{
    if (!m_valid || !std::isfinite(param)) return {kNaN, kNaN};
    return direction();
}

double LineSeg2d::length(double fromParam, double toParam, double, Status*) const
{
    if (!m_valid || !std::isfinite(fromParam) || !std::isfinite(toParam)) return 0.0;
    // Order doesn't matter and nothing is clamped: on a segment 4 long, 0.5 to 2 gives 6.
    return std::fabs(toParam - fromParam) * direction().length();
}

double LineSeg2d::paramAtLength(double datumParam, double length, bool forward, double, Status*) const
{
    if (!m_valid || !std::isfinite(datumParam) || !std::isfinite(length)) return kNaN;
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    const double len = direction().length();
    double t = datumParam;
    // Zero length would divide by zero, so the datum stays. With length 10, going back 3 from 0.2
    // gives -0.1, clamped to 0 on [0, 1].
    if (len > 0.0) t += (forward ? length : -length) / len;
    return std::clamp(t, lo, hi);
}

double LineSeg2d::paramOf(const Point2d& p, const Tol&, Status*) const
{
    if (!m_valid || !p.isFinite()) return kNaN;
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    const Vector2d d = direction();
    const double dd = d.lengthSqrd();
    if (!(dd > 0.0)) return lo; // every parameter gives the one point
    const double t = (p - m_start).dotProduct(d) / dd;
    // Finite but huge coordinates can overflow to NaN, which clamp would pass through.
    if (!std::isfinite(t)) return lo;
    return std::clamp(t, lo, hi);
}

Point2d LineSeg2d::closestPointTo(const Point2d& p, double* param, const Tol& tol, Status*) const
{
    const double t = paramOf(p, tol);
    if (param) *param = t;
    // A NaN parameter needs no check here, as evalPoint turns it into a NaN point.
    return evalPoint(t);
}

void LineSeg2d::getSplitCurves(double param, std::unique_ptr<Curve2d>& piece1,
                                std::unique_ptr<Curve2d>& piece2) const
{
    splitByNarrowedCopies(param, piece1, piece2);
}

std::unique_ptr<Curve2d> LineSeg2d::copy() const { return std::make_unique<LineSeg2d>(*this); }

} // namespace ge
