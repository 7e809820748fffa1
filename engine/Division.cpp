/*
 * Divides curves into points and fits lines and arcs through point sequences. approximateElement
 * runs the whole path: it evaluates the element's stored parameters, thins nearly straight
 * stretches and fits the rest in pairs and triples. Thinning comes first because fitting consumes
 * the points in order, and each point left over would add to the elements made. Division exists
 * twice, by host calls for drawing objects and by computeDivisionParams for elements.
 */
#include "engine/Division.h"

#include "engine/SourceCurve.h"
#include "engine/Tolerances.h"
#include "ge/LineSeg2d.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The collinear thinning shared by plain and tagged points.
template <class List, class PointOf>
void thinCollinear(List& list, double tolerance, PointOf pointOf)
{
    // Each removal gives the neighbours new chords, so passes repeat until one changes nothing.
    bool erased = true;
    while (erased && list.size() >= 3) {
        erased = false;
        auto a = list.begin();
        while (true) {
            auto b = std::next(a);
            if (b == list.end()) break;
            auto c = std::next(b);
            if (c == list.end()) break;
            const ge::Point2d& pb = pointOf(*b);
            const ge::LineSeg2d chord(pointOf(*a), pointOf(*c));
            if (chord.closestPointTo(pb, nullptr, ge::defaultTol()).distanceTo(pb) < tolerance) {
                list.erase(b);
                erased = true;
                // Continuing at c keeps it for this pass, so two neighbouring points never go in
                // the same pass. Five points 0 to 4 on a line lose 1 and 3 first, then 2.
                a = c;
            } else {
                a = b;
            }
        }
    }
}

void appendElement(ElementList& elements, std::vector<ge::Point2d> points)
{
    // The constructor chooses the kind by the number of points: two make a Line, three an Arc.
    elements.push_back(std::make_unique<CVlcElement>(points));
}

} // namespace

int getCurveDivisionParams(const host::DbObject* object, std::deque<double>& params)
{
    double startParam = 0.0, endParam = 0.0;
    // Returns before the clear, so params keeps its contents when the object has no parameters.
    if (!sourceParams(object, startParam, endParam)) return ResultOk;
    params.clear();
    params.push_back(startParam);
    double length = 0.0;
    if (sourceDistAtParam(object, endParam, length)) {
        double step = m_DivCurveLength;
        if (step > 0.0 && std::isfinite(step) && length / step > static_cast<double>(kMaxDivisionSteps))
            step = length / static_cast<double>(kMaxDivisionSteps);
        if (step > 0.0 && std::isfinite(step)) {
            std::size_t count = 0;
            // d stops short of the length: length 10 and step 4 give 4 and 8. The count also
            // bounds the loop when rounding would let one more step through.
            for (double d = step; d < length && count < kMaxDivisionSteps; d += step, ++count) {
                double param = 0.0;
                if (sourceParamAtDist(object, d, param)) params.push_back(param);
                if (d + step == d) break; // no progress
            }
        }
    }
    // An unknown closed state is not equal to true, so the curve is treated as open and gets its
    // end parameter.
    if (sourceIsClosed(object) != std::optional<bool>(true)) params.push_back(endParam);
    return ResultOk;
}

int getDivisionPoints(const CVlcElement& e, double step, std::map<double, ge::Point3d>& points)
{
    points.clear();
    std::set<double> params;
    computeDivisionParams(e, step, params);
    // The set is ascending, so the points follow the curve from its lower parameter upwards.
    for (double p : params) {
        const ge::Point2d q = pointAtParam(e, p);
        points.emplace(p, ge::Point3d(q.x, q.y, 0.0));
    }
    return ResultOk;
}

int removeCollinearPoints(std::list<ge::Point2d>& points, double tolerance)
{
    thinCollinear(points, tolerance, [](const ge::Point2d& p) -> const ge::Point2d& { return p; });
    return ResultOk;
}

int removeCollinearTaggedPoints(std::list<TaggedPoint>& points, double tolerance)
{
    thinCollinear(points, tolerance, [](const TaggedPoint& p) -> const ge::Point2d& { return p.point; });
    return ResultOk;
}

int approximatePointsByElements(const std::list<ge::Point2d>& pointList, ElementList& elements)
{
    const std::vector<ge::Point2d> points(pointList.begin(), pointList.end());
    const std::size_t n = points.size();
    std::size_t i = 0;
    while (i + 1 < n) {
        const ge::Point2d& p0 = points[i];
        const ge::Point2d& p1 = points[i + 1];
        if (i + 2 >= n) {
            appendElement(elements, {p0, p1});
            break;
        }
        const ge::Point2d& p2 = points[i + 2];
        const double d01 = p0.distanceTo(p1);
        const double d12 = p1.distanceTo(p2);
        // Distances 1 and 3 give 3, so only the first leg becomes a line and p1 starts the next
        // triple. If just one distance is zero the ratio is infinite and takes the same way.
        const double ratio = std::max(d01, d12) / std::min(d01, d12);
        if (ratio > 2.5) {
            appendElement(elements, {p0, p1});
            i += 1;
            continue;
        }
        const ge::LineSeg2d chord(p0, p2);
        const double h = chord.closestPointTo(p1, nullptr, ge::defaultTol()).distanceTo(p1);
        const double c = p0.distanceTo(p2);
        if (h <= m_SubFuzz) {
            appendElement(elements, {p0, p2});
        } else if (0.4 * c <= h) {
            appendElement(elements, {p1, p2});
            appendElement(elements, {p0, p1});
        } else if ((p0 - p1).crossProduct(p2 - p1) > 0.0) {
            // Clockwise points: the arc is built the other way round so that
            // every fitted arc runs counter-clockwise.
            appendElement(elements, {p2, p1, p0});
        } else {
            appendElement(elements, {p0, p1, p2});
        }
        // p2 ends this triple and starts the next, so the fitted pieces stay connected.
        i += 2;
    }
    return ResultOk;
}

int approximateElement(const CVlcElement& e, ElementList& elements)
{
    if (e.m_ParamEntries.empty() || !e.m_Curve) return ResultOk;
    std::list<ge::Point2d> points;
    for (const ParamEntry& entry : e.m_ParamEntries) points.push_back(e.m_Curve->evalPoint(entry.parameter));
    // With fewer than 3 points there is no middle point to remove.
    if (points.size() >= 3) removeCollinearPoints(points, 0.7 * m_MainFuzz);
    if (points.size() >= 2) approximatePointsByElements(points, elements);
    return ResultOk;
}
