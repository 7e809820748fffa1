#pragma once
// The hull-list pass: where working elements cross the outlines of closed
// hulls (crossing points become ring vertices, the crossing parameters are
// collected per element for splitting), and which nearby hulls that do not
// touch get a short bridging Line. Hulls are indexed in size classes (box
// areas within 1.3 x the class's first), each an R-tree of hull boxes, so a
// test only meets hulls nearby.
#include "engine/ConvexHull.h"
#include "engine/ElementGeometry.h"
#include "engine/ElementList.h"

#include <deque>
#include <list>
#include <map>
#include <optional>
#include <vector>

using HullList = std::list<CVlcConvexHull*>;
// Per element: the curve parameters where it crosses hull outlines (with
// repeats, unsorted; the split thins them). An entry without a list is the
// "no parameter list" state that the pass reports.
using SplitMap = std::map<ElementPosition, std::optional<ParamList>, ElementComparator2>;

// Sorts the hulls, adds crossing points to closed hulls' outer rings, fills
// the split map and appends the bridging Lines to the end of side. The
// working list keeps its elements, reordered: the others as
// buildSegmentIndexes sorts them, then its Point and Circle elements.
// ResultFailed for an empty hull list (nothing changes), else ResultOk.
// AbortCode passes through after the pass has released what it holds.
//
// It scales with the number of hulls and elements: an element is
// intersected once per hull it meets, over the ring edges near it, and each
// hull's point tree is built once.
int processHullList(HullList& hulls, ElementList& working, ElementList& side, SplitMap& splits);

namespace hull_reference {
// The same pass step by step as it is defined: an element is intersected
// once per segment of it that meets a hull's box, over the whole ring, and
// the point trees are built for every candidate pair. Quadratic on large
// hulls; kept so that tests and benchmarks can check processHullList
// against it (equal rings and bridges, equal split parameters once sorted
// and thinned).
int processHullList(HullList& hulls, ElementList& working, ElementList& side, SplitMap& splits);
} // namespace hull_reference

// Stable sort by boxArea, smallest first.
void sortHullsByArea(HullList& hulls);

// Sorts the hulls (sortHullsByArea) and splits them, in order, into size
// classes: a class takes hulls while their area is at most 1.3 x the area
// of its first hull. Nothing for an empty list.
std::vector<std::vector<CVlcConvexHull*>> groupHullsBySize(HullList& hulls);

// Of bridges whose ends lie within m_ElementalFuzz of one another and that
// leave that place in one direction (host codirection test; the directions
// are compared in angle order, never the last with the first), keeps the
// one with the smallest id and destroys the others. Nothing for fewer than
// two bridges.
void removeDuplicateBridges(ElementList& bridges);

// Closed hulls only: appends to params the element's curve parameters where
// it crosses the outer ring's edges and inserts the crossing points farther
// than m_ElementalFuzz from both edge ends into the ring.
void intersectElement(CVlcConvexHull& hull, const CVlcElement& e, ParamList& params);

// Empties out, then appends pN (the point of b nearest to a's geometry) and
// pH (the point of a nearest to pN).
void findClosestPoints(const CVlcConvexHull& a, const CVlcConvexHull& b, std::deque<ge::Point2d>& out);
