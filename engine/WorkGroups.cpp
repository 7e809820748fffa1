// GCC 12 reports the R*-tree's fixed-size reinsertion buffer (Boost 1.74,
// filled before it is heap-sorted) as possibly uninitialised; it is not. The
// state is kept by location, so it comes before the headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "engine/WorkGroups.h"

#include "engine/EngineMessages.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

#include <cmath>
#include <map>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

bool finitePoint(const ge::Point2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

GeoBox widened(const GeoBox& b, double f)
{
    return GeoBox(ge::Point2d(b.min_corner().x - f, b.min_corner().y - f),
                  ge::Point2d(b.max_corner().x + f, b.max_corner().y + f));
}

GeoBox boxOf(const CVlcElement& e) { return GeoBox(e.m_MinCorner, e.m_MaxCorner); }

} // namespace

PointTree::PointTree(std::vector<std::pair<ge::Point2d, std::size_t>> values) : m_Tree(values.begin(), values.end()) {}

std::vector<std::pair<ge::Point2d, std::size_t>> PointTree::strictlyInside(const GeoBox& box) const
{
    std::vector<std::pair<ge::Point2d, std::size_t>> out;
    m_Tree.query(bgi::within(box), std::back_inserter(out));
    return out;
}

std::string PointTree::validate() const
{
    for (const auto& v : m_Tree) {
        if (!finitePoint(v.first)) return "a point is not finite";
        std::vector<std::pair<ge::Point2d, std::size_t>> hits;
        m_Tree.query(bgi::intersects(v.first), std::back_inserter(hits));
        if (std::find(hits.begin(), hits.end(), v) == hits.end()) return "a point is not found by itself";
    }
    return {};
}

int addPointsInBox(PointTree& tree, const PointPositionQueue& queue, const GeoBox& box, WorkGroup& group)
{
    if (tree.empty()) return ResultOk;
    const auto found = tree.strictlyInside(box);
    for (const auto& v : found)
        if (queue[v.second]) group.insert(*queue[v.second]);
    for (const auto& v : found) tree.remove(v);
    return ResultOk;
}

int buildEndPointTree(ElementList& list, WorkGroupList& groups)
{
    if (list.size() >= 2) orderByInflatedArea(list);

    // Points: finite ones into the tree, the others straight to the lone points.
    PointPositionQueue queue;
    std::vector<std::pair<ge::Point2d, std::size_t>> pointValues;
    WorkGroup lonePoints;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->m_Type != ElementType::Point) continue;
        queue.emplace_back(it);
        const ge::Point2d p = (*it)->m_Point ? *(*it)->m_Point : ge::Point2d();
        if (finitePoint(p))
            pointValues.emplace_back(p, queue.size() - 1);
        else
            lonePoints.insert(it);
    }
    PointTree points(std::move(pointValues));

    TraitsDeque traits;
    std::vector<TreeSegment> segments;
    std::vector<bool> hasSegments;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->m_Type == ElementType::Point) continue;
        traits.push_back({it, std::nullopt});
        const std::size_t before = segments.size();
        (void)appendElementSegments(it, segments, traits.size() - 1, 4, 8);
        hasSegments.push_back(segments.size() > before);
    }

    if (segments.empty()) {
        engineDebugOutput("\nError!");
    } else {
        SegmentIndex index(segments);
        std::vector<TreeSegment> hits;
        for (std::size_t t = 0; t < traits.size(); ++t) {
            if (traits[t].mark) continue;
            if (index.empty()) break;
            // A seed without segments would grow a group it is no part of.
            if (!hasSegments[t]) continue;
            WorkGroup group;
            GeoBox b = boxOf(**traits[t].element);
            for (;;) {
                hits.clear();
                index.query(widened(b, m_MainFuzz), hits);
                if (hits.empty()) break;
                // Members already in the group have their boxes in b: widen
                // by the new ones only (the same box as over all members).
                for (const TreeSegment& h : hits) {
                    ElementTrait& trait = traits[h.trait];
                    trait.mark = true;
                    if (group.insert(trait.element).second) bg::expand(b, boxOf(**trait.element));
                }
                std::size_t removed = 0;
                for (const TreeSegment& h : hits) removed += index.remove(h) ? 1 : 0;
                if (index.empty() || removed == 0) break;
            }
            (void)addPointsInBox(points, queue, b, group);
            groups.push_back(std::move(group));
        }
    }

    for (const auto& v : points.values())
        if (queue[v.second]) lonePoints.insert(*queue[v.second]);
    if (!lonePoints.empty()) groups.push_back(std::move(lonePoints));
    return ResultOk;
}

std::string validateWorkGroups(const ElementList& list, const WorkGroupList& groups)
{
    std::map<const CVlcElement*, int> count;
    for (const auto& e : list) count[e.get()] = 0;
    for (const WorkGroup& g : groups) {
        if (g.empty()) return "a group is empty";
        for (const ElementPosition& p : g) {
            auto it = count.find(p->get());
            if (it == count.end()) return "a group holds an element outside the list";
            if (++it->second > 1) return "an element is in two groups";
        }
    }
    for (const auto& e : list)
        if (e->m_Type == ElementType::Point && count[e.get()] != 1) return "a point is in no group";
    return {};
}
