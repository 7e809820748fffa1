#include "engine/ClosedLoop.h"

#include "engine/Division.h"
#include "engine/ElementGeometry.h"
#include "engine/EngineMessages.h"
#include "engine/Predicates.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "pipeline/RunFlags.h"
#include "services/SettingsData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <queue>
#include <utility>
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

// The point of the middle rule: the midpoint of the first two meetings (by
// x) of the box's middle horizontal line, else the centroid, else the first
// point. It can lie outside: a first meeting that only touches a vertex, or
// the centroid of a concave outline.
ge::Point2d middleRulePoint(const LoopOutline& ring, const ge::Point2d& minCorner, const ge::Point2d& maxCorner)
{
    if (ring.empty()) return {};
    const double y0 = (minCorner.y + maxCorner.y) / 2.0;
    // The segment from min x - m_MainFuzz to max x + m_MainFuzz spans the
    // whole ring, so every meeting of the line is a meeting of the segment.
    const std::vector<ge::Point2d> meetings = horizontalMeetings(ring, y0);
    if (meetings.size() >= 2)
        return {(meetings[0].x + meetings[1].x) / 2.0, (meetings[0].y + meetings[1].y) / 2.0};
    ge::Point2d centroid;
    if (outlineCentroid(ring, centroid)) return centroid;
    return ring.front();
}

bool strictlyInside(const LoopOutline& ring, const ge::Point2d& p)
{
    return pointInOutline(ring, p) == PointLocation::Inside;
}

// Where the line at y0 crosses the ring, counted half-open: an edge counts
// when one end lies above the line and the other on or below it, so a
// vertex on the line counts for the edge above it only and a touch counts
// twice or not at all. Sorted; an even count for a closed ring.
std::vector<double> halfOpenCrossings(const LoopOutline& ring, double y0)
{
    std::vector<double> xs;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const ge::Point2d& a = ring[i];
        const ge::Point2d& b = ring[i + 1];
        if ((a.y > y0) == (b.y > y0)) continue;
        double x = a.y == y0 ? a.x : b.y == y0 ? b.x : a.x + (y0 - a.y) * (b.x - a.x) / (b.y - a.y);
        x = std::clamp(x, std::min(a.x, b.x), std::max(a.x, b.x));
        xs.push_back(x);
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

// The middle of the widest inside interval of the line at y0 whose middle
// is strictly inside (an interval may run along an edge lying on the line).
std::optional<ge::Point2d> widestIntervalPoint(const LoopOutline& ring, double y0)
{
    const std::vector<double> xs = halfOpenCrossings(ring, y0);
    std::vector<std::pair<double, std::size_t>> intervals; // (width, first crossing)
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
        if (xs[k + 1] > xs[k]) intervals.emplace_back(xs[k + 1] - xs[k], k);
    std::stable_sort(intervals.begin(), intervals.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
    for (const auto& [width, k] : intervals) {
        const ge::Point2d mid(xs[k] + (xs[k + 1] - xs[k]) / 2.0, y0);
        if (strictlyInside(ring, mid)) return mid;
    }
    return std::nullopt;
}

double squaredDistanceToSegment(const ge::Point2d& p, const ge::Point2d& a, const ge::Point2d& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = 0.0;
    const double len2 = dx * dx + dy * dy;
    if (len2 > 0.0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// Distance to the outline, positive strictly inside, negative outside, 0 on it.
double signedDistance(const LoopOutline& ring, const ge::Point2d& p)
{
    const PointLocation where = pointInOutline(ring, p);
    if (where == PointLocation::On) return 0.0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) best = std::min(best, squaredDistanceToSegment(p, ring[i], ring[i + 1]));
    const double d = std::sqrt(best);
    return where == PointLocation::Inside ? d : -d;
}

// A point far from the outline, strictly inside: the pole-of-inaccessibility
// search. Square cells cover the box; a cell is split in four while the
// distance at its centre plus its half diagonal (the most any point of it
// can reach) beats the best found by more than the precision. Nothing when
// no probe lands strictly inside (an outline without interior).
std::optional<ge::Point2d> poleOfInaccessibility(const LoopOutline& ring)
{
    if (ring.size() < 4) return std::nullopt;
    ge::Point2d lo, hi;
    setBoxOfOutline(ring, lo, hi);
    const double width = hi.x - lo.x, height = hi.y - lo.y;
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    // Long thin boxes start from at most 64 cells along their long side.
    const double cellSize = std::max(std::min(width, height), std::max(width, height) / 64.0);
    const double precision = std::min(width, height) / 100.0;
    // Bounds the work on outlines the search cannot resolve (slivers).
    constexpr int kMaxProbes = 20000;

    struct Cell {
        ge::Point2d centre;
        double half = 0.0;
        double distance = 0.0;
        double reach() const { return distance + half * std::numbers::sqrt2; }
    };
    auto makeCell = [&ring](const ge::Point2d& c, double half) { return Cell{c, half, signedDistance(ring, c)}; };
    auto byReach = [](const Cell& a, const Cell& b) { return a.reach() < b.reach(); };
    std::priority_queue<Cell, std::vector<Cell>, decltype(byReach)> queue(byReach);

    int probes = 0;
    Cell best = makeCell(ge::Point2d(lo.x + width / 2.0, lo.y + height / 2.0), 0.0);
    ++probes;
    ge::Point2d centroid;
    if (outlineCentroid(ring, centroid)) {
        const Cell atCentroid = makeCell(centroid, 0.0);
        ++probes;
        if (atCentroid.distance > best.distance) best = atCentroid;
    }
    const double half = cellSize / 2.0;
    // Counted, not stepped: far from the origin a step below the spacing of
    // the coordinates would make no progress.
    const auto columns = static_cast<int>(std::ceil(width / cellSize));
    const auto rows = static_cast<int>(std::ceil(height / cellSize));
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            queue.push(makeCell(ge::Point2d(lo.x + (i + 0.5) * cellSize, lo.y + (j + 0.5) * cellSize), half));
            ++probes;
        }
    while (!queue.empty() && probes < kMaxProbes) {
        const Cell cell = queue.top();
        queue.pop();
        if (cell.distance > best.distance) best = cell;
        if (cell.reach() - best.distance <= precision && best.distance > 0.0) continue;
        if (cell.reach() <= best.distance || cell.reach() <= 0.0) continue;
        const double h = cell.half / 2.0;
        if (!(h > 0.0)) continue;
        for (const auto& [sx, sy] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {-1.0, 1.0}, {1.0, 1.0}}) {
            queue.push(makeCell(ge::Point2d(cell.centre.x + sx * h, cell.centre.y + sy * h), h));
            ++probes;
        }
    }
    if (best.distance > 0.0 && strictlyInside(ring, best.centre)) return best.centre;
    return std::nullopt;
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

std::optional<ge::Point2d> searchPointInside(const LoopOutline& ring)
{
    return poleOfInaccessibility(ring);
}

ge::Point2d pointInsideOutline(const LoopOutline& ring, const ge::Point2d& candidate)
{
    if (ring.size() < 4 || strictlyInside(ring, candidate)) return candidate;
    ge::Point2d lo, hi;
    setBoxOfOutline(ring, lo, hi);
    if (const auto p = widestIntervalPoint(ring, (lo.y + hi.y) / 2.0)) return *p;
    if (const auto p = poleOfInaccessibility(ring)) return *p;
    return candidate;
}

ge::Point2d outlineInnerPoint(const LoopOutline& ring)
{
    if (ring.empty()) return {};
    ge::Point2d lo, hi;
    setBoxOfOutline(ring, lo, hi);
    return pointInsideOutline(ring, middleRulePoint(ring, lo, hi));
}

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

PointLocation pointInOutline(const LoopOutline& ring, const ge::Point2d& p)
{
    if (ring.size() < 4 || !p.isFinite()) return PointLocation::Outside;
    bool inside = false;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const ge::Point2d& a = ring[i];
        const ge::Point2d& b = ring[i + 1];
        const Orientation side = orientation(a, b, p);
        if (side == Orientation::Collinear && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
            std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y))
            return PointLocation::On;
        if ((a.y > p.y) != (b.y > p.y)) {
            // The edge crosses the ray to the right of p when p lies to the
            // left of the edge taken upwards.
            if (b.y > a.y ? side == Orientation::CounterClockwise : side == Orientation::Clockwise) inside = !inside;
        }
    }
    return inside ? PointLocation::Inside : PointLocation::Outside;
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
    if (currentSettings().m_optimize_boundary > 0) mergeChainElements(m_Chain, m_MergedElements);
    m_Area = outlineArea(m_PointDeque);
    setBoxOfOutline(m_PointDeque, m_MinCorner, m_MaxCorner);
    m_InnerPoint = outlineInnerPoint(m_PointDeque);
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
    if (outlineArea(m_PointDeque) < 0.0) std::reverse(m_PointDeque.begin(), m_PointDeque.end());
    m_Area = outlineArea(m_PointDeque);
    if (!outlineCentroid(m_PointDeque, m_InnerPoint) && !m_PointDeque.empty()) m_InnerPoint = m_PointDeque.front();
    m_InnerPoint = pointInsideOutline(m_PointDeque, m_InnerPoint);
    m_MinCorner = element->m_MinCorner;
    m_MaxCorner = element->m_MaxCorner;
}
