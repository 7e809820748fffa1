// The graph, tracing, closed-loop and island steps chained as the core
// chains them, on small drawings whose kept loops are known by hand; every
// case also runs translated, rotated, mirrored and with its curves reversed.
#include "LoopHarness.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Runs each drawing through two routes: runLoopHarness, whose kept loops are checked by input
// indices and area, and runCoreHarness, checked by area alone. harnessCases supplies drawing and
// expected answer together, and expectKept is the shared comparison for the direct route. Further
// tests cover merging of split arcs, abort at chosen points and failing allocations. They steer a
// run through HarnessOptions and through the shared m_CurrentSettings and m_AbortFlag, which must
// be set before the run that reads them.
constexpr double kPi = std::numbers::pi;

// The inputs are positions in the case's curve vector, listed ascending because the comparison is
// an exact vector equality. Reordering a drawing's curves therefore means renumbering its expected
// loops.
struct ExpectedLoop {
    std::vector<int> inputs;
    double area;
};

struct HarnessCase {
    std::string name;
    std::vector<HarnessCurve> curves;
    std::vector<ExpectedLoop> kept; // largest first
    double areaTolerance;           // relative; arcs are kept as polygons
    // Loops made in all (traced and of closed elements), kept or not; 0:
    // as many as kept.
    std::size_t loopsMade = 0;
    // Through the whole core, where its gap closing changes the outline:
    // the kept loop's area, largest first; empty: as kept.
    std::vector<double> coreAreas = {};
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the struct's raw bytes.
void PrintTo(const HarnessCase& c, std::ostream* os) { *os << c.name; }

// Half open: range(4, 8) gives 4, 5, 6, 7, the sides of the second rectangle in a joined drawing.
// Equal bounds give an empty vector.
std::vector<int> range(int from, int to)
{
    std::vector<int> r;
    for (int i = from; i < to; ++i) r.push_back(i);
    return r;
}

// Neighbouring arcs share their end points exactly, since both compute them from the same whole t.
// The last end is taken at 2 pi, where the sine comes out near -2.4e-16 instead of 0, so the ring
// closes only within a tolerance.
std::vector<HarnessCurve> circleInArcs(int pieces, ge::Point2d c, double r)
{
    std::vector<HarnessCurve> arcs;
    for (int i = 0; i < pieces; ++i) {
        auto at = [&](double t) {
            const double a = 2.0 * kPi * t / pieces;
            return ge::Point2d(c.x + r * std::cos(a), c.y + r * std::sin(a));
        };
        // Start, a point on the arc, end: for two pieces of the unit circle the first arc runs
        // from (1,0) through (0,1) to (-1,0).
        arcs.push_back(HarnessCurve::arc(at(i), at(i + 0.5), at(i + 1)));
    }
    return arcs;
}

// Arcs enter the outline as chords at a two-hundredth of the longest
// curve; the area they lose is far below these bounds.
constexpr double kArcAreaTol = 2e-3;
// Relative, and only there to absorb rounding: an area of 9 may be off by 9e-9.
constexpr double kLineAreaTol = 1e-9;

std::vector<HarnessCase> harnessCases()
{
    std::vector<HarnessCase> cases;
    cases.push_back({"Square", rectangle(0, 0, 1, 1), {{range(0, 4), 1.0}}, kLineAreaTol});
    // The diagonal is input 4 and must be missing from the kept loop, although both its ends lie
    // on the square.
    cases.push_back({"SquareWithDiagonal", joined({rectangle(0, 0, 1, 1), {HarnessCurve::line({0, 0}, {1, 1})}}),
                     {{range(0, 4), 1.0}}, kLineAreaTol});
    // loopsMade stays 0, so exactly one loop may be made: the inner square, inputs 4 to 7, must
    // not even be traced.
    cases.push_back({"NestedSquaresKeepOuter", joined({rectangle(0, 0, 3, 3), rectangle(1, 1, 2, 2)}),
                     {{range(0, 4), 9.0}}, kLineAreaTol});
    // The circle is a loop of its own, dropped by the island pass.
    cases.push_back({"CircleInsideSquare", joined({rectangle(0, 0, 4, 4), {HarnessCurve::circle({2, 2}, 1)}}),
                     {{range(0, 4), 16.0}}, kLineAreaTol, 2});
    // The smaller square is drawn first, so the expected order can come only from the area and not
    // from the input order.
    cases.push_back({"TwoSeparateSquaresLargerFirst", joined({rectangle(5, 0, 6, 1), rectangle(0, 0, 2, 2)}),
                     {{range(4, 8), 4.0}, {range(0, 4), 1.0}}, kLineAreaTol});
    // The squares touch only at (1,1), yet they form one loop of all eight sides with area 1 + 1 =
    // 2.
    cases.push_back({"FigureEight", joined({rectangle(0, 0, 1, 1), rectangle(1, 1, 2, 2)}), {{range(0, 8), 2.0}},
                     kLineAreaTol});
    // The bridge is input 8 and belongs to neither loop; the two squares it connects must still
    // come out separately.
    cases.push_back({"SquaresJoinedByBridge",
                     joined({rectangle(0, 0, 1, 1), rectangle(3, 0, 5, 2), {HarnessCurve::line({1, 0}, {3, 0})}}),
                     {{range(4, 8), 4.0}, {range(0, 4), 1.0}}, kLineAreaTol});
    cases.push_back({"SquareWithDanglingLine", joined({rectangle(0, 0, 1, 1), {HarnessCurve::line({1, 1}, {2, 2})}}),
                     {{range(0, 4), 1.0}}, kLineAreaTol});
    // A thin notch from the top: at its tip the walk turns by nearly 2 pi.
    cases.push_back({"WalkBackNearTwoPi",
                     {HarnessCurve::line({0, 0}, {4, 0}), HarnessCurve::line({4, 0}, {4, 4}),
                      HarnessCurve::line({4, 4}, {2.001, 4}), HarnessCurve::line({2.001, 4}, {2, 1}),
                      HarnessCurve::line({2, 1}, {1.999, 4}), HarnessCurve::line({1.999, 4}, {0, 4}),
                      HarnessCurve::line({0, 4}, {0, 0})},
                     {{range(0, 7), 16.0 - 0.5 * 0.002 * 3.0}}, 1e-9, 0,
                     // The notch's mouth, 0.002 wide, lies within m_MainFuzz:
                     // the core bridges it and the notch is gone.
                     {16.0}});
    cases.push_back({"CircleInTwoArcs", circleInArcs(2, {0, 0}, 1), {{range(0, 2), kPi}}, kArcAreaTol});
    cases.push_back({"CircleInThreeArcs", circleInArcs(3, {1, 2}, 1.5), {{range(0, 3), kPi * 2.25}}, kArcAreaTol});
    // The arc through (3,1) is a half circle of radius 1 bulging outwards, so it adds pi/2 to the
    // square's 4, about 5.571 in all.
    cases.push_back({"SquareWithArcSide",
                     {HarnessCurve::line({0, 0}, {2, 0}), HarnessCurve::arc({2, 0}, {3, 1}, {2, 2}),
                      HarnessCurve::line({2, 2}, {0, 2}), HarnessCurve::line({0, 2}, {0, 0})},
                     {{range(0, 4), 4.0 + kPi / 2.0}}, kArcAreaTol});
    // Whole circles are held to pi r squared within 1e-12, far tighter than circles split into
    // arcs. The second circle has the larger area, 4 pi against pi, and is expected first.
    cases.push_back({"TwoCirclesApart", {HarnessCurve::circle({0, 0}, 1), HarnessCurve::circle({5, 0}, 2)},
                     {{{1}, 4.0 * kPi}, {{0}, kPi}}, 1e-12});
    return cases;
}

class LoopHarnessTest : public EngineTest, public ::testing::WithParamInterface<HarnessCase> {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the settings live entirely
        // inside its lifetime. A new object per test keeps a changed option from reaching the next
        // one.
        EngineTest::SetUp();
        m_CurrentSettings = std::make_unique<CSettingsData>();
    }
    void TearDown() override
    {
        m_CurrentSettings.reset();
        EngineTest::TearDown();
    }
};

// A failed ASSERT here leaves only this function, not the calling test, so a loop over variants
// goes on to the next one. The trace names the variant in each failure message.
void expectKept(const HarnessRun& run, const HarnessCase& c, const std::string& variant)
{
    SCOPED_TRACE(variant);
    ASSERT_EQ(run.status, ResultOk);
    EXPECT_EQ(run.graphError, "");
    const auto kept = keptSummaries(run);
    // Must stop on a mismatch, because the loop below indexes c.kept with positions from kept.
    ASSERT_EQ(kept.size(), c.kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].inputs, c.kept[i].inputs) << "loop " << i;
        EXPECT_NEAR(kept[i].area, c.kept[i].area, c.areaTolerance * c.kept[i].area) << "loop " << i;
    }
}

TEST_P(LoopHarnessTest, KeepsTheOuterLoops)
{
    const HarnessCase& c = GetParam();
    auto run = runLoopHarness(c.curves);
    expectKept(*run, c, "as drawn");
    // The loops nobody keeps are still loops of the run; an enclosed part of
    // the graph is never traced, so it makes none.
    EXPECT_EQ(run->loops.size(), c.loopsMade ? c.loopsMade : c.kept.size());
}

TEST_P(LoopHarnessTest, SameLoopsWhenTransformed)
{
    const HarnessCase& c = GetParam();
    // In radians, about 40 degrees, so horizontal and vertical sides are no longer parallel to an
    // axis.
    const double a = 0.7;
    struct Variant {
        std::string name;
        std::function<ge::Point2d(const ge::Point2d&)> f;
        bool reverse;
    };
    const std::vector<Variant> variants = {
        {"translated", [](const ge::Point2d& p) { return ge::Point2d(p.x + 1234.5, p.y - 987.25); }, false},
        {"rotated", [a](const ge::Point2d& p) {
             return ge::Point2d(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a));
         }, false},
        {"mirrored", [](const ge::Point2d& p) { return ge::Point2d(-p.x, p.y); }, false},
        {"reversed", [](const ge::Point2d& p) { return p; }, true},
        {"rotated, mirrored and reversed", [a](const ge::Point2d& p) {
             // Rotates first and then negates x: (1,0) goes to about (-0.765, 0.644).
             return ge::Point2d(-(p.x * std::cos(a) - p.y * std::sin(a)), p.x * std::sin(a) + p.y * std::cos(a));
         }, true},
    };
    // All the variants preserve lengths, so the expected areas, their order and the input indices
    // apply unchanged.
    for (const Variant& v : variants) {
        auto run = runLoopHarness(transformCurves(c.curves, v.f, v.reverse));
        expectKept(*run, c, v.name);
    }
}

TEST_P(LoopHarnessTest, TranslatedLoopsMoveAlike)
{
    const HarnessCase& c = GetParam();
    const ge::Vector2d shift(1234.5, -987.25);
    auto original = runLoopHarness(c.curves);
    auto moved = runLoopHarness(transformCurves(c.curves, [&](const ge::Point2d& p) { return p + shift; }, false));
    // Loops are paired by position below, so the counts have to agree before any element is read.
    ASSERT_EQ(original->kept.size(), moved->kept.size());
    for (std::size_t i = 0; i < original->kept.size(); ++i) {
        const CVlcClosedLoop& a = *original->kept[i];
        const CVlcClosedLoop& b = *moved->kept[i];
        // Doubles near 1234.5 are about 2.3e-13 apart, so 1e-9 leaves room for the rounding the
        // shift brings in.
        EXPECT_NEAR(b.m_MinCorner.x, a.m_MinCorner.x + shift.x, 1e-9);
        EXPECT_NEAR(b.m_MinCorner.y, a.m_MinCorner.y + shift.y, 1e-9);
        EXPECT_NEAR(b.m_MaxCorner.x, a.m_MaxCorner.x + shift.x, 1e-9);
        EXPECT_NEAR(b.m_MaxCorner.y, a.m_MaxCorner.y + shift.y, 1e-9);
        // The inner point has to move with the drawing too, so its choice may not depend on where
        // the drawing lies.
        EXPECT_NEAR(b.m_InnerPoint.x, a.m_InnerPoint.x + shift.x, 1e-9);
        EXPECT_NEAR(b.m_InnerPoint.y, a.m_InnerPoint.y + shift.y, 1e-9);
        ASSERT_EQ(a.m_PointDeque.size(), b.m_PointDeque.size());
    }
}

TEST_P(LoopHarnessTest, LinearAndIndexedEnclosureAgree)
{
    const HarnessCase& c = GetParam();
    HarnessOptions linear;
    linear.linearEnclosure = true;
    auto indexed = runLoopHarness(c.curves);
    auto plain = runLoopHarness(c.curves, linear);
    // Compares all loops made, dropped ones included; expectKept then checks the kept loops of the
    // linear run against the known answer.
    ASSERT_EQ(indexed->loops.size(), plain->loops.size());
    expectKept(*plain, c, "linear enclosure");
}

// The same drawings through the whole core, preparation stages first: the
// stages split and renumber elements, so the loops are compared by area.
TEST_P(LoopHarnessTest, SameKeptLoopsThroughTheCore)
{
    const HarnessCase& c = GetParam();
    const double a = 0.7;
    const std::vector<std::pair<std::string, std::function<ge::Point2d(const ge::Point2d&)>>> moves = {
        {"as drawn", [](const ge::Point2d& p) { return p; }},
        {"translated", [](const ge::Point2d& p) { return ge::Point2d(p.x + 1234.5, p.y - 987.25); }},
        {"rotated and mirrored", [a](const ge::Point2d& p) {
             return ge::Point2d(-(p.x * std::cos(a) - p.y * std::sin(a)), p.x * std::sin(a) + p.y * std::cos(a));
         }},
    };
    // Three moves in two directions make six core runs per drawing. The ASSERTs sit in the test
    // body itself, so a failing one also skips the runs that remain.
    for (const auto& [name, f] : moves)
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(name + (reverse ? ", reversed" : ""));
            auto run = runCoreHarness(transformCurves(c.curves, f, reverse));
            ASSERT_EQ(run->status, ResultOk);
            EXPECT_EQ(run->error, "");
            const auto areas = keptAreas(*run);
            ASSERT_EQ(areas.size(), c.kept.size());
            for (std::size_t i = 0; i < areas.size(); ++i) {
                // For the notched square the direct route expects 16 - 0.003 = 15.997, but the
                // core expects 16. A coreAreas list that is not empty needs one entry per kept
                // loop, since it is indexed alike.
                const double expected = c.coreAreas.empty() ? c.kept[i].area : c.coreAreas[i];
                EXPECT_NEAR(areas[i], expected, c.areaTolerance * expected) << "loop " << i;
            }
            // Checks the premise of coreAreas: with a fuzz of 0.002 or less, the notch's mouth
            // would not count as closed and the expected area would have no basis.
            if (!c.coreAreas.empty()) EXPECT_GT(m_MainFuzz, 0.002);
            EXPECT_EQ(run->loopsMade, c.loopsMade ? c.loopsMade : c.kept.size());
        }
}

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Drawings, LoopHarnessTest, ::testing::ValuesIn(harnessCases()),
                         [](const auto& info) { return info.param.name; });

class LoopHarnessMergeTest : public EngineTest, public ::testing::WithParamInterface<int> {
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
};

TEST_P(LoopHarnessMergeTest, SplitCircleMergesIntoOneStepWhenOptimising)
{
    const int pieces = GetParam();
    m_CurrentSettings->m_optimize_boundary = 1;
    auto run = runLoopHarness(circleInArcs(pieces, {0, 0}, 1));
    ASSERT_EQ(run->kept.size(), 1u);
    const CVlcClosedLoop& loop = *run->kept.front();
    EXPECT_EQ(loop.m_Chain.size(), 1u);
    // One element stays in the chain and the others are recorded as merged into it: three arcs
    // leave one step and two merged elements.
    EXPECT_EQ(loop.m_MergedElements.size(), static_cast<std::size_t>(pieces - 1));
    // Merging must not lose the link to the input: inputsOf still names all the pieces.
    EXPECT_EQ(run->inputsOf(loop), range(0, pieces));
    EXPECT_NEAR(loop.m_Area, kPi, kArcAreaTol * kPi);
}

TEST_P(LoopHarnessMergeTest, SplitCircleKeepsEveryStepWithoutOptimising)
{
    const int pieces = GetParam();
    m_CurrentSettings->m_optimize_boundary = 0;
    auto run = runLoopHarness(circleInArcs(pieces, {0, 0}, 1));
    ASSERT_EQ(run->kept.size(), 1u);
    const CVlcClosedLoop& loop = *run->kept.front();
    EXPECT_EQ(loop.m_Chain.size(), static_cast<std::size_t>(pieces));
    EXPECT_TRUE(loop.m_MergedElements.empty());
    EXPECT_NEAR(loop.m_Area, kPi, kArcAreaTol * kPi);
}

// With two pieces both arcs join the same two end points; with three, each arc has its own pair.
INSTANTIATE_TEST_SUITE_P(Pieces, LoopHarnessMergeTest, ::testing::Values(2, 3));

TEST_F(EngineTest, HarnessAbortDuringTracingClearsMapAndChain)
{
    // Two separate squares: the abort comes after the first trace.
    HarnessOptions options;
    options.afterTrace = [](int round) {
        if (round == 0) m_AbortFlag = 1;
    };
    // The first square has been traced when the flag is raised, but its loop must not be handed
    // out either.
    auto run = runLoopHarness(joined({rectangle(0, 0, 1, 1), rectangle(3, 0, 4, 1)}), options);
    EXPECT_EQ(run->status, ResultFailed);
    EXPECT_TRUE(run->kept.empty());
    EXPECT_TRUE(run->loops.empty());
}

TEST_F(EngineTest, HarnessAbortInsideTheTraceEmptiesTheChain)
{
    // The second walk meets the abort: the chain is emptied by the walk;
    // the graph still holds the second square (the core frees it).
    HarnessOptions options;
    options.abortBeforeTraceOfRound = 1;
    auto run = runLoopHarness(joined({rectangle(0, 0, 1, 1), rectangle(3, 0, 4, 1)}), options);
    EXPECT_EQ(run->status, ResultFailed);
    // Round 0 was completed, so its square has left the graph; the four nodes expected below are
    // the corners of the other square.
    EXPECT_EQ(run->rounds, 1);
    EXPECT_EQ(run->chainSizeAtAbort, 0u);
    EXPECT_EQ(run->mapSizeAtAbort, 4u);
    EXPECT_TRUE(run->kept.empty());
}

TEST_F(EngineTest, HarnessAbortInsideTheRemovalClearsTheMap)
{
    HarnessOptions options;
    options.abortBeforeRemovalOfRound = 0;
    auto run = runLoopHarness(joined({rectangle(0, 0, 1, 1), rectangle(3, 0, 4, 1)}), options);
    EXPECT_EQ(run->status, ResultFailed);
    // A round counts only once its removal is done, so this abort leaves the count at 0. Unlike an
    // abort inside the trace, it also empties the map.
    EXPECT_EQ(run->rounds, 0);
    EXPECT_EQ(run->mapSizeAtAbort, 0u);
    EXPECT_TRUE(run->kept.empty());
}

TEST_F(EngineTest, HarnessTracesOneLoopPerSeparatePart)
{
    // Three squares side by side, apart: one round each, in leftmost order.
    auto run = runLoopHarness(joined({rectangle(0, 0, 1, 1), rectangle(2, 0, 3.5, 1.5), rectangle(5, 0, 7, 2)}));
    ASSERT_EQ(run->status, ResultOk);
    EXPECT_EQ(run->rounds, 3);
    ASSERT_EQ(run->kept.size(), 3u);
    // The areas are 4, 2.25 and 1, so the kept order is the reverse of the left-to-right tracing
    // order.
    EXPECT_EQ(run->inputsOf(*run->kept[0]), range(8, 12));
    EXPECT_EQ(run->inputsOf(*run->kept[1]), range(4, 8));
    EXPECT_EQ(run->inputsOf(*run->kept[2]), range(0, 4));
}

TEST_F(EngineTest, HarnessAllocationFailureKeepsNoLoopAndSaysSo)
{
    // Nested squares and a circle apart: the graph, two traces (the inner
    // square is dropped as enclosed after the first), closed loops, islands.
    m_CurrentSettings = std::make_unique<CSettingsData>();
    const auto curves = joined({rectangle(0, 0, 3, 3), rectangle(1, 1, 2, 2), {HarnessCurve::circle({10, 0}, 1)}});
    int failures = 0;
    // Moves the failing allocation one further on each pass, until a run finishes without reaching
    // it. That covers the allocation points without the test having to know how many there are.
    for (long n = 0;; ++n) {
        HarnessOptions options;
        options.failAllocationAfter = n;
        auto run = runLoopHarness(curves, options);
        EXPECT_EQ(run->graphError, "") << "allocation " << n;
        if (run->status == ResultFailed) {
            // Ties the failed status to the injected failure, so a run that fails for another
            // reason is reported.
            EXPECT_TRUE(run->allocationFailed) << "allocation " << n;
            EXPECT_TRUE(run->kept.empty()) << "allocation " << n;
            EXPECT_TRUE(run->loops.empty()) << "allocation " << n;
            ++failures;
            continue;
        }
        // A run may also succeed although an allocation failed. It must then give the full result,
        // and the search goes on, because later allocations are still untested.
        ASSERT_EQ(run->status, ResultOk) << "allocation " << n;
        ASSERT_EQ(run->kept.size(), 2u) << "allocation " << n;
        EXPECT_EQ(run->inputsOf(*run->kept[0]), range(0, 4)) << "allocation " << n;
        // The circle follows two rectangles of four sides each, hence index 8; its area pi puts it
        // behind the outer square's 9.
        EXPECT_EQ(run->inputsOf(*run->kept[1]), std::vector<int>{8}) << "allocation " << n;
        if (!run->allocationFailed) break;
    }
    // Without this the test would pass even if no allocation had ever made a run fail.
    EXPECT_GT(failures, 0);
    m_CurrentSettings.reset();
}

} // namespace
