#pragma once
// The last preparation stages of an engine run, S-8 to S-10+: redundant
// elements out with the Point elements set aside, then small gaps between
// element ends closed: the ends become fix points, ends that coincide
// within m_ElementalFuzz stand for one another, clusters within m_MainFuzz
// become convex hulls, the hull pass decides splits and bridges, the hulls'
// edges become new Line elements, and a second redundancy pass runs over
// the short and the new elements. Afterwards the list holds only curve
// elements longer than m_ElementalFuzz.
#include "engine/ConvexHull.h"
#include "engine/ElementList.h"
#include "engine/HullPass.h"
#include "engine/PointGrid.h"

#include <boost/geometry/index/rtree.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A fix point: an element end and (marked, the element's position).
using FixPointPayload = std::pair<bool, ElementPosition>;
using FixPoint = BasicGridEntry<FixPointPayload>;
using TmpFixPointArray1 = BasicPointSet<FixPointPayload>;

// S-8 to S-10+ on the working list. ResultOk; AbortCode passes through
// after the stage has released what it holds (hulls, trees, side lists).
int runLastStages(ElementList& list);

// Marks every fix point that coincides with an earlier, unmarked one of
// another element (see the rules in the .cpp); the first of a cluster
// stands for the rest. The points are moved back to their own frame after
// the grid. AbortCode after every entry when the flag is set.
void markCoincidentFixPoints(TmpFixPointArray1& points);

// A value of the fix-point tree: the plane point and the position of its
// slot in FixPointSlots.
using FixPointValue = std::pair<ge::Point2d, std::size_t>;
using FixPointTree = boost::geometry::index::rtree<FixPointValue, boost::geometry::index::rstar<16, 4>>;

// The fix points that stayed unmarked, their slots and the hulls the walk
// made over them. Owns the hulls: they are released (eraseHull) when it is
// destroyed, whatever they still hold.
struct FixPointHulls {
    std::unique_ptr<FixPointSlots> slots = std::make_unique<FixPointSlots>();
    std::unique_ptr<FixPointTree> tree;
    HullList hulls;

    FixPointHulls() = default;
    FixPointHulls(const FixPointHulls&) = delete;
    FixPointHulls& operator=(const FixPointHulls&) = delete;
    ~FixPointHulls();
    // Releases every hull of the list and empties it.
    void releaseHulls();
};

// The first half of S-10+ on the list: the calling thread's hulls erased,
// the fix points gathered (a non-finite end is reported and counts as
// marked), coincident ones marked, the others put in slots and the tree,
// and every fix point whose slot is still empty made the seed of a hull
// with the fix points within m_MainFuzz of it (two or more). AbortCode
// passes through (out releases what it holds when destroyed).
void collectFixPointHulls(ElementList& list, FixPointHulls& out);

// After the walk (before merged hulls are erased): every slot empty, true
// or naming a live hull of the calling thread; every hull of the list
// sound (CVlcConvexHull::validate). Empty when consistent, else what is
// wrong.
std::string validateFixPointHulls(const FixPointHulls& walk);
