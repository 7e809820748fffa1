#include "engine/LastStages.h"

#include "engine/ClosedElements.h"
#include "engine/ElementSplit.h"
#include "engine/EngineMessages.h"
#include "engine/HullPass.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

#include <boost/geometry/index/rtree.hpp>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>

namespace bgi = boost::geometry::index;

namespace {

template <typename... Args>
std::string format(const char* fmt, Args... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// Not finite: all exponent bits set (infinite or NaN).
bool finiteCoordinate(double v)
{
    return std::isfinite(v);
}

void reportNonFiniteEnd(const CVlcElement& e, std::size_t endCount)
{
    engineDebugOutput(format("\n---Type: <%d>, Id: <%d>, DequeSize: <%d>", static_cast<int>(e.m_Type),
                             static_cast<int>(e.m_Id), static_cast<int>(endCount)));
    if (e.m_Type == ElementType::Arc) {
        const ge::Interval range = getInterval(e);
        engineDebugOutput(
            format("\n---Interval1: <%f>, Interval2: <%f>", range.lowerBound(), range.upperBound()));
    }
}

// The end points of every element, in list order. A non-finite end is
// reported and enters already marked: it must never reach the grid or the
// fix-point tree, and a marked fix point neither queries nor stays.
void collectFixPoints(ElementList& list, TmpFixPointArray1& points)
{
    std::deque<ge::Point2d> ends;
    // Two ends per curve element, one per point: grown once.
    points.reserve(points.size() + 2 * list.size());
    for (auto it = list.begin(); it != list.end(); ++it) {
        static_cast<void>(collectElementEndPoints(**it, ends));
        for (const ge::Point2d& p : ends) {
            bool finite = true;
            if (!finiteCoordinate(p.x)) {
                reportNonFiniteEnd(**it, ends.size());
                finite = false;
            }
            if (!finiteCoordinate(p.y)) {
                reportNonFiniteEnd(**it, ends.size());
                finite = false;
            }
            points.push_back(FixPoint{p, FixPointPayload{!finite, it}});
        }
    }
}

// Every fix point whose slot is still empty seeds a cluster of the fix
// points within m_MainFuzz of it (inclusive, whatever their slots hold); a
// cluster of two or more becomes a hull. Which free point seeds first is the
// packed tree's order.
void buildHulls(const FixPointTree& tree, FixPointSlots& slots, HullList& hulls)
{
    const double r = m_MainFuzz;
    const double r2 = r * r;
    std::vector<FixPointValue> found;
    FixPointList candidates;
    for (const FixPointValue& v : tree) {
        if (std::holds_alternative<std::monostate>(slots[v.second])) {
            found.clear();
            const GeoBox box(ge::Point2d(v.first.x - r, v.first.y - r), ge::Point2d(v.first.x + r, v.first.y + r));
            // intersects, not within: a point on the box's border is a
            // candidate (ends exactly m_MainFuzz apart join).
            tree.query(bgi::intersects(box), std::back_inserter(found));
            candidates.clear();
            bool haveSelf = false;
            for (const FixPointValue& w : found) {
                if (w.second == v.second) {
                    haveSelf = true;
                    candidates.push_back({w.first, &slots[w.second]});
                    continue;
                }
                const double dx = w.first.x - v.first.x;
                const double dy = w.first.y - v.first.y;
                if (dx * dx + dy * dy <= r2) candidates.push_back({w.first, &slots[w.second]});
            }
            if (!haveSelf) candidates.insert(candidates.begin(), {v.first, &slots[v.second]});
            if (candidates.size() > 1)
                if (CVlcConvexHull* hull = makeConvexHull(candidates, HullMerging::Scaling)) hulls.push_back(hull);
        }
        throwIfAborted();
    }
    finishDeferredMerges(hulls);
}

// Erases the walk's hulls and empties the list. The walk built every hull
// of this thread's registry (it began by erasing the thread's hulls), each
// once: when the registry holds no other, it is dropped whole rather than
// searched once per hull.
void eraseWalkHulls(HullList& hulls)
{
    const HullMap* own = threadHulls();
    if (own && own->size() == hulls.size()) {
        hulls.clear();
        eraseThreadHulls();
        return;
    }
    for (CVlcConvexHull* hull : hulls) hull->eraseHull();
    hulls.clear();
}

// With hulls made: merged hulls out, small holes out, the hull pass, the
// splits it asks for, the hulls' edges as new elements, and a second
// redundancy pass over the short and the new elements. The walk releases
// whatever hull is still listed on any way out.
void closeGaps(ElementList& list, FixPointHulls& walk)
{
    HullList& hulls = walk.hulls;
    for (auto it = hulls.begin(); it != hulls.end();) {
        if ((*it)->m_IsMerged) {
            (*it)->eraseHull();
            it = hulls.erase(it);
        } else {
            ++it;
        }
    }
    for (CVlcConvexHull* hull : hulls) hull->removeSmallHoles(m_MainFuzz + m_ElementalFuzz);

    ElementList side;
    SplitMap splits;
    static_cast<void>(processHullList(hulls, list, side, splits));

    for (auto it = splits.begin(); it != splits.end();) {
        const ElementPosition element = it->first;
        std::optional<ParamList> params = std::move(it->second);
        // The entry goes before its element may be destroyed: the map's
        // order reads the element.
        it = splits.erase(it);
        if (getCurve(**element) != nullptr && params && splitElement(**element, *params, side) == ResultOk)
            list.erase(element);
    }
    walk.tree.reset();
    walk.slots.reset();

    for (CVlcConvexHull* hull : hulls)
        if (!hull->m_IsMerged) hull->createEdgeElements(side);
    eraseWalkHulls(hulls);

    if (side.empty()) return;
    static_cast<void>(removeInvalidElements(side));
    if (side.empty()) return;
    // The short elements and the new ones are the only ones the new edges
    // can lie on top of.
    ElementList work;
    for (auto it = list.begin(); it != list.end();) {
        auto next = std::next(it);
        if (getCurve(**it) != nullptr && getLength(**it) <= 2.0 * m_MainFuzz) work.splice(work.end(), list, it);
        it = next;
    }
    work.splice(work.end(), side);
    removeRedundantElements(work, m_ElementalFuzz);
    list.splice(list.end(), work);
}

void markCoincidentInPlace(TmpFixPointArray1& points)
{
    {
        BasicPointGrid<FixPointPayload> grid(points);
        BasicPointGrid<FixPointPayload>::Result found;
        for (FixPoint& e : points) {
            if (!e.payload.first) {
                const CVlcElement& E = **e.payload.second;
                grid.queryPoint(e.point, m_ElementalFuzz, found);
                for (FixPoint* r : found) {
                    if (r->payload.second == e.payload.second) continue;
                    const CVlcElement& R = **r->payload.second;
                    const bool ePoint = E.m_Type == ElementType::Point;
                    const bool rPoint = R.m_Type == ElementType::Point;
                    if (rPoint) {
                        r->payload.first = true;
                    } else if (ePoint) {
                        // A point never stands for a curve's end.
                        if (!r->payload.first)
                            engineDebugOutput(format("\n---Type: %d ", static_cast<int>(R.m_Type)));
                    } else if (e.point.distanceTo(r->point) < m_SubFuzz) {
                        r->payload.first = true;
                    }
                }
            }
            throwIfAborted();
        }
    }
    translateByGridOrigin(points);
}

} // namespace

FixPointHulls::~FixPointHulls()
{
    releaseHulls();
}

void FixPointHulls::releaseHulls()
{
    for (CVlcConvexHull* hull : hulls) hull->eraseHull();
    hulls.clear();
}

void collectFixPointHulls(ElementList& list, FixPointHulls& out)
{
    eraseThreadHulls();
    std::vector<FixPointValue> free;
    {
        TmpFixPointArray1 points;
        collectFixPoints(list, points);
        markCoincidentFixPoints(points);
        free.reserve(points.size());
        for (const FixPoint& f : points) {
            if (f.payload.first) continue;
            out.slots->emplace_back();
            free.emplace_back(f.point, out.slots->size() - 1);
        }
    }
    // Packing: one pass over all values.
    out.tree = std::make_unique<FixPointTree>(free.begin(), free.end());
    free.clear();
    free.shrink_to_fit();
    buildHulls(*out.tree, *out.slots, out.hulls);
}

std::string validateFixPointHulls(const FixPointHulls& walk)
{
    const HullMap* live = threadHulls();
    if (walk.slots && walk.tree && walk.tree->size() != walk.slots->size())
        return "the tree and the slots differ in size";
    if (walk.slots) {
        for (std::size_t i = 0; i < walk.slots->size(); ++i) {
            const HullSlot& slot = (*walk.slots)[i];
            if (std::holds_alternative<std::monostate>(slot)) continue;
            if (const bool* inside = std::get_if<bool>(&slot)) {
                if (!*inside) return "slot " + std::to_string(i) + " holds false";
                continue;
            }
            const HullHandle& h = std::get<HullHandle>(slot);
            bool found = false;
            // Compared as positions, never dereferenced: a stale handle is
            // what this looks for.
            if (live)
                for (auto it = live->begin(); it != live->end() && !found; ++it) found = it == HullMap::const_iterator(h);
            if (!found) return "slot " + std::to_string(i) + " names no live hull";
        }
    }
    for (const CVlcConvexHull* hull : walk.hulls) {
        const std::string error = hull->validate();
        if (!error.empty()) return "hull " + std::to_string(hull->m_Id) + ": " + error;
    }
    return {};
}

void markCoincidentFixPoints(TmpFixPointArray1& points)
{
    if (points.size() <= 1) return;
    std::size_t finite = 0;
    for (const FixPoint& f : points) finite += f.point.isFinite() ? 1 : 0;
    if (finite == points.size()) {
        markCoincidentInPlace(points);
        return;
    }
    // A non-finite fix point counts as marked and stays out of the grid:
    // the finite ones are clustered apart and their marks copied back.
    TmpFixPointArray1 finitePoints;
    std::vector<std::size_t> from;
    finitePoints.reserve(finite);
    from.reserve(finite);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].point.isFinite()) {
            finitePoints.push_back(points[i]);
            from.push_back(i);
        } else {
            points[i].payload.first = true;
        }
    }
    if (finitePoints.size() > 1) markCoincidentInPlace(finitePoints);
    for (std::size_t k = 0; k < from.size(); ++k) points[from[k]].payload.first = finitePoints[k].payload.first;
}

int runLastStages(ElementList& list)
{
    // S-8: the Point elements out of the way of the redundancy test.
    ElementList pointElements;
    static_cast<void>(moveElementsOfType(list, ElementType::Point, pointElements));
    // S-9.
    removeRedundantElements(list, m_SubFuzz);
    // S-10.
    list.splice(list.end(), pointElements);
    // S-10+.
    {
        FixPointHulls walk;
        collectFixPointHulls(list, walk);
        if (!walk.hulls.empty()) closeGaps(list, walk);
    }
    // Final removals, on every path that reaches here.
    ElementList points;
    static_cast<void>(moveElementsOfType(list, ElementType::Point, points));
    clearElementList(points);
    removeShortElements(list);
    return ResultOk;
}
