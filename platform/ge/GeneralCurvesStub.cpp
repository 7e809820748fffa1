// Placeholder until the NURBS and elliptical-arc code lands: it defines the
// general-curve entry points so that the library links. It finds nothing.
// Remove this file when the real definitions arrive.
#include "ge/CurveCurveInt2d.h"

namespace ge::detail {

void intersectGeneral(const Curve2d&, const Curve2d&, const Tol&, std::vector<IntPoint2d>&) {}

void intersectSelf(const Curve2d&, const Tol&, std::vector<IntPoint2d>&) {}

Point2d closestGeneral(const Curve2d& c1, const Curve2d&, Point2d& onOther, const Tol&)
{
    onOther = c1.startPoint();
    return c1.startPoint();
}

bool sameCurve(const Curve2d&, const Curve2d&) { return false; }

} // namespace ge::detail
