// GCC 12 reports the R*-tree's fixed-size reinsertion buffer (Boost 1.74,
// filled before it is heap-sorted) as possibly uninitialised; it is not. The
// state is kept by location, so it comes before the headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "engine/WorkGroups.h"

#include "engine/EngineMessages.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    std::vector<ElementPosition> order; // the list's positions, in its order once sorted
    if (list.size() >= 2) {
        orderByInflatedArea(list, order);
    } else {
        for (auto it = list.begin(); it != list.end(); ++it) order.push_back(it);
    }

    // One pass over the elements, each read once: points (finite ones into
    // the tree, the others straight to the lone points), and the others'
    // segments. What the growth below needs of an element is kept here, so
    // that it never goes back to elements scattered over the heap.
    PointPositionQueue queue;
    std::vector<std::pair<ge::Point2d, std::size_t>> pointValues;
    WorkGroup lonePoints;
    TraitsDeque traits;
    std::vector<TreeSegment> segments;
    std::vector<bool> hasSegments;
    std::vector<std::int32_t> traitId; // signed, as ElementComparator2 compares
    std::vector<GeoBox> traitBox;      // the box after its segments reset it
    for (const ElementPosition it : order) {
        const CVlcElement& e = **it;
        if (e.m_Type == ElementType::Point) {
            queue.emplace_back(it);
            const ge::Point2d p = e.m_Point ? *e.m_Point : ge::Point2d();
            if (finitePoint(p))
                pointValues.emplace_back(p, queue.size() - 1);
            else
                lonePoints.insert(it);
            continue;
        }
        traits.push_back({it, std::nullopt});
        const std::size_t before = segments.size();
        (void)appendElementSegments(it, segments, traits.size() - 1, 4, 8);
        hasSegments.push_back(segments.size() > before);
        traitId.push_back(static_cast<std::int32_t>(e.m_Id));
        traitBox.push_back(boxOf(e));
    }
    PointTree points(std::move(pointValues));

    if (segments.empty()) {
        engineDebugOutput("\nError!");
    } else {
        SegmentIndex index(segments);
        std::vector<TreeSegment> hits;
        // Membership by trait: an element is one trait, and the ids of
        // elements with segments are distinct (each such element took its
        // own from the id counter), so this is membership of the group's
        // set. The set is built once the group is complete, in ascending
        // id, each insertion at its end.
        constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
        std::vector<std::size_t> groupOf(traits.size(), kNoGroup);
        std::vector<std::size_t> members;
        std::size_t groupNumber = 0;
        for (std::size_t t = 0; t < traits.size(); ++t) {
            if (traits[t].mark) continue;
            if (index.empty()) break;
            // A seed without segments would grow a group it is no part of.
            if (!hasSegments[t]) continue;
            members.clear();
            GeoBox b = traitBox[t];
            for (;;) {
                hits.clear();
                index.query(widened(b, m_MainFuzz), hits);
                if (hits.empty()) break;
                // Members already in the group have their boxes in b: widen
                // by the new ones only (the same box as over all members).
                for (const TreeSegment& h : hits) {
                    traits[h.trait].mark = true;
                    if (groupOf[h.trait] == groupNumber) continue;
                    groupOf[h.trait] = groupNumber;
                    members.push_back(h.trait);
                    bg::expand(b, traitBox[h.trait]);
                }
                std::size_t removed = 0;
                for (const TreeSegment& h : hits) removed += index.remove(h) ? 1 : 0;
                if (index.empty() || removed == 0) break;
            }
            std::sort(members.begin(), members.end(),
                      [&traitId](std::size_t x, std::size_t y) { return traitId[x] < traitId[y]; });
            WorkGroup group;
            for (const std::size_t m : members) group.insert(group.end(), traits[m].element);
            (void)addPointsInBox(points, queue, b, group);
            groups.push_back(std::move(group));
            ++groupNumber;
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
