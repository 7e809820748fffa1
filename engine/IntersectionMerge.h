#pragma once
// Two small point operations: joining intersection records that lie within
// m_ElementalFuzz of one another, and sampling a full circle.
#include "engine/ElementList.h"
#include "engine/PointGrid.h"
#include "ge/Point3d.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>

// The elements passing through an intersection point, by ascending id.
using ElementSet = std::set<ElementList::iterator, ElementComparator2>;

// Numbered points of a loop (or circle samples), by ascending number.
using TmpPointMap = std::map<std::int32_t, ge::Point3d>;

// An intersection record: a point and, unless emptied, the elements through it.
using IntersectionRecord = BasicGridEntry<std::optional<ElementSet>>;
using IntersectionRecords = BasicPointSet<std::optional<ElementSet>>;

// The first record of a cluster (in vector order) collects the
// elements of every record within m_ElementalFuzz of it (one grid query,
// no chaining); the records it collected from are left with empty
// payloads, whatever they held. A record with an empty payload collects
// nothing but can still be found. Never changes the number or order of the
// records, and leaves their points in the caller's frame. Fewer than two
// records: nothing changes. ResultOk; ResultFailed when memory runs out
// (the records hold what was merged so far: none lost, some not yet
// joined); throws AbortCode (points restored) when m_AbortFlag is set.
[[nodiscard]] int mergeNearbyIntersections(IntersectionRecords& records);

// Circle: the element itself; Arc: its full circle (a temporary Circle
// element that takes an id). Inserts, numbered from 0, the points at the
// lower bound and every interior division step of m_DivPolygonLength, or
// of a third of the circle's length when that is shorter than three steps
// (at least three samples). A number already in the map keeps its point.
// Any other kind (or an element without circular curve) is ignored. ResultOk.
int sampleCirclePoints(const CVlcElement& element, TmpPointMap& samples);
