// The hull-list pass: size classes, crossings of elements with hull
// outlines (split parameters and new ring vertices), bridges between nearby
// hulls that do not touch, and duplicate bridges.
#include "engine/HullPass.h"
#include "engine/ElementGeometry.h"
#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"
#include "ge/LineSeg2d.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

using Pt = ge::Point2d;

std::unique_ptr<CVlcElement> line(Pt a, Pt b) { return std::make_unique<CVlcElement>(std::vector<Pt>{a, b}); }

class HullPassTest : public EngineTest {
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
    // A hull from free points (their slots live in the fixture).
    CVlcConvexHull* hull(const std::vector<Pt>& points)
    {
        FixPointList list;
        for (const Pt& p : points) {
            slots.emplace_back();
            list.push_back({p, &slots.back()});
        }
        return makeConvexHull(list);
    }
    CVlcConvexHull* rect(double x0, double y0, double x1, double y1)
    {
        return hull({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
    FixPointSlots slots;
};

using PassFunction = int (*)(HullList&, ElementList&, ElementList&, SplitMap&);
struct PassForm {
    const char* name;
    PassFunction run;
};
// Both forms of the pass must give the same rings, bridges and (sorted,
// without repeats) split parameters.
const PassForm kForms[] = {{"scaling", &processHullList}, {"literal", &hull_reference::processHullList}};

bool ringHas(const CVlcConvexHull& h, Pt p, double tol = 1e-12)
{
    for (const Pt& q : h.m_Polygon.outer())
        if (q.distanceTo(p) <= tol) return true;
    return false;
}

} // namespace

TEST_F(HullPassTest, EmptyHullListChangesNothing)
{
    HullList hulls;
    ElementList working, side;
    working.push_back(line({0, 0}, {1, 0}));
    working.push_back(std::make_unique<CVlcElement>(Pt(5, 5)));
    working.push_back(line({0, 0}, {9, 9}));
    std::vector<const CVlcElement*> before;
    for (const auto& e : working) before.push_back(e.get());
    SplitMap splits;
    EXPECT_EQ(processHullList(hulls, working, side, splits), ResultFailed);
    std::vector<const CVlcElement*> after;
    for (const auto& e : working) after.push_back(e.get());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(side.empty());
    EXPECT_TRUE(splits.empty());
}

TEST_F(HullPassTest, SizeClassesWithinOnePointThree)
{
    // Box areas 1, 1.2, 1.31, 1.7 and 3 (unit height), given out of order.
    const std::vector<double> widths = {3, 1.2, 1.7, 1, 1.31};
    HullList hulls;
    for (std::size_t i = 0; i < widths.size(); ++i) hulls.push_back(rect(10.0 * i, 0, 10.0 * i + widths[i], 1));
    const auto groups = groupHullsBySize(hulls);
    const std::vector<std::vector<double>> expected = {{1, 1.2}, {1.31, 1.7}, {3}};
    ASSERT_EQ(groups.size(), expected.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        ASSERT_EQ(groups[g].size(), expected[g].size()) << g;
        for (std::size_t i = 0; i < groups[g].size(); ++i)
            EXPECT_NEAR(groups[g][i]->boxArea(), expected[g][i], 1e-12) << g << " " << i;
    }
    // The list itself is sorted, smallest first.
    double last = 0;
    for (const CVlcConvexHull* h : hulls) {
        EXPECT_GE(h->boxArea(), last);
        last = h->boxArea();
    }
}

TEST_F(HullPassTest, SortIsStableForEqualAreas)
{
    HullList hulls;
    std::vector<CVlcConvexHull*> made;
    for (int i = 0; i < 5; ++i) made.push_back(rect(5.0 * i, 0, 5.0 * i + (i % 2 ? 2 : 1), 1));
    for (CVlcConvexHull* h : made) hulls.push_back(h);
    sortHullsByArea(hulls);
    const std::vector<CVlcConvexHull*> expected = {made[0], made[2], made[4], made[1], made[3]};
    EXPECT_EQ(std::vector<CVlcConvexHull*>(hulls.begin(), hulls.end()), expected);
}

TEST_F(HullPassTest, CrossingsTable)
{
    struct Case {
        const char* name;
        Pt a, b;                      // the line
        std::vector<double> params;   // expected split parameters, sorted
        std::vector<Pt> newVertices;  // expected new ring vertices
    };
    const double e = 1e-5; // m_ElementalFuzz
    const Case cases[] = {
        // Ends inside; crosses the bottom edge at (0.5, 0): t = 1 / 1.5.
        {"one edge", {0.5, -1}, {0.5, 0.5}, {2.0 / 3.0}, {{0.5, 0}}},
        // Right through: bottom at t = 0.25, top at t = 0.75.
        {"through", {0.3, -0.5}, {0.3, 1.5}, {0.25, 0.75}, {{0.3, 0}, {0.3, 1}}},
        // Within m_ElementalFuzz of the corner (0, 0): a parameter, no vertex.
        {"near a vertex", {0.5 * e, -1}, {0.5 * e, 0.5}, {2.0 / 3.0}, {}},
        // Just beyond m_ElementalFuzz of the corner: a vertex.
        {"beyond the fuzz", {2 * e, -1}, {2 * e, 0.5}, {2.0 / 3.0}, {{2 * e, 0}}},
        // Misses the hull though its segment meets the box? No: far away.
        {"far", {5, 5}, {6, 6}, {}, {}},
    };
    for (const PassForm& form : kForms)
    for (const Case& c : cases) {
        SCOPED_TRACE(form.name);
        eraseThreadHulls();
        CVlcConvexHull* h = rect(0, 0, 1, 1);
        const std::size_t before = h->m_Polygon.outer().size();
        HullList hulls{h};
        ElementList working, side;
        working.push_back(line(c.a, c.b));
        const ElementPosition x = working.begin();
        SplitMap splits;
        EXPECT_EQ(form.run(hulls, working, side, splits), ResultOk) << c.name;
        if (c.params.empty()) {
            EXPECT_TRUE(splits.empty()) << c.name;
        } else {
            ASSERT_EQ(splits.count(x), 1u) << c.name;
            ASSERT_TRUE(splits.at(x).has_value()) << c.name;
            std::vector<double> got(splits.at(x)->begin(), splits.at(x)->end());
            std::sort(got.begin(), got.end());
            got.erase(std::unique(got.begin(), got.end(), [](double p, double q) { return std::fabs(p - q) < 1e-12; }),
                      got.end());
            ASSERT_EQ(got.size(), c.params.size()) << c.name;
            for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.params[i], 1e-12) << c.name;
        }
        EXPECT_EQ(h->m_Polygon.outer().size(), before + c.newVertices.size()) << c.name;
        for (const Pt& v : c.newVertices) EXPECT_TRUE(ringHas(*h, v)) << c.name;
        EXPECT_EQ(h->validate(), "") << c.name;
        EXPECT_TRUE(side.empty()) << c.name;
    }
}

TEST_F(HullPassTest, CrossingVertexGoesBetweenTheEdgeEnds)
{
    CVlcConvexHull* h = rect(0, 0, 1, 1);
    ElementList working, side;
    working.push_back(line({0.5, -1}, {0.5, 0.5}));
    working.push_back(line({0.25, -1}, {0.25, 0.5}));
    HullList hulls{h};
    SplitMap splits;
    EXPECT_EQ(processHullList(hulls, working, side, splits), ResultOk);
    // The ring starts at (1, 1) (smallest angle about the centre); the bottom
    // edge runs from (0, 0) to (1, 0) and takes both crossings in order.
    const std::vector<Pt> expected = {{1, 1}, {0, 1}, {0, 0}, {0.25, 0}, {0.5, 0}, {1, 0}, {1, 1}};
    ASSERT_EQ(h->m_Polygon.outer().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(h->m_Polygon.outer()[i].distanceTo(expected[i]), 0.0, 1e-12) << i;
}

TEST_F(HullPassTest, SplitMapEntriesAppendOrWarn)
{
    CVlcConvexHull* h = rect(0, 0, 1, 1);
    ElementList working, side;
    working.push_back(line({0.5, -1}, {0.5, 0.5}));
    working.push_back(line({0.3, -1}, {0.3, 0.5}));
    const ElementPosition withList = working.begin();
    const ElementPosition withoutList = std::next(working.begin());
    SplitMap splits;
    splits.emplace(withList, ParamList{0.1});
    splits.emplace(withoutList, std::nullopt);
    HullList hulls{h};
    EXPECT_EQ(processHullList(hulls, working, side, splits), ResultOk);
    ASSERT_TRUE(splits.at(withList).has_value());
    std::vector<double> got(splits.at(withList)->begin(), splits.at(withList)->end());
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front(), 0.1);
    EXPECT_NEAR(got.back(), 2.0 / 3.0, 1e-12);
    EXPECT_FALSE(splits.at(withoutList).has_value());
    EXPECT_GE(messages.countWarning(L"Critical Error 23"), 1);
}

TEST_F(HullPassTest, AnArcMeetsTheBoxWithSeveralSegments)
{
    // The upper half of the circle of radius 2 about (0.5, -1.5) crosses the
    // left and right edges of the unit square at y = sqrt(3.75) - 1.5; several
    // of its chords meet the hull's box. The literal form intersects it once
    // per such chord, so its parameters repeat; the scaling form once.
    for (const PassForm& form : kForms) {
        SCOPED_TRACE(form.name);
        eraseThreadHulls();
        CVlcConvexHull* h = rect(0, 0, 1, 1);
        ElementList working, side;
        working.push_back(std::make_unique<CVlcElement>(
            std::make_unique<ge::CircArc2d>(Pt(0.5, -1.5), 2.0, 0.0, std::numbers::pi), ElementType::Arc));
        const ElementPosition x = working.begin();
        HullList hulls{h};
        SplitMap splits;
        EXPECT_EQ(form.run(hulls, working, side, splits), ResultOk);
        ASSERT_TRUE(splits.count(x) && splits.at(x).has_value());
        const double dy = std::sqrt(3.75);
        const double right = std::atan2(dy, 0.5), left = std::atan2(dy, -0.5);
        bool sawLeft = false, sawRight = false;
        for (double p : *splits.at(x)) {
            EXPECT_TRUE(std::fabs(p - right) < 1e-9 || std::fabs(p - left) < 1e-9) << p;
            sawLeft = sawLeft || std::fabs(p - left) < 1e-9;
            sawRight = sawRight || std::fabs(p - right) < 1e-9;
        }
        EXPECT_TRUE(sawLeft && sawRight);
        if (form.run == &processHullList) {
            EXPECT_EQ(splits.at(x)->size(), 2u);
        } else {
            EXPECT_GT(splits.at(x)->size(), 2u);
        }
        // Each crossing became one vertex, however many segments met the box.
        EXPECT_EQ(h->m_Polygon.outer().size(), 7u);
        EXPECT_TRUE(ringHas(*h, Pt(0, dy - 1.5), 1e-9));
        EXPECT_TRUE(ringHas(*h, Pt(1, dy - 1.5), 1e-9));
    }
}

TEST_F(HullPassTest, WorkingListReorderedWithPointsAndCirclesLast)
{
    CVlcConvexHull* h = rect(0, 0, 1, 1);
    ElementList working, side;
    working.push_back(std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(Pt(9, 9), 1.0), ElementType::Circle));
    working.push_back(line({0, 5}, {10, 10})); // large box
    working.push_back(std::make_unique<CVlcElement>(Pt(3, 3)));
    working.push_back(line({0, 7}, {1, 7.5})); // small box
    std::vector<const CVlcElement*> e;
    for (const auto& p : working) e.push_back(p.get());
    HullList hulls{h};
    SplitMap splits;
    EXPECT_EQ(processHullList(hulls, working, side, splits), ResultOk);
    std::vector<const CVlcElement*> after;
    for (const auto& p : working) after.push_back(p.get());
    // Lines by inflated box area (the small box first), then the point, then the circle.
    const std::vector<const CVlcElement*> expected = {e[3], e[1], e[2], e[0]};
    EXPECT_EQ(after, expected);
}

TEST_F(HullPassTest, NonClosedHullsTakeNoCrossings)
{
    CVlcConvexHull* h = hull({{0, 0}, {1, 0}, {0.5, 0.01}});
    ASSERT_EQ(h->m_LoopKind, kHullNonClosed);
    ElementList working, side;
    working.push_back(line({0.5, -1}, {0.5, 1}));
    HullList hulls{h};
    SplitMap splits;
    EXPECT_EQ(processHullList(hulls, working, side, splits), ResultOk);
    EXPECT_TRUE(splits.empty());
}

TEST_F(HullPassTest, BridgesTable)
{
    const double m = m_MainFuzz, s = m_MainFuzz + m_ElementalFuzz;
    struct Case {
        const char* name;
        std::vector<std::vector<Pt>> hulls;
        std::size_t bridges;
        double length; // of the bridge, when there is one
    };
    const Case cases[] = {
        {"shared edge", {{{-1, 0}, {0, 0}, {0, 1}, {-1, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 0, 0},
        {"shared corner", {{{-1, 0}, {0, 0}, {0, 1}, {-1, 1}}, {{0, 1}, {1, 1}, {1, 2}, {0, 2}}}, 0, 0},
        {"half the main fuzz", {{{-1, 0}, {0, 0}, {0, 1}, {-1, 1}}, {{0.5 * m, 0}, {1, 0}, {1, 1}, {0.5 * m, 1}}}, 1,
         0.5 * m},
        {"just below the sum", {{{-1, 0}, {0, 0}, {0, 1}, {-1, 1}},
                                {{std::nextafter(s, 0.0), 0}, {1, 0}, {1, 1}, {std::nextafter(s, 0.0), 1}}},
         1, std::nextafter(s, 0.0)},
        {"exactly the sum", {{{-1, 0}, {0, 0}, {0, 1}, {-1, 1}}, {{s, 0}, {1, 0}, {1, 1}, {s, 1}}}, 0, 0},
        {"far", {{{-1, 0}, {0, 0}, {0, 1}, {-1, 1}}, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}}, 0, 0},
        // A chain near a corner: from its nearest point to that corner.
        {"chain at a corner", {{{-1, 0}, {0, 0}, {0, 1}, {-1, 1}}, {{0.004, 0}, {0.1, 0}}}, 1, 0.004},
        // Near an edge's middle: the nearest vertex of the hull is far.
        {"chain at an edge", {{{-1, 0}, {0, 0}, {0, 1}, {-1, 1}}, {{0.004, 0.4}, {0.004, 0.6}}}, 0, 0},
        {"two chains", {{{0, 0}, {1, 0}}, {{1.005, 0}, {2, 0}}}, 1, 0.005},
    };
    for (const PassForm& form : kForms)
    for (const Case& c : cases) {
        SCOPED_TRACE(form.name);
        eraseThreadHulls();
        HullList hulls;
        for (const auto& pts : c.hulls) hulls.push_back(hull(pts));
        ElementList working, side;
        SplitMap splits;
        EXPECT_EQ(form.run(hulls, working, side, splits), ResultOk) << c.name;
        ASSERT_EQ(side.size(), c.bridges) << c.name;
        if (c.bridges == 1) {
            const CVlcElement& b = *side.front();
            EXPECT_EQ(b.m_Type, ElementType::Line) << c.name;
            EXPECT_NEAR(getStartPoint(b).distanceTo(getEndPoint(b)), c.length, 1e-12) << c.name;
        }
    }
}

TEST_F(HullPassTest, BridgeRunsFromTheOtherHullToTheNearestVertex)
{
    CVlcConvexHull* a = hull({{-1, 0}, {0, 0}, {0, 1}, {-1, 1}});
    CVlcConvexHull* b = hull({{0.004, 0}, {0.1, 0}});
    std::deque<Pt> out{{7, 7}};
    findClosestPoints(*a, *b, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], Pt(0.004, 0));
    EXPECT_EQ(out[1], Pt(0, 0));
    // The other way round: the point of a nearest to b's chain, then b's point nearest to it.
    findClosestPoints(*b, *a, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], Pt(0, 0));
    EXPECT_EQ(out[1], Pt(0.004, 0));
}

TEST_F(HullPassTest, ClosestPointInsideARingIsAtDistanceZero)
{
    CVlcConvexHull* a = rect(0, 0, 4, 4);
    CVlcConvexHull* b = hull({{2, 2}, {9, 2.1}});
    std::deque<Pt> out;
    findClosestPoints(*a, *b, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], Pt(2, 2)); // inside a's area
    EXPECT_EQ(out[1].distanceTo(Pt(2, 2)), std::sqrt(8.0));
}

TEST_F(HullPassTest, ClosestPointsOfAnEmptyHullAreNone)
{
    slots.emplace_back(true);
    slots.emplace_back(true);
    FixPointList owned{{{0, 0}, &slots[0]}, {{1, 0}, &slots[1]}};
    CVlcConvexHull* empty = makeConvexHull(owned);
    ASSERT_TRUE(empty->m_Chain.empty());
    CVlcConvexHull* a = rect(0, 0, 1, 1);
    std::deque<Pt> out{{1, 1}};
    findClosestPoints(*a, *empty, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(HullPassTest, HullWithoutPointsLeavesTheWalk)
{
    // Its box is inverted: its own query never finds it, yet the walk ends.
    slots.emplace_back(true);
    slots.emplace_back(true);
    FixPointList owned{{{0, 0}, &slots[0]}, {{1, 0}, &slots[1]}};
    CVlcConvexHull* empty = makeConvexHull(owned);
    HullList hulls{empty, rect(0, 0, 1, 1), rect(1.005, 0, 2, 1)};
    ElementList working, side;
    SplitMap splits;
    EXPECT_EQ(processHullList(hulls, working, side, splits), ResultOk);
    EXPECT_EQ(side.size(), 1u);
}

TEST_F(HullPassTest, AHullListedTwiceWritesTheErasedDequeLine)
{
    CVlcConvexHull* a = rect(0, 0, 1, 1);
    HullList hulls{a, a};
    ElementList working, side;
    SplitMap splits;
    EXPECT_EQ(processHullList(hulls, working, side, splits), ResultOk);
    EXPECT_TRUE(messages.hasDebug("\nErased Deque: <2>"));
    EXPECT_TRUE(side.empty());
}

TEST_F(HullPassTest, TouchesFailureGivesNoBridge)
{
    HullList hulls{rect(-1, 0, 0, 1), rect(0.005, 0, 1, 1)};
    ElementList working, side;
    SplitMap splits;
    {
        const hull_seam::ScopedGeometryFailure failing;
        EXPECT_EQ(processHullList(hulls, working, side, splits), ResultOk);
    }
    EXPECT_TRUE(side.empty());
    EXPECT_TRUE(messages.hasDebug("Boost.Geometry refused the input (test seam)"));
}

TEST_F(HullPassTest, AbortPassesOnAndKeepsTheElements)
{
    CVlcConvexHull* h = rect(0, 0, 1, 1);
    ElementList working, side;
    working.push_back(line({0.5, -1}, {0.5, 0.5}));
    working.push_back(line({0.2, -1}, {0.2, 0.5}));
    HullList hulls{h};
    SplitMap splits;
    m_AbortFlag = 1;
    try {
        processHullList(hulls, working, side, splits);
        ADD_FAILURE() << "no abort";
    } catch (int code) {
        EXPECT_EQ(code, AbortCode);
    }
    m_AbortFlag = 0;
    EXPECT_EQ(working.size(), 2u);
    EXPECT_TRUE(side.empty());
}

TEST_F(HullPassTest, DuplicateBridgesTable)
{
    // Bridges given by their end points; expected: which of them stay.
    const double tiny = 1e-14; // far below the default angle tolerance 1e-12
    struct Case {
        const char* name;
        std::vector<std::pair<Pt, Pt>> bridges;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {"one bridge", {{{0, 0}, {1, 0}}}, {true}},
        {"three codirectional", {{{0, 0}, {1, 1}}, {{0, 0}, {2, 2 + tiny}}, {{0, 0}, {0.5, 0.5}}}, {true, false, false}},
        {"two directions", {{{0, 0}, {1, 0}}, {{0, 0}, {0, 1}}}, {true, true}},
        // Either side of angle 0: first and last in angle order, never compared.
        // (A third direction lies between them in that order.)
        {"either side of zero", {{{0, 0}, {1, 1e-13}}, {{0, 0}, {2, -2e-13}}, {{0, 0}, {-1, 0}}}, {true, true, true}},
        // Ends within m_ElementalFuzz of one another count as one place.
        {"near ends", {{{0, 0}, {1, 0}}, {{0, 4e-6}, {1, 4e-6}}}, {true, false}},
        {"ends apart", {{{0, 0}, {1, 0}}, {{0, 2e-5}, {1, 2e-5}}}, {true, true}},
        // After a pair of codirectional ones the last, different one goes out of the map.
        {"pair then other", {{{0, 0}, {1, 0}}, {{0, 0}, {2, 0}}, {{0, 0}, {0, 1}}}, {true, false, true}},
        // A different first one is dropped from the map; the next two pair up.
        {"other then pair", {{{0, 0}, {1, 0}}, {{0, 0}, {0, 1}}, {{0, 0}, {0, 2}}}, {true, true, false}},
        // The same bridge twice: the younger goes.
        {"copies", {{{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}}, {true, false}},
    };
    for (const Case& c : cases) {
        ElementList bridges;
        std::vector<const CVlcElement*> made;
        for (const auto& [a, b] : c.bridges) {
            bridges.push_back(line(a, b));
            made.push_back(bridges.back().get());
        }
        removeDuplicateBridges(bridges);
        std::vector<bool> kept;
        for (const CVlcElement* m : made)
            kept.push_back(std::any_of(bridges.begin(), bridges.end(), [&](const auto& e) { return e.get() == m; }));
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST_F(HullPassTest, SmallestIdStaysWhateverTheListOrder)
{
    ElementList bridges;
    bridges.push_back(line({0, 0}, {1, 1}));
    bridges.push_back(line({0, 0}, {3, 3}));
    bridges.push_back(line({0, 0}, {2, 2}));
    // The youngest goes to the front of the list: ids decide, not places.
    bridges.push_front(line({0, 0}, {4, 4}));
    removeDuplicateBridges(bridges);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(getEndPoint(*bridges.front()), Pt(1, 1));
}

namespace {

// A random scene: scattered clusters, a strip of clusters that merge into
// large hulls, and short lines and arcs among them. Built twice from one
// seed, it gives the same geometry, ids in the same order.
struct RandomScene {
    FixPointSlots slots;
    HullList hulls;
    ElementList working;
};

void buildRandomScene(RandomScene& s, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto clusterAt = [&](std::vector<std::size_t> members) {
        FixPointList list;
        for (std::size_t i : members) list.push_back({Pt(), &s.slots[i]});
        return list;
    };
    std::vector<Pt> points;
    const auto add = [&](Pt p, HullSlot slot = {}) {
        points.push_back(p);
        s.slots.push_back(slot);
        return points.size() - 1;
    };
    std::vector<CVlcConvexHull*> made;
    const auto build = [&](const std::vector<std::size_t>& members) {
        FixPointList list = clusterAt(members);
        for (std::size_t k = 0; k < members.size(); ++k) list[k].point = points[members[k]];
        made.push_back(makeConvexHull(list));
        return made.back();
    };
    // Scattered clusters of 2 to 7 points within 0.01 of a centre.
    for (int c = 0; c < 60; ++c) {
        const Pt centre(unit(rng) * 0.5, unit(rng) * 0.5);
        const int n = 2 + static_cast<int>(unit(rng) * 6);
        std::vector<std::size_t> members;
        for (int k = 0; k < n; ++k)
            members.push_back(add(Pt(centre.x + (unit(rng) - 0.5) * 0.01, centre.y + (unit(rng) - 0.5) * 0.01)));
        build(members);
    }
    // A strip of jittered squares, each holding a point of the last inside it.
    std::optional<std::size_t> shared;
    const double u = 0.0025, y0 = 0.6;
    for (int k = 0; k < 40; ++k) {
        const double x = 3.0 * u * k;
        // Odd seeds jitter the squares; even ones keep them exact, so that the
        // merged outline has long straight edges that many lines cross.
        const double jitter = seed % 2 ? 0.2 : 0.0;
        const auto j = [&] { return (unit(rng) - 0.5) * jitter * u; };
        std::vector<std::size_t> members;
        if (shared) members.push_back(*shared);
        for (const Pt& p : {Pt(x + j(), y0 + j()), Pt(x + 4 * u + j(), y0 + j()), Pt(x + 4 * u + j(), y0 + 4 * u + j()),
                            Pt(x + j(), y0 + 4 * u + j())})
            members.push_back(add(p));
        CVlcConvexHull* h = build(members);
        shared = add(Pt(x + 3.5 * u, y0 + 2 * u), h->m_Self);
    }
    for (CVlcConvexHull* h : made)
        if (h->m_IsMerged == 0) s.hulls.push_back(h);
    // Short lines everywhere, some crossing the strip; a few arcs.
    for (int e = 0; e < 150; ++e) {
        const Pt a(unit(rng) * 0.5, unit(rng) * 0.62);
        const Pt b(a.x + (unit(rng) - 0.5) * 0.05, a.y + (unit(rng) - 0.5) * 0.05);
        s.working.push_back(line(a, b));
    }
    for (int e = 0; e < 40; ++e) {
        const Pt a(unit(rng) * 0.3, y0 + 0.005 + (unit(rng) - 0.5) * 0.03);
        s.working.push_back(line(a, Pt(a.x + (unit(rng) - 0.5) * 0.01, a.y + (unit(rng) - 0.5) * 0.03)));
    }
    for (int e = 0; e < 60; ++e) {
        const double x = unit(rng) * 0.3;
        s.working.push_back(line(Pt(x, y0 - 0.002), Pt(x + (unit(rng) - 0.5) * 0.004, y0 + 0.003)));
    }
    for (int e = 0; e < 10; ++e) {
        const Pt c(unit(rng) * 0.3, y0 + 0.005 + (unit(rng) - 0.5) * 0.02);
        const double start = unit(rng) * 6.0;
        s.working.push_back(std::make_unique<CVlcElement>(
            std::make_unique<ge::CircArc2d>(c, 0.004 + unit(rng) * 0.01, start, start + 0.5 + unit(rng) * 2.0),
            ElementType::Arc));
    }
}

// Sorted, with parameters within 1e-9 of the one before dropped: what the
// split keeps of a list with repeats.
std::vector<double> thinned(const ParamList& params)
{
    std::vector<double> v(params.begin(), params.end());
    std::sort(v.begin(), v.end());
    std::vector<double> out;
    for (double p : v)
        if (out.empty() || p - out.back() > 1e-9) out.push_back(p);
    return out;
}

} // namespace

TEST_F(HullPassTest, ScalingFormMatchesTheLiteralOneOnRandomScenes)
{
    std::size_t largeRings = 0, splitsSeen = 0, bridgesSeen = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        eraseThreadHulls();
        RandomScene a, b;
        buildRandomScene(a, seed);
        buildRandomScene(b, seed);
        ASSERT_EQ(a.hulls.size(), b.hulls.size());
        ElementList sideA, sideB;
        SplitMap splitsA, splitsB;
        ASSERT_EQ(processHullList(a.hulls, a.working, sideA, splitsA), ResultOk);
        ASSERT_EQ(hull_reference::processHullList(b.hulls, b.working, sideB, splitsB), ResultOk);

        // Same hulls in the same order, with the same outlines.
        for (auto ia = a.hulls.begin(), ib = b.hulls.begin(); ia != a.hulls.end(); ++ia, ++ib) {
            const CVlcConvexHull& ha = **ia;
            const CVlcConvexHull& hb = **ib;
            ASSERT_EQ(ha.m_LoopKind, hb.m_LoopKind);
            if (ha.m_LoopKind == kHullClosed) {
                const HullRing& ra = ha.m_Polygon.outer();
                const HullRing& rb = hb.m_Polygon.outer();
                ASSERT_EQ(ra.size(), rb.size());
                for (std::size_t i = 0; i < ra.size(); ++i) EXPECT_EQ(ra[i], rb[i]) << i;
                if (ra.size() > 32) ++largeRings;
                EXPECT_EQ(ha.validate(), "");
            }
        }
        // The working lists in the same order; the split maps alike once thinned.
        ASSERT_EQ(a.working.size(), b.working.size());
        std::map<std::size_t, std::vector<double>> byPlaceA, byPlaceB;
        std::size_t place = 0;
        for (auto ea = a.working.begin(), eb = b.working.begin(); ea != a.working.end(); ++ea, ++eb, ++place) {
            ASSERT_EQ(getStartPoint(**ea), getStartPoint(**eb));
            if (auto it = splitsA.find(ea); it != splitsA.end()) byPlaceA[place] = thinned(*it->second);
            if (auto it = splitsB.find(eb); it != splitsB.end()) byPlaceB[place] = thinned(*it->second);
        }
        ASSERT_EQ(byPlaceA.size(), byPlaceB.size());
        for (const auto& [p, params] : byPlaceA) {
            ASSERT_EQ(byPlaceB.count(p), 1u) << p;
            const std::vector<double>& other = byPlaceB[p];
            ASSERT_EQ(params.size(), other.size()) << p;
            for (std::size_t i = 0; i < params.size(); ++i) EXPECT_NEAR(params[i], other[i], 1e-9) << p;
        }
        splitsSeen += byPlaceA.size();
        // The same bridges, in the same order.
        ASSERT_EQ(sideA.size(), sideB.size());
        for (auto ba = sideA.begin(), bb = sideB.begin(); ba != sideA.end(); ++ba, ++bb) {
            EXPECT_EQ(getStartPoint(**ba), getStartPoint(**bb));
            EXPECT_EQ(getEndPoint(**ba), getEndPoint(**bb));
        }
        bridgesSeen += sideA.size();
    }
    // The scenes exercise what they are meant to.
    EXPECT_GT(largeRings, 0u);
    EXPECT_GT(splitsSeen, 0u);
    EXPECT_GT(bridgesSeen, 0u);
}

TEST_F(HullPassTest, GatheredSplitMapEqualsTheOneFilledHitByHit)
{
    // An empty map is filled once at the end; a map that already holds an
    // entry takes the hits one by one. Apart from that entry, both must hold
    // the same elements with the same lists, unsorted, repeats and all.
    std::size_t entries = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        eraseThreadHulls();
        RandomScene a, b;
        buildRandomScene(a, seed);
        buildRandomScene(b, seed);
        ElementList sideA, sideB, other;
        other.push_back(line(Pt(5, 5), Pt(6, 5)));
        SplitMap gathered, hitByHit;
        hitByHit.emplace(other.begin(), ParamList{0.5});
        ASSERT_EQ(processHullList(a.hulls, a.working, sideA, gathered), ResultOk);
        ASSERT_EQ(processHullList(b.hulls, b.working, sideB, hitByHit), ResultOk);
        hitByHit.erase(other.begin());
        ASSERT_EQ(gathered.size(), hitByHit.size());
        for (auto ga = gathered.begin(), hb = hitByHit.begin(); ga != gathered.end(); ++ga, ++hb) {
            EXPECT_EQ((*ga->first)->m_Id - a.working.front()->m_Id, (*hb->first)->m_Id - b.working.front()->m_Id);
            ASSERT_TRUE(ga->second && hb->second);
            EXPECT_TRUE(std::equal(ga->second->begin(), ga->second->end(), hb->second->begin(), hb->second->end()));
        }
        entries += gathered.size();
    }
    EXPECT_GT(entries, 0u);
}
