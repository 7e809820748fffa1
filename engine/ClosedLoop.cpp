/*
 * Turns a traced chain of steps, or one closed element, into a boundary with an outline ring, a
 * signed area, a box and an inner point. For a chain, the walk's points are numbered first, then
 * read backwards into a ring, and the measures are taken from that ring. Merging shortens only the
 * chain and runs after the points are read, so it cannot thin the outline. The ring functions
 * expect the last point to repeat the first: they visit the edges i to i + 1 and add no closing
 * edge themselves.
 */
#include "engine/ClosedLoop.h"

#include "engine/Division.h"
#include "engine/ElementGeometry.h"
#include "engine/EngineMessages.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "pipeline/RunFlags.h"
#include "services/SettingsData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void setBoxOfOutline(const LoopOutline& ring, ge::Point2d& minCorner, ge::Point2d& maxCorner)
{
    // The corners keep their values for an empty ring, which has no front to start from.
    if (ring.empty()) return;
    minCorner = maxCorner = ring.front();
    for (const ge::Point2d& p : ring) {
        minCorner.x = std::min(minCorner.x, p.x);
        minCorner.y = std::min(minCorner.y, p.y);
        maxCorner.x = std::max(maxCorner.x, p.x);
        maxCorner.y = std::max(maxCorner.y, p.y);
    }
}

// Where the horizontal line at y0 meets the ring: crossings, vertices on the
// line and the ends of edges lying on it, each point once.
std::vector<ge::Point2d> horizontalMeetings(const LoopOutline& ring, double y0)
{
    std::vector<ge::Point2d> points;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const ge::Point2d& a = ring[i];
        const ge::Point2d& b = ring[i + 1];
        // A vertex on the line is entered by both edges that share it; the copies are dropped
        // after the sort.
        if (a.y == y0) points.push_back(a);
        if (b.y == y0) points.push_back(b);
        // Both ends are off the line and on opposite sides, so b.y - a.y cannot be zero. From (0,
        // 0) to (4, 2) with y0 = 1 the crossing is at x = 0 + 1 * 4 / 2 = 2.
        if (a.y != y0 && b.y != y0 && ((a.y < y0) != (b.y < y0)))
            points.emplace_back(a.x + (y0 - a.y) * (b.x - a.x) / (b.y - a.y), y0);
    }
    // All the points have the same y, so this orders them from left to right. unique drops only
    // neighbouring copies and therefore needs the sort.
    std::sort(points.begin(), points.end(), pointLess);
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

ge::Point2d innerPointOf(const LoopOutline& ring, const ge::Point2d& minCorner, const ge::Point2d& maxCorner)
{
    if (ring.empty()) return {};
    const double y0 = (minCorner.y + maxCorner.y) / 2.0;
    // The segment from min x - m_MainFuzz to max x + m_MainFuzz spans the
    // whole ring, so every meeting of the line is a meeting of the segment.
    const std::vector<ge::Point2d> meetings = horizontalMeetings(ring, y0);
    // Takes the middle of the two leftmost meetings. A rectangle from (0, 0) to (4, 2) is met at x
    // = 0 and x = 4 on y0 = 1, which gives (2, 1). A ring with fewer meetings falls back to its
    // centroid, and one without area to its first point.
    if (meetings.size() >= 2)
        return {(meetings[0].x + meetings[1].x) / 2.0, (meetings[0].y + meetings[1].y) / 2.0};
    ge::Point2d centroid;
    if (outlineCentroid(ring, centroid)) return centroid;
    return ring.front();
}

const CSettingsData& currentSettings()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const CSettingsData defaults;
    return m_CurrentSettings ? *m_CurrentSettings : defaults;
}

bool mergeable(const ChainEntry& p, const ChainEntry& c, const ge::Tol& tol)
{
    const CVlcElement& a = **p.m_Element;
    const CVlcElement& b = **c.m_Element;
    if (a.m_Type == ElementType::Arc && b.m_Type == ElementType::Arc) {
        const auto* arcA = dynamic_cast<const ge::CircArc2d*>(a.m_Curve.get());
        const auto* arcB = dynamic_cast<const ge::CircArc2d*>(b.m_Curve.get());
        // Only the centres are compared: neighbouring steps meet in a point, so a common centre
        // also means a common radius.
        return arcA && arcB && arcA->center().distanceTo(arcB->center()) < m_ElementalFuzz;
    }
    if (a.m_Type == ElementType::Line && b.m_Type == ElementType::Line) {
        // 1 - m_FarEnd picks the opposite end of each step, the same way for both, so the two
        // directions are comparable along the walk. Codirectional is stricter than parallel: a
        // line that doubles back is not merged.
        const ge::Vector3d da = getReferenceDirection(p.asNode(), static_cast<std::int16_t>(1 - p.m_FarEnd));
        const ge::Vector3d db = getReferenceDirection(c.asNode(), static_cast<std::int16_t>(1 - c.m_FarEnd));
        return da.isCodirectionalTo(db, tol);
    }
    return false;
}

} // namespace

double outlineArea(const LoopOutline& ring)
{
    // The smallest ring with an area is a triangle, whose three corners and repeated first point
    // make 4.
    if (ring.size() < 4) return 0.0;
    // Relative to the first point: the same sum, without the cancellation
    // that far-off coordinates would cost.
    const ge::Point2d o = ring.front();
    // Sums the cross products of the edges, which is twice the area. The ring (0, 0), (4, 0), (4,
    // 2), (0, 2), (0, 0) gives 0 + 8 + 8 + 0 = 16, so the area is 8, positive because it runs
    // counter-clockwise.
    double twice = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        twice += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
    return twice / 2.0;
}

bool outlineCentroid(const LoopOutline& ring, ge::Point2d& centroid)
{
    if (ring.size() < 4) return false;
    // Relative to the first point, so that far-off rings keep their digits.
    const ge::Point2d o = ring.front();
    double twice = 0.0, cx = 0.0, cy = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const double x0 = ring[i].x - o.x, y0 = ring[i].y - o.y;
        const double x1 = ring[i + 1].x - o.x, y1 = ring[i + 1].y - o.y;
        const double cross = x0 * y1 - x1 * y0;
        twice += cross;
        cx += (x0 + x1) * cross;
        cy += (y0 + y1) * cross;
    }
    // A ring whose parts cancel, such as an even figure of eight, has no centroid; the output is
    // left untouched here.
    if (twice == 0.0 || !std::isfinite(twice)) return false;
    // The centroid's divisor is six times the area, which is 3 * twice. For the 4 by 2 rectangle
    // cx = 64 + 32 = 96 and twice = 16, so x = 96 / 48 = 2.
    centroid = ge::Point2d(o.x + cx / (3.0 * twice), o.y + cy / (3.0 * twice));
    // On false the output has already been written and must not be used.
    return centroid.isFinite();
}

int pointInOutline(const LoopOutline& ring, const ge::Point2d& p)
{
    if (ring.size() < 4) return -1;
    // Counts the edges crossed by a ray from p to the right: an odd number means inside.
    bool inside = false;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const ge::Point2d& a = ring[i];
        const ge::Point2d& b = ring[i + 1];
        const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        // side is zero for the whole infinite line through a and b, so the range checks limit the
        // hit to the edge itself.
        if (side == 0.0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
            p.y <= std::max(a.y, b.y))
            return 0;
        // An end at the height of p counts as below it. A ray through a vertex thus counts once
        // where the ring passes through and zero or two times where it only touches, and
        // horizontal edges never count.
        if ((a.y > p.y) != (b.y > p.y)) {
            // The edge crosses the ray to the right of p when p lies to the
            // left of the edge taken upwards.
            if (b.y > a.y ? side > 0.0 : side < 0.0) inside = !inside;
        }
    }
    return inside ? 1 : -1;
}

int buildPointMap(const LoopChain& chain, TmpPointMap& points)
{
    std::int32_t n = 0;
    for (const ChainEntry& step : chain.get<ByOrder>()) {
        const CVlcElement& e = **step.m_Element;
        const ge::Point3d own = getReferenceExitPoint(step.asNode());
        if (e.m_Type == ElementType::Line) {
            points[n++] = own;
        } else if (e.m_Type == ElementType::Arc) {
            // The map is ordered by parameter, so its first entry is the arc's start whichever way
            // the walk goes.
            std::map<double, ge::Point3d> division;
            getDivisionPoints(e, m_DivPolygonLength, division);
            if (division.empty()) continue;
            // The arc's far end is left out: it is the next step's first point.
            if (own.distanceTo(division.begin()->second) < m_SubFuzz) {
                for (auto it = division.begin(); it != std::prev(division.end()); ++it) points[n++] = it->second;
            } else {
                for (auto it = division.rbegin(); it != std::prev(division.rend()); ++it) points[n++] = it->second;
            }
        }
    }
    return ResultOk;
}

int pointMapToRing(const TmpPointMap& points, LoopOutline& ring, std::uint8_t order)
{
    if (points.empty()) return ResultOk;
    if (order == 0) {
        for (auto it = points.rbegin(); it != points.rend(); ++it) ring.push_back(it->second.convert2d());
    } else {
        for (const auto& [number, p] : points) ring.push_back(p.convert2d());
    }
    // Both constructors pass an empty ring, so the front is the first point appended above.
    ring.push_back(ring.front());
    return ResultOk;
}

int mergeChainElements(LoopChain& chain, std::deque<ElementPosition>& merged)
{
    if (chain.size() < 2) return ResultOk;
    const ge::Tol tol(m_ArcMergeFuzz, m_ArcMergeFuzz);
    auto& steps = chain.get<ByOrder>();
    try {
        auto p = steps.begin();
        auto c = std::next(p);
        // p is the step that stays and c the one after it, wrapping to the first. Each pass either
        // drops c or advances p, so the loop ends. With arcs A1, A2, A3 on one circle and a line L
        // in the order A1, A2, L, A3, first A2 goes into A1, then A1 into A3 over the wrap; L and
        // A3 remain.
        while (p != steps.end()) {
            if (c == steps.end()) c = steps.begin();
            // All steps on one circle (or one line): what is left is one
            // step, which must not absorb itself.
            if (steps.size() < 2 || c == p) break;
            if (mergeable(*p, *c, tol)) {
                // The element is noted before the erase, which invalidates c.
                merged.push_back(c->m_Element);
                c = steps.erase(c);
            } else {
                ++p;
                // p may now be at the end, where std::next would be undefined.
                c = p == steps.end() ? p : std::next(p);
            }
            throwIfAborted();
        }
    } catch (int) {
        chain.clear();
        throw;
    }
    return ResultOk;
}

CVlcClosedLoop::CVlcClosedLoop(LoopChain& chain)
{
    if (chain.size() < 2) {
        engineWarning(L"Error 222-13");
        return;
    }
    m_Chain.swap(chain);
    chain.clear();
    TmpPointMap points;
    buildPointMap(m_Chain, points);
    pointMapToRing(points, m_PointDeque, 0);
    // Must follow buildPointMap, which reads its points from the unmerged steps.
    if (currentSettings().m_optimize_boundary > 0) mergeChainElements(m_Chain, m_MergedElements);
    m_Area = outlineArea(m_PointDeque);
    setBoxOfOutline(m_PointDeque, m_MinCorner, m_MaxCorner);
    m_InnerPoint = innerPointOf(m_PointDeque, m_MinCorner, m_MaxCorner);
}

CVlcClosedLoop::CVlcClosedLoop(CVlcElement* element)
{
    if (element && element->m_Type == ElementType::Circle) {
        m_SourceElement = element;
        TmpPointMap samples;
        sampleCirclePoints(*element, samples);
        if (samples.empty()) engineDebugOutput("\nCritical Error TmpPointMap!");
        pointMapToRing(samples, m_PointDeque, 1);
        if (const auto* circle = dynamic_cast<const ge::CircArc2d*>(element->m_Curve.get())) {
            const double r = circle->radius();
            // Taken from the radius, because the polygon through the samples is smaller than the
            // circle.
            m_Area = 3.141592653589793 * r * r;
            m_InnerPoint = circle->center();
        }
        m_MinCorner = element->m_MinCorner;
        m_MaxCorner = element->m_MaxCorner;
        return;
    }
    if (!element || !isElementClosed(*element)) {
        engineWarning(L"Error 222-14");
        return;
    }
    m_SourceElement = element;
    std::deque<ge::Point2d> points;
    collectSplitPoints(*element, points);
    m_PointDeque.assign(points.begin(), points.end());
    if (!m_PointDeque.empty() && !(m_PointDeque.back() == m_PointDeque.front())) m_PointDeque.push_back(m_PointDeque.front());
    // The area is negative for a clockwise ring. After the reversal it is computed again, so
    // m_Area matches the stored order.
    if (outlineArea(m_PointDeque) < 0.0) std::reverse(m_PointDeque.begin(), m_PointDeque.end());
    m_Area = outlineArea(m_PointDeque);
    // A ring without area has no centroid, so its first point stands in.
    if (!outlineCentroid(m_PointDeque, m_InnerPoint) && !m_PointDeque.empty()) m_InnerPoint = m_PointDeque.front();
    m_MinCorner = element->m_MinCorner;
    m_MaxCorner = element->m_MaxCorner;
}
