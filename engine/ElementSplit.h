#pragma once
// Cutting one element into pieces at curve parameters. Lines and circles
// are rebuilt piece by piece from points on them; arcs, splines and
// ellipses are cut through the drawing curve they were made from when they
// have a source link, else through their plane curve. No piece keeps a
// source link. The split element itself is never changed: its caller
// destroys it when the split succeeded.
#include "engine/ElementFromCurve.h"
#include "engine/ElementGeometry.h"
#include "engine/ElementList.h"

#include <memory>
#include <vector>

using PlaneCurveList = std::vector<std::unique_ptr<ge::Curve2d>>;

// Splits the element at its m_SplitParams (ascending) through splitElement
// and empties m_SplitParams whatever the outcome. ResultFailed without
// split parameters or curve, else splitElement's answer.
[[nodiscard]] int splitAtSplitParams(CVlcElement& e, ElementList& pieces);

// Appends the pieces of e at the parameters (changed by the call) to
// pieces. ResultFailed, with nothing appended, for an empty list, a closed
// element with fewer than two parameters, a circle left with fewer than two
// after thinning, parameters that all lie within the parameter tolerance of
// an end, or a failed split of the source or plane curve. Pieces made from
// drawing curves that come out without geometry are dropped; when none is
// left, ResultFailed.
[[nodiscard]] int splitElement(const CVlcElement& e, ParamList& params, ElementList& pieces);

// The object the element's source link designates, or null.
host::DbObject* getSourceCurve(const CVlcElement& e);

// Splits a drawing curve at the parameters (the curve's own start and end
// parameter are dropped from the front and back; a closed curve is cut at
// its seam as well) into new drawing curves
// that belong to no drawing, appended to curves; the caller owns them. The
// host split runs under m_EvaluationLock. ResultFailed for an empty list,
// an object that is not a drawing curve, or a failed host split (which also
// writes "\n*** Error: non-splittable object! ***" to the debugger output).
[[nodiscard]] int splitSourceCurve(host::DbObject* object, ParamList& params, DrawingCurveList& curves);

// Splits a plane curve at the parameters, in order, appending the pieces to
// curves; the curve itself stays as it is. Parameters equal to the bounds
// are dropped from the front and back; a parameter outside the current
// piece, or one that leaves no piece before it, is skipped; a cut that
// leaves no piece after it warns "Error 33-458" and is skipped (its piece
// before is freed), so pieces never overlap and the rest of the curve is
// kept. ResultFailed when no piece was made.
[[nodiscard]] int splitPlaneCurve(const ge::Curve2d& curve, ParamList& params, PlaneCurveList& curves);
