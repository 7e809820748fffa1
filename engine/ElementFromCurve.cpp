/*
 * Turns drawing objects into plane elements. The constructor tests the object's class, takes x and
 * y of its geometry and settles on a type with a curve or a point; the branches then meet in one
 * tail that takes the id, measures, divides splines and ellipses and sets the box. A converter
 * that answers null leaves the element without geometry, not invalid. buildSplineElements stands
 * apart: it makes no element but cuts a drawing spline into new drawing curves where it crosses
 * itself.
 */
#include "engine/ElementFromCurve.h"

#include "engine/Element.h"
#include "engine/ElementGeometry.h"
#include "engine/ElementSplit.h"
#include "engine/EngineMessages.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "ge/CurveCurveInt2d.h"
#include "ge/LineSeg2d.h"
#include "host/Curves.h"
#include "host/Entities.h"
#include "pipeline/RunFlags.h"

#include <cmath>

namespace {

bool finiteValue(double v) { return std::isfinite(v); }
bool finite2d(const ge::Point3d& p) { return finiteValue(p.x) && finiteValue(p.y); }

// Matches the class itself, not derived ones: an object of a class derived from host::Arc passes
// by the Arc branch. A null object matches nothing.
bool isExactly(const host::DbObject* object, const host::ClassDesc* desc)
{
    return object && object->isA() == desc;
}

} // namespace

CVlcElement::CVlcElement(SourcePosition source) : m_Source(source)
{
    m_Invalid = 0;
    const host::DbObject* object = *source;
    const host::Curve* curve = host::Curve::cast(object);
    // For an object that is neither a curve nor a point entity m_Invalid stays 0, so the element
    // takes an id although it holds no geometry. hasGeometry tells such an element, m_Id and
    // m_Invalid do not.
    if (!curve) {
        if (isExactly(object, host::PointEntity::desc())) {
            const ge::Point3d p = static_cast<const host::PointEntity*>(object)->position();
            if (finite2d(p)) {
                m_Type = ElementType::Point;
                m_Point = std::make_unique<ge::Point2d>(p.convert2d());
            } else {
                m_Invalid = 1;
            }
        }
    } else {
        double startParam = 0.0, endParam = 0.0;
        curve->getStartParam(startParam);
        curve->getEndParam(endParam);
        // Arc, Spline and Ellipse curves get this interval below, so that a parameter means the
        // same place on the plane curve and on the linked drawing curve.
        const ge::Interval interval(startParam, endParam, 1e-12);
        ge::Point3d start, end;
        const bool havePoints = curve->getStartPoint(start) == host::eOk && curve->getEndPoint(end) == host::eOk;
        if (!havePoints || !finite2d(start) || !finite2d(end)) m_Invalid = 1;
        const bool valid = !m_Invalid;

        double length = 0.0;
        const bool measured = curve->getDistAtParam(endParam, length) == host::eOk;
        // Comes before the class tests, so a curve of any class no longer than m_SubFuzz becomes a
        // Point at its start. The measured flag matters: length starts at 0.0, and a curve whose
        // length cannot be read would otherwise pass for a tiny one.
        if (measured && length <= m_SubFuzz) {
            if (valid) {
                m_Type = ElementType::Point;
                m_Point = std::make_unique<ge::Point2d>(start.convert2d());
            }
        } else if (isExactly(object, host::Line::desc())) {
            if (valid) {
                m_Type = ElementType::Line;
                m_Curve = std::make_unique<ge::LineSeg2d>(start.convert2d(), end.convert2d());
                // The line's ends come from its plane segment from now on.
                m_Source.reset();
            }
        } else if (isExactly(object, host::Arc::desc())) {
            const auto* arc = static_cast<const host::Arc*>(object);
            const ge::Point3d c = arc->center();
            if (!finiteValue(arc->startAngle()) || !finiteValue(arc->endAngle()) || !finiteValue(arc->radius()) || !finite2d(c))
                m_Invalid = 1;
            if (!m_Invalid) {
                auto plane = std::make_unique<ge::CircArc2d>(c.convert2d(), arc->radius(), arc->startAngle(),
                                                             arc->endAngle());
                plane->setInterval(interval);
                m_Type = ElementType::Arc;
                m_Curve = std::move(plane);
            }
        } else if (isExactly(object, host::Circle::desc())) {
            const auto* circle = static_cast<const host::Circle*>(object);
            const ge::Point3d c = circle->center();
            if (!finiteValue(circle->radius()) || !finite2d(c)) m_Invalid = 1;
            if (!m_Invalid) {
                m_Type = ElementType::Circle;
                m_Curve = std::make_unique<ge::CircArc2d>(c.convert2d(), circle->radius());
            }
        } else if (isExactly(object, host::Spline::desc())) {
            if (valid) {
                if (isStraightSpline(*curve)) {
                    m_Type = ElementType::Line;
                    m_Curve = std::make_unique<ge::LineSeg2d>(start.convert2d(), end.convert2d());
                    m_Source.reset();
                } else if (auto nurbs = convertSplineToNurbs(*static_cast<const host::Spline*>(object))) {
                    nurbs->setInterval(interval);
                    m_Type = ElementType::Spline;
                    m_Curve = std::move(nurbs);
                } else {
                    // The converter has given its own warning by now, so a failed spline shows
                    // two. The element goes on with a null curve, type Line and a fresh id.
                    engineWarning(L"Error 33-456");
                }
            }
        } else if (isExactly(object, host::Ellipse::desc())) {
            const auto* ellipse = static_cast<const host::Ellipse*>(object);
            const ge::Vector3d minor = ellipse->minorAxis();
            const ge::Vector3d major = ellipse->majorAxis();
            const ge::Point3d c = ellipse->center();
            if (!finiteValue(minor.x) || !finiteValue(minor.y) || !finiteValue(major.x) || !finiteValue(major.y) || !finite2d(c))
                m_Invalid = 1;
            if (!m_Invalid) {
                if (auto plane = convertEllipse(*ellipse)) {
                    plane->setInterval(interval);
                    m_Type = ElementType::Ellipse;
                    m_Curve = std::move(plane);
                } else {
                    engineWarning(L"Error 33-456");
                }
            }
        }
    }
    // Leaving here takes no number from the shared counter; length, entries and box stay at zero
    // too.
    if (m_Invalid) return;

    m_Id = takeElementId();
    const CurveMeasure measure = measureCurve(m_Curve.get());
    m_Length = measure.length;
    m_ParamTolerance = measure.paramTolerance;
    if (m_Curve && (m_Type == ElementType::Spline || m_Type == ElementType::Ellipse)) {
        std::set<double> params;
        computeDivisionParams(*this, 3.0 * m_MainFuzz, params);
        // Thins the ellipse's points where the curve is nearly flat; a spline keeps its full set.
        // Fewer than 3 parameters hold no triple to test.
        if (m_Type == ElementType::Ellipse && params.size() >= 3) removeCollinearParams(*this, params);
        buildDivisionIndex(*this, params);
    }
    // Comes last because the box of a Spline or Ellipse is read from the division index built just
    // above.
    computeElementBounds(*this);
}

// Compares points along the curve with the chord in x and y, so a spline that bends in z alone
// counts as straight. When the length or the ends cannot be read the answer is false, which keeps
// the spline a spline.
bool isStraightSpline(const host::Curve& curve)
{
    if (curve.isClosed()) return false;
    double endParam = 0.0, length = 0.0;
    if (curve.getEndParam(endParam) != host::eOk || curve.getDistAtParam(endParam, length) != host::eOk) return false;
    ge::Point3d start, end;
    if (curve.getStartPoint(start) != host::eOk || curve.getEndPoint(end) != host::eOk) return false;
    double step = m_DivCurveLength;
    // Written as a negation so that NaN is turned away along with zero, negative and infinite
    // steps.
    if (!(step > 0.0 && std::isfinite(step))) return false;
    const double reach = 0.9 * length;
    // A tiny step on a long curve: widen it so that the walk stays bounded.
    if (reach / step > static_cast<double>(kMaxDivisionSteps)) step = reach / static_cast<double>(kMaxDivisionSteps);
    const ge::LineSeg2d chord(start.convert2d(), end.convert2d());
    std::size_t count = 0;
    // With length 10 and step 2, reach is 9 and the points at 2, 4, 6 and 8 are tested. With
    // length 1 and step 1, reach is 0.9, the body does not run and the answer is true.
    for (double d = step; d < reach && count < kMaxDivisionSteps; d += step, ++count) {
        double param = 0.0;
        ge::Point3d p;
        if (curve.getParamAtDist(d, param) == host::eOk && curve.getPointAtParam(param, p) == host::eOk) {
            const ge::Point2d q = p.convert2d();
            // The chord is a segment, so a spline that stays on its line but overshoots an end by
            // more than m_SubFuzz is not straight either.
            if (chord.closestPointTo(q, nullptr, ge::defaultTol()).distanceTo(q) > m_SubFuzz) return false;
        }
        if (d + step == d) break; // no progress
    }
    return true;
}

std::unique_ptr<ge::NurbCurve2d> convertSplineToNurbs(const host::Spline& spline)
{
    if (spline.isNull()) {
        engineWarning(L"Error 33-488");
        return nullptr;
    }
    int degree = 0;
    bool rational = false, closed = false, periodic = false;
    std::vector<ge::Point3d> controlPoints;
    std::vector<double> knots, weights;
    double controlPtTol = 0.0, knotTol = 0.0;
    if (spline.getNurbsData(degree, rational, closed, periodic, controlPoints, knots, weights, controlPtTol,
                            knotTol) != host::eOk) {
        engineWarning(L"Error 33-477");
        return nullptr;
    }
    std::vector<ge::Point2d> plane;
    plane.reserve(controlPoints.size());
    for (const ge::Point3d& p : controlPoints) plane.push_back(p.convert2d());
    const ge::KnotVector knotVector(knots, 1e-9);
    std::unique_ptr<ge::NurbCurve2d> curve;
    if (rational)
        curve = std::make_unique<ge::NurbCurve2d>(degree, knotVector, plane, weights, periodic);
    else
        curve = std::make_unique<ge::NurbCurve2d>(degree, knotVector, plane, periodic);
    // Data that makes no curve is as unreadable as data that cannot be read.
    if (!curve->isValid()) {
        engineWarning(L"Error 33-477");
        return nullptr;
    }
    if (closed) curve->makeClosed();
    return curve;
}

std::unique_ptr<ge::EllipArc2d> convertEllipse(const host::Ellipse& ellipse)
{
    const ge::Point3d c = ellipse.center();
    const ge::Vector3d major = ellipse.majorAxis();
    const ge::Vector3d minor = ellipse.minorAxis();
    // The plane arc's parameter is the eccentric angle, as the drawing
    // ellipse's parameter is.
    auto arc = std::make_unique<ge::EllipArc2d>(c.convert2d(), ge::Vector2d(major.x, major.y),
                                                ge::Vector2d(minor.x, minor.y), major.length(), minor.length(),
                                                ellipse.startParam(), ellipse.sweepEnd());
    // Gives no warning, unlike the spline converter: reporting the null is left to the caller.
    if (!arc->isValid()) return nullptr;
    return arc;
}

int buildSplineElements(const host::DbObject* object, DrawingCurveList& pieces)
{
    // isKindOf lets derived spline classes in, where the constructor asks for the exact class.
    if (!object || !object->isKindOf(host::Spline::desc())) return ResultOk;
    const auto* spline = static_cast<const host::Spline*>(object);
    std::unique_ptr<ge::NurbCurve2d> nurbs = convertSplineToNurbs(*spline);
    if (!nurbs) {
        engineDebugOutput("\n*** Null NURBS! ***");
        return ResultOk;
    }
    const std::unique_ptr<ge::Curve2d> copy = nurbs->copy();
    const ge::CurveCurveInt2d intersection(*nurbs, *copy, ge::defaultTol());
    if (intersection.status() == ge::Status::Failed) engineWarning(kIntersectionErrorText); // kept whole
    if (intersection.numIntPoints() == 0) return ResultOk;
    ParamList params;
    for (int i = 0; i < intersection.numIntPoints(); ++i) {
        double p1 = 0.0, p2 = 0.0;
        intersection.getIntParams(i, p1, p2);
        // One crossing lies on the curve at two parameters, and the cut is needed at both: a
        // spline that meets itself at 0.3 and 0.7 puts both in the list, and its loop is the piece
        // between them.
        params.push_back(p1);
        params.push_back(p2);
    }
    // Sorts and merges first, since the same place may be listed more than once and cuts closer
    // than the tolerance would leave slivers. The parameters come from the NURBS but cut the
    // drawing spline, so the two must share one parametrization.
    thinParamsByGap(nurbs.get(), params, measureCurve(nurbs.get()).paramTolerance);
    // A failed split appends nothing: the spline is then used whole.
    if (splitSourceCurve(const_cast<host::DbObject*>(object), params, pieces) != ResultOk) return ResultOk;
    return ResultOk;
}
