/*
 * Turns elements into chords and sorts them into R-trees by size, then checks the result. Control
 * runs from buildSegmentIndexes, which orders the list and cuts it into classes, through
 * appendSegments, which picks the chord method for the element's type, to SegmentIndex, which
 * bulk-loads one class at a time. The trait number in each stored segment is the way back from a
 * query hit to its element. Chord density and tolerances come from the shared settings
 * m_DivCurveLength, m_ElementalFuzz and m_MainFuzz, so these must be set before anything is built.
 * Indexing also rewrites element boxes, so a box area read before it can differ from one read
 * after.
 */
#include "engine/SegmentIndex.h"

#include "engine/Division.h"
#include "engine/EngineMessages.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "ge/LineSeg2d.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

bool finitePoint(const ge::Point2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool finiteSegment(const PlaneSegment& s) { return finitePoint(s.first) && finitePoint(s.second); }

bool samePoint(const ge::Point2d& a, const ge::Point2d& b) { return a.x == b.x && a.y == b.y; }

// Upper bound on chords per arc or circle, so that a tiny division length
// on a long curve cannot exhaust memory.
constexpr double kMaxChords = 1000000.0;

// Vertices of an arc or circle on the radius r + h / 2, at n equal steps.
bool circularVertices(const CVlcElement& e, int minimum, std::vector<ge::Point2d>& vertices)
{
    const auto* arc = dynamic_cast<const ge::CircArc2d*>(e.m_Curve.get());
    if (!arc) return false;
    // A zero m_DivCurveLength gives an infinite or NaN quotient; the next line turns that into 0,
    // so the curve falls back to the minimum count and not to the cap.
    double n = std::ceil(e.m_Length / m_DivCurveLength);
    if (!std::isfinite(n) || n < 0.0) n = 0.0;
    n = std::min(n, kMaxChords);
    if (static_cast<double>(minimum) > n) n = minimum;
    const double s = e.m_Length / n;
    const double r = arc->radius();
    // r x r (or s x s) can overflow on absurd geometry: no segments then.
    const double rr = r * r, quarter = s * s / 4.0;
    if (!std::isfinite(rr) || !std::isfinite(quarter)) return false;
    // d is the distance from the centre to a chord of length s, so r - d is the chord's sagitta h.
    // A step longer than the diameter would make the root's argument negative; the clamp then
    // gives d = 0.
    const double d = std::sqrt(std::max(0.0, rr - quarter));
    // Enlarging by h / 2 makes the chords straddle the curve. With r = 10 and 10 steps, s is about
    // 6.28, d about 9.49 and the new radius about 10.25: vertices lie 0.25 outside the circle,
    // chord middles about 0.25 inside.
    const double radius = 0.5 * (r - d) + r;
    if (!std::isfinite(radius)) return false;
    CVlcElement copy(e);
    auto* copyArc = dynamic_cast<ge::CircArc2d*>(copy.m_Curve.get());
    if (!copyArc || !copyArc->setRadius(radius)) return false;
    std::map<double, ge::Point3d> points;
    getDivisionPoints(copy, s, points);
    // The map is keyed by curve parameter, so the vertices come out in order along the curve,
    // which the chaining of chords in appendSegments needs.
    for (const auto& [param, p] : points) vertices.push_back(p.convert2d());
    return true;
}

} // namespace

SegmentIndex::SegmentIndex(const std::vector<TreeSegment>& values) : m_Tree(values.begin(), values.end()) {}

bool SegmentIndex::Equal::operator()(const TreeSegment& a, const TreeSegment& b) const
{
    // Exact comparison, direction included: a segment with its ends swapped is a different value.
    // The trait keeps coincident segments of two elements apart, so removing one element's value
    // leaves the other's.
    return a.trait == b.trait && samePoint(a.segment.first, b.segment.first) &&
           samePoint(a.segment.second, b.segment.second);
}

void SegmentIndex::query(const GeoBox& box, std::vector<TreeSegment>& hits) const
{
    m_Tree.query(bgi::intersects(box), std::back_inserter(hits));
}

void SegmentIndex::queryTrait(const GeoBox& box, std::size_t trait, std::vector<TreeSegment>& hits) const
{
    m_Tree.query(bgi::intersects(box) && bgi::satisfies([trait](const TreeSegment& v) { return v.trait == trait; }),
                 std::back_inserter(hits));
}

std::string SegmentIndex::validate() const
{
    std::size_t count = 0;
    for (const TreeSegment& v : m_Tree) {
        ++count;
        // Checked before the query, because a NaN coordinate compares unequal even to itself and
        // Equal could never match it.
        if (!finiteSegment(v.segment)) return "a segment is not finite";
        GeoBox box;
        bg::envelope(v.segment, box);
        std::vector<TreeSegment> hits;
        query(box, hits);
        if (std::none_of(hits.begin(), hits.end(), [&](const TreeSegment& h) { return Equal{}(h, v); }))
            return "a segment is not found by its own box";
    }
    if (count != m_Tree.size()) return "the tree's size differs from its values";
    return {};
}

void orderByInflatedArea(ElementList& list)
{
    std::vector<ElementPosition> order;
    orderByInflatedArea(list, order);
}

void orderByInflatedArea(ElementList& list, std::vector<ElementPosition>& order)
{
    const double f = m_ElementalFuzz;
    auto key = [f](const CVlcElement& e) {
        // The widening lets flat boxes be ranked. With f = 0.1, horizontal lines of length 2 and 4
        // both have plain area 0, but get keys 2.2 * 0.2 = 0.44 and 4.2 * 0.2 = 0.84.
        const double area = (e.m_MaxCorner.x - e.m_MinCorner.x + 2.0 * f) * (e.m_MaxCorner.y - e.m_MinCorner.y + 2.0 * f);
        if (area < 0.0) {
            engineDebugOutput("\nArea Error");
            return -area;
        }
        return area;
    };
    // Keys once per element, a stable sort of positions, then the entries
    // spliced into that order: the list's own stable sort, without a
    // key computation per comparison.
    std::vector<std::pair<double, ElementList::iterator>> keyed;
    keyed.reserve(list.size());
    for (auto it = list.begin(); it != list.end(); ++it) keyed.emplace_back(key(**it), it);
    // Compares the keys alone: list iterators have no order, and equal keys must keep their list
    // order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    order.clear();
    order.reserve(keyed.size());
    for (const auto& [k, it] : keyed) {
        // Moves the node itself to the end, so iterators held elsewhere stay valid. Once each has
        // moved, the list is sorted: A3 B1 C2 becomes A C B, then A B C, then B C A.
        list.splice(list.end(), list, it);
        order.push_back(it);
    }
}

// With no segments the box stays inverted (lowest corner at the largest double), so callers must
// pass at least one, as appendSegments does.
void updateBoxFromSegments(CVlcElement& e, const std::vector<PlaneSegment>& segments)
{
    const double m = std::numeric_limits<double>::max();
    ge::Point2d lo(m, m), hi(-m, -m);
    for (const PlaneSegment& s : segments) {
        for (const ge::Point2d& p : {s.first, s.second}) {
            lo.x = std::min(lo.x, p.x);
            lo.y = std::min(lo.y, p.y);
            hi.x = std::max(hi.x, p.x);
            hi.y = std::max(hi.y, p.y);
        }
    }
    e.m_MinCorner = lo;
    e.m_MaxCorner = hi;
}

void appendCurveSegments(const CVlcElement& e, std::vector<PlaneSegment>& segments)
{
    if (!e.m_Curve) return;
    std::list<TaggedPoint> points;
    if (e.m_Type == ElementType::Spline) {
        for (const ParamEntry& entry : e.m_ParamEntries)
            points.push_back({e.m_Curve->evalPoint(entry.parameter), entry.parameter});
        // Each surviving point keeps its parameter, so a piece that now spans several entries is
        // still measured at its own middle below.
        if (points.size() >= 3) removeCollinearTaggedPoints(points, 0.7 * m_MainFuzz);
    } else if (e.m_Type == ElementType::Ellipse) {
        for (const ParamEntry& entry : e.m_ParamEntries) {
            const ge::Point2d* p = divisionPointOf(e, entry);
            if (!p) {
                engineDebugOutput("\nEmpty!");
                // The neighbours of a skipped entry get joined directly, so the chain has no gap.
                continue;
            }
            points.push_back({*p, entry.parameter});
        }
    } else {
        return;
    }
    for (auto a = points.begin(); a != points.end() && std::next(a) != points.end(); ++a) {
        const auto b = std::next(a);
        // The cast throws unless the payload holds exactly a double, so points added above must be
        // tagged with their parameter.
        const double u = std::any_cast<double>(a->payload);
        const double w = std::any_cast<double>(b->payload);
        const ge::Point2d pa = a->point, pb = b->point;
        segments.emplace_back(pa, pb);
        const ge::Point2d mid = e.m_Curve->evalPoint((u + w) * 0.5);
        ge::Point2d foot = pa;
        // Coinciding ends, as on a closed piece, give no line to project on; the bulge is then
        // measured from the shared point.
        if (!samePoint(pa, pb)) foot = ge::LineSeg2d(pa, pb).closestPointTo(mid);
        // For a chord from (0,0) to (10,0) with curve middle (5,1), the foot is (5,0) and the
        // second segment runs from (0,1.4) to (10,1.4). On a straight piece the offset is zero and
        // the chord is stored twice.
        const ge::Vector2d v = (mid - foot) * 1.4;
        segments.emplace_back(pa + v, pb + v);
    }
}

namespace {

// Buffers an indexing pass reuses from element to element.
struct SegmentScratch {
    std::vector<PlaneSegment> made;
    std::deque<ge::Point2d> ends;
};

// Gathers the chords in scratch.made and copies them out only at the end, so a rejected element
// leaves both segments and its own box untouched. Every path returns ResultOk; a caller can tell a
// rejection only by segments not having grown.
int appendSegments(ElementPosition element, std::vector<TreeSegment>& segments, std::size_t trait, int arcMinimum,
                   int circleMinimum, SegmentScratch& scratch)
{
    CVlcElement& e = **element;
    if (e.m_Type == ElementType::Point) {
        engineWarning(L"Error 32-46");
        return ResultOk;
    }
    if (e.m_Invalid) return ResultOk;
    std::vector<PlaneSegment>& made = scratch.made;
    std::deque<ge::Point2d>& ends = scratch.ends;
    made.clear();
    switch (e.m_Type) {
    case ElementType::Line: {
        (void)collectElementEndPoints(e, ends);
        if (ends.size() >= 2) made.emplace_back(ends[0], ends[1]);
        break;
    }
    case ElementType::Arc: {
        std::vector<ge::Point2d> v;
        if (!circularVertices(e, arcMinimum, v)) break;
        (void)collectElementEndPoints(e, ends);
        if (v.size() >= 2 && ends.size() >= 2) {
            // circularVertices put the end vertices on the enlarged radius, off the arc. Restoring
            // the true ends keeps the chain touching whatever joins the arc there; this relies on
            // ends[0] being the end with the lower parameter.
            v.front() = ends[0];
            v.back() = ends[1];
        }
        for (std::size_t i = 0; i + 1 < v.size(); ++i) made.emplace_back(v[i], v[i + 1]);
        break;
    }
    case ElementType::Circle: {
        std::vector<ge::Point2d> v;
        if (!circularVertices(e, circleMinimum, v)) break;
        for (std::size_t i = 0; i + 1 < v.size(); ++i) made.emplace_back(v[i], v[i + 1]);
        // The loop links successive vertices only; this chord closes the ring.
        if (v.size() >= 2) made.emplace_back(v.back(), v.front());
        break;
    }
    case ElementType::Spline:
    case ElementType::Ellipse:
        appendCurveSegments(e, made);
        break;
    case ElementType::Point:
        break;
    }
    // One non-finite segment rejects the whole element, and this must come before the box is
    // reset.
    if (made.empty() || !std::all_of(made.begin(), made.end(), finiteSegment)) return ResultOk;
    updateBoxFromSegments(e, made);
    for (const PlaneSegment& s : made) segments.push_back({s, trait});
    return ResultOk;
}

} // namespace

int appendElementSegments(ElementPosition element, std::vector<TreeSegment>& segments, std::size_t trait,
                          int arcMinimum, int circleMinimum)
{
    SegmentScratch scratch;
    return appendSegments(element, segments, trait, arcMinimum, circleMinimum, scratch);
}

int buildSegmentIndexes(ElementList& list, MainTreeList& indexes, TraitsDeque& traits)
{
    if (list.empty()) {
        engineWarning(L"Error 35-76");
        return ResultFailed;
    }
    if (list.size() >= 2) orderByInflatedArea(list);
    // Class limits use the plain area, while the sort uses the widened one. For areas 10, 11, 13,
    // 15, 16 the limit starts at 12; 13 closes the first class and raises it to 15.6, and 16
    // closes the second, giving {10, 11}, {13, 15}, {16}.
    double threshold = 1.2 * getBoxArea(*list.front());
    std::vector<TreeSegment> current;
    SegmentScratch scratch;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->m_Type == ElementType::Point) {
            ++it;
            continue;
        }
        const double a = getBoxArea(**it);
        if (a > threshold) {
            threshold = a * 1.2;
            if (!current.empty()) {
                indexes.emplace_back(current);
                current.clear();
            } else {
                // No segments were gathered since the last boundary, for instance when a Point
                // heads the list and the next element exceeds its limit. No empty index is stored.
                engineDebugOutput("\nError-11576!");
            }
            // The iterator stays put; on the second visit the area is within its own raised limit,
            // so the loop goes on.
            continue; // the element opens the next class
        }
        // Pushed before the segments are made, so that size() - 1 is this element's number. An
        // element that yields no segments still keeps its entry.
        traits.push_back({it, std::nullopt});
        (void)appendSegments(it, current, traits.size() - 1, 6, 10, scratch);
        ++it;
    }
    if (!current.empty())
        indexes.emplace_back(current);
    else
        engineDebugOutput("\nError-11577!");
    return ResultOk;
}

// Meant for indexes still holding all their values: once some are removed, the envelope of the
// rest can be smaller than the element's box and is reported.
std::string validateSegmentIndexes(const MainTreeList& indexes, const TraitsDeque& traits, bool classBound)
{
    std::vector<int> owner(traits.size(), -1);
    std::vector<GeoBox> boxes(traits.size());
    std::vector<bool> seen(traits.size(), false);
    int number = 0;
    for (const SegmentIndex& index : indexes) {
        if (std::string v = index.validate(); !v.empty()) return v;
        double bound = -1.0;
        std::size_t firstTrait = traits.size();
        // Traits are numbered in list order, so the smallest one in an index belongs to the
        // earliest element of its class, whose area sets the bound.
        for (const TreeSegment& s : index.values()) firstTrait = std::min(firstTrait, s.trait);
        if (firstTrait < traits.size()) bound = 1.2 * getBoxArea(**traits[firstTrait].element);
        for (const TreeSegment& s : index.values()) {
            // Must precede the lookups below, which use the trait as a subscript.
            if (s.trait >= traits.size()) return "a segment names no trait";
            if (owner[s.trait] != -1 && owner[s.trait] != number) return "an element has segments in two indexes";
            owner[s.trait] = number;
            GeoBox b;
            bg::envelope(s.segment, b);
            if (!seen[s.trait]) {
                boxes[s.trait] = b;
                seen[s.trait] = true;
            } else {
                bg::expand(boxes[s.trait], b);
            }
            if (classBound && getBoxArea(**traits[s.trait].element) > bound)
                return "an element is larger than its class allows";
        }
        ++number;
    }
    for (std::size_t t = 0; t < traits.size(); ++t) {
        // Elements without segments have no envelope to compare, and their box was never reset.
        if (!seen[t]) continue;
        const CVlcElement& e = **traits[t].element;
        const GeoBox& b = boxes[t];
        // Exact equality is right here, since both boxes are minima and maxima of the same end
        // points, with no rounding.
        if (!samePoint(b.min_corner(), e.m_MinCorner) || !samePoint(b.max_corner(), e.m_MaxCorner))
            return "an element's box is not the envelope of its segments";
    }
    return {};
}
