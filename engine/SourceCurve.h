#pragma once
// What the engine reads of a source drawing curve through the host's curve
// operations. Every function answers "no result" (false, nullopt) for a
// null object or one that is not a drawing curve, and for a failed host call.
#include "engine/SourceCurveList.h"
#include "ge/Point2d.h"

#include <optional>

class CVlcElement;

// The object the element's source link designates; null without a link.
host::DbObject* sourceObject(const CVlcElement& e);

// Start and end point (x and y).
bool sourceEndPoints(const host::DbObject* object, ge::Point2d& start, ge::Point2d& end);
// The host's closed test.
std::optional<bool> sourceIsClosed(const host::DbObject* object);
// The point (x and y) at a parameter.
bool sourcePointAtParam(const host::DbObject* object, double param, ge::Point2d& point);
// The parameter at the point (x, y, 0).
bool sourceParamAtPoint(const host::DbObject* object, const ge::Point2d& point, double& param);
// Start and end parameter.
bool sourceParams(const host::DbObject* object, double& startParam, double& endParam);
// The distance from the start at a parameter.
bool sourceDistAtParam(const host::DbObject* object, double param, double& dist);
// The parameter at a distance from the start.
bool sourceParamAtDist(const host::DbObject* object, double dist, double& param);
