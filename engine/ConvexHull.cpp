// GCC 12 reports Boost 1.74's rescaling policy in the polygon overlay
// (union, touches) as possibly uninitialised; it is set on every path. The
// state is kept by location, so it comes before the headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "engine/ConvexHull.h"

#include "engine/EngineMessages.h"
#include "engine/PointGrid.h"
#include "ge/Vector3d.h"
#include "pipeline/RunFlags.h"

#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/centroid.hpp>
#include <boost/geometry/algorithms/convex_hull.hpp>
#include <boost/geometry/algorithms/distance.hpp>
#include <boost/geometry/algorithms/envelope.hpp>
#include <boost/geometry/algorithms/expand.hpp>
#include <boost/geometry/algorithms/union.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/segment.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <sstream>

namespace bg = boost::geometry;

namespace {

// Guards the id counter and every change to the outer registry map. The
// inner maps belong to their threads: a thread reads and erases its own
// hulls without the lock, but it finds its entry under it, because another
// thread may be adding its own entry to the outer map at the same moment.
std::mutex m_HullLock;
std::int32_t m_HullIdCounter = 0;
std::map<std::uint32_t, HullMap> HullRegistry;

HullMap& threadHullsCreate()
{
    return HullRegistry[gridThreadId()];
}

bool isClosedHull(const CVlcConvexHull& h) { return h.m_LoopKind == kHullClosed; }

const ge::Point2d& pointOf(const std::tuple<double, double, FixPointRef>& e) { return std::get<2>(e).point; }

// The hull that stands for h now: h itself, or the last of its absorbers.
// The hulls passed on the way are pointed at it (the Literal form has
// them there already), so that deferred merges stay cheap to read. The
// cap only guards against a cycle that a broken caller could build.
HullHandle resolve(HullHandle h)
{
    HullHandle root = h;
    for (std::size_t guard = 0; root->second->m_IsMerged != 0 && guard < (1u << 30); ++guard)
        root = root->second->m_MergedInto;
    if (root->second->m_IsMerged != 0) return root;
    while (h != root) {
        const HullHandle next = h->second->m_MergedInto;
        h->second->m_MergedInto = root;
        h = next;
    }
    return root;
}

// A slot naming a closed hull makes that hull (or its absorber) a neighbour.
void noteClosedOwner(const HullSlot& slot, HullHandleSet& neighbours)
{
    if (const HullHandle* h = std::get_if<HullHandle>(&slot)) {
        const HullHandle owner = resolve(*h);
        if (isClosedHull(*owner->second)) neighbours.insert(owner);
    }
}

bool slotEmpty(const HullSlot& slot) { return std::holds_alternative<std::monostate>(slot); }

// Area centroid of a closed ring, either way round (inner rings run
// clockwise); the fallback when it has no area or too few points.
ge::Point2d ringCentroid(const HullRing& ring, const ge::Point2d& fallback)
{
    if (ring.size() < 4) return fallback;
    const double area = bg::area(ring);
    if (area == 0.0 || !std::isfinite(area)) return fallback;
    try {
        ge::Point2d c;
        bg::centroid(ring, c);
        if (c.isFinite()) return c;
    } catch (const bg::exception&) {
    }
    return fallback;
}

void unitePolygons(const HullPolygon& a, const HullPolygon& b, bg::model::multi_polygon<HullPolygon>& out)
{
    hull_seam::throwIfGeometryFailureArmed();
    bg::union_(a, b, out);
}

using PolygonSet = bg::model::multi_polygon<HullPolygon>;

// Rings at least this long are united through a window (uniteNearby).
constexpr std::size_t kWindowedRing = 64;
// Ring edges kept on either side of those near the other polygon: the turn
// rules read the point after each edge end.
constexpr std::size_t kWindowExtra = 3;

GeoBox ringBox(const HullRing& ring)
{
    GeoBox b(ring.front(), ring.front());
    for (const ge::Point2d& p : ring) bg::expand(b, p);
    return b;
}

bool boxesMeet(const GeoBox& a, const GeoBox& b)
{
    return a.min_corner().x <= b.max_corner().x && b.min_corner().x <= a.max_corner().x &&
           a.min_corner().y <= b.max_corner().y && b.min_corner().y <= a.max_corner().y;
}

GeoBox segmentBox(const ge::Point2d& p, const ge::Point2d& q)
{
    return GeoBox(ge::Point2d(std::min(p.x, q.x), std::min(p.y, q.y)), ge::Point2d(std::max(p.x, q.x), std::max(p.y, q.y)));
}

// The rescaling Boost.Geometry's union takes for two polygons: from the box
// of both exteriors.
using UnionRescaling = bg::rescale_overlay_policy_type<HullPolygon, HullPolygon, bg::cartesian_tag>::type;
using UnionStrategy = bg::strategy::intersection::services::default_strategy<bg::cartesian_tag>::type;

UnionRescaling rescalingFor(const GeoBox& box)
{
    using RobustPoint = bg::detail::get_rescale_policy::rescale_policy_type<ge::Point2d, true>::robust_point_type;
    ge::Point2d minPoint;
    RobustPoint minRobust;
    double factor = 1.0;
    bg::detail::get_rescale_policy::scale_box_to_integer_range(box, minPoint, minRobust, factor);
    return UnionRescaling(minPoint, minRobust, factor);
}

// The union of a and b (as bg::union_ gives it, up to where the outline
// starts) when one of them has a long ring, formed over a window of it:
// the stretch of ring edges near the other polygon (with a few more either
// side) closed by a chord, united with the other polygon under the
// rescaling of the whole pair, and the chord replaced by the rest of the
// ring. The rest lies away from the other polygon, so it meets none of its
// edges; with the same rescaling the crossings, and so the traversal, are
// those of the whole union. False, and out untouched, wherever that cannot
// be vouched for: inner rings, more than one near stretch, a chord that
// comes near the other polygon, no single outline, no new point, or a
// refusal of the windowed input; the caller then unites the whole polygons.
bool uniteNearby(const HullPolygon& a, const HullPolygon& b, PolygonSet& out)
{
    if (!a.inners().empty() || !b.inners().empty()) return false;
    const bool aLarge = a.outer().size() >= b.outer().size();
    const HullRing& large = aLarge ? a.outer() : b.outer();
    const HullRing& small = aLarge ? b.outer() : a.outer();
    if (large.size() < kWindowedRing || small.size() < 4 || !(large.front() == large.back())) return false;
    if (4 * small.size() > large.size()) return false;

    const GeoBox smallBox = ringBox(small);
    // The window: the small polygon's box widened by its own size, which
    // must come to far more than a unit of the rescaled integer grid
    // (checked below, once the whole box is known).
    const double side = std::max(smallBox.max_corner().x - smallBox.min_corner().x,
                                 smallBox.max_corner().y - smallBox.min_corner().y);
    if (!(side > 0.0) || !std::isfinite(side)) return false;
    GeoBox window = smallBox;
    window.min_corner().x -= side;
    window.min_corner().y -= side;
    window.max_corner().x += side;
    window.max_corner().y += side;

    // One walk over the ring (by iterator: indexing a deque divides): its
    // box, and the edges (n of them; the last point repeats the first) that
    // come near, widened by kWindowExtra either side, cyclically.
    const std::size_t n = large.size() - 1;
    std::vector<std::uint8_t> keep(n, 0);
    std::size_t nearCount = 0;
    GeoBox whole(large.front(), large.front());
    {
        auto p = large.begin();
        for (std::size_t i = 0; i < n; ++i) {
            const ge::Point2d& a = *p;
            const ge::Point2d& b = *++p;
            bg::expand(whole, b);
            if (!boxesMeet(segmentBox(a, b), window)) continue;
            ++nearCount;
            for (std::size_t d = 0; d <= 2 * kWindowExtra; ++d) keep[(i + n + d - kWindowExtra) % n] = 1;
        }
    }
    bg::expand(whole, smallBox);
    const double extent = std::max(whole.max_corner().x - whole.min_corner().x,
                                   whole.max_corner().y - whole.min_corner().y);
    if (!std::isfinite(extent) || side < 1e-4 * extent) return false;
    if (nearCount == 0) return false;
    // Exactly one stretch of kept edges, and at least one edge left out.
    std::size_t starts = 0, first = n, kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        kept += keep[i];
        if (keep[i] && !keep[(i + n - 1) % n]) {
            ++starts;
            first = i;
        }
    }
    if (starts != 1 || kept == n) return false;
    // The stretch runs over the points large[first .. first + kept] (mod n);
    // the chord goes from its last point back to its first.
    // The points of the ring from place k on, once round, as two runs.
    const auto cyclic = [&large, n](std::size_t k, std::size_t count, auto&& take) {
        k %= n;
        const std::size_t head = std::min(count, n - k);
        for (auto p = large.begin() + static_cast<std::ptrdiff_t>(k), e = p + static_cast<std::ptrdiff_t>(head); p != e; ++p)
            take(*p);
        for (auto p = large.begin(), e = p + static_cast<std::ptrdiff_t>(count - head); p != e; ++p) take(*p);
    };
    const ge::Point2d from = large[first];
    const ge::Point2d to = large[(first + kept) % n];
    if (boxesMeet(segmentBox(to, from), window)) return false;

    HullPolygon windowed;
    HullRing& stretch = windowed.outer();
    cyclic(first, kept + 1, [&stretch](const ge::Point2d& p) { stretch.push_back(p); });
    stretch.push_back(from);

    PolygonSet local;
    try {
        const UnionRescaling rescaling = rescalingFor(whole);
        const UnionStrategy strategy;
        if (aLarge)
            bg::dispatch::union_insert<HullPolygon, HullPolygon, HullPolygon>::apply(
                windowed, b, rescaling, std::back_inserter(local), strategy);
        else
            bg::dispatch::union_insert<HullPolygon, HullPolygon, HullPolygon>::apply(
                a, windowed, rescaling, std::back_inserter(local), strategy);
    } catch (const bg::exception&) {
        return false;
    }
    if (local.size() != 1 || !local.front().inners().empty()) return false;
    const HullRing& ring = local.front().outer();
    if (ring.size() < 4) return false;
    // The chord, once, as it went in.
    std::size_t at = ring.size();
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        if (ring[i] == to && ring[i + 1] == from) {
            if (at != ring.size()) return false;
            at = i;
        }
    if (at == ring.size()) return false;
    // Some point of the outline that is none of the stretch's: the small
    // polygon met the ring (a union without crossings rests on inside tests
    // against the window, which the whole ring could answer otherwise).
    std::vector<ge::Point2d> own(stretch.begin(), stretch.end());
    const auto less = [](const ge::Point2d& p, const ge::Point2d& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); };
    std::sort(own.begin(), own.end(), less);
    bool fresh = false;
    for (const ge::Point2d& p : ring)
        if (!std::binary_search(own.begin(), own.end(), p, less)) {
            fresh = true;
            break;
        }
    if (!fresh) return false;

    out.clear();
    out.emplace_back();
    HullRing& united = out.back().outer();
    united.insert(united.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(at + 1));
    // The rest of the ring, as one or two runs of it.
    {
        const std::size_t k = (first + kept + 1) % n, count = n - kept - 1;
        const std::size_t head = std::min(count, n - k);
        const auto at0 = large.begin() + static_cast<std::ptrdiff_t>(k);
        united.insert(united.end(), at0, at0 + static_cast<std::ptrdiff_t>(head));
        united.insert(united.end(), large.begin(), large.begin() + static_cast<std::ptrdiff_t>(count - head));
    }
    united.insert(united.end(), ring.begin() + static_cast<std::ptrdiff_t>(at + 1), ring.end());
    return true;
}

std::atomic<int> m_GeometryFailureScopes{0};
std::atomic<std::size_t> m_WindowedUnions{0};

struct SeamFailure : bg::exception {
    const char* what() const noexcept override { return "Boost.Geometry refused the input (test seam)"; }
};

} // namespace

namespace hull_seam {
ScopedGeometryFailure::ScopedGeometryFailure() { ++m_GeometryFailureScopes; }
ScopedGeometryFailure::~ScopedGeometryFailure() { --m_GeometryFailureScopes; }
std::size_t windowedUnionCount() { return m_WindowedUnions.load(); }
void throwIfGeometryFailureArmed()
{
    if (m_GeometryFailureScopes.load() > 0) throw SeamFailure();
}
} // namespace hull_seam

HullMap* threadHulls()
{
    std::lock_guard<std::mutex> lock(m_HullLock);
    auto it = HullRegistry.find(gridThreadId());
    return it == HullRegistry.end() ? nullptr : &it->second;
}

void eraseThreadHulls()
{
    HullMap doomed;
    {
        std::lock_guard<std::mutex> lock(m_HullLock);
        auto it = HullRegistry.find(gridThreadId());
        if (it == HullRegistry.end()) return;
        doomed.swap(it->second);
        HullRegistry.erase(it);
    }
    // Hulls are destroyed outside the lock: their destructors touch nothing shared.
}

void clearConvexHullRegistry()
{
    std::map<std::uint32_t, HullMap> doomed;
    {
        std::lock_guard<std::mutex> lock(m_HullLock);
        doomed.swap(HullRegistry);
    }
}

CVlcConvexHull* makeConvexHull(const FixPointList& points, HullMerging merging)
{
    return new CVlcConvexHull(points, merging);
}

void finishDeferredMerges(const std::list<CVlcConvexHull*>& hulls)
{
    for (CVlcConvexHull* h : hulls)
        if (h->m_IsMerged != 0) static_cast<void>(resolve(h->m_Self));
}

CVlcConvexHull::CVlcConvexHull(const FixPointList& points, HullMerging merging)
{
    HullMap* own = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_HullLock);
        own = &threadHullsCreate();
        m_Id = ++m_HullIdCounter;
        m_Self = own->emplace(m_Id, std::unique_ptr<CVlcConvexHull>(this)).first;
    }
    try {
        build(points, merging);
    } catch (...) {
        // The new-expression frees the object; the registry must not free it again.
        m_Self->second.release();
        own->erase(m_Self);
        throw;
    }
}

CVlcConvexHull::CVlcConvexHull(const CVlcConvexHull& other) = default;
CVlcConvexHull::~CVlcConvexHull() = default;

void CVlcConvexHull::build(const FixPointList& points, HullMerging merging)
{
    std::tie(m_LoopKind, m_Centre) = classifyPoints(points);
    if (merging == HullMerging::Scaling) {
        buildSorted(points, merging);
        return;
    }
    for (const FixPointRef& p : points) {
        const ge::Vector2d d = p.point - m_Centre;
        const double d2 = d.x * d.x + d.y * d.y;
        if (m_LoopKind == kHullClosed)
            m_ByAngle.emplace(d.angle(), d2, p);
        else
            m_ByDistance.emplace(d2, p);
    }
    if (m_LoopKind == kHullClosed)
        buildClosed(merging);
    else
        buildChain();
}

// The Scaling form's work sets: the entries of m_ByAngle or m_ByDistance
// in one vector, stably sorted by the same keys (equal keys stay in list
// order, as the multisets place them), with the walk's removals as links
// between the entries left; no allocation per point. The fields stay empty.
void CVlcConvexHull::buildSorted(const FixPointList& points, HullMerging merging)
{
    struct Entry {
        double angle = 0.0, d2 = 0.0;
        FixPointRef p;
    };
    std::vector<Entry> order;
    order.reserve(points.size());
    const bool closed = m_LoopKind == kHullClosed;
    for (const FixPointRef& p : points) {
        const ge::Vector2d d = p.point - m_Centre;
        order.push_back({closed ? d.angle() : 0.0, d.x * d.x + d.y * d.y, p});
    }
    if (!closed) {
        std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.d2 < b.d2; });
        std::size_t lo = 0, hi = order.size();
        while (lo < hi && !slotEmpty(*order[lo].p.slot)) ++lo;
        while (lo < hi && !slotEmpty(*order[hi - 1].p.slot)) --hi;
        for (std::size_t i = lo; i < hi; ++i) {
            m_Chain.push_back(order[i].p.point);
            *order[i].p.slot = m_Self;
        }
        return;
    }
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        if (a.angle != b.angle) return a.angle < b.angle;
        return a.d2 < b.d2;
    });
    const std::size_t n = order.size();
    if (n == 0) return;
    // Cyclic links between the entries left, in set order.
    std::vector<std::size_t> after(n), before(n);
    std::vector<std::uint8_t> gone(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        after[i] = (i + 1) % n;
        before[i] = (i + n - 1) % n;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (order[i].d2 > order[start].d2) start = i;

    // The walk of buildClosed, over the links.
    std::size_t prev = start, cur = after[start], next = after[cur];
    while (cur != start) {
        if (isConvexTurn(order[prev].p.point, order[cur].p.point, order[next].p.point) == 1) {
            prev = cur;
            cur = next;
            next = after[next];
            continue;
        }
        HullSlot& slot = *order[cur].p.slot;
        if (slotEmpty(slot))
            slot = true;
        else
            noteClosedOwner(slot, m_Neighbours);
        after[before[cur]] = after[cur];
        before[after[cur]] = before[cur];
        gone[cur] = 1;
        if (prev == start) {
            cur = next;
            next = after[next];
        } else {
            cur = prev;
            prev = before[prev];
        }
    }

    HullRing& outer = m_Polygon.outer();
    for (std::size_t i = 0; i < n; ++i) {
        if (gone[i]) continue;
        HullSlot& slot = *order[i].p.slot;
        noteClosedOwner(slot, m_Neighbours);
        slot = m_Self;
        outer.push_back(order[i].p.point);
    }
    outer.push_back(outer.front());
    mergeNeighbours(merging);
}

void CVlcConvexHull::buildClosed(HullMerging merging)
{
    if (m_ByAngle.empty()) return;
    using It = decltype(m_ByAngle)::iterator;
    const auto next = [this](It it) {
        ++it;
        return it == m_ByAngle.end() ? m_ByAngle.begin() : it;
    };
    const auto back = [this](It it) {
        if (it == m_ByAngle.begin()) it = m_ByAngle.end();
        return --it;
    };

    // The farthest point from the centre lies on the outline; the first of
    // equal ones in set order.
    It start = m_ByAngle.begin();
    for (It it = m_ByAngle.begin(); it != m_ByAngle.end(); ++it)
        if (std::get<1>(*it) > std::get<1>(*start)) start = it;

    // One walk round the angle order with back-tracking drops every point
    // that turns clearly clockwise. Each step advances or removes a point,
    // so the walk ends after at most twice the point count.
    It prev = start, cur = next(start), after = next(cur);
    while (cur != start) {
        if (isConvexTurn(pointOf(*prev), pointOf(*cur), pointOf(*after)) == 1) {
            prev = cur;
            cur = after;
            after = next(after);
            continue;
        }
        HullSlot& slot = *std::get<2>(*cur).slot;
        if (slotEmpty(slot))
            slot = true;
        else
            noteClosedOwner(slot, m_Neighbours);
        m_ByAngle.erase(cur);
        if (prev == start) {
            cur = after;
            after = next(after);
        } else {
            cur = prev;
            prev = back(prev);
        }
    }

    HullRing& outer = m_Polygon.outer();
    for (const auto& e : m_ByAngle) {
        HullSlot& slot = *std::get<2>(e).slot;
        noteClosedOwner(slot, m_Neighbours);
        slot = m_Self;
        outer.push_back(pointOf(e));
    }
    outer.push_back(outer.front());
    mergeNeighbours(merging);
}

void CVlcConvexHull::mergeNeighbours(HullMerging merging)
{
    for (const HullHandle& n : m_Neighbours) {
        if (n == m_Self) continue;
        CVlcConvexHull& other = *n->second;
        PolygonSet united;
        try {
            if (merging == HullMerging::Literal) {
                unitePolygons(m_Polygon, other.m_Polygon, united);
            } else {
                hull_seam::throwIfGeometryFailureArmed();
                if (uniteNearby(m_Polygon, other.m_Polygon, united))
                    ++m_WindowedUnions;
                else
                    unitePolygons(m_Polygon, other.m_Polygon, united);
            }
        } catch (const bg::exception& failure) {
            // Whatever Boost.Geometry refuses (invalid input, a failed
            // overlay), the merge with this neighbour is skipped.
            engineDebugOutput(failure.what());
            continue;
        }
        // Hulls that share only a vertex unite into two polygons: no merge.
        if (united.size() != 1) continue;
        m_Polygon = std::move(united.front());
        // The smaller set goes into the larger, so that a chain of merges
        // moves each handle O(log n) times rather than once per merge.
        if (other.m_MergedHulls.size() > m_MergedHulls.size()) m_MergedHulls.swap(other.m_MergedHulls);
        m_MergedHulls.merge(other.m_MergedHulls);
        other.m_MergedHulls.clear();
        m_MergedHulls.insert(n);
        if (merging == HullMerging::Scaling) {
            other.setMergedInto(m_Self);
            // Nothing reads an absorbed hull's outline again; a chain of
            // merges would otherwise keep a copy of the growing ring per hull.
            other.m_Polygon = HullPolygon();
        }
    }
    if (merging == HullMerging::Literal)
        for (const HullHandle& m : m_MergedHulls) m->second->setMergedInto(m_Self);
    m_Neighbours.clear();
    m_ByAngle.clear();
}

void CVlcConvexHull::buildChain()
{
    while (!m_ByDistance.empty() && !slotEmpty(*m_ByDistance.begin()->second.slot))
        m_ByDistance.erase(m_ByDistance.begin());
    while (!m_ByDistance.empty() && !slotEmpty(*std::prev(m_ByDistance.end())->second.slot))
        m_ByDistance.erase(std::prev(m_ByDistance.end()));
    for (const auto& e : m_ByDistance) {
        m_Chain.push_back(e.second.point);
        *e.second.slot = m_Self;
    }
    m_ByDistance.clear();
}

std::pair<std::int32_t, ge::Point2d> classifyPoints(const FixPointList& points)
{
    if (points.empty()) return {kHullNonClosed, ge::Point2d()};
    std::size_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const ge::Point2d& p = points[i].point;
        if (p.x < points[minX].point.x) minX = i;
        if (p.x > points[maxX].point.x) maxX = i;
        if (p.y < points[minY].point.y) minY = i;
        if (p.y > points[maxY].point.y) maxY = i;
    }
    const auto sq = [](const ge::Point2d& a, const ge::Point2d& b) {
        const ge::Vector2d d = b - a;
        return d.x * d.x + d.y * d.y;
    };
    const double dx2 = sq(points[minX].point, points[maxX].point);
    const double dy2 = sq(points[minY].point, points[maxY].point);
    const bool alongY = dx2 <= dy2;
    const ge::Point2d low = alongY ? points[minY].point : points[minX].point;
    const ge::Point2d high = alongY ? points[maxY].point : points[maxX].point;
    const double limit = 0.05 * std::sqrt(alongY ? dy2 : dx2);

    const bg::model::segment<ge::Point2d> diameter(low, high);
    bool spansArea = false;
    for (const FixPointRef& p : points)
        if (bg::distance(p.point, diameter) > limit) {
            spansArea = true;
            break;
        }
    if (!spansArea) return {kHullNonClosed, low};

    bg::model::multi_point<ge::Point2d> cloud;
    for (const FixPointRef& p : points) cloud.push_back(p.point);
    HullRing hull;
    bg::convex_hull(cloud, hull);
    if (hull.empty()) return {kHullClosed, points.front().point};
    return {kHullClosed, ringCentroid(hull, hull.front())};
}

int isConvexTurn(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c)
{
    const ge::Vector3d u(a.x - b.x, a.y - b.y, 0.0);
    const ge::Vector3d v(c.x - b.x, c.y - b.y, 0.0);
    const double z = v.crossProduct(u).z;
    if (z >= 0.0) return 1;
    // A clockwise turn flatter than pi - 3.1 (about 2.4 degrees) still counts as convex.
    return u.angleTo(v, ge::Vector3d(0.0, 0.0, 1.0)) >= 3.1 ? 1 : 0;
}

int CVlcConvexHull::removeSmallHoles(double t)
{
    if (m_LoopKind != kHullClosed) return ResultOk;
    auto& inners = m_Polygon.inners();
    for (auto it = inners.begin(); it != inners.end();) {
        const HullRing& ring = *it;
        // An empty ring fits within any tolerance.
        double r = 0.0;
        if (!ring.empty()) {
            const ge::Point2d c = ring.size() == 1 ? ring.front() : ringCentroid(ring, ring.front());
            for (const ge::Point2d& p : ring) r = std::max(r, c.distanceTo(p));
        }
        if (t >= r)
            it = inners.erase(it);
        else
            ++it;
    }
    return ResultOk;
}

namespace {

template <typename Range>
bool expandBox(GeoBox& box, bool any, const Range& points)
{
    for (const ge::Point2d& p : points) {
        if (!any) {
            box = GeoBox(p, p);
            any = true;
        } else {
            bg::expand(box, p);
        }
    }
    return any;
}

} // namespace

std::optional<GeoBox> CVlcConvexHull::box() const
{
    GeoBox b;
    bool any = false;
    if (m_LoopKind == kHullClosed) {
        any = expandBox(b, false, m_Polygon.outer());
        if (!any)
            for (const HullRing& ring : m_Polygon.inners()) any = expandBox(b, any, ring);
    } else {
        any = expandBox(b, false, m_Chain);
    }
    if (!any) return std::nullopt;
    return b;
}

double CVlcConvexHull::boxArea() const
{
    const std::optional<GeoBox> b = box();
    if (!b) return 0.0;
    return (b->max_corner().x - b->min_corner().x) * (b->max_corner().y - b->min_corner().y);
}

void CVlcConvexHull::setMergedInto(HullHandle into)
{
    m_IsMerged = 1;
    m_MergedInto = into;
}

int CVlcConvexHull::createEdgeElements(ElementList& list) const
{
    const auto edges = [&list](const auto& points) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{points[i], points[i + 1]}));
    };
    if (m_LoopKind == kHullClosed) {
        edges(m_Polygon.outer());
        for (const HullRing& ring : m_Polygon.inners()) edges(ring);
    } else {
        edges(m_Chain);
    }
    return ResultOk;
}

void CVlcConvexHull::eraseHull()
{
    HullMap* own = threadHulls();
    if (!own) return;
    // Only an entry of this thread's map, and only the one this hull names.
    auto it = own->find(m_Id);
    if (it == own->end() || it != m_Self) return;
    own->erase(it);
}

std::string CVlcConvexHull::validate() const
{
    std::ostringstream out;
    if (m_Self->first != m_Id) out << "hull " << m_Id << ": handle names hull " << m_Self->first << "; ";
    if (!m_ByAngle.empty() || !m_ByDistance.empty() || !m_Neighbours.empty())
        out << "hull " << m_Id << ": work sets not empty; ";
    if (m_IsMerged != 0) {
        HullHandle h = m_MergedInto;
        std::size_t steps = 0;
        while (h->second->m_IsMerged != 0 && steps < 1000000) {
            h = h->second->m_MergedInto;
            ++steps;
        }
        if (h->second->m_IsMerged != 0) out << "hull " << m_Id << ": absorbers form a cycle; ";
    } else if (m_LoopKind == kHullClosed) {
        const HullRing& outer = m_Polygon.outer();
        if (outer.size() < 4 || !(outer.front() == outer.back()))
            out << "hull " << m_Id << ": outer ring not closed; ";
        else if (!(bg::area(outer) > 0.0))
            out << "hull " << m_Id << ": outer ring without positive area; ";
    } else if (m_LoopKind != kHullNonClosed) {
        out << "hull " << m_Id << ": loop kind " << m_LoopKind << "; ";
    }
    return out.str();
}

std::string validateHullSlots(const FixPointSlots& slots)
{
    HullMap* own = threadHulls();
    std::ostringstream out;
    std::size_t index = 0;
    for (const HullSlot& slot : slots) {
        if (const HullHandle* h = std::get_if<HullHandle>(&slot)) {
            bool live = false;
            if (own)
                for (auto it = own->begin(); it != own->end() && !live; ++it) live = it == *h;
            if (!live) out << "slot " << index << " names no live hull; ";
        }
        ++index;
    }
    return out.str();
}
