/*
 * Decides which closed loops and graph components lie within others, in two separate passes. The
 * two forms of dropEnclosedComponents repeatedly take the leftmost remaining point of the node
 * graph and remove a component while some loop holds that point; one scans the loop list, the
 * other asks EnclosingLoopIndex, which narrows the loops by box before the same exact test.
 * detectIslands works on the loops alone: it sorts them by area and keeps one leader for each
 * group of loops that touch or overlap it.
 */
#include "engine/Islands.h"

#include "pipeline/RunFlags.h"

#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <boost/geometry/geometries/segment.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Ring = bg::model::ring<ge::Point2d, false, true>;

GeoBox boxOfOutline(const LoopOutline& ring)
{
    // Needs a non-empty outline; add ensures this by its size check.
    ge::Point2d lo = ring.front(), hi = ring.front();
    for (const ge::Point2d& p : ring) {
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
    }
    return {lo, hi};
}

// The first node's point: its first entry at its near end, the leftmost
// point of what is left of the graph. False when the node has no entry.
bool firstNodePoint(const NodeMap& map, ge::Point2d& p)
{
    // The map must not be empty; both callers check this first.
    const NodeSet& node = map.begin()->second;
    if (node.empty()) return false;
    p = getReferenceExitPoint(*node.begin()).convert2d();
    return true;
}

bool encloses(const CVlcClosedLoop& loop, const ge::Point2d& p)
{
    // Outlines repeat their first point at the end, so a triangle already takes four points.
    return loop.m_PointDeque.size() >= 4 && pointInOutline(loop.m_PointDeque, p) == PointLocation::Inside;
}

Ring toRing(const LoopOutline& outline)
{
    return Ring(outline.begin(), outline.end());
}

bool segmentsMeet(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c, const ge::Point2d& d)
{
    using Segment = bg::model::segment<ge::Point2d>;
    return bg::intersects(Segment(a, b), Segment(c, d));
}

// Exhaustive form of the meeting test, used only when the library refuses
// the outlines (it may for outlines that touch themselves).
bool ringsMeetSlow(const Ring& a, const Ring& b)
{
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        for (std::size_t j = 0; j + 1 < b.size(); ++j)
            if (segmentsMeet(a[i], a[i + 1], b[j], b[j + 1])) return true;
    // With no edges meeting, one ring can still lie wholly within the other, and then any one of
    // its points shows it.
    const LoopOutline da(a.begin(), a.end()), db(b.begin(), b.end());
    return pointInOutline(db, a.front()) != PointLocation::Outside || pointInOutline(da, b.front()) != PointLocation::Outside;
}

bool ringsMeet(const Ring& a, const Ring& b)
{
    if (a.size() < 4 || b.size() < 4) return false;
    try {
        return bg::intersects(a, b);
    } catch (...) {
        return ringsMeetSlow(a, b);
    }
}

double sortKey(const CVlcClosedLoop& loop)
{
    // NaN compares false with everything, which would break the strict ordering the sort relies
    // on; such loops go last instead.
    return std::isnan(loop.m_Area) ? -std::numeric_limits<double>::infinity() : loop.m_Area;
}

} // namespace

int dropEnclosedComponents(NodeMap& map, const ClosedLoopList& loops)
{
    if (map.empty() || loops.empty()) return ResultOk;
    auto loop = loops.begin();
    while (true) {
        ge::Point2d p;
        if (!firstNodePoint(map, p)) break;
        if (encloses(*loop, p)) {
            removeComponent(map);
            if (map.empty()) break;
            // The removal exposes a new first node, which loops already passed over may enclose,
            // so the scan starts again.
            loop = loops.begin();
            continue;
        }
        if (++loop == loops.end()) break;
    }
    return ResultOk;
}

void EnclosingLoopIndex::add(const CVlcClosedLoop& loop)
{
    // A loop that cannot enclose anything need not be found.
    if (loop.m_PointDeque.size() < 4) return;
    // The tree holds the loop's address and a box taken now, so the loop must stay in place with
    // its outline unchanged while the index is used.
    m_Tree.insert(Value(boxOfOutline(loop.m_PointDeque), &loop));
}

bool EnclosingLoopIndex::encloses(const ge::Point2d& p) const
{
    for (auto it = m_Tree.qbegin(bgi::intersects(p)); it != m_Tree.qend(); ++it)
        if (::encloses(*it->second, p)) return true;
    return false;
}

std::string EnclosingLoopIndex::validate() const
{
    for (const Value& v : m_Tree) {
        for (const ge::Point2d& p : v.second->m_PointDeque)
            if (!bg::covered_by(p, v.first)) return "indexed box does not hold its loop's outline";
    }
    return {};
}

int dropEnclosedComponents(NodeMap& map, const EnclosingLoopIndex& index)
{
    while (!map.empty()) {
        ge::Point2d p;
        if (!firstNodePoint(map, p) || !index.encloses(p)) break;
        removeComponent(map);
    }
    return ResultOk;
}

bool outlinesMeet(const CVlcClosedLoop& a, const CVlcClosedLoop& b)
{
    return ringsMeet(toRing(a.m_PointDeque), toRing(b.m_PointDeque));
}

// Grouping is by leader, not by chain. With areas 100, 20 and 5, where 20 meets 100 and 5 meets
// only 20, the first leader takes 20 out, so 5 becomes a leader too and kept gains 100 and 5.
// Results are appended to kept as positions in loops.
int detectIslands(ClosedLoopList& loops, std::deque<ClosedLoopPosition>& kept)
{
    if (loops.empty()) return ResultFailed;
    loops.sort([](const CVlcClosedLoop& a, const CVlcClosedLoop& b) { return sortKey(a) > sortKey(b); });
    std::vector<ClosedLoopPosition> positions;
    std::vector<Ring> rings;
    using Value = std::pair<GeoBox, std::size_t>;
    std::vector<Value> values;
    for (auto it = loops.begin(); it != loops.end(); ++it) {
        it->m_Grouped = 0;
        // The stored corners must bound the outline, or the box query would miss loops that do
        // meet.
        values.emplace_back(GeoBox(it->m_MinCorner, it->m_MaxCorner), positions.size());
        positions.push_back(it);
        rings.push_back(toRing(it->m_PointDeque));
    }
    // Packed in one step; the packing order does not matter, since every
    // leader queries the whole tree.
    bgi::rtree<Value, bgi::quadratic<16, 4>> tree(values.begin(), values.end());
    std::vector<Value> found, noted;
    for (std::size_t i = 0; i < positions.size() && !tree.empty(); ++i) {
        CVlcClosedLoop& leader = *positions[i];
        if (leader.m_Grouped) continue;
        kept.push_back(positions[i]);
        found.clear();
        noted.clear();
        tree.query(bgi::intersects(values[i].first), std::back_inserter(found));
        for (const Value& v : found) {
            // The leader is in its own group; testing its outline against
            // itself would cost a whole intersection of the largest ring.
            if (v.second != i && !ringsMeet(rings[v.second], rings[i])) continue;
            positions[v.second]->m_Grouped = 1;
            noted.push_back(v);
        }
        // Later leaders then see only loops that no group has taken.
        for (const Value& v : noted) tree.remove(v);
    }
    // The flag is scratch state for this pass; the result is in kept alone.
    for (CVlcClosedLoop& loop : loops) loop.m_Grouped = 0;
    return ResultOk;
}
