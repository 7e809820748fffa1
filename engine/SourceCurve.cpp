/*
 * Reads geometry from a host drawing object as plain 2D points and numbers. Each reader first
 * narrows the object to a curve, then asks the host and reduces its status to success or failure,
 * so callers never handle host error codes.
 */
#include "engine/SourceCurve.h"

#include "engine/Element.h"
#include "host/Curves.h"

namespace {

const host::Curve* asCurve(const host::DbObject* object)
{
    return host::Curve::cast(object);
}

} // namespace

host::DbObject* sourceObject(const CVlcElement& e)
{
    return e.m_Source ? **e.m_Source : nullptr;
}

// Both points are fetched into locals first, so start and end keep their old values unless both
// calls succeed.
bool sourceEndPoints(const host::DbObject* object, ge::Point2d& start, ge::Point2d& end)
{
    const host::Curve* curve = asCurve(object);
    ge::Point3d s, t;
    if (!curve || curve->getStartPoint(s) != host::eOk || curve->getEndPoint(t) != host::eOk) return false;
    start = s.convert2d();
    end = t.convert2d();
    return true;
}

// An empty result means there is no curve to ask, which differs from false for an open curve;
// callers must test for a value before reading it.
std::optional<bool> sourceIsClosed(const host::DbObject* object)
{
    const host::Curve* curve = asCurve(object);
    if (!curve) return std::nullopt;
    return curve->isClosed();
}

bool sourcePointAtParam(const host::DbObject* object, double param, ge::Point2d& point)
{
    const host::Curve* curve = asCurve(object);
    ge::Point3d p;
    if (!curve || curve->getPointAtParam(param, p) != host::eOk) return false;
    point = p.convert2d();
    return true;
}

bool sourceParamAtPoint(const host::DbObject* object, const ge::Point2d& point, double& param)
{
    const host::Curve* curve = asCurve(object);
    return curve && curve->getParamAtPoint(ge::Point3d(point.x, point.y, 0.0), param) == host::eOk;
}

// The host writes straight into the caller's variables, and startParam may already be set when the
// second call fails, so use neither after false.
bool sourceParams(const host::DbObject* object, double& startParam, double& endParam)
{
    const host::Curve* curve = asCurve(object);
    return curve && curve->getStartParam(startParam) == host::eOk && curve->getEndParam(endParam) == host::eOk;
}

bool sourceDistAtParam(const host::DbObject* object, double param, double& dist)
{
    const host::Curve* curve = asCurve(object);
    return curve && curve->getDistAtParam(param, dist) == host::eOk;
}

bool sourceParamAtDist(const host::DbObject* object, double dist, double& param)
{
    const host::Curve* curve = asCurve(object);
    return curve && curve->getParamAtDist(dist, param) == host::eOk;
}
