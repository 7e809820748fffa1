// Convex hulls of fix-point clusters: classification, the turn test, the
// outline walk and what it writes into the slots, merges by union, chains,
// small holes, boxes, edge elements and the per-thread registry.
#include "engine/ConvexHull.h"
#include "engine/PointGrid.h"
#include "EngineTestSupport.h"
#include "ge/Vector3d.h"

#include <boost/geometry/algorithms/area.hpp>

#include <barrier>
#include <cmath>
#include <limits>
#include <numbers>
#include <list>
#include <optional>
#include <random>
#include <thread>

namespace {

using Pt = ge::Point2d;
namespace bg = boost::geometry;

// Slots of a test's fix points: a deque, so that slot addresses stay put
// while more are added at the end.
struct Points {
    FixPointSlots slots;
    std::vector<Pt> points;

    std::size_t add(Pt p, HullSlot slot = {})
    {
        points.push_back(p);
        slots.push_back(slot);
        return points.size() - 1;
    }
    FixPointList list(std::initializer_list<std::size_t> which)
    {
        FixPointList out;
        for (std::size_t i : which) out.push_back({points[i], &slots[i]});
        return out;
    }
    FixPointList all()
    {
        FixPointList out;
        for (std::size_t i = 0; i < points.size(); ++i) out.push_back({points[i], &slots[i]});
        return out;
    }
    bool isTrue(std::size_t i) const
    {
        const bool* b = std::get_if<bool>(&slots[i]);
        return b && *b;
    }
    bool isEmpty(std::size_t i) const { return std::holds_alternative<std::monostate>(slots[i]); }
    bool names(std::size_t i, const CVlcConvexHull* h) const
    {
        const HullHandle* hh = std::get_if<HullHandle>(&slots[i]);
        return hh && *hh == h->m_Self;
    }
};

FixPointList plain(const std::vector<Pt>& pts, FixPointSlots& slots)
{
    slots.assign(pts.size(), HullSlot{});
    FixPointList out;
    for (std::size_t i = 0; i < pts.size(); ++i) out.push_back({pts[i], &slots[i]});
    return out;
}

class HullTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        eraseThreadHulls();
    }
    void TearDown() override
    {
        eraseThreadHulls();
        EngineTest::TearDown();
    }
};

// A rigid motion applied to every point of a case.
struct Motion {
    const char* name;
    double angle;
    ge::Vector2d shift;
    bool mirror;
    Pt operator()(Pt p) const
    {
        if (mirror) p.x = -p.x;
        const double c = std::cos(angle), s = std::sin(angle);
        return Pt(c * p.x - s * p.y + shift.x, s * p.x + c * p.y + shift.y);
    }
};
const Motion kMotions[] = {
    {"identity", 0.0, {0.0, 0.0}, false},
    {"translated", 0.0, {1234.5, -987.25}, false},
    {"rotated", 0.7, {0.0, 0.0}, false},
    {"mirrored", 0.0, {0.0, 0.0}, true},
    {"all", 2.1, {-55.5, 3000.0}, true},
};

} // namespace

TEST_F(HullTest, ClassifiesByTheDiameterAndFivePercent)
{
    struct Case {
        const char* name;
        std::vector<Pt> points;
        std::int32_t kind;
        Pt centre;
    };
    const Case cases[] = {
        // 0.4 < 0.05 x 10: a chain from the smallest x.
        {"flat", {{0, 0}, {10, 0}, {5, 0.4}}, kHullNonClosed, {0, 0}},
        // 0.6 > 0.5: closed; centre the triangle's centroid.
        {"raised", {{0, 0}, {10, 0}, {5, 0.6}}, kHullClosed, {5, 0.2}},
        // Exactly 5 % is not farther: still a chain.
        {"at five percent", {{0, 0}, {10, 0}, {5, 0.5}}, kHullNonClosed, {0, 0}},
        // Taller than wide: the diameter runs from the smallest y.
        {"vertical", {{0.4, 5}, {0, 10}, {0, 0}}, kHullNonClosed, {0, 0}},
        // dx2 == dy2 takes the y diameter, whose lower end is (1, 0), not (0, 1).
        {"tie", {{0, 1}, {1, 0}}, kHullNonClosed, {1, 0}},
        {"one place", {{2, 3}, {2, 3}}, kHullNonClosed, {2, 3}},
        // A square: the centroid of its outline, inner points aside.
        {"square", {{0, 0}, {4, 0}, {1, 1}, {4, 4}, {0, 4}}, kHullClosed, {2, 2}},
    };
    for (const Case& c : cases) {
        FixPointSlots slots;
        const auto [kind, centre] = classifyPoints(plain(c.points, slots));
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_NEAR(centre.x, c.centre.x, 1e-12) << c.name;
        EXPECT_NEAR(centre.y, c.centre.y, 1e-12) << c.name;
    }
}

TEST_F(HullTest, TurnTestTable)
{
    const double deg = std::numbers::pi / 180.0;
    struct Case {
        const char* name;
        Pt c;
        int expected;
    };
    const Case cases[] = {
        {"left", {1, 1}, 1},
        {"right", {1, -1}, 0},
        {"straight", {2, 0}, 1},
        {"back", {0, 0}, 1},
        {"clockwise 1 degree", {1 + std::cos(-1 * deg), std::sin(-1 * deg)}, 1},
        {"clockwise 3 degrees", {1 + std::cos(-3 * deg), std::sin(-3 * deg)}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(isConvexTurn({0, 0}, {1, 0}, c.c), c.expected) << c.name;
}

TEST_F(HullTest, TurnOfExactlyThreePointOneIsFlat)
{
    // Find, with the host's own angle, bends whose angle from u to v is
    // exactly 3.1 and just below it, a few ulps around the nominal one.
    const ge::Vector3d u(-1.0, 0.0, 0.0), z(0.0, 0.0, 1.0);
    const double x = std::cos(std::numbers::pi + 3.1);
    const auto angleOf = [&](double y) { return u.angleTo(ge::Vector3d(x, y, 0.0), z); };
    double y = std::sin(std::numbers::pi + 3.1);
    for (int i = 0; i < 3000; ++i) y = std::nextafter(y, -1.0);
    std::optional<double> exact, below;
    for (int i = 0; i < 6000; ++i, y = std::nextafter(y, 1.0)) {
        const double a = angleOf(y);
        if (a == 3.1 && !exact) exact = y;
        if (a < 3.1 && a > 3.1 - 1e-12 && !below) below = y;
    }
    ASSERT_TRUE(exact.has_value());
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(isConvexTurn({0, 0}, {1, 0}, {1 + x, *exact}), 1);
    EXPECT_EQ(isConvexTurn({0, 0}, {1, 0}, {1 + x, *below}), 0);
}

TEST_F(HullTest, ClosedHullOutlineDropsInnerPoints)
{
    for (const Motion& m : kMotions) {
        Points pts;
        const std::vector<Pt> corners = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        for (const Pt& p : corners) pts.add(m(p));
        const std::size_t inner = pts.add(m(Pt(3, 1)));
        const std::size_t onEdge = pts.add(m(Pt(2, 0))); // straight on an edge: kept
        CVlcConvexHull* h = makeConvexHull(pts.all());
        EXPECT_EQ(h->m_LoopKind, kHullClosed) << m.name;
        EXPECT_TRUE(pts.isTrue(inner)) << m.name;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(pts.names(i, h)) << m.name << i;
        EXPECT_TRUE(pts.names(onEdge, h)) << m.name;
        const HullRing& ring = h->m_Polygon.outer();
        ASSERT_EQ(ring.size(), 6u) << m.name;
        EXPECT_EQ(ring.front(), ring.back()) << m.name;
        // Counter-clockwise as built, mirrored or not: the angle order around the centre.
        EXPECT_NEAR(bg::area(ring), 16.0, 1e-9) << m.name;
        EXPECT_EQ(h->validate(), "") << m.name;
        EXPECT_EQ(validateHullSlots(pts.slots), "") << m.name;
        EXPECT_TRUE(h->m_ByAngle.empty());
        EXPECT_TRUE(h->m_Neighbours.empty());
    }
}

TEST_F(HullTest, RingStartsAtTheSmallestAngleAroundTheCentre)
{
    Points pts;
    for (const Pt& p : std::vector<Pt>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}) pts.add(p);
    CVlcConvexHull* h = makeConvexHull(pts.all());
    // Centre (2, 2): (4, 4) at 45 degrees comes first, (4, 0) at 315 last.
    const std::vector<Pt> expected = {{4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}};
    ASSERT_EQ(h->m_Polygon.outer().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(h->m_Polygon.outer()[i], expected[i]) << i;
}

TEST_F(HullTest, HullsThatShareAnInnerPointMerge)
{
    for (const Motion& m : kMotions) {
        eraseThreadHulls();
        Points pts;
        for (const Pt& p : std::vector<Pt>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}) pts.add(m(p));
        CVlcConvexHull* first = makeConvexHull(pts.list({0, 1, 2, 3}));
        // (4, 4) is a vertex of the first hull and lies inside the second.
        for (const Pt& p : std::vector<Pt>{{3, 3}, {7, 3}, {7, 7}, {3, 7}}) pts.add(m(p));
        CVlcConvexHull* second = makeConvexHull(pts.list({2, 4, 5, 6, 7}));
        EXPECT_EQ(first->m_IsMerged, 1) << m.name;
        EXPECT_EQ(first->m_MergedInto, second->m_Self) << m.name;
        EXPECT_EQ(second->m_IsMerged, 0) << m.name;
        ASSERT_EQ(second->m_MergedHulls.size(), 1u) << m.name;
        EXPECT_EQ(*second->m_MergedHulls.begin(), first->m_Self) << m.name;
        // Two 4 x 4 squares overlapping in a 1 x 1 square. Boost 1.74 rescales
        // the overlay to integers, so crossing points move by about 1e-7.
        EXPECT_NEAR(std::fabs(bg::area(second->m_Polygon)), 31.0, 1e-5) << m.name;
        // A dropped point that named a closed hull keeps its slot.
        EXPECT_TRUE(pts.names(2, first)) << m.name;
        EXPECT_EQ(first->validate(), "") << m.name;
        EXPECT_EQ(second->validate(), "") << m.name;
        EXPECT_EQ(validateHullSlots(pts.slots), "") << m.name;
    }
}

TEST_F(HullTest, MergedHullsPointAtTheLastAbsorber)
{
    // Squares [3k, 3k + 4] x [0, 4] in a row. Point (3k + 3.5, 2) lies inside
    // square k and square k + 1; it is handed to hull k's slot after hull k
    // is built, so that hull k + 1 drops it and meets hull k as a neighbour.
    Points pts;
    std::vector<CVlcConvexHull*> hulls;
    std::optional<std::size_t> shared;
    for (int k = 0; k < 3; ++k) {
        const double x = 3.0 * k;
        std::vector<std::size_t> members;
        if (shared) members.push_back(*shared);
        for (const Pt& p : std::vector<Pt>{{x, 0}, {x + 4, 0}, {x + 4, 4}, {x, 4}}) members.push_back(pts.add(p));
        FixPointList list;
        for (std::size_t i : members) list.push_back({pts.points[i], &pts.slots[i]});
        hulls.push_back(makeConvexHull(list));
        shared = pts.add(Pt(x + 3.5, 2), hulls.back()->m_Self);
    }
    EXPECT_EQ(hulls[2]->m_IsMerged, 0);
    EXPECT_EQ(hulls[2]->m_MergedHulls.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(hulls[k]->m_IsMerged, 1) << k;
        EXPECT_EQ(hulls[k]->m_MergedInto, hulls[2]->m_Self) << k;
        EXPECT_TRUE(hulls[k]->m_MergedHulls.empty()) << k;
        EXPECT_EQ(hulls[k]->validate(), "") << k;
    }
    // The union of the three squares is [0, 10] x [0, 4].
    EXPECT_NEAR(std::fabs(bg::area(hulls[2]->m_Polygon)), 40.0, 1e-9);
}

TEST_F(HullTest, SharedVertexGivesNoMergeSharedEdgeDoes)
{
    struct Case {
        const char* name;
        std::vector<Pt> second; // the first point is (4, 0), a vertex of the first hull
        bool merges;
        double area;
    };
    const Case cases[] = {
        {"vertex", {{4, 0}, {8, 0}, {6, 3}}, false, 6.0},
        {"edge", {{4, 0}, {2, 3}, {6, 3}}, true, 12.0},
    };
    for (const Case& c : cases) {
        eraseThreadHulls();
        Points pts;
        for (const Pt& p : std::vector<Pt>{{0, 0}, {4, 0}, {2, 3}}) pts.add(p);
        CVlcConvexHull* first = makeConvexHull(pts.list({0, 1, 2}));
        std::vector<std::size_t> members;
        for (std::size_t i = 0; i < c.second.size(); ++i) {
            if (i == 0) members.push_back(1);
            else if (c.second[i] == Pt(2, 3)) members.push_back(2);
            else members.push_back(pts.add(c.second[i]));
        }
        FixPointList list;
        for (std::size_t i : members) list.push_back({pts.points[i], &pts.slots[i]});
        CVlcConvexHull* second = makeConvexHull(list);
        EXPECT_EQ(first->m_IsMerged, c.merges ? 1 : 0) << c.name;
        EXPECT_EQ(second->m_MergedHulls.size(), c.merges ? 1u : 0u) << c.name;
        EXPECT_NEAR(std::fabs(bg::area(second->m_Polygon)), c.area, 1e-9) << c.name;
        // A vertex slot always ends naming the newer hull.
        EXPECT_TRUE(pts.names(1, second)) << c.name;
    }
}

TEST_F(HullTest, UnionFailureSkipsTheMergeWithADebugLine)
{
    Points pts;
    for (const Pt& p : std::vector<Pt>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}) pts.add(p);
    CVlcConvexHull* first = makeConvexHull(pts.list({0, 1, 2, 3}));
    for (const Pt& p : std::vector<Pt>{{3, 3}, {7, 3}, {7, 7}, {3, 7}}) pts.add(p);
    CVlcConvexHull* second = nullptr;
    {
        const hull_seam::ScopedGeometryFailure failing;
        second = makeConvexHull(pts.list({2, 4, 5, 6, 7}));
    }
    EXPECT_EQ(first->m_IsMerged, 0);
    EXPECT_TRUE(second->m_MergedHulls.empty());
    EXPECT_NEAR(bg::area(second->m_Polygon), 16.0, 1e-9);
    EXPECT_TRUE(messages.hasDebug("Boost.Geometry refused the input (test seam)"));
    EXPECT_EQ(second->validate(), "");
}

TEST_F(HullTest, ChainTrimsOwnedPointsAtBothEnds)
{
    Points pts;
    // Two other hulls own the outer points.
    FixPointSlots otherSlots;
    CVlcConvexHull* a = makeConvexHull(plain({{-1, 5}, {-1, 6}}, otherSlots));
    FixPointSlots otherSlots2;
    CVlcConvexHull* b = makeConvexHull(plain({{9, 5}, {9, 6}}, otherSlots2));
    pts.add({0, 0}, a->m_Self);
    pts.add({1, 0});
    pts.add({2, 0});
    pts.add({3, 0}, b->m_Self);
    const std::size_t inner = pts.add({1.5, 0}, true); // owned but not at an end: kept
    CVlcConvexHull* h = makeConvexHull(pts.all());
    EXPECT_EQ(h->m_LoopKind, kHullNonClosed);
    const HullChain expected = {{1, 0}, {1.5, 0}, {2, 0}};
    EXPECT_EQ(h->m_Chain, expected);
    EXPECT_TRUE(pts.names(0, a));
    EXPECT_TRUE(pts.names(3, b));
    EXPECT_TRUE(pts.names(1, h));
    EXPECT_TRUE(pts.names(2, h));
    EXPECT_TRUE(pts.names(inner, h));
    EXPECT_TRUE(h->m_ByDistance.empty());
    EXPECT_EQ(h->validate(), "");
}

TEST_F(HullTest, ChainOfOnlyOwnedPointsIsEmpty)
{
    Points pts;
    pts.add({0, 0}, true);
    pts.add({1, 0}, true);
    CVlcConvexHull* h = makeConvexHull(pts.all());
    EXPECT_TRUE(h->m_Chain.empty());
    EXPECT_EQ(h->boxArea(), 0.0);
    ElementList edges;
    EXPECT_EQ(h->createEdgeElements(edges), ResultOk);
    EXPECT_TRUE(edges.empty());
}

TEST_F(HullTest, RemoveSmallHolesAtAndBeyondItsTolerance)
{
    // A diamond of radius 1 about the origin: centroid (0, 0), farthest point 1.
    const std::vector<Pt> diamond = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    const std::vector<Pt> flat = {{0, 0}, {2, 0}, {3, 0}, {0, 0}}; // no area: centre its first point
    const std::vector<Pt> single = {{1, 1}};
    struct Case {
        const char* name;
        std::vector<Pt> ring;
        double t;
        bool removed;
    };
    const Case cases[] = {
        {"at tolerance", diamond, 1.0, true},
        {"just beyond", diamond, std::nextafter(1.0, 0.0), false},
        {"flat at", flat, 3.0, true},
        {"flat beyond", flat, 2.999, false},
        {"one point", single, 0.0, true},
    };
    for (const Case& c : cases) {
        FixPointSlots slots;
        CVlcConvexHull* h = makeConvexHull(plain({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, slots));
        ASSERT_EQ(h->m_LoopKind, kHullClosed);
        HullRing kept = {{-4, -4}, {-4, 4}, {4, 4}, {4, -4}, {-4, -4}}; // radius about 5.7: always kept
        h->m_Polygon.inners().push_back(HullRing(c.ring.begin(), c.ring.end()));
        h->m_Polygon.inners().push_back(kept);
        EXPECT_EQ(h->removeSmallHoles(c.t), ResultOk);
        EXPECT_EQ(h->m_Polygon.inners().size(), c.removed ? 1u : 2u) << c.name;
        if (!c.removed) {
            EXPECT_EQ(h->m_Polygon.inners().front().size(), c.ring.size()) << c.name;
        }
        eraseThreadHulls();
    }
}

TEST_F(HullTest, RemoveSmallHolesLeavesChainsAlone)
{
    FixPointSlots slots;
    CVlcConvexHull* h = makeConvexHull(plain({{0, 0}, {1, 0}}, slots));
    h->m_Polygon.inners().push_back(HullRing{{1, 1}});
    EXPECT_EQ(h->removeSmallHoles(10.0), ResultOk);
    EXPECT_EQ(h->m_Polygon.inners().size(), 1u);
}

TEST_F(HullTest, BoxAreaByKind)
{
    FixPointSlots s1, s2;
    CVlcConvexHull* closed = makeConvexHull(plain({{0, 0}, {4, 0}, {4, 3}, {0, 3}}, s1));
    EXPECT_DOUBLE_EQ(closed->boxArea(), 12.0);
    CVlcConvexHull* chain = makeConvexHull(plain({{0, 0}, {10, 0.2}, {5, 0.1}}, s2));
    EXPECT_DOUBLE_EQ(chain->boxArea(), 10.0 * 0.2);
    // Outer ring empty: the box of the inner rings.
    closed->m_Polygon.outer().clear();
    closed->m_Polygon.inners().push_back(HullRing{{1, 1}, {2, 1}, {2, 2}, {1, 1}});
    closed->m_Polygon.inners().push_back(HullRing{{5, 5}, {6, 5}, {5, 7}, {5, 5}});
    EXPECT_DOUBLE_EQ(closed->boxArea(), 5.0 * 6.0);
}

TEST_F(HullTest, EdgeElementsCoverEveryRingAndTheChain)
{
    FixPointSlots s1, s2;
    CVlcConvexHull* closed = makeConvexHull(plain({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, s1));
    closed->m_Polygon.inners().push_back(HullRing{{1, 1}, {1, 2}, {2, 2}, {1, 1}});
    ElementList edges;
    EXPECT_EQ(closed->createEdgeElements(edges), ResultOk);
    std::vector<std::pair<Pt, Pt>> expected;
    const auto pairs = [&](const HullRing& r) {
        for (std::size_t i = 0; i + 1 < r.size(); ++i) expected.emplace_back(r[i], r[i + 1]);
    };
    pairs(closed->m_Polygon.outer());
    pairs(closed->m_Polygon.inners().front());
    ASSERT_EQ(edges.size(), 7u); // four outline edges, closing one included, and three
    std::size_t i = 0;
    for (const auto& e : edges) {
        EXPECT_EQ(e->m_Type, ElementType::Line);
        EXPECT_EQ(getStartPoint(*e), expected[i].first) << i;
        EXPECT_EQ(getEndPoint(*e), expected[i].second) << i;
        ++i;
    }
    CVlcConvexHull* chain = makeConvexHull(plain({{0, 0}, {2, 0}, {1, 0}}, s2));
    ElementList chainEdges;
    EXPECT_EQ(chain->createEdgeElements(chainEdges), ResultOk);
    ASSERT_EQ(chainEdges.size(), 2u);
    EXPECT_EQ(getStartPoint(*chainEdges.front()), Pt(0, 0));
    EXPECT_EQ(getEndPoint(*chainEdges.front()), Pt(1, 0));
    EXPECT_EQ(getEndPoint(*chainEdges.back()), Pt(2, 0));
}

TEST_F(HullTest, RegistryIdsHandlesAndErasure)
{
    FixPointSlots s1, s2, s3;
    CVlcConvexHull* a = makeConvexHull(plain({{0, 0}, {1, 0}}, s1));
    CVlcConvexHull* b = makeConvexHull(plain({{5, 0}, {6, 0}}, s2));
    EXPECT_GT(a->m_Id, 0);
    EXPECT_EQ(b->m_Id, a->m_Id + 1);
    HullMap* own = threadHulls();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->size(), 2u);
    EXPECT_EQ(a->m_Self->first, a->m_Id);
    EXPECT_EQ(a->m_Self->second.get(), a);

    const CVlcConvexHull copy(*a);
    EXPECT_EQ(copy.m_Id, a->m_Id);
    EXPECT_EQ(copy.m_Self, a->m_Self);
    EXPECT_EQ(copy.m_Chain, a->m_Chain);

    const std::int32_t bId = b->m_Id;
    b->eraseHull();
    EXPECT_EQ(own->size(), 1u);
    EXPECT_EQ(own->count(bId), 0u);
    // A hull named by a slot is gone: the slots report it.
    EXPECT_NE(validateHullSlots(s2), "");
    EXPECT_EQ(validateHullSlots(s1), "");

    // Ids keep growing after the registry is emptied.
    clearConvexHullRegistry();
    EXPECT_EQ(threadHulls(), nullptr);
    CVlcConvexHull* c = makeConvexHull(plain({{0, 0}, {1, 0}}, s3));
    EXPECT_EQ(c->m_Id, bId + 1);
    eraseThreadHulls();
    EXPECT_EQ(threadHulls(), nullptr);
    eraseThreadHulls(); // no entry: nothing happens
}

TEST_F(HullTest, ValidateReportsAnOpenRing)
{
    FixPointSlots s;
    CVlcConvexHull* h = makeConvexHull(plain({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, s));
    EXPECT_EQ(h->validate(), "");
    h->m_Polygon.outer().pop_back();
    EXPECT_NE(h->validate(), "");
}

TEST_F(HullTest, EraseThreadHullsTouchesOnlyTheCallingThread)
{
    // Two threads build hulls; one erases its own; the other's stay.
    std::barrier sync(2);
    std::size_t keptBefore = 0, keptAfter = 0, erasedAfter = 1;
    std::thread keeper([&] {
        FixPointSlots s;
        for (int i = 0; i < 20; ++i) {
            FixPointList l = plain({{double(i), 0}, {double(i) + 0.5, 0}}, s);
            makeConvexHull(l);
        }
        keptBefore = threadHulls() ? threadHulls()->size() : 0;
        sync.arrive_and_wait(); // both have built
        sync.arrive_and_wait(); // the other has erased
        keptAfter = threadHulls() ? threadHulls()->size() : 0;
        eraseThreadHulls();
    });
    std::thread eraser([&] {
        FixPointSlots s;
        for (int i = 0; i < 20; ++i) {
            FixPointList l = plain({{double(i), 1}, {double(i) + 0.5, 1}}, s);
            makeConvexHull(l);
        }
        sync.arrive_and_wait();
        eraseThreadHulls();
        erasedAfter = threadHulls() ? threadHulls()->size() : 0;
        sync.arrive_and_wait();
    });
    keeper.join();
    eraser.join();
    EXPECT_EQ(keptBefore, 20u);
    EXPECT_EQ(keptAfter, 20u);
    EXPECT_EQ(erasedAfter, 0u);
    EXPECT_EQ(threadHulls(), nullptr);
}

namespace {

// One walk over random fix points as the fix-point stage walks them: each
// point whose slot is still empty seeds a cluster of the points within r
// of it (brute force), built in the given form. Answers the hulls in build
// order.
std::vector<CVlcConvexHull*> walkClusters(const std::vector<Pt>& points, FixPointSlots& slots, double r,
                                          HullMerging merging)
{
    slots.assign(points.size(), HullSlot{});
    std::vector<CVlcConvexHull*> hulls;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::holds_alternative<std::monostate>(slots[i])) continue;
        FixPointList cluster;
        for (std::size_t j = 0; j < points.size(); ++j)
            if (points[i].distanceTo(points[j]) <= r) cluster.push_back({points[j], &slots[j]});
        if (cluster.size() > 1) hulls.push_back(makeConvexHull(cluster, merging));
    }
    if (merging == HullMerging::Scaling)
        finishDeferredMerges(std::list<CVlcConvexHull*>(hulls.begin(), hulls.end()));
    return hulls;
}

// Two closed rings that run through the same points in the same order,
// starting anywhere (the last point of each repeats its first).
bool sameLoop(const HullRing& a, const HullRing& b)
{
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    if (!(a.front() == a.back()) || !(b.front() == b.back())) return std::equal(a.begin(), a.end(), b.begin());
    const std::size_t n = a.size() - 1;
    for (std::size_t shift = 0; shift < n; ++shift) {
        if (!(b[shift] == a[0])) continue;
        bool all = true;
        for (std::size_t i = 0; i < n && all; ++i) all = a[i] == b[(i + shift) % n];
        if (all) return true;
    }
    return false;
}

// Random jagged strips: squares of side 4u in a row, overlapping by u, each
// holding a point of the one before inside it, every corner moved at random
// by up to jitter x u, so that the merged outline keeps a notch per square
// and its ring grows long. Answers the points in the order the walk meets
// them: each square's corners, then the shared point.
std::vector<Pt> jaggedStrip(std::mt19937& random, std::size_t squares, double jitter)
{
    const double u = 0.0025;
    std::uniform_real_distribution<double> move(-jitter * u, jitter * u);
    std::vector<Pt> points;
    for (std::size_t k = 0; k < squares; ++k) {
        const double x = 3.0 * u * double(k);
        for (const Pt& p : {Pt(x, 0), Pt(x + 4 * u, 0), Pt(x + 4 * u, 4 * u), Pt(x, 4 * u)})
            points.push_back(Pt(p.x + move(random), p.y + move(random)));
    }
    return points;
}

// The strip walk as the hull benchmark builds it: cluster k is square k's
// corners and the shared point of square k - 1, whose slot names hull k - 1.
std::vector<CVlcConvexHull*> walkStrip(const std::vector<Pt>& corners, std::vector<Pt>& all, FixPointSlots& slots,
                                       HullMerging merging)
{
    const double u = 0.0025;
    slots.clear();
    all.clear();
    std::vector<CVlcConvexHull*> hulls;
    std::optional<std::size_t> shared;
    for (std::size_t k = 0; k * 4 < corners.size(); ++k) {
        std::vector<std::size_t> members;
        if (shared) members.push_back(*shared);
        for (std::size_t c = 0; c < 4; ++c) {
            all.push_back(corners[4 * k + c]);
            slots.emplace_back();
            members.push_back(all.size() - 1);
        }
        FixPointList list;
        for (std::size_t i : members) list.push_back({all[i], &slots[i]});
        hulls.push_back(makeConvexHull(list, merging));
        all.push_back(Pt(3.0 * u * double(k) + 3.5 * u, 2 * u));
        slots.emplace_back(hulls.back()->m_Self);
        shared = all.size() - 1;
    }
    if (merging == HullMerging::Scaling)
        finishDeferredMerges(std::list<CVlcConvexHull*>(hulls.begin(), hulls.end()));
    return hulls;
}

// A slot as a comparable value: 0 empty, -1 true, else the hull's place in
// the build order plus one.
long slotValue(const HullSlot& slot, const std::vector<CVlcConvexHull*>& hulls)
{
    if (std::holds_alternative<std::monostate>(slot)) return 0;
    if (std::holds_alternative<bool>(slot)) return -1;
    const std::int32_t id = std::get<HullHandle>(slot)->first;
    return id - hulls.front()->m_Id + 1;
}

} // namespace

TEST_F(HullTest, ScalingMergesBuildTheLiteralHulls)
{
    // Random points along strips dense enough that clusters chain into
    // merged hulls, some over many merges, and random jagged strips whose
    // merged rings grow long (the windowed union). Both forms must give the
    // same hulls point for point: rings (a closed ring may start elsewhere on
    // the same loop), chains, merge flags, absorbers (after
    // finishDeferredMerges), merged sets and slots.
    std::size_t merged = 0, longest = 0, rotated = 0, longRings = 0;
    const std::size_t windowedBefore = hull_seam::windowedUnionCount();
    for (unsigned seed = 1; seed <= 48; ++seed) {
        std::mt19937 random(seed);
        const bool strip = seed > 30;
        std::vector<Pt> points;
        if (!strip) {
            const double length = 0.05 + 0.01 * (seed % 7), width = 0.004 + 0.002 * (seed % 4);
            std::uniform_real_distribution<double> along(0.0, length), across(0.0, width);
            points.resize(60 + 10 * (seed % 9));
            for (Pt& p : points) p = Pt(along(random), across(random));
            if (seed % 3 == 0) std::sort(points.begin(), points.end(), [](Pt a, Pt b) { return a.x < b.x; });
            // Repeated points: equal keys in the angle and distance orders.
            if (seed % 4 == 1)
                for (std::size_t i = 0; i < 12; ++i) points.push_back(points[(i * 7) % points.size()]);
        } else {
            points = jaggedStrip(random, 40 + 8 * (seed % 5), seed % 2 ? 0.2 : 0.05);
        }
        const double r = 0.004;

        FixPointSlots literalSlots, deferredSlots;
        std::vector<Pt> literalPoints, deferredPoints;
        const auto literal = strip ? walkStrip(points, literalPoints, literalSlots, HullMerging::Literal)
                                   : walkClusters(points, literalSlots, r, HullMerging::Literal);
        const auto deferred = strip ? walkStrip(points, deferredPoints, deferredSlots, HullMerging::Scaling)
                                    : walkClusters(points, deferredSlots, r, HullMerging::Scaling);
        if (strip) points = literalPoints;
        ASSERT_EQ(literal.size(), deferred.size()) << seed;
        const auto place = [](const std::vector<CVlcConvexHull*>& hulls, HullHandle h) {
            return h->first - hulls.front()->m_Id;
        };
        for (std::size_t k = 0; k < literal.size(); ++k) {
            const CVlcConvexHull& a = *literal[k];
            const CVlcConvexHull& b = *deferred[k];
            ASSERT_EQ(a.m_LoopKind, b.m_LoopKind) << seed << " hull " << k;
            ASSERT_EQ(a.m_IsMerged, b.m_IsMerged) << seed << " hull " << k;
            if (a.m_IsMerged) {
                ++merged;
                EXPECT_EQ(place(literal, a.m_MergedInto), place(deferred, b.m_MergedInto)) << seed << " hull " << k;
                EXPECT_EQ(a.m_MergedInto->second->m_IsMerged, 0) << seed << " hull " << k;
            }
            std::vector<std::int32_t> setA, setB;
            for (HullHandle h : a.m_MergedHulls) setA.push_back(place(literal, h));
            for (HullHandle h : b.m_MergedHulls) setB.push_back(place(deferred, h));
            EXPECT_EQ(setA, setB) << seed << " hull " << k;
            longest = std::max(longest, setA.size());
            EXPECT_EQ(b.validate(), "") << seed << " hull " << k;
            // The Scaling form releases an absorbed hull's polygon.
            if (a.m_IsMerged) {
                EXPECT_TRUE(b.m_Polygon.outer().empty()) << seed << " hull " << k;
                continue;
            }
            const HullRing& ra = a.m_Polygon.outer();
            const HullRing& rb = b.m_Polygon.outer();
            EXPECT_TRUE(sameLoop(ra, rb)) << seed << " hull " << k;
            if (!std::equal(ra.begin(), ra.end(), rb.begin(), rb.end())) ++rotated;
            if (ra.size() >= 100) ++longRings;
            ASSERT_EQ(a.m_Polygon.inners().size(), b.m_Polygon.inners().size()) << seed << " hull " << k;
            for (std::size_t i = 0; i < a.m_Polygon.inners().size(); ++i)
                EXPECT_TRUE(std::equal(a.m_Polygon.inners()[i].begin(), a.m_Polygon.inners()[i].end(),
                                       b.m_Polygon.inners()[i].begin(), b.m_Polygon.inners()[i].end()))
                    << seed << " hull " << k;
            EXPECT_TRUE(std::equal(a.m_Chain.begin(), a.m_Chain.end(), b.m_Chain.begin(), b.m_Chain.end()))
                << seed << " hull " << k;
        }
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(slotValue(literalSlots[i], literal), slotValue(deferredSlots[i], deferred)) << seed << " slot " << i;
        eraseThreadHulls();
    }
    // The cases must actually chain merges, some over several hulls, and
    // reach the windowed union on long rings.
    EXPECT_GT(merged, 100u);
    EXPECT_GE(longest, 5u);
    EXPECT_GT(longRings, 0u);
    EXPECT_GT(hull_seam::windowedUnionCount() - windowedBefore, 500u);
    RecordProperty("rings_starting_elsewhere", static_cast<int>(rotated));
    RecordProperty("windowed_unions", static_cast<int>(hull_seam::windowedUnionCount() - windowedBefore));
}

TEST_F(HullTest, ScalingMergesPointAtTheLastAbsorberOnceFinished)
{
    // The three-square row: built deferred, the first hull names the second
    // (the one that absorbed it) until the merges are finished.
    Points pts;
    std::list<CVlcConvexHull*> hulls;
    std::optional<std::size_t> shared;
    for (int k = 0; k < 3; ++k) {
        const double x = 3.0 * k;
        std::vector<std::size_t> members;
        if (shared) members.push_back(*shared);
        for (const Pt& p : std::vector<Pt>{{x, 0}, {x + 4, 0}, {x + 4, 4}, {x, 4}}) members.push_back(pts.add(p));
        FixPointList list;
        for (std::size_t i : members) list.push_back({pts.points[i], &pts.slots[i]});
        hulls.push_back(makeConvexHull(list, HullMerging::Scaling));
        shared = pts.add(Pt(x + 3.5, 2), hulls.back()->m_Self);
    }
    const std::vector<CVlcConvexHull*> h(hulls.begin(), hulls.end());
    EXPECT_EQ(h[0]->m_MergedInto, h[1]->m_Self);
    EXPECT_EQ(h[1]->m_MergedInto, h[2]->m_Self);
    EXPECT_EQ(h[0]->validate(), "");
    finishDeferredMerges(hulls);
    EXPECT_EQ(h[0]->m_MergedInto, h[2]->m_Self);
    EXPECT_EQ(h[1]->m_MergedInto, h[2]->m_Self);
    EXPECT_EQ(h[2]->m_MergedHulls.size(), 2u);
    EXPECT_EQ(h[2]->m_IsMerged, 0);
}
