#include "host/Curves.h"

#include "host/Failures.h"

#include "ge/Matrix3d.h"
#include "ge/Plane.h"

#include <boost/math/special_functions/ellint_2.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace host;
using std::numbers::pi;

namespace {
// Compares coordinate by coordinate, so a failure shows which axis is off. The tolerance holds for
// each axis, not for the distance between the points.
void expectNear(const ge::Point3d& a, const ge::Point3d& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
} // namespace

TEST(Curves, LineRunsFromZeroToItsLength)
{
    // The direction is (3, 4, 0), so the length is 5. The parameter of a line is the distance from
    // its start, which puts 2.5 at the midpoint (2.5, 4, 3).
    Line line({1, 2, 3}, {4, 6, 3});
    double lo, hi;
    ASSERT_EQ(line.getStartParam(lo), eOk);
    ASSERT_EQ(line.getEndParam(hi), eOk);
    EXPECT_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 5.0);
    ge::Point3d p;
    ASSERT_EQ(line.getPointAtParam(2.5, p), eOk);
    expectNear(p, {2.5, 4, 3});
    double d;
    ASSERT_EQ(line.getDistAtParam(hi, d), eOk);
    EXPECT_DOUBLE_EQ(d, 5.0);
    double t;
    ASSERT_EQ(line.getParamAtPoint({2.5, 4, 3}, t), eOk);
    EXPECT_NEAR(t, 2.5, 1e-12);
    // A point 0.1 off the line is refused, not moved to the nearest point on it. The next check
    // refuses a parameter past the end, 6 against 5.
    EXPECT_EQ(line.getParamAtPoint({2.5, 4.1, 3}, t), eInvalidInput);
    EXPECT_EQ(line.getPointAtParam(6.0, p), eInvalidInput);
    // A line lies in infinitely many planes, so the kind is kLinear and the test asks only that
    // both end points lie on the plane returned.
    ge::Plane plane;
    Planarity kind;
    ASSERT_EQ(line.getPlane(plane, kind), eOk);
    EXPECT_EQ(kind, Planarity::kLinear);
    EXPECT_TRUE(plane.isOn({1, 2, 3}));
    EXPECT_TRUE(plane.isOn({4, 6, 3}));
}

TEST(Curves, ArcEndParameterWrapsAndAnglesUseTheObjectSystem)
{
    // Normal -Z: the object x axis is -X (arbitrary-axis rule), so angle 0 lies at -X.
    Arc arc({0, 0, 0}, {0, 0, -1}, 2.0, 1.5 * pi, 0.5 * pi);
    double lo, hi;
    arc.getStartParam(lo);
    arc.getEndParam(hi);
    // The given end, 0.5 pi, is below the start, so a full turn is added to the end and the start
    // stays as it was. Parameters therefore rise along the arc.
    EXPECT_DOUBLE_EQ(lo, 1.5 * pi);
    EXPECT_DOUBLE_EQ(hi, 2.5 * pi);
    ge::Point3d p;
    // 2 pi is angle 0 after the wrap, so the point is the centre plus radius 2 along the object x
    // axis.
    ASSERT_EQ(arc.getPointAtParam(2 * pi, p), eOk);
    expectNear(p, {-2, 0, 0});
    ASSERT_EQ(arc.getPointAtParam(0.5 * pi + 2 * pi, p), eOk);
    // Object y axis = N x Ax = (0,0,-1) x (-1,0,0) = (0,1,0).
    expectNear(p, {0, 2, 0});
    double len;
    ASSERT_EQ(arc.getDistAtParam(hi, len), eOk);
    EXPECT_NEAR(len, 2.0 * pi, 1e-12);
    double t;
    // Distance pi over radius 2 is an angle of pi/2, and 1.5 pi + pi/2 = 2 pi.
    ASSERT_EQ(arc.getParamAtDist(pi, t), eOk);
    EXPECT_NEAR(t, 2 * pi, 1e-12);
    // This point is at angle 0, which is outside 1.5 pi to 2.5 pi. The answer must be the equal
    // angle inside the arc's own range, 2 pi.
    ASSERT_EQ(arc.getParamAtPoint({-2, 0, 0}, t), eOk);
    EXPECT_NEAR(t, 2 * pi, 1e-9);
    EXPECT_FALSE(arc.isClosed());
}

TEST(Curves, ChangingTheNormalKeepsCentreAndAngles)
{
    Arc arc({1, 2, 3}, {0, 0, 1}, 1.0, 0.25, 1.0);
    // A new normal also turns the object x axis, so the arc's points move in space. The stored
    // centre and angles must not be recalculated to make up for that, hence the exact comparisons.
    arc.setNormal({0, 0, -1});
    EXPECT_EQ(arc.center(), ge::Point3d(1, 2, 3));
    EXPECT_EQ(arc.startAngle(), 0.25);
    EXPECT_EQ(arc.endAngle(), 1.0);
}

TEST(Curves, CircleParametersAndLength)
{
    Circle c({1, 1, 0}, {0, 0, 1}, 3.0);
    double hi;
    c.getEndParam(hi);
    EXPECT_DOUBLE_EQ(hi, 2 * pi);
    double d;
    // Half the parameter range at radius 3 gives a length of 3 pi. The point at pi/2 is the centre
    // (1, 1, 0) plus 3 along Y.
    ASSERT_EQ(c.getDistAtParam(pi, d), eOk);
    EXPECT_NEAR(d, 3 * pi, 1e-12);
    EXPECT_TRUE(c.isClosed());
    ge::Point3d p;
    c.getPointAtParam(pi / 2, p);
    expectNear(p, {1, 4, 0});
}

TEST(Curves, EllipseLengthMatchesTheSeries)
{
    // Quarter of an ellipse a = 2, b = 1: E(e) with e^2 = 3/4, times a; 2.4221120551... (complete: 9.6884482205)
    Ellipse e({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, 0, 2 * pi);
    double len;
    ASSERT_EQ(e.getDistAtParam(2 * pi, len), eOk);
    EXPECT_NEAR(len, 9.688448220547675, 1e-9);
    ge::Point3d p;
    e.getPointAtParam(pi / 2, p);
    expectNear(p, {0, 1, 0});
    double t;
    // Length does not grow evenly with an ellipse's parameter, but by symmetry a quarter of the
    // full length ends exactly at pi/2.
    ASSERT_EQ(e.getParamAtDist(len / 4, t), eOk);
    EXPECT_NEAR(t, pi / 2, 1e-9);
    EXPECT_TRUE(e.isClosed());
    Ellipse half({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, 0, pi);
    EXPECT_FALSE(half.isClosed());
    EXPECT_NEAR(half.startAngle(), 0.0, 1e-15);
}

TEST(Curves, ProjectionByClass)
{
    // With the normal along Z, projecting keeps x and y and sets z to -5.
    const ge::Plane xy(ge::Point3d(0, 0, -5), ge::Vector3d(0, 0, 1));
    const double s = std::sqrt(0.5);
    // A null result class goes with the cases that must be refused: a circle or arc seen edge-on
    // and a line that shrinks to a point.
    struct Case {
        const char* name;
        std::unique_ptr<Curve> curve;
        Status status;
        const ClassDesc* result;
    };
    std::vector<Case> cases;
    cases.push_back({"flat circle", std::make_unique<Circle>(ge::Point3d(1, 1, 2), ge::Vector3d(0, 0, 1), 2.0), eOk,
                     Circle::desc()});
    cases.push_back({"tilted circle", std::make_unique<Circle>(ge::Point3d(0, 0, 2), ge::Vector3d(0, s, s), 2.0),
                     eOk, Ellipse::desc()});
    cases.push_back({"edge-on circle", std::make_unique<Circle>(ge::Point3d(0, 0, 2), ge::Vector3d(1, 0, 0), 2.0),
                     eDegenerateGeometry, nullptr});
    cases.push_back({"tilted arc", std::make_unique<Arc>(ge::Point3d(0, 0, 0), ge::Vector3d(0, s, s), 1.0, 0.0, pi / 2),
                     eOk, Ellipse::desc()});
    cases.push_back({"edge-on arc", std::make_unique<Arc>(ge::Point3d(0, 0, 0), ge::Vector3d(0, 1, 0), 1.0, 0.0, 1.0),
                     eDegenerateGeometry, nullptr});
    cases.push_back({"vertical line", std::make_unique<Line>(ge::Point3d(1, 1, 0), ge::Point3d(1, 1, 7)),
                     eDegenerateGeometry, nullptr});
    cases.push_back({"sloped line", std::make_unique<Line>(ge::Point3d(0, 0, 0), ge::Point3d(3, 4, 7)), eOk,
                     Line::desc()});
    for (auto& c : cases) {
        std::unique_ptr<Curve> out;
        EXPECT_EQ(c.curve->getOrthoProjectedCurve(xy, out), c.status) << c.name;
        // A refused projection must also leave the out pointer empty.
        if (c.status != eOk) {
            EXPECT_FALSE(out) << c.name;
            continue;
        }
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->isA(), c.result) << c.name;
        // Every point of the projection is the projection of the curve's point at the same parameter.
        double lo, hi;
        c.curve->getStartParam(lo);
        c.curve->getEndParam(hi);
        // A line's parameter is its length, and projecting shortens it: from sqrt(74) to 5 for the
        // sloped line. Equal parameters then no longer mean matching points, so lines stop after
        // the class check.
        if (c.result == Line::desc()) continue;
        for (double t : {lo, 0.5 * (lo + hi), hi}) {
            ge::Point3d p, q;
            c.curve->getPointAtParam(t, p);
            // The projected curve may start at another parameter than the source, so the offset
            // from the source's start is added to the result's own start.
            ASSERT_EQ(out->getPointAtParam(t - lo + [&] { double x; out->getStartParam(x); return x; }(), q), eOk)
                << c.name;
            expectNear(q, {p.x, p.y, -5}, 1e-9);
        }
    }
    ScopedFailures f;
    // Without a call number the rule hits every call, so the flat circle that was projected in the
    // loop now fails.
    f.fail(op::kProjection);
    std::unique_ptr<Curve> out;
    EXPECT_EQ(cases[0].curve->getOrthoProjectedCurve(xy, out), eFailed);
}

TEST(Curves, TiltedCircleBecomesEllipseWithTheCosineRatio)
{
    const double a = pi / 3; // 60 degrees tilt: ratio cos 60 = 0.5
    // The normal leans in the YZ plane, so the radius along X keeps its length of 2 while the one
    // across it shrinks to 2 * 0.5 = 1.
    Circle c({0, 0, 0}, {0, std::sin(a), std::cos(a)}, 2.0);
    std::unique_ptr<Curve> out;
    ASSERT_EQ(c.getOrthoProjectedCurve(ge::Plane(), out), eOk);
    auto* e = Ellipse::cast(out.get());
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->majorRadius(), 2.0, 1e-12);
    EXPECT_NEAR(e->radiusRatio(), 0.5, 1e-12);
    // The major axis may point along +X or -X, so only its size is compared.
    EXPECT_NEAR(std::fabs(e->majorAxis().x), 2.0, 1e-12);
}

TEST(Curves, SplittingKeepsGeometry)
{
    Arc arc({0, 0, 0}, 1.0, 0.0, pi);
    std::vector<std::unique_ptr<Curve>> pieces;
    // Only pi/2 cuts the arc: 0.0 is its start and 5.0 is past its end at pi. Such values are
    // skipped without an error, which leaves two pieces.
    ASSERT_EQ(arc.getSplitCurves({pi / 2, 0.0, 5.0}, pieces), eOk);
    ASSERT_EQ(pieces.size(), 2u);
    auto* a = Arc::cast(pieces[0].get());
    auto* b = Arc::cast(pieces[1].get());
    ASSERT_TRUE(a && b);
    EXPECT_DOUBLE_EQ(a->endAngle(), pi / 2);
    EXPECT_DOUBLE_EQ(b->startAngle(), pi / 2);

    Circle circle({0, 0, 0}, {0, 0, 1}, 1.0);
    pieces.clear();
    // On a closed curve two cuts give two pieces, not three. The first runs from 1 to 3 and has
    // length 2, the second goes on through the circle's start back to 1.
    ASSERT_EQ(circle.getSplitCurves({1.0, 3.0}, pieces), eOk);
    ASSERT_EQ(pieces.size(), 2u);
    double len0, len1, hi0, hi1;
    pieces[0]->getEndParam(hi0);
    pieces[1]->getEndParam(hi1);
    pieces[0]->getDistAtParam(hi0, len0);
    pieces[1]->getDistAtParam(hi1, len1);
    EXPECT_NEAR(len0, 2.0, 1e-12);
    EXPECT_NEAR(len1, 2 * pi - 2.0, 1e-12);

    Line line({0, 0, 0}, {4, 0, 0});
    pieces.clear();
    // The parameters come in falling order, yet the pieces must follow the line: 0 to 1, 1 to 3
    // and 3 to 4.
    ASSERT_EQ(line.getSplitCurves({3.0, 1.0}, pieces), eOk);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(Line::cast(pieces[1].get())->startPoint(), ge::Point3d(1, 0, 0));
    EXPECT_EQ(Line::cast(pieces[1].get())->endPoint(), ge::Point3d(3, 0, 0));

    ScopedFailures f;
    f.fail(op::kSplit);
    pieces.clear();
    EXPECT_EQ(line.getSplitCurves({1.0}, pieces), eFailed);
    EXPECT_TRUE(pieces.empty());
}

TEST(Curves, TransformsCarryArcsAndRefuseNonUniformScale)
{
    // Mirror in the YZ plane: the arc's normal turns to -Z and its points follow.
    Arc arc({1, 0, 0}, 1.0, 0.0, pi / 2);
    ge::Matrix3d mirror = ge::Matrix3d::scaling(ge::Scale3d(-1, 1, 1));
    ge::Point3d before;
    arc.getPointAtParam(pi / 4, before);
    ASSERT_EQ(arc.transformBy(mirror), eOk);
    EXPECT_NEAR(arc.normal().z, -1.0, 1e-12);
    ge::Point3d s, e;
    arc.getStartPoint(s);
    arc.getEndPoint(e);
    // The arc started at (2, 0, 0) and ended at (1, 1, 0). Negating x gives these points, and
    // start and end keep their roles although the normal flipped.
    expectNear(s, {-2, 0, 0});
    expectNear(e, {-1, 1, 0});
    Circle c({0, 0, 0}, {0, 0, 1}, 1.0);
    // Stretching X alone would make the circle an ellipse, which a Circle cannot hold, so the
    // transform is refused.
    EXPECT_EQ(c.transformBy(ge::Matrix3d::scaling(ge::Scale3d(2, 1, 1))), eNotApplicable);
    ScopedFailures f;
    f.fail(op::kTransform);
    EXPECT_EQ(c.transformBy(ge::Matrix3d()), eFailed);
}

TEST(Curves, EllipseUnderAffineMapStaysOnTheMappedPoints)
{
    Ellipse e({1, 2, 0}, {0, 0, 1}, {3, 0, 0}, 0.5, 0.3, 2.0);
    // A non-uniform scale combined with a turn about Z, which an ellipse accepts where a circle
    // refuses. The end points are read first because transformBy changes the ellipse in place.
    ge::Matrix3d m = ge::Matrix3d::scaling(ge::Scale3d(2, 0.5, 1));
    m.preMultBy(ge::Matrix3d::rotation(0.7, ge::Vector3d::kZAxis));
    ge::Point3d s0, e0;
    e.getStartPoint(s0);
    e.getEndPoint(e0);
    ASSERT_EQ(e.transformBy(m), eOk);
    ge::Point3d s1, e1;
    e.getStartPoint(s1);
    e.getEndPoint(e1);
    expectNear(s1, m * s0);
    expectNear(e1, m * e0);
}

TEST(Curves, DistAtParamCanBeMadeToFail)
{
    Line line({0, 0, 0}, {1, 0, 0});
    ScopedFailures f;
    f.fail(op::kDistAtParam);
    double d;
    EXPECT_EQ(line.getDistAtParam(1.0, d), eFailed);
}

namespace {
// Length of the ellipse centre + cos t major + sin t minor (|minor| = ratio
// |major|) from t0 to t, by the incomplete elliptic integral of the second kind:
// |major| * (E(pi/2 - t0, k) - E(pi/2 - t, k)) with k^2 = 1 - ratio^2.
double ellipseArcLength(double major, double ratio, double t0, double t)
{
    // The speed at t is |major| * sqrt(1 - k^2 cos^2 t). The integral is defined with a sine,
    // hence the angles pi/2 - t below. The ratio must not exceed 1, or the root has no real value;
    // a ratio of 0.5 gives k^2 = 0.75.
    const double k = std::sqrt(1 - ratio * ratio);
    return major * (boost::math::ellint_2(k, pi / 2 - t0) - boost::math::ellint_2(k, pi / 2 - t));
}
} // namespace

TEST(Curves, EllipseLengthsMatchTheEllipticIntegral)
{
    struct Case {
        double start, end; // the end may lie below the start (the sweep runs on past 2 pi)
    };
    const ge::Vector3d normal = ge::Vector3d(1, 1, 1) / std::sqrt(3.0);
    // Perpendicular to the normal, since 1 - 1 + 0 = 0, and 4 long, which is the major radius
    // passed to ellipseArcLength below.
    const ge::Vector3d major = ge::Vector3d(1, -1, 0) * (4 / std::sqrt(2.0));
    // The second case ends below its start, so it runs from 5 to 1 + 2 pi. The reference length
    // uses the range read back from the ellipse, not the raw case values.
    for (const Case c : {Case{0.5, 5.5}, Case{5.0, 1.0}, Case{0.0, 2 * pi}}) {
        Ellipse e({1, -2, 3}, normal, major, 0.3, c.start, c.end);
        double lo, hi;
        e.getStartParam(lo);
        e.getEndParam(hi);
        const double total = ellipseArcLength(4, 0.3, lo, hi);
        for (int i = 0; i <= 10; ++i) {
            const double t = lo + (hi - lo) * i / 10;
            double d;
            ASSERT_EQ(e.getDistAtParam(t, d), eOk);
            EXPECT_NEAR(d, ellipseArcLength(4, 0.3, lo, t), 1e-9 * total) << c.start << " " << t;
        }
        for (int i = 1; i < 10; ++i) {
            // Runs from about 0.13 to 0.89 of the sweep, so the inverse is tried inside the range
            // and away from the tenths used above.
            const double t = lo + (hi - lo) * (i + 0.37) / 10.5;
            double found;
            ASSERT_EQ(e.getParamAtDist(ellipseArcLength(4, 0.3, lo, t), found), eOk);
            EXPECT_NEAR(found, t, 1e-9) << c.start << " " << t;
        }
    }
}

TEST(Curves, ChangedEllipseAnswersForItsNewShape)
{
    Ellipse e({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, 0, pi);
    double d, t;
    ASSERT_EQ(e.getDistAtParam(pi, d), eOk);
    ASSERT_NEAR(d, ellipseArcLength(2, 0.5, 0, pi), 1e-9);
    ASSERT_EQ(e.getParamAtDist(1.0, t), eOk);
    // Length and inverse were both asked for before this change, so anything the ellipse kept from
    // its old shape would show up as a wrong answer below.
    e.set({0, 0, 0}, {0, 0, 1}, {5, 0, 0}, 0.2, 0, pi);
    ASSERT_EQ(e.getDistAtParam(pi, d), eOk);
    EXPECT_NEAR(d, ellipseArcLength(5, 0.2, 0, pi), 1e-9 * d);
    ASSERT_EQ(e.getParamAtDist(ellipseArcLength(5, 0.2, 0, 2.5), t), eOk);
    EXPECT_NEAR(t, 2.5, 1e-9);
    // A uniform scale by 2 takes the major radius from 5 to 10 and leaves the ratio at 0.2.
    ASSERT_EQ(e.transformBy(ge::Matrix3d::scaling(2.0)), eOk);
    ASSERT_EQ(e.getDistAtParam(pi, d), eOk);
    EXPECT_NEAR(d, ellipseArcLength(10, 0.2, 0, pi), 1e-9 * d);
}

namespace {
// Restores the process default tolerance when a test has changed it.
struct DefaultTolGuard {
    ge::Tol saved = ge::defaultTol();
    ~DefaultTolGuard() { ge::defaultTol() = saved; }
};
} // namespace

// Lines moved one after another: the same matrix and normal in a row, then
// a new matrix, a new normal, a fold and a changed default tolerance. Each
// line's normal must be what the frame rule gives for its own inputs (a
// circle of that normal under the same matrix computes it afresh), bit for
// bit, and near the normal mapped by hand.
TEST(Curves, LineNormalsUnderRepeatedTransformsMatchAFreshFrame)
{
    DefaultTolGuard guard;
    const ge::Matrix3d rotX = ge::Matrix3d::rotation(pi / 2, ge::Vector3d::kXAxis);
    const ge::Matrix3d rotY = ge::Matrix3d::rotation(0.3, ge::Vector3d::kYAxis, {1, 2, 3});
    const ge::Matrix3d scaled = ge::Matrix3d::scaling(2.5);
    const ge::Matrix3d mirror = ge::Matrix3d::scaling(ge::Scale3d(-1, 1, 1));
    const ge::Matrix3d fold = ge::Matrix3d::scaling(ge::Scale3d(1, 0, 1)); // flattens the x-y plane onto x
    const ge::Vector3d z{0, 0, 1}, tilted{0.6, 0, 0.8}, tiny{1e-13, 0, 0};
    // A normal shorter than the tolerance takes the world axes as its frame.
    struct Step {
        const char* name;
        const ge::Matrix3d* m;
        ge::Vector3d normal;
        double equalVector; // the default tolerance's during the step
        bool moves;         // false: the line keeps its normal
        ge::Vector3d expected; // by hand, when it moves
    };
    const Step steps[] = {
        {"rotation", &rotX, z, 1e-12, true, {0, -1, 0}},
        {"same again", &rotX, z, 1e-12, true, {0, -1, 0}},
        {"new matrix", &rotY, z, 1e-12, true, {std::sin(0.3), 0, std::cos(0.3)}},
        {"new normal", &rotY, tilted, 1e-12, true, {0.6 * std::cos(0.3) + 0.8 * std::sin(0.3), 0, -0.6 * std::sin(0.3) + 0.8 * std::cos(0.3)}},
        {"scaling", &scaled, tilted, 1e-12, true, tilted},
        {"mirror", &mirror, z, 1e-12, true, {0, 0, -1}},
        {"fold", &fold, z, 1e-12, false, {}},
        {"fold again", &fold, z, 1e-12, false, {}},
        {"tiny normal", &rotX, tiny, 1e-12, true, {0, -1, 0}},
        {"tiny normal, finer tolerance", &rotX, tiny, 1e-14, true, {1, 0, 0}},
        {"tiny normal, tolerance back", &rotX, tiny, 1e-12, true, {0, -1, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ge::defaultTol().setEqualVector(s.equalVector);
        Line line({1, 2, 3}, {4, 6, 3});
        line.setNormal(s.normal);
        ASSERT_EQ(line.transformBy(*s.m), eOk);
        const ge::Vector3d got = line.normal();
        if (!s.moves) {
            EXPECT_EQ(got, s.normal);
            continue;
        }
        EXPECT_NEAR(got.x, s.expected.x, 1e-12);
        EXPECT_NEAR(got.y, s.expected.y, 1e-12);
        EXPECT_NEAR(got.z, s.expected.z, 1e-12);
        Circle fresh({0, 0, 0}, s.normal, 1.0);
        ASSERT_EQ(fresh.transformBy(*s.m), eOk);
        EXPECT_EQ(got.x, fresh.normal().x);
        EXPECT_EQ(got.y, fresh.normal().y);
        EXPECT_EQ(got.z, fresh.normal().z);
    }
}
