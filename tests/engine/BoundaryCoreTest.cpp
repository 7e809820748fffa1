// The engine core: drawings as processing hands them over, each row run
// as drawn and transformed; cancellation at each named step; the tracing
// rounds on a hand-made graph.
#include "engine/BoundaryCore.h"

#include "EngineTestSupport.h"
#include "engine/ConvexHull.h"
#include "LoopHarness.h"
#include "ge/NurbCurve2d.h"
#include "host/Curves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numbers>
#include <random>
#include <thread>
#include <stdexcept>

namespace {

constexpr double kPi = std::numbers::pi;

class BoundaryCoreTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_CurrentSettings = std::make_unique<CSettingsData>();
    }
    void TearDown() override
    {
        m_CurrentSettings.reset();
        eraseThreadHulls();
        EngineTest::TearDown();
    }
};

using Transform = std::function<ge::Point2d(const ge::Point2d&)>;
struct Variant {
    std::string name;
    Transform f;
    bool reverse;
};

std::vector<Variant> variants()
{
    const double a = 0.7;
    return {
        {"as drawn", [](const ge::Point2d& p) { return p; }, false},
        {"translated", [](const ge::Point2d& p) { return ge::Point2d(p.x + 1234.5, p.y - 987.25); }, false},
        {"rotated", [a](const ge::Point2d& p) {
             return ge::Point2d(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a));
         }, false},
        {"mirrored", [](const ge::Point2d& p) { return ge::Point2d(-p.x, p.y); }, false},
        {"reversed", [](const ge::Point2d& p) { return p; }, true},
    };
}

// A loop as the rows give it: made of closed elements or traced, area.
struct ExpectedCoreLoop {
    bool ofClosedElement;
    double area;
};

struct CoreCase {
    std::string name;
    std::vector<HarnessCurve> curves;
    std::vector<ExpectedCoreLoop> loops; // m_ClosedLoops in order
    double areaTolerance;                // relative
    double mainFuzz = 0.0;               // above 0: fixed tolerances
};
void PrintTo(const CoreCase& c, std::ostream* os) { *os << c.name; }

// The square (0, 0)-(10, 10) whose last side stops gap short of its start.
std::vector<HarnessCurve> squareWithCornerGap(double gap)
{
    return {HarnessCurve::line({0, 0}, {10, 0}), HarnessCurve::line({10, 0}, {10, 10}),
            HarnessCurve::line({10, 10}, {0, 10}), HarnessCurve::line({0, 10}, {0, gap})};
}

constexpr double kFuzz = 0.01;

std::vector<CoreCase> coreCases()
{
    std::vector<CoreCase> cases;
    cases.push_back({"OnlyCircles", {HarnessCurve::circle({0, 0}, 1), HarnessCurve::circle({5, 0}, 2)},
                     {{true, kPi}, {true, 4 * kPi}}, 1e-12});
    cases.push_back({"TwoSeparateOutlines", joined({rectangle(0, 0, 1, 1), rectangle(3, 0, 5, 2)}),
                     {{false, 1}, {false, 4}}, 1e-9});
    // The circle's loop comes first: loops of closed elements lead.
    cases.push_back({"SquareWithCircleInside", joined({rectangle(0, 0, 4, 4), {HarnessCurve::circle({2, 2}, 1)}}),
                     {{true, kPi}, {false, 16}}, 1e-9});
    cases.push_back({"CrossingSquares", joined({rectangle(0, 0, 2, 2), rectangle(1, 1, 3, 3)}),
                     {{false, 7}}, 1e-9});
    cases.push_back({"SquareWithDanglingLine", joined({rectangle(0, 0, 1, 1), {HarnessCurve::line({1, 1}, {2, 2})}}),
                     {{false, 1}}, 1e-9});
    cases.push_back({"CornerGapHalfMainFuzz", squareWithCornerGap(0.5 * kFuzz), {{false, 100}}, 1e-6, kFuzz});
    cases.push_back({"CornerGapJustBeyondMainFuzz", squareWithCornerGap(1.01 * kFuzz), {}, 0, kFuzz});
    return cases;
}

class BoundaryCoreCaseTest : public BoundaryCoreTest, public ::testing::WithParamInterface<CoreCase> {};

TEST_P(BoundaryCoreCaseTest, GivesTheLoopsInOrder)
{
    const CoreCase& c = GetParam();
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        CoreHarnessOptions options;
        options.mainFuzz = c.mainFuzz;
        auto run = runCoreHarness(transformCurves(c.curves, v.f, v.reverse), options);
        ASSERT_EQ(run->status, ResultOk);
        EXPECT_EQ(run->error, "");
        ASSERT_EQ(run->handedOver.size(), c.loops.size());
        // Loops of closed elements in their order, then the traced ones, in
        // the order of their leftmost nodes (which mirroring changes): those
        // are compared by area, smallest first.
        std::vector<double> traced, tracedExpected;
        for (std::size_t i = 0; i < c.loops.size(); ++i) {
            EXPECT_EQ(run->handedOver[i].first, c.loops[i].ofClosedElement) << "loop " << i;
            if (c.loops[i].ofClosedElement) {
                EXPECT_NEAR(run->handedOver[i].second, c.loops[i].area, c.areaTolerance * c.loops[i].area) << i;
            } else {
                traced.push_back(run->handedOver[i].second);
                tracedExpected.push_back(c.loops[i].area);
            }
        }
        std::sort(traced.begin(), traced.end());
        std::sort(tracedExpected.begin(), tracedExpected.end());
        for (std::size_t i = 0; i < traced.size(); ++i)
            EXPECT_NEAR(traced[i], tracedExpected[i], c.areaTolerance * tracedExpected[i]) << "traced " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, BoundaryCoreCaseTest, ::testing::ValuesIn(coreCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(BoundaryCoreTest, TranslatedGapLoopMovesAlike)
{
    const ge::Vector2d shift(1234.5, -987.25);
    CoreHarnessOptions options;
    options.mainFuzz = kFuzz;
    auto a = runCoreHarness(squareWithCornerGap(0.5 * kFuzz), options);
    auto b = runCoreHarness(transformCurves(squareWithCornerGap(0.5 * kFuzz),
                                            [&](const ge::Point2d& p) { return p + shift; }, false),
                            options);
    ASSERT_EQ(a->loops.size(), 1u);
    ASSERT_EQ(b->loops.size(), 1u);
    const CVlcClosedLoop& la = a->loops.front();
    const CVlcClosedLoop& lb = b->loops.front();
    EXPECT_NEAR(lb.m_MinCorner.x, la.m_MinCorner.x + shift.x, 1e-9);
    EXPECT_NEAR(lb.m_MinCorner.y, la.m_MinCorner.y + shift.y, 1e-9);
    EXPECT_NEAR(lb.m_MaxCorner.x, la.m_MaxCorner.x + shift.x, 1e-9);
    EXPECT_NEAR(lb.m_MaxCorner.y, la.m_MaxCorner.y + shift.y, 1e-9);
    EXPECT_EQ(la.m_PointDeque.size(), lb.m_PointDeque.size());
}

TEST_F(BoundaryCoreTest, NoWorkGroupsMakesNothing)
{
    CoreHarnessRun run;
    run.elements.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{0, 0}, {1, 0}}));
    BoundaryCoreWork work = run.work();
    EXPECT_EQ(runBoundaryCore(work), ResultOk);
    EXPECT_EQ(run.elements.size(), 1u); // not in a group: not taken
    EXPECT_TRUE(run.loops.empty());
    EXPECT_TRUE(run.consumed.empty());
}

TEST_F(BoundaryCoreTest, GroupsAreTakenLastFirstEachInIdOrder)
{
    CoreHarnessRun run;
    std::vector<ElementPosition> at;
    for (int i = 0; i < 4; ++i) {
        run.elements.push_back(
            std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{10.0 * i, 0}, {10.0 * i + 1, 0}}));
        at.push_back(std::prev(run.elements.end()));
    }
    run.groups.push_back(WorkGroup{at[1], at[0]});
    run.groups.push_back(WorkGroup{at[3], at[2]});
    std::vector<std::uint32_t> order;
    CoreHarnessOptions options;
    BoundaryCoreHooks hooks;
    hooks.onStep = [&](BoundaryCoreStep step, const ElementList& working, const ElementList&) {
        if (step != BoundaryCoreStep::GroupsTaken) return;
        for (const auto& e : working) order.push_back(e->m_Id);
    };
    std::vector<std::uint32_t> expected{(*at[2])->m_Id, (*at[3])->m_Id, (*at[0])->m_Id, (*at[1])->m_Id};
    BoundaryCoreWork work = run.work();
    EXPECT_EQ(runBoundaryCore(work, hooks), ResultOk);
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(run.groups.empty());
    EXPECT_TRUE(run.elements.empty());
    // Open lines that close nothing: no loop, every element consumed.
    EXPECT_TRUE(run.loops.empty());
    EXPECT_EQ(run.consumed.size(), 4u);
}

TEST_F(BoundaryCoreTest, ArcClosedAsAPlaneCurveBecomesACircleLoop)
{
    // An Arc element over a whole turn without a source link: already the
    // closed elements take it, and the core makes it a Circle with a loop of
    // its own.
    CoreHarnessRun run;
    setWorkingTolerances(kFuzz);
    run.elements.push_back(std::make_unique<CVlcElement>(
        std::make_unique<ge::CircArc2d>(ge::Point2d(3, 4), 2.0, 0.0, 2.0 * kPi), ElementType::Arc));
    run.groups.push_back(WorkGroup{run.elements.begin()});
    BoundaryCoreWork work = run.work();
    ASSERT_EQ(runBoundaryCore(work), ResultOk);
    ASSERT_EQ(run.loops.size(), 1u);
    EXPECT_NEAR(run.loops.front().m_Area, 4 * kPi, 1e-9);
    ASSERT_EQ(run.consumed.size(), 1u);
    EXPECT_EQ(run.consumed.front()->m_Type, ElementType::Circle);
}

TEST_F(BoundaryCoreTest, SplineIsReplacedByLinesAndArcsAndTraced)
{
    // A D shape: a line along the y axis closed by an open cubic bulging right.
    setWorkingTolerances(kFuzz);
    CoreHarnessRun run;
    std::vector<ge::Point2d> ctrl{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    run.elements.push_back(std::make_unique<CVlcElement>(
        std::make_unique<ge::NurbCurve2d>(3, ge::KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), ctrl), ElementType::Spline));
    run.elements.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{0, 4}, {0, 0}}));
    WorkGroup group;
    for (auto it = run.elements.begin(); it != run.elements.end(); ++it) group.insert(it);
    run.groups.push_back(group);
    BoundaryCoreWork work = run.work();
    ASSERT_EQ(runBoundaryCore(work), ResultOk);
    ASSERT_EQ(run.loops.size(), 1u);
    // The region's area, 9.6: the shoelace of 200,000 points of the cubic
    // closed by the line (computed apart in Python).
    EXPECT_NEAR(run.loops.front().m_Area, 9.6, 0.05);
    for (const auto& e : run.consumed)
        EXPECT_TRUE(e->m_Type == ElementType::Line || e->m_Type == ElementType::Arc) << int(e->m_Type);
}

// Cancellation at every named step: raised there, the next step that polls
// meets it. Only after the tracing nothing polls any more.
class BoundaryCoreCancelTest : public BoundaryCoreTest, public ::testing::WithParamInterface<BoundaryCoreStep> {};

TEST_P(BoundaryCoreCancelTest, CancelledCallLeavesNothing)
{
    CoreHarnessRun run;
    const auto gapSquare = transformCurves(
        squareWithCornerGap(0.005), [](const ge::Point2d& p) { return ge::Point2d(p.x + 20, p.y); }, false);
    buildCoreHarnessInput(joined({rectangle(0, 0, 1, 1), rectangle(3, 0, 5, 2), gapSquare,
                                  {HarnessCurve::circle({10, 10}, 1), HarnessCurve::circle({10, 10}, 1)}}),
                          run, kFuzz);
    // Loops of an earlier call go too.
    run.loops.emplace_back(run.elements.front().get());
    BoundaryCoreHooks hooks;
    hooks.onStep = [&](BoundaryCoreStep step, const ElementList&, const ElementList&) {
        if (step == GetParam()) m_AbortFlag = 1;
    };
    BoundaryCoreWork work = run.work();
    const int status = runBoundaryCore(work, hooks);
    EXPECT_TRUE(run.groups.empty());
    EXPECT_TRUE(run.elements.empty());
    if (GetParam() == BoundaryCoreStep::Traced) {
        EXPECT_EQ(status, ResultOk);
        EXPECT_EQ(run.loops.size(), 1u + 1 + 3); // the earlier one, a circle (the copy gone), three outlines
        return;
    }
    EXPECT_EQ(status, ResultFailed);
    EXPECT_TRUE(run.loops.empty());
    EXPECT_TRUE(run.consumed.empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, BoundaryCoreCancelTest,
                         ::testing::Values(BoundaryCoreStep::GroupsTaken, BoundaryCoreStep::FirstStages,
                                           BoundaryCoreStep::ClosedSeparated, BoundaryCoreStep::LastStages,
                                           BoundaryCoreStep::CurvesApproximated, BoundaryCoreStep::ArcsClosed,
                                           BoundaryCoreStep::GraphBuilt, BoundaryCoreStep::Traced));

TEST_F(BoundaryCoreTest, FlagRaisedBeforeTheCallCancelsIt)
{
    CoreHarnessRun run;
    buildCoreHarnessInput(rectangle(0, 0, 1, 1), run, kFuzz);
    run.loops.emplace_back(run.elements.front().get());
    m_AbortFlag = 1;
    BoundaryCoreWork work = run.work();
    EXPECT_EQ(runBoundaryCore(work), ResultFailed);
    EXPECT_TRUE(run.loops.empty());
    EXPECT_TRUE(run.consumed.empty());
    EXPECT_TRUE(run.elements.empty());
}

TEST_F(BoundaryCoreTest, OtherExceptionsPassOnAndFreeTheCall)
{
    CoreHarnessRun run;
    buildCoreHarnessInput(joined({rectangle(0, 0, 1, 1), {HarnessCurve::circle({5, 5}, 1)}}), run, kFuzz);
    run.loops.emplace_back(run.elements.front().get());
    BoundaryCoreHooks hooks;
    hooks.onStep = [](BoundaryCoreStep step, const ElementList&, const ElementList&) {
        if (step == BoundaryCoreStep::GraphBuilt) throw std::runtime_error("injected");
    };
    BoundaryCoreWork work = run.work();
    EXPECT_THROW(runBoundaryCore(work, hooks), std::runtime_error);
    // Nothing of the call is left (ASan checks that it was freed); the
    // earlier results stay.
    EXPECT_TRUE(run.elements.empty());
    EXPECT_TRUE(run.consumed.empty());
    EXPECT_EQ(run.loops.size(), 1u);
}

// The tracing rounds alone, on a graph whose first node has no entries:
// the walk cannot start ("#119-1"), the removal takes that node out
// ("#338"), the square behind it is traced, and the rounds end.
TEST_F(BoundaryCoreTest, TracingRoundsGetPastAnEmptyFirstNode)
{
    ElementList list;
    const std::vector<ge::Point2d> corners{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<ElementPosition> sides;
    for (int i = 0; i < 4; ++i) {
        list.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{corners[i], corners[(i + 1) % 4]}));
        sides.push_back(std::prev(list.end()));
    }
    NodeMap map;
    map.reserveKeys(5);
    map[0]; // empty
    // Corner i is node i + 1; side i runs from corner i to corner i + 1.
    for (int i = 0; i < 4; ++i) {
        const int from = i + 1, to = (i + 1) % 4 + 1;
        map[from].insert(CVlcBoundaryNode(from, to, sides[i], 1));
        map[to].insert(CVlcBoundaryNode(to, from, sides[i], 0));
    }
    LoopChain chain;
    ClosedLoopList loops;
    EnclosingLoopIndex index;
    traceOuterLoops(map, chain, loops, index);
    EXPECT_EQ(messages.countWarning(L"Internal Error #119-1"), 1);
    EXPECT_EQ(messages.countWarning(L"Internal Error #338"), 1);
    EXPECT_TRUE(messages.hasDebug("\nCritical error 555-1. Bimap size: 0"));
    EXPECT_TRUE(map.empty());
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_NEAR(loops.front().m_Area, 1.0, 1e-12);
    EXPECT_EQ(index.size(), 1u);
    EXPECT_EQ(index.validate(), "");
}

} // namespace

namespace {

// Owns a drawing arc and the source list an element links into.
struct ArcSource {
    std::unique_ptr<host::Arc> arc;
    SourceCurveList list;
};

TEST_F(BoundaryCoreTest, ArcClosedOnlyAsAPlaneCurveBecomesACircleAfterTheStages)
{
    // The drawing arc's ends lie 2e-9 apart: the drawing (1e-10 x radius)
    // calls it open, so the closed elements leave it in the working list;
    // its plane curve is closed under the fine tolerance (1e-8). Its
    // leftmost point is its end, so no stage splits it.
    setWorkingTolerances(kFuzz);
    ArcSource source;
    source.arc = std::make_unique<host::Arc>(ge::Point3d(3, 4, 0), 1.0, kPi + 2e-9, kPi);
    ASSERT_FALSE(source.arc->isClosed());
    source.list.push_back(source.arc.get());
    CoreHarnessRun run;
    run.elements.push_back(std::make_unique<CVlcElement>(source.list.begin()));
    ASSERT_EQ(run.elements.front()->m_Type, ElementType::Arc);
    ASSERT_FALSE(isElementClosed(*run.elements.front()));
    run.groups.push_back(WorkGroup{run.elements.begin()});
    bool openAfterStages = false;
    BoundaryCoreHooks hooks;
    hooks.onStep = [&](BoundaryCoreStep step, const ElementList& working, const ElementList& closed) {
        if (step == BoundaryCoreStep::LastStages)
            for (const auto& e : working) openAfterStages = openAfterStages || e->m_Type == ElementType::Arc;
        if (step == BoundaryCoreStep::ArcsClosed) EXPECT_EQ(closed.size(), 1u);
    };
    BoundaryCoreWork work = run.work();
    ASSERT_EQ(runBoundaryCore(work, hooks), ResultOk);
    EXPECT_TRUE(openAfterStages);
    ASSERT_EQ(run.loops.size(), 1u);
    EXPECT_NE(run.loops.front().m_SourceElement, nullptr);
    EXPECT_NEAR(run.loops.front().m_Area, kPi, 1e-9);
    ASSERT_EQ(run.consumed.size(), 1u);
    EXPECT_EQ(run.consumed.front()->m_Type, ElementType::Circle);
    EXPECT_FALSE(run.consumed.front()->m_Source.has_value());
}

} // namespace

namespace {

// Cancelled from another thread at a random moment of a larger run: either
// the whole result or none, never a part of it.
TEST_F(BoundaryCoreTest, CancelFromAnotherThreadGivesAllOrNothing)
{
    std::vector<HarnessCurve> curves;
    for (int k = 0; k < 100; ++k) {
        const double x = 3.0 * (k % 10), y = 3.0 * (k / 10);
        // Every square's last side stops half the main tolerance short.
        for (const HarnessCurve& c : transformCurves(
                 squareWithCornerGap(0.5 * kFuzz), [&](const ge::Point2d& p) { return ge::Point2d(x + p.x / 5, y + p.y / 5); },
                 false))
            curves.push_back(c);
    }
    std::mt19937 random(99);
    int cancelled = 0, finished = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        m_AbortFlag = 0;
        CoreHarnessRun run;
        buildCoreHarnessInput(curves, run, kFuzz);
        const long spins = std::uniform_int_distribution<long>(0, 6000000)(random);
        std::atomic<bool> started{false};
        std::thread canceller([&] {
            while (!started.load()) {
            }
            for (volatile long i = 0; i < spins; ++i) {
            }
            m_AbortFlag = 1;
        });
        BoundaryCoreWork work = run.work();
        started = true;
        const int status = runBoundaryCore(work);
        canceller.join();
        EXPECT_TRUE(run.groups.empty());
        EXPECT_TRUE(run.elements.empty());
        if (status == ResultOk) {
            ++finished;
            // The squares are a fifth of their drawn size: m_MainFuzz of the
            // corner gap is still closed.
            EXPECT_EQ(run.loops.size(), 100u);
        } else {
            ++cancelled;
            EXPECT_EQ(status, ResultFailed);
            EXPECT_TRUE(run.loops.empty());
            EXPECT_TRUE(run.consumed.empty());
        }
    }
    m_AbortFlag = 0;
    RecordProperty("cancelled", cancelled);
    RecordProperty("finished", finished);
}

} // namespace
