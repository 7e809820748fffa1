#pragma once
// CVlcClosedLoop: one finished boundary. The elements of a traced walk in
// walking order (or one closed element), the outline as a closed
// counter-clockwise ring, its signed area, a point inside it and its box.
// Loops are values: lists hold them by value (copy and move are
// member-wise). A loop never owns elements.
#include "engine/IntersectionMerge.h"
#include "engine/LoopTracing.h"
#include "engine/Predicates.h"

#include <cstdint>
#include <deque>
#include <optional>

using LoopOutline = std::deque<ge::Point2d>;

class CVlcClosedLoop {
public:
    // From a traced chain: takes the chain's steps over and leaves chain
    // empty. The outline comes from the steps' points (lines: the point at
    // the step's node; arcs: their division points at m_DivPolygonLength),
    // read highest number first so that a clockwise walk gives a
    // counter-clockwise ring. With m_optimize_boundary above 0 (the default
    // record's value while no settings record is installed) the chain is
    // merged afterwards (mergeChainElements); the outline keeps every point.
    // A chain of fewer than two steps shows "Error 222-13" and leaves the
    // loop empty (no outline, area 0). May throw AbortCode (chain emptied).
    explicit CVlcClosedLoop(LoopChain& chain);
    // From a closed element: a Circle is sampled (sampleCirclePoints) and
    // runs counter-clockwise from the start of its parameter range, area
    // pi r^2, inner point its centre. Another kind must be closed
    // (isElementClosed), else "Error 222-14" and an empty loop: its outline
    // is its division points, closed and turned counter-clockwise, inner
    // point the centroid when that is strictly inside (see m_InnerPoint).
    // The box is the element's. Null counts as not closed.
    explicit CVlcClosedLoop(CVlcElement* element);

    LoopChain m_Chain;
    LoopOutline m_PointDeque;
    CVlcElement* m_SourceElement = nullptr; // not owned; null for a traced loop
    double m_Area = 0.0;                    // shoelace, positive counter-clockwise
    // Strictly inside the outline whenever the outline has an interior: the
    // midpoint of the first two meetings of the box's middle horizontal line
    // (else the centroid) when that is strictly inside; else the middle of
    // the widest inside interval of that line; else a point far from the
    // outline found by a pole-of-inaccessibility search.
    ge::Point2d m_InnerPoint;
    ge::Point2d m_MinCorner;
    ge::Point2d m_MaxCorner;
    std::deque<ElementPosition> m_MergedElements; // dropped from the chain, in order dropped
    std::uint8_t m_Grouped = 0;
};

// Numbers the points of the walk from 0 in walking order: a Line its point
// at the step's node, an Arc its division points for m_DivPolygonLength
// from the step's node up to (not including) its far end. Other kinds
// enter nothing. ResultOk.
int buildPointMap(const LoopChain& chain, TmpPointMap& points);
// Appends the map's points, highest number first (order 0) or lowest first
// (order 1), then a copy of the first point appended. An empty map leaves
// ring as it was. ResultOk.
int pointMapToRing(const TmpPointMap& points, LoopOutline& ring, std::uint8_t order);
// Collapses runs of arcs of one circle (centres less than m_ElementalFuzz
// apart) and of co-directional lines (under m_ArcMergeFuzz) into their
// first member, the pair (last, first) included; the dropped steps'
// elements are appended to merged. Stops when one step is left (a loop of
// arcs all on one circle). ResultOk; on AbortCode the chain is emptied and
// the code thrown on.
int mergeChainElements(LoopChain& chain, std::deque<ElementPosition>& merged);

// a.x < b.x, or a.x = b.x and a.y < b.y.
inline bool pointLess(const ge::Point2d& a, const ge::Point2d& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// Signed shoelace area of a closed ring; 0 for fewer than 4 points.
double outlineArea(const LoopOutline& ring);
// The area centroid of a closed ring; false when it has no area.
bool outlineCentroid(const LoopOutline& ring, ge::Point2d& centroid);
// Where p lies with respect to the closed ring, by the even-odd rule with
// exact orientation signs: On when it lies on an edge, Outside for a ring
// of fewer than 4 points or a non-finite p.
PointLocation pointInOutline(const LoopOutline& ring, const ge::Point2d& p);

// The inner point of a traced loop's outline (see m_InnerPoint), with the
// ring's own box. The origin for an empty ring.
ge::Point2d outlineInnerPoint(const LoopOutline& ring);
// candidate when it lies strictly inside the ring; else the middle of the
// widest inside interval of the ring's middle horizontal line (crossings
// counted half-open: a vertex on the line counts for the edge above it
// only); else searchPointInside. candidate again when nothing strictly
// inside is found (a ring of fewer than 4 points or without interior).
ge::Point2d pointInsideOutline(const LoopOutline& ring, const ge::Point2d& candidate);
// A point strictly inside the ring and far from it: the pole-of-
// inaccessibility search (its distance to the outline is within a hundredth
// of the box's smaller side of the largest one, unless its probe budget ran
// out first). Nothing for a ring without interior.
std::optional<ge::Point2d> searchPointInside(const LoopOutline& ring);
