#include "host/Curves.h"

#include "host/Failures.h"

#include "ge/Plane.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace host;

namespace {
// A quarter circle of radius 1 as a rational quadratic: weights 1, sqrt(1/2), 1.
Spline quarterCircle(double z = 0.0)
{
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
    EXPECT_EQ(empty.getNurbsData(degree, rational, closed, periodic, ctrl, knots, weights, tc, tk),
              eDegenerateGeometry);
}

TEST(Spline, SplitPiecesKeepTheCurveAndItsParameters)
{
    const Spline s(3, {{0, 0, 0}, {1, 3, 0}, {2, -1, 0}, {4, 2, 0}, {5, 0, 0}}, {0, 0, 0, 0, 1, 2, 2, 2, 2},
                   {1, 2, 1, 0.5, 1});
    std::vector<std::unique_ptr<Curve>> pieces;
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
        Spline s(3, c.pts, {0, 0, 0, 0, 1, 1, 1, 1});
        ge::Plane plane;
        Planarity kind;
        ASSERT_EQ(s.getPlane(plane, kind), eOk);
        EXPECT_EQ(kind, c.expected);
        if (kind != Planarity::kNonPlanar) {
            for (const auto& p : c.pts) EXPECT_TRUE(plane.isOn(p, ge::Tol(1e-9, 1e-9)));
        }
    }
}

TEST(Spline, ProjectedThroughItsControlPoints)
{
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
