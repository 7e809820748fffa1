#pragma once
// Convex hulls of fix-point clusters.
//
// A cluster of element ends that lie within m_MainFuzz of each other
// becomes one hull: a convex polygon when the points span an area (closed
// loop), a chain ordered by distance when they lie nearly on one line
// (non-closed loop). Closed hulls sharing points are merged by polygon
// union. The hull writes into each fix point's slot which hull owns it, or
// that it lies inside a hull. Later its edges become Line elements, so that
// loops close across the gaps the cluster bridges.
//
// Ownership: every hull belongs to the calling thread's entry of the
// process-wide HullRegistry; it is destroyed by erasing it there (eraseHull,
// eraseThreadHulls, clearConvexHullRegistry). Ids come from a process-wide
// counter (the first hull is 1), never reset.
//
// Concurrency: the id counter and every change to the registry's map of
// threads run under the hull lock, and so does finding the calling thread's
// entry (another thread may be adding its own meanwhile). A thread's own map
// of hulls is used without the lock: only that thread touches it, apart
// from clearConvexHullRegistry, which the processing stage calls at the
// start of a run while no engine thread builds hulls.
#include "engine/ElementList.h"
#include "engine/GeometryTypes.h"

#include <boost/geometry/geometries/polygon.hpp>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

class CVlcConvexHull;

// The calling thread's owning map from hull id to hull.
using HullMap = std::map<std::int32_t, std::unique_ptr<CVlcConvexHull>>;
// A registry handle: a position in a thread's HullMap. Two handles are equal
// when they name the same entry.
using HullHandle = HullMap::iterator;

// Orders handles by hull id.
struct HullHandleLess {
    bool operator()(const HullHandle& a, const HullHandle& b) const { return a->first < b->first; }
};
using HullHandleSet = std::set<HullHandle, HullHandleLess>;

// A fix point's slot: empty (no hull yet), true (inside a closed hull) or
// the handle of the hull that owns it as a vertex or chain point.
using HullSlot = std::variant<std::monostate, bool, HullHandle>;
using FixPointSlots = std::deque<HullSlot>;

// A fix point as the hulls see it: its plane point and its slot. The slot
// must outlive the hull's constructor (FixPointSlots never moves its values
// while it only grows at the ends or stays unchanged).
struct FixPointRef {
    ge::Point2d point;
    HullSlot* slot = nullptr;
};
using FixPointList = std::vector<FixPointRef>;

// Counter-clockwise, closed rings of deques, as Boost.Geometry expects them
// declared (it trusts the declared orientation).
using HullRing = boost::geometry::model::ring<ge::Point2d, false, true, std::deque>;
using HullPolygon = boost::geometry::model::polygon<ge::Point2d, false, true, std::deque, std::deque>;
using HullChain = std::deque<ge::Point2d>;

// How a closed hull merges. Literal: step by step as the record reads:
// the union of the whole polygons, and every hull absorbed so far, directly
// or through the neighbour, re-pointed at the new hull at once.
// Scaling: the same hulls in a form that scales with a chain of merges:
// - only the neighbours a merge absorbs are pointed at it; the hulls they
//   had absorbed keep naming them until finishDeferredMerges (reads go
//   through the absorber chain and compress it, so they meet the same
//   absorber);
// - when one ring is long, the union is formed over the part of it near the
//   other polygon, with the rescaling Boost.Geometry would take for the
//   whole pair, and the rest of the ring put back; where that cannot vouch
//   for the whole union's result (more than one stretch of the ring near,
//   inner rings, no single outline), the whole polygons are united. The
//   outline may start at another point of the same closed loop;
// - an absorbed hull's polygon is released (nothing reads it again);
// - the angle and distance orders are sorted vectors, in the multisets'
//   order, instead of m_ByAngle and m_ByDistance (left empty).
enum class HullMerging { Literal, Scaling };

inline constexpr std::int32_t kHullNonClosed = 0;
inline constexpr std::int32_t kHullClosed = 1;

// (angle, squared distance, fix point): by angle, then squared distance.
struct HullAngleLess {
    bool operator()(const std::tuple<double, double, FixPointRef>& a,
                    const std::tuple<double, double, FixPointRef>& b) const
    {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    }
};
struct HullDistanceLess {
    bool operator()(const std::pair<double, FixPointRef>& a, const std::pair<double, FixPointRef>& b) const
    {
        return a.first < b.first;
    }
};

class CVlcConvexHull {
public:
    // Builds the hull from at least two fix points, registering it first
    // under the hull lock in the calling thread's entry (created when
    // missing). The registry owns the object from then on: construct it
    // only through makeConvexHull.
    explicit CVlcConvexHull(const FixPointList& points, HullMerging merging = HullMerging::Literal);
    // Copies every field, id and handles included (the copy names the same
    // registry entry; it is not registered itself).
    CVlcConvexHull(const CVlcConvexHull& other);
    CVlcConvexHull& operator=(const CVlcConvexHull&) = delete;
    // Frees the containers; fix points and registry are not touched.
    ~CVlcConvexHull();

    // Closed hulls with inner rings: drops every inner ring whose farthest
    // point from its centroid lies within t (t >= r). ResultOk.
    int removeSmallHoles(double t);
    // Width x height of the box of the outer ring (of the inner rings when
    // the outer ring is empty) for a closed hull, of the chain otherwise;
    // 0 for no points.
    double boxArea() const;
    // The box whose area boxArea measures; none when the hull has no points.
    std::optional<GeoBox> box() const;
    void setMergedInto(HullHandle into);
    // Appends one Line element per pair of consecutive points of every ring
    // (closing pair included) or of the chain. ResultOk.
    int createEdgeElements(ElementList& list) const;
    // Erases this hull from the calling thread's registry entry, which
    // destroys it: do not touch the object afterwards. Nothing when the
    // thread has no entry.
    void eraseHull();

    // Consistency for the tests: a closed, unmerged hull's ring closed and
    // of positive area; a merged hull resolves to an unmerged one; empty
    // work sets. Empty when sound, else what is wrong.
    std::string validate() const;

    // Fields in the order of the record.
    HullHandleSet m_MergedHulls;
    std::uint8_t m_IsMerged = 0;
    HullPolygon m_Polygon;
    HullChain m_Chain;
    ge::Point2d m_Centre;
    std::multiset<std::tuple<double, double, FixPointRef>, HullAngleLess> m_ByAngle;
    std::multiset<std::pair<double, FixPointRef>, HullDistanceLess> m_ByDistance;
    std::int32_t m_Id = 0;
    HullHandle m_Self{};
    HullHandle m_MergedInto{};
    std::int32_t m_LoopKind = kHullNonClosed;
    HullHandleSet m_Neighbours;

private:
    void build(const FixPointList& points, HullMerging merging);
    void buildClosed(HullMerging merging);
    void buildSorted(const FixPointList& points, HullMerging merging);
    void mergeNeighbours(HullMerging merging);
    void buildChain();
};

// Constructs a hull from the points (at least two) and answers it; the
// calling thread's registry owns it.
CVlcConvexHull* makeConvexHull(const FixPointList& points, HullMerging merging = HullMerging::Literal);

// After a run of Scaling builds: every merged hull of the list names the
// unmerged hull that absorbed it last, as the Literal form leaves it.
// O(n) over the list, amortised.
void finishDeferredMerges(const std::list<CVlcConvexHull*>& hulls);

// Loop kind (kHullClosed when some point lies strictly farther than 5 % of
// the diameter from it, else kHullNonClosed) and centre of the points.
std::pair<std::int32_t, ge::Point2d> classifyPoints(const FixPointList& points);

// 1 for a counter-clockwise turn at b on the way a, b, c, no turn, or a
// clockwise turn whose angle from (a - b) to (c - b) is at least 3.1 rad;
// else 0.
int isConvexTurn(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c);

// Destroys every hull of the calling thread and its registry entry;
// nothing when it has none.
void eraseThreadHulls();
// Destroys the hulls of every thread and empties the registry.
void clearConvexHullRegistry();
// The calling thread's hull map, nullptr when it has none (tests, hull pass).
// The map itself belongs to the thread: use it without the lock.
HullMap* threadHulls();

// Consistency of the slots for the tests: every slot empty, true or naming
// a live hull of the calling thread. Empty when sound, else what is wrong.
// Compares each handle with every live hull: meant for small cases.
std::string validateHullSlots(const FixPointSlots& slots);

// Test seam: while a ScopedGeometryFailure lives (on any thread), the
// polygon union of the hull merge and the touches test of the hull pass
// throw a Boost.Geometry exception, as refused input would, so that their
// failure paths run. Scopes nest; for tests only.
namespace hull_seam {
class ScopedGeometryFailure {
public:
    ScopedGeometryFailure();
    ~ScopedGeometryFailure();
    ScopedGeometryFailure(const ScopedGeometryFailure&) = delete;
    ScopedGeometryFailure& operator=(const ScopedGeometryFailure&) = delete;
};
// Throws the seam's Boost.Geometry exception when a scope is alive.
void throwIfGeometryFailureArmed();
// How many merges of the Scaling form took the windowed union so far (all
// threads): lets tests and benchmarks see that their cases reach it.
std::size_t windowedUnionCount();
} // namespace hull_seam
