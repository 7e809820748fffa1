#include "engine/ClosedLoop.h"

#include "EngineTestSupport.h"
#include "ExactGeometry.h"
#include "engine/Division.h"
#include "ge/CircArc2d.h"
#include "ge/EllipArc2d.h"
#include "services/SettingsData.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <random>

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
    EXPECT_INNER_POINT_INSIDE(loop);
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
    EXPECT_INNER_POINT_INSIDE(loop);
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
    EXPECT_INNER_POINT_INSIDE(loop);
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
    // A null element takes the same way out as an open one: a second warning of the same number
    // and no exception.
    CVlcClosedLoop none(nullptr);
    EXPECT_EQ(messages.countWarning(L"Error 222-14"), 2);
}

TEST_F(ClosedLoopTest, ChainOfOneStepGivesAnEmptyLoop)
{
    auto l = line({0, 0}, {1, 0});
    LoopChain chain;
    // The step runs from node 0 to node 1; the last argument gives its place in the walk. One step
    // cannot close a ring, and the loop does not keep it either.
    chain.insert(ChainEntry::fromNode({NodeRef(0), 1, l, 1}, 0.0));
    CVlcClosedLoop loop(chain);
    EXPECT_EQ(messages.countWarning(L"Error 222-13"), 1);
    EXPECT_TRUE(loop.m_PointDeque.empty());
    EXPECT_TRUE(loop.m_Chain.empty());
    EXPECT_EQ(loop.m_Area, 0.0);
}

// One setting with its outcome. The five lines are either kept or absorbed, so chainSteps and
// merged add up to 5 in both cases.
struct MergeCase {
    std::string name;
    int optimize;
    std::size_t chainSteps;
    std::size_t merged;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of MergeCase.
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
    EXPECT_INNER_POINT_INSIDE(loop);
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
    EXPECT_INNER_POINT_INSIDE(loop);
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
    mergeChainElements(chain, merged);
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
    // The two lines are collinear, so there is work to do when the flag is seen. The chain is
    // emptied before the int is thrown, and a caller that catches it finds no half-merged steps.
    m_AbortFlag = 1;
    EXPECT_THROW(mergeChainElements(chain, merged), int);
    EXPECT_TRUE(chain.empty());
}

TEST_F(ClosedLoopTest, PointMapToRingInBothOrders)
{
    TmpPointMap points{{0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {1, 1, 0}}};
    LoopOutline down, up;
    pointMapToRing(points, down, 0);
    // The last argument picks the direction: 0 reads from the highest key down, 1 from the lowest
    // up. Either way the first point read is added again at the end.
    pointMapToRing(points, up, 1);
    EXPECT_EQ(down, (LoopOutline{{1, 1}, {1, 0}, {0, 0}, {1, 1}}));
    EXPECT_EQ(up, (LoopOutline{{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    LoopOutline untouched;
    // An empty map has no first point to repeat, so the ring gets nothing at all.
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
    EXPECT_INNER_POINT_INSIDE(loop);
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
    EXPECT_INNER_POINT_INSIDE(loop);
    EXPECT_DOUBLE_EQ(loop.m_Area, 9.0 - 2.0);
    EXPECT_EQ(loop.m_InnerPoint, ge::Point2d(0.5, 1.5));
    EXPECT_EQ(pointInOutline(loop.m_PointDeque, loop.m_InnerPoint), PointLocation::Inside);
}

TEST_F(ClosedLoopTest, OutlineMetAtOneVertexOnlyTakesAPointInsideOneOfItsParts)
{
    // Two triangles touching at (1,1), walked as one outline: the lower
    // (0,0), (4,0), (1,1) and the upper (1,1), (3,2), (0,2). The box runs
    // from y = 0 to 2, so the line y = 1 meets the outline at (1,1) alone,
    // and the centroid (32/21, 19/21) lies outside both triangles (at
    // y = 19/21 the lower one spans x from 19/21 to 4 - 3 x 19/21 = 1.29).
    // Counted half-open the line crosses at x = 1 twice: no interval. The
    // search finds the point farthest from the outline, near the lower
    // triangle's incentre (1.126, 0.466), at the incircle radius
    // 4 / (4 + sqrt 10 + sqrt 2) = 0.466 from every side.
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
    EXPECT_INNER_POINT_INSIDE(loop);
    const LoopOutline lower{{0, 0}, {4, 0}, {1, 1}, {0, 0}};
    EXPECT_EQ(exact::windingLocation(lower, loop.m_InnerPoint), PointLocation::Inside);
    const double incircle = 4.0 / (4.0 + std::sqrt(10.0) + std::sqrt(2.0));
    EXPECT_GT(exact::distanceToOutline(lower, loop.m_InnerPoint), incircle - 0.03);
}

TEST_F(ClosedLoopTest, OutlineWhoseMiddleLineFirstTouchesAVertexTakesTheWidestInterval)
{
    // The line y = 1 touches the vertex (0,1) and then crosses at x = 7/3
    // and x = 5: the midpoint of the first two meetings, (7/6, 1), lies
    // below the edge from (2,1.5) to (0,1), outside. Half-open, (0,1)
    // counts for both edges above it, an empty interval; the interval
    // [7/3, 5] gives (11/3, 1).
    const std::vector<ge::Point2d> ring = {{0, 1}, {1, 2}, {5, 2}, {5, 0}, {3, 0}, {2, 1.5}};
    for (std::size_t i = 0; i < ring.size(); ++i) line(ring[i], ring[(i + 1) % ring.size()]);
    LoopChain chain = trace();
    ASSERT_EQ(chain.size(), 6u);
    CVlcClosedLoop loop(chain);
    EXPECT_INNER_POINT_INSIDE(loop);
    EXPECT_NEAR(loop.m_InnerPoint.x, 11.0 / 3.0, 1e-12);
    EXPECT_EQ(loop.m_InnerPoint.y, 1.0);
}

struct InnerPointCase {
    std::string name;
    LoopOutline ring; // open: the closing point is added by the test
    // Where the rules put it, worked out by hand; NaN when only "strictly
    // inside" is asked (the search's answer).
    ge::Point2d expected;
};
void PrintTo(const InnerPointCase& c, std::ostream* os) { *os << c.name; }

class InnerPointTest : public ClosedLoopTest, public ::testing::WithParamInterface<InnerPointCase> {};

TEST_P(InnerPointTest, LiesStrictlyInside)
{
    const InnerPointCase& c = GetParam();
    // Both orientations and a far-off copy of the ring.
    for (const bool reversed : {false, true})
        for (const double shift : {0.0, 1e6}) {
            LoopOutline ring = c.ring;
            ring.push_back(ring.front());
            if (reversed) std::reverse(ring.begin(), ring.end());
            for (ge::Point2d& p : ring) p = ge::Point2d(p.x + shift, p.y + shift);
            const ge::Point2d inner = outlineInnerPoint(ring);
            EXPECT_EQ(exact::windingLocation(ring, inner), PointLocation::Inside)
                << (reversed ? "reversed " : "") << shift << ": (" << inner.x << ", " << inner.y << ")";
            if (!std::isnan(c.expected.x)) {
                EXPECT_NEAR(inner.x, c.expected.x + shift, 1e-9 * (1.0 + shift));
                EXPECT_NEAR(inner.y, c.expected.y + shift, 1e-9 * (1.0 + shift));
            }
        }
}

const double kAny = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Outlines, InnerPointTest,
    ::testing::Values(
        // Middle rule kept: the line at y = 1 runs along the notch's floor
        // (1,1)-(3,1); meetings x = 0, 1, 3, 4, the first two give (0.5, 1).
        InnerPointCase{"NotchFloorOnTheMiddleLine",
                       {{0, 0}, {4, 0}, {4, 2}, {3, 2}, {3, 1}, {1, 1}, {1, 2}, {0, 2}},
                       {0.5, 1}},
        // A C: the line y = 1.5 meets it at x = 0, 1; (0.5, 1.5).
        InnerPointCase{"CShape", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {3, 2}, {3, 3}, {0, 3}}, {0.5, 1.5}},
        InnerPointCase{"VertexTouchFirst", {{0, 1}, {1, 2}, {5, 2}, {5, 0}, {3, 0}, {2, 1.5}}, {11.0 / 3.0, 1}},
        // Two squares joined at the corner (1,1), which lies on the middle
        // line together with the squares' sides.
        InnerPointCase{"SquaresJoinedAtACornerOnTheLine",
                       {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}},
                       {kAny, kAny}},
        // Two triangles touching at a vertex on the middle line, and the
        // same flattened a thousandfold: only the search finds a point.
        InnerPointCase{"TrianglesTouchingAtTheMiddle", {{0, 0}, {4, 0}, {1, 1}, {3, 2}, {0, 2}, {1, 1}}, {kAny, kAny}},
        InnerPointCase{"ThinTrianglesTouchingAtTheMiddle",
                       {{0, 0}, {4, 0}, {1, 1e-3}, {3, 2e-3}, {0, 2e-3}, {1, 1e-3}},
                       {kAny, kAny}},
        // A sliver: the line y = 5e-4 meets it at x = 50 and 100: (75, 5e-4).
        InnerPointCase{"Sliver", {{0, 0}, {100, 0}, {100, 1e-3}}, {75, 5e-4}},
        // A comb whose teeth meet the middle line y = 1 only at vertices.
        InnerPointCase{"CombWithTipsOnTheLine",
                       {{0, 0}, {1, 0}, {1, 0.5}, {2, 1}, {3, 0.5}, {3, 1.5}, {2, 1}, {1, 1.5}, {1, 2}, {0, 2}},
                       {kAny, kAny}},
        // A diamond: the line through its left and right vertices; (1, 1).
        InnerPointCase{"Diamond", {{0, 1}, {1, 0}, {2, 1}, {1, 2}}, {1, 1}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ClosedLoopTest, OutlineWithoutInteriorKeepsTheMiddleRulePoint)
{
    const LoopOutline flat{{0, 0}, {1, 0}, {2, 0}, {0, 0}};
    EXPECT_EQ(outlineInnerPoint(flat), ge::Point2d(0.5, 0));
    EXPECT_FALSE(searchPointInside(flat));
    EXPECT_EQ(pointInsideOutline(LoopOutline{{0, 0}, {1, 1}, {0, 0}}, {3, 3}), ge::Point2d(3, 3));
    EXPECT_EQ(outlineInnerPoint(LoopOutline{}), ge::Point2d());
}

TEST_F(ClosedLoopTest, SearchEndsFarFromTheOrigin)
{
    // The touching triangles at 1e15, where coordinates are 0.125 apart:
    // the search's cells are placed by count, not by steps that could
    // stop moving.
    const double o = 1e15;
    const LoopOutline ring{{o, o}, {o + 4, o}, {o + 1, o + 1}, {o + 3, o + 2}, {o, o + 2}, {o + 1, o + 1}, {o, o}};
    const auto found = searchPointInside(ring);
    ASSERT_TRUE(found);
    EXPECT_EQ(exact::windingLocation(ring, *found), PointLocation::Inside);
    EXPECT_EQ(exact::windingLocation(ring, outlineInnerPoint(ring)), PointLocation::Inside);
}

// A random simple polygon: star-shaped around c, with vertices at sorted
// random angles and random radii.
LoopOutline randomStar(std::mt19937_64& rng, std::size_t n, ge::Point2d c, double scale)
{
    std::uniform_real_distribution<double> angle(0.0, 2.0 * kPi), radius(0.05, 1.0);
    std::vector<double> angles(n);
    for (double& a : angles) a = angle(rng);
    std::sort(angles.begin(), angles.end());
    LoopOutline ring;
    for (double a : angles) {
        const double r = radius(rng) * scale;
        ring.emplace_back(c.x + r * std::cos(a), c.y + r * std::sin(a));
    }
    ring.push_back(ring.front());
    return ring;
}

TEST_F(ClosedLoopTest, RandomStarPolygonsHaveTheirInnerPointsInside)
{
    std::mt19937_64 rng(31);
    std::uniform_int_distribution<std::size_t> count(3, 40);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int tried = 0;
    for (int n = 0; n < 600; ++n) {
        const double scale = n % 3 == 0 ? 1e-3 : n % 3 == 1 ? 1.0 : 1e3;
        const ge::Point2d c(n % 2 ? 1e6 : 0.0, n % 5 ? 0.0 : -3e5);
        LoopOutline ring = randomStar(rng, count(rng), c, scale);
        if (n % 2) std::reverse(ring.begin(), ring.end());
        // Nearly no area (three vertices almost in a row): nothing to find.
        if (std::abs(outlineArea(ring)) < 1e-6 * scale * scale) continue;
        ++tried;
        const ge::Point2d inner = outlineInnerPoint(ring);
        ASSERT_EQ(exact::windingLocation(ring, inner), PointLocation::Inside) << "polygon #" << n;
        // From a point outside the outline: the fallbacks alone.
        const ge::Point2d away(c.x + 3.0 * scale, c.y + unit(rng) * scale);
        ASSERT_EQ(exact::windingLocation(ring, away), PointLocation::Outside);
        ASSERT_EQ(exact::windingLocation(ring, pointInsideOutline(ring, away)), PointLocation::Inside)
            << "polygon #" << n;
        const auto searched = searchPointInside(ring);
        ASSERT_TRUE(searched) << "polygon #" << n;
        ASSERT_EQ(exact::windingLocation(ring, *searched), PointLocation::Inside) << "polygon #" << n;
    }
    EXPECT_GT(tried, 500);
}

TEST_F(ClosedLoopTest, RandomPointsAgainstRandomStarPolygons)
{
    std::mt19937_64 rng(37);
    std::uniform_int_distribution<std::size_t> count(3, 30);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), t(0.0, 1.0);
    for (int n = 0; n < 200; ++n) {
        const double scale = n % 2 ? 1.0 : 250.0;
        const ge::Point2d c(n % 4 < 2 ? 0.0 : 1e7, 0.0);
        const LoopOutline ring = randomStar(rng, count(rng), c, scale);
        std::vector<ge::Point2d> probes;
        for (int k = 0; k < 40; ++k) probes.emplace_back(c.x + unit(rng) * scale, c.y + unit(rng) * scale);
        // Vertices, and points on and one ulp beside edges as rounded.
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            probes.push_back(ring[i]);
            const double s = t(rng);
            const ge::Point2d on(ring[i].x + s * (ring[i + 1].x - ring[i].x),
                                 ring[i].y + s * (ring[i + 1].y - ring[i].y));
            probes.push_back(on);
            probes.emplace_back(std::nextafter(on.x, INFINITY), on.y);
            probes.emplace_back(on.x, std::nextafter(on.y, -INFINITY));
        }
        for (const ge::Point2d& p : probes)
            ASSERT_EQ(pointInOutline(ring, p), exact::windingLocation(ring, p))
                << "polygon #" << n << " at (" << p.x << ", " << p.y << ")";
    }
}

struct InsideCase {
    ge::Point2d p;
    PointLocation expected;
};

TEST_F(ClosedLoopTest, PointInOutline)
{
    using enum PointLocation;
    const LoopOutline square{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    const std::vector<InsideCase> cases = {{{1, 1}, Inside},    {{0, 1}, On},        {{2, 2}, On},
                                           {{1, 0}, On},        {{3, 1}, Outside},   {{-1, 1}, Outside},
                                           {{1, 2.5}, Outside}, {{1.999, 0.001}, Inside},
                                           {{NAN, 1}, Outside}, {{1, INFINITY}, Outside}};
    for (const InsideCase& c : cases) EXPECT_EQ(pointInOutline(square, c.p), c.expected) << c.p.x << ", " << c.p.y;
    EXPECT_EQ(pointInOutline(LoopOutline{{0, 0}, {1, 0}, {0, 0}}, {0.5, 0}), Outside);
}

// An edge from a point near (0.5, 0.5) to (24, 24) and the test point
// (12, 12): the plain cross product of the edge and the point rounds to the
// wrong side on part of this grid of one-ulp moves.
TEST_F(ClosedLoopTest, PointInOutlineDecidesNearlyCollinearPointsExactly)
{
    const double ulp = std::nextafter(0.5, 1.0) - 0.5;
    const ge::Point2d p(12, 12);
    int on = 0, inside = 0, outside = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const ge::Point2d a(0.5 + i * ulp, 0.5 + j * ulp);
            const LoopOutline ring{a, {24, 24}, {0, 24}, a};
            const PointLocation expected = exact::windingLocation(ring, p);
            ASSERT_EQ(pointInOutline(ring, p), expected) << i << ", " << j;
            ++(expected == PointLocation::On ? on : expected == PointLocation::Inside ? inside : outside);
        }
    EXPECT_GT(on, 0);
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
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
    // The sign carries the direction: positive counter-clockwise, negative clockwise.
    EXPECT_DOUBLE_EQ(outlineArea(cw), -4.5);
    EXPECT_EQ(outlineArea(LoopOutline{{0, 0}, {1, 1}, {0, 0}}), 0.0);
    // Collinear points have no area to divide by, so the function answers false, and c is not to
    // be used.
    EXPECT_FALSE(outlineCentroid(LoopOutline{{0, 0}, {1, 1}, {2, 2}, {0, 0}}, c));
}

TEST_F(ClosedLoopTest, PointOrder)
{
    EXPECT_TRUE(pointLess({0, 5}, {1, 0}));
    EXPECT_TRUE(pointLess({1, 0}, {1, 2}));
    // A point is not less than itself. Sorting and ordered containers need this strictness; x
    // decides first and y only between equal x.
    EXPECT_FALSE(pointLess({1, 2}, {1, 2}));
    EXPECT_FALSE(pointLess({2, 0}, {1, 9}));
}

} // namespace
