#pragma once
// Dividing curves into points and fitting lines and arcs through point
// sequences: how splines and ellipses become chains of Line and Arc elements.
#include "engine/ElementList.h"
#include "engine/SourceCurveList.h"
#include "ge/Point3d.h"

#include <any>
#include <deque>
#include <list>
#include <map>

// A point with an owned payload of any type (freed with its entry).
struct TaggedPoint {
    ge::Point2d point;
    std::any payload;
};

// For a drawing curve: params is cleared and gets the start parameter, the
// parameter at every m_DivCurveLength of length short of the curve's
// length, and the end parameter unless the curve is closed. A failed host
// call skips its distance; a step that is not positive and finite makes no
// interior parameters; at most kMaxDivisionSteps of them are made (the step
// widens to fit). An object that is not a drawing curve leaves params
// untouched. ResultOk.
int getCurveDivisionParams(const host::DbObject* object, std::deque<double>& params);

// Clears points and enters the element's point (z = 0) at each of its
// division parameters for the step (computeDivisionParams). ResultOk.
int getDivisionPoints(const CVlcElement& e, double step, std::map<double, ge::Point3d>& points);

// Erases the middle point of every triple whose middle point lies closer
// than tolerance to the chord of the outer two, in passes, until a pass
// erases nothing or fewer than 3 points remain. First and last point stay.
// ResultOk.
int removeCollinearPoints(std::list<ge::Point2d>& points, double tolerance);
// The same on tagged points; an erased entry frees its payload.
int removeCollinearTaggedPoints(std::list<TaggedPoint>& points, double tolerance);

// Fits Line and Arc elements through the points, in order, and appends
// them to elements: two points left give a line; neighbour distances with a
// ratio above 2.5 give a line to the next point; a triple with a middle
// point not above m_SubFuzz off the chord gives one line, a deep bend
// (height at least 0.4 of the chord) two lines (the second leg first), any
// other triple a counter-clockwise arc through the three points. Fewer than
// 2 points give nothing. ResultOk.
int approximatePointsByElements(const std::list<ge::Point2d>& points, ElementList& elements);

// Appends the lines and arcs approximating a Spline or Ellipse element:
// its curve points at the parameters of its entries, thinned with
// 0.7 x m_MainFuzz, then fitted. Nothing without entries or curve. The
// caller destroys the element afterwards. ResultOk.
int approximateElement(const CVlcElement& e, ElementList& elements);
