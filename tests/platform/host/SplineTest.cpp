/*
 * Checks splines given by control points, knots and weights: points, NURBS data, splitting,
 * planarity, projection and, in the larger part, arc length in both directions. Lengths are
 * compared with curves that have an exact answer: a quadratic Bezier with a closed form, a
 * straight line run at uneven speed and a circle made of rational arcs. Later tests change, copy,
 * project or reopen a spline after measuring it and expect answers for its present shape. The last
 * one queries a single constant spline from several threads at once.
 */
#include "host/Curves.h"

#include "host/Failures.h"
#include "host/SymbolTables.h"

#include "ge/Matrix3d.h"
#include "ge/Plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace host;

namespace {
// A quarter circle of radius 1 as a rational quadratic: weights 1, sqrt(1/2), 1.
Spline quarterCircle(double z = 0.0)
{
    // The middle control point is the corner where the end tangents meet, and its weight is the
    // cosine of half the arc's angle, cos(45 degrees) = sqrt(1/2); another weight would give a
    // different conic. Three points of degree 2 need 3 + 2 + 1 = 6 knots.
    return Spline(2, {{1, 0, z}, {1, 1, z}, {0, 1, z}}, {0, 0, 0, 1, 1, 1}, {1, std::sqrt(0.5), 1});
}
} // namespace

TEST(Spline, RationalQuarterCircleLiesOnTheCircle)
{
    const Spline s = quarterCircle();
    double lo, hi;
    ASSERT_EQ(s.getStartParam(lo), eOk);
    ASSERT_EQ(s.getEndParam(hi), eOk);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
        ge::Point3d p;
        ASSERT_EQ(s.getPointAtParam(t, p), eOk);
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-14) << t;
    }
    double len;
    ASSERT_EQ(s.getDistAtParam(1.0, len), eOk);
    EXPECT_NEAR(len, M_PI / 2, 1e-10);
}

TEST(Spline, ParametersAreTheKnotValues)
{
    // Each end knot is repeated degree + 1 = 4 times, so the curve is one Bezier span that starts
    // and ends at its outer control points. Parameter 4.5 is u = (4.5 - 2) / 5 = 1/2.
    Spline s(3, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}, {2, 2, 2, 2, 7, 7, 7, 7});
    double lo, hi;
    s.getStartParam(lo);
    s.getEndParam(hi);
    EXPECT_EQ(lo, 2.0);
    EXPECT_EQ(hi, 7.0);
    ge::Point3d mid;
    s.getPointAtParam(4.5, mid);
    // Bezier at u = 1/2: (P0 + 3 P1 + 3 P2 + P3) / 8.
    EXPECT_NEAR(mid.x, 2.0, 1e-14);
    EXPECT_NEAR(mid.y, 1.5, 1e-14);
}

TEST(Spline, NurbsDataAndItsFailure)
{
    const Spline s = quarterCircle();
    int degree;
    bool rational, closed, periodic;
    std::vector<ge::Point3d> ctrl;
    std::vector<double> knots, weights;
    double tc, tk;
    ASSERT_EQ(s.getNurbsData(degree, rational, closed, periodic, ctrl, knots, weights, tc, tk), eOk);
    EXPECT_EQ(degree, 2);
    EXPECT_TRUE(rational);
    EXPECT_FALSE(closed);
    EXPECT_EQ(ctrl.size(), 3u);
    EXPECT_EQ(weights.size(), 3u);
    ScopedFailures f;
    f.fail(op::kSplineData);
    EXPECT_EQ(s.getNurbsData(degree, rational, closed, periodic, ctrl, knots, weights, tc, tk), eFailed);
    Spline empty;
    f.fail(op::kSplineData, 99);
    // An empty spline has no data to hand out and answers with a code of its own.
    EXPECT_EQ(empty.getNurbsData(degree, rational, closed, periodic, ctrl, knots, weights, tc, tk),
              eDegenerateGeometry);
}

TEST(Spline, SplitPiecesKeepTheCurveAndItsParameters)
{
    const Spline s(3, {{0, 0, 0}, {1, 3, 0}, {2, -1, 0}, {4, 2, 0}, {5, 0, 0}}, {0, 0, 0, 0, 1, 2, 2, 2, 2},
                   {1, 2, 1, 0.5, 1});
    std::vector<std::unique_ptr<Curve>> pieces;
    // On an open curve two cuts give three pieces. The middle one contains the inner knot at 1,
    // and the uneven weights make the check cover the rational form too.
    ASSERT_EQ(s.getSplitCurves({0.5, 1.5}, pieces), eOk);
    ASSERT_EQ(pieces.size(), 3u);
    const double ranges[3][2] = {{0, 0.5}, {0.5, 1.5}, {1.5, 2}};
    for (int i = 0; i < 3; ++i) {
        double lo, hi;
        pieces[i]->getStartParam(lo);
        pieces[i]->getEndParam(hi);
        EXPECT_DOUBLE_EQ(lo, ranges[i][0]);
        EXPECT_DOUBLE_EQ(hi, ranges[i][1]);
        for (double t : {lo, 0.5 * (lo + hi), hi}) {
            ge::Point3d a, b;
            // The same t serves the whole curve and the piece, since a piece keeps the parameter
            // range it was cut from.
            s.getPointAtParam(t, a);
            pieces[i]->getPointAtParam(t, b);
            EXPECT_NEAR(a.distanceTo(b), 0.0, 1e-12) << i << " " << t;
        }
    }
}

TEST(Spline, ClosedSplineSplitsAcrossItsSeam)
{
    // A closed clamped cubic (first and last control points equal).
    const Spline s(3, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, {0, 0, 0, 0, 1, 2, 2, 2, 2});
    ASSERT_TRUE(s.isClosed());
    std::vector<std::unique_ptr<Curve>> pieces;
    // The first piece runs from 0.5 to 1.5; the second starts at 1.5, passes the seam, where 2
    // meets 0, and ends at 0.5.
    ASSERT_EQ(s.getSplitCurves({0.5, 1.5}, pieces), eOk);
    ASSERT_EQ(pieces.size(), 2u);
    ge::Point3d a, b, p1, p2;
    s.getPointAtParam(1.5, a);
    s.getPointAtParam(0.5, b);
    pieces[1]->getStartPoint(p1);
    pieces[1]->getEndPoint(p2);
    EXPECT_NEAR(p1.distanceTo(a), 0, 1e-12);
    EXPECT_NEAR(p2.distanceTo(b), 0, 1e-12);
    // The seam point lies inside the second piece.
    double len0, len1, lenAll, hi0, hi1, hi;
    pieces[0]->getEndParam(hi0);
    pieces[1]->getEndParam(hi1);
    s.getEndParam(hi);
    pieces[0]->getDistAtParam(hi0, len0);
    pieces[1]->getDistAtParam(hi1, len1);
    s.getDistAtParam(hi, lenAll);
    EXPECT_NEAR(len0 + len1, lenAll, 1e-9);
}

TEST(Spline, PlanarityOfControlPoints)
{
    struct Case {
        std::vector<ge::Point3d> pts;
        Planarity expected;
    };
    const std::vector<Case> cases = {
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, Planarity::kLinear},
        {{{0, 0, 5}, {1, 2, 5}, {2, -1, 5}, {3, 0, 5}}, Planarity::kPlanar},
        {{{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 0, 0}}, Planarity::kNonPlanar},
    };
    for (const auto& c : cases) {
        // The control points can decide this: the curve stays within their convex hull, so it lies
        // in any plane or line that holds them all.
        Spline s(3, c.pts, {0, 0, 0, 0, 1, 1, 1, 1});
        ge::Plane plane;
        Planarity kind;
        ASSERT_EQ(s.getPlane(plane, kind), eOk);
        EXPECT_EQ(kind, c.expected);
        // A plane is checked only when one exists; for collinear points it still has to contain
        // the line.
        if (kind != Planarity::kNonPlanar) {
            for (const auto& p : c.pts) EXPECT_TRUE(plane.isOn(p, ge::Tol(1e-9, 1e-9)));
        }
    }
}

TEST(Spline, ProjectedThroughItsControlPoints)
{
    // Seen from above this is the quarter circle, with heights 3, 0 and -2 added. A parallel
    // projection can be applied to the control points alone, with weights and knots kept, so the
    // result must again lie on the unit circle.
    Spline s(2, {{1, 0, 3}, {1, 1, 0}, {0, 1, -2}}, {0, 0, 0, 1, 1, 1}, {1, std::sqrt(0.5), 1});
    std::unique_ptr<Curve> out;
    ASSERT_EQ(s.getOrthoProjectedCurve(ge::Plane(), out), eOk);
    auto* p = Spline::cast(out.get());
    ASSERT_TRUE(p);
    for (double t : {0.0, 0.3, 0.8}) {
        ge::Point3d a;
        p->getPointAtParam(t, a);
        EXPECT_NEAR(a.z, 0.0, 1e-15);
        EXPECT_NEAR(std::hypot(a.x, a.y), 1.0, 1e-14);
    }
    EntityList pieces;
    EXPECT_EQ(s.explode(pieces), eNotApplicable);
}

// ---------------------------------------------------------------- lengths

namespace {

// Length of the quadratic Bezier p0 p1 p2 from u = 0 to u, in closed form:
// |B'(u)| = sqrt(A u^2 + B u + C) with a = p1 - p0, b = p0 - 2 p1 + p2,
// A = 4 b.b, B = 8 a.b, C = 4 a.a.
double bezier2Length(const ge::Point3d& p0, const ge::Point3d& p1, const ge::Point3d& p2, double u)
{
    const ge::Vector3d a = p1 - p0, b = (p0 - p1) + (p2 - p1);
    const double A = 4 * b.dotProduct(b), B = 8 * a.dotProduct(b), C = 4 * a.dotProduct(a);
    // F is an antiderivative of the speed, so the length is a difference of two values. It divides
    // by A, so p0 - 2 p1 + p2 must not be zero, as it would be for evenly spaced collinear points.
    auto F = [&](double x) {
        const double q = std::sqrt(A * x * x + B * x + C);
        return (2 * A * x + B) * q / (4 * A) +
               (4 * A * C - B * B) / (8 * A * std::sqrt(A)) * std::log(2 * std::sqrt(A) * q + 2 * A * x + B);
    };
    return F(u) - F(0);
}

// A circle of radius r about the origin as n rational quadratic arcs (one
// knot span each, knots 0, 1, ..., n): the length from the start is r times
// the angle of the point.
Spline circleOfArcs(int n, double r)
{
    // Each arc spans the angle step, and n must be at least 3: for n = 2 the weight is cos(90
    // degrees), zero but for rounding, and r / w is of no use.
    const double step = 2 * M_PI / n, w = std::cos(step / 2);
    std::vector<ge::Point3d> ctrl;
    std::vector<double> weights, knots = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const double a = i * step;
        ctrl.push_back({r * std::cos(a), r * std::sin(a), 0});
        weights.push_back(1);
        // The middle point lies where the tangents at the arc's ends meet, at distance r / w from
        // the centre; for n = 4 that is about 1.414 r.
        ctrl.push_back({r / w * std::cos(a + step / 2), r / w * std::sin(a + step / 2), 0});
        weights.push_back(w);
        if (i > 0) {
            // An inner knot appears twice, as often as the degree, so the curve passes through the
            // joint between two arcs. This makes 2n + 1 points and 2n + 4 knots in all.
            knots.push_back(i);
            knots.push_back(i);
        }
    }
    ctrl.push_back(ctrl.front());
    weights.push_back(1);
    knots.insert(knots.end(), {double(n), double(n), double(n)});
    return Spline(2, ctrl, knots, weights);
}

double angleFromStart(const ge::Point3d& p)
{
    double a = std::atan2(p.y, p.x);
    // atan2 answers from -pi to pi, so the lower half is moved up by a full turn. The end of a
    // whole circle reads as about 0 and not 2 pi, which is why callers leave that point out.
    if (a < 0) a += 2 * M_PI;
    return a;
}

// Collinear cubic with uneven speed: x(u) = 3u(1-u)^2 + 6u^2(1-u) + 10u^3
// rises monotonically, so the length from the start is x itself.
Spline unevenStraightCubic(const ge::Vector3d& dir = {1, 0, 0}, double scale = 1.0)
{
    std::vector<ge::Point3d> ctrl;
    // With dir of length 1 the line starts at the origin and is 10 * scale long.
    for (double x : {0.0, 1.0, 2.0, 10.0}) ctrl.push_back(ge::Point3d::kOrigin + dir * (x * scale));
    return Spline(3, ctrl, {0, 0, 0, 0, 1, 1, 1, 1});
}

// At u = 0.5 this is 0.375 + 0.75 + 1.25 = 2.375, far from the middle at 5, so taking the
// parameter as proportional to the distance would fail.
double unevenX(double u) { return 3 * u * (1 - u) * (1 - u) + 6 * u * u * (1 - u) + 10 * u * u * u; }

} // namespace

TEST(SplineLength, QuadraticBezierMatchesTheClosedForm)
{
    const ge::Point3d p0{0, 0, 0}, p1{1, 2, 0.5}, p2{3, 0, -1};
    // The same curve on the knot range 2 .. 5: u = (t - 2) / 3.
    const Spline s(2, {p0, p1, p2}, {2, 2, 2, 5, 5, 5});
    const double total = bezier2Length(p0, p1, p2, 1.0);
    for (double u : {0.0, 0.05, 0.3, 0.5, 0.77, 1.0}) {
        double d;
        // Stretching the knot range changes the speed but not the length, so the closed form in u
        // still holds; u = 0.5 is t = 3.5.
        ASSERT_EQ(s.getDistAtParam(2 + 3 * u, d), eOk);
        EXPECT_NEAR(d, bezier2Length(p0, p1, p2, u), 1e-9 * total) << u;
    }
    for (double u : {0.01, 0.25, 0.5, 0.9, 0.999}) {
        double t;
        ASSERT_EQ(s.getParamAtDist(bezier2Length(p0, p1, p2, u), t), eOk);
        EXPECT_NEAR(t, 2 + 3 * u, 1e-9) << u;
    }
}

TEST(SplineLength, UnevenSpeedAlongAStraightLine)
{
    const ge::Vector3d dir = ge::Vector3d(1, 2, 2) / 3.0;
    const Spline s = unevenStraightCubic(dir, 2.0);
    double total;
    ASSERT_EQ(s.getDistAtParam(1.0, total), eOk);
    EXPECT_NEAR(total, 20.0, 1e-9 * 20);
    for (double u : {0.1, 0.5, 0.8}) {
        double d;
        ASSERT_EQ(s.getDistAtParam(u, d), eOk);
        EXPECT_NEAR(d, 2 * unevenX(u), 1e-9 * 20) << u;
    }
    for (double d : {0.0, 0.5, 7.0, 13.25, 19.9, 20.0}) {
        double t;
        ASSERT_EQ(s.getParamAtDist(d, t), eOk) << d;
        ge::Point3d p;
        ASSERT_EQ(s.getPointAtParam(t, p), eOk);
        EXPECT_NEAR(p.asVector().length(), d, 1e-9 * 20) << d;
    }
    double t;
    EXPECT_EQ(s.getParamAtDist(20.5, t), eInvalidInput);
    EXPECT_EQ(s.getParamAtDist(-0.5, t), eInvalidInput);
}

TEST(SplineLength, ManySpansFollowTheCircle)
{
    const double r = 3.0;
    const Spline s = circleOfArcs(50, r); // 101 control points
    ASSERT_EQ(s.numControlPoints(), 101);
    double total;
    ASSERT_EQ(s.getDistAtParam(50.0, total), eOk);
    EXPECT_NEAR(total, 2 * M_PI * r, 1e-9 * total);
    for (double t : {0.0, 0.37, 1.0, 12.5, 24.99, 33.3, 49.7}) {
        ge::Point3d p;
        ASSERT_EQ(s.getPointAtParam(t, p), eOk);
        double d;
        ASSERT_EQ(s.getDistAtParam(t, d), eOk);
        EXPECT_NEAR(d, r * angleFromStart(p), 1e-9 * total) << t;
    }
    // Many queries along the curve, in and out of order.
    for (int k = 1; k < 60; ++k) {
        // 37 and 60 have no common factor, so k = 1 .. 59 visits each inner sixtieth of the length
        // once, in jumps: 37, 14, 51, 28 and so on.
        const double d = total * ((k * 37) % 60) / 60.0;
        if (d == 0) continue;
        double t;
        ASSERT_EQ(s.getParamAtDist(d, t), eOk) << d;
        ge::Point3d p;
        ASSERT_EQ(s.getPointAtParam(t, p), eOk);
        EXPECT_NEAR(r * angleFromStart(p), d, 1e-9 * total) << d;
    }
}

// ---------------------------------------------------------------- the length cache

TEST(SplineLength, ChangedDataAnswersForTheNewShape)
{
    Spline s = unevenStraightCubic();
    double t0, d0;
    ASSERT_EQ(s.getParamAtDist(5.0, t0), eOk);
    ASSERT_EQ(s.getDistAtParam(1.0, d0), eOk);
    ASSERT_NEAR(d0, 10.0, 1e-9);
    // Twice as long, same parameters: distance 5 now lies at x(u) = 2.5.
    ASSERT_EQ(s.setNurbsData(3, false, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {20, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, {}),
              eOk);
    double d1, t1;
    ASSERT_EQ(s.getDistAtParam(1.0, d1), eOk);
    EXPECT_NEAR(d1, 20.0, 1e-9 * 20);
    // The old curve was only 10 long, so a length kept from it would refuse this distance.
    ASSERT_EQ(s.getParamAtDist(15.0, t1), eOk); // beyond the old length
    ge::Point3d p;
    ASSERT_EQ(s.getParamAtDist(5.0, t1), eOk);
    s.getPointAtParam(t1, p);
    EXPECT_NEAR(p.x, 5.0, 1e-9 * 20);
    EXPECT_NEAR(unevenX(t1), 2.5, 1e-9 * 20);
    // Refused data leaves the shape (and its answers) as they were.
    ASSERT_EQ(s.setNurbsData(3, false, {{0, 0, 0}}, {0, 1}, {}), eInvalidInput);
    ASSERT_EQ(s.getDistAtParam(1.0, d1), eOk);
    EXPECT_NEAR(d1, 20.0, 1e-9 * 20);
}

TEST(SplineLength, TransformedSplineAnswersForTheNewShape)
{
    Spline s = unevenStraightCubic();
    double d, t;
    ASSERT_EQ(s.getDistAtParam(1.0, d), eOk);
    ASSERT_EQ(s.getParamAtDist(4.0, t), eOk);
    ASSERT_EQ(s.transformBy(ge::Matrix3d::scaling(3.0)), eOk);
    ASSERT_EQ(s.getDistAtParam(1.0, d), eOk);
    EXPECT_NEAR(d, 30.0, 1e-9 * 30);
    // Distance 12 on the tripled line belongs to the point that lay at 4 before.
    ASSERT_EQ(s.getParamAtDist(12.0, t), eOk);
    EXPECT_NEAR(3 * unevenX(t), 12.0, 1e-9 * 30);
}

TEST(SplineLength, CopiesAndProjectionsMeasureTheirOwnShape)
{
    // Along (1, 0, 1): seen from above, 1 / sqrt 2 of its length.
    Spline s = unevenStraightCubic(ge::Vector3d(1, 0, 1) / std::sqrt(2.0));
    double d;
    ASSERT_EQ(s.getDistAtParam(1.0, d), eOk);
    ASSERT_NEAR(d, 10.0, 1e-9 * 10);
    std::unique_ptr<Curve> flat;
    ASSERT_EQ(s.getOrthoProjectedCurve(ge::Plane(), flat), eOk);
    ASSERT_EQ(flat->getDistAtParam(1.0, d), eOk);
    EXPECT_NEAR(d, 10.0 / std::sqrt(2.0), 1e-9 * 10);
    auto copy = s.clone();
    auto* c = Spline::cast(copy.get());
    ASSERT_TRUE(c);
    // The copy is made after the original was measured and is then changed, so neither may answer
    // with a length that belongs to the other.
    ASSERT_EQ(c->transformBy(ge::Matrix3d::scaling(0.5)), eOk);
    ASSERT_EQ(c->getDistAtParam(1.0, d), eOk);
    EXPECT_NEAR(d, 5.0, 1e-9 * 10);
    ASSERT_EQ(s.getDistAtParam(1.0, d), eOk);
    EXPECT_NEAR(d, 10.0, 1e-9 * 10);
}

TEST(SplineLength, DrawingSplineChangedWhileOpenForWrite)
{
    Database db;
    ObjectId id;
    {
        ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForWrite);
        auto* s = new Spline(unevenStraightCubic());
        ASSERT_EQ(ms->appendEntity(s, id), eOk);
        // After a successful append the spline is closed, not deleted, and from then on it is
        // reached through its id.
        s->close();
    }
    double d;
    {
        ObjectPtr<Spline> s(id, OpenMode::kForRead);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->getDistAtParam(1.0, d), eOk);
        EXPECT_NEAR(d, 10.0, 1e-9 * 10);
    }
    {
        ObjectPtr<Spline> s(id, OpenMode::kForWrite);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->setNurbsData(3, false, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 4, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, {}),
                  eOk);
    }
    ObjectPtr<Spline> s(id, OpenMode::kForRead);
    ASSERT_EQ(s->getDistAtParam(1.0, d), eOk);
    EXPECT_NEAR(d, 4.0, 1e-9 * 10);
    double t;
    ASSERT_EQ(s->getParamAtDist(2.0, t), eOk);
    ge::Point3d p;
    s->getPointAtParam(t, p);
    EXPECT_NEAR(p.y, 2.0, 1e-9 * 10);
}

TEST(SplineLength, FailureRuleStillAppliesOnceMeasured)
{
    const Spline s = quarterCircle();
    double d;
    ASSERT_EQ(s.getDistAtParam(1.0, d), eOk);
    ScopedFailures f;
    // The rule is set after the length was measured, so a remembered answer must not hide the
    // failure.
    f.fail(op::kDistAtParam);
    EXPECT_EQ(s.getDistAtParam(1.0, d), eFailed);
}

TEST(SplineLength, ReadersOnSeveralThreadsAgree)
{
    const Spline s = circleOfArcs(40, 2.0);
    // Measured on a copy first, so that the threads below race to measure s.
    const auto reference = s.clone();
    const auto* ref = static_cast<const Spline*>(reference.get());
    double total;
    ASSERT_EQ(ref->getDistAtParam(40.0, total), eOk);
    const int queries = 64;
    std::vector<double> expected(queries);
    for (int k = 0; k < queries; ++k) ASSERT_EQ(ref->getParamAtDist(total * k / queries, expected[k]), eOk);

    const int threads = 8;
    std::vector<std::vector<double>> got(threads, std::vector<double>(queries));
    std::vector<int> bad(threads, 0);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            for (int k = 0; k < queries; ++k) {
                // Each thread starts 7 queries further on than the one before, so the first calls
                // ask for different distances while s may still be unmeasured.
                const int q = (k + 7 * i) % queries;
                // The distance is computed by the same expression as for the reference, so the
                // same q gives the same double. A thread writes only to its own row of got and its
                // own counter, so the loop needs no lock.
                if (s.getParamAtDist(total * q / queries, got[i][q]) != eOk) ++bad[i];
            }
        });
    for (auto& t : pool) t.join();
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(bad[i], 0);
        // Compared exactly, without a tolerance: whichever thread measures first, the result must
        // equal that of the copy measured alone.
        for (int k = 0; k < queries; ++k) EXPECT_EQ(got[i][k], expected[k]) << i << " " << k;
    }
}
