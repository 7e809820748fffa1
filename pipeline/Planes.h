#pragma once
// Planes of the collected curves: the plane of a curve and of a group, the
// choice of the run's work plane (the plane holding the most curves), the
// projection of the other curves onto it, and the transforms between the
// work plane and the world XY plane in which the engine works.
//
// Every on-plane, collinearity and codirection test uses m_PlaneTol unless
// the host's default tolerance is named. Texts go to the user through
// showWarningMessage, diagnostic lines to the debugger output. Runs on the
// processing worker; nothing here opens the drawing: the curves are the
// run's own objects outside it.
#include "pipeline/CurveList.h"
#include "pipeline/DivData.h"

#include "host/Curves.h"
#include "host/DbObject.h"
#include "host/Entity.h"

#include "ge/Plane.h"
#include "ge/Point3d.h"
#include "ge/Vector3d.h"

#include <map>

// The answer of the plane functions when no plane could be derived.
inline constexpr int ResultNoPlane = 1000;

// Planes by the number of curves they hold, ascending; equal counts in the order found.
using MainMap = std::multimap<int, ge::Plane>;

// The plane of a curve; plane starts as the world XY plane and keeps it when
// no rule applies (1000). A line: the plane through its start with its own
// normal when that is perpendicular to it, else the plane holding the line
// that is closest to horizontal; a line shorter than 1e-6 or parallel to the
// world Z axis with a normal that is not perpendicular to it has none.
// Arcs, circles, ellipses: through the centre with their normal.
// Lightweight polylines, planar splines: their plane with its origin at the
// foot of the world origin. 2-D polylines: through the point at parameter 0
// with their normal. A non-planar spline or any other class: 1000. An object
// that is not an entity (null included) shows "PointerObject error #1111".
int getCurvePlane(const host::DbObject* object, ge::Plane& plane);

// The plane of a group (XY for an empty list: ResultOk). A group led by a
// curve that is not a line takes that curve's plane (ResultOk). A group led
// by a line takes the plane through it and the first curve, in list order,
// that is not collinear with it and lies wholly (both ends) on that plane;
// with none (or the line alone) the line's own plane, and 1000.
int getGroupPlane(CurveList& list, ge::Plane& plane);

// The start, end and middle points all lie on the plane (an object that is
// not a curve has them at the origin).
bool isCurveOnPlane(const host::DbObject* object, const ge::Plane& plane);
// getCurvePlane answers ResultOk and the curve lies on that plane.
bool hasValidPlane(const host::DbObject* object);

// The host's start and end point; a failure leaves the point as it was
// (with a debugger line). ResultOk.
int getCurveEndPoints(const host::Curve* curve, ge::Point3d& start, ge::Point3d& end);
// The point at the mean of the start and end parameters (the start point
// when they are equal); anything but a curve, or a failure, leaves the point
// as it was. ResultOk.
int getCurveMidPoint(const host::DbObject* object, ge::Point3d& point);

// Drops from the list each curve that the host calls non-planar or cannot
// place in a plane; block references and objects that are not entities
// ("PointerObject error #1101-1") stay. Each curve is asked at most once
// while it stays in the list. ResultOk, or 101 for an empty list.
int removeNonPlanarCurves(CurveList& list);

// Empties `to`, then moves every curve of `from` that lies on the plane to
// the end of `to`, keeping their order. ResultFailed for an empty `from`.
int moveCurvesOnPlane(CurveList& from, CurveList& to, const ge::Plane& plane);

// Takes the next group from the front of the list: the curves on the
// group plane of what remains after removeNonPlanarCurves, or, when that
// plane is not found or holds none of them, the first curve alone.
// ResultFailed (group empty) when nothing remains.
int takeNextPlaneGroup(CurveList& list, CurveList& group, ge::Plane& plane);

// The work plane: of the planes found by grouping a copy of the list, the
// one holding the most curves (among equals, the one found last). False
// (plane unchanged) when no curve gives a plane. Tests m_AbortFlag after
// each plane and throws AbortCode (nothing is kept). The list keeps its
// curves; it learns their points (see CurveList), so that the projection
// that follows reads none of them again.
bool chooseWorkPlane(CurveList& candidates, ge::Plane& workPlane);

// Brings the curves of candidates into the work plane, into `out` (emptied
// first): those already on it first, in order, then the other groups plane
// by plane, each curve replaced in its record by its orthogonal projection.
// A curve the host cannot project ("\ngetOrthoProjectedCurve Error: (%d)")
// leaves the run: it goes to neither list, its record stays in objects.
// Normals are aligned with the upward normal of their plane, and the work
// plane is turned to face up (z of its normal not negative). candidates ends
// empty. Tests m_AbortFlag per group and throws AbortCode.
void projectCurvesToWorkPlane(SourceRecordSet& objects, CurveList& candidates, ge::Plane& workPlane,
                              CurveList& out);

// Turns a line's, arc's or circle's normal to `normal` when it points
// elsewhere, the arc keeping its points (its angles mirrored). Other
// classes are left alone. ResultOk.
int alignCurveNormal(host::DbObject* object, const ge::Vector3d& normal);

// Moves the entity from the plane's coordinate system onto the world XY
// plane. A refused transform writes "\nTransform Error" (ResultFailed); an
// object that is not an entity shows "Error 402-50" (ResultFailed).
int transformToXY(host::DbObject* object, const ge::Plane& plane);
// transformToXY for each curve of the list, results ignored; what is known
// of the curves is forgotten.
int transformCurvesToXY(CurveList& list, const ge::Plane& plane);
// Moves the entity from the world XY plane into m_OutputPlane's coordinate
// system; an exception shows "Error #886-07". ResultOk.
int transformFromXY(host::DbObject* object);
