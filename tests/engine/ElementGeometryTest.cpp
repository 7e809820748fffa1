/*
 * Checks the geometry helpers for elements: bulges, closed outlines, split points, intersections,
 * middle points, sampling, arc height and the thinning of parameter lists. Small factories build
 * elements from shapes simple enough to solve by hand, so expected values come from formulas
 * written beside the cases. Intersection cases hold factories, and each run builds its own pair of
 * elements. Warnings and debug text are read through messages, which comes with the engine
 * fixture; tests that work on bare points or lists do without that fixture.
 */
#include "engine/ElementGeometry.h"

#include "EngineTestSupport.h"
#include "ge/CircArc2d.h"
#include "ge/EllipArc2d.h"
#include "ge/LibraryFailure.h"
#include "ge/NurbCurve2d.h"
#include "ge/LineSeg2d.h"
#include "host/Curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// The kind is not passed here: a list of two vertices makes a line, while the bulge tests hand
// three vertices to the same constructor to get an arc.
std::unique_ptr<CVlcElement> lineElement(ge::Point2d a, ge::Point2d b)
{
    return std::make_unique<CVlcElement>(std::vector<ge::Point2d>{a, b});
}
// Angles are in radians and run counter-clockwise from start to end. The end may lie beyond a full
// turn, as in 0.9 pi to 2.1 pi, which lets an arc sweep across angle zero.
std::unique_ptr<CVlcElement> arcElement(ge::Point2d c, double r, double start, double end)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r, start, end), ElementType::Arc);
}
// Without angles the curve is the whole circle. Its parameter starts at the rightmost point (c.x +
// r, c.y), which the sampling test relies on.
std::unique_ptr<CVlcElement> circleElement(ge::Point2d c, double r)
{
    return std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c, r), ElementType::Circle);
}
// The upper half of the ellipse x^2 / 16 + y^2 / 4 = 1.
std::unique_ptr<CVlcElement> ellipseElement()
{
    // The angles 0 to pi keep only y >= 0, so a vertical line through the centre meets this
    // element once, at (0, 2), and not at (0, -2).
    return std::make_unique<CVlcElement>(
        std::make_unique<ge::EllipArc2d>(ge::Point2d(0, 0), ge::Vector2d(1, 0), ge::Vector2d(0, 1), 4.0, 2.0, 0.0, kPi),
        ElementType::Ellipse);
}
// The parabola y = x^2 - 1 for x in [-2, 2], as a quadratic Bezier curve.
std::unique_ptr<CVlcElement> splineElement()
{
    // With t from 0 to 1 the control points give x = 4t - 2 and y = 16t^2 - 16t + 3, which is x^2
    // - 1. The repeated end knots make the curve start at (-2, 3) and end at (2, 3); the middle
    // control point is not on it, as t = 0.5 gives (0, -1).
    return std::make_unique<CVlcElement>(
        std::make_unique<ge::NurbCurve2d>(2, ge::KnotVector({0, 0, 0, 1, 1, 1}),
                                          std::vector<ge::Point2d>{{-2, 3}, {0, -5}, {2, 3}}),
        ElementType::Spline);
}
std::unique_ptr<CVlcElement> pointElement(ge::Point2d p)
{
    return std::make_unique<CVlcElement>(p);
}

// Each coordinate is compared on its own, so the accepted region is a square around (x, y) and a
// failure tells which coordinate is off.
void expectNear(const ge::Point2d& p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Gives the tests below their suite name and is the base of the parameterised suites that need the
// engine fixture.
class ElementGeometryTest : public EngineTest {};

} // namespace

// ---------------------------------------------------------------------------
// Bulges and vertices

struct BulgeCase {
    // Degrees, turned into radians by the test. The end may be smaller than the start, and the arc
    // then passes through angle zero.
    double startDeg, endDeg;
    double bulge;
};

// The fixture is already a test class, so the parameter is added with WithParamInterface;
// TestWithParam would bring in a second test base.
class ArcBulgeTest : public ElementGeometryTest, public ::testing::WithParamInterface<BulgeCase> {};

TEST_P(ArcBulgeTest, TangentOfAQuarterOfTheCounterClockwiseAngle)
{
    const BulgeCase& c = GetParam();
    // The centre and the radius do not appear in the expected value: the bulge depends on the
    // swept angle alone.
    auto e = arcElement({3, -2}, 1.5, c.startDeg * kPi / 180, c.endDeg * kPi / 180);
    EXPECT_NEAR(getArcBulge(*e), c.bulge, 1e-12);
}

// 300 to 30 sweeps 30 + 360 - 300 = 90 degrees and must equal the plain quarter circle, about
// 0.414. 10 to 280 sweeps 270 degrees, and tan(67.5 degrees) is about 2.414: a bulge above 1 means
// more than half a circle.
INSTANTIATE_TEST_SUITE_P(Angles, ArcBulgeTest,
                         ::testing::Values(BulgeCase{0, 180, 1.0}, BulgeCase{0, 90, std::tan(kPi / 8)},
                                           BulgeCase{300, 30, std::tan(kPi / 8)},
                                           BulgeCase{10, 280, std::tan(270.0 * kPi / 180 / 4)}));

TEST_F(ElementGeometryTest, BulgeOfOtherKindsIsZero)
{
    // Compared exactly: these kinds have to give zero itself, not a small remainder of a
    // calculation.
    EXPECT_EQ(getArcBulge(*lineElement({0, 0}, {1, 0})), 0.0);
    EXPECT_EQ(getArcBulge(*circleElement({0, 0}, 1)), 0.0);
    EXPECT_EQ(getArcBulge(*pointElement({0, 0})), 0.0);
}

TEST_F(ElementGeometryTest, BulgeOfAClockwiseThreePointArcDescribesTheCounterClockwiseWay)
{
    // From (1, 0) clockwise through (0, -1) to (-1, 0): read counter-clockwise
    // from start to end, that is a half circle too.
    CVlcElement e(std::vector<ge::Point2d>{{1, 0}, {0, -1}, {-1, 0}});
    EXPECT_NEAR(getArcBulge(e), 1.0, 1e-12);
    // Clockwise this is a quarter from angle 0 to -90 degrees, but counter-clockwise from the same
    // start to the same end it is 270 degrees. The bulge is therefore tan(67.5 degrees), positive
    // and above 1, and the side on which the middle point lies does not change it.
    CVlcElement quarter(std::vector<ge::Point2d>{{1, 0}, {std::sqrt(0.5), -std::sqrt(0.5)}, {0, -1}});
    EXPECT_NEAR(getArcBulge(quarter), std::tan(1.5 * kPi / 4), 1e-12);
}

TEST_F(ElementGeometryTest, CircleVerticesAreTwoHalfCircles)
{
    // The list starts with a stale entry, so the size of two below also shows that old content is
    // replaced.
    BulgeVertexList v{{{9, 9}, 0.3}};
    EXPECT_EQ(getClosedElementVertices(*circleElement({5, 5}, 2), v), ResultOk);
    ASSERT_EQ(v.size(), 2u);
    // The outline starts at the leftmost point and goes on to the rightmost one. Each bulge
    // belongs to the segment that leaves its vertex, so the second one leads back to the first
    // vertex.
    EXPECT_EQ(v.front().point, ge::Point2d(3, 5));
    EXPECT_EQ(v.front().bulge, 1.0);
    EXPECT_EQ(v.back().point, ge::Point2d(7, 5));
    EXPECT_EQ(v.back().bulge, 1.0);
    // Arcs too, closed or not.
    getClosedElementVertices(*arcElement({0, 0}, 1, 0.0, 1.0), v);
    // The arc only spans angles 0 to 1, yet the vertices are those of its full circle: (-1, 0) is
    // not on the arc. The size is still two because the reused list was replaced again.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v.front().point, ge::Point2d(-1, 0));
}

TEST_F(ElementGeometryTest, OpenLineHasNoClosedVertices)
{
    // The stale entry has to vanish even though an open element yields no vertices, so callers
    // never read the outline of an earlier element.
    BulgeVertexList v{{{9, 9}, 0.3}};
    getClosedElementVertices(*lineElement({0, 0}, {1, 0}), v);
    EXPECT_TRUE(v.empty());
    EXPECT_TRUE(messages.warnings().empty());
}

TEST_F(ElementGeometryTest, ClosedElementWithoutEntriesWarns)
{
    // A zero-length line is closed and has no division entries.
    BulgeVertexList v;
    getClosedElementVertices(*lineElement({1, 1}, {1, 1}), v);
    EXPECT_TRUE(v.empty());
    // The empty list looks the same as for an open line. The warning is what tells the two apart,
    // and it must come once.
    EXPECT_EQ(messages.countWarning(L"\nError 22-11-09"), 1);
}

TEST_F(ElementGeometryTest, SplitPointsFromDivisionEntries)
{
    auto arc = arcElement({0, 0}, 1, 0.0, kPi);
    // This point is a marker: it has to survive the first call and be gone after the second.
    std::deque<ge::Point2d> pts{{7, 7}};
    collectSplitPoints(*arc, pts); // no entries: untouched
    ASSERT_EQ(pts.size(), 1u);
    // Split points come from the division index, so it has to be built before they can be
    // collected. For an arc the entries are angles: 0, pi / 2 and pi stand for (1, 0), (0, 1) and
    // (-1, 0).
    buildDivisionIndex(*arc, {0.0, kPi / 2, kPi});
    collectSplitPoints(*arc, pts);
    // Three and not four: once there are entries, the old content is replaced.
    ASSERT_EQ(pts.size(), 3u);
    expectNear(pts[0], 1, 0);
    expectNear(pts[1], 0, 1);
    expectNear(pts[2], -1, 0);
}

// ---------------------------------------------------------------------------
// Intersections

struct IntersectCase {
    // Becomes part of the test name, so it has to be unique in the table and made of letters and
    // digits.
    const char* name;
    // Factories rather than elements, because test parameters are copied and an element held by
    // unique_ptr cannot be.
    std::function<std::unique_ptr<CVlcElement>()> a, b;
    // The expected return value. It is also true when B is a point, as the closest point of A
    // counts as a result.
    bool found;
    std::vector<ge::Point2d> points; // expected intersection points, any order
};

class IntersectElementsTest : public ElementGeometryTest, public ::testing::WithParamInterface<IntersectCase> {};

TEST_P(IntersectElementsTest, ParametersOnBothElements)
{
    const IntersectCase& c = GetParam();
    auto a = c.a(), b = c.b();
    // The odd first value is a marker: new parameters have to go behind it.
    ParamList pa{-99.0}, pb;
    EXPECT_EQ(intersectElements(*a, *b, pa, pb), c.found);
    ASSERT_EQ(pa.front(), -99.0); // appended, not replaced
    // Without the marker the list holds just the new parameters, so its size can be compared and
    // each entry evaluated on A.
    pa.pop_front();
    // A point has no parameter of its own, so pb stays empty while pa receives the closest
    // position on A.
    const bool bIsPoint = b->m_Type == ElementType::Point;
    ASSERT_EQ(pa.size(), c.points.size());
    EXPECT_EQ(pb.size(), bIsPoint ? 0u : c.points.size());
    // Each parameter names an expected point on its element.
    for (double t : pa) {
        // Turning the parameter back into a point keeps the check free of how each kind of curve
        // is parameterised and of the order of the results.
        const ge::Point2d p = pointAtParam(*a, t);
        bool matched = false;
        // One match among the expected points is enough; |= keeps an earlier match when later
        // points differ.
        for (const ge::Point2d& q : c.points) matched |= p.distanceTo(q) < 1e-9;
        EXPECT_TRUE(matched) << p.x << ", " << p.y;
    }
    for (double t : pb) {
        const ge::Point2d p = pointAtParam(*b, t);
        bool matched = false;
        for (const ge::Point2d& q : c.points) matched |= p.distanceTo(q) < 1e-9;
        EXPECT_TRUE(matched) << p.x << ", " << p.y;
    }
}

// Coordinate of the point at 45 degrees on the unit circle, where the line y = x leaves it.
const double kS = std::sqrt(0.5);
// The positive root of 4 x^4 - 7 x^2 - 12 = 0: x^2 is about 2.816 and x about 1.678, so the
// crossing with the ellipse has y = x^2 - 1, about 1.816.
const double kX = std::sqrt((7 + std::sqrt(241.0)) / 8);

// Many pairs appear in both orders because the roles differ: pa belongs to the first element and
// pb to the second. Curves count only within their ends. The two circles of ArcArc meet at (0.5,
// 0.866) and (0.5, -0.866), but the first arc is an upper half, which leaves one point. The line
// of CircleLine starts at the centre and so leaves the circle only once.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IntersectElementsTest,
    ::testing::Values(
        IntersectCase{"LineLine", [] { return lineElement({0, 0}, {2, 2}); }, [] { return lineElement({0, 2}, {2, 0}); },
                      true, {{1, 1}}},
        IntersectCase{"ParallelLines", [] { return lineElement({0, 0}, {2, 0}); },
                      [] { return lineElement({0, 1}, {2, 1}); }, false, {}},
        IntersectCase{"LineArc", [] { return lineElement({-2, 0.5}, {2, 0.5}); },
                      [] { return arcElement({0, 0}, 1, 0.0, kPi); }, true,
                      {{std::sqrt(0.75), 0.5}, {-std::sqrt(0.75), 0.5}}},
        IntersectCase{"ArcLine", [] { return arcElement({0, 0}, 1, 0.0, kPi); },
                      [] { return lineElement({0, -2}, {0, 2}); }, true, {{0, 1}}},
        IntersectCase{"LineCircle", [] { return lineElement({-2, 0}, {2, 0}); }, [] { return circleElement({0, 0}, 1); },
                      true, {{1, 0}, {-1, 0}}},
        IntersectCase{"CircleLine", [] { return circleElement({0, 0}, 1); }, [] { return lineElement({0, 0}, {2, 2}); },
                      true, {{kS, kS}}},
        IntersectCase{"ArcArc", [] { return arcElement({0, 0}, 1, 0.0, kPi); },
                      [] { return arcElement({1, 0}, 1, kPi / 2, 3 * kPi / 2); }, true, {{0.5, std::sqrt(0.75)}}},
        IntersectCase{"CircleCircle", [] { return circleElement({0, 0}, 1); }, [] { return circleElement({1, 0}, 1); },
                      true, {{0.5, std::sqrt(0.75)}, {0.5, -std::sqrt(0.75)}}},
        IntersectCase{"CircleArc", [] { return circleElement({1, 0}, 1); }, [] { return arcElement({0, 0}, 1, 0.0, kPi); },
                      true, {{0.5, std::sqrt(0.75)}}},
        IntersectCase{"ArcCircleDisjoint", [] { return arcElement({0, 0}, 1, 0.0, kPi); },
                      [] { return circleElement({5, 0}, 1); }, false, {}},
        // B a point: the closest point of A to it.
        IntersectCase{"LinePoint", [] { return lineElement({0, 0}, {4, 0}); }, [] { return pointElement({1, 3}); },
                      true, {{1, 0}}},
        IntersectCase{"ArcPoint", [] { return arcElement({0, 0}, 2, 0.0, kPi); }, [] { return pointElement({0, 5}); },
                      true, {{0, 2}}},
        IntersectCase{"CirclePoint", [] { return circleElement({0, 0}, 1); }, [] { return pointElement({-3, 0}); },
                      true, {{-1, 0}}},
        // y = 1 meets the ellipse where x^2 = 16 (1 - 1 / 4) = 12.
        IntersectCase{"LineEllipse", [] { return lineElement({-5, 1}, {5, 1}); }, [] { return ellipseElement(); }, true,
                      {{std::sqrt(12.0), 1}, {-std::sqrt(12.0), 1}}},
        IntersectCase{"EllipseLine", [] { return ellipseElement(); }, [] { return lineElement({0, -1}, {0, 5}); }, true,
                      {{0, 2}}},
        // y = 0 meets the parabola at x = -1 and x = 1.
        IntersectCase{"LineSpline", [] { return lineElement({-3, 0}, {3, 0}); }, [] { return splineElement(); }, true,
                      {{-1, 0}, {1, 0}}},
        IntersectCase{"SplineLine", [] { return splineElement(); }, [] { return lineElement({1.5, -3}, {1.5, 3}); }, true,
                      {{1.5, 1.25}}},
        // The unit circle and the parabola: x^2 + (x^2 - 1)^2 = 1 gives x = 0 or x^2 = 1.
        IntersectCase{"CircleSpline", [] { return circleElement({0, 0}, 1); }, [] { return splineElement(); }, true,
                      {{0, -1}, {1, 0}, {-1, 0}}},
        IntersectCase{"ArcSpline", [] { return arcElement({0, 0}, 1, 0.9 * kPi, 2.1 * kPi); }, [] { return splineElement(); },
                      true, {{0, -1}, {1, 0}, {-1, 0}}},
        IntersectCase{"SplineCircle", [] { return splineElement(); }, [] { return circleElement({0, 0}, 1); }, true,
                      {{0, -1}, {1, 0}, {-1, 0}}},
        IntersectCase{"SplineArc", [] { return splineElement(); }, [] { return arcElement({0, 0}, 1, 0.9 * kPi, 2.1 * kPi); },
                      true, {{0, -1}, {1, 0}, {-1, 0}}},
        // x^2 / 16 + (x^2 - 1)^2 / 4 = 1, that is 4 x^4 - 7 x^2 - 12 = 0:
        // x^2 = (7 + sqrt 241) / 8 (the other root is negative).
        IntersectCase{"SplineEllipse", [] { return splineElement(); }, [] { return ellipseElement(); }, true,
                      {{kX, kX * kX - 1}, {-kX, kX * kX - 1}}},
        IntersectCase{"EllipseSpline", [] { return ellipseElement(); }, [] { return splineElement(); }, true,
                      {{kX, kX * kX - 1}, {-kX, kX * kX - 1}}},
        // A circle of radius 3 about the origin meets the ellipse's upper half where
        // x^2 / 16 + (9 - x^2) / 4 = 1: x^2 = 20 / 3.
        IntersectCase{"ArcEllipse", [] { return arcElement({0, 0}, 3, 0.0, kPi); }, [] { return ellipseElement(); },
                      true, {{std::sqrt(20.0 / 3), std::sqrt(9 - 20.0 / 3)}, {-std::sqrt(20.0 / 3), std::sqrt(9 - 20.0 / 3)}}},
        IntersectCase{"EllipseCircle", [] { return ellipseElement(); }, [] { return circleElement({0, 0}, 3); }, true,
                      {{std::sqrt(20.0 / 3), std::sqrt(9 - 20.0 / 3)}, {-std::sqrt(20.0 / 3), std::sqrt(9 - 20.0 / 3)}}},
        IntersectCase{"EllipseArc", [] { return ellipseElement(); }, [] { return arcElement({0, 0}, 3, 0.0, kPi); },
                      true, {{std::sqrt(20.0 / 3), std::sqrt(9 - 20.0 / 3)}, {-std::sqrt(20.0 / 3), std::sqrt(9 - 20.0 / 3)}}},
        IntersectCase{"CircleEllipse", [] { return circleElement({0, 0}, 3); }, [] { return ellipseElement(); }, true,
                      {{std::sqrt(20.0 / 3), std::sqrt(9 - 20.0 / 3)}, {-std::sqrt(20.0 / 3), std::sqrt(9 - 20.0 / 3)}}},
        IntersectCase{"EllipsePoint", [] { return ellipseElement(); }, [] { return pointElement({0, 7}); }, true,
                      {{0, 2}}},
        IntersectCase{"SplinePoint", [] { return splineElement(); }, [] { return pointElement({0, -3}); }, true,
                      {{0, -1}}},
        // y = x^2 - 1 against y = 1 - x^2: x = -1 and x = 1.
        IntersectCase{"SplineSpline", [] { return splineElement(); },
                      [] {
                          // The control points of the other parabola with y negated, so x = 4t - 2
                          // holds on both and they meet at t = 0.25 and t = 0.75.
                          return std::make_unique<CVlcElement>(
                              std::make_unique<ge::NurbCurve2d>(2, ge::KnotVector({0, 0, 0, 1, 1, 1}),
                                                                std::vector<ge::Point2d>{{-2, -3}, {0, 5}, {2, -3}}),
                              ElementType::Spline);
                      },
                      true, {{-1, 0}, {1, 0}}},
        // The upper half of x^2 / 16 + y^2 / 4 = 1 against x^2 / 4 + y^2 / 16 = 1:
        // x^2 = y^2 = 16 / 5.
        IntersectCase{"EllipseEllipse", [] { return ellipseElement(); },
                      [] {
                          // A full ellipse with its long axis along y; the short axis (-1, 0) is
                          // the long one turned counter-clockwise by 90 degrees. By symmetry the
                          // full curves meet at four points, about (1.789, 1.789) with either
                          // sign, and the two below the x axis are not on the upper half.
                          return std::make_unique<CVlcElement>(
                              std::make_unique<ge::EllipArc2d>(ge::Point2d(0, 0), ge::Vector2d(0, 1), ge::Vector2d(-1, 0),
                                                               4.0, 2.0),
                              ElementType::Ellipse);
                      },
                      true, {{4 / std::sqrt(5.0), 4 / std::sqrt(5.0)}, {-4 / std::sqrt(5.0), 4 / std::sqrt(5.0)}}},
        IntersectCase{"SplineSplineDisjoint", [] { return splineElement(); },
                      [] {
                          // The same parabola raised by 10, y = x^2 + 9. Its lowest point is at y
                          // = 9 while the other curve ends at y = 3, so they cannot meet.
                          return std::make_unique<CVlcElement>(
                              std::make_unique<ge::NurbCurve2d>(2, ge::KnotVector({0, 0, 0, 1, 1, 1}),
                                                                std::vector<ge::Point2d>{{-2, 13}, {0, 5}, {2, 13}}),
                              ElementType::Spline);
                      },
                      false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElementGeometryTest, IntersectWithAPointFirstIsCritical)
{
    ParamList pa, pb;
    // The point is the start of the line, so false does not mean that they lie apart: a point is
    // accepted only as the second element.
    EXPECT_FALSE(intersectElements(*pointElement({0, 0}), *lineElement({0, 0}, {1, 0}), pa, pb));
    EXPECT_TRUE(pa.empty());
    EXPECT_TRUE(pb.empty());
    EXPECT_EQ(messages.countWarning(L"Critical elemental error!"), 1);
}

// ---------------------------------------------------------------------------
// Middle points and samples

TEST_F(ElementGeometryTest, MidPointWithoutSourceLink)
{
    // The middle is the point at half the parameter range: for the arc that is angle pi / 2, so
    // (1, 1 + 2), and for the circle angle pi, opposite its start.
    expectNear(getMidPoint(*lineElement({0, 0}, {4, 2})), 2, 1);
    expectNear(getMidPoint(*arcElement({1, 1}, 2, 0.0, kPi)), 1, 3);
    expectNear(getMidPoint(*circleElement({0, 0}, 1)), -1, 0);
    // A point element yields the origin and not its own position (3, 3).
    EXPECT_EQ(getMidPoint(*pointElement({3, 3})), ge::Point2d(0, 0));
}

namespace {

// A drawing line whose points cannot be evaluated.
class UnevaluableLine : public host::Line {
public:
    using host::Line::Line;
    // Only the evaluation fails. The parameter range still comes from the base class, which is why
    // the debug text below can quote 0 and 4.
    host::Status getPointAtParam(double, ge::Point3d&) const override { return host::eFailed; }
};

} // namespace

TEST_F(ElementGeometryTest, MidPointThroughASourceThatCannotBeEvaluated)
{
    UnevaluableLine source(ge::Point3d(0, 0, 0), ge::Point3d(4, 0, 0));
    // The element keeps an iterator into this list, and the list keeps a pointer to the line.
    // Declaring them in this order destroys the element first and the line last.
    SourceCurveList sources{&source};
    auto e = lineElement({0, 0}, {4, 0});
    e->m_Source = sources.begin();
    // The element's own end points would give (2, 0), so the origin shows that the source was
    // asked and that its failure is not papered over with the element's own geometry.
    EXPECT_EQ(getMidPoint(*e), ge::Point2d(0, 0));
    // The drawing line runs from parameter 0 to its length.
    EXPECT_TRUE(messages.hasDebug("\nMidPoint Error 2. StartParam: 0.000000, EndParam: 4.000000"));
}

TEST_F(ElementGeometryTest, SampleByCount)
{
    std::list<ge::Point2d> pts;
    sampleElementByCount(*lineElement({0, 0}, {4, 0}), 4, pts);
    // Four intervals need five points, both ends included; here they fall on x = 0, 1, 2, 3 and 4.
    ASSERT_EQ(pts.size(), 5u);
    double x = 0;
    for (const ge::Point2d& p : pts) expectNear(p, x++, 0);
    // On a closed element the last repeats the first.
    std::list<ge::Point2d> circle;
    sampleElementByCount(*circleElement({0, 0}, 1), 4, circle);
    ASSERT_EQ(circle.size(), 5u);
    expectNear(circle.front(), 1, 0);
    // A quarter of the parameter range further on, which also shows that the samples run
    // counter-clockwise.
    expectNear(*std::next(circle.begin()), 0, 1);
    expectNear(circle.back(), 1, 0);
    // n = 0: the end points only.
    std::list<ge::Point2d> ends;
    sampleElementByCount(*lineElement({0, 0}, {4, 0}), 0, ends);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(ElementGeometryTest, SampleByStepDividesTheLengthEvenly)
{
    // Length 10, step 3: k = floor(10 / 3 + 0.5) = 3, step 10 / 3.
    std::list<ge::Point2d> pts;
    // The number of intervals is rounded to the nearest whole number, so the real step can be
    // longer than the one asked for, as 3.33 is here, and the last point still falls on the end.
    sampleElementByStep(*lineElement({0, 0}, {10, 0}), 3.0, pts);
    std::vector<double> xs;
    for (const ge::Point2d& p : pts) xs.push_back(p.x);
    // Stops the test on a wrong count, as the lines below would otherwise index past the end of
    // the vector.
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_NEAR(xs[0], 0.0, 1e-12);
    EXPECT_NEAR(xs[1], 10.0 / 3, 1e-9);
    EXPECT_NEAR(xs[2], 20.0 / 3, 1e-9);
    EXPECT_NEAR(xs[3], 10.0, 1e-12);
    // A step that is not positive: the end points only, no hang.
    std::list<ge::Point2d> ends;
    sampleElementByStep(*lineElement({0, 0}, {10, 0}), 0.0, ends);
    EXPECT_EQ(ends.size(), 2u);
}

// ---------------------------------------------------------------------------
// Arc height, distance

struct HeightCase {
    // These angles only place the two end points. The function under test sees points, so the
    // order from start to end, read counter-clockwise, is all that tells an arc from the rest of
    // its circle.
    double startRad, endRad;
    double height; // radius 2 about (1, 1)
};

class ArcHeightTest : public ElementGeometryTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(ArcHeightTest, HeightOverTheChord)
{
    const HeightCase& c = GetParam();
    const ge::Point2d centre(1, 1);
    const ge::Point2d p0(1 + 2 * std::cos(c.startRad), 1 + 2 * std::sin(c.startRad));
    const ge::Point2d p1(1 + 2 * std::cos(c.endRad), 1 + 2 * std::sin(c.endRad));
    const double h = getArcHeight(p0, p1, centre);
    // Checked by itself so that the report says plainly that the result was not a number.
    EXPECT_FALSE(std::isnan(h));
    // The tolerance also covers the case just below a half circle, whose true height is 2 - 1e-12.
    EXPECT_NEAR(h, c.height, 1e-7);
}

// The quarter and the three-quarter arc have chords of equal length, 2 sqrt 2, but heights of
// about 0.586 and 3.414. In the last case both ends coincide, which counts as no arc and gives 0,
// not as a full circle.
INSTANTIATE_TEST_SUITE_P(
    Angles, ArcHeightTest,
    ::testing::Values(HeightCase{0, kPi, 2.0},                        // half circle: r
                      HeightCase{0.3, 0.3 + kPi, 2.0},                // half circle elsewhere (rounding near 0)
                      HeightCase{1.0, 1.0 + kPi - 1e-12, 2.0},        // just below a half circle
                      HeightCase{0, kPi / 2, 2.0 - 2 * std::sqrt(0.5)}, // quarter: r (1 - cos 45)
                      HeightCase{0, 3 * kPi / 2, 2.0 + 2 * std::sqrt(0.5)}, // three quarters: r + d
                      HeightCase{0.5, 0.5, 0.0}));

TEST(IsWithinDistance, Strict)
{
    // The distance is exactly 5, so a limit of 5 is not enough: the limit itself is outside.
    EXPECT_TRUE(isWithinDistance({0, 0}, {3, 4}, 5.0001));
    EXPECT_FALSE(isWithinDistance({0, 0}, {3, 4}, 5.0));
}

// ---------------------------------------------------------------------------
// Thinning

struct ThinCase {
    const char* name;
    std::list<double> params;
    // Measured in parameter units, not in length along a curve.
    double gap;
    // In ascending order, whatever the order of the input.
    std::list<double> expected;
};

class ThinByGapTest : public ::testing::TestWithParam<ThinCase> {};

TEST_P(ThinByGapTest, EndsSurvive)
{
    // A copy, because the thinning changes the list in place and the test parameter is const.
    ThinCase c = GetParam();
    // The curve may be null here, as the gap is taken between the parameters themselves.
    EXPECT_EQ(thinParamsByGap(nullptr, c.params, c.gap), ResultOk);
    EXPECT_EQ(c.params, c.expected);
}

// The first and last value after sorting stay, and a neighbour too close to one of them goes: in
// LastKept 0.9995 is 0.0005 from 1 and is erased instead of 1. Two ends stay even when they are
// closer than the gap. Survivors keep their exact values, so the lists can be compared with ==; a
// NaN left in would fail that comparison, as it equals nothing.
INSTANTIATE_TEST_SUITE_P(
    Lists, ThinByGapTest,
    ::testing::Values(ThinCase{"InteriorErased", {0, 0.5, 0.5005, 1}, 0.001, {0, 0.5, 1}},
                      ThinCase{"LastKept", {0, 0.9995, 1}, 0.001, {0, 1}},
                      ThinCase{"Unsorted", {1, 0.2, 0, 0.2004}, 0.001, {0, 0.2, 1}},
                      ThinCase{"SeveralNearTheEnd", {0, 0.9990, 0.9995, 1}, 0.002, {0, 1}},
                      ThinCase{"OnlyEndsTooClose", {0, 0.0001}, 0.001, {0, 0.0001}},
                      ThinCase{"Single", {0.3}, 0.001, {0.3}},
                      ThinCase{"NaNDropped", {0, std::numeric_limits<double>::quiet_NaN(), 1}, 0.001, {0, 1}},
                      ThinCase{"NothingClose", {0, 0.25, 0.5, 1}, 0.1, {0, 0.25, 0.5, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThinParams, EmptyListsFail)
{
    ParamList empty;
    EXPECT_EQ(thinParamsByGap(nullptr, empty, 0.1), ResultFailed);
    // A usable curve is passed, so the failure can only come from the empty list.
    ge::LineSeg2d seg({0, 0}, {1, 0});
    EXPECT_EQ(thinParamsByLength(&seg, empty, 0.1), ResultFailed);
}

TEST_F(ElementGeometryTest, ThinByLengthUsesTheLengthOfTheCurve)
{
    // A circle of radius 2 (length 4 pi over 2 pi of parameter): 0.1 of
    // length is 0.05 of parameter.
    ge::CircArc2d circle({0, 0}, 2);
    // Sorted, the list is 0, 0.04, 0.06, 3, 3.02, 6.2. 0.04 lies within 0.05 of 0 and goes; 0.06
    // is then measured from 0, the last value kept, and stays. 3.02 goes because of 3, and 6.2 is
    // the end.
    ParamList params{3.0, 0.0, 0.04, 0.06, 3.02, 6.2};
    EXPECT_EQ(thinParamsByLength(&circle, params, 0.1), ResultOk);
    EXPECT_EQ(params, (ParamList{0.0, 0.06, 3.0, 6.2}));
}

// When the geometry library fails, the intersection is no answer: one
// warning, no parameters, and the elements stay whole (false, as for no
// crossing, but never silently).
TEST_F(ElementGeometryTest, AFailedIntersectionWarnsAndKeepsThePiecesWhole)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CVlcElement>()> a, b;
    };
    // The last entry has a point as second element, so the search for the closest point has to
    // report a library failure as well.
    const Case cases[] = {
        {"ellipse and line", ellipseElement, [] { return lineElement({-5, 1}, {5, 1}); }},
        {"line and spline", [] { return lineElement({-3, 0}, {3, 0}); }, splineElement},
        {"spline and a point on it", splineElement, [] { return pointElement({0, -1}); }},
    };
    // The fixture collects warnings over the whole loop, so the expected count grows from case to
    // case and is not reset.
    int failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = c.a(), b = c.b();
        ParamList pa, pb;
        // Run first with a working library, to prove that the pair does meet. The false further
        // down is then due to the failure alone.
        EXPECT_TRUE(intersectElements(*a, *b, pa, pb)) << "they meet when the library works";
        EXPECT_FALSE(pa.empty());
        EXPECT_EQ(messages.countWarning(kIntersectionErrorText), failures);
        // Results are appended, so leftovers of the first call would hide whether the failing call
        // added anything.
        pa.clear();
        pb.clear();
        {
            // The failure lasts as long as this object, so the inner braces end it before the next
            // case needs a working library.
            const ge::seam::ScopedLibraryFailure failing;
            EXPECT_FALSE(intersectElements(*a, *b, pa, pb));
        }
        EXPECT_TRUE(pa.empty());
        EXPECT_TRUE(pb.empty());
        // Exactly one more warning for each failed call; the increment also prepares the count for
        // the next case.
        EXPECT_EQ(messages.countWarning(kIntersectionErrorText), ++failures);
    }
}
