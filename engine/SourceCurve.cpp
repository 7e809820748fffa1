#include "engine/SourceCurve.h"

#include "engine/Element.h"
#include "pipeline/RunFlags.h"

host::DbObject* sourceObject(const CVlcElement& e)
{
    return e.m_Source ? **e.m_Source : nullptr;
}

// Placeholder until the host's drawing curves are available: no source
// object is a drawing curve.
bool sourceEndPoints(const host::DbObject*, ge::Point2d&, ge::Point2d&) { return false; }
std::optional<bool> sourceIsClosed(const host::DbObject*) { return std::nullopt; }
bool sourcePointAtParam(const host::DbObject*, double, ge::Point2d&) { return false; }
bool sourceParamAtPoint(const host::DbObject*, const ge::Point2d&, double&) { return false; }
bool sourceParams(const host::DbObject*, double&, double&) { return false; }
bool sourceDistAtParam(const host::DbObject*, double, double&) { return false; }
bool sourceParamAtDist(const host::DbObject*, double, double&) { return false; }

#include "engine/ElementSplit.h"
void DbObjectDeleter::operator()(host::DbObject*) const {}
int splitSourceCurve(host::DbObject*, ParamList&, DrawingCurveList&) { return ResultFailed; }
CVlcElement::CVlcElement(SourcePosition source) : m_Source(source) {}
#include "engine/Tolerances.h"
double getSourceCurveLength(const host::DbObject*) { return 0.0; }
