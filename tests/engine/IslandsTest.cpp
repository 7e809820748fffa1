/*
 * Exercises the engine's island handling on small hand-made rectangles and circles. Three things
 * are checked: dropping node-graph components that start inside an earlier loop, reducing a loop
 * list to its leading loops, and deciding whether two outlines meet. The fixture builds rectangle
 * loops through buildNodeGraph and traceLoops, so the tests also rely on that pipeline. Loops
 * refer back to line elements owned by the fixture, which therefore must outlive them.
 */
#include "engine/Islands.h"

#include "EngineTestSupport.h"
#include "ExactGeometry.h"
#include "ge/CircArc2d.h"
#include "services/SettingsData.h"

#include <gtest/gtest.h>

#include <array>

namespace {

class IslandsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Created after the base set-up and released before the base tear-down, so the settings
        // live strictly inside the base fixture's lifetime.
        m_CurrentSettings = std::make_unique<CSettingsData>();
    }
    void TearDown() override
    {
        m_CurrentSettings.reset();
        EngineTest::TearDown();
    }
    void rectangleLines(ElementList& into, double x0, double y0, double x1, double y1)
    {
        // Four separate two-point lines whose end points coincide at the corners, so the node
        // graph of one rectangle has 4 nodes. The expected node counts below are multiples of
        // that.
        const std::vector<std::pair<ge::Point2d, ge::Point2d>> sides = {
            {{x0, y0}, {x1, y0}}, {{x1, y0}, {x1, y1}}, {{x1, y1}, {x0, y1}}, {{x0, y1}, {x0, y0}}};
        for (auto [a, b] : sides) into.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b}));
    }
    // The traced loop of one rectangle (its lines stay alive in `keep`).
    CVlcClosedLoop rectangleLoop(double x0, double y0, double x1, double y1)
    {
        // Each call appends exactly one list, so the nth loop built in a test has its lines at
        // position n of keep. DetectIslandsTest depends on this.
        keep.emplace_back();
        rectangleLines(keep.back(), x0, y0, x1, y1);
        NodeMap map;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(buildNodeGraph(map, keep.back()), ResultOk);
        LoopChain chain;
        EXPECT_EQ(traceLoops(map, chain), ResultOk);
        CVlcClosedLoop loop(chain);
        EXPECT_INNER_POINT_INSIDE(loop);
        return loop;
    }
    CVlcClosedLoop circleLoop(ge::Point2d c, double r)
    {
        keep.emplace_back();
        // A circle is one closed element, so its loop is built straight from that element with no
        // graph or tracing.
        keep.back().push_back(std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r), ElementType::Circle));
        CVlcClosedLoop loop(keep.back().back().get());
        EXPECT_INNER_POINT_INSIDE(loop);
        return loop;
    }
    // A std::list, so adding another loop's elements never moves the lists that earlier loops
    // refer to.
    std::list<ElementList> keep;
};

struct EnclosureCase {
    std::string name;
    std::vector<std::array<double, 4>> graph; // rectangles of the node graph
    std::size_t nodesLeft;
};
void PrintTo(const EnclosureCase& c, std::ostream* os) { *os << c.name; }

class EnclosureTest : public IslandsTest, public ::testing::WithParamInterface<EnclosureCase> {};

TEST_P(EnclosureTest, PartsStartingInsideAnEarlierLoopAreDropped)
{
    ClosedLoopList loops;
    // Encloses none of the graphs, so a rectangle is dropped only if the search goes on to the
    // second loop.
    loops.push_back(rectangleLoop(100, 100, 101, 101)); // far away, tested first
    loops.push_back(rectangleLoop(0, 0, 10, 10));
    EnclosingLoopIndex index;
    for (const auto& l : loops) index.add(l);
    EXPECT_EQ(index.validate(), "");

    for (bool indexed : {false, true}) {
        // Lines and map are rebuilt for each pass because dropping components alters the map; both
        // overloads must leave the same node count.
        ElementList lines;
        for (const auto& r : GetParam().graph) rectangleLines(lines, r[0], r[1], r[2], r[3]);
        NodeMap map;
        EXPECT_EQ(buildNodeGraph(map, lines), ResultOk);
        if (indexed)
            dropEnclosedComponents(map, index);
        else
            dropEnclosedComponents(map, loops);
        EXPECT_EQ(map.size(), GetParam().nodesLeft) << (indexed ? "indexed" : "list");
        EXPECT_EQ(validateNodeMap(map), "");
    }
}

// The leftmost node decides: a rectangle from x = -1 to 3 reaches into the 0..10 loop but keeps
// its 4 nodes, as does one whose left side lies on the outline at x = 0.
INSTANTIATE_TEST_SUITE_P(
    Graphs, EnclosureTest,
    ::testing::Values(EnclosureCase{"InsideIsDropped", {{2, 2, 3, 3}}, 0},
                      EnclosureCase{"SeveralInsideAreAllDropped", {{2, 2, 3, 3}, {4, 4, 5, 5}, {6, 1, 9, 2}}, 0},
                      EnclosureCase{"OutsideIsKept", {{20, 0, 21, 1}}, 4},
                      EnclosureCase{"InsideDroppedUntilTheFirstOutside", {{2, 2, 3, 3}, {20, 0, 21, 1}}, 4},
                      EnclosureCase{"LeftmostNodeOnTheOutlineIsKept", {{0, 2, 1, 3}}, 4},
                      EnclosureCase{"StartingOutsideButReachingInIsKept", {{-1, 2, 3, 3}}, 4}),
    [](const auto& info) { return info.param.name; });

TEST_F(IslandsTest, LoopsOfFewerThanFourPointsEncloseNothing)
{
    ClosedLoopList loops;
    // The cast selects the constructor taking an element pointer; the resulting loop has no
    // points.
    loops.emplace_back(static_cast<CVlcElement*>(nullptr)); // empty outline
    EnclosingLoopIndex index;
    index.add(loops.back());
    EXPECT_EQ(index.size(), 0u);
    ElementList lines;
    rectangleLines(lines, -1, -1, 1, 1);
    NodeMap map;
    EXPECT_EQ(buildNodeGraph(map, lines), ResultOk);
    dropEnclosedComponents(map, loops);
    EXPECT_EQ(map.size(), 4u);
}

struct IslandCase {
    std::string name;
    std::vector<std::array<double, 4>> rectangles; // in list order
    std::vector<int> kept;                         // list positions, largest first
};
void PrintTo(const IslandCase& c, std::ostream* os) { *os << c.name; }

class DetectIslandsTest : public IslandsTest, public ::testing::WithParamInterface<IslandCase> {};

TEST_P(DetectIslandsTest, KeepsTheLeaders)
{
    ClosedLoopList loops;
    std::vector<const CVlcElement*> firstElement;
    for (const auto& r : GetParam().rectangles) {
        loops.push_back(rectangleLoop(r[0], r[1], r[2], r[3]));
        firstElement.push_back(keep.back().front().get());
    }
    std::deque<ClosedLoopPosition> kept;
    EXPECT_EQ(detectIslands(loops, kept), ResultOk);
    std::vector<int> got;
    for (ClosedLoopPosition p : kept) {
        // Which input rectangle: the one whose lines the chain walks.
        const CVlcElement* any = (*p->m_Chain.begin()->m_Element).get();
        int which = -1;
        int i = 0;
        // The loop list gets reordered by area, so the input position is recovered by finding
        // which list in keep owns the element.
        for (const ElementList& l : keep) {
            for (const auto& e : l)
                if (e.get() == any) which = i;
            ++i;
        }
        got.push_back(which);
    }
    EXPECT_EQ(got, GetParam().kept);
    // Larger than any area used here, so the first comparison passes. The whole list, not just the
    // kept loops, must end up in descending area with m_Grouped back at 0.
    double previous = 1e300;
    for (const CVlcClosedLoop& l : loops) {
        EXPECT_LE(l.m_Area, previous);
        previous = l.m_Area;
        EXPECT_EQ(l.m_Grouped, 0);
    }
}

// In ChainLeadsTwoGroups the areas are 16, 3 and 1. The second meets the first and joins it; the
// third meets only the second, which is no leader, so it is kept and the result is {0, 2}.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DetectIslandsTest,
    ::testing::Values(IslandCase{"InsideIsAnIsland", {{2, 2, 3, 3}, {0, 0, 10, 10}}, {1}},
                      IslandCase{"ApartBothKeptLargerFirst", {{0, 0, 1, 1}, {5, 0, 7, 2}}, {1, 0}},
                      IslandCase{"CrossingLargerKept", {{3, 3, 5, 5}, {0, 0, 4, 4}}, {1}},
                      IslandCase{"TouchingAlongAnEdge", {{0, 0, 2, 2}, {2, 0, 3, 1}}, {0}},
                      IslandCase{"TouchingAtACorner", {{0, 0, 2, 2}, {2, 2, 3, 3}}, {0}},
                      IslandCase{"ChainLeadsTwoGroups", {{0, 0, 4, 4}, {3, 0, 6, 1}, {5.5, 0.5, 6.5, 1.5}}, {0, 2}},
                      IslandCase{"BoxesOverlapOutlinesApart", {{0, 0, 10, 1}, {0, 2, 1, 10}, {2, 2, 3, 3}}, {0, 1, 2}},
                      IslandCase{"EqualAreasKeepListOrder", {{5, 0, 6, 1}, {0, 0, 1, 1}, {9, 0, 10, 1}}, {0, 1, 2}}),
    [](const auto& info) { return info.param.name; });

TEST_F(IslandsTest, CircleInsideASquareIsAnIsland)
{
    ClosedLoopList loops;
    loops.push_back(circleLoop({2, 2}, 1));
    loops.push_back(rectangleLoop(0, 0, 4, 4));
    std::deque<ClosedLoopPosition> kept;
    ASSERT_EQ(detectIslands(loops, kept), ResultOk);
    ASSERT_EQ(kept.size(), 1u);
    // A null source element identifies the traced square; the circle, though listed first, has the
    // smaller area of about 3.14 against 16.
    EXPECT_EQ(kept.front()->m_SourceElement, nullptr);
    EXPECT_DOUBLE_EQ(kept.front()->m_Area, 16.0);
}

TEST_F(IslandsTest, EqualCirclesApartKeepTheirOrder)
{
    ClosedLoopList loops;
    loops.push_back(circleLoop({10, 0}, 1));
    loops.push_back(circleLoop({0, 0}, 1));
    // Taken before detectIslands, which may reorder the list; with equal areas the circle listed
    // first must stay in front.
    const CVlcElement* first = loops.front().m_SourceElement;
    std::deque<ClosedLoopPosition> kept;
    ASSERT_EQ(detectIslands(loops, kept), ResultOk);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.front()->m_SourceElement, first);
}

TEST_F(IslandsTest, EmptyLoopSortsLastAndEmptyListFails)
{
    ClosedLoopList loops;
    std::deque<ClosedLoopPosition> kept;
    EXPECT_EQ(detectIslands(loops, kept), ResultFailed);
    // Its area of 0 sorts it behind the unit square, and its presence doesn't make the call fail.
    loops.emplace_back(static_cast<CVlcElement*>(nullptr));
    loops.push_back(rectangleLoop(0, 0, 1, 1));
    EXPECT_EQ(detectIslands(loops, kept), ResultOk);
    EXPECT_EQ(loops.back().m_Area, 0.0);
    EXPECT_DOUBLE_EQ(loops.front().m_Area, 1.0);
}

TEST_F(IslandsTest, OutlinesMeet)
{
    const CVlcClosedLoop a = rectangleLoop(0, 0, 4, 4);
    const CVlcClosedLoop inside = rectangleLoop(1, 1, 2, 2);
    const CVlcClosedLoop apart = rectangleLoop(5, 0, 6, 1);
    // Shares only the stretch of edge at x = 4 from y = 1 to 2, which already counts as meeting.
    // Containment counts too, in either argument order.
    const CVlcClosedLoop touching = rectangleLoop(4, 1, 5, 2);
    EXPECT_TRUE(outlinesMeet(a, inside));
    EXPECT_TRUE(outlinesMeet(inside, a));
    EXPECT_FALSE(outlinesMeet(a, apart));
    EXPECT_TRUE(outlinesMeet(a, touching));
    EXPECT_TRUE(outlinesMeet(a, a));
}

} // namespace
