#pragma once
// Splitting the working list where elements cross, touch within
// m_MainFuzz, end on one another, or pass within m_MainFuzz of a crossing,
// so that loops can be traced along elements meeting at their ends.
#include "engine/IntersectionMerge.h"
#include "engine/SegmentIndex.h"

#include <functional>
#include <optional>

struct ClosestPointResult {
    ge::Point2d point;
    std::optional<double> parameter; // present only for a Spline with division entries
};

// The foot of target on the element: a Point's point; for a Spline with
// division entries a bracketed search from the nearest division point
// (with its parameter); a Spline without entries the origin; other kinds
// the closest curve point under m_ElementalTol (the origin without curve).
ClosestPointResult closestPointOnElement(const CVlcElement& e, const ge::Point2d& target);

// Records every split parameter the crossings, contacts, T-junctions,
// points on elements and crossings near third elements give, then replaces
// each split element by its pieces. Afterwards W holds the unsplit
// elements in inflated-area order, then the pieces, then the Points.
// ResultFailed, the list unchanged, when W holds Points only (or nothing).
// Throws AbortCode when m_AbortFlag is found set before the splitting: W
// then keeps its elements unsplit and the Points set aside are destroyed.
[[nodiscard]] int splitAtIntersections(ElementList& W);

// Test seams. afterIndexing may change W's elements once the indexes are
// built; beforeThirdElements sees the merged records before the crossings
// are tested against third elements; beforeSplitting sees the split
// parameters and the merged records;
// literalCandidates takes every element with a segment in a whole widened
// box as a pair candidate (the narrowed form must give the same results).
struct SplitIntersectionsSeams {
    std::function<void(ElementList&)> afterIndexing;
    std::function<void(const ElementList&, const IntersectionRecords&)> beforeSplitting;
    bool literalCandidates = false;
    std::function<void(const ElementList&, const IntersectionRecords&)> beforeThirdElements;
};
// Answers the previous seams.
SplitIntersectionsSeams setSplitIntersectionsSeams(SplitIntersectionsSeams seams);
