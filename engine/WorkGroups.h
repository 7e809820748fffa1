#pragma once
// Work groups: the run's elements divided into sets lying near one another,
// each grown from one element by taking in every element with a segment
// within m_MainFuzz of the group's box, until none is left. Point elements
// join the group whose final box holds them strictly; the others form one
// last group of lone points.
#include "engine/ElementList.h"
#include "engine/SegmentIndex.h"

#include <boost/geometry/index/rtree.hpp>

#include <deque>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using WorkGroup = std::set<ElementPosition, ElementComparator2>;
using WorkGroupList = std::list<WorkGroup>;

// Positions of the Point elements; an entry without position designates
// no element.
using PointPositionQueue = std::deque<std::optional<ElementPosition>>;

// An R*-tree (16/4/4/32) over the points of Point elements, each value the
// point and its entry in a PointPositionQueue. Finite points only.
class PointTree {
public:
    PointTree() = default;
    explicit PointTree(std::vector<std::pair<ge::Point2d, std::size_t>> values);
    bool empty() const { return m_Tree.empty(); }
    std::size_t size() const { return m_Tree.size(); }
    // The values strictly inside the box.
    std::vector<std::pair<ge::Point2d, std::size_t>> strictlyInside(const GeoBox& box) const;
    void remove(const std::pair<ge::Point2d, std::size_t>& value) { m_Tree.remove(value); }
    std::vector<std::pair<ge::Point2d, std::size_t>> values() const { return {m_Tree.begin(), m_Tree.end()}; }
    // Empty when every value is finite and found again by its own point.
    std::string validate() const;

private:
    boost::geometry::index::rtree<std::pair<ge::Point2d, std::size_t>, boost::geometry::index::rstar<16, 4, 4, 32>>
        m_Tree;
};

// Moves every Point element strictly inside box into the group and its
// value out of the tree. ResultOk (also for an empty tree).
int addPointsInBox(PointTree& tree, const PointPositionQueue& queue, const GeoBox& box, WorkGroup& group);

// Sorts the list by inflated area, resets the boxes of its non-point
// elements to those of their segments (at least 4 chords per arc, 8 per
// circle) and appends the groups to groups, in seed order (smallest box
// first), then the lone points. An element without segments (no division
// entries, non-finite geometry) joins no group; a Point whose point is not
// finite is a lone point. An empty list writes "\nError!". ResultOk.
int buildEndPointTree(ElementList& list, WorkGroupList& groups);

// Empty when no group is empty, every position designates an element of
// the list, no element is in two groups and every Point is in one; else
// what is wrong.
std::string validateWorkGroups(const ElementList& list, const WorkGroupList& groups);
