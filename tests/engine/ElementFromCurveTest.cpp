/*
 * Checks how CVlcElement objects are built from drawing objects of the host, and how they are
 * read, divided and split afterwards. A test puts a host object into its source list, constructs
 * an element from the position in that list, and compares the element with the host curve or with
 * values worked out by hand. Lines lose the link to their source, while arcs, ellipses and curved
 * splines keep it and are evaluated through it. Tolerances and forced failures are shared state,
 * so they have to be set before the call they are meant to influence.
 */
#include "engine/ElementFromCurve.h"

#include "EngineTestSupport.h"
#include "engine/Division.h"
#include "engine/Element.h"
#include "engine/ElementGeometry.h"
#include "engine/ElementList.h"
#include "engine/ElementSplit.h"
#include "ge/CircArc2d.h"
#include "ge/LibraryFailure.h"
#include "ge/LineSeg2d.h"
#include "host/Curves.h"
#include "host/Entities.h"
#include "host/Failures.h"
#include "services/SettingsData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const ge::Vector3d kZ = ge::Vector3d::kZAxis;

double deg(double d) { return d * kPi / 180.0; }

void expectNear(const ge::Point2d& p, const ge::Point2d& q, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
}

// Owns the drawing objects of a test and their source list.
class Sources {
public:
    // Returns the position of the new entry, which is what the element constructor takes as its
    // link. Several tests hold more than one position at a time, so adding an object must leave
    // earlier positions usable.
    template <class T>
    SourcePosition add(std::unique_ptr<T> object)
    {
        m_objects.push_back(std::move(object));
        m_list.push_back(m_objects.back().get());
        return std::prev(m_list.end());
    }
    host::DbObject* object(SourcePosition p) const { return *p; }
    SourceCurveList& list() { return m_list; }

private:
    // Owns the objects through pointers, so growth of the vector moves the owners but not the
    // objects, and the raw pointers in m_list stay valid.
    std::vector<std::unique_ptr<host::DbObject>> m_objects;
    SourceCurveList m_list;
};

// The knot vector is fixed, so ctrl must hold exactly four points: 4 points + degree 3 + 1 = 8
// knots. The curve then runs over parameters 0 to 1 and starts and ends on its outer control
// points.
std::unique_ptr<host::Spline> cubic(std::vector<ge::Point3d> ctrl)
{
    return std::make_unique<host::Spline>(3, ctrl, std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1});
}
// An S-shaped cubic with an inflection, length about 19.
std::unique_ptr<host::Spline> sCurve() { return cubic({{0, 0, 0}, {3, 6, 0}, {7, -4, 0}, {10, 2, 0}}); }
// A cubic that crosses itself once, at x = 1 by symmetry.
std::unique_ptr<host::Spline> loopCurve() { return cubic({{0, 0, 0}, {3, 3, 0}, {-1, 3, 0}, {2, 0, 0}}); }
// A closed, clamped cubic: first and last control point equal.
std::unique_ptr<host::Spline> closedSpline()
{
    // Six control points and degree 3 need 6 + 3 + 1 = 10 knots. The parameter range is therefore
    // 0 to 3, and the tests below rely on 3 being the upper bound.
    return std::make_unique<host::Spline>(
        3, std::vector<ge::Point3d>{{0, 0, 0}, {4, -2, 0}, {8, 2, 0}, {6, 7, 0}, {1, 6, 0}, {0, 0, 0}},
        std::vector<double>{0, 0, 0, 0, 1, 2, 3, 3, 3, 3});
}

class ElementFromCurveTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Gives m_MainFuzz = 0.01. A test that needs other values calls this again before it
        // constructs its element, because the constructor already uses the tolerances to classify
        // and divide the curve.
        setWorkingTolerances(0.01);
    }
    Sources sources;
    host::ScopedFailures failures;
};

} // namespace

// ---------------------------------------------------------------------------
// The constructor from a drawing object, by class

TEST_F(ElementFromCurveTest, LineDropsItsLink)
{
    // The offsets 3 and 4 make the length exactly 5. The element gets an id although it holds no
    // link.
    auto pos = sources.add(std::make_unique<host::Line>(ge::Point3d(1, 1, 0), ge::Point3d(4, 5, 0)));
    CVlcElement e(pos);
    EXPECT_EQ(e.m_Type, ElementType::Line);
    EXPECT_FALSE(e.m_Source);
    EXPECT_NE(e.m_Id, 0u);
    EXPECT_DOUBLE_EQ(e.m_Length, 5.0);
    expectNear(e.m_MinCorner, {1, 1});
    expectNear(e.m_MaxCorner, {4, 5});
}

// At 1e-9 the line is far shorter than m_SubFuzz, so the element is reduced to a point. Then
// m_Point carries the geometry and m_Curve is null, so code that reads m_Curve must look at the
// type first.
TEST_F(ElementFromCurveTest, TinyLineBecomesAPointThatKeepsItsLink)
{
    setWorkingTolerances(0.001); // m_SubFuzz = 1e-4
    auto pos = sources.add(std::make_unique<host::Line>(ge::Point3d(2, 3, 0), ge::Point3d(2 + 1e-9, 3, 0)));
    CVlcElement e(pos);
    EXPECT_EQ(e.m_Type, ElementType::Point);
    ASSERT_TRUE(e.m_Point);
    EXPECT_EQ(*e.m_Point, ge::Point2d(2, 3));
    EXPECT_FALSE(e.m_Curve);
    ASSERT_TRUE(e.m_Source);
    EXPECT_EQ(**e.m_Source, sources.object(pos));
    EXPECT_NE(e.m_Id, 0u);
}

struct ArcCase {
    double startDeg, endDeg;
};

class DrawingArcTest : public ElementFromCurveTest, public ::testing::WithParamInterface<ArcCase> {};

TEST_P(DrawingArcTest, IntervalIsTheDrawingArcsParameterRange)
{
    const ArcCase c = GetParam();
    auto pos = sources.add(std::make_unique<host::Arc>(ge::Point3d(1, 2, 0), 3.0, deg(c.startDeg), deg(c.endDeg)));
    const auto* arc = static_cast<const host::Arc*>(sources.object(pos));
    // The expected bounds are asked of the host arc instead of being computed from the angles, so
    // the test does not depend on how the host numbers an arc that passes angle zero.
    double sp = 0, ep = 0;
    arc->getStartParam(sp);
    arc->getEndParam(ep);
    CVlcElement e(pos);
    ASSERT_EQ(e.m_Type, ElementType::Arc);
    EXPECT_TRUE(e.m_Source);
    const ge::Interval iv = getInterval(e);
    EXPECT_NEAR(iv.lowerBound(), sp, 1e-12);
    EXPECT_NEAR(iv.upperBound(), ep, 1e-12);
    // Adding 360 before fmod keeps the sweep positive when the end angle is the smaller one: 300
    // to 60 gives fmod(120, 360) = 120 degrees, so the length is 3 x 2 pi / 3 = 2 pi.
    const double sweep = std::fmod(c.endDeg - c.startDeg + 360.0, 360.0);
    EXPECT_NEAR(e.m_Length, 3.0 * deg(sweep), 1e-9);
    // End points come from the drawing arc.
    std::deque<ge::Point2d> ends;
    EXPECT_EQ(collectElementEndPoints(e, ends), ResultOk);
    ASSERT_EQ(ends.size(), 2u);
    expectNear(ends[0], {1 + 3 * std::cos(deg(c.startDeg)), 2 + 3 * std::sin(deg(c.startDeg))});
    expectNear(ends[1], {1 + 3 * std::cos(deg(c.endDeg)), 2 + 3 * std::sin(deg(c.endDeg))});
    // The plane curve agrees with the drawing arc at its parameters.
    expectNear(e.m_Curve->evalPoint(iv.lowerBound()), ends[0]);
    expectNear(e.m_Curve->evalPoint(iv.upperBound()), ends[1]);
}

// The second and the last case pass through angle zero, so their end angle is below their start
// angle. The half circle is the case whose chord goes through the centre.
INSTANTIATE_TEST_SUITE_P(Angles, DrawingArcTest,
                         ::testing::Values(ArcCase{30, 120}, ArcCase{300, 60}, ArcCase{0, 180}, ArcCase{200, 10}));

TEST_F(ElementFromCurveTest, CircleAndPointEntities)
{
    CVlcElement c(sources.add(std::make_unique<host::Circle>(ge::Point3d(5, 5, 0), kZ, 2.0)));
    EXPECT_EQ(c.m_Type, ElementType::Circle);
    EXPECT_EQ(c.m_MinCorner, ge::Point2d(3, 3));
    EXPECT_EQ(c.m_MaxCorner, ge::Point2d(7, 7));
    EXPECT_TRUE(isElementClosed(c));

    // The z value 9 is dropped, as elements are plane.
    CVlcElement p(sources.add(std::make_unique<host::PointEntity>(ge::Point3d(7, 8, 9))));
    EXPECT_EQ(p.m_Type, ElementType::Point);
    EXPECT_EQ(*p.m_Point, ge::Point2d(7, 8));
    EXPECT_NE(p.m_Id, 0u);

    // A coordinate that is not a number marks the element invalid, and it then gets no id. The
    // constructor still returns normally, so callers have to look at m_Invalid.
    CVlcElement bad(sources.add(std::make_unique<host::PointEntity>(ge::Point3d(kNaN, 8, 9))));
    EXPECT_TRUE(bad.m_Invalid);
    EXPECT_EQ(bad.m_Id, 0u);
}

TEST_F(ElementFromCurveTest, EllipseWithItsParameterInterval)
{
    auto pos = sources.add(std::make_unique<host::Ellipse>(ge::Point3d(1, 1, 0), kZ, ge::Vector3d(6, 8, 0), 0.5,
                                                            0.4, 2.9));
    CVlcElement e(pos);
    ASSERT_EQ(e.m_Type, ElementType::Ellipse);
    EXPECT_TRUE(e.m_Source);
    const ge::Interval iv = getInterval(e);
    EXPECT_NEAR(iv.lowerBound(), 0.4, 1e-12);
    EXPECT_NEAR(iv.upperBound(), 2.9, 1e-12);
    // Centre + cos t major + sin t minor, minor = 0.5 (z x major) = (-4, 3).
    for (double t : {0.4, 1.0, 2.9}) {
        ge::Point3d p;
        static_cast<const host::Ellipse*>(sources.object(pos))->getPointAtParam(t, p);
        expectNear(e.m_Curve->evalPoint(t), {1 + 6 * std::cos(t) - 4 * std::sin(t), 1 + 8 * std::cos(t) + 3 * std::sin(t)});
        expectNear(e.m_Curve->evalPoint(t), p.convert2d());
    }
    // Open: the division set holds both bounds and is thinned (no entry is
    // collinear with its neighbours within m_MainFuzz).
    ASSERT_GE(e.m_ParamEntries.size(), 3u);
    EXPECT_NEAR(e.m_ParamEntries.front().parameter, 0.4, 1e-12);
    EXPECT_NEAR(e.m_ParamEntries.back().parameter, 2.9, 1e-12);
    // The first and last entry are bounds and have to stay, so only inner entries are tested. Each
    // must lie at least 0.01 from the segment joining its neighbours; one closer than that would
    // add nothing to the shape at this tolerance.
    for (size_t i = 1; i + 1 < e.m_ParamEntries.size(); ++i) {
        const ge::Point2d a = *divisionPointOf(e, e.m_ParamEntries[i - 1]),
                          b = *divisionPointOf(e, e.m_ParamEntries[i]), c = *divisionPointOf(e, e.m_ParamEntries[i + 1]);
        EXPECT_GE(ge::LineSeg2d(a, c).closestPointTo(b).distanceTo(b), m_MainFuzz);
    }
    // The box is that of the division points, inside the ellipse's true box.
    EXPECT_GT(e.m_MaxCorner.x, e.m_MinCorner.x);
    // The division index refers to the same entries as m_ParamEntries, so both must have the same
    // size after thinning.
    EXPECT_EQ(e.m_DivisionIndex.size(), e.m_ParamEntries.size());
    EXPECT_TRUE(validateDivisionIndex(e));
}

TEST_F(ElementFromCurveTest, ClosedEllipseDivisionLacksTheUpperBoundAndGivesVertices)
{
    CVlcElement e(sources.add(std::make_unique<host::Ellipse>(ge::Point3d(0, 0, 0), kZ, ge::Vector3d(3, 0, 0), 0.5)));
    ASSERT_EQ(e.m_Type, ElementType::Ellipse);
    ASSERT_TRUE(isElementClosed(e));
    EXPECT_NEAR(e.m_ParamEntries.front().parameter, 0.0, 1e-12);
    // Parameters 0 and 2 pi are the same point on a closed ellipse. Keeping both would give the
    // vertex list a doubled corner, which the last check of this test rules out.
    EXPECT_LT(e.m_ParamEntries.back().parameter, 2 * kPi - 1e-6);
    BulgeVertexList v;
    getClosedElementVertices(e, v);
    ASSERT_EQ(v.size(), e.m_ParamEntries.size());
    expectNear(v.front().point, {3, 0});
    for (auto it = v.begin(); it != v.end(); ++it) {
        // A bulge of 0 means a straight edge: the ellipse is handed out as a polygon whose corners
        // lie on the curve. With half axes 3 and 1.5, each corner has to satisfy x²/9 + y²/2.25 =
        // 1.
        EXPECT_EQ(it->bulge, 0.0);
        EXPECT_NEAR(it->point.x * it->point.x / 9 + it->point.y * it->point.y / 2.25, 1.0, 1e-9);
        if (it != v.begin()) {
            EXPECT_GT(it->point.distanceTo(std::prev(it)->point), 0.0);
        }
    }
    EXPECT_GT(v.back().point.distanceTo(v.front().point), 1e-6); // the first is not repeated
}

TEST_F(ElementFromCurveTest, EllipseWithANaNCentreIsInvalidWithoutId)
{
    CVlcElement e(sources.add(
        std::make_unique<host::Ellipse>(ge::Point3d(kNaN, 0, 0), kZ, ge::Vector3d(3, 0, 0), 0.5, 0.0, 1.0)));
    // Besides the flag, the length is 0 and there are no division entries, so no value derived
    // from the NaN is left in these members.
    EXPECT_TRUE(e.m_Invalid);
    EXPECT_EQ(e.m_Id, 0u);
    EXPECT_EQ(e.m_Length, 0.0);
    EXPECT_TRUE(e.m_ParamEntries.empty());
}

TEST_F(ElementFromCurveTest, StraightSplineBecomesALineWithoutLink)
{
    // Three control points on the x axis describe the segment from 0 to 2 at any parameter. Such a
    // spline is treated like a drawn line, down to the missing link.
    auto pos = sources.add(std::make_unique<host::Spline>(
        2, std::vector<ge::Point3d>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_TRUE(isStraightSpline(*host::Curve::cast(sources.object(pos))));
    CVlcElement e(pos);
    EXPECT_EQ(e.m_Type, ElementType::Line);
    EXPECT_FALSE(e.m_Source);
    EXPECT_DOUBLE_EQ(e.m_Length, 2.0);
}

TEST_F(ElementFromCurveTest, CurvedSplineKeepsItsLinkAndKnotRange)
{
    auto pos = sources.add(sCurve());
    EXPECT_FALSE(isStraightSpline(*host::Curve::cast(sources.object(pos))));
    CVlcElement e(pos);
    ASSERT_EQ(e.m_Type, ElementType::Spline);
    EXPECT_TRUE(e.m_Source);
    EXPECT_EQ(getInterval(e).lowerBound(), 0.0);
    EXPECT_EQ(getInterval(e).upperBound(), 1.0);
    // Division every 3 x m_MainFuzz of length: both bounds, about L / 0.03 entries.
    const double n = e.m_Length / (3 * m_MainFuzz);
    // With a length of about 19 and steps of 0.03 this is roughly 633 steps and one entry more.
    // The margin of 2 covers the last step, which is shorter than the others, and rounding.
    EXPECT_NEAR(double(e.m_ParamEntries.size()), n + 1, 2.0);
    EXPECT_EQ(e.m_ParamEntries.back().parameter, 1.0);
    double len = 0;
    host::Curve::cast(sources.object(pos))->getDistAtParam(1.0, len);
    EXPECT_NEAR(e.m_Length, len, 1e-6);
    EXPECT_TRUE(validateDivisionIndex(e));
}

// The step of 30 is longer than the curve, so no inner point is produced and the two bounds
// remain.
TEST_F(ElementFromCurveTest, SplineNoLongerThanThreeMainFuzzHasOnlyItsEnds)
{
    setWorkingTolerances(10.0); // step 30, m_SubFuzz 1: the S-curve (length 19) is curved enough
    // Has to follow setWorkingTolerances, which sets this length too. At 5, points inside the 19
    // long curve are tested for straightness; with a length above it none would be, and the spline
    // would become a line.
    m_DivCurveLength = 5.0;
    CVlcElement e(sources.add(sCurve()));
    ASSERT_EQ(e.m_Type, ElementType::Spline);
    ASSERT_EQ(e.m_ParamEntries.size(), 2u);
    EXPECT_EQ(e.m_ParamEntries[0].parameter, 0.0);
    EXPECT_EQ(e.m_ParamEntries[1].parameter, 1.0);
    EXPECT_TRUE(validateDivisionIndex(e));
}

TEST_F(ElementFromCurveTest, SplitPiecesThatCannotBeConvertedAreDropped)
{
    auto pos = sources.add(sCurve());
    CVlcElement e(pos);
    ASSERT_EQ(e.m_Type, ElementType::Spline);
    // Set only now, so that the element itself is still built from readable data and the failure
    // hits the conversion of the pieces.
    failures.fail(host::op::kSplineData);
    ParamList q{0.5};
    ElementList pieces;
    EXPECT_EQ(splitElement(e, q, pieces), ResultFailed);
    EXPECT_TRUE(pieces.empty());
    // The cut at 0.5 makes two pieces and each one warns for itself. The call reports failure and
    // leaves the list empty.
    EXPECT_EQ(messages.countWarning(L"Error 33-456"), 2);
}

TEST_F(ElementFromCurveTest, ClosedSplineIsNeverStraightAndKeepsNoUpperBound)
{
    auto pos = sources.add(closedSpline());
    const host::Curve* curve = host::Curve::cast(sources.object(pos));
    ASSERT_TRUE(curve->isClosed());
    EXPECT_FALSE(isStraightSpline(*curve));
    CVlcElement e(pos);
    ASSERT_EQ(e.m_Type, ElementType::Spline);
    ASSERT_TRUE(isElementClosed(e));
    std::set<double> params;
    // Parameter 3 is the same point as parameter 0, so the set begins with 0 and stops short of 3.
    // The division stored by the constructor follows the same rule.
    computeDivisionParams(e, 1.0, params);
    EXPECT_EQ(*params.begin(), 0.0);
    EXPECT_EQ(params.count(3.0), 0u);
    EXPECT_LT(*params.rbegin(), 3.0);
    EXPECT_LT(e.m_ParamEntries.back().parameter, 3.0);
}

TEST_F(ElementFromCurveTest, ShortSplinesAreStraight)
{
    // Not longer than m_DivCurveLength / 0.9: no point is tested.
    setWorkingTolerances(1.0); // m_DivCurveLength = 7
    auto pos = sources.add(sCurve()); // length about 19: points at 7 and 14 tested, curved
    EXPECT_FALSE(isStraightSpline(*host::Curve::cast(sources.object(pos))));
    // This curve swings about 0.58 to either side of its chord, yet it counts as straight: its
    // length of about 4 is below 7 / 0.9 = 7.8. The result thus depends on the division length as
    // well as on the shape.
    auto small = sources.add(cubic({{0, 0, 0}, {1, 2, 0}, {2, -2, 0}, {3, 0, 0}}));
    EXPECT_TRUE(isStraightSpline(*host::Curve::cast(sources.object(small))));
    // Without a usable division length nothing can be walked: not straight.
    m_DivCurveLength = 0.0;
    EXPECT_FALSE(isStraightSpline(*host::Curve::cast(sources.object(small))));
}

TEST_F(ElementFromCurveTest, UnreadableSplineWarnsAndGivesNoCurve)
{
    failures.fail(host::op::kSplineData);
    auto pos = sources.add(sCurve());
    CVlcElement e(pos);
    EXPECT_FALSE(hasGeometry(e));
    // Line is also the type of an element that received no curve, so the type alone does not prove
    // that there is geometry. Two warnings appear because the conversion and the constructor each
    // report the failure.
    EXPECT_EQ(e.m_Type, ElementType::Line);
    EXPECT_NE(e.m_Id, 0u);
    EXPECT_EQ(messages.countWarning(L"Error 33-477"), 1);
    EXPECT_EQ(messages.countWarning(L"Error 33-456"), 1);
}

TEST_F(ElementFromCurveTest, NullSplineWarns)
{
    // No control points and no knots: the conversion answers null and gives a warning of its own,
    // distinct from the one for unreadable data.
    host::Spline empty(3, {}, {});
    EXPECT_EQ(convertSplineToNurbs(empty), nullptr);
    EXPECT_EQ(messages.countWarning(L"Error 33-488"), 1);
}

TEST_F(ElementFromCurveTest, UnknownCurveClassGetsAnIdButNoGeometry)
{
    auto poly = std::make_unique<host::Polyline>();
    poly->addVertexAt(0, {0, 0});
    poly->addVertexAt(1, {5, 0});
    CVlcElement e(sources.add(std::move(poly)));
    EXPECT_FALSE(hasGeometry(e));
    EXPECT_NE(e.m_Id, 0u);
    // A curve class without a conversion is not the same as bad input: the element has an id and
    // is not marked invalid, and only hasGeometry tells that nothing can be done with it.
    EXPECT_FALSE(e.m_Invalid);
}

TEST_F(ElementFromCurveTest, MirroredEllipseKeepsItsSense)
{
    // Normal -z: the minor axis lies clockwise of the major one.
    host::Ellipse ellipse(ge::Point3d(0, 0, 0), -kZ, ge::Vector3d(2, 0, 0), 0.5, 0.0, kPi / 2);
    auto arc = convertEllipse(ellipse);
    ASSERT_TRUE(arc);
    // The minor axis is normal x major x 0.5 = (0, -1), so t = pi / 2 must give (0, -1). A
    // conversion that ignored the normal would give (0, 1) and still agree at t = 0, which is why
    // more than the start is compared.
    for (double t : {0.0, 0.7, kPi / 2}) {
        ge::Point3d p;
        ellipse.getPointAtParam(t, p);
        expectNear(arc->evalPoint(t), p.convert2d());
    }
    host::Ellipse flat(ge::Point3d(0, 0, 0), kZ, ge::Vector3d(2, 0, 0), 0.0, 0.0, 1.0);
    EXPECT_EQ(convertEllipse(flat), nullptr);
}

// ---------------------------------------------------------------------------
// Reading through the source link

TEST_F(ElementFromCurveTest, ClosedDrawingArcWritesADiagnosticLine)
{
    CVlcElement e(sources.add(std::make_unique<host::Arc>(ge::Point3d(0, 0, 0), 1.0, 0.5, 0.5)));
    // Start and end angle are both 0.5. The element keeps the type Arc and yet counts as closed,
    // so closedness cannot be read off the type.
    ASSERT_EQ(e.m_Type, ElementType::Arc);
    EXPECT_TRUE(isElementClosed(e));
    EXPECT_TRUE(messages.hasDebug("\n---ARC_WRONG-1--"));
}

TEST_F(ElementFromCurveTest, EvaluationThroughTheSourceCurve)
{
    auto pos = sources.add(std::make_unique<host::Arc>(ge::Point3d(1, 1, 0), 2.0, 0.0, kPi));
    CVlcElement e(pos);
    expectNear(pointAtParam(e, kPi / 2), {1, 3});
    double t = 0;
    ASSERT_TRUE(paramAtPoint(e, {1, 3}, t));
    EXPECT_NEAR(t, kPi / 2, 1e-9);
    expectNear(getMidPoint(e), {1, 3});
    // The bulge is the tangent of a quarter of the sweep: for the half circle tan(pi / 4) = 1.
    EXPECT_NEAR(getArcBulge(e), 1.0, 1e-12);

    // The spline's middle point is half its length along it.
    auto spos = sources.add(sCurve());
    CVlcElement s(spos);
    const host::Curve* sc = host::Curve::cast(sources.object(spos));
    double len = 0, half = 0;
    sc->getDistAtParam(1.0, len);
    // Half the length is turned into a parameter by the host. For a spline this generally differs
    // from the middle of the parameter range, so 0.5 cannot be used here.
    sc->getParamAtDist(len / 2, half);
    ge::Point3d mid;
    sc->getPointAtParam(half, mid);
    expectNear(getMidPoint(s), mid.convert2d());
    // Unlinked, it walks the plane curve: the same point.
    CVlcElement copy(s);
    expectNear(getMidPoint(copy), mid.convert2d(), 1e-6);
}

TEST_F(ElementFromCurveTest, SourceThatIsNoCurve)
{
    auto pointPos = sources.add(std::make_unique<host::PointEntity>(ge::Point3d(0, 0, 0)));
    CVlcElement e(std::vector<ge::Point2d>{{0, 0}, {1, 0}});
    // The element has a good plane line, but the link is set by hand to a point entity. The link
    // takes precedence, and nothing falls back to the plane curve: the middle comes out as (0, 0),
    // not (0.5, 0).
    e.m_Source = pointPos;
    std::deque<ge::Point2d> ends;
    EXPECT_EQ(collectElementEndPoints(e, ends), ResultFailed);
    EXPECT_TRUE(ends.empty());
    EXPECT_FALSE(isElementClosed(e));
    EXPECT_EQ(pointAtParam(e, 0.5), ge::Point2d(0, 0));
    double t = 0;
    EXPECT_FALSE(paramAtPoint(e, {0.5, 0}, t));
    EXPECT_EQ(getMidPoint(e), ge::Point2d(0, 0));
}

// ---------------------------------------------------------------------------
// Curve lengths and the tolerances of a run

TEST_F(ElementFromCurveTest, SourceCurveLengths)
{
    auto line = sources.add(std::make_unique<host::Line>(ge::Point3d(0, 0, 0), ge::Point3d(3, 4, 0)));
    auto circle = sources.add(std::make_unique<host::Circle>(ge::Point3d(0, 0, 0), kZ, 1.0));
    auto point = sources.add(std::make_unique<host::PointEntity>(ge::Point3d(0, 0, 0)));
    EXPECT_DOUBLE_EQ(getSourceCurveLength(*line), 5.0);
    EXPECT_NEAR(getSourceCurveLength(*circle), 2 * kPi, 1e-12);
    // A length of 0 is the answer for a null pointer, for an object that is no curve and for a
    // failed measurement. Of these, the failed measurement is checked to leave a debug line as
    // well.
    EXPECT_EQ(getSourceCurveLength(*point), 0.0);
    EXPECT_EQ(getSourceCurveLength(nullptr), 0.0);
    failures.fail(host::op::kDistAtParam);
    EXPECT_EQ(getSourceCurveLength(*line), 0.0);
    EXPECT_TRUE(messages.hasDebug("\nError Length"));
}

TEST_F(ElementFromCurveTest, DeriveTolerancesFromTheSourceCurves)
{
    sources.add(std::make_unique<host::Line>(ge::Point3d(0, 0, 0), ge::Point3d(100, 0, 0)));
    sources.add(std::make_unique<host::PointEntity>(ge::Point3d(0, 0, 0)));
    // The current settings are set aside for a fresh object and put back at the end. Only EXPECT
    // checks stand in between, because a failing ASSERT would leave the test before the restore.
    auto saved = std::move(m_CurrentSettings);
    m_CurrentSettings = std::make_unique<CSettingsData>();
    ToleranceResult result;
    deriveTolerances(result, sources.list());
    EXPECT_EQ(getToleranceStatus(result), static_cast<std::uint32_t>(ResultOk));
    EXPECT_DOUBLE_EQ(result.MaxLength, 100.0);
    // The longest source curve divided by 1800, here about 0.0556. The point has length 0 and does
    // not affect the maximum.
    EXPECT_DOUBLE_EQ(m_MainFuzz, 100.0 / 1800.0);
    m_CurrentSettings = std::move(saved);
}

// ---------------------------------------------------------------------------
// Division parameters of drawing curves

TEST_F(ElementFromCurveTest, DivisionParamsOfAClosedCurve)
{
    // A circle of length 10, m_DivCurveLength 3: the start and distances 3, 6, 9.
    m_DivCurveLength = 3.0;
    const double r = 10.0 / (2 * kPi);
    auto pos = sources.add(std::make_unique<host::Circle>(ge::Point3d(0, 0, 0), kZ, r));
    // The 42 is there to show that old contents are replaced, not added to.
    std::deque<double> params{42.0};
    getCurveDivisionParams(*pos, params);
    ASSERT_EQ(params.size(), 4u);
    EXPECT_NEAR(params[0], 0.0, 1e-12);
    // On a circle the parameter is the angle, so a distance d becomes d / r: with r about 1.59,
    // distance 3 is about 1.885. The end at distance 10 is missing since it is the start again.
    EXPECT_NEAR(params[1], 3.0 / r, 1e-9);
    EXPECT_NEAR(params[2], 6.0 / r, 1e-9);
    EXPECT_NEAR(params[3], 9.0 / r, 1e-9);
}

TEST_F(ElementFromCurveTest, DivisionParamsOfAnOpenCurve)
{
    m_DivCurveLength = 3.0;
    auto pos = sources.add(std::make_unique<host::Line>(ge::Point3d(0, 0, 0), ge::Point3d(10, 0, 0)));
    std::deque<double> params;
    getCurveDivisionParams(*pos, params);
    // On this line the parameter equals the distance. An open curve lists its end as well, so the
    // last step, from 9 to 10, is shorter than the rest.
    EXPECT_EQ(params, (std::deque<double>{0, 3, 6, 9, 10}));
    // Lengths that cannot be measured: the end parameters only.
    failures.fail(host::op::kDistAtParam);
    getCurveDivisionParams(*pos, params);
    EXPECT_EQ(params, (std::deque<double>{0, 10}));
}

// ---------------------------------------------------------------------------
// Self-intersecting splines

TEST_F(ElementFromCurveTest, LoopSplineIsCutAtItsCrossing)
{
    auto pos = sources.add(loopCurve());
    DrawingCurveList pieces;
    buildSplineElements(*pos, pieces);
    // The crossing is one point but two parameters of the curve. Cutting at both gives the way in,
    // the loop and the way out.
    ASSERT_EQ(pieces.size(), 3u);
    ge::Point3d a, b, c, d;
    pieces[0]->getEndPoint(a);
    pieces[1]->getStartPoint(b);
    pieces[1]->getEndPoint(c);
    pieces[2]->getStartPoint(d);
    // The middle piece is the loop: it starts and ends at the crossing, x = 1.
    EXPECT_NEAR(b.x, 1.0, 1e-6);
    EXPECT_NEAR(b.distanceTo(c), 0.0, 1e-6);
    EXPECT_NEAR(a.distanceTo(b), 0.0, 1e-9);
    EXPECT_NEAR(c.distanceTo(d), 0.0, 1e-9);
    for (const auto& piece : pieces) EXPECT_TRUE(piece->isKindOf(host::Spline::desc()));
}

TEST_F(ElementFromCurveTest, SplineWithoutCrossingStaysWhole)
{
    DrawingCurveList pieces;
    buildSplineElements(*sources.add(sCurve()), pieces);
    buildSplineElements(*sources.add(std::make_unique<host::Line>(ge::Point3d(0, 0, 0), ge::Point3d(1, 0, 0))),
                        pieces);
    // An empty list means that there is nothing to cut and the caller keeps the original curve.
    // The same list goes through the calls, so a piece added by an earlier one would show here as
    // well.
    EXPECT_TRUE(pieces.empty());
    failures.fail(host::op::kSplineData);
    buildSplineElements(*sources.add(loopCurve()), pieces);
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(messages.hasDebug("\n*** Null NURBS! ***"));
}

// When the geometry library cannot compute the crossings, the spline stays
// whole, and the user hears of it (no silent "no crossing").
TEST_F(ElementFromCurveTest, LoopSplineStaysWholeWhenItsCrossingsCannotBeComputed)
{
    DrawingCurveList pieces;
    {
        const ge::seam::ScopedLibraryFailure failing;
        // The result is ResultOk with no pieces, just as for a spline without a crossing. Only the
        // warning checked below tells the two apart.
        EXPECT_EQ(buildSplineElements(*sources.add(loopCurve()), pieces), ResultOk);
    }
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(messages.countWarning(kIntersectionErrorText), 1);
}

// ---------------------------------------------------------------------------
// Splitting through the drawing curve

TEST_F(ElementFromCurveTest, SplineSplitThroughItsDrawingObject)
{
    auto pos = sources.add(sCurve());
    const host::Curve* curve = host::Curve::cast(*pos);
    CVlcElement e(pos);
    ASSERT_EQ(e.m_Type, ElementType::Spline);
    ParamList q{0.3, 0.7};
    ElementList pieces;
    ASSERT_EQ(splitElement(e, q, pieces), ResultOk);
    ASSERT_EQ(pieces.size(), 3u);
    // Piece i runs from cuts[i] to cuts[i + 1], which also checks that the pieces come in order
    // along the curve.
    const double cuts[] = {0.0, 0.3, 0.7, 1.0};
    int i = 0;
    for (const auto& p : pieces) {
        EXPECT_EQ(p->m_Type, ElementType::Spline);
        EXPECT_FALSE(p->m_Source);
        ge::Point3d s, t;
        curve->getPointAtParam(cuts[i], s);
        curve->getPointAtParam(cuts[i + 1], t);
        expectNear(getStartPoint(*p), s.convert2d());
        expectNear(getEndPoint(*p), t.convert2d());
        // Pieces keep the parameters of the original curve: the second one starts at 0.3, not at
        // 0.
        EXPECT_NEAR(getInterval(*p).lowerBound(), cuts[i], 1e-12);
        EXPECT_FALSE(p->m_ParamEntries.empty());
        ++i;
    }
    // The element itself is unchanged.
    EXPECT_TRUE(e.m_Source);
}

TEST_F(ElementFromCurveTest, DrawingCircleSplitAcrossItsSeam)
{
    // The piece from 6.2 round to 2.0 has its middle halfway along it:
    // 6.2 + ((2 pi - 6.2) + 2.0) / 2, less 2 pi, a parameter the drawing
    // circle can evaluate.
    const ge::Point2d c(1, 2);
    const double r = 3.0;
    auto pos = sources.add(std::make_unique<host::Circle>(ge::Point3d(c.x, c.y, 0), kZ, r));
    CVlcElement e(pos);
    ASSERT_EQ(e.m_Type, ElementType::Circle);
    ASSERT_TRUE(e.m_Source);
    // Given out of order on purpose: the pieces still come out ascending, the one starting at 2.0
    // first.
    ParamList q{6.2, 2.0};
    ElementList pieces;
    ASSERT_EQ(splitElement(e, q, pieces), ResultOk);
    // Two cuts give two pieces, so the stretch over the seam stays one arc. The sweeps are 4.2 and
    // 2 pi - 4.2 = 2.083, together a full turn.
    ASSERT_EQ(pieces.size(), 2u);
    auto at = [&](double t) { return ge::Point2d(c.x + r * std::cos(t), c.y + r * std::sin(t)); };
    const CVlcElement& first = *pieces.front();
    const CVlcElement& across = *pieces.back();
    ASSERT_EQ(first.m_Type, ElementType::Arc);
    ASSERT_EQ(across.m_Type, ElementType::Arc);
    EXPECT_FALSE(across.m_Source);
    expectNear(getStartPoint(first), at(2.0));
    expectNear(getEndPoint(first), at(6.2));
    EXPECT_NEAR(first.m_Length, r * 4.2, 1e-9);
    expectNear(getStartPoint(across), at(6.2));
    expectNear(getEndPoint(across), at(2.0));
    EXPECT_NEAR(across.m_Length, r * (2 * kPi - 4.2), 1e-9);
    // In numbers 6.2 + (0.083 + 2.0) / 2 - 6.283 = 0.958, which lies between the seam and the cut
    // at 2.0.
    const double tm = 6.2 + ((2 * kPi - 6.2) + 2.0) * 0.5 - 2 * kPi;
    double t = 0.0;
    ASSERT_TRUE(paramAtPoint(across, at(tm), t));
    // Points are compared instead of parameters, so an answer that differs from tm by a full turn
    // is accepted too.
    expectNear(pointAtParam(across, t), at(tm));
}

TEST_F(ElementFromCurveTest, EllipseThatMakesNoPlaneCurveWarns)
{
    // A flat drawing ellipse (ratio 0) is long enough but makes no elliptical arc.
    CVlcElement e(sources.add(std::make_unique<host::Ellipse>(ge::Point3d(0, 0, 0), kZ, ge::Vector3d(2, 0, 0), 0.0,
                                                               0.0, 1.0)));
    // The input is finite, so the element is not invalid; it merely ends up without a curve.
    EXPECT_FALSE(e.m_Invalid);
    EXPECT_FALSE(hasGeometry(e));
    EXPECT_EQ(e.m_Type, ElementType::Line);
    EXPECT_EQ(messages.countWarning(L"Error 33-456"), 1);
}

TEST_F(ElementFromCurveTest, FailedSplitOfADrawingCurve)
{
    auto pos = sources.add(std::make_unique<host::Arc>(ge::Point3d(0, 0, 0), 1.0, 0.0, kPi));
    CVlcElement e(pos);
    // Set after the element exists, so that the only step to fail is the host's own cutting of the
    // arc.
    failures.fail(host::op::kSplit);
    ParamList q{1.0};
    ElementList pieces;
    EXPECT_EQ(splitElement(e, q, pieces), ResultFailed);
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(messages.hasDebug("\n*** Error: non-splittable object! ***"));
}

TEST_F(ElementFromCurveTest, DrawingArcSplitGivesUnlinkedArcs)
{
    auto pos = sources.add(std::make_unique<host::Arc>(ge::Point3d(0, 0, 0), 1.0, 0.0, kPi));
    CVlcElement e(pos);
    EXPECT_EQ(getSourceCurve(e), *pos);
    ParamList q{1.0, 2.0};
    ElementList pieces;
    ASSERT_EQ(splitElement(e, q, pieces), ResultOk);
    ASSERT_EQ(pieces.size(), 3u);
    for (const auto& p : pieces) {
        EXPECT_EQ(p->m_Type, ElementType::Arc);
        EXPECT_FALSE(p->m_Source);
        // The drawing object still stands for the whole arc. A piece linked to it would be
        // evaluated over the wrong range, so pieces live on their plane curve alone.
        EXPECT_EQ(getSourceCurve(*p), nullptr);
    }
    expectNear(getEndPoint(*pieces.front()), {std::cos(1.0), std::sin(1.0)});
}

// A closed drawing curve is cut at its seam as well, as a plane curve's
// pieces end there: a crossing on the seam then ends two pieces instead of
// lying inside the one the host would join across it.
TEST_F(ElementFromCurveTest, SplitSourceCurveCutsAClosedCurveAtItsSeam)
{
    constexpr double pi = std::numbers::pi;
    auto ellipse = sources.add(std::make_unique<host::Ellipse>(ge::Point3d(0, 0, 0), ge::Vector3d(0, 0, 1),
                                                               ge::Vector3d(4, 0, 0), 0.5, 0.0, 2 * pi));
    DrawingCurveList curves;
    ParamList half{pi};
    ASSERT_EQ(splitSourceCurve(*ellipse, half, curves), ResultOk);
    ASSERT_EQ(curves.size(), 2u);
    // Start and end x of each piece: from (4, 0) at parameter 0 to (-4, 0) at pi, and back. One
    // given parameter is enough for two pieces because the seam supplies the other cut.
    const std::array<std::array<double, 2>, 2> ends = {{{4, -4}, {-4, 4}}};
    for (std::size_t i = 0; i < 2; ++i) {
        ge::Point3d s, e;
        ASSERT_EQ(curves[i]->getStartPoint(s), host::eOk);
        ASSERT_EQ(curves[i]->getEndPoint(e), host::eOk);
        EXPECT_NEAR(s.x, ends[i][0], 1e-9) << i;
        EXPECT_NEAR(e.x, ends[i][1], 1e-9) << i;
        EXPECT_NEAR(s.y, 0.0, 1e-9);
        EXPECT_NEAR(e.y, 0.0, 1e-9);
    }
    // An open curve gains no cut at its start.
    auto arc = sources.add(std::make_unique<host::Arc>(ge::Point3d(0, 0, 0), 2.0, 0.0, pi));
    DrawingCurveList arcs;
    ParamList mid{pi / 2};
    ASSERT_EQ(splitSourceCurve(*arc, mid, arcs), ResultOk);
    EXPECT_EQ(arcs.size(), 2u);
}

TEST_F(ElementFromCurveTest, SplitSourceCurveDropsTheEndParameters)
{
    auto pos = sources.add(std::make_unique<host::Line>(ge::Point3d(0, 0, 0), ge::Point3d(10, 0, 0)));
    DrawingCurveList curves;
    // Cuts at the ends separate nothing and are dropped. What remains is an empty list, which
    // fails like one that was empty from the start; a point entity fails too, as it is no curve.
    ParamList ends{0.0, 10.0};
    EXPECT_EQ(splitSourceCurve(*pos, ends, curves), ResultFailed);
    ParamList empty;
    EXPECT_EQ(splitSourceCurve(*pos, empty, curves), ResultFailed);
    auto point = sources.add(std::make_unique<host::PointEntity>(ge::Point3d(0, 0, 0)));
    ParamList one{1.0};
    EXPECT_EQ(splitSourceCurve(*point, one, curves), ResultFailed);
    // Of the three parameters only 4 lies inside the line, hence two pieces instead of four.
    ParamList q{0.0, 4.0, 10.0};
    ASSERT_EQ(splitSourceCurve(*pos, q, curves), ResultOk);
    EXPECT_EQ(curves.size(), 2u);
}
