#pragma once
// Segment indexes: every element but a Point is approximated by short plane
// segments that cover it, and the segments go into R-trees, so that the
// steps that look for elements near a place (intersections, work groups,
// the hull pass) ask a box query instead of testing all pairs.
//
// An element whose geometry is not finite (m_Invalid, or a segment point
// that is not finite) yields no segments and so enters no index: a NaN
// segment would be found by a query yet never removed by value.
#include "engine/ElementList.h"
#include "engine/GeometryTypes.h"

#include <boost/geometry/geometries/segment.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstddef>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <vector>

// One entry per element taking part in an index; the work groups set the
// mark to true once the element has joined a group.
struct ElementTrait {
    ElementPosition element;
    std::optional<bool> mark;
};
// Only appended to, so positions in it stay valid while it lives.
using TraitsDeque = std::deque<ElementTrait>;

using PlaneSegment = boost::geometry::model::segment<ge::Point2d>;

struct TreeSegment {
    PlaneSegment segment;
    std::size_t trait = 0; // position in the TraitsDeque
};

// An R-tree of segments (quadratic split, 16/4, bulk-loaded). A box query
// finds the values whose segment meets the closed box.
class SegmentIndex {
public:
    SegmentIndex() = default;
    explicit SegmentIndex(const std::vector<TreeSegment>& values);

    std::size_t size() const { return m_Tree.size(); }
    bool empty() const { return m_Tree.empty(); }
    // Appends the values whose segment meets the closed box.
    void query(const GeoBox& box, std::vector<TreeSegment>& hits) const;
    // The same restricted to one trait's values, in the same relative order
    // (the tree's own), without collecting the others.
    void queryTrait(const GeoBox& box, std::size_t trait, std::vector<TreeSegment>& hits) const;
    // The first value in the tree's own traversal order; the tree must not be empty.
    const TreeSegment& first() const { return *m_Tree.begin(); }
    // Removes one value equal to v; false when there is none.
    bool remove(const TreeSegment& v) { return m_Tree.remove(v) == 1; }
    std::vector<TreeSegment> values() const { return {m_Tree.begin(), m_Tree.end()}; }
    // Empty when every value is finite and a query with its own box finds it.
    std::string validate() const;

private:
    struct Indexable {
        using result_type = PlaneSegment;
        const PlaneSegment& operator()(const TreeSegment& v) const { return v.segment; }
    };
    struct Equal {
        bool operator()(const TreeSegment& a, const TreeSegment& b) const;
    };
    boost::geometry::index::rtree<TreeSegment, boost::geometry::index::quadratic<16, 4>, Indexable, Equal> m_Tree;
};

// Smallest size class first.
using MainTreeList = std::list<SegmentIndex>;

// Stable sort ascending by the box area widened by m_ElementalFuzz on every
// side; a negative product writes "\nArea Error" and counts by its size.
void orderByInflatedArea(ElementList& list);
// The same, and order receives the list's positions in the new order (so
// that a caller need not walk the list again to visit them).
void orderByInflatedArea(ElementList& list, std::vector<ElementPosition>& order);

// Sorts the list and builds one index per size class: a class holds the
// elements whose plain box area is at most 1.2 x that of its first element.
// Point elements are skipped. ResultFailed with "Error 35-76" for an empty
// list, else ResultOk.
[[nodiscard]] int buildSegmentIndexes(ElementList& list, MainTreeList& indexes, TraitsDeque& traits);

// Appends the element's segments, each tagged with trait, to segments and
// resets the element's box to their box. Arcs get at least arcMinimum
// chords and circles circleMinimum (one per m_DivCurveLength when more).
// A Point warns "Error 32-46" and appends nothing; an invalid element or
// one with a non-finite segment point appends nothing and keeps its box.
// ResultOk otherwise.
int appendElementSegments(ElementPosition element, std::vector<TreeSegment>& segments, std::size_t trait,
                          int arcMinimum, int circleMinimum);

// The segments of a Spline or Ellipse element: per piece between two
// division points, the chord and the chord pushed 1.4 x the bulge of the
// piece's middle point beyond it.
void appendCurveSegments(const CVlcElement& e, std::vector<PlaneSegment>& segments);

// The element's box becomes the box of the segments' end points.
void updateBoxFromSegments(CVlcElement& e, const std::vector<PlaneSegment>& segments);

// Empty when each element with segments has them in exactly one index,
// every element's box is the envelope of its segments, and each index keeps
// its class bound (plain area at most 1.2 x its first element's, when
// classBound is set); else what is wrong.
std::string validateSegmentIndexes(const MainTreeList& indexes, const TraitsDeque& traits, bool classBound = true);
