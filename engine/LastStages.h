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
#include "engine/PointGrid.h"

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
