#include "engine/ClosedLoop.h"

#include "EngineTestSupport.h"
#include "engine/Division.h"
#include "ge/CircArc2d.h"
#include "ge/EllipArc2d.h"
#include "services/SettingsData.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

class ClosedLoopTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_CurrentSettings = std::make_unique<CSettingsData>();
    }
    void TearDown() override
    {
        m_CurrentSettings.reset();
        EngineTest::TearDown();
    }
    ElementPosition line(ge::Point2d a, ge::Point2d b)
    {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b}));
        return std::prev(list.end());
    }
    ElementPosition arc(ge::Point2d a, ge::Point2d m, ge::Point2d b)
    {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, m, b}));
        return std::prev(list.end());
    }
    // Builds the graph over everything made so far and traces one walk.
    LoopChain trace()
    {
        NodeMap map;
        EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
        LoopChain chain;
        EXPECT_EQ(traceLoops(map, chain), ResultOk);
        return chain;
    }
    std::vector<ElementPosition> steps(const LoopChain& chain) const
    {
        std::vector<ElementPosition> out;
        for (const ChainEntry& s : chain.get<ByOrder>()) out.push_back(s.m_Element);
        return out;
    }
    ElementList list;
};

TEST_F(ClosedLoopTest, UnitSquareOutlineRunsCounterClockwise)
{
    line({0, 0}, {1, 0});
    line({1, 0}, {1, 1});
    line({1, 1}, {0, 1});
    line({0, 1}, {0, 0});
    LoopChain chain = trace();
    ASSERT_EQ(chain.size(), 4u);
    CVlcClosedLoop loop(chain);
    EXPECT_TRUE(chain.empty());
    EXPECT_EQ(loop.m_Chain.size(), 4u);
    EXPECT_EQ(loop.m_PointDeque, (LoopOutline{{1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}}));
    EXPECT_DOUBLE_EQ(loop.m_Area, 1.0);
    EXPECT_EQ(loop.m_MinCorner, ge::Point2d(0, 0));
    EXPECT_EQ(loop.m_MaxCorner, ge::Point2d(1, 1));
    EXPECT_EQ(loop.m_InnerPoint, ge::Point2d(0.5, 0.5));
    EXPECT_EQ(loop.m_SourceElement, nullptr);
    EXPECT_EQ(loop.m_Grouped, 0);

    TmpPointMap points;
    buildPointMap(loop.m_Chain, points);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points.at(0), ge::Point3d(1, 0, 0));
    EXPECT_EQ(points.at(3), ge::Point3d(1, 1, 0));

    // A copy holds every field.
    CVlcClosedLoop copy(loop);
    EXPECT_EQ(copy.m_PointDeque, loop.m_PointDeque);
    EXPECT_EQ(steps(copy.m_Chain), steps(loop.m_Chain));
    EXPECT_EQ(copy.m_Area, loop.m_Area);
}

TEST_F(ClosedLoopTest, CircleLoopStartsAtItsParameterStartAndRunsCounterClockwise)
{
    list.push_back(std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(ge::Point2d(5, 5), 2.0),
                                                 ElementType::Circle));
    CVlcClosedLoop loop(list.back().get());
    EXPECT_EQ(loop.m_SourceElement, list.back().get());
    EXPECT_DOUBLE_EQ(loop.m_Area, 4.0 * 3.141592653589793);
    EXPECT_EQ(loop.m_InnerPoint, ge::Point2d(5, 5));
    EXPECT_EQ(loop.m_MinCorner, ge::Point2d(3, 3));
    EXPECT_EQ(loop.m_MaxCorner, ge::Point2d(7, 7));
    ASSERT_GE(loop.m_PointDeque.size(), 4u);
    EXPECT_NEAR(loop.m_PointDeque.front().x, 7.0, 1e-12);
    EXPECT_NEAR(loop.m_PointDeque.front().y, 5.0, 1e-12);
    EXPECT_GT(loop.m_PointDeque[1].y, 5.0);
    EXPECT_EQ(loop.m_PointDeque.back(), loop.m_PointDeque.front());
    EXPECT_GT(outlineArea(loop.m_PointDeque), 0.0);
}

TEST_F(ClosedLoopTest, ClosedEllipseUsesItsDivisionPoints)
{
    list.push_back(std::make_unique<CVlcElement>(
        std::make_unique<ge::EllipArc2d>(ge::Point2d(1, 2), ge::Vector2d(1, 0), ge::Vector2d(0, 1), 3.0, 1.0),
        ElementType::Ellipse));
    CVlcElement* e = list.back().get();
    ASSERT_TRUE(isElementClosed(*e));
    CVlcClosedLoop loop(e);
    EXPECT_EQ(loop.m_SourceElement, e);
    EXPECT_EQ(loop.m_PointDeque.back(), loop.m_PointDeque.front());
    EXPECT_NEAR(loop.m_Area, kPi * 3.0, 0.01 * kPi * 3.0);
    EXPECT_GT(loop.m_Area, 0.0);
    EXPECT_NEAR(loop.m_InnerPoint.x, 1.0, 1e-3);
    EXPECT_NEAR(loop.m_InnerPoint.y, 2.0, 1e-3);
}

TEST_F(ClosedLoopTest, ElementThatIsNotClosedGivesAnEmptyLoop)
{
    auto l = line({0, 0}, {1, 0});
    CVlcClosedLoop loop(l->get());
    EXPECT_EQ(messages.countWarning(L"Error 222-14"), 1);
    EXPECT_TRUE(loop.m_PointDeque.empty());
    EXPECT_EQ(loop.m_Area, 0.0);
    EXPECT_EQ(loop.m_SourceElement, nullptr);
    CVlcClosedLoop none(nullptr);
    EXPECT_EQ(messages.countWarning(L"Error 222-14"), 2);
}

TEST_F(ClosedLoopTest, ChainOfOneStepGivesAnEmptyLoop)
{
    auto l = line({0, 0}, {1, 0});
    LoopChain chain;
    chain.insert(ChainEntry::fromNode({NodeRef(0), 1, l, 1}, 0.0));
    CVlcClosedLoop loop(chain);
    EXPECT_EQ(messages.countWarning(L"Error 222-13"), 1);
    EXPECT_TRUE(loop.m_PointDeque.empty());
    EXPECT_TRUE(loop.m_Chain.empty());
    EXPECT_EQ(loop.m_Area, 0.0);
}

struct MergeCase {
    std::string name;
    int optimize;
    std::size_t chainSteps;
    std::size_t merged;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class CollinearSideTest : public ClosedLoopTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(CollinearSideTest, TopSideOfTwoLines)
{
    m_CurrentSettings->m_optimize_boundary = GetParam().optimize;
    line({0, 0}, {1, 0});
    line({1, 0}, {1, 1});
    auto topRight = line({1, 1}, {0.5, 1});
    auto topLeft = line({0.5, 1}, {0, 1});
    line({0, 1}, {0, 0});
    LoopChain chain = trace();
    CVlcClosedLoop loop(chain);
    EXPECT_EQ(loop.m_Chain.size(), GetParam().chainSteps);
    ASSERT_EQ(loop.m_MergedElements.size(), GetParam().merged);
    // The walk goes along the top from left to right: the right piece is
    // absorbed by the left one.
    if (GetParam().merged == 1) {
        EXPECT_EQ(loop.m_MergedElements.front(), topRight);
    }
    for (const ChainEntry& s : loop.m_Chain) EXPECT_TRUE(GetParam().merged == 0 || s.m_Element != topRight);
    // The outline keeps the vertex between the two lines.
    EXPECT_EQ(loop.m_PointDeque.size(), 6u);
    EXPECT_NE(std::find(loop.m_PointDeque.begin(), loop.m_PointDeque.end(), ge::Point2d(0.5, 1)),
              loop.m_PointDeque.end());
    EXPECT_DOUBLE_EQ(loop.m_Area, 1.0);
    (void)topLeft;
}

INSTANTIATE_TEST_SUITE_P(Optimise, CollinearSideTest,
                         ::testing::Values(MergeCase{"On", 1, 4, 1}, MergeCase{"Off", 0, 5, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ClosedLoopTest, FirstStepIsAbsorbedByTheLastOnOneStraightSide)
{
    auto bottomLeft = line({0, 0}, {0.5, 0});
    auto bottomRight = line({0.5, 0}, {1, 0});
    line({1, 0}, {1, 1});
    line({1, 1}, {0, 1});
    line({0, 1}, {0, 0});
    LoopChain chain = trace();
    // The walk starts with the left bottom piece and ends with the right one.
    ASSERT_EQ(steps(chain).front(), bottomLeft);
    ASSERT_EQ(steps(chain).back(), bottomRight);
    CVlcClosedLoop loop(chain);
    ASSERT_EQ(loop.m_MergedElements.size(), 1u);
    EXPECT_EQ(loop.m_MergedElements.front(), bottomLeft);
    EXPECT_EQ(loop.m_Chain.size(), 4u);
    EXPECT_EQ(steps(loop.m_Chain).back(), bottomRight);
}

TEST_F(ClosedLoopTest, ArcsOfOneCircleStopMergingAtOneStep)
{
    // Three arcs of the unit circle, chained by hand in walking order.
    const double r3 = std::sqrt(3.0) / 2.0;
    auto a = arc({1, 0}, {0.5, r3}, {-0.5, r3});
    auto b = arc({-0.5, r3}, {-1, 0}, {-0.5, -r3});
    auto c = arc({-0.5, -r3}, {0.5, -r3}, {1, 0});
    LoopChain chain;
    chain.insert(ChainEntry::fromNode({NodeRef(0), 1, a, 1}, 0.0));
    chain.insert(ChainEntry::fromNode({NodeRef(1), 2, b, 1}, 1.0));
    chain.insert(ChainEntry::fromNode({NodeRef(2), 0, c, 1}, 2.0));
    std::deque<ElementPosition> merged;
    EXPECT_EQ(mergeChainElements(chain, merged), ResultOk);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain.begin()->m_Element, a);
    EXPECT_EQ(merged, (std::deque<ElementPosition>{b, c}));
}

TEST_F(ClosedLoopTest, AbortWhileMergingEmptiesTheChain)
{
    auto a = line({0, 0}, {1, 0});
    auto b = line({1, 0}, {2, 0});
    LoopChain chain;
    chain.insert(ChainEntry::fromNode({NodeRef(0), 1, a, 1}, 0.0));
    chain.insert(ChainEntry::fromNode({NodeRef(1), 2, b, 1}, 1.0));
    std::deque<ElementPosition> merged;
    m_AbortFlag = 1;
    EXPECT_THROW(mergeChainElements(chain, merged), int);
    EXPECT_TRUE(chain.empty());
}

TEST_F(ClosedLoopTest, PointMapToRingInBothOrders)
{
    TmpPointMap points{{0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {1, 1, 0}}};
    LoopOutline down, up;
    pointMapToRing(points, down, 0);
    pointMapToRing(points, up, 1);
    EXPECT_EQ(down, (LoopOutline{{1, 1}, {1, 0}, {0, 0}, {1, 1}}));
    EXPECT_EQ(up, (LoopOutline{{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    LoopOutline untouched;
    pointMapToRing({}, untouched, 0);
    EXPECT_TRUE(untouched.empty());
}

TEST_F(ClosedLoopTest, ArcStepsEnterTheirDivisionPointsFromTheirNode)
{
    // A half disc: the diameter from (-1,0) to (1,0) and the upper half
    // circle back. The walk leaves (-1,0) up along the arc.
    line({-1, 0}, {1, 0});
    auto half = arc({1, 0}, {0, 1}, {-1, 0});
    LoopChain chain = trace();
    ASSERT_EQ(chain.size(), 2u);
    TmpPointMap points;
    buildPointMap(chain, points);
    std::map<double, ge::Point3d> division;
    getDivisionPoints(**half, m_DivPolygonLength, division);
    // The diameter gives its point at (1,0); the arc all its division points
    // from (-1,0) on, its far end (1,0) left out.
    ASSERT_EQ(points.size(), 1 + division.size() - 1);
    EXPECT_NEAR(points.at(1).x, -1.0, 1e-12);
    EXPECT_NEAR(points.rbegin()->second.x, std::next(division.begin())->second.x, 1e-12);
    CVlcClosedLoop loop(chain);
    EXPECT_NEAR(loop.m_Area, kPi / 2.0, 3e-3);
}

TEST_F(ClosedLoopTest, InnerPointIsBetweenTheFirstTwoMeetingsByX)
{
    // A U open at the top: the line y = 1.5 meets the outline at x = 0, 1,
    // 2 and 3. The first two give (0.5, 1.5), inside the left arm; the
    // middle of the box, (1.5, 1.5), lies in the gap between the arms.
    const std::vector<ge::Point2d> u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    for (std::size_t i = 0; i < u.size(); ++i) line(u[i], u[(i + 1) % u.size()]);
    LoopChain chain = trace();
    ASSERT_EQ(chain.size(), 8u);
    CVlcClosedLoop loop(chain);
    EXPECT_DOUBLE_EQ(loop.m_Area, 9.0 - 2.0);
    EXPECT_EQ(loop.m_InnerPoint, ge::Point2d(0.5, 1.5));
    EXPECT_EQ(pointInOutline(loop.m_PointDeque, loop.m_InnerPoint), 1);
}

TEST_F(ClosedLoopTest, OutlineMetAtOneVertexOnlyTakesTheCentroid)
{
    // Two triangles touching at (1,1), walked as one outline: the lower
    // (0,0), (4,0), (1,1) (area 2, centroid (5/3, 1/3)) and the upper
    // (1,1), (3,2), (0,2) (area 1.5, centroid (4/3, 5/3)). The box runs
    // from y = 0 to 2, so the line y = 1 meets the outline at (1,1) alone:
    // the inner point is the centroid (32/21, 19/21), not the vertex.
    line({0, 0}, {4, 0});
    line({4, 0}, {1, 1});
    line({1, 1}, {0, 0});
    line({1, 1}, {3, 2});
    line({3, 2}, {0, 2});
    line({0, 2}, {1, 1});
    LoopChain chain = trace();
    ASSERT_EQ(chain.size(), 6u);
    CVlcClosedLoop loop(chain);
    EXPECT_DOUBLE_EQ(loop.m_Area, 3.5);
    EXPECT_NEAR(loop.m_InnerPoint.x, 32.0 / 21.0, 1e-12);
    EXPECT_NEAR(loop.m_InnerPoint.y, 19.0 / 21.0, 1e-12);
}

struct InsideCase {
    ge::Point2d p;
    int expected;
};

TEST_F(ClosedLoopTest, PointInOutline)
{
    const LoopOutline square{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    const std::vector<InsideCase> cases = {{{1, 1}, 1},  {{0, 1}, 0},  {{2, 2}, 0},  {{1, 0}, 0},
                                           {{3, 1}, -1}, {{-1, 1}, -1}, {{1, 2.5}, -1}, {{1.999, 0.001}, 1}};
    for (const InsideCase& c : cases) EXPECT_EQ(pointInOutline(square, c.p), c.expected) << c.p.x << ", " << c.p.y;
    EXPECT_EQ(pointInOutline(LoopOutline{{0, 0}, {1, 0}, {0, 0}}, {0.5, 0}), -1);
}

TEST_F(ClosedLoopTest, AreaAndCentroidOfRings)
{
    const LoopOutline tri{{0, 0}, {3, 0}, {0, 3}, {0, 0}};
    EXPECT_DOUBLE_EQ(outlineArea(tri), 4.5);
    ge::Point2d c;
    ASSERT_TRUE(outlineCentroid(tri, c));
    EXPECT_DOUBLE_EQ(c.x, 1.0);
    EXPECT_DOUBLE_EQ(c.y, 1.0);
    const LoopOutline cw{{0, 0}, {0, 3}, {3, 0}, {0, 0}};
    EXPECT_DOUBLE_EQ(outlineArea(cw), -4.5);
    EXPECT_EQ(outlineArea(LoopOutline{{0, 0}, {1, 1}, {0, 0}}), 0.0);
    EXPECT_FALSE(outlineCentroid(LoopOutline{{0, 0}, {1, 1}, {2, 2}, {0, 0}}, c));
}

TEST_F(ClosedLoopTest, PointOrder)
{
    EXPECT_TRUE(pointLess({0, 5}, {1, 0}));
    EXPECT_TRUE(pointLess({1, 0}, {1, 2}));
    EXPECT_FALSE(pointLess({1, 2}, {1, 2}));
    EXPECT_FALSE(pointLess({2, 0}, {1, 9}));
}

} // namespace
