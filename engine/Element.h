#pragma once
// CVlcElement: one plane curve piece (line segment, circular arc, full
// circle, NURBS curve, elliptical arc) or a single point, the engine's unit
// of geometry. Elements live on the heap and are owned by exactly one
// ElementList entry at a time (engine/ElementList.h).
//
// Every field a constructor does not set holds zero: id 0, a zero box,
// null curve and point, no source link.
//
// Concurrency: ids are taken under m_ElementIdLock; getEndPoint evaluates
// under m_EvaluationLock (which the splitting of drawing curves takes too).
// Elements themselves are not locked: one engine thread works on a run's
// elements at a time.
#include "engine/GeometryTypes.h"
#include "engine/SourceCurveList.h"
#include "ge/Curve2d.h"
#include "ge/Point3d.h"

#include <boost/geometry/index/rtree.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

enum class ElementType : std::int16_t { Line = 0, Arc = 1, Circle = 2, Point = 3, Spline = 4, Ellipse = 5 };

// A division point of a Spline or Ellipse element: the curve point at the
// parameter of entry m_ParamEntries[entry].
struct DivisionPoint {
    ge::Point2d point;
    std::size_t entry = 0;
    bool operator==(const DivisionPoint&) const = default;
};

// The division points of an element, in entry order, and an R*-tree over
// them (at most 16 and at least 4 entries per node, 4 reinserted on
// overflow, overlap-cost threshold 32; built in one bulk load). The tree
// holds positions in the element's own vector, never addresses, so a copy
// of the index is whole by itself. The points never change after the build.
class DivisionIndex {
public:
    DivisionIndex() = default;
    // Takes the points (finite ones only: the caller leaves out the others)
    // and bulk-loads the tree over them.
    explicit DivisionIndex(std::vector<DivisionPoint> points);

    std::size_t size() const { return m_Points.size(); }
    bool empty() const { return m_Points.empty(); }
    const std::vector<DivisionPoint>& points() const { return m_Points; }
    // The box of every point; nothing for an empty index.
    std::optional<GeoBox> bounds() const;
    // The positions in points() of the k points nearest to p (fewer when the
    // index holds fewer), nearest first.
    std::vector<std::size_t> nearest(const ge::Point2d& p, std::size_t k) const;
    // Empty when the tree holds every point once, at its position, and
    // nothing else; else what is wrong.
    std::string validate() const;

private:
    using Value = std::pair<ge::Point2d, std::size_t>;
    std::vector<DivisionPoint> m_Points;
    boost::geometry::index::rtree<Value, boost::geometry::index::rstar<16, 4, 4, 32>> m_Tree;
};

struct ParamEntry {
    double parameter = 0.0;
    // The position of the entry's division point in the element's
    // m_DivisionIndex.points(); none when its curve point was not finite.
    // Readers take only entries with a point (divisionPointOf).
    std::optional<std::size_t> point;
};

class CVlcElement {
public:
    // Takes the curve (null is allowed: an element without curve), stores
    // the type and takes an id. A non-finite number among those the type
    // defines (Arc: angles, radius, centre; Circle: radius, centre; Ellipse:
    // axes, centre; others: the points at the interval bounds), or a curve
    // the geometry layer rejected, sets m_Invalid and ends construction
    // there. Otherwise measures, builds the division entries of a Spline or
    // Ellipse at a step of 3 x m_MainFuzz and the box.
    CVlcElement(std::unique_ptr<ge::Curve2d> curve, ElementType type);
    // Two points: a Line from the first to the last; three: an Arc from the
    // first through the second to the third, in either turning sense; both
    // take an id. Any other count: no curve, no id. A non-finite coordinate
    // (or a triple the geometry layer cannot make an arc of) sets m_Invalid;
    // the element is built all the same.
    explicit CVlcElement(const std::vector<ge::Point2d>& points);
    // As from plane points, with the x and y of each point.
    explicit CVlcElement(const std::vector<ge::Point3d>& points);
    // A Point element with an id; a non-finite coordinate sets m_Invalid.
    explicit CVlcElement(const ge::Point2d& point);
    // From the drawing object at position source of the processing stage's
    // source list (engine/ElementFromCurve.cpp). The element keeps the link
    // (lines and straight splines drop it again). Non-finite numbers leave
    // m_Invalid set and id 0. A spline or ellipse whose conversion fails
    // shows "Error 33-456" and has no curve: see hasGeometry.
    explicit CVlcElement(SourcePosition source);
    // Deep copy with a new id, without source link and with an empty split
    // set; the copy's division entries and index are its own.
    CVlcElement(const CVlcElement& other);
    CVlcElement& operator=(const CVlcElement&) = delete;
    ~CVlcElement();

    std::set<double> m_SplitParams;
    // A vector: the entries are made once, at construction, and read by
    // position; an empty vector allocates nothing.
    std::vector<ParamEntry> m_ParamEntries;
    ElementType m_Type = ElementType::Line;
    std::uint32_t m_Id = 0;
    std::unique_ptr<ge::Curve2d> m_Curve;
    std::unique_ptr<ge::Point2d> m_Point;
    std::uint8_t m_Invalid = 0;
    ge::Point2d m_MinCorner;
    ge::Point2d m_MaxCorner;
    double m_Length = 0.0;
    double m_ParamTolerance = 0.0;
    DivisionIndex m_DivisionIndex;
    std::optional<SourcePosition> m_Source;

private:
    void finishFromPoints(const std::vector<ge::Point2d>& points);
};

// The process-wide id counter (starts at 0 when the module is loaded, never
// reset) and its lock; takeElementId increments it under the lock and
// answers the new value.
extern std::mutex m_ElementIdLock;
extern std::uint32_t m_ElementIdCounter;
std::uint32_t takeElementId();

// Taken by getEndPoint and by the splitting of drawing curves.
extern std::mutex m_EvaluationLock;

// True when the element has a curve or a point. An element without either
// (a failed conversion, a drawing class the engine does not know) is
// dropped right after construction by whoever built it.
bool hasGeometry(const CVlcElement& e);

inline double getLength(const CVlcElement& e) { return e.m_Length; }
inline ge::Curve2d* getCurve(const CVlcElement& e) { return e.m_Curve.get(); }

// The curve's interval with tolerance 1e-12; [0, 0] without a curve.
ge::Interval getInterval(const CVlcElement& e);

struct CurveMeasure {
    double length = 0.0;
    // The parameter span of 0.45 x m_ElementalFuzz of curve length. A curve
    // of zero length answers its whole interval length, so that no
    // parameter of it counts as interior.
    double paramTolerance = 0.0;
};
// Both 0 for a null curve. Length under m_ElementalTol.
CurveMeasure measureCurve(const ge::Curve2d* curve);

// The point of a Point element, else the curve point at the lower bound;
// the origin for an element with neither.
ge::Point2d getStartPoint(const CVlcElement& e);
// The same at the upper bound, evaluated under m_EvaluationLock (do not
// call it while holding that lock).
ge::Point2d getEndPoint(const CVlcElement& e);

// Clears points, then: no curve: a Point element pushes its point and
// answers ResultFailed, others answer ResultOk with nothing; no source
// link: the curve points at the lower and upper bound, ResultOk; with a
// link: the source curve's start and end point, or ResultFailed with
// nothing when the source is not a drawing curve.
[[nodiscard]] int collectElementEndPoints(const CVlcElement& e, std::deque<ge::Point2d>& points);

// With a source link: the drawing curve's closed test (false when the
// source is not a curve). Without: the plane curve's closed test under
// m_FineTol; false without a curve.
bool isElementClosed(const CVlcElement& e);
// True for a closed element; otherwise strictly inside the interval by
// more than m_ParamTolerance at both ends.
bool isInteriorParam(const CVlcElement& e, double param);

// The point at param: through the source curve when linked (the origin
// when that fails), else the plane curve; a Point element's point; the
// origin otherwise.
ge::Point2d pointAtParam(const CVlcElement& e, double param);
// The parameter of point: through the source curve when linked; else only
// when the point lies on the plane curve (host default tolerance), then
// under m_ElementalTol. False when no parameter was found or no curve.
bool paramAtPoint(const CVlcElement& e, const ge::Point2d& point, double& param);

// Sets m_MinCorner/m_MaxCorner by kind: Line the box of its end points;
// Arc its end points and the axis extremes of its circle that lie on it;
// Circle centre -/+ radius; Point nothing; Spline/Ellipse the box of the
// division index (inverted, (M, M) to (-M, -M), over an empty index),
// nothing without entries. No end points: the box stays as it was.
void computeElementBounds(CVlcElement& e);
// |box width x box height|; a negative area writes two diagnostic lines.
double getBoxArea(const CVlcElement& e);

// Division parameters every step of length: the lower bound, the upper
// bound unless the element is closed, and interior parameters p with
// p < upper - 0.9 dp. A step that is not positive and finite, or that
// makes no progress, gives no interior parameters; at most
// kMaxDivisionSteps interior parameters are made (the step widens to fit).
// Always ResultOk.
inline constexpr std::size_t kMaxDivisionSteps = 1000000;
int computeDivisionParams(const CVlcElement& e, double step, std::set<double>& params);
// Erases the middle parameter of every triple whose middle point lies
// closer than m_MainFuzz to the chord of the outer two, in passes, until a
// pass erases nothing or fewer than 3 remain. Ends are never erased.
int removeCollinearParams(const CVlcElement& e, std::set<double>& params);
// The division point of an entry of e, or null when the entry has none.
const ge::Point2d* divisionPointOf(const CVlcElement& e, const ParamEntry& entry);

// Checks the division entries and their index: parameters ascending, every
// entry's point position is in range and names that entry back, every
// division point is the point of its entry, and the index's tree holds
// exactly the points (DivisionIndex::validate). True for an element without
// entries and an empty index.
bool validateDivisionIndex(const CVlcElement& e);

// Replaces m_ParamEntries and m_DivisionIndex by one entry per parameter
// (ascending) and its curve point, linked both ways by position. A point
// that is not finite stays out of the index (its entry has no point). Fewer than two
// parameters write a diagnostic line and the build goes on.
void buildDivisionIndex(CVlcElement& e, const std::set<double>& params);
