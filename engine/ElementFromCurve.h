#pragma once
// Elements from drawing curves: the conversions of drawing splines and
// ellipses into plane curves, the straight-spline test, and the cutting of
// self-intersecting drawing splines. (The element constructor from a
// drawing object is declared with CVlcElement.)
#include "engine/SourceCurveList.h"
#include "ge/EllipArc2d.h"
#include "ge/NurbCurve2d.h"

#include <memory>
#include <vector>

namespace host {
class Curve;
class Ellipse;
class Spline;
} // namespace host

// New drawing curves that belong to no drawing, owned by the list.
using DrawingCurveList = std::vector<std::unique_ptr<host::Curve>>;

// False for a closed curve, a curve whose length cannot be measured, and
// when m_DivCurveLength is not positive and finite (no walk possible: the
// curve is kept as it is). Otherwise true unless a point every
// m_DivCurveLength along the curve, short of 0.9 of its length, lies farther
// than m_SubFuzz from the chord; a curve not longer than m_DivCurveLength /
// 0.9 is straight.
bool isStraightSpline(const host::Curve& curve);

// The drawing spline as a plane NURBS curve (x and y of its control
// points), closed with makeClosed when the spline is closed. Null, after
// the warning "Error 33-488", for a spline without geometry; null, after
// "Error 33-477", when its NURBS data cannot be read or make no curve.
std::unique_ptr<ge::NurbCurve2d> convertSplineToNurbs(const host::Spline& spline);

// The drawing ellipse as a plane elliptical arc: x and y of its centre and
// axes, the lengths of its axes as radii, its start and end parameter. Null
// when those make no ellipse (a zero axis, non-finite numbers).
std::unique_ptr<ge::EllipArc2d> convertEllipse(const host::Ellipse& ellipse);

// For a drawing spline (its class or a derived one) that crosses itself:
// the host's pieces between its self-intersections (parameters closer than
// the curve's parameter tolerance merged) are appended to pieces. A spline
// without self-intersection, or that cannot be converted ("\n*** Null NURBS! ***"
// to the debugger output) or split, appends nothing. ResultOk.
int buildSplineElements(const host::DbObject* object, DrawingCurveList& pieces);
