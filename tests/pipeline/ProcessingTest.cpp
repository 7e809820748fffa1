/*
 * Drives the processing stage with small hand-made curves and checks what it leaves behind.
 * Fixture tests put curves into a fresh CDivData, call processObjects, then read the return code,
 * the closed loops, the leftover lists, the debug text and the warnings. The settings, tolerances,
 * abort flag and stage flag live outside that object, so the fixture sets the flags and settings
 * before a test and clears or restores them afterwards. A hook on the core shows the elements just
 * before they are joined into loops, and injected failures trigger cancels and exceptions at
 * chosen host calls. The last tests call the helper functions directly, without the fixture.
 */
#include "pipeline/Processing.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"

#include "PipelineTestSupport.h"

#include "engine/Tolerances.h"
#include "host/Entities.h"
#include "host/Failures.h"
#include "services/SettingsData.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

using namespace host;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Shoelace area of a closed ring (first point repeated or not).
double ringArea(const std::deque<ge::Point2d>& ring)
{
    // The modulo joins the last point back to the first. If the ring already repeats its first
    // point, that last pair has a equal to b and adds zero, so both forms give the same area. The
    // result is signed by direction, and an empty ring gives 0 because the loop body, and with it
    // the modulo, is not reached.
    double twice = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const ge::Point2d& a = ring[i];
        const ge::Point2d& b = ring[(i + 1) % ring.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2.0;
}

// A cubic whose path crosses itself once (its x at t and 1 - t changes sign
// of difference between t = 0.05 and t = 0.2 while its y is symmetric).
Spline* crossingSpline()
{
    // With these clamped knots x(t) = 90t - 210t² + 140t³ and y(t) = 30t(1 - t). The difference
    // x(t) - x(1 - t) is -12.015 at t = 0.05 and 1.44 at t = 0.2. The path meets itself at x = 10,
    // y = 30/7, reached at t of about 0.173 and again at about 0.827.
    return new Spline(3, {{0, 0, 0}, {30, 10, 0}, {-10, 10, 0}, {20, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1});
}

// A closed cubic spline around the origin (periodic control polygon).
Spline* closedSpline()
{
    // The last three control points repeat the first three, which is what makes a uniform cubic
    // close smoothly. Seven points of degree 3 need 7 + 3 + 1 = 11 knots, and the curve runs over
    // the knots 3 to 7. Both ends come out at (P0 + 4·P1 + P2) / 6 = (0, 20/3), not at a control
    // point.
    const std::vector<ge::Point3d> pts = {{10, 0, 0}, {0, 10, 0}, {-10, 0, 0}, {0, -10, 0}, {10, 0, 0}, {0, 10, 0}, {-10, 0, 0}};
    std::vector<double> knots;
    for (int i = 0; i < 11; ++i) knots.push_back(i);
    return new Spline(3, pts, knots);
}

// Gives a test one CDivData in work and its own default settings. Tests that run the stage several
// times replace work by reset and emplace, which gives them empty lists but leaves the flags,
// settings and hook as they are.
class ProcessingTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        // The settings are a global owning pointer, so the previous object is parked here and
        // moved back in TearDown; a test may change its own copy freely.
        m_previousSettings = std::move(m_CurrentSettings);
        m_CurrentSettings = std::make_unique<CSettingsData>();
        m_AbortFlag = 0;
        work.emplace();
        m_StageFlag = 1; // the runner starts processing only then
    }
    void TearDown() override
    {
        // Hooks set by the tests capture local variables by reference, so the hook must be gone
        // before a later test reaches the core.
        setProcessingCoreHook(nullptr);
        work.reset();
        m_AbortFlag = 0;
        m_CurrentSettings = std::move(m_previousSettings);
        PipelineTest::TearDown();
    }
    // The raw pointer is handed over: the tests do not delete what they add, and they expect
    // m_Objects to be empty after a run. The source id stays null unless a test passes one.
    void add(DbObject* object, ObjectId source = ObjectId()) { work->m_Objects.insert(SourceRecord{source, object}); }
    // The corners run counter-clockwise for a positive size. Neighbouring lines use the same
    // corner value, so their ends meet exactly and no tolerance is needed to join them.
    void addSquare(double x0, double y0, double size, double z = 0.0)
    {
        const ge::Point3d p[4] = {{x0, y0, z}, {x0 + size, y0, z}, {x0 + size, y0 + size, z}, {x0, y0 + size, z}};
        for (int i = 0; i < 4; ++i) add(new Line(p[i], p[(i + 1) % 4]));
    }
    // Keeps the order of m_ClosedLoops, which the largest-first test relies on, and drops the sign
    // so that the direction of a loop does not matter.
    std::vector<double> loopAreas() const
    {
        std::vector<double> areas;
        for (const CVlcClosedLoop& loop : work->m_ClosedLoops) areas.push_back(std::abs(ringArea(loop.m_PointDeque)));
        return areas;
    }
    bool debugHas(const std::wstring& text) const { return win::debugOutput().find(text) != std::wstring::npos; }

    // Element kinds present when the core is called the first time.
    std::vector<ElementType> elementKindsAtCore()
    {
        std::vector<ElementType> kinds;
        setProcessingCoreHook([&kinds](CDivData& d) {
            // Keeps the first snapshot that holds elements; without this test, a further call of
            // the core would append its elements to the same list.
            if (!kinds.empty()) return;
            for (const auto& e : d.m_Elements) kinds.push_back(e->m_Type);
        });
        work->processObjects();
        return kinds;
    }

    std::optional<CDivData> work;

private:
    std::unique_ptr<CSettingsData> m_previousSettings;
};

TEST_F(ProcessingTest, NothingCollectedFailsAndChangesNothing)
{
    // An empty collection is a failure without a warning, unlike an exception, which fails with
    // one.
    EXPECT_EQ(work->processObjects(), ResultFailed);
    EXPECT_EQ(m_StageFlag.load(), 1);
    EXPECT_TRUE(work->m_Elements.empty());
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ProcessingTest, ASingleCircleIsOneLoop)
{
    add(new Circle({3, 4, 0}, ge::Vector3d::kZAxis, 2.0));
    EXPECT_EQ(work->processObjects(), ResultOk);
    EXPECT_EQ(m_StageFlag.load(), 2);
    ASSERT_EQ(work->m_ClosedLoops.size(), 1u);
    // The expected area is 4π, about 12.566. The slack of 0.05 is about 0.4 percent of it, much
    // wider than the limits used for outlines made of straight lines.
    EXPECT_NEAR(work->m_ClosedLoops.front().m_Area, std::numbers::pi * 4.0, 0.05);
    // After a good run the input and the working lists are drained, while m_Elements still holds
    // its elements.
    EXPECT_TRUE(work->m_Objects.empty());
    EXPECT_TRUE(work->m_WorkGroups.empty());
    EXPECT_TRUE(work->m_ConsumedElements.empty());
    EXPECT_FALSE(work->m_Elements.empty());
}

// Two overlapping squares and a circle inside: one outline, the union's,
// wherever the figure lies and whichever way its lines run.
TEST_F(ProcessingTest, OnlyTheOuterLoopOfNestedAndMeetingLoopsStays)
{
    // One placement of the same figure: map moves every point, and reversed swaps the ends of the
    // lines without moving them. All the maps keep lengths, so one expected area serves for every
    // frame.
    struct Frame {
        const char* name;
        std::function<ge::Point3d(double, double)> map;
        bool reversed;
    };
    const double c = std::cos(0.65), s = std::sin(0.65);
    const Frame frames[] = {
        {"as drawn", [](double x, double y) { return ge::Point3d(x, y, 0); }, false},
        {"moved", [](double x, double y) { return ge::Point3d(x + 1000, y - 500, 0); }, false},
        {"turned", [c, s](double x, double y) { return ge::Point3d(c * x - s * y, s * x + c * y, 0); }, false},
        {"mirrored", [](double x, double y) { return ge::Point3d(-x, y, 0); }, false},
        {"lines reversed", [](double x, double y) { return ge::Point3d(x, y, 0); }, true},
    };
    for (const Frame& f : frames) {
        work.reset();
        work.emplace();
        // The squares cover 0 to 10 and 5 to 15 on both axes and share a 5 by 5 corner. The circle
        // spans 1.5 to 3.5, so it lies in the first square only and must vanish inside the
        // outline.
        for (double o : {0.0, 5.0}) {
            const ge::Point3d p[4] = {f.map(o, o), f.map(o + 10, o), f.map(o + 10, o + 10), f.map(o, o + 10)};
            for (int i = 0; i < 4; ++i)
                add(f.reversed ? new Line(p[(i + 1) % 4], p[i]) : new Line(p[i], p[(i + 1) % 4]));
        }
        add(new Circle(f.map(2.5, 2.5), ge::Vector3d::kZAxis, 1.0));
        EXPECT_EQ(work->processObjects(), ResultOk) << f.name;
        EXPECT_EQ(m_StageFlag.load(), 2) << f.name;
        ASSERT_EQ(loopAreas().size(), 1u) << f.name;
        // The union is 100 + 100 - 25 = 175. An outline of one square would give 100, and the
        // shared corner alone 25.
        EXPECT_NEAR(loopAreas()[0], 175.0, 1e-6) << f.name;
        // Three corners of each square survive, and the sides cross at (10, 5) and (5, 10), which
        // makes eight; the ninth point repeats the first.
        EXPECT_EQ(work->m_ClosedLoops.front().m_PointDeque.size(), 9u) << f.name; // 8 corners, closed
    }
}

TEST_F(ProcessingTest, SeparateOutlinesAreKeptLargestFirst)
{
    // The smaller square goes in first, so the expected order 25, 4 is not simply the order of
    // adding.
    addSquare(0, 0, 2);
    addSquare(10, 0, 5);
    EXPECT_EQ(work->processObjects(), ResultOk);
    const std::vector<double> areas = loopAreas();
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NEAR(areas[0], 25.0, 1e-9);
    EXPECT_NEAR(areas[1], 4.0, 1e-9);
}

TEST_F(ProcessingTest, OpenCurvesWithoutALoopLeaveTheFlagAtOne)
{
    add(new Line({0, 0, 0}, {10, 0, 0}));
    // This line is not parallel to the first, so the two fix a work plane and the stage succeeds.
    // The stage flag moves to 2 only when a loop is found, so Ok alone does not mean there is an
    // outline.
    add(new Line({0, 5, 0}, {10, 7, 0}));
    EXPECT_EQ(work->processObjects(), ResultOk);
    EXPECT_EQ(m_StageFlag.load(), 1);
    EXPECT_TRUE(work->m_ClosedLoops.empty());
    EXPECT_TRUE(work->m_Objects.empty());
}

TEST_F(ProcessingTest, CollinearLinesGiveNoWorkPlane)
{
    // All three lines lie on the X axis, and endless planes contain one axis, so no single work
    // plane follows. The stage then fails, but it still takes the objects off its list.
    add(new Line({0, 0, 0}, {1, 0, 0}));
    add(new Line({2, 0, 0}, {5, 0, 0}));
    add(new Line({-3, 0, 0}, {-1, 0, 0}));
    EXPECT_EQ(work->processObjects(), ResultFailed);
    EXPECT_EQ(m_StageFlag.load(), 1);
    EXPECT_TRUE(work->m_Objects.empty()); // deleted
    EXPECT_TRUE(work->m_Elements.empty());
    EXPECT_TRUE(work->m_ClosedLoops.empty());
}

TEST_F(ProcessingTest, ACurveWithNonFiniteNumbersLeavesTheRunAndTheOthersGoOn)
{
    addSquare(0, 0, 4);
    // One bad radius and one bad centre: either is enough to drop the curve, and the 4 by 4 square
    // still gives its area of 16.
    add(new Circle({20, 20, 0}, ge::Vector3d::kZAxis, kNaN));
    add(new Arc({kInf, 0, 0}, 1.0, 0.0, 1.0));
    EXPECT_EQ(work->processObjects(), ResultOk);
    ASSERT_EQ(loopAreas().size(), 1u);
    EXPECT_NEAR(loopAreas()[0], 16.0, 1e-9);
}

// Curves shorter than 1e-5 leave before any element is built; one of exactly 1e-5 stays.
TEST_F(ProcessingTest, CurvesShorterThanTheMinimumLengthLeave)
{
    struct Case {
        double length;
        std::size_t elements;
    };
    // The circle always supplies one element, so a count of 1 means the line left and 2 means it
    // stayed. The two lengths sit just below the limit and exactly on it, which pins a strict
    // less-than comparison.
    for (const Case c : {Case{0.000009, 1}, Case{0.00001, 2}}) {
        work.reset();
        work.emplace();
        add(new Circle({0, 0, 0}, ge::Vector3d::kZAxis, 1.0));
        add(new Line({0, 5, 0}, {c.length, 5, 0})); // x from 0: the length is exactly c.length
        std::size_t built = 0;
        setProcessingCoreHook([&built](CDivData& d) { built = d.m_Elements.size(); });
        work->processObjects();
        EXPECT_EQ(built, c.elements) << c.length;
    }
}

// Unusable objects of every kind in one run: the non-finite, the planeless
// and the short leave, the rest reach the core; each closed arc that stays
// writes its line after the non-planar spline's.
TEST_F(ProcessingTest, UnusableObjectsLeaveAndClosedArcsAreNotedAfterThePlaneLines)
{
    add(new Circle({0, 0, 0}, ge::Vector3d::kZAxis, 1.0));
    add(new Arc({5, 0, 0}, 1.0, 0.0, 2.0 * std::numbers::pi));           // closed: stays
    add(new Line({0, 5, 0}, {0.000009, 5, 0}));                           // short
    add(new Spline(3, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {0, 0, 0, 0, 1, 1, 1, 1})); // non-planar
    add(new Line({0, 7, 0}, {std::numeric_limits<double>::quiet_NaN(), 7, 0})); // non-finite
    add(new Arc({9, 0, 0}, 0.5, 0.0, 2.0 * std::numbers::pi));           // closed: stays
    add(new Line({0, 9, 0}, {3, 9, 0}));
    std::size_t built = 0;
    setProcessingCoreHook([&built](CDivData& d) { built = d.m_Elements.size(); });
    work->processObjects();
    // Seven objects go in; the short line, the non-planar spline and the line with a NaN end
    // leave. The circle, the two closed arcs and the long line remain, with one element each.
    EXPECT_EQ(built, 4u);
    const std::wstring out = win::debugOutput();
    const std::wstring closed = L"\n--ARC IS CLOSED---", spline = L"\n*** Non-Planar Spline! ***";
    std::size_t count = 0;
    for (std::size_t at = out.find(closed); at != std::wstring::npos; at = out.find(closed, at + 1)) ++count;
    EXPECT_EQ(count, 2u);
    ASSERT_NE(out.find(spline), std::wstring::npos);
    // Comparing the last spline line with the first arc line covers every pair at once. The first
    // closed arc was added before the spline, so the order of the text does not follow the order
    // of adding.
    EXPECT_LT(out.rfind(spline), out.find(closed));
}

TEST_F(ProcessingTest, SplineModeDecidesBetweenOneSplineElementAndFittedLinesAndArcs)
{
    // Mode 1 keeps the spline whole: one Spline element plus the circle makes 2. Mode 0 below
    // replaces the same spline with several fitted pieces, so the total must exceed 2 and no
    // Spline may remain.
    m_CurrentSettings->m_spline_mode = 1;
    add(new Circle({50, 50, 0}, ge::Vector3d::kZAxis, 1.0));
    add(new Spline(3, {{0, 0, 0}, {3, 4, 0}, {6, -1, 0}, {9, 3, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}));
    std::vector<ElementType> kinds = elementKindsAtCore();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ElementType::Spline), 1);
    EXPECT_EQ(kinds.size(), 2u);

    work.reset();
    work.emplace();
    m_CurrentSettings->m_spline_mode = 0;
    add(new Circle({50, 50, 0}, ge::Vector3d::kZAxis, 1.0));
    add(new Spline(3, {{0, 0, 0}, {3, 4, 0}, {6, -1, 0}, {9, 3, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}));
    kinds = elementKindsAtCore();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ElementType::Spline), 0);
    EXPECT_GT(kinds.size(), 2u);
    for (ElementType k : kinds)
        EXPECT_TRUE(k == ElementType::Line || k == ElementType::Arc || k == ElementType::Circle);
}

TEST_F(ProcessingTest, AClosedSplineInStandardModeFitsElementsThatClose)
{
    deriveTolerances(work->m_ToleranceResult, SourceCurveList{});
    // This test calls buildElementsFromCurves directly instead of running the stage, so it sets
    // the fuzz values and the division length itself and the fit works with known numbers.
    m_MainFuzz = 0.01;
    m_SubFuzz = 0.001;
    m_DivCurveLength = 0.5;
    Spline* spline = closedSpline();
    ASSERT_TRUE(spline->isClosed());
    SourceCurveList sources{spline};
    ElementList elements;
    buildElementsFromCurves(sources, elements);
    ASSERT_GE(elements.size(), 2u);
    for (const auto& e : elements) EXPECT_TRUE(e->m_Type == ElementType::Line || e->m_Type == ElementType::Arc);
    ge::Point3d start;
    ASSERT_EQ(spline->getStartPoint(start), eOk);
    const ge::Point2d first = elements.front()->m_Curve->startPoint();
    // The end of the last element is compared with the spline's start, so the fitted chain must
    // close to 1e-9 even though the main fuzz is 0.01.
    const ge::Point2d last = elements.back()->m_Curve->endPoint();
    EXPECT_NEAR(first.x, start.x, 1e-9);
    EXPECT_NEAR(first.y, start.y, 1e-9);
    EXPECT_NEAR(last.x, start.x, 1e-9);
    EXPECT_NEAR(last.y, start.y, 1e-9);
    // The elements and the source spline are released separately: building elements leaves the
    // spline with the caller.
    clearElementList(elements);
    delete spline;
}

// A cancel while the core runs: the elements and loops go, the objects are
// deleted, and the stage returns normally with the flag left at 1.
TEST_F(ProcessingTest, ACancelDuringTheCoreEndsTheStageNormally)
{
    addSquare(0, 0, 10);
    add(new Circle({30, 30, 0}, ge::Vector3d::kZAxis, 1.0));
    // The hook only raises the flag; the stage has to notice it and unwind by itself. A cancel
    // counts as Ok and gives no warning, so callers can tell it from a finished run only by the
    // stage flag, which stays at 1.
    setProcessingCoreHook([](CDivData&) { m_AbortFlag = 1; });
    EXPECT_EQ(work->processObjects(), ResultOk);
    EXPECT_EQ(m_StageFlag.load(), 1);
    EXPECT_TRUE(work->m_ClosedLoops.empty());
    EXPECT_TRUE(work->m_KeptLoops.empty());
    EXPECT_TRUE(work->m_Elements.empty());
    EXPECT_TRUE(work->m_ConsumedElements.empty());
    EXPECT_TRUE(work->m_WorkGroups.empty());
    EXPECT_TRUE(work->m_Objects.empty());
    EXPECT_TRUE(debugHas(L"\nTHROW 2\n"));
    EXPECT_TRUE(warnings().empty());
}

// The flag raised by the first transform onto the plane z = 0, before the core.
TEST_F(ProcessingTest, ACancelBeforeTheCoreEndsTheStageNormally)
{
    addSquare(0, 0, 10);
    ScopedFailures f;
    f.act(op::kTransform, 1, [] { m_AbortFlag = 1; });
    EXPECT_EQ(work->processObjects(), ResultOk);
    EXPECT_EQ(m_StageFlag.load(), 1);
    EXPECT_TRUE(work->m_ClosedLoops.empty());
    EXPECT_TRUE(work->m_Elements.empty());
    EXPECT_TRUE(work->m_Objects.empty());
    EXPECT_TRUE(debugHas(L"\nTHROW 2\n"));
}

// The flag raised before the stage: the first test that reads it unwinds.
TEST_F(ProcessingTest, AFlagRaisedBeforeTheStageCancelsIt)
{
    addSquare(0, 0, 10);
    m_AbortFlag = 1;
    // The stage does not clear a flag that is already set, so whoever starts a new run must reset
    // it first, as SetUp does.
    EXPECT_EQ(work->processObjects(), ResultOk);
    EXPECT_EQ(m_StageFlag.load(), 1);
    EXPECT_TRUE(work->m_ClosedLoops.empty());
    EXPECT_TRUE(work->m_Elements.empty());
    EXPECT_TRUE(work->m_Objects.empty());
    EXPECT_TRUE(debugHas(L"\nTHROW 2\n"));
}

// Another exception (a host failure nothing caught): one fixed warning,
// everything freed, the flag where it was.
TEST_F(ProcessingTest, AnotherExceptionEndsTheStageWithOneWarning)
{
    addSquare(0, 0, 10);
    ScopedFailures f;
    // Measuring a curve's length makes this host call. A returned error is absorbed there as
    // length 0, as the last test shows, but a thrown exception passes through to the stage's own
    // handler.
    f.throwOn(op::kDistAtParam);
    EXPECT_EQ(work->processObjects(), ResultFailed);
    clearFailures();
    EXPECT_EQ(warnings(), std::vector<std::wstring>{ProcessingErrorText});
    EXPECT_EQ(m_StageFlag.load(), 1);
    EXPECT_TRUE(work->m_Objects.empty());
    EXPECT_TRUE(work->m_Elements.empty());
    EXPECT_TRUE(work->m_ClosedLoops.empty());
    EXPECT_TRUE(work->m_WorkGroups.empty());
}

// The spline cut measures with this run's tolerances, never with what an
// earlier run (or nothing) left.
TEST_F(ProcessingTest, TheSplineCutSeesThisRunsTolerances)
{
    // The two stale values fall on either side of the accepted range: a leftover 0 fails the lower
    // check and a leftover 123 the upper one.
    for (double stale : {0.0, 123.0}) {
        work.reset();
        work.emplace();
        m_MainFuzz = m_SubFuzz = m_ElementalFuzz = stale;
        add(crossingSpline());
        add(new Circle({100, 100, 0}, ge::Vector3d::kZAxis, 1.0));
        std::vector<double> seen;
        ScopedFailures f;
        // Records the tolerance at the first read of spline data, the moment at which a value set
        // too late would still be the stale one.
        f.act(op::kSplineData, 1, [&seen] { seen.push_back(m_ElementalFuzz); });
        work->processObjects();
        ASSERT_FALSE(seen.empty());
        EXPECT_GT(seen.front(), 0.0) << stale;
        EXPECT_LT(seen.front(), 1.0) << stale;
        EXPECT_TRUE(warnings().empty());
    }
}

TEST_F(ProcessingTest, ASelfCrossingSplineIsCutIntoPiecesWithItsSourceId)
{
    // Mode 1 keeps the pieces as Spline elements, so they can be counted. The path passes the
    // crossing twice, near t = 0.173 and t = 0.827, and two cuts leave a lead-in, the small loop
    // and a lead-out.
    m_CurrentSettings->m_spline_mode = 1;
    const ObjectId source = appendLine(db.modelSpaceId());
    add(crossingSpline(), source);
    add(new Circle({100, 100, 0}, ge::Vector3d::kZAxis, 1.0));
    const std::vector<ElementType> kinds = elementKindsAtCore();
    // The crossing cuts the path in three pieces, each a Spline element.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ElementType::Spline), 3);
}

TEST_F(ProcessingTest, AFavouriteLayerIsCreatedEvenWhenNoWorkPlaneIsFound)
{
    m_CurrentSettings->m_layer_mode = 1;
    m_CurrentSettings->m_favorite_layer_name = L"Boundaries";
    // A single line fixes no plane, so the run fails; the layer and its id must exist all the
    // same, which means creating them cannot depend on the search for the plane.
    add(new Line({0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(work->processObjects(), ResultFailed);
    ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForRead);
    ASSERT_TRUE(table->has(L"Boundaries"));
    EXPECT_FALSE(work->m_OutputLayerId.isNull());
}

// The work plane tilted 30 degrees about X: the loop is found in the plane
// and the output plane is that plane.
TEST_F(ProcessingTest, ATiltedFigureGivesTheSameLoopInItsPlane)
{
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    // Maps drawing axes to X and (0, c, s), both of unit length and at right angles, so lengths
    // and the area of 175 are unchanged.
    const auto tilt = [&](double x, double y) { return ge::Point3d(x, y * c, y * s); };
    const double sq[2][2] = {{0, 0}, {5, 5}};
    for (const auto& o : sq) {
        const ge::Point3d p[4] = {tilt(o[0], o[1]), tilt(o[0] + 10, o[1]), tilt(o[0] + 10, o[1] + 10),
                                  tilt(o[0], o[1] + 10)};
        for (int i = 0; i < 4; ++i) add(new Line(p[i], p[(i + 1) % 4]));
    }
    EXPECT_EQ(work->processObjects(), ResultOk);
    ASSERT_EQ(loopAreas().size(), 1u);
    EXPECT_NEAR(loopAreas()[0], 175.0, 1e-6);
    const ge::Vector3d n = work->m_WorkPlane.normal();
    EXPECT_NEAR(n.x, 0.0, 1e-9);
    // X crossed with (0, c, s) gives (0, -s, c), here about (0, -0.5, 0.866). The signs are
    // checked too, so the opposite normal of the same plane would fail.
    EXPECT_NEAR(n.y, -s, 1e-9);
    EXPECT_NEAR(n.z, c, 1e-9);
}

// A table row; make builds a new object on each call and the caller owns it.
struct FiniteCase {
    const char* name;
    std::function<DbObject*()> make;
    bool finite;
};

TEST(ProcessingFunctions, FiniteGeometryTable)
{
    // Each failing curve has a single bad number in an otherwise ordinary shape, so a field left
    // out of the check shows up under its own name. The point fails although nothing in it is set
    // to a bad number: false also covers objects that are not curves, and null.
    const FiniteCase cases[] = {
        {"line", [] { return new Line({0, 0, 0}, {1, 1, 0}); }, true},
        {"line NaN end", [] { return new Line({0, 0, 0}, {kNaN, 1, 0}); }, false},
        {"arc", [] { return new Arc({0, 0, 0}, 1.0, 0.0, 2.0); }, true},
        {"arc NaN angle", [] { return new Arc({0, 0, 0}, 1.0, kNaN, 2.0); }, false},
        {"arc infinite radius", [] { return new Arc({0, 0, 0}, kInf, 0.0, 2.0); }, false},
        {"circle", [] { return new Circle({1, 2, 3}, ge::Vector3d::kZAxis, 2.0); }, true},
        {"circle NaN radius", [] { return new Circle({1, 2, 3}, ge::Vector3d::kZAxis, kNaN); }, false},
        {"circle infinite centre", [] { return new Circle({kInf, 2, 3}, ge::Vector3d::kZAxis, 1.0); }, false},
        {"ellipse", [] { return new Ellipse({0, 0, 0}, ge::Vector3d::kZAxis, {3, 0, 0}, 0.5); }, true},
        {"ellipse NaN axis", [] { return new Ellipse({0, 0, 0}, ge::Vector3d::kZAxis, {kNaN, 0, 0}, 0.5); }, false},
        {"spline", [] { return crossingSpline(); }, true},
        {"spline NaN knot",
         [] { return new Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, {0, 0, 0, 0, kNaN, 1, 1, 1}); }, false},
        {"spline NaN weight",
         [] {
             return new Spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, {1, kNaN, 1, 1});
         },
         false},
        {"point", [] { return new PointEntity(); }, false},
    };
    for (const FiniteCase& c : cases) {
        std::unique_ptr<DbObject> o(c.make());
        EXPECT_EQ(hasFiniteGeometry(o.get()), c.finite) << c.name;
    }
    EXPECT_FALSE(hasFiniteGeometry(nullptr));
}

TEST(ProcessingFunctions, CurveLengthIsTheDistanceAtTheEndParameter)
{
    std::unique_ptr<DbObject> line(new Line({0, 0, 0}, {3, 4, 0}));
    // The 3-4-5 triangle gives 5, and a quarter turn at radius 2 gives 2 · π/2 = π.
    EXPECT_DOUBLE_EQ(getCurveLength(line.get()), 5.0);
    std::unique_ptr<DbObject> arc(new Arc({0, 0, 0}, 2.0, 0.0, std::numbers::pi / 2));
    EXPECT_NEAR(getCurveLength(arc.get()), std::numbers::pi, 1e-9);
    std::unique_ptr<DbObject> tiny(new Line({0, 0, 0}, {0.00001, 0, 0}));
    // Written as a negated less-than because a length equal to the minimum must count as long
    // enough.
    EXPECT_FALSE(getCurveLength(tiny.get()) < MinCurveLength);
    std::unique_ptr<DbObject> shorter(new Line({0, 0, 0}, {0.000009, 0, 0}));
    EXPECT_TRUE(getCurveLength(shorter.get()) < MinCurveLength);
    std::unique_ptr<DbObject> point(new PointEntity());
    // Zero stands for a length that cannot be measured: no curve, a null pointer or a failed host
    // call. It is below MinCurveLength, so a length test treats such objects as too short.
    EXPECT_EQ(getCurveLength(point.get()), 0.0);
    EXPECT_EQ(getCurveLength(nullptr), 0.0);
    ScopedFailures f;
    // The same line measured 5 above, so the 0 here can come only from the failing call.
    f.fail(op::kDistAtParam);
    EXPECT_EQ(getCurveLength(line.get()), 0.0);
}

} // namespace
