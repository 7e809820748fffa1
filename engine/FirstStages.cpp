/*
 * Reduces the working list of an engine run to a simpler set of elements through stages that run
 * in a fixed order and change the list in place. Small elements are turned into Points, Points
 * near other ends are dropped, flat arcs become Lines, and open curves are cut near their leftmost
 * point. Stages that make new elements collect them in a side list and splice it onto the end
 * after the walk, so a walk never meets its own results. Loops that poll m_AbortFlag throw
 * AbortCode as an int, which passes up through runFirstStages.
 */
#include "engine/FirstStages.h"

#include "engine/ElementGeometry.h"
#include "engine/ElementSplit.h"
#include "engine/Intersections.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "ge/LineSeg2d.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Null both for an element without a curve and for a curve that is not a circular arc. The element
// still owns the result, so it must not be used after the element is erased or replaced.
const ge::CircArc2d* circleOf(const CVlcElement& e)
{
    return dynamic_cast<const ge::CircArc2d*>(e.m_Curve.get());
}

// The ends of a curve element; false when they cannot be had.
bool startAndEnd(const CVlcElement& e, ge::Point2d& start, ge::Point2d& end)
{
    std::deque<ge::Point2d> ends;
    const int status = collectElementEndPoints(e, ends);
    if (status != ResultOk || ends.size() < 2) return false;
    start = ends.front();
    end = ends.back();
    return true;
}

void smallArcPoints(const CVlcElement& e, SmallElementPoints& points)
{
    const ge::CircArc2d* arc = circleOf(e);
    if (e.m_Length <= m_SubFuzz || (arc != nullptr && arc->radius() <= m_SubFuzz)) {
        points.push_back(getMidPoint(e));
        return;
    }
    ge::Point2d start, end;
    if (!startAndEnd(e, start, end)) return;
    // The middle of an arc is equally far from both ends, so one distance decides. A quarter
    // circle of radius 1 has its middle about 0.77 from either end.
    const ge::Point2d mid = getMidPoint(e);
    if (mid.distanceTo(end) <= m_MainFuzz) {
        points.push_back(mid);
        points.push_back(start);
        points.push_back(end);
    }
}

void smallCirclePoints(const CVlcElement& e, SmallElementPoints& points)
{
    const ge::CircArc2d* circle = circleOf(e);
    if (circle == nullptr) return;
    if (circle->radius() <= m_ElementalFuzz) {
        points.push_back(circle->center());
        return;
    }
    // The chord between neighbouring quarter points.
    if (circle->radius() * std::sqrt(2.0) > m_MainFuzz) return;
    // Four steps append five points, the fifth at the upper bound; dropping it leaves the four
    // quarter points.
    static_cast<void>(sampleElementByCount(e, 4, points));
    // The upper bound repeats the lower one on a full circle.
    if (!points.empty()) points.pop_back();
}

void smallCurvePoints(const CVlcElement& e, SmallElementPoints& points)
{
    if (e.m_Length <= m_ElementalFuzz) {
        points.push_back(getMidPoint(e));
        return;
    }
    // A closed curve encloses something only when its length gives room.
    const double length = isElementClosed(e) ? 0.2 * e.m_Length : e.m_Length;
    // With the factor 0.2, a closed curve up to five times m_MainFuzz long is still replaced,
    // while an open one must not exceed m_MainFuzz itself.
    if (length > m_MainFuzz) return;
    if (e.m_Curve == nullptr) return;
    static_cast<void>(sampleElementByStep(e, 0.5 * m_MainFuzz, points));
}

// Distance from p to the vertical segment x = x0, y0 <= y <= y1.
double distanceToLeftSide(const ge::Point2d& p, double x0, double y0, double y1)
{
    // For x0 = 0, y0 = 0, y1 = 5, the point (3, 9) gives dx 3 and dy 4, so 5; the point (3, 2)
    // lies level with the side and gives 3.
    const double dx = p.x - x0;
    double dy = 0.0;
    if (p.y < y0) dy = y0 - p.y;
    else if (p.y > y1) dy = p.y - y1;
    return std::hypot(dx, dy);
}

bool splitAt(const CVlcElement& e, double param, ElementList& pieces)
{
    if (e.m_Curve == nullptr) return false;
    // splitElement alters the parameter list it is given, so it gets a local one. With a single
    // parameter it refuses closed elements.
    ParamList params{param};
    return splitElement(e, params, pieces) == ResultOk;
}

// Appends the side list, cleaned, to the end of the working list.
void appendSideList(ElementList& list, ElementList& side)
{
    if (side.empty()) return;
    static_cast<void>(removeInvalidElements(side));
    list.splice(list.end(), side);
}

} // namespace

int getSmallElementPoints(const CVlcElement& e, SmallElementPoints& points)
{
    // Needed because callers reuse one list for many elements and the sampling helpers append.
    points.clear();
    switch (e.m_Type) {
    case ElementType::Arc:
        smallArcPoints(e, points);
        break;
    case ElementType::Circle:
        smallCirclePoints(e, points);
        break;
    case ElementType::Point:
        if (e.m_Point != nullptr) points.push_back(*e.m_Point);
        break;
    case ElementType::Line:
    case ElementType::Spline:
    case ElementType::Ellipse:
        smallCurvePoints(e, points);
        break;
    }
    return ResultOk;
}

std::uint64_t replaceSmallElementsByPoints(ElementList& list)
{
    ElementList side;
    std::uint64_t count = 0;
    SmallElementPoints points;
    for (auto it = list.begin(); it != list.end();) {
        // A Point element yields its own position, so it too is erased, remade at the end of the
        // list and included in the count.
        getSmallElementPoints(**it, points);
        if (points.empty()) {
            ++it;
        } else {
            it = list.erase(it);
            for (const ge::Point2d& p : points) {
                side.push_back(std::make_unique<CVlcElement>(p));
                ++count;
            }
        }
        if (m_AbortFlag.load() != 0) {
            clearElementList(side);
            clearElementList(list);
            throw static_cast<int>(AbortCode);
        }
    }
    appendSideList(list, side);
    return count;
}

void collectCoincidentEnds(ElementList& list, double radius, ReportedEnds& reported)
{
    ElementList side;
    // Putting Points last lets the curve ends query first and mark the Points near them. In the
    // other order a Point would mark the curve end and stay unmarked itself.
    static_cast<void>(moveElementsOfType(list, ElementType::Point, side));
    list.splice(list.end(), side);

    EndSet ends;
    for (auto it = list.begin(); it != list.end(); ++it) {
        const CVlcElement& e = **it;
        if (e.m_Type == ElementType::Circle) continue;
        if (e.m_Type == ElementType::Point) {
            if (e.m_Point != nullptr) ends.push_back(EndEntry{*e.m_Point, EndRecord{it, kPointEnd, false}});
            continue;
        }
        ge::Point2d start, end;
        if (!startAndEnd(e, start, end)) continue;
        ends.push_back(EndEntry{start, EndRecord{it, kStartEnd, false}});
        ends.push_back(EndEntry{end, EndRecord{it, kEndEnd, false}});
    }
    if (ends.empty()) return;

    {
        BasicPointGrid<EndRecord> grid(ends);
        BasicPointGrid<EndRecord>::Result found;
        for (EndEntry& entry : ends) {
            if (!entry.payload.marked) {
                // A marked end makes no query, so of several coinciding Points the first marks the
                // others and survives. Ends of the same element never mark each other, which
                // matters for closed or very short curves.
                grid.queryPoint(entry.point, radius, found);
                for (EndEntry* other : found)
                    if (other->payload.element != entry.payload.element) other->payload.marked = true;
            }
            if (m_AbortFlag.load() != 0) throw static_cast<int>(AbortCode);
        }
    }
    for (const EndEntry& entry : ends)
        if (entry.payload.marked) reported.insert({entry.payload.element, entry.payload.kind});
}

int removePointsAtEnds(ElementList& list)
{
    try {
        ReportedEnds reported;
        collectCoincidentEnds(list, 3.0 * m_ElementalFuzz, reported);
        // The set orders its entries by ids read through the stored positions, so nothing may be
        // inserted or looked up in it once an element has been erased.
        for (const auto& [element, kind] : reported) {
            // A Point element has one end, so it is reported at most once.
            if ((*element)->m_Type == ElementType::Point) list.erase(element);
            if (m_AbortFlag.load() != 0) throw static_cast<int>(AbortCode);
        }
    } catch (int) {
        clearElementList(list);
        throw;
    }
    return ResultOk;
}

int straightenFlatArcs(ElementList& list)
{
    for (auto& entry : list) {
        if (entry->m_Type != ElementType::Arc || entry->m_Curve == nullptr) continue;
        const ge::Interval range = getInterval(*entry);
        const ge::Curve2d& curve = *entry->m_Curve;
        const ge::Point2d s = curve.evalPoint(range.lowerBound());
        const ge::Point2d t = curve.evalPoint(range.upperBound());
        const ge::Point2d m = curve.evalPoint((range.lowerBound() + range.upperBound()) * 0.5);
        // The distance is taken to the segment, not to its infinite line. A nearly full circle has
        // an almost empty chord, so its middle lies about a diameter away and the arc stays.
        const ge::Point2d c = ge::LineSeg2d(s, t).closestPointTo(m);
        if (c.distanceTo(m) <= m_SubFuzz) entry = std::make_unique<CVlcElement>(std::vector<ge::Point2d>{s, t});
    }
    return ResultOk;
}

bool splitAtLeftmostPoint(const CVlcElement& e, ElementList& pieces)
{
    switch (e.m_Type) {
    case ElementType::Line:
    case ElementType::Circle:
    case ElementType::Point:
        return false;
    case ElementType::Arc: {
        const ge::CircArc2d* arc = circleOf(e);
        if (arc == nullptr) return false;
        // With centre (5, 2) and radius 3 this is (2, 2). If the arc does not pass through it, the
        // leftmost point is one of the ends and no cut is needed.
        const ge::Point2d q(arc->center().x - arc->radius(), arc->center().y);
        if (!arc->isOn(q, m_ElementalTol)) return false;
        const double p = arc->paramOf(q, m_ElementalTol);
        if (!isInteriorParam(e, p)) return false;
        return splitAt(e, p, pieces);
    }
    default: {
        if (isElementClosed(e)) return false;
        const auto& division = e.m_DivisionIndex.points();
        if (division.empty()) return false;
        const double x0 = e.m_MinCorner.x;
        const double y0 = e.m_MinCorner.y;
        const double y1 = e.m_MaxCorner.y;
        const DivisionPoint* nearest = nullptr;
        double best = std::numeric_limits<double>::infinity();
        for (const DivisionPoint& d : division) {
            const double dist = distanceToLeftSide(d.point, x0, y0, y1);
            // The first division point is always taken, so nearest is set after the loop; on equal
            // distances the earlier point stays.
            if (nearest == nullptr || dist < best) {
                best = dist;
                nearest = &d;
            }
        }
        if (nearest->entry >= e.m_ParamEntries.size()) return false;
        return splitAt(e, e.m_ParamEntries[nearest->entry].parameter, pieces);
    }
    }
}

int splitAtLeftmostPoints(ElementList& list)
{
    ElementList side;
    for (auto it = list.begin(); it != list.end();) {
        // The element is erased only once its pieces are in side; a failed split leaves it in
        // place.
        if (splitAtLeftmostPoint(**it, side)) it = list.erase(it);
        else ++it;
        if (m_AbortFlag.load() != 0) {
            clearElementList(side);
            throw static_cast<int>(AbortCode);
        }
    }
    appendSideList(list, side);
    return ResultOk;
}

int runFirstStages(ElementList& list)
{
    static_cast<void>(removeInvalidElements(list));            // S-1
    replaceSmallElementsByPoints(list);                        // S-3
    removePointsAtEnds(list);                                  // S-4
    straightenFlatArcs(list);                                  // S-5
    static_cast<void>(splitAtIntersections(list));
    splitAtLeftmostPoints(list);                               // S-6
    // Runs again because the cuts at crossings and leftmost points can leave pieces small enough
    // to become Points.
    replaceSmallElementsByPoints(list);                        // S-7
    return ResultOk;
}
