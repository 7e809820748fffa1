#include "engine/LoopTracing.h"

#include "AllocationFailure.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

class LoopTracingTest : public EngineTest {
protected:
    ElementPosition line(ge::Point2d a, ge::Point2d b)
    {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b}));
        return std::prev(list.end());
    }
    std::vector<ElementPosition> square(double x0, double y0, double x1, double y1)
    {
        return {line({x0, y0}, {x1, y0}), line({x1, y0}, {x1, y1}), line({x1, y1}, {x0, y1}), line({x0, y1}, {x0, y0})};
    }
    std::vector<ElementPosition> walked() const
    {
        std::vector<ElementPosition> out;
        for (const ChainEntry& step : chain.get<ByOrder>()) out.push_back(step.m_Element);
        return out;
    }
    std::vector<ge::Point2d> leftFrom() const
    {
        std::vector<ge::Point2d> out;
        for (const ChainEntry& step : chain.get<ByOrder>()) out.push_back(getReferenceExitPoint(step.asNode()).convert2d());
        return out;
    }
    ElementList list;
    NodeMap map;
    LoopChain chain;
};

TEST_F(LoopTracingTest, UnitSquareIsWalkedClockwiseFromTheLeftmostCorner)
{
    auto s = square(0, 0, 1, 1); // bottom, right, top, left
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    std::optional<ChainEntry> first, second;
    findStartPair(map, first, second);
    ASSERT_TRUE(first && second);
    // The walk arrives at (0,0) along the bottom edge and leaves up the left edge.
    EXPECT_EQ(first->m_Element, s[0]);
    EXPECT_EQ(getReferenceExitPoint(first->asNode()), ge::Point3d(1, 0, 0));
    EXPECT_EQ(second->m_Element, s[3]);
    EXPECT_EQ(getReferenceExitPoint(second->asNode()), ge::Point3d(0, 0, 0));

    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    EXPECT_EQ(walked(), (std::vector<ElementPosition>{s[0], s[3], s[2], s[1]}));
    EXPECT_EQ(leftFrom(), (std::vector<ge::Point2d>{{1, 0}, {0, 0}, {0, 1}, {1, 1}}));
    double order = 0.0;
    for (const ChainEntry& step : chain.get<ByOrder>()) EXPECT_EQ(step.m_Order, order++);
    EXPECT_EQ(removeTracedNodes(map, chain), ResultOk);
    EXPECT_TRUE(map.empty());
}

TEST_F(LoopTracingTest, DiagonalIsPassedAndRemovedWithTheSquare)
{
    auto s = square(0, 0, 1, 1);
    line({0, 0}, {1, 1});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    EXPECT_EQ(walked(), (std::vector<ElementPosition>{s[0], s[3], s[2], s[1]}));
    EXPECT_EQ(removeTracedNodes(map, chain), ResultOk);
    EXPECT_TRUE(map.empty());
}

TEST_F(LoopTracingTest, FigureEightPassesTheSharedCornerTwice)
{
    square(0, 0, 1, 1);
    square(1, 1, 2, 2);
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    EXPECT_EQ(chain.size(), 8u);
    const auto at = leftFrom();
    EXPECT_EQ(std::count(at.begin(), at.end(), ge::Point2d(1, 1)), 2);
    EXPECT_EQ(removeTracedNodes(map, chain), ResultOk);
    EXPECT_TRUE(map.empty());
}

TEST_F(LoopTracingTest, BridgeAndEverythingBeforeItIsCut)
{
    auto first = square(0, 0, 1, 1);
    auto second = square(3, 0, 5, 2);
    line({1, 0}, {3, 0});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    // The far square, from its corner at the bridge: up, right, down, back.
    EXPECT_EQ(walked(), (std::vector<ElementPosition>{second[3], second[2], second[1], second[0]}));
    EXPECT_EQ(chain.get<ByOrder>().begin()->m_Order, 5.0);
    EXPECT_EQ(removeTracedNodes(map, chain), ResultOk);
    EXPECT_EQ(validateNodeMap(map), "");
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    EXPECT_EQ(walked(), (std::vector<ElementPosition>{first[0], first[3], first[2], first[1]}));
}

// Two branches leave a node in exactly the same direction.
struct TieCase {
    std::string name;
    bool nearFirst; // the shorter of the two collinear lines is made first
};
void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

class TieTest : public LoopTracingTest, public ::testing::WithParamInterface<TieCase> {};

TEST_P(TieTest, EqualTurningAnglesGoToTheHigherId)
{
    auto in = line({-1, 0}, {0, 0});
    ElementPosition nearLine, farLine;
    if (GetParam().nearFirst) {
        nearLine = line({0, 0}, {1, 1});
        farLine = line({0, 0}, {2, 2});
    } else {
        farLine = line({0, 0}, {2, 2});
        nearLine = line({0, 0}, {1, 1});
    }
    line({1, 1}, {-1, 0});
    line({2, 2}, {-1, 0});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    ASSERT_EQ(validateNodeMap(map), "");
    // The step along `in`, from (-1,0) to (0,0).
    const NodeSet& start = map.begin()->second;
    ChainEntry current;
    for (const CVlcBoundaryNode& e : start)
        if (e.m_Element == in) current = ChainEntry::fromNode(e, 0.0);
    ASSERT_EQ(current.m_Element, in);
    ChainEntry next;
    ASSERT_EQ(findNextStep(map, current, next), ResultOk);
    EXPECT_EQ(next.m_Element, GetParam().nearFirst ? farLine : nearLine);
}

INSTANTIATE_TEST_SUITE_P(Ties, TieTest, ::testing::Values(TieCase{"NearMadeFirst", true}, TieCase{"FarMadeFirst", false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LoopTracingTest, StartPairBreaksTiesByIdBothWays)
{
    // At (0,0): two lines down-right (equal, smallest angle from west) and
    // two up-right (equal, largest).
    auto down1 = line({0, 0}, {1, -1});
    auto down2 = line({0, 0}, {2, -2});
    auto up1 = line({0, 0}, {1, 1});
    auto up2 = line({0, 0}, {2, 2});
    line({1, -1}, {3, 0});
    line({2, -2}, {3, 0});
    line({1, 1}, {3, 0});
    line({2, 2}, {3, 0});
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    std::optional<ChainEntry> first, second;
    findStartPair(map, first, second);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->m_Element, up2);
    EXPECT_EQ(first->m_Element, down1);
    EXPECT_EQ(getReferenceExitPoint(first->asNode()), ge::Point3d(1, -1, 0));
    (void)down2;
    (void)up1;
}

TEST_F(LoopTracingTest, ZeroLengthCandidatesAreLeftOutAndAWalkWithoutWayOnEnds)
{
    auto a = line({0, 0}, {1, 0});
    auto b = line({1, 0}, {1, 1});
    // Node 1 holds a's twin and an entry whose far end is neither 0 nor 1:
    // its direction has no length and must not become a candidate.
    map[0].insert({NodeRef(0), 1, a, 1});
    map[1].insert({NodeRef(1), 0, a, 0});
    map[1].insert({NodeRef(1), 2, b, 5});
    ChainEntry current = ChainEntry::fromNode(*map[0].begin(), 0.0);
    ChainEntry next;
    next.m_FarKey = 42;
    EXPECT_EQ(findNextStep(map, current, next), -111);
    EXPECT_EQ(next.m_FarKey, 42);

    // A walk that reaches a node with no candidate ends with the chain as
    // it stands.
    map.clear();
    map[0].insert({NodeRef(0), 1, a, 1});
    map[0].insert({NodeRef(0), 2, b, 1});
    map[1].insert({NodeRef(1), 0, a, 0});
    map[2];
    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    EXPECT_EQ(walked(), (std::vector<ElementPosition>{a, b}));
}

TEST_F(LoopTracingTest, MissingArrivalNodeAnswersNoStep)
{
    auto a = line({0, 0}, {1, 0});
    map[0].insert({NodeRef(0), 7, a, 1});
    ChainEntry current = ChainEntry::fromNode(*map[0].begin(), 0.0);
    ChainEntry next;
    EXPECT_EQ(findNextStep(map, current, next), -111);
    EXPECT_EQ(messages.countWarning(L"Internal Error #108"), 1);
    EXPECT_TRUE(messages.hasDebug("\nErr TrueNode: 7"));
}

TEST_F(LoopTracingTest, EmptyMapGivesNoSteps)
{
    std::optional<ChainEntry> first, second;
    findStartPair(map, first, second);
    EXPECT_FALSE(first || second);
    EXPECT_EQ(messages.countWarning(L"Internal Error #107"), 1);
    auto a = line({0, 0}, {1, 0});
    chain.insert(ChainEntry::fromNode({NodeRef(0), 1, a, 1}, 0.0));
    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    EXPECT_TRUE(chain.empty());
}

TEST_F(LoopTracingTest, EmptyChainStillTakesTheFirstNodeOut)
{
    square(0, 0, 1, 1);
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(removeTracedNodes(map, chain), ResultOk);
    EXPECT_EQ(messages.countWarning(L"Internal Error #338"), 1);
    // The first node went, and with it the rest of the square by pruning.
    EXPECT_TRUE(map.empty());
}

TEST_F(LoopTracingTest, TwinInAMissingNodeWarnsOnceAndTheRemovalEnds)
{
    auto a = line({0, 0}, {1, 0});
    auto b = line({0, 0}, {0, 1});
    map[0].insert({NodeRef(0), 5, a, 1});
    map[0].insert({NodeRef(0), 6, b, 1});
    chain.insert(ChainEntry::fromNode(*map[0].begin(), 0.0));
    EXPECT_EQ(removeTracedNodes(map, chain), ResultOk);
    EXPECT_EQ(messages.countWarning(L"Internal Error #334"), 2);
    EXPECT_TRUE(map.empty());
}

TEST_F(LoopTracingTest, AbortEmptiesTheChainOrTheMap)
{
    square(0, 0, 1, 1);
    square(3, 0, 4, 1);
    EXPECT_EQ(buildNodeGraph(map, list), ResultOk);
    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    ASSERT_EQ(chain.size(), 4u);
    m_AbortFlag = 1;
    EXPECT_THROW(static_cast<void>(traceLoops(map, chain)), int);
    EXPECT_TRUE(chain.empty());
    EXPECT_EQ(map.size(), 8u);

    m_AbortFlag = 0;
    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    m_AbortFlag = 1;
    try {
        static_cast<void>(removeTracedNodes(map, chain));
        ADD_FAILURE() << "no abort";
    } catch (int code) {
        EXPECT_EQ(code, AbortCode);
    }
    EXPECT_TRUE(map.empty());
}

// Arriving eastward at (0,0) from (-1,0): measured counter-clockwise from
// the backward (west) direction, north is 3 pi/2, straight on pi, south
// pi/2, so the leftmost branch present wins.
struct TurnCase {
    std::string name;
    bool north, east, south;
    int expected; // 0 north, 1 east, 2 south
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class TurnTest : public LoopTracingTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurnTest, LeftmostBranchWins)
{
    const TurnCase& c = GetParam();
    auto in = line({-1, 0}, {0, 0});
    map[0].insert({NodeRef(0), 1, in, 1});
    map[1].insert({NodeRef(1), 0, in, 0});
    const std::vector<ge::Point2d> ends = {{0, 1}, {1, 0}, {0, -1}};
    const bool present[] = {c.north, c.east, c.south};
    std::vector<ElementPosition> branches;
    for (int i = 0; i < 3; ++i) {
        // Ids grow north, east, south: the winner is never simply the
        // highest id.
        branches.push_back(line({0, 0}, ends[static_cast<std::size_t>(i)]));
        if (!present[i]) continue;
        map[1].insert({NodeRef(1), 2 + i, branches.back(), 1});
        map[2 + i].insert({NodeRef(2 + i), 1, branches.back(), 0});
    }
    ChainEntry current = ChainEntry::fromNode(*map[0].begin(), 0.0);
    ChainEntry next;
    ASSERT_EQ(findNextStep(map, current, next), ResultOk);
    EXPECT_EQ(next.m_Element, branches[static_cast<std::size_t>(c.expected)]);
    EXPECT_EQ(next.m_FarKey, 2 + c.expected);
}

INSTANTIATE_TEST_SUITE_P(Branches, TurnTest,
                         ::testing::Values(TurnCase{"NorthOverAll", true, true, true, 0},
                                           TurnCase{"StraightOverSouth", false, true, true, 1},
                                           TurnCase{"NorthOverSouth", true, false, true, 0},
                                           TurnCase{"SouthAlone", false, false, true, 2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LoopTracingTest, WayBackIsSkippedWhenItIsTheLastCandidate)
{
    // Arriving at (1,0) along `back` (made last, highest id), the node also
    // holds `over`, which leaves in exactly the way-back direction: both
    // have angle 0, and among equal angles the way back, with the higher
    // id, is the last candidate. It is skipped; `over` is taken.
    auto over = line({1, 0}, {0.5, 0});
    auto back = line({0, 0}, {1, 0});
    map[0].insert({NodeRef(0), 1, back, 1});
    map[1].insert({NodeRef(1), 0, back, 0});
    map[1].insert({NodeRef(1), 2, over, 1});
    ChainEntry current = ChainEntry::fromNode(*map[0].begin(), 0.0);
    ChainEntry next;
    ASSERT_EQ(findNextStep(map, current, next), ResultOk);
    EXPECT_EQ(next.m_Element, over);
    EXPECT_EQ(next.m_FarKey, 2);
}

// Start pairs that cannot be made: the warning, and no steps.
struct StartFailureCase {
    std::string name;
    std::wstring warning;
    bool farNodeExists;  // the node at the far end of the lowest candidate
    bool startHasEntries;
};
void PrintTo(const StartFailureCase& c, std::ostream* os) { *os << c.name; }

class StartFailureTest : public LoopTracingTest, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureTest, WarnsAndGivesNoSteps)
{
    const StartFailureCase& c = GetParam();
    // At (0,0): `right` (angle pi from west, the lowest) and `up` (3 pi/2).
    auto right = line({0, 0}, {1, 0});
    auto up = line({0, 0}, {0, 1});
    map[0];
    if (c.startHasEntries) {
        map[0].insert({NodeRef(0), 5, right, 1});
        map[0].insert({NodeRef(0), 6, up, 1});
    }
    // The far node of `right`, without `right`'s twin.
    if (c.farNodeExists) map[5].insert({NodeRef(5), 0, up, 0});
    std::optional<ChainEntry> first, second;
    EXPECT_EQ(findStartPair(map, first, second), ResultOk);
    EXPECT_FALSE(first || second);
    EXPECT_EQ(messages.countWarning(c.warning), 1);
    EXPECT_EQ(messages.warnings().size(), 1u);
    EXPECT_EQ(traceLoops(map, chain), ResultOk);
    EXPECT_TRUE(chain.empty());
}

INSTANTIATE_TEST_SUITE_P(Failures, StartFailureTest,
                         ::testing::Values(StartFailureCase{"StartNodeEmpty", L"Internal Error #119-1", false, false},
                                           StartFailureCase{"FarNodeMissing", L"Internal Error #131-1", false, true},
                                           StartFailureCase{"TwinMissing", L"Internal Error #138-1", true, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LoopTracingTest, RemovalReportsMissingTwinsAndStepsWithoutNode)
{
    auto a = line({0, 0}, {1, 0});
    auto b = line({0, 0}, {0, 1});
    // Node 0 holds a and b; a's far node 1 lacks a's twin; b's twin is in 2.
    map[0].insert({NodeRef(0), 1, a, 1});
    map[0].insert({NodeRef(0), 2, b, 1});
    map[1];
    map[2].insert({NodeRef(2), 0, b, 0});
    chain.insert(ChainEntry::fromNode(*map[0].begin(), 0.0));
    // A step that names no node.
    ChainEntry lost = ChainEntry::fromNode({NodeRef(), 0, b, 0}, 1.0);
    chain.insert(lost);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(removeTracedNodes(map, chain), ResultOk);
    EXPECT_EQ(messages.countWarning(L"Internal Error #335"), 1);
    EXPECT_TRUE(messages.hasDebug("\nNode Error 112"));
    // Node 0 emptied with b's twin; every node left empty is erased.
    EXPECT_TRUE(map.empty());
}

TEST_F(LoopTracingTest, ChainRejectsASecondStepForTheSameElement)
{
    auto a = line({0, 0}, {1, 0});
    CVlcBoundaryNode e{NodeRef(0), 1, a, 1};
    EXPECT_TRUE(chain.insert(ChainEntry::fromNode(e, 0.0)).second);
    auto again = chain.insert(ChainEntry::fromNode(e, 1.0));
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->m_Order, 0.0);
}

TEST_F(LoopTracingTest, FailedAllocationEmptiesTheChainOrTheGraphAndSaysSo)
{
    // A square with a diagonal, then a square apart: the first walk takes
    // the outside of the first square; its removal prunes the diagonal.
    square(0, 0, 1, 1);
    line({0, 0}, {1, 1});
    square(3, 0, 4, 1);
    int traceFailures = 0, removalFailures = 0;
    for (long n = 0;; ++n) {
        NodeMap graph;
        LoopChain walk;
        ASSERT_EQ(buildNodeGraph(graph, list), ResultOk);
        failAllocationAfter(n);
        const int status = traceLoops(graph, walk);
        const bool fired = disarmAllocationFailure();
        EXPECT_EQ(validateNodeMap(graph), "") << "allocation " << n;
        EXPECT_EQ(graph.size(), 8u) << "allocation " << n;
        if (status == ResultFailed) {
            EXPECT_TRUE(fired) << "allocation " << n;
            EXPECT_TRUE(walk.empty()) << "allocation " << n;
            ++traceFailures;
            continue;
        }
        ASSERT_EQ(status, ResultOk) << "allocation " << n;
        EXPECT_EQ(walk.size(), 4u) << "allocation " << n;
        if (!fired) break;
    }
    for (long n = 0;; ++n) {
        NodeMap graph;
        LoopChain walk;
        ASSERT_EQ(buildNodeGraph(graph, list), ResultOk);
        ASSERT_EQ(traceLoops(graph, walk), ResultOk);
        failAllocationAfter(n);
        const int status = removeTracedNodes(graph, walk);
        const bool fired = disarmAllocationFailure();
        EXPECT_EQ(validateNodeMap(graph), "") << "allocation " << n;
        if (status == ResultFailed) {
            EXPECT_TRUE(fired) << "allocation " << n;
            EXPECT_TRUE(graph.empty()) << "allocation " << n;
            ++removalFailures;
            continue;
        }
        ASSERT_EQ(status, ResultOk) << "allocation " << n;
        EXPECT_EQ(graph.size(), 4u) << "allocation " << n;
        if (!fired) break;
    }
    EXPECT_GT(traceFailures, 0);
    EXPECT_GT(removalFailures, 0);
    // A failure in the removal itself, or in the pruning after it.
    EXPECT_EQ(messages.countWarning(L"Internal Error #336") + messages.countWarning(L"Internal Error #122"),
              removalFailures);
}

} // namespace
