#pragma once
// Small geometric operations on finished elements, shared by several engine
// steps and the output. None of them changes the element.
#include "engine/Element.h"

#include <deque>
#include <list>

// A polyline vertex: the bulge is the tangent of a quarter of the included
// angle of the arc that leaves the vertex (0 straight, 1 a counter-clockwise
// half circle).
struct BulgeVertex {
    ge::Point2d point;
    double bulge = 0.0;
};
using BulgeVertexList = std::list<BulgeVertex>;
using ParamList = std::list<double>;

// 0 for every kind but Arc. For an Arc, tan(angle / 4) with angle the
// counter-clockwise angle (0 up to 2 pi) from its start to its end point
// about its centre; never negative.
double getArcBulge(const CVlcElement& e);

// Empties vertices. Arc and Circle: (cx - r, cy) and (cx + r, cy), bulge 1
// each. Other kinds, when closed: each division point (bulge 0) in entry
// order; a closed element without entries warns "\nError 22-11-09" and
// gives nothing. Open ones give nothing. Always ResultOk.
int getClosedElementVertices(const CVlcElement& e, BulgeVertexList& vertices);

// Replaces points by the division points of the element's entries; without
// entries points is left untouched. ResultOk.
int collectSplitPoints(const CVlcElement& e, std::deque<ge::Point2d>& points);

// The warning shown when the geometry library cannot compute an
// intersection; the curves it concerns are then kept whole.
inline constexpr const wchar_t* kIntersectionErrorText = L"\nIntersection Error!";

// Appends to paramsA/paramsB. A a Point: warns "Critical elemental error!"
// and answers false. B a Point: the parameter on A of A's point closest to
// B's point goes to paramsA; true. Otherwise each intersection point of the
// two curves (host default tolerance) gives one parameter on each; false
// when there is none. An element without curve (or point) answers false.
// When the geometry library fails (no answer, which is not "no crossing"),
// warns kIntersectionErrorText, appends nothing and answers false, so that
// both elements stay whole.
bool intersectElements(const CVlcElement& a, const CVlcElement& b, ParamList& paramsA, ParamList& paramsB);

// The element's middle point: (0, 0) without a curve. Without source link,
// a Spline's point half its length from the lower bound, other kinds the
// point at the middle parameter; with a link the same through the source
// curve ((0, 0) when that fails; a non-spline also writes
// "\nMidPoint Error 2. ..." to the debugger output).
ge::Point2d getMidPoint(const CVlcElement& e);

// Appends the points at lower, lower + step, ..., upper with step the
// interval length / n: n + 1 points, or the two end points for an empty
// interval or n < 1. ResultOk.
int sampleElementByCount(const CVlcElement& e, int n, std::list<ge::Point2d>& points);
// Appends the points at the division parameters for the step nearest to
// the given one that divides the element's length evenly. A step that is
// not positive and finite counts as the whole length. ResultOk.
int sampleElementByStep(const CVlcElement& e, double step, std::list<ge::Point2d>& points);

// Height over its chord of the arc that runs counter-clockwise about c from
// p0 to p1: r - d up to a half circle, r + d beyond (d the chord's distance
// from c, never the root of a negative number).
double getArcHeight(const ge::Point2d& p0, const ge::Point2d& p1, const ge::Point2d& c);

// True when tolerance > |ab|.
inline bool isWithinDistance(const ge::Point2d& a, const ge::Point2d& b, double tolerance)
{
    return tolerance > a.distanceTo(b);
}

// Sorts params ascending and erases a parameter closer than gap to its
// predecessor; the first and the last parameter always survive (when the
// last is too close, its predecessor goes). Non-finite parameters are
// dropped. ResultFailed for an empty list, else ResultOk. The curve is not read.
int thinParamsByGap(const ge::Curve2d* curve, ParamList& params, double gap);
// Sorts params ascending and erases every parameter closer than the
// parameter span of minLength (of the curve's length under m_ElementalTol)
// to the previous kept one. Non-finite parameters are dropped. ResultFailed
// for an empty list or without curve, else ResultOk.
int thinParamsByLength(const ge::Curve2d* curve, ParamList& params, double minLength);
