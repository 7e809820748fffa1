/*
 * Answers geometric questions about finished elements (bulge, outline, middle point, samples,
 * crossings) and thins lists of curve parameters. Sampling goes through pointAtParam, which hides
 * whether a drawing curve stands behind the element; getMidPoint makes that choice itself. Output
 * lists are treated differently: getClosedElementVertices clears its list, collectSplitPoints
 * replaces it but leaves it alone for an element without entries, and the samplers and
 * intersectElements append.
 */
#include "engine/ElementGeometry.h"

#include "engine/EngineMessages.h"
#include "engine/SourceCurve.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "ge/CurveCurveInt2d.h"
#include "pipeline/RunFlags.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Counter-clockwise angle from u to v, in [0, 2 pi).
double ccwAngle(const ge::Vector2d& u, const ge::Vector2d& v)
{
    double a = std::atan2(u.crossProduct(v), u.dotProduct(v));
    if (a < 0.0) a += 2.0 * std::numbers::pi;
    // A tiny negative angle such as -1e-17 plus 2 pi rounds to 2 pi itself, which the range leaves
    // out, so it becomes 0.
    if (a >= 2.0 * std::numbers::pi) a = 0.0;
    return a;
}

const ge::CircArc2d* asCircArc(const CVlcElement& e)
{
    if (!e.m_Curve || e.m_Curve->kind() != ge::CurveKind::CircArc) return nullptr;
    return static_cast<const ge::CircArc2d*>(e.m_Curve.get());
}

void sortFinite(ParamList& params)
{
    // NaN has no order and would upset both the sort and the gap tests that follow it.
    params.remove_if([](double p) { return !std::isfinite(p); });
    params.sort();
}

} // namespace

double getArcBulge(const CVlcElement& e)
{
    if (e.m_Type != ElementType::Arc) return 0.0;
    const ge::CircArc2d* arc = asCircArc(e);
    std::deque<ge::Point2d> ends;
    if (!arc || collectElementEndPoints(e, ends) != ResultOk || ends.size() != 2) return 0.0;
    const ge::Point2d c = arc->center();
    // The bulge is the tangent of a quarter of the sweep: a quarter circle gives about 0.414, a
    // half circle 1. The angle runs counter-clockwise from the first end to the second, so the
    // result is never negative.
    return std::tan(ccwAngle(ends[0] - c, ends[1] - c) * 0.25);
}

int getClosedElementVertices(const CVlcElement& e, BulgeVertexList& vertices)
{
    vertices.clear();
    if (e.m_Type == ElementType::Arc || e.m_Type == ElementType::Circle) {
        if (const ge::CircArc2d* arc = asCircArc(e)) {
            const ge::Point2d c = arc->center();
            const double r = arc->radius();
            // Two vertices of bulge 1 are two half circles, together the whole circle: centre (5,
            // 0) and radius 2 give (3, 0) and (7, 0).
            vertices.push_back(BulgeVertex{ge::Point2d(c.x - r, c.y), 1.0});
            vertices.push_back(BulgeVertex{ge::Point2d(c.x + r, c.y), 1.0});
        }
        return ResultOk;
    }
    // An open element also answers ResultOk, so the empty list, not the result, shows that there
    // is no outline.
    if (!isElementClosed(e)) return ResultOk;
    if (e.m_ParamEntries.empty()) {
        engineWarning(L"\nError 22-11-09");
        return ResultOk;
    }
    for (const ParamEntry& entry : e.m_ParamEntries)
        if (const ge::Point2d* p = divisionPointOf(e, entry)) vertices.push_back(BulgeVertex{*p, 0.0});
    return ResultOk;
}

int collectSplitPoints(const CVlcElement& e, std::deque<ge::Point2d>& points)
{
    if (e.m_ParamEntries.empty()) return ResultOk;
    std::deque<ge::Point2d> collected;
    for (const ParamEntry& entry : e.m_ParamEntries)
        if (const ge::Point2d* p = divisionPointOf(e, entry)) collected.push_back(*p);
    points = std::move(collected);
    return ResultOk;
}

bool intersectElements(const CVlcElement& a, const CVlcElement& b, ParamList& paramsA, ParamList& paramsB)
{
    if (a.m_Type == ElementType::Point) {
        engineWarning(L"Critical elemental error!");
        return false;
    }
    if (!a.m_Curve) return false;
    if (b.m_Type == ElementType::Point) {
        if (!b.m_Point) return false;
        ge::Status status = ge::Status::Ok;
        // No distance is tested: a point off the curve yields the parameter of the nearest curve
        // point and the answer true. paramsB gets nothing here, so the two lists pair up by
        // position for two curves but not for a point.
        const ge::Point2d closest = a.m_Curve->closestPointTo(*b.m_Point, nullptr, ge::defaultTol(), &status);
        const double param = a.m_Curve->paramOf(closest, ge::defaultTol(), &status);
        if (status == ge::Status::Failed) {
            engineWarning(kIntersectionErrorText);
            return false;
        }
        paramsA.push_back(param);
        return true;
    }
    if (!b.m_Curve) return false;
    const ge::CurveCurveInt2d intersection(*a.m_Curve, *b.m_Curve, ge::defaultTol());
    if (intersection.status() == ge::Status::Failed) {
        engineWarning(kIntersectionErrorText);
        return false;
    }
    if (intersection.numIntPoints() == 0) return false;
    for (int i = 0; i < intersection.numIntPoints(); ++i) {
        double pa = 0.0, pb = 0.0;
        intersection.getIntParams(i, pa, pb);
        paramsA.push_back(pa);
        paramsB.push_back(pb);
    }
    return true;
}

ge::Point2d getMidPoint(const CVlcElement& e)
{
    ge::Point2d result(0.0, 0.0);
    if (!e.m_Curve) return result;
    if (!e.m_Source) {
        const ge::Interval iv = getInterval(e);
        double param = (iv.lowerBound() + iv.upperBound()) * 0.5;
        // Spline parameters need not advance evenly with length, so the middle is found by walking
        // half the length; other types take the middle of the interval.
        if (e.m_Type == ElementType::Spline)
            param = e.m_Curve->paramAtLength(iv.lowerBound(), e.m_Length * 0.5, true, ge::defaultTol().equalPoint());
        return e.m_Curve->evalPoint(param);
    }
    const host::DbObject* source = sourceObject(e);
    double startParam = 0.0, endParam = 0.0;
    // The origin doubles as the answer on failure, so callers cannot tell it from a real middle
    // point at (0, 0).
    if (!sourceParams(source, startParam, endParam)) return result;
    if (e.m_Type == ElementType::Spline) {
        double length = 0.0, param = 0.0;
        ge::Point2d p;
        if (sourceDistAtParam(source, endParam, length) && sourceParamAtDist(source, length * 0.5, param)
            && sourcePointAtParam(source, param, p))
            result = p;
        return result;
    }
    ge::Point2d p;
    if (sourcePointAtParam(source, (startParam + endParam) * 0.5, p)) {
        result = p;
    } else {
        char line[160];
        std::snprintf(line, sizeof line, "\nMidPoint Error 2. StartParam: %f, EndParam: %f", startParam, endParam);
        engineDebugOutput(line);
    }
    return result;
}

int sampleElementByCount(const CVlcElement& e, int n, std::list<ge::Point2d>& points)
{
    const ge::Interval iv = getInterval(e);
    const double lower = iv.lowerBound();
    points.push_back(pointAtParam(e, lower));
    if (iv.length() > 0.0 && n >= 1) {
        const double step = iv.length() / n;
        // Interval [0, 10] and n = 4 give 0, 2.5, 5, 7.5 and 10: n + 1 points. The upper bound is
        // evaluated by itself, free of rounding in i * step, so a closed element repeats its start
        // point at the end.
        for (int i = 1; i < n; ++i) points.push_back(pointAtParam(e, lower + i * step));
    }
    points.push_back(pointAtParam(e, iv.upperBound()));
    return ResultOk;
}

int sampleElementByStep(const CVlcElement& e, double step, std::list<ge::Point2d>& points)
{
    double k = 1.0;
    // Rounds to a whole number of equal steps: length 10 and step 3 give k = 3 and a spacing of
    // 3.33.
    if (step > 0.0 && std::isfinite(step)) k = std::floor(e.m_Length / step + 0.5);
    if (!(k >= 1.0)) k = 1.0;
    std::set<double> params;
    computeDivisionParams(e, e.m_Length / k, params);
    for (double p : params) points.push_back(pointAtParam(e, p));
    return ResultOk;
}

double getArcHeight(const ge::Point2d& p0, const ge::Point2d& p1, const ge::Point2d& c)
{
    const double angle = ccwAngle(p0 - c, p1 - c);
    const double chord = p0.distanceTo(p1);
    const double r = p0.distanceTo(c);
    // Rounding can make the term slightly negative near a half circle.
    const double d = std::sqrt(std::max(0.0, r * r - chord * chord * 0.25));
    // Radius 5 and chord 8 give d = 3, so the height is 2 for the short arc and 8 for the long
    // one. The counter-clockwise turn from p0 to p1 decides which, so swapping the points changes
    // the answer.
    return angle <= std::numbers::pi ? r - d : 2.0 * r - (r - d);
}

int thinParamsByGap(const ge::Curve2d*, ParamList& params, double gap)
{
    if (params.empty()) return ResultFailed;
    sortFinite(params);
    if (params.empty()) return ResultFailed;
    auto prev = params.begin();
    auto next = std::next(prev);
    while (next != params.end()) {
        // With gap 0.1 the list 0, 0.05, 0.5, 0.95, 1 loses 0.05, then 0.95 in favour of the last
        // value, and 0, 0.5, 1 remain. After a predecessor goes, the last value is compared again
        // with the one before it. The two ends stay even when they are closer than gap.
        if (!(*next - *prev < gap)) {
            prev = next;
            ++next;
        } else if (std::next(next) != params.end()) {
            next = params.erase(next);
        } else if (prev != params.begin()) {
            // The last parameter stays; its too-close predecessor goes.
            prev = std::prev(params.erase(prev));
        } else {
            break; // only the two ends are left
        }
    }
    return ResultOk;
}

int thinParamsByLength(const ge::Curve2d* curve, ParamList& params, double minLength)
{
    if (params.empty() || !curve) return ResultFailed;
    sortFinite(params);
    if (params.empty()) return ResultFailed;
    const ge::Interval iv = curve->getInterval();
    const double length = curve->length(iv.lowerBound(), iv.upperBound(), m_ElementalTol.equalPoint());
    // Turns minLength into a parameter gap by the curve's average: interval length 2, curve length
    // 10 and minLength 1 give 0.2. Where the parameter advances unevenly, the true spacing
    // differs.
    const double gap = iv.length() / length * minLength;
    auto prev = params.begin();
    for (auto next = std::next(prev); next != params.end();) {
        if (*next - *prev < gap) {
            // The later of a close pair goes, so the first parameter stays but the last one may
            // not, unlike in thinParamsByGap.
            next = params.erase(next);
        } else {
            prev = next;
            ++next;
        }
    }
    return ResultOk;
}
