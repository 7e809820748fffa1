/*
 * Builds CVlcElement objects from point lists, single points and ready-made curves, then checks
 * the fields their constructors fill in and the free functions that read or rebuild them. Much of
 * what is checked depends on global tolerances, which the shared fixture resets before each test,
 * so a test may overwrite them without affecting the next. Division data is followed as a chain:
 * parameters are chosen along a curve, flat ones can be thinned out, and the rest become entries
 * linked both ways with points in a spatial index. Diagnostic lines are part of the tested
 * behaviour and are read back through the fixture's recorder.
 */
#include "engine/Element.h"

#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"
#include "ge/LineSeg2d.h"
#include "ge/NurbCurve2d.h"

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <thread>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// Goes through the point-list constructor, so the element's type follows from the number of
// points. The resulting parameter runs from 0 to 1: on a line of length 4, the point one unit
// along has parameter 0.25.
std::unique_ptr<CVlcElement> lineElement(ge::Point2d a, ge::Point2d b)
{
    return std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b});
}

std::unique_ptr<CVlcElement> arcElement(ge::Point2d c, double r, double start, double end)
{
    // The type is passed separately from the curve, which lets a test pair a full-turn curve with
    // the type Arc, as the closed test does.
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r, start, end), ElementType::Arc);
}

std::unique_ptr<CVlcElement> circleElement(ge::Point2d c, double r)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r), ElementType::Circle);
}

// The tolerance is absolute and applies to each coordinate on its own, not to the distance between
// the points.
void expectNear(const ge::Point2d& p, double x, double y, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// The recorder is a fixture member, so each test starts with no recorded messages and can compare
// the whole list.
class ElementTest : public EngineTest {};

} // namespace

// ---------------------------------------------------------------------------
// Constructors

struct PointsCase {
    const char* name;
    std::vector<ge::Point2d> points;
    // Independent of the invalid flag: the NaN cases expect a curve to be present and the element
    // to be marked invalid as well.
    bool hasCurve;
    ElementType type;
    bool invalid;
};

class ConstructorFromPointsTest : public ElementTest, public ::testing::WithParamInterface<PointsCase> {};

TEST_P(ConstructorFromPointsTest, KindIdAndValidity)
{
    const PointsCase& c = GetParam();
    // Draws an id just before construction as a lower bound. An element that gets a curve must
    // receive a later one, while an element without a curve keeps id 0.
    const std::uint32_t before = takeElementId();
    CVlcElement e(c.points);
    EXPECT_EQ(e.m_Curve != nullptr, c.hasCurve);
    EXPECT_EQ(e.m_Type, c.type);
    EXPECT_EQ(e.m_Invalid != 0, c.invalid);
    EXPECT_FALSE(e.m_Point);
    EXPECT_FALSE(e.m_Source);
    if (c.hasCurve) {
        EXPECT_GT(e.m_Id, before);
    } else {
        // These checks pin down the untouched state: with no curve, no id is taken and the
        // measures and box keep their zero values, even when points were given.
        EXPECT_EQ(e.m_Id, 0u);
        EXPECT_EQ(e.m_Length, 0.0);
        EXPECT_EQ(e.m_MinCorner, ge::Point2d());
        EXPECT_EQ(e.m_MaxCorner, ge::Point2d());
    }
}

// The count alone picks the kind: two points give a line, three an arc, and the other counts no
// curve with the type left at Line. Four points therefore do not become a polyline. The collinear
// case has finite coordinates but no circle through its points, so it keeps a curve and is marked
// invalid.
INSTANTIATE_TEST_SUITE_P(
    Counts, ConstructorFromPointsTest,
    ::testing::Values(PointsCase{"Empty", {}, false, ElementType::Line, false},
                      PointsCase{"One", {{1, 2}}, false, ElementType::Line, false},
                      PointsCase{"Two", {{0, 0}, {3, 4}}, true, ElementType::Line, false},
                      PointsCase{"Three", {{1, 0}, {0, 1}, {-1, 0}}, true, ElementType::Arc, false},
                      PointsCase{"Four", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false, ElementType::Line, false},
                      PointsCase{"NaNLine", {{0, kNaN}, {1, 1}}, true, ElementType::Line, true},
                      PointsCase{"NaNArc", {{1, 0}, {kNaN, 1}, {-1, 0}}, true, ElementType::Arc, true},
                      PointsCase{"CollinearArc", {{0, 0}, {1, 0}, {2, 0}}, true, ElementType::Arc, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElementTest, TwoPointsMakeAMeasuredLine)
{
    // The offsets 3 and 4 give length 5 exactly. With the fixture's m_ElementalFuzz of 1e-5, the
    // parameter tolerance is 1 x 2e-6 x 0.45 = 9e-7.
    CVlcElement e(std::vector<ge::Point2d>{{1, 1}, {4, 5}});
    EXPECT_DOUBLE_EQ(e.m_Length, 5.0);
    // (upper - lower) x (m_ElementalFuzz / length) x 0.45
    EXPECT_DOUBLE_EQ(e.m_ParamTolerance, 1.0 * (1e-5 / 5.0) * 0.45);
    expectNear(e.m_MinCorner, 1, 1);
    expectNear(e.m_MaxCorner, 4, 5);
    expectNear(getStartPoint(e), 1, 1);
    expectNear(getEndPoint(e), 4, 5);
}

// Whatever its turning sense, the three-point arc starts at the first point,
// passes through the second and ends at the third.
TEST_F(ElementTest, ThreePointArcRunsThroughItsPointsInOrder)
{
    // The cosine and sine of 45 degrees, which puts the middle point on the unit circle halfway
    // between the two ends for either turning sense.
    const double s = std::sqrt(0.5);
    for (bool clockwise : {false, true}) {
        const ge::Point2d a(1, 0), m(s, clockwise ? -s : s), b(0, clockwise ? -1 : 1);
        CVlcElement e(std::vector<ge::Point2d>{a, m, b});
        ASSERT_EQ(e.m_Type, ElementType::Arc);
        ASSERT_FALSE(e.m_Invalid);
        expectNear(getStartPoint(e), a.x, a.y, 1e-12);
        expectNear(getEndPoint(e), b.x, b.y, 1e-12);
        double t = 0.0;
        ASSERT_TRUE(paramAtPoint(e, m, t));
        EXPECT_TRUE(isInteriorParam(e, t));
        // A quarter turn of the unit circle. An arc running the other way round between the same
        // ends would measure 3 pi / 2, so the length also checks the direction.
        EXPECT_NEAR(e.m_Length, kPi / 2, 1e-12);
    }
}

TEST_F(ElementTest, ConstructorFrom3dPointsTakesXAndY)
{
    // The z values differ by 10, so a length that included them would be about 11.18 instead of 5.
    CVlcElement e(std::vector<ge::Point3d>{{1, 2, 7}, {4, 6, -3}});
    EXPECT_EQ(e.m_Type, ElementType::Line);
    EXPECT_DOUBLE_EQ(e.m_Length, 5.0);
    expectNear(getEndPoint(e), 4, 6);
    CVlcElement empty(std::vector<ge::Point3d>{});
    EXPECT_EQ(empty.m_Id, 0u);
    EXPECT_FALSE(empty.m_Curve);
}

TEST_F(ElementTest, PointElement)
{
    // The position is held in m_Point and m_Curve stays empty, so code that handles elements in
    // general has to allow for a missing curve.
    CVlcElement e(ge::Point2d(2, 3));
    EXPECT_EQ(e.m_Type, ElementType::Point);
    ASSERT_TRUE(e.m_Point);
    EXPECT_EQ(*e.m_Point, ge::Point2d(2, 3));
    EXPECT_FALSE(e.m_Curve);
    EXPECT_NE(e.m_Id, 0u);
    // A point's box keeps its zero value.
    EXPECT_EQ(e.m_MinCorner, ge::Point2d());
    EXPECT_EQ(e.m_MaxCorner, ge::Point2d());
    EXPECT_EQ(e.m_Length, 0.0);
    EXPECT_EQ(getStartPoint(e), ge::Point2d(2, 3));
    EXPECT_EQ(getEndPoint(e), ge::Point2d(2, 3));
    // A point has no parameter range, so an arbitrary parameter such as 0.7 still yields the point
    // itself.
    EXPECT_EQ(pointAtParam(e, 0.7), ge::Point2d(2, 3));
}

TEST_F(ElementTest, NaNPointIsInvalidButTakesAnId)
{
    // Id 0 cannot be used as a test for invalid input: a NaN point is flagged through m_Invalid
    // yet still has a nonzero id. Its box stays zero, so the NaN does not spread into the corners.
    CVlcElement e(ge::Point2d(kNaN, 1));
    EXPECT_TRUE(e.m_Invalid);
    EXPECT_NE(e.m_Id, 0u);
    EXPECT_EQ(e.m_MinCorner, ge::Point2d());
    EXPECT_EQ(e.m_MaxCorner, ge::Point2d());
    EXPECT_EQ(e.m_Length, 0.0);
}

TEST_F(ElementTest, CurveConstructorChecksTheNumbersOfItsKind)
{
    // An arc whose radius is NaN: invalid, id taken, no measures, no box.
    auto arc = std::make_unique<ge::CircArc2d>(ge::Point2d(0, 0), kNaN, 0.0, 1.0);
    CVlcElement e(std::move(arc), ElementType::Arc);
    EXPECT_TRUE(e.m_Invalid);
    EXPECT_NE(e.m_Id, 0u);
    EXPECT_EQ(e.m_Length, 0.0);
    EXPECT_EQ(e.m_MaxCorner, ge::Point2d());

    auto line = std::make_unique<ge::LineSeg2d>(ge::Point2d(0, 0), ge::Point2d(kNaN, 0));
    CVlcElement l(std::move(line), ElementType::Line);
    EXPECT_TRUE(l.m_Invalid);

    // A null curve is accepted and leaves an element without geometry. Unlike an element built
    // from an empty point list, it still takes an id.
    CVlcElement none(nullptr, ElementType::Spline);
    EXPECT_FALSE(hasGeometry(none));
    EXPECT_NE(none.m_Id, 0u);
}

TEST_F(ElementTest, IdsKeepRisingAndAreUniqueAcrossThreads)
{
    // Built before the threads start, so its id must be smaller than all of theirs.
    CVlcElement first(ge::Point2d(0, 0));
    constexpr int kThreads = 4, kPerThread = 500;
    // Sized in full before the threads start. Each thread then appends only to its own inner
    // vector, so the outer one never reallocates under them and no lock is needed here.
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i) {
                CVlcElement e(std::vector<ge::Point2d>{{0, 0}, {1, double(i)}});
                ids[t].push_back(e.m_Id);
                getEndPoint(e); // takes the evaluation lock from several threads
            }
        });
    // The id lists are read only after every thread has ended.
    for (auto& th : threads) th.join();
    // The set drops duplicates, so reaching 4 x 500 = 2000 entries proves that no two elements
    // shared an id.
    std::set<std::uint32_t> all;
    for (const auto& v : ids) {
        // Ids rise within one thread, but may have gaps where other threads took ids in between.
        for (size_t i = 1; i < v.size(); ++i) EXPECT_GT(v[i], v[i - 1]);
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
    EXPECT_GT(*all.begin(), first.m_Id);
    CVlcElement last(ge::Point2d(0, 0));
    EXPECT_GT(last.m_Id, *all.rbegin());
}

TEST_F(ElementTest, CopyHasANewIdNoSourceLinkAndNoSplitParams)
{
    // One null entry is enough to give the list a real element for begin() to refer to; the test
    // does not look through it.
    SourceCurveList sources{nullptr};
    auto original = arcElement({0, 0}, 2, 0.0, kPi);
    original->m_Source = sources.begin();
    original->m_SplitParams = {0.5, 1.0};
    // The copy is a new element with the same shape: the curve is duplicated and the measures and
    // box carry over, while the id, the source link and the split parameters belong to the
    // original alone.
    CVlcElement copy(*original);
    EXPECT_GT(copy.m_Id, original->m_Id);
    EXPECT_FALSE(copy.m_Source);
    EXPECT_TRUE(copy.m_SplitParams.empty());
    EXPECT_EQ(copy.m_Type, ElementType::Arc);
    ASSERT_TRUE(copy.m_Curve);
    // The pointers must differ, so that each element owns its own curve and can be destroyed
    // independently.
    EXPECT_NE(copy.m_Curve.get(), original->m_Curve.get());
    // Exact comparisons are right here, since the copy must hold the same doubles and not merely
    // close ones.
    EXPECT_EQ(copy.m_Length, original->m_Length);
    EXPECT_EQ(copy.m_ParamTolerance, original->m_ParamTolerance);
    EXPECT_EQ(copy.m_MinCorner, original->m_MinCorner);
    EXPECT_EQ(copy.m_MaxCorner, original->m_MaxCorner);

    CVlcElement point(ge::Point2d(5, 6));
    CVlcElement pointCopy(point);
    ASSERT_TRUE(pointCopy.m_Point);
    EXPECT_NE(pointCopy.m_Point.get(), point.m_Point.get());
    EXPECT_EQ(*pointCopy.m_Point, ge::Point2d(5, 6));
}

TEST_F(ElementTest, CopyLinksItsEntriesToItsOwnIndex)
{
    // Division entries built by hand on an arc (the constructor builds them
    // only for splines and ellipses).
    auto original = arcElement({0, 0}, 1, 0.0, kPi);
    // Each entry holds the position of its point in the index, and that point holds the number of
    // its entry. A copy has to keep both directions within its own index.
    buildDivisionIndex(*original, {0.0, 1.0, 2.0, kPi});
    auto copy = std::make_unique<CVlcElement>(*original);
    ASSERT_EQ(copy->m_ParamEntries.size(), 4u);
    for (size_t i = 0; i < copy->m_ParamEntries.size(); ++i) {
        const ge::Point2d* own = divisionPointOf(*copy, copy->m_ParamEntries[i]);
        ASSERT_TRUE(own);
        // The copy's point, not the original's.
        EXPECT_NE(own, divisionPointOf(*original, original->m_ParamEntries[i]));
        // Follows the link from entry to point and back, which must arrive at the same entry.
        EXPECT_EQ(copy->m_DivisionIndex.points()[*copy->m_ParamEntries[i].point].entry, i);
    }
    EXPECT_TRUE(validateDivisionIndex(*copy));
    original.reset(); // the copy's entries stay readable (the sanitizer build checks it)
    // On the unit circle around the origin, the point at parameter t is (cos t, sin t).
    const std::array<double, 4> params{0.0, 1.0, 2.0, kPi};
    for (size_t i = 0; i < params.size(); ++i)
        expectNear(*divisionPointOf(*copy, copy->m_ParamEntries[i]), std::cos(params[i]), std::sin(params[i]));
    // Angle 1.1 is 0.1 radians from the point at parameter 1 and 0.9 from the one at 2. The result
    // is a position among the index's points, here 1.
    EXPECT_EQ(copy->m_DivisionIndex.nearest({std::cos(1.1), std::sin(1.1)}, 1), std::vector<std::size_t>{1});
}

// ---------------------------------------------------------------------------
// Measures

TEST_F(ElementTest, ZeroLengthCurveHasTheWholeIntervalAsParameterTolerance)
{
    // The usual formula divides by the length, so zero length needs its own case: the tolerance
    // becomes the whole interval, here 1 - 0 = 1.
    CVlcElement e(std::vector<ge::Point2d>{{1, 1}, {1, 1}});
    EXPECT_EQ(e.m_Length, 0.0);
    EXPECT_DOUBLE_EQ(e.m_ParamTolerance, 1.0);
    auto seg = std::make_unique<ge::LineSeg2d>(ge::Point2d(2, 2), ge::Point2d(2, 2));
    // Narrowing the interval to a width of 0.5 shows that the result follows the curve's actual
    // bounds and is not a fixed 1.
    ASSERT_TRUE(seg->setInterval(ge::Interval(0.25, 0.75)));
    EXPECT_DOUBLE_EQ(measureCurve(seg.get()).paramTolerance, 0.5);
}

TEST_F(ElementTest, MeasureOfNullCurveIsZero)
{
    const CurveMeasure m = measureCurve(nullptr);
    EXPECT_EQ(m.length, 0.0);
    EXPECT_EQ(m.paramTolerance, 0.0);
}

TEST_F(ElementTest, InteriorParamIsStrictAgainstTheParameterTolerance)
{
    auto e = lineElement({0, 0}, {10, 0});
    // For length 10 this is 1e-6 x 0.45 = 4.5e-7, and the parameters below are placed on and
    // around that margin.
    const double tol = e->m_ParamTolerance;
    EXPECT_DOUBLE_EQ(tol, 1e-5 / 10.0 * 0.45);
    EXPECT_FALSE(isInteriorParam(*e, 0.0));
    // A parameter exactly one tolerance from the start still counts as the end; it has to be
    // strictly further in.
    EXPECT_FALSE(isInteriorParam(*e, tol));
    EXPECT_TRUE(isInteriorParam(*e, 2 * tol));
    EXPECT_TRUE(isInteriorParam(*e, 0.5));
    EXPECT_FALSE(isInteriorParam(*e, 1.0 - tol));
    // A closed element: every parameter is interior.
    auto c = circleElement({0, 0}, 1);
    EXPECT_TRUE(isInteriorParam(*c, 0.0));
}

TEST_F(ElementTest, ClosedTestOfPlaneCurves)
{
    EXPECT_TRUE(isElementClosed(*circleElement({0, 0}, 1)));
    EXPECT_FALSE(isElementClosed(*lineElement({0, 0}, {1, 0})));
    EXPECT_FALSE(isElementClosed(CVlcElement(ge::Point2d(0, 0))));
    // An Arc found closed writes a diagnostic line.
    auto closedArc = arcElement({0, 0}, 1, 0.0, 2 * kPi);
    EXPECT_TRUE(isElementClosed(*closedArc));
    EXPECT_TRUE(messages.hasDebug("\n---ARC_WRONG-2--"));
}

TEST_F(ElementTest, ParamAtPointOnAndOffTheCurve)
{
    auto e = lineElement({0, 0}, {4, 0});
    double t = -1.0;
    ASSERT_TRUE(paramAtPoint(*e, {1, 0}, t));
    EXPECT_NEAR(t, 0.25, 1e-12);
    // Reset to a value no parameter of this line can take, to show that a failed lookup leaves the
    // output untouched.
    t = -1.0;
    EXPECT_FALSE(paramAtPoint(*e, {1, 0.5}, t));
    EXPECT_EQ(t, -1.0);
    // The query hits the point element exactly and still fails, because a parameter needs a curve.
    EXPECT_FALSE(paramAtPoint(CVlcElement(ge::Point2d(1, 0)), {1, 0}, t));
}

// ---------------------------------------------------------------------------
// Box

struct ArcBoxCase {
    double startDeg, endDeg;
    ge::Point2d min, max; // for centre (1, 2), radius 3
};

// A box from the end points alone would be too small whenever the arc sweeps over 0, 90, 180 or
// 270 degrees. From 45 to 315 it passes the last three, so the box reaches x = -2, y = 5 and y =
// -1, while its right side stays at the end points, x = 1 + 3 x 0.7071 = 3.121.
class ArcBoxTest : public ElementTest, public ::testing::WithParamInterface<ArcBoxCase> {};

TEST_P(ArcBoxTest, EndPointsAndTheExtremesOnTheArc)
{
    const ArcBoxCase& c = GetParam();
    auto e = arcElement({1, 2}, 3, c.startDeg * kPi / 180, c.endDeg * kPi / 180);
    expectNear(e->m_MinCorner, c.min.x, c.min.y, 1e-12);
    expectNear(e->m_MaxCorner, c.max.x, c.max.y, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, ArcBoxTest,
    ::testing::Values(
        // 0 to 180: (cx - r, cy) to (cx + r, cy + r); the bottom extreme stays out.
        ArcBoxCase{0, 180, {-2, 2}, {4, 5}},
        // 30 to 60: the end points only.
        ArcBoxCase{30, 60, {1 + 3 * 0.5, 2 + 3 * 0.5}, {1 + 3 * std::sqrt(3.0) / 2, 2 + 3 * std::sqrt(3.0) / 2}},
        // 270 to 90 across the seam: right extreme in, left out.
        ArcBoxCase{270, 90, {1, -1}, {4, 5}},
        // 45 to 315: everything but the right extreme.
        ArcBoxCase{45, 315, {-2, -1}, {1 + 3 * std::sqrt(0.5), 5}}));

TEST_F(ElementTest, CircleBox)
{
    auto e = circleElement({5, 5}, 2);
    EXPECT_EQ(e->m_MinCorner, ge::Point2d(3, 3));
    EXPECT_EQ(e->m_MaxCorner, ge::Point2d(7, 7));
    EXPECT_DOUBLE_EQ(getBoxArea(*e), 16.0);
}

TEST_F(ElementTest, NegativeBoxAreaIsReportedAndMadePositive)
{
    CVlcElement e(ge::Point2d(0, 0));
    // The corners are set by hand with the upper y below the lower one, so the raw product is 2 x
    // -3 = -6. The function returns the absolute value and writes two debug lines, the second with
    // the type as a number and both corners.
    e.m_MinCorner = {0, 0};
    e.m_MaxCorner = {2, -3};
    EXPECT_DOUBLE_EQ(getBoxArea(e), 6.0);
    EXPECT_TRUE(messages.hasDebug("\n--- Area Error"));
    EXPECT_TRUE(messages.hasDebug("\n--- Type: <3>, Box: (0.000000, 0.000000) : (2.000000, -3.000000)"));
}

TEST_F(ElementTest, BoundsOfAnElementWithoutEndPointsStayZero)
{
    // A single-element list leaves neither a curve nor an m_Point, so there are no end points to
    // build a box from. The given (1, 1) does not appear in it.
    CVlcElement e(std::vector<ge::Point2d>{{1, 1}});
    computeElementBounds(e);
    EXPECT_EQ(e.m_MinCorner, ge::Point2d());
    EXPECT_EQ(e.m_MaxCorner, ge::Point2d());
}

TEST_F(ElementTest, EndPointsOfEachKind)
{
    // Starts with a stale entry, so the size of 2 below proves that the deque is cleared before it
    // is filled.
    std::deque<ge::Point2d> pts{{9, 9}};
    EXPECT_EQ(collectElementEndPoints(*lineElement({0, 0}, {1, 2}), pts), ResultOk);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], ge::Point2d(0, 0));
    EXPECT_EQ(pts[1], ge::Point2d(1, 2));
    // A failed result does not mean an empty output: a point element returns ResultFailed and
    // still delivers its one position. An element without any geometry does the reverse, returning
    // ResultOk with an empty deque.
    EXPECT_EQ(collectElementEndPoints(CVlcElement(ge::Point2d(3, 4)), pts), ResultFailed);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0], ge::Point2d(3, 4));
    EXPECT_EQ(collectElementEndPoints(CVlcElement(std::vector<ge::Point2d>{}), pts), ResultOk);
    EXPECT_TRUE(pts.empty());
}

// ---------------------------------------------------------------------------
// Division entries

struct DivisionCase {
    const char* name;
    // A factory instead of an element: the case has to be copyable, and the element must be built
    // inside the test, after the fixture has set the tolerances.
    std::function<std::unique_ptr<CVlcElement>()> make;
    double step;
    std::vector<double> expected;
};

class DivisionParamsTest : public ElementTest, public ::testing::WithParamInterface<DivisionCase> {};

TEST_P(DivisionParamsTest, Parameters)
{
    const DivisionCase& c = GetParam();
    auto e = c.make();
    // The stray 42 must be gone afterwards, since the function replaces the set's contents.
    std::set<double> params{42.0};
    computeDivisionParams(*e, c.step, params);
    // Fatal on purpose: the loop below advances through the set once per expected value and would
    // run past its end if the set were smaller.
    ASSERT_EQ(params.size(), c.expected.size());
    auto it = params.begin();
    for (double x : c.expected) EXPECT_NEAR(*it++, x, 1e-12);
}

// The length step is turned into a parameter step dp = step x interval / length, and interior
// parameters stop 0.9 dp before the end to avoid a tiny last piece. In the open case the limit is
// 1 - 0.27 = 0.73, so 0.6 stays and 0.9 goes. In the arc case it is 3 - 0.45 = 2.55, so 2.5 stays.
INSTANTIATE_TEST_SUITE_P(
    Sets, DivisionParamsTest,
    ::testing::Values(
        // Open, length 10, step 3: dp = 0.3; 0.9 would lie within 0.9 dp of the end.
        DivisionCase{"Open", [] { return lineElement({0, 0}, {10, 0}); }, 3.0, {0, 0.3, 0.6, 1}},
        // Closed circle of length 2 pi, step 1: dp = 1; no upper bound; 6 > 2 pi - 0.9.
        DivisionCase{"Closed", [] { return circleElement({0, 0}, 1); }, 1.0, {0, 1, 2, 3, 4, 5}},
        // Not longer than the step: the end parameters only.
        DivisionCase{"Short", [] { return lineElement({0, 0}, {2, 0}); }, 3.0, {0, 1}},
        DivisionCase{"EqualToStep", [] { return lineElement({0, 0}, {3, 0}); }, 3.0, {0, 1}},
        // Arc of radius 2 from 1 to 3 (length 4), step 1: dp = 0.5.
        DivisionCase{"Arc", [] { return arcElement({0, 0}, 2, 1.0, 3.0); }, 1.0, {1, 1.5, 2, 2.5, 3}},
        // Steps that would never end: no interior parameters.
        DivisionCase{"ZeroStep", [] { return lineElement({0, 0}, {10, 0}); }, 0.0, {0, 1}},
        DivisionCase{"NegativeStep", [] { return lineElement({0, 0}, {10, 0}); }, -1.0, {0, 1}},
        DivisionCase{"NaNStep", [] { return lineElement({0, 0}, {10, 0}); }, kNaN, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElementTest, TinyStepIsCappedAndCoversTheCurve)
{
    // Without a cap, this length and step would ask for 1e6 / 1e-9 = 1e15 parameters.
    auto e = lineElement({0, 0}, {1e6, 0});
    std::set<double> params;
    computeDivisionParams(*e, 1e-9, params);
    // The two extra places allow for the end parameters, which are added besides the interior
    // steps.
    EXPECT_LE(params.size(), kMaxDivisionSteps + 2);
    EXPECT_GE(params.size(), kMaxDivisionSteps - 2);
    // Evenly spread: the largest gap is about one widened step.
    double largest = 0.0;
    // Compares each parameter with its successor. Cutting the walk off at the cap would leave one
    // long gap at the end, which this would find.
    for (auto a = params.begin(), b = std::next(a); b != params.end(); ++a, ++b) largest = std::max(largest, *b - *a);
    EXPECT_LT(largest, 2.0 / kMaxDivisionSteps);
}

TEST_F(ElementTest, StepBelowTheResolutionOfTheParameterEnds)
{
    // A segment whose interval lies far from zero: 1e-30 of length per step
    // is far below the resolution of parameters near 1e6.
    auto seg = std::make_unique<ge::LineSeg2d>(ge::Point2d(0, 0), ge::Point2d(1, 0));
    // Neighbouring doubles just above 1e6 are about 1.2e-10 apart. Adding a smaller step leaves
    // the parameter unchanged, so a loop that relied on the sum growing would never end.
    ASSERT_TRUE(seg->setInterval(ge::Interval(1e6, 1e6 + 1)));
    CVlcElement e(std::move(seg), ElementType::Line);
    std::set<double> params;
    computeDivisionParams(e, 1e-300, params);
    EXPECT_LE(params.size(), kMaxDivisionSteps + 2);
}

TEST_F(ElementTest, RemoveCollinearParamsErasesFlatMiddles)
{
    // A straight line: every interior parameter goes, the ends stay.
    auto line = lineElement({0, 0}, {10, 0});
    std::set<double> params{0, 0.1, 0.2, 0.5, 0.7, 1};
    // Runs with the fixture's m_MainFuzz of 0.01. The middles of a straight line lie on their
    // chords, so they go at any positive tolerance.
    removeCollinearParams(*line, params);
    EXPECT_EQ(params, (std::set<double>{0, 1}));

    // Unit arc, parameters 0.1 apart: the middle of a 0.2 chord lies
    // 1 - cos(0.1) = 0.0049958 off it.
    auto arc = arcElement({0, 0}, 1, 0.0, 1.0);
    std::set<double> arcParams{0, 0.1, 0.2};
    // The function reads this global at call time, so the same set can be tried on both sides of
    // the 0.0049958 offset: 0.004 keeps the middle and 0.006 drops it.
    m_MainFuzz = 0.004;
    removeCollinearParams(*arc, arcParams);
    EXPECT_EQ(arcParams.size(), 3u);
    m_MainFuzz = 0.006;
    removeCollinearParams(*arc, arcParams);
    EXPECT_EQ(arcParams, (std::set<double>{0, 0.2}));

    // Passes: at 0.021 the first pass drops 0.1, 0.3 and 0.5 (each walk
    // goes on from the triple's last point); the second drops 0.2 (its
    // chord's middle lies 1 - cos 0.2 = 0.0199 off) and goes on from 0.4;
    // the third keeps 0.4, cos 0.1 - cos 0.3 = 0.0397 off the chord 0-0.6.
    auto longer = arcElement({0, 0}, 1, 0.0, 1.0);
    std::set<double> passes{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    m_MainFuzz = 0.021;
    removeCollinearParams(*longer, passes);
    EXPECT_EQ(passes, (std::set<double>{0, 0.4, 0.6}));
    std::set<double> onePass{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    // The first pass drops 0.1, 0.3 and 0.5, each about 0.005 off its chord. The remaining points
    // are 0.2 apart with middles 0.0199 off, above 0.006, so the next pass removes nothing.
    m_MainFuzz = 0.006;
    removeCollinearParams(*longer, onePass);
    EXPECT_EQ(onePass, (std::set<double>{0, 0.2, 0.4, 0.6}));
}

TEST_F(ElementTest, DivisionIndexLinksEntriesAndPoints)
{
    auto arc = arcElement({0, 0}, 1, 0.0, kPi);
    const std::set<double> params{0.0, 0.5, 1.5, kPi};
    buildDivisionIndex(*arc, params);
    ASSERT_EQ(arc->m_ParamEntries.size(), 4u);
    EXPECT_EQ(arc->m_DivisionIndex.size(), 4u);
    auto p = params.begin();
    for (size_t i = 0; i < 4; ++i, ++p) {
        const ParamEntry& entry = arc->m_ParamEntries[i];
        // Exact equality: the parameter is stored as given, in the ascending order of the set.
        EXPECT_EQ(entry.parameter, *p);
        ASSERT_TRUE(entry.point);
        EXPECT_EQ(arc->m_DivisionIndex.points()[*entry.point].entry, i);
        expectNear(*divisionPointOf(*arc, entry), std::cos(*p), std::sin(*p));
    }
    EXPECT_TRUE(validateDivisionIndex(*arc));
    EXPECT_EQ(arc->m_DivisionIndex.validate(), "");
    // The index answers nearest-point queries, nearest first: from the
    // angle 1.4 the points at 1.5, 0.5 and 0 (0.1, 0.9 and 1.4 radians
    // away; pi is 1.74 away).
    const std::vector<std::size_t> near = arc->m_DivisionIndex.nearest(ge::Point2d(std::cos(1.4), std::sin(1.4)), 3);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(arc->m_ParamEntries[arc->m_DivisionIndex.points()[near[0]].entry].parameter, 1.5);
    EXPECT_EQ(arc->m_ParamEntries[arc->m_DivisionIndex.points()[near[1]].entry].parameter, 0.5);
    EXPECT_EQ(arc->m_ParamEntries[arc->m_DivisionIndex.points()[near[2]].entry].parameter, 0.0);
    // Asking for more neighbours than there are points returns all of them, and asking for none
    // returns an empty list.
    EXPECT_EQ(arc->m_DivisionIndex.nearest({0, 0}, 10).size(), 4u);
    EXPECT_TRUE(arc->m_DivisionIndex.nearest({0, 0}, 0).empty());
    // The box of the points: x from cos pi to cos 0, y from sin 0 to sin 1.5.
    const std::optional<GeoBox> box = arc->m_DivisionIndex.bounds();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min_corner().x, -1.0, 1e-12);
    EXPECT_NEAR(box->max_corner().x, 1.0, 1e-12);
    EXPECT_NEAR(box->min_corner().y, 0.0, 1e-12);
    EXPECT_NEAR(box->max_corner().y, std::sin(1.5), 1e-12);
    // An index without points has no box at all, as opposed to a zero one, so callers must test
    // the result before using it.
    EXPECT_FALSE(DivisionIndex().bounds());
}

TEST_F(ElementTest, DivisionIndexOfTooFewParametersWritesDiagnostics)
{
    auto arc = arcElement({0, 0}, 1, 0.0, kPi);
    buildDivisionIndex(*arc, {});
    // The number in the text is not the size of the set: an empty set reports 1 and a single
    // parameter reports 2.
    EXPECT_TRUE(messages.hasDebug("\nIncorrect Set Length 1!"));
    EXPECT_TRUE(arc->m_ParamEntries.empty());
    buildDivisionIndex(*arc, {1.0});
    EXPECT_TRUE(messages.hasDebug("\nIncorrect Set Length 2!"));
    // The message does not stop the build; a single parameter still produces its entry.
    EXPECT_EQ(arc->m_ParamEntries.size(), 1u);
}

TEST_F(ElementTest, ValidateCatchesABrokenDivisionIndex)
{
    auto arc = arcElement({0, 0}, 1, 0.0, kPi);
    buildDivisionIndex(*arc, {0.0, 1.0, 2.0});
    ASSERT_TRUE(validateDivisionIndex(*arc));
    // After the swap every link is still in range and the counts still match. Only the way back
    // fails: entry 0 leads to a point that names entry 1. Swapping again restores a valid index,
    // so the next damage is tested on its own.
    std::swap(arc->m_ParamEntries[0].point, arc->m_ParamEntries[1].point);
    EXPECT_FALSE(validateDivisionIndex(*arc));
    std::swap(arc->m_ParamEntries[0].point, arc->m_ParamEntries[1].point);
    ASSERT_TRUE(validateDivisionIndex(*arc));
    arc->m_ParamEntries[2].point.reset();
    EXPECT_FALSE(validateDivisionIndex(*arc));
    arc->m_ParamEntries[2].point = 7; // past the points
    EXPECT_FALSE(validateDivisionIndex(*arc));
    // An out-of-range link gives a null pointer instead of a read past the points, so callers have
    // to check the result.
    EXPECT_EQ(divisionPointOf(*arc, arc->m_ParamEntries[2]), nullptr);
    // Entries that no longer match the index they were built with.
    buildDivisionIndex(*arc, {0.0, 1.0, 2.0});
    // Leaves two entries for three indexed points, so the last point names an entry that no longer
    // exists.
    arc->m_ParamEntries.pop_back();
    EXPECT_FALSE(validateDivisionIndex(*arc));
}

TEST_F(ElementTest, SplineDivisionWithASingleParameterWritesDiagnostics)
{
    // A zero-length spline is closed: only its lower bound is a division parameter.
    auto nurbs = std::make_unique<ge::NurbCurve2d>(1, ge::KnotVector({0, 0, 1, 1}),
                                                   std::vector<ge::Point2d>{{2, 2}, {2, 2}});
    // Both control points coincide, and whether such a curve counts as valid is up to the geometry
    // library, so the test is skipped instead of failing when it does not.
    if (!nurbs->isValid()) GTEST_SKIP() << "the geometry layer makes no curve of a single point";
    // The constructor itself runs the division for a spline, so all the messages checked below
    // come from this one line.
    CVlcElement e(std::move(nurbs), ElementType::Spline);
    // Step 3 x m_MainFuzz = 0.03, no length, the interval [0, 1]; then the
    // index build of a single parameter.
    const std::vector<std::string> expected{
        "\nInputDivLength: 0.030000, m_Length: 0.000000, RLength: 0.000000\nLowerBound: 0.000000, UpperBound: 1.000000",
        "\nClosed", "\nIncorrect Set Length 2!"};
    // Compares the whole recorded list, so a missing, additional or reordered line fails the test.
    EXPECT_EQ(messages.debug(), expected);
    EXPECT_EQ(e.m_ParamEntries.size(), 1u);
}
