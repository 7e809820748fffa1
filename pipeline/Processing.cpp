#include "pipeline/Processing.h"

#include "pipeline/BoundaryCoreRun.h"
#include "pipeline/CurveList.h"
#include "pipeline/DivData.h"
#include "pipeline/OutputLayer.h"
#include "pipeline/Planes.h"
#include "pipeline/RunFlags.h"

#include "engine/ConvexHull.h"
#include "engine/Division.h"
#include "engine/ElementFromCurve.h"
#include "engine/Islands.h"
#include "engine/PointGrid.h"
#include "engine/Tolerances.h"
#include "engine/WorkGroups.h"

#include "host/Curves.h"
#include "services/MessageService.h"
#include "services/SettingsData.h"
#include "win/DebugOutput.h"

#include <cmath>
#include <deque>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex g_hookLock;
ProcessingCoreHook g_coreHook;

void runCoreHook(CDivData& work)
{
    ProcessingCoreHook hook;
    {
        std::lock_guard lock(g_hookLock);
        hook = g_coreHook;
    }
    if (hook) hook(work);
}

bool isExactly(const host::DbObject* object, const host::ClassDesc* desc)
{
    return object && object->isA() == desc;
}

int splineMode()
{
    return m_CurrentSettings ? m_CurrentSettings->m_spline_mode : CSettingsData().m_spline_mode;
}

SourceCurveList objectPointers(const SourceRecordSet& objects)
{
    SourceCurveList list;
    for (const SourceRecord& record : objects) list.push_back(record.m_Object);
    return list;
}

// Replaces every drawing spline that crosses itself by its pieces between
// the crossings; each piece keeps the spline's source id.
void cutSelfIntersectingSplines(SourceRecordSet& objects)
{
    std::vector<SourceRecordSet::iterator> cut;
    std::vector<SourceRecord> pieces;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (!host::Spline::cast(it->m_Object)) continue;
        DrawingCurveList found;
        buildSplineElements(it->m_Object, found);
        if (found.empty()) continue;
        cut.push_back(it);
        for (auto& piece : found) pieces.push_back(SourceRecord{it->m_SourceId, piece.release()});
    }
    for (auto it : cut) {
        delete it->m_Object;
        objects.erase(it);
    }
    for (const SourceRecord& piece : pieces)
        if (!objects.insert(piece).second) delete piece.m_Object;
}

// Objects the engine cannot use leave the run: non-finite or without a
// plane of their own, or too short to matter. One walk: each object's fate
// is its own, and the tests write no debugger lines but the plane's, which
// keep their order.
void removeUnusableObjects(SourceRecordSet& objects)
{
    std::size_t closedArcs = 0;
    for (auto it = objects.begin(); it != objects.end();) {
        if (!hasFiniteGeometry(it->m_Object) || !hasValidPlane(it->m_Object) ||
            getCurveLength(it->m_Object) < MinCurveLength) {
            delete it->m_Object;
            it = objects.erase(it);
            continue;
        }
        const host::Arc* arc = host::Arc::cast(it->m_Object);
        if (arc && arc->isClosed()) ++closedArcs;
        ++it;
    }
    // After every plane line, as a walk of its own would write them.
    for (std::size_t i = 0; i < closedArcs; ++i) win::outputDebugString(L"\n--ARC IS CLOSED---");
}

// Arcs and circles first (their plane needs no partner), in reverse record
// order, then the other curves in record order.
CurveList candidateList(SourceRecordSet& objects)
{
    CurveList list;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (isExactly(it->m_Object, host::Arc::desc()) || isExactly(it->m_Object, host::Circle::desc()))
            list.push_front(it);
        else
            list.push_back(it);
    }
    return list;
}

// Elements left outside the core still link to the source list, which is
// about to be freed.
void dropSourceLinks(ElementList& elements)
{
    for (auto& e : elements) e->m_Source.reset();
}

// Of every group of nested or meeting loops only the largest stays.
void keepOuterLoops(CDivData& work)
{
    std::deque<ClosedLoopPosition> kept;
    if (detectIslands(work.m_ClosedLoops, kept) != ResultOk) return;
    for (ClosedLoopPosition pos : kept) work.m_KeptLoops.splice(work.m_KeptLoops.end(), work.m_ClosedLoops, pos);
    work.m_ClosedLoops.clear();
    work.m_ClosedLoops.splice(work.m_ClosedLoops.end(), work.m_KeptLoops);
}

// What an unwinding stage frees: everything the run built since collection.
void freeRunResults(CDivData& work) noexcept
{
    // The groups hold positions into the element lists: they go first.
    work.m_WorkGroups.clear();
    clearElementList(work.m_ConsumedElements);
    clearElementList(work.m_Elements);
    work.m_ClosedLoops.clear();
    work.m_KeptLoops.clear();
}

} // namespace

ProcessingCoreHook setProcessingCoreHook(ProcessingCoreHook hook)
{
    std::lock_guard lock(g_hookLock);
    return std::exchange(g_coreHook, std::move(hook));
}

bool hasFiniteGeometry(const host::DbObject* object)
{
    const host::Curve* curve = host::Curve::cast(object);
    if (!curve) return false;
    // Checked as they are read: no list of the values for every curve.
    bool any = false, finite = true;
    const auto addValue = [&](double v) {
        any = true;
        finite = finite && std::isfinite(v);
    };
    const auto addPoint = [&](const ge::Point3d& p) {
        addValue(p.x);
        addValue(p.y);
        addValue(p.z);
    };
    const auto addVector = [&](const ge::Vector3d& v) {
        addValue(v.x);
        addValue(v.y);
        addValue(v.z);
    };
    ge::Point3d p;
    if (curve->getStartPoint(p) == host::eOk) addPoint(p);
    if (curve->getEndPoint(p) == host::eOk) addPoint(p);
    if (isExactly(object, host::Arc::desc())) {
        const auto* arc = static_cast<const host::Arc*>(object);
        addValue(arc->startAngle());
        addValue(arc->endAngle());
        addValue(arc->radius());
        addPoint(arc->center());
    } else if (isExactly(object, host::Circle::desc())) {
        const auto* circle = static_cast<const host::Circle*>(object);
        addValue(circle->radius());
        addPoint(circle->center());
    } else if (isExactly(object, host::Ellipse::desc())) {
        const auto* ellipse = static_cast<const host::Ellipse*>(object);
        addVector(ellipse->minorAxis());
        addVector(ellipse->majorAxis());
        addPoint(ellipse->center());
    } else if (isExactly(object, host::Spline::desc())) {
        const auto* spline = static_cast<const host::Spline*>(object);
        int degree = 0;
        bool rational = false, closed = false, periodic = false;
        std::vector<ge::Point3d> controlPoints;
        std::vector<double> knots, weights;
        double controlPtTol = 0.0, knotTol = 0.0;
        if (!spline->isNull() && spline->getNurbsData(degree, rational, closed, periodic, controlPoints, knots, weights,
                                                      controlPtTol, knotTol) == host::eOk) {
            for (const ge::Point3d& c : controlPoints) addPoint(c);
            for (double v : knots) addValue(v);
            for (double v : weights) addValue(v);
        }
    }
    return any && finite;
}

double getCurveLength(const host::DbObject* object)
{
    const host::Curve* curve = host::Curve::cast(object);
    if (!curve) return 0.0;
    double endParam = 0.0, length = 0.0;
    if (curve->getEndParam(endParam) != host::eOk) return 0.0;
    if (curve->getDistAtParam(endParam, length) != host::eOk) return 0.0;
    return length;
}

void buildElementsFromCurves(SourceCurveList& sources, ElementList& elements)
{
    const int mode = splineMode();
    for (auto p = sources.begin(); p != sources.end(); ++p) {
        const host::DbObject* object = *p;
        if (isExactly(object, host::Spline::desc()) && mode != 1) {
            const auto* spline = static_cast<const host::Spline*>(object);
            std::deque<double> params;
            getCurveDivisionParams(object, params);
            if (!params.empty() && spline->isClosed()) params.push_back(params.front());
            std::list<ge::Point2d> points;
            for (double t : params) {
                ge::Point3d q;
                if (spline->getPointAtParam(t, q) == host::eOk) points.emplace_back(q.x, q.y);
            }
            if (points.size() >= 3) removeCollinearPoints(points, 0.7 * m_MainFuzz);
            if (points.size() >= 2) approximatePointsByElements(points, elements);
            continue;
        }
        auto element = std::make_unique<CVlcElement>(SourcePosition(p));
        if (hasGeometry(*element)) elements.push_back(std::move(element));
    }
}

int CDivData::processObjects()
{
    if (m_Objects.empty()) return ResultFailed;

    CurveList candidates;          // L
    CurveList onPlane;             // R
    SourceCurveList sourceCurves;  // element source links point into it
    try {
        clearConvexHullRegistry();
        clearGridPointMap();

        // The spline cut below measures with the working tolerances: derive
        // them for this run first, so that it never sees an earlier run's
        // values or zeros. Silent: the derivation over the projected curves warns.
        {
            ToleranceResult early;
            deriveTolerances(early, objectPointers(m_Objects));
        }
        cutSelfIntersectingSplines(m_Objects);
        removeUnusableObjects(m_Objects);
        // The layer exists before any curve is grouped.
        chooseOutputLayer(*this);
        candidates = candidateList(m_Objects);

        try {
            ge::Plane workPlane;
            if (!chooseWorkPlane(candidates, workPlane)) {
                candidates.clear();
                resetLists();
                return ResultFailed;
            }
            projectCurvesToWorkPlane(m_Objects, candidates, workPlane, onPlane);
            m_OutputPlane = workPlane;
            m_WorkPlane = workPlane;
            transformCurvesToXY(onPlane, workPlane);
            for (const CurvePosition& position : onPlane.positions()) sourceCurves.push_back(position->m_Object);
            onPlane.clear();

            deriveTolerances(m_ToleranceResult, sourceCurves);
            if (getToleranceStatus(m_ToleranceResult) == static_cast<std::uint32_t>(ResultFailed))
                showWarningMessage(L"Critical FUZZ error.");

            try {
                buildElementsFromCurves(sourceCurves, m_Elements);
                m_ClosedLoops.clear();
                buildEndPointTree(m_Elements, m_WorkGroups);
                while (!m_WorkGroups.empty()) {
                    const std::size_t before = m_WorkGroups.size();
                    runCoreHook(*this);
                    runBoundaryCore(*this);
                    // One call drains every group; a call that took none would repeat forever.
                    if (m_WorkGroups.size() >= before) break;
                }
                dropSourceLinks(m_Elements);
                dropSourceLinks(m_ConsumedElements);
                sourceCurves.clear();
                throwIfAborted();
            } catch (int) {
                // Loops made before the cancel point at the elements freed here.
                m_ClosedLoops.clear();
                m_WorkGroups.clear();
                clearElementList(m_ConsumedElements);
                clearElementList(m_Elements);
                throw;
            }
            m_Elements.splice(m_Elements.end(), m_ConsumedElements);

            if (!m_ClosedLoops.empty()) {
                try {
                    keepOuterLoops(*this);
                } catch (int) {
                    m_ClosedLoops.clear();
                    m_KeptLoops.clear();
                    throw;
                }
            }
            if (!m_ClosedLoops.empty()) m_StageFlag = 2;
        } catch (int) {
            candidates.clear();
            onPlane.clear();
            sourceCurves.clear();
            resetLists();
            win::outputDebugString(L"\nTHROW 2\n");
            return ResultOk;
        }
        resetLists();
        return ResultOk;
    } catch (...) {
        // A host or library failure no step caught: free what a cancel frees,
        // and tell the user once. m_StageFlag stays as it was.
        candidates.clear();
        onPlane.clear();
        freeRunResults(*this);
        sourceCurves.clear();
        resetLists();
        try {
            showWarningMessage(ProcessingErrorText);
        } catch (...) {
        }
        return ResultFailed;
    }
}
