#pragma once
// The processing stage: from the collected objects to the run's outer loops.
// CDivData::processObjects (declared with the work object) drops the
// objects the engine cannot use, chooses the output layer and the work
// plane, brings every curve into that plane and maps it onto z = 0, derives
// the working tolerances, builds and groups the elements, runs the engine
// core and the island pass, and raises m_StageFlag to 2 when loops remain.
//
// It answers ResultFailed when nothing was collected, when no work plane
// exists (for example only collinear lines; the collected objects are then
// deleted), and after an exception other than AbortCode (everything of the
// run freed, the warning ProcessingErrorText shown). A cancel (AbortCode)
// frees the elements and loops, deletes the collected objects, writes
// "\nTHROW 2\n" to the debugger output and answers ResultOk with
// m_StageFlag left at 1. Runs on the processing worker; takes the document
// lock only through the layer and host helpers it calls.
#include "engine/ElementList.h"
#include "engine/SourceCurveList.h"

#include <functional>

class CDivData;

namespace host {
class DbObject;
}

// The warning shown when an exception other than AbortCode ends the stage.
inline constexpr const wchar_t* ProcessingErrorText = L"Processing Error #1200";
// Curves shorter than this are left out of the run (one of exactly this length stays).
inline constexpr double MinCurveLength = 1e-5;

// False for an object that is not a drawing curve. Otherwise true when the
// numbers that define it are all finite and there is at least one: start
// and end point; an arc's angles, radius and centre; a circle's radius and
// centre; an ellipse's axes and centre; a spline's control points, knots
// and weights (when it has NURBS data). Arc, circle, ellipse and spline by
// exact class; a derived class gives its start and end point only.
bool hasFiniteGeometry(const host::DbObject* object);

// The host's distance at the curve's end parameter; 0 for an object that
// is not a drawing curve or when the host cannot answer.
double getCurveLength(const host::DbObject* object);

// Appends the elements of each curve of sources, in order. A drawing spline
// (exact class) in accelerated spline mode (m_spline_mode 1) gives one
// Spline element; in standard mode the lines and arcs fitted through its
// points at its division parameters (the first one repeated at the end for
// a closed spline), thinned with 0.7 x m_MainFuzz. Any other object gives
// the element built from it. An element without geometry is destroyed at
// once (its warning has been shown). Elements link to their curve by its
// position in sources; the list itself is not changed.
void buildElementsFromCurves(SourceCurveList& sources, ElementList& elements);

// Test seam: called on the processing worker before each call of the
// engine core (a test may raise m_AbortFlag there). Answers the previous one.
using ProcessingCoreHook = std::function<void(CDivData&)>;
ProcessingCoreHook setProcessingCoreHook(ProcessingCoreHook hook);
