// GCC 12 reports Boost 1.74's rescaling policy in the polygon overlay
// (union, touches) as possibly uninitialised; it is set on every path. The
// state is kept by location, so it comes before the headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "engine/HullPass.h"

#include "engine/EngineMessages.h"
#include "engine/PointGrid.h"
#include "engine/SegmentIndex.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "ge/CurveCurveInt2d.h"
#include "ge/LineSeg2d.h"
#include "pipeline/RunFlags.h"

#include <boost/geometry/algorithms/touches.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using HullLine = bg::model::linestring<ge::Point2d>;
// (box of a hull, position of its slot in the hull slots).
using HullValue = std::pair<GeoBox, std::size_t>;
using HullIndex = bgi::rtree<HullValue, bgi::quadratic<16, 4>>;

bool isClosedHull(const CVlcConvexHull& h) { return h.m_LoopKind == kHullClosed; }

HullLine chainLine(const CVlcConvexHull& h) { return HullLine(h.m_Chain.begin(), h.m_Chain.end()); }

// The Boost touches predicate on the hulls' own geometries (polygon or chain).
bool hullsTouch(const CVlcConvexHull& a, const CVlcConvexHull& b)
{
    hull_seam::throwIfGeometryFailureArmed();
    const bool ca = isClosedHull(a), cb = isClosedHull(b);
    if (ca && cb) return bg::touches(a.m_Polygon, b.m_Polygon);
    if (ca) return bg::touches(a.m_Polygon, chainLine(b));
    if (cb) return bg::touches(chainLine(a), b.m_Polygon);
    return bg::touches(chainLine(a), chainLine(b));
}

// A hull's box, or an inverted box for a hull without points: such a value
// is found by no query, and the bridge walk removes it by itself.
GeoBox indexBox(const CVlcConvexHull& h)
{
    if (const std::optional<GeoBox> b = h.box()) return *b;
    GeoBox inverted;
    bg::assign_inverse(inverted);
    return inverted;
}

// One size class of hulls: a packed index and its values in the index's own
// order. A value leaves the class once its hull's turn in the bridge walk is
// over; the tree itself is never edited, so its order stays fixed, and the
// queries skip the values that have left.
struct HullClass {
    HullIndex tree;
    std::vector<HullValue> order;
    std::size_t next = 0; // first value of order that may still be present

    explicit HullClass(std::vector<HullValue>& values) : tree(values.begin(), values.end())
    {
        order.assign(tree.begin(), tree.end());
    }
};

void closeClass(std::list<HullClass>& classes, std::vector<HullValue>& values)
{
    if (values.empty()) return;
    classes.emplace_back(values);
    values.clear();
}

// Step 2: one slot per hull and one packed index per size class.
void buildHullClasses(HullList& hulls, std::deque<HullSlot>& slots, std::vector<CVlcConvexHull*>& slotHulls,
                      std::list<HullClass>& classes)
{
    std::vector<HullValue> values;
    for (const std::vector<CVlcConvexHull*>& group : groupHullsBySize(hulls)) {
        for (CVlcConvexHull* h : group) {
            slots.emplace_back(h->m_Self);
            slotHulls.push_back(h);
            values.emplace_back(indexBox(*h), slots.size() - 1);
        }
        closeClass(classes, values);
    }
}

void addParams(SplitMap& splits, ElementPosition x, ParamList& params)
{
    auto it = splits.find(x);
    if (it == splits.end()) {
        splits.emplace(x, std::move(params));
    } else if (!it->second) {
        engineWarning(L"Critical Error 23");
    } else {
        it->second->splice(it->second->end(), params);
    }
}

// The edge walk of intersectElement over a point sequence: every edge in
// order, by index, the crossing points farther than m_ElementalFuzz from
// both edge ends inserted after the edge start, so that inserted points are
// never tested as edges in the same walk.
template <typename Points>
void crossEdges(Points& points, const ge::Curve2d& curve, ParamList& params)
{
    std::map<double, ge::Point2d> bySegmentParam;
    std::size_t i = 0;
    while (i + 1 < points.size()) {
        const ge::Point2d p = points[i], q = points[i + 1];
        const ge::LineSeg2d edge(p, q);
        const ge::CurveCurveInt2d crossing(edge, curve, ge::defaultTol());
        if (crossing.status() == ge::Status::Failed) engineWarning(kIntersectionErrorText);
        bySegmentParam.clear();
        for (const ge::IntPoint2d& x : crossing.points()) {
            params.push_back(x.param2);
            bySegmentParam.emplace(x.param1, x.point);
        }
        std::size_t c = i;
        for (const auto& [t, point] : bySegmentParam) {
            if (point.distanceTo(points[c]) > m_ElementalFuzz && point.distanceTo(q) > m_ElementalFuzz) {
                points.insert(points.begin() + static_cast<std::ptrdiff_t>(c + 1), point);
                ++c;
            }
        }
        i = c + 1;
    }
}

// A box that holds the whole curve, for the kinds where one is cheap and
// sure: a line's end points, an arc's full circle. None for the others.
std::optional<GeoBox> curveBox(const CVlcElement& e)
{
    if (!e.m_Curve) return std::nullopt;
    if (e.m_Curve->kind() == ge::CurveKind::LineSeg) {
        const auto& seg = static_cast<const ge::LineSeg2d&>(*e.m_Curve);
        const ge::Point2d a = seg.startPnt(), b = seg.endPnt();
        return GeoBox(ge::Point2d(std::min(a.x, b.x), std::min(a.y, b.y)),
                      ge::Point2d(std::max(a.x, b.x), std::max(a.y, b.y)));
    }
    if (e.m_Curve->kind() == ge::CurveKind::CircArc) {
        const auto& arc = static_cast<const ge::CircArc2d&>(*e.m_Curve);
        const ge::Point2d c = arc.center();
        const double r = arc.radius();
        return GeoBox(ge::Point2d(c.x - r, c.y - r), ge::Point2d(c.x + r, c.y + r));
    }
    return std::nullopt;
}

// The outer ring of a large hull while the crossings are collected: the
// ring's edges as they were, each with the points inserted into it so far
// (by their place along the edge), and an R-tree over the edges' boxes. An
// element is walked, with the same walk as the whole ring, over only the
// edges near it and, on each, only the pieces between inserted points whose
// place along the edge falls within the element's box; the edges and pieces
// it does not come near would give no crossing. Written back into the ring
// at the end. A long edge that many elements cross thus costs O(log n) per
// element instead of a walk over every point inserted into it.
class IndexedRing {
public:
    explicit IndexedRing(const HullRing& ring) { load(ring); }

    void intersect(CVlcConvexHull& hull, const CVlcElement& e, ParamList& params)
    {
        const std::optional<GeoBox> box = curveBox(e);
        if (!box) {
            // No sure box: the whole ring, as it stands now.
            writeBack(hull.m_Polygon.outer());
            crossEdges(hull.m_Polygon.outer(), *e.m_Curve, params);
            load(hull.m_Polygon.outer());
            return;
        }
        // Widened, so that points inserted onto an edge (which lie on it up
        // to rounding) stay within its box.
        GeoBox wide = *box;
        const double w = m_ElementalFuzz;
        wide.min_corner().x -= w;
        wide.min_corner().y -= w;
        wide.max_corner().x += w;
        wide.max_corner().y += w;
        m_Hits.clear();
        m_Tree.query(bgi::intersects(wide), std::back_inserter(m_Hits));
        std::sort(m_Hits.begin(), m_Hits.end(), [](const EdgeValue& a, const EdgeValue& b) { return a.second < b.second; });
        for (const EdgeValue& hit : m_Hits) crossEdge(hit.second, wide, *e.m_Curve, params);
    }

    void writeBack(HullRing& ring)
    {
        if (!m_Changed) return;
        ring.clear();
        for (std::size_t i = 0; i + 1 < m_Base.size(); ++i) {
            ring.push_back(m_Base[i]);
            for (const auto& [t, p] : m_Inserted[i]) ring.push_back(p);
        }
        if (!m_Base.empty()) ring.push_back(m_Base.back());
        m_Changed = false;
    }

private:
    using EdgeValue = std::pair<GeoBox, std::size_t>;
    using EdgeTree = bgi::rtree<EdgeValue, bgi::quadratic<16, 4>>;

    // The place of a point along edge i: 0 at its start, 1 at its end.
    double placeOn(std::size_t i, const ge::Point2d& p) const
    {
        const ge::Vector2d d = m_Base[i + 1] - m_Base[i];
        const double l2 = d.lengthSqrd();
        return l2 > 0.0 ? (p - m_Base[i]).dotProduct(d) / l2 : 0.0;
    }

    void crossEdge(std::size_t i, const GeoBox& wide, const ge::Curve2d& curve, ParamList& params)
    {
        auto& inserted = m_Inserted[i];
        // The span of places the box covers along the edge, a little wider.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const ge::Point2d& corner :
             {wide.min_corner(), wide.max_corner(), ge::Point2d(wide.min_corner().x, wide.max_corner().y),
              ge::Point2d(wide.max_corner().x, wide.min_corner().y)}) {
            const double t = placeOn(i, corner);
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        const double slack = 1e-9 * (hi - lo) + 1e-12;
        lo -= slack;
        hi += slack;
        // The pieces from the last point at or before lo to the first at or after hi.
        auto first = inserted.lower_bound(lo);
        if (first != inserted.begin()) --first;
        auto last = inserted.upper_bound(hi);
        m_Edge.clear();
        m_Old.clear();
        const bool fromStart = first == inserted.begin() && (first == inserted.end() || first->first >= lo);
        if (fromStart) m_Edge.push_back(m_Base[i]);
        for (auto it = first; it != last; ++it) m_Edge.push_back(it->second);
        if (last == inserted.end()) m_Edge.push_back(m_Base[i + 1]);
        else m_Edge.push_back(last->second);
        m_Old = m_Edge;
        crossEdges(m_Edge, curve, params);
        if (m_Edge.size() == m_Old.size()) return;
        // The points the walk added are the ones not among the old, in order.
        std::size_t k = 0;
        for (const ge::Point2d& p : m_Edge) {
            if (k < m_Old.size() && p == m_Old[k]) {
                ++k;
                continue;
            }
            inserted.emplace(placeOn(i, p), p);
        }
        m_Changed = true;
    }

    void load(const HullRing& ring)
    {
        m_Base.assign(ring.begin(), ring.end());
        m_Inserted.assign(m_Base.empty() ? 0 : m_Base.size() - 1, {});
        std::vector<EdgeValue> edges;
        edges.reserve(m_Inserted.size());
        for (std::size_t i = 0; i + 1 < m_Base.size(); ++i) {
            const ge::Point2d& a = m_Base[i];
            const ge::Point2d& b = m_Base[i + 1];
            edges.emplace_back(GeoBox(ge::Point2d(std::min(a.x, b.x), std::min(a.y, b.y)),
                                      ge::Point2d(std::max(a.x, b.x), std::max(a.y, b.y))),
                               i);
        }
        m_Tree = EdgeTree(edges.begin(), edges.end());
        m_Changed = false;
    }

    std::vector<ge::Point2d> m_Base;
    // Per edge: inserted points by their place along it.
    std::vector<std::multimap<double, ge::Point2d>> m_Inserted;
    EdgeTree m_Tree;
    std::vector<EdgeValue> m_Hits;
    std::vector<ge::Point2d> m_Edge, m_Old;
    bool m_Changed = false;
};

// Rings up to this size are walked whole: an index would cost more.
constexpr std::size_t kIndexedRingSize = 32;

// Step 3c over the segment indexes. The literal form intersects an element
// once per segment of it that meets the hull's box, over the whole ring;
// the scaling form once per hull and element, in the order of first hits,
// over the edges near the element. The repeats of the literal form add the
// same parameters again (which the split thins away) and no vertex, since
// the first walk has already put its crossings into the ring.
//
// The scaling form also gathers the parameters per element and fills an
// empty split map once at the end, in the map's own order (each insert at
// the end), instead of searching the map, element by element through the
// tree, at every hit. Entries and lists are the same; only a map that
// already holds entries (whose "no list" state must be reported per hit)
// takes the hits one by one.
void crossHulls(const std::list<HullClass>& classes, const std::vector<CVlcConvexHull*>& slotHulls,
                const MainTreeList& indexes, const TraitsDeque& traits, SplitMap& splits, bool literal)
{
    std::vector<TreeSegment> hits;
    std::vector<std::size_t> stamp(traits.size(), 0);
    std::size_t visit = 0;
    const bool gather = !literal && splits.empty();
    std::vector<ParamList> gathered(gather ? traits.size() : 0);
    std::vector<std::pair<std::int32_t, std::size_t>> touched; // (element id, trait)
    for (const HullClass& cls : classes)
        for (const HullValue& value : cls.order) {
            CVlcConvexHull& hull = *slotHulls[value.second];
            if (!isClosedHull(hull)) continue;
            ++visit;
            std::optional<IndexedRing> indexed;
            for (const SegmentIndex& index : indexes) {
                hits.clear();
                index.query(value.first, hits);
                for (const TreeSegment& seg : hits) {
                    const ElementPosition x = traits[seg.trait].element;
                    ParamList params;
                    if (literal) {
                        intersectElement(hull, **x, params);
                    } else {
                        if (stamp[seg.trait] == visit) continue;
                        stamp[seg.trait] = visit;
                        if (hull.m_Polygon.outer().size() <= kIndexedRingSize) {
                            intersectElement(hull, **x, params);
                        } else {
                            if (!indexed) indexed.emplace(hull.m_Polygon.outer());
                            if ((*x)->m_Curve) indexed->intersect(hull, **x, params);
                        }
                    }
                    if (params.empty()) continue;
                    if (gather) {
                        ParamList& list = gathered[seg.trait];
                        if (list.empty()) touched.emplace_back(static_cast<std::int32_t>((*x)->m_Id), seg.trait);
                        list.splice(list.end(), params);
                    } else {
                        addParams(splits, x, params);
                    }
                }
            }
            if (indexed) indexed->writeBack(hull.m_Polygon.outer());
        }
    if (!gather) return;
    // By id, as ElementComparator2 orders; a stable sort keeps elements of
    // one id (never two with segments) in the order of their first hits.
    std::stable_sort(touched.begin(), touched.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, trait] : touched) {
        const ElementPosition x = traits[trait].element;
        const auto it = splits.emplace_hint(splits.end(), x, std::nullopt);
        if (!it->second) it->second.emplace();
        it->second->splice(it->second->end(), gathered[trait]);
    }
}

// Step 3: crossings of the working elements with the closed hulls' outlines.
void collectCrossings(std::list<HullClass>& classes, const std::vector<CVlcConvexHull*>& slotHulls,
                      ElementList& working, SplitMap& splits, bool literal)
{
    ElementList aside;
    try {
        (void)moveElementsOfType(working, ElementType::Point, aside);
        (void)moveElementsOfType(working, ElementType::Circle, aside);
        if (!working.empty()) {
            MainTreeList indexes;
            TraitsDeque traits;
            (void)buildSegmentIndexes(working, indexes, traits);
            crossHulls(classes, slotHulls, indexes, traits, splits, literal);
        }
    } catch (...) {
        // The set-aside elements go back whatever happened, so none is lost.
        working.splice(working.end(), aside);
        throw;
    }
    working.splice(working.end(), aside);
}

using PointValue = std::pair<ge::Point2d, std::size_t>;
using PointTree = bgi::rtree<PointValue, bgi::rstar<16, 4>>;

// A packed R*-tree over a hull's points: its outer ring (closed) or chain.
PointTree hullPointTree(const CVlcConvexHull& h)
{
    std::vector<PointValue> values;
    if (isClosedHull(h)) {
        for (const ge::Point2d& p : h.m_Polygon.outer()) values.emplace_back(p, values.size());
    } else {
        for (const ge::Point2d& p : h.m_Chain) values.emplace_back(p, values.size());
    }
    return PointTree(values.begin(), values.end());
}

void closestPoints(const CVlcConvexHull& a, const PointTree& treeA, const PointTree& treeB,
                   std::deque<ge::Point2d>& out)
{
    out.clear();
    std::vector<PointValue> found;
    if (isClosedHull(a))
        treeB.query(bgi::nearest(a.m_Polygon.outer(), 1), std::back_inserter(found));
    else
        treeB.query(bgi::nearest(chainLine(a), 1), std::back_inserter(found));
    if (found.empty()) return;
    const ge::Point2d pN = found.front().first;
    out.push_back(pN);
    found.clear();
    treeA.query(bgi::nearest(pN, 1), std::back_inserter(found));
    if (found.empty()) return;
    out.push_back(found.front().first);
}

// Step 4: bridges between nearby hulls that do not touch.
void collectBridges(std::list<HullClass>& classes, const std::deque<HullSlot>& slots,
                    const std::vector<CVlcConvexHull*>& slotHulls, ElementList& bridges, bool literal)
{
    // The scaling form builds each hull's point tree once, on first use
    // (the hulls no longer change here); the literal one per candidate.
    std::vector<std::unique_ptr<PointTree>> trees(literal ? 0 : slots.size());
    const auto treeOf = [&](std::size_t slot) -> const PointTree& {
        if (!trees[slot]) trees[slot] = std::make_unique<PointTree>(hullPointTree(*slotHulls[slot]));
        return *trees[slot];
    };
    const double widen = m_MainFuzz + m_ElementalFuzz;
    const double gap = m_ElementalFuzz + m_MainFuzz;
    std::vector<bool> removed(slots.size(), false);
    const auto present = [&removed](const HullValue& v) { return !removed[v.second]; };
    std::vector<HullValue> found;
    std::vector<std::size_t> own, candidates;
    std::deque<ge::Point2d> closest;

    for (HullClass& t0 : classes) {
        for (;;) {
            while (t0.next < t0.order.size() && removed[t0.order[t0.next].second]) ++t0.next;
            if (t0.next == t0.order.size()) break;
            const HullValue v = t0.order[t0.next];
            const HullHandle hv = std::get<HullHandle>(slots[v.second]);
            GeoBox wide = v.first;
            wide.min_corner().x -= widen;
            wide.min_corner().y -= widen;
            wide.max_corner().x += widen;
            wide.max_corner().y += widen;
            own.clear();
            candidates.clear();
            for (const HullClass& cls : classes) {
                if (cls.next == cls.order.size()) continue; // a class whose values have all left
                found.clear();
                cls.tree.query(bgi::intersects(wide) && bgi::satisfies(present), std::back_inserter(found));
                for (const HullValue& f : found) {
                    if (std::get<HullHandle>(slots[f.second]) == hv)
                        own.push_back(f.second);
                    else
                        candidates.push_back(f.second);
                }
            }
            CVlcConvexHull& a = *slotHulls[v.second];
            for (std::size_t n : candidates) {
                CVlcConvexHull& b = *slotHulls[n];
                bool touching = false;
                try {
                    touching = hullsTouch(a, b);
                } catch (const bg::exception& failure) {
                    // A predicate Boost.Geometry cannot answer gives no bridge.
                    engineDebugOutput(failure.what());
                    continue;
                }
                if (touching) continue;
                if (literal)
                    findClosestPoints(a, b, closest);
                else
                    closestPoints(a, treeOf(v.second), treeOf(n), closest);
                if (closest.size() != 2) continue;
                const ge::Point2d pN = closest[0], pH = closest[1];
                if (pN.distanceTo(pH) < gap)
                    bridges.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{pN, pH}));
            }
            if (own.size() > 1) {
                char line[64];
                std::snprintf(line, sizeof line, "\nErased Deque: <%d>", static_cast<int>(own.size()));
                engineDebugOutput(line);
            }
            for (std::size_t o : own) removed[o] = true;
            // v itself leaves even when its own query missed it (a box
            // without points), or the walk would take it for ever.
            removed[v.second] = true;
        }
    }
}

} // namespace

std::vector<std::vector<CVlcConvexHull*>> groupHullsBySize(HullList& hulls)
{
    std::vector<std::vector<CVlcConvexHull*>> groups;
    if (hulls.empty()) return groups;
    sortHullsByArea(hulls);
    double threshold = hulls.front()->boxArea() * 1.3;
    groups.emplace_back();
    for (CVlcConvexHull* h : hulls) {
        const double a = h->boxArea();
        if (a > threshold) {
            groups.emplace_back();
            threshold = a * 1.3;
        }
        groups.back().push_back(h);
    }
    return groups;
}

namespace {

struct BridgeEnd {
    bool done = false;
    ElementPosition bridge;
    ge::Vector2d direction;
};
using BridgeEndSet = BasicPointSet<BridgeEnd>;

} // namespace

// Step 5: of bridges that leave one point in one direction, only the one
// with the smallest id stays.
void removeDuplicateBridges(ElementList& bridges)
{
    if (bridges.size() < 2) return;
    BridgeEndSet ends;
    ends.reserve(2 * bridges.size());
    std::deque<ge::Point2d> points;
    for (auto it = bridges.begin(); it != bridges.end(); ++it) {
        (void)collectElementEndPoints(**it, points);
        if (points.size() < 2) continue;
        const ge::Point2d s = points.front(), e = points.back();
        ends.push_back({s, {false, it, e - s}});
        ends.push_back({e, {false, it, s - e}});
    }
    std::set<ElementPosition, ElementComparator2> doomed;
    {
        BasicPointGrid<BridgeEnd> grid(ends);
        BridgeEndSet query(1);
        BasicGridResult<BridgeEnd> answers;
        // By angle in [0, 2 pi); equal angles keep their order of entry.
        std::multimap<double, std::pair<ge::Vector2d, ElementPosition>> byAngle;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (ends[i].payload.done) continue;
            query[0] = ends[i];
            grid.setQueryPoints(query);
            (void)grid.queryAll(answers, m_ElementalFuzz);
            if (answers.size() > 1) {
                byAngle.clear();
                for (const auto* a : answers)
                    byAngle.emplace(a->payload.direction.angle(),
                                    std::make_pair(a->payload.direction, a->payload.bridge));
                while (!byAngle.empty()) {
                    if (byAngle.size() == 1) {
                        byAngle.clear();
                        break;
                    }
                    auto first = byAngle.begin();
                    auto second = std::next(first);
                    const ge::Vector2d dirA = first->second.first;
                    if (!dirA.isCodirectionalTo(second->second.first)) {
                        byAngle.erase(first);
                        if (std::next(second) == byAngle.end() && byAngle.size() == 1) byAngle.erase(second);
                        continue;
                    }
                    std::vector<ElementPosition> group{first->second.second, second->second.second};
                    byAngle.erase(first);
                    byAngle.erase(second);
                    while (!byAngle.empty()) {
                        auto front = byAngle.begin();
                        if (dirA.isCodirectionalTo(front->second.first)) {
                            group.push_back(front->second.second);
                            byAngle.erase(front);
                            continue;
                        }
                        if (byAngle.size() == 1) byAngle.erase(front);
                        break;
                    }
                    const ElementPosition keep =
                        *std::min_element(group.begin(), group.end(), ElementComparator2());
                    for (const ElementPosition& g : group)
                        if (g != keep) doomed.insert(g);
                }
            }
            for (auto* a : answers) a->payload.done = true;
        }
    }
    for (const ElementPosition& d : doomed) bridges.erase(d);
}

void sortHullsByArea(HullList& hulls)
{
    std::vector<std::pair<double, CVlcConvexHull*>> keyed;
    keyed.reserve(hulls.size());
    for (CVlcConvexHull* h : hulls) keyed.emplace_back(h->boxArea(), h);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto it = hulls.begin();
    for (const auto& k : keyed) *it++ = k.second;
}

namespace {

int runHullPass(HullList& hulls, ElementList& working, ElementList& side, SplitMap& splits, bool literal)
{
    if (hulls.empty()) return ResultFailed;
    std::deque<HullSlot> slots;
    std::vector<CVlcConvexHull*> slotHulls;
    std::list<HullClass> classes;
    buildHullClasses(hulls, slots, slotHulls, classes);
    collectCrossings(classes, slotHulls, working, splits, literal);
    ElementList bridges;
    collectBridges(classes, slots, slotHulls, bridges, literal);
    removeDuplicateBridges(bridges);
    side.splice(side.end(), bridges);
    return ResultOk;
}

} // namespace

int processHullList(HullList& hulls, ElementList& working, ElementList& side, SplitMap& splits)
{
    return runHullPass(hulls, working, side, splits, false);
}

int hull_reference::processHullList(HullList& hulls, ElementList& working, ElementList& side, SplitMap& splits)
{
    return runHullPass(hulls, working, side, splits, true);
}

void intersectElement(CVlcConvexHull& hull, const CVlcElement& e, ParamList& params)
{
    if (!isClosedHull(hull) || !e.m_Curve) return;
    crossEdges(hull.m_Polygon.outer(), *e.m_Curve, params);
}

void findClosestPoints(const CVlcConvexHull& a, const CVlcConvexHull& b, std::deque<ge::Point2d>& out)
{
    // Built in the order of the steps: b's tree for the first query, then a's.
    const PointTree treeB = hullPointTree(b);
    const PointTree treeA = hullPointTree(a);
    closestPoints(a, treeA, treeB, out);
}
