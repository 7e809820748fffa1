/*
 * Picks the solver for a pair of curves and carries the Curve2d operations that need only the
 * virtual calls. Pairs made up of line segments and circular arcs go to closed-form routines that
 * report no status, while pairs with another kind go to general ones that can fail. A
 * CurveCurveInt2d searches once, in its constructor, and afterwards hands out the stored points.
 */
#include "ge/CurveCurveInt2d.h"

#include <algorithm>
#include <cmath>

namespace ge {

namespace {
bool isLineOrArc(const Curve2d& c)
{
    return c.kind() == CurveKind::LineSeg || c.kind() == CurveKind::CircArc;
}
} // namespace

CurveCurveInt2d::CurveCurveInt2d(const Curve2d& curve1, const Curve2d& curve2, const Tol& tol)
{
    // An invalid curve gives no points but leaves the status Ok, so only isValid() tells it from a
    // pair that does not meet.
    if (!curve1.isValid() || !curve2.isValid()) return;
    if (isLineOrArc(curve1) && isLineOrArc(curve2)) {
        // A line or an arc never crosses itself; against its copy it overlaps everywhere.
        detail::intersectLinesAndArcs(curve1, curve2, tol, m_points);
    } else if (&curve1 == &curve2 || detail::sameCurve(curve1, curve2)) {
        m_status = detail::intersectSelf(curve1, tol, m_points);
    } else {
        m_status = detail::intersectGeneral(curve1, curve2, tol, m_points);
    }
}

void CurveCurveInt2d::getIntParams(int index, double& param1, double& param2) const
{
    const IntPoint2d& p = m_points[static_cast<size_t>(index)];
    param1 = p.param1;
    param2 = p.param2;
}

Point2d Curve2d::closestPointTo(const Curve2d& other, Point2d& pntOnOther, const Tol& tol, Status* status) const
{
    if (isLineOrArc(*this) && isLineOrArc(other)) return detail::closestLinesAndArcs(*this, other, pntOnOther, tol);
    return detail::closestGeneral(*this, other, pntOnOther, tol, status);
}

bool Curve2d::isOn(const Point2d& p, const Tol& tol) const
{
    if (!m_valid || !p.isFinite()) return false;
    // A NaN distance compares false, so a NaN closest point counts as off the curve.
    return closestPointTo(p, nullptr, tol).distanceTo(p) <= tol.equalPoint();
}

void Curve2d::splitByNarrowedCopies(double param, std::unique_ptr<Curve2d>& piece1,
                                    std::unique_ptr<Curve2d>& piece2) const
{
    constexpr double kSplitTol = 1e-12;
    piece1.reset();
    piece2.reset();
    if (!m_valid || !std::isfinite(param)) return;
    const Interval range = getInterval();
    const double lo = range.lowerBound();
    const double hi = range.upperBound();
    if (param > lo + kSplitTol) {
        piece1 = copy();
        // The clamp keeps a parameter beyond the end from extending the curve: on [0, 2], param 3
        // gives piece1 = [0, 2] and no piece2.
        if (!piece1->setInterval(Interval(lo, std::min(param, hi)))) piece1.reset();
    }
    if (param < hi - kSplitTol) {
        piece2 = copy();
        if (!piece2->setInterval(Interval(std::max(param, lo), hi))) piece2.reset();
    }
}

bool Curve2d::isClosed(const Tol& tol) const
{
    if (!m_valid) return false;
    return startPoint().isEqualTo(endPoint(), tol);
}

} // namespace ge
