#include "ge/CurveCurveInt2d.h"

namespace ge {

namespace {
bool isLineOrArc(const Curve2d& c)
{
    return c.kind() == CurveKind::LineSeg || c.kind() == CurveKind::CircArc;
}
} // namespace

CurveCurveInt2d::CurveCurveInt2d(const Curve2d& curve1, const Curve2d& curve2, const Tol& tol)
{
    if (!curve1.isValid() || !curve2.isValid()) return;
    if (isLineOrArc(curve1) && isLineOrArc(curve2)) {
        // A line or an arc never crosses itself; against its copy it overlaps everywhere.
        detail::intersectLinesAndArcs(curve1, curve2, tol, m_points);
    } else if (&curve1 == &curve2 || detail::sameCurve(curve1, curve2)) {
        detail::intersectSelf(curve1, tol, m_points);
    } else {
        detail::intersectGeneral(curve1, curve2, tol, m_points);
    }
}

void CurveCurveInt2d::getIntParams(int index, double& param1, double& param2) const
{
    const IntPoint2d& p = m_points[static_cast<size_t>(index)];
    param1 = p.param1;
    param2 = p.param2;
}

Point2d Curve2d::closestPointTo(const Curve2d& other, Point2d& pntOnOther, const Tol& tol) const
{
    if (isLineOrArc(*this) && isLineOrArc(other)) return detail::closestLinesAndArcs(*this, other, pntOnOther, tol);
    return detail::closestGeneral(*this, other, pntOnOther, tol);
}

bool Curve2d::isOn(const Point2d& p, const Tol& tol) const
{
    if (!m_valid || !p.isFinite()) return false;
    return closestPointTo(p, nullptr, tol).distanceTo(p) <= tol.equalPoint();
}

bool Curve2d::isClosed(const Tol& tol) const
{
    if (!m_valid) return false;
    return startPoint().isEqualTo(endPoint(), tol);
}

} // namespace ge
