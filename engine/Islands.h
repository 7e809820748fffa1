#pragma once
// Islands: the engine keeps outer boundaries only.
//
// dropEnclosedComponents runs after every trace: while the first (leftmost)
// node of the graph lies strictly inside a loop traced before, that node's
// connected part is removed untraced. detectIslands runs once on all loops
// of a run: of every group of loops that nest in or meet one another only
// the largest (its leader) is kept.
//
// Point-in-outline: strictly inside, on, outside, as pointInOutline
// (ClosedLoop.h) answers for a closed ring; an outline of fewer than 4
// points encloses nothing.
#include "engine/ClosedLoop.h"
#include "engine/GeometryTypes.h"

#include <boost/geometry/index/rtree.hpp>

#include <deque>
#include <list>
#include <string>
#include <utility>

using ClosedLoopList = std::list<CVlcClosedLoop>;
using ClosedLoopPosition = ClosedLoopList::iterator;

// Tests the first node against every loop of the list in turn (restarting
// after each removal). ResultOk; nothing when the map or the list is empty.
// The cost grows with the number of loops: the core's tracing loop uses the
// indexed form below.
int dropEnclosedComponents(NodeMap& map, const ClosedLoopList& loops);

// The loops traced so far, by box, for dropEnclosedComponents: the test of
// a point looks only at loops whose box holds it. Holds pointers to the
// loops (which must stay where they are, as list elements do); not owned.
class EnclosingLoopIndex {
public:
    void add(const CVlcClosedLoop& loop);
    void clear() { m_Tree.clear(); }
    std::size_t size() const { return m_Tree.size(); }
    // True when p lies strictly inside a loop of the index whose outline has
    // at least 4 points.
    bool encloses(const ge::Point2d& p) const;
    // Every indexed box holds its loop's outline. Empty when consistent.
    std::string validate() const;

private:
    using Value = std::pair<GeoBox, const CVlcClosedLoop*>;
    boost::geometry::index::rtree<Value, boost::geometry::index::quadratic<16, 4>> m_Tree;
};

// The same result as the list form for the loops added to index, at a cost
// that does not grow with their number.
int dropEnclosedComponents(NodeMap& map, const EnclosingLoopIndex& index);

// True when the outlines cross or touch, or one lies inside the other
// (inside or on counts). An outline of fewer than 4 points meets nothing.
bool outlinesMeet(const CVlcClosedLoop& a, const CVlcClosedLoop& b);

// Sorts loops by m_Area, largest first (stable), and appends to kept the
// positions of the leaders, largest first: every loop joins the group of
// the first larger-or-equal loop in sorted order that meets it, and is then
// no candidate any more. m_Grouped is clear on every loop before and after.
// ResultFailed for an empty list, else ResultOk.
[[nodiscard]] int detectIslands(ClosedLoopList& loops, std::deque<ClosedLoopPosition>& kept);
