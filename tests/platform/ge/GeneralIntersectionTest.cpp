#include "GeTestUtil.h"
#include "NurbsTestUtil.h"

#include "ge/CurveCurveInt2d.h"
#include "ge/EllipArc2d.h"
#include "ge/NurbCurve2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace getest;
using ge::CircArc2d;
using ge::Curve2d;
using ge::CurveCurveInt2d;
using ge::EllipArc2d;
using ge::IntPoint2d;
using ge::KnotVector;
using ge::LineSeg2d;
using ge::NurbCurve2d;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sorted by the first parameter, for comparison with expected lists.
std::vector<IntPoint2d> intersect(const Curve2d& a, const Curve2d& b)
{
    CurveCurveInt2d ints(a, b);
    std::vector<IntPoint2d> pts = ints.points();
    std::sort(pts.begin(), pts.end(), [](const IntPoint2d& p, const IntPoint2d& q) { return p.param1 < q.param1; });
    return pts;
}

// Every reported point lies on both curves at its parameters, which lie in
// the curves' intervals.
void expectOnBoth(const Curve2d& a, const Curve2d& b, const std::vector<IntPoint2d>& pts, double tol = 1e-9)
{
    for (const IntPoint2d& p : pts) {
        EXPECT_TRUE(a.getInterval().contains(p.param1)) << p.param1;
        EXPECT_TRUE(b.getInterval().contains(p.param2)) << p.param2;
        EXPECT_TRUE(pointNear(a.evalPoint(p.param1), p.point, tol));
        EXPECT_TRUE(pointNear(b.evalPoint(p.param2), p.point, tol));
    }
}

struct Expected {
    double t1, t2; // parameters on the first and the second curve
    Point2d p;
};

void expectPoints(const std::vector<IntPoint2d>& got, std::vector<Expected> want, double tol = 1e-9)
{
    ASSERT_EQ(got.size(), want.size());
    std::sort(want.begin(), want.end(), [](const Expected& a, const Expected& b) { return a.t1 < b.t1; });
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].param1, want[i].t1, tol) << i;
        EXPECT_NEAR(got[i].param2, want[i].t2, tol) << i;
        EXPECT_TRUE(pointNear(got[i].point, want[i].p, tol)) << i;
    }
}

// The ellipse x^2/4 + y^2 = 1 and lines and circles with closed-form
// intersections, run moved, rotated and mirrored: the parameters stay, the
// points move alike.
struct EllipseCase {
    const char* name;
    double start, end;    // ellipse interval
    bool useCircle;       // else a line
    Point2d a, b;         // line from a to b
    Point2d centre;       // circle
    double radius;
    std::vector<Expected> want; // in the untransformed frame
    // A tangent contact is harder to place than a crossing.
    double tol = 1e-9;
};

std::vector<EllipseCase> ellipseCases()
{
    const double r3 = std::sqrt(3.0);
    // Circle of radius 1.5 about the origin: x^2 = 5/3, y^2 = 7/12.
    const double cx = std::sqrt(5.0 / 3.0), cy = std::sqrt(7.0 / 12.0);
    const double te = std::atan2(cy, cx / 2.0); // eccentric angle of (cx, cy)
    const double tc = std::atan2(cy, cx);       // circle angle
    return {
        {"line crossing twice", 0, 2 * kPi, false, {-3, 0.5}, {3, 0.5}, {}, 0,
         {{kPi / 6, (r3 + 3) / 6, {r3, 0.5}}, {5 * kPi / 6, (3 - r3) / 6, {-r3, 0.5}}}},
        {"line tangent at the top", 0, 2 * kPi, false, {-3, 1}, {3, 1}, {}, 0, {{kPi / 2, 0.5, {0, 1}}}, 1e-8},
        {"line tangent at the seam", 0, 2 * kPi, false, {2, -1}, {2, 1}, {}, 0, {{0, 0.5, {2, 0}}}, 1e-8},
        {"line through the arc's end only", 0, kPi / 6, false, {-3, 0.5}, {3, 0.5}, {}, 0,
         {{kPi / 6, (r3 + 3) / 6, {r3, 0.5}}}},
        {"line missing the arc", kPi, 2 * kPi, false, {-3, 0.5}, {3, 0.5}, {}, 0, {}},
        {"arc across the seam", 5.0, 5.0 + kPi, false, {1.5, -2}, {1.5, 2}, {}, 0,
         {{2 * kPi - std::acos(0.75), (2 - std::sqrt(1 - 0.5625)) / 4, {1.5, -std::sqrt(1 - 0.5625)}},
          {2 * kPi + std::acos(0.75), (2 + std::sqrt(1 - 0.5625)) / 4, {1.5, std::sqrt(1 - 0.5625)}}}},
        {"concentric circle, four points", 0, 2 * kPi, true, {}, {}, {0, 0}, 1.5,
         {{te, tc, {cx, cy}}, {kPi - te, kPi - tc, {-cx, cy}}, {kPi + te, kPi + tc, {-cx, -cy}},
          {2 * kPi - te, 2 * kPi - tc, {cx, -cy}}}},
        {"circle touching inside at both vertices", 0, 2 * kPi, true, {}, {}, {0, 0}, 2.0,
         {{0, 0, {2, 0}}, {kPi, kPi, {-2, 0}}}, 1e-8},
        {"circle touching outside", 0, 2 * kPi, true, {}, {}, {0, 3}, 2.0, {{kPi / 2, 3 * kPi / 2, {0, 1}}}, 1e-8},
    };
}

TEST(GeneralIntersection, EllipseAgainstLinesAndCircles)
{
    for (const EllipseCase& c : ellipseCases()) {
        for (const Xform& x : standardXforms()) {
            SCOPED_TRACE(std::string(c.name) + ", " + x.name);
            const Point2d o = x.apply({0, 0});
            const Vector2d major = x.apply({1, 0}) - o;
            const Vector2d minor = x.apply({0, 1}) - o;
            const EllipArc2d e(o, major, minor, 2.0, 1.0, c.start, c.end);
            std::unique_ptr<Curve2d> other;
            if (c.useCircle) {
                // A mirrored circle turns the other way: build it through
                // three points so that its parameter follows the mirror.
                auto on = [&](double t) { return x.apply(c.centre + Vector2d(std::cos(t), std::sin(t)) * c.radius); };
                other = std::make_unique<CircArc2d>(on(0.0), on(kPi), on(2 * kPi - 1e-3));
            } else {
                other = std::make_unique<LineSeg2d>(x.apply(c.a), x.apply(c.b));
            }
            std::vector<Expected> want;
            for (const Expected& w : c.want) want.push_back({w.t1, w.t2, x.apply(w.p)});
            const std::vector<IntPoint2d> got = intersect(e, *other);
            expectOnBoth(e, *other, got);
            ASSERT_EQ(got.size(), want.size());
            for (const Expected& w : want) {
                // Matched by point: at the seam either end of the interval names it.
                const auto it = std::min_element(got.begin(), got.end(), [&](const IntPoint2d& a, const IntPoint2d& b) {
                    return a.point.distanceTo(w.p) < b.point.distanceTo(w.p);
                });
                EXPECT_TRUE(pointNear(it->point, w.p, c.tol));
                const double dt = std::fabs(it->param1 - w.t1);
                EXPECT_LT(std::min(dt, std::fabs(dt - 2 * kPi)), c.tol);
                // Circle parameters depend on the three-point form's reference.
                if (!c.useCircle) {
                    EXPECT_NEAR(it->param2, w.t2, c.tol);
                }
            }
            // Swapped curves swap the parameters.
            CurveCurveInt2d swapped(*other, e);
            ASSERT_EQ(swapped.numIntPoints(), static_cast<int>(got.size()));
            for (int i = 0; i < swapped.numIntPoints(); ++i) {
                double p1 = 0, p2 = 0;
                swapped.getIntParams(i, p1, p2);
                const bool found = std::any_of(got.begin(), got.end(), [&](const IntPoint2d& g) {
                    return std::fabs(g.param1 - p2) < c.tol && std::fabs(g.param2 - p1) < c.tol;
                });
                EXPECT_TRUE(found) << i;
            }
        }
    }
}

TEST(GeneralIntersection, EllipseAgainstEllipse)
{
    // x^2/4 + y^2 = 1 and x^2 + y^2/4 = 1 meet where x^2 = y^2 = 4/5.
    const EllipArc2d a({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0);
    const EllipArc2d b({0, 0}, {0, 1}, {-1, 0}, 2.0, 1.0);
    const double s = 2 / std::sqrt(5.0);
    const std::vector<IntPoint2d> got = intersect(a, b);
    expectOnBoth(a, b, got);
    std::vector<Expected> want;
    for (Point2d p : {Point2d(s, s), Point2d(-s, s), Point2d(-s, -s), Point2d(s, -s)}) {
        double ta = std::atan2(p.y, p.x / 2);
        if (ta < 0) ta += 2 * kPi;
        // b: p = 2 cos t (0, 1) + sin t (-1, 0)  ->  cos t = y / 2, sin t = -x.
        double tb = std::atan2(-p.x, p.y / 2);
        if (tb < 0) tb += 2 * kPi;
        want.push_back({ta, tb, p});
    }
    expectPoints(got, want);
    // The major radius below the minor one: the same ellipse b described the other way round.
    const EllipArc2d b2({0, 0}, {1, 0}, {0, 1}, 1.0, 2.0);
    const std::vector<IntPoint2d> got2 = intersect(a, b2);
    ASSERT_EQ(got2.size(), 4u);
    expectOnBoth(a, b2, got2);
}

TEST(GeneralIntersection, NurbsAgainstLinesArcsAndNurbs)
{
    // x = 2t, y = 4t(1 - t).
    const NurbCurve2d hump(2, KnotVector({0, 0, 0, 1, 1, 1}), {{0, 0}, {1, 2}, {2, 0}});
    const LineSeg2d across({-1, 0.75}, {3, 0.75});
    expectPoints(intersect(hump, across), {{0.25, 1.5 / 4, {0.5, 0.75}}, {0.75, 2.5 / 4, {1.5, 0.75}}});
    const LineSeg2d tangent({-1, 1}, {3, 1});
    expectPoints(intersect(hump, tangent), {{0.5, 0.5, {1, 1}}}, 1e-8);
    const LineSeg2d touchingEnd({2, 0}, {3, 5});
    expectPoints(intersect(hump, touchingEnd), {{1.0, 0.0, {2, 0}}});
    const LineSeg2d below({-1, -0.5}, {3, -0.5});
    EXPECT_TRUE(intersect(hump, below).empty());

    // The rational quarter of the unit circle against the circle of radius 1
    // about (1, 0): they meet at (1/2, sqrt(3)/2).
    const NurbCurve2d quarter(2, KnotVector({0, 0, 0, 1, 1, 1}), {{1, 0}, {1, 1}, {0, 1}}, {1.0, std::sqrt(0.5), 1.0});
    const CircArc2d circle({1, 0}, 1.0);
    const std::vector<IntPoint2d> qc = intersect(quarter, circle);
    ASSERT_EQ(qc.size(), 1u);
    EXPECT_TRUE(pointNear(qc[0].point, {0.5, std::sqrt(3.0) / 2}, 1e-9));
    EXPECT_NEAR(qc[0].param2, kPi * 2 / 3, 1e-9);
    expectOnBoth(quarter, circle, qc);
    // ... and the line y = x at 45 degrees.
    const LineSeg2d diagonal({0, 0}, {2, 2});
    const std::vector<IntPoint2d> qd = intersect(quarter, diagonal);
    ASSERT_EQ(qd.size(), 1u);
    EXPECT_TRUE(pointNear(qd[0].point, {std::sqrt(0.5), std::sqrt(0.5)}, 1e-9));
    EXPECT_NEAR(qd[0].param2, std::sqrt(0.5) / 2, 1e-9);

    // Two humps, one upside down and lifted: x = 2t, y = 1 - 4t(1 - t)
    // meets y = 4t(1 - t) where 8t(1 - t) = 1.
    const NurbCurve2d dip(2, KnotVector({0, 0, 0, 1, 1, 1}), {{0, 1}, {1, -1}, {2, 1}});
    const double t1 = (1 - std::sqrt(0.5)) / 2, t2 = (1 + std::sqrt(0.5)) / 2;
    const std::vector<IntPoint2d> hd = intersect(hump, dip);
    expectPoints(hd, {{t1, t1, {2 * t1, 0.5}}, {t2, t2, {2 * t2, 0.5}}});

    // A NURBS curve against an ellipse: the hump rises from inside the
    // flat ellipse about (1, 0) to its top (1, 1) outside it.
    const EllipArc2d e({1, 0}, {1, 0}, {0, 1}, 2.0, 0.5);
    const std::vector<IntPoint2d> he = intersect(hump, e);
    EXPECT_EQ(he.size(), 2u);
    expectOnBoth(hump, e, he);
}

TEST(GeneralIntersection, FigureEightCrossesItselfOnce)
{
    const std::vector<Point2d> p = figureEightPoles();
    std::vector<Point2d> wrapped = p;
    wrapped.insert(wrapped.end(), p.begin(), p.begin() + 3);
    const NurbCurve2d periodic(3, KnotVector(uniformKnots(0, 6)), p, true);
    const NurbCurve2d unwrapped(3, KnotVector(uniformKnots(-3, 9)), wrapped, true);
    for (const NurbCurve2d* curve : {&periodic, &unwrapped}) {
        // The curve with itself and with its copy.
        std::unique_ptr<Curve2d> copy = curve->copy();
        for (const Curve2d* other : std::vector<const Curve2d*>{curve, copy.get()}) {
            CurveCurveInt2d ints(*curve, *other);
            ASSERT_EQ(ints.numIntPoints(), 1) << "the joint of the closed curve is no crossing";
            double a = 0, b = 0;
            ints.getIntParams(0, a, b);
            EXPECT_NEAR(a, 1.5, 1e-9);
            EXPECT_NEAR(b, 4.5, 1e-9);
            EXPECT_TRUE(pointNear(ints.intPoint(0), Point2d::kOrigin, 1e-9));
        }
    }
    // Moved across the seam, the parameters stay in the interval.
    NurbCurve2d shifted(3, KnotVector(uniformKnots(0, 6)), p, true);
    ASSERT_TRUE(shifted.setInterval(ge::Interval(2.0, 8.0)));
    CurveCurveInt2d ints(shifted, shifted);
    ASSERT_EQ(ints.numIntPoints(), 1);
    double a = 0, b = 0;
    ints.getIntParams(0, a, b);
    EXPECT_NEAR(a, 4.5, 1e-9);
    EXPECT_NEAR(b, 7.5, 1e-9);
}

TEST(GeneralIntersection, OpenLoopCrossesItself)
{
    // A cubic Bezier whose inner control points are crossed makes a loop.
    const NurbCurve2d loop(3, KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), {{0, 0}, {4, 3}, {-1, 3}, {3, 0}});
    CurveCurveInt2d ints(loop, loop);
    ASSERT_EQ(ints.numIntPoints(), 1);
    double a = 0, b = 0;
    ints.getIntParams(0, a, b);
    EXPECT_LT(a, b);
    EXPECT_TRUE(pointNear(loop.evalPoint(a), loop.evalPoint(b), 1e-9));
    EXPECT_TRUE(pointNear(loop.evalPoint(a), ints.intPoint(0), 1e-9));
    // By the mirror symmetry x -> 3 - x of the control points, b = 1 - a and the point lies on x = 1.5.
    EXPECT_NEAR(a + b, 1.0, 1e-9);
    EXPECT_NEAR(ints.intPoint(0).x, 1.5, 1e-9);

    // Curves that never cross themselves.
    const NurbCurve2d hump(2, KnotVector({0, 0, 0, 1, 1, 1}), {{0, 0}, {1, 2}, {2, 0}});
    EXPECT_EQ(CurveCurveInt2d(hump, hump).numIntPoints(), 0);
    const EllipArc2d e({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0);
    EXPECT_EQ(CurveCurveInt2d(e, e).numIntPoints(), 0);
    std::unique_ptr<Curve2d> ec = e.copy();
    EXPECT_EQ(CurveCurveInt2d(e, *ec).numIntPoints(), 0);
}

TEST(GeneralIntersection, OverlapsReportNoPoints)
{
    const EllipArc2d e({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0, 0.0, 3.0);
    const EllipArc2d part({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0, 1.0, 2.0);
    EXPECT_EQ(CurveCurveInt2d(e, part).numIntPoints(), 0);
    const NurbCurve2d curve(3, KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), {{0, 0}, {1, 3}, {3, 3}, {4, 0}});
    std::unique_ptr<Curve2d> p1, p2;
    curve.getSplitCurves(0.6, p1, p2);
    ASSERT_TRUE(p1);
    std::unique_ptr<Curve2d> middle, rest;
    p1->getSplitCurves(0.2, rest, middle);
    ASSERT_TRUE(middle);
    EXPECT_EQ(CurveCurveInt2d(curve, *middle).numIntPoints(), 0);
}

TEST(GeneralIntersection, InvalidCurvesGiveNothing)
{
    const EllipArc2d bad({0, 0}, {1, 0}, {0, 1}, 0.0, 1.0);
    const NurbCurve2d badNurbs(3, KnotVector({0, 1}), {{0, 0}, {kNaN, 0}});
    const EllipArc2d good({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0);
    const LineSeg2d line({-3, 0}, {3, 0});
    EXPECT_EQ(CurveCurveInt2d(bad, line).numIntPoints(), 0);
    EXPECT_EQ(CurveCurveInt2d(line, badNurbs).numIntPoints(), 0);
    EXPECT_EQ(CurveCurveInt2d(bad, bad).numIntPoints(), 0);
    EXPECT_EQ(CurveCurveInt2d(badNurbs, good).numIntPoints(), 0);
    ge::Point2d other;
    EXPECT_FALSE(bad.closestPointTo(line, other).isFinite());
    EXPECT_FALSE(other.isFinite());
    // A line of zero length on the ellipse meets it in its one point.
    const LineSeg2d dot({2, 0}, {2, 0});
    const std::vector<IntPoint2d> d = intersect(good, dot);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NEAR(d[0].param1, 0.0, 1e-9);
    EXPECT_TRUE(pointNear(d[0].point, {2, 0}, 1e-12));
}

TEST(GeneralIntersection, ClosestPointsOfTwoCurves)
{
    const EllipArc2d e({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0);
    struct Case {
        const char* name;
        std::unique_ptr<Curve2d> other;
        Point2d onEllipse, onOther;
    };
    std::vector<Case> cases;
    // Interior to interior: the line y = 3 faces the top vertex.
    cases.push_back({"line above", std::make_unique<LineSeg2d>(Point2d(-1, 3), Point2d(1, 3)), {0, 3 - 2}, {0, 3}});
    // A circle outside on the axis: centre (5, 0), radius 1: (2, 0) and (4, 0).
    cases.push_back({"circle beside", std::make_unique<CircArc2d>(Point2d(5, 0), 1.0), {2, 0}, {4, 0}});
    // A straight NURBS curve y = -3 below the bottom vertex.
    cases.push_back({"straight NURBS below",
                     std::make_unique<NurbCurve2d>(1, KnotVector({0, 0, 1, 1}), std::vector<Point2d>{{-1, -3}, {1, -3}}),
                     {0, -1}, {0, -3}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point2d onOther;
        const Point2d onE = e.closestPointTo(*c.other, onOther);
        EXPECT_TRUE(pointNear(onE, c.onEllipse, 1e-7));
        EXPECT_TRUE(pointNear(onOther, c.onOther, 1e-7));
        Point2d back;
        const Point2d fromOther = c.other->closestPointTo(e, back);
        EXPECT_TRUE(pointNear(fromOther, c.onOther, 1e-7));
        EXPECT_TRUE(pointNear(back, c.onEllipse, 1e-7));
    }
    // The ends take part: a quarter arc (first quadrant) and a segment to its lower right.
    const EllipArc2d quarter({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0, 0.0, kPi / 2);
    const LineSeg2d seg({3, -1}, {4, -1});
    Point2d onSeg;
    EXPECT_TRUE(pointNear(quarter.closestPointTo(seg, onSeg), {2, 0}, 1e-12));
    EXPECT_TRUE(pointNear(onSeg, {3, -1}, 1e-12));
    // Crossing curves answer a common point.
    const LineSeg2d through({-3, 0.5}, {3, 0.5});
    const Point2d common = e.closestPointTo(through, onSeg);
    EXPECT_TRUE(pointNear(common, onSeg, 1e-9));
    EXPECT_TRUE(e.isOn(common, ge::Tol(1e-9, 1e-12)));
}

// The Bezier parabola with control points (-2R, 3), (0, -5), (2R, 3) is
// x = 2R (2s - 1), y = 16 s^2 - 16 s + 3, that is y = (x / R)^2 - 1. It meets the unit circle (R = 1) and the ellipse
// x^2 / 4 + y^2 = 1 (R = 2) where (x / R)^2 = y + 1 and (y + 1) + y^2 = 1:
// y = 0 at (R, 0) (angle 0, s = 3/4) and (-R, 0) (angle pi, s = 1/4), and
// y = -1 at (0, -1) (angle 3 pi / 2, s = 1/2), where the parabola (curvature
// 2 / R^2) touches the curve (curvature 1 / R^2) from inside.
struct ParabolaCase {
    const char* name;
    bool ellipse; // else the unit circle
    double start, end;
    std::vector<Expected> want; // (parameter on the arc, on the parabola, point)
    double tol = 1e-9;
};

std::vector<ParabolaCase> parabolaCases()
{
    const double touchTol = 1e-8; // a tangent contact is harder to place
    std::vector<ParabolaCase> cases;
    for (bool ellipse : {false, true}) {
        const double r = ellipse ? 2.0 : 1.0;
        const Expected left{kPi, 0.25, {-r, 0}};
        const Point2d right(r, 0);
        const Point2d bottom(0, -1);
        cases.push_back({"[pi, 2 pi]: both ends and the touch between", ellipse, kPi, 2 * kPi,
                         {left, {1.5 * kPi, 0.5, bottom}, {2 * kPi, 0.75, right}}, touchTol});
        cases.push_back({"[3 pi / 2, 5 pi / 2]: the touch at its start, 2 pi inside", ellipse, 1.5 * kPi, 2.5 * kPi,
                         {{1.5 * kPi, 0.5, bottom}, {2 * kPi, 0.75, right}}, touchTol});
        cases.push_back({"[0, pi / 2]: its start", ellipse, 0.0, 0.5 * kPi, {{0.0, 0.75, right}}});
        cases.push_back({"[-pi, 0]: both ends and the touch between", ellipse, -kPi, 0.0,
                         {{-kPi, 0.25, {-r, 0}}, {-0.5 * kPi, 0.5, bottom}, {0.0, 0.75, right}}, touchTol});
        cases.push_back({"[2 pi, 3 pi]: both ends", ellipse, 2 * kPi, 3 * kPi,
                         {{2 * kPi, 0.75, right}, {3 * kPi, 0.25, {-r, 0}}}});
        cases.push_back({"[pi / 2, pi]: its end", ellipse, 0.5 * kPi, kPi, {left}});
        // The whole curve: the point at the seam takes the lower bound.
        cases.push_back({"[0, 2 pi]", ellipse, 0.0, 2 * kPi,
                         {{0.0, 0.75, right}, left, {1.5 * kPi, 0.5, bottom}}, touchTol});
    }
    return cases;
}

TEST(GeneralIntersection, ParabolaThroughTheEndsOfArcs)
{
    for (const ParabolaCase& c : parabolaCases()) {
        SCOPED_TRACE(std::string(c.ellipse ? "ellipse " : "circle ") + c.name);
        const double r = c.ellipse ? 2.0 : 1.0;
        const NurbCurve2d parabola(2, KnotVector({0, 0, 0, 1, 1, 1}), {{-2 * r, 3}, {0, -5}, {2 * r, 3}});
        std::unique_ptr<Curve2d> arc;
        if (c.ellipse) arc = std::make_unique<EllipArc2d>(Point2d(0, 0), Vector2d(1, 0), Vector2d(0, 1), 2.0, 1.0, c.start, c.end);
        else arc = std::make_unique<CircArc2d>(Point2d(0, 0), 1.0, c.start, c.end);
        ASSERT_TRUE(arc->isValid());
        ASSERT_NEAR(arc->getInterval().lowerBound(), c.start, 1e-15);
        ASSERT_NEAR(arc->getInterval().upperBound(), c.end, 1e-15);

        const std::vector<IntPoint2d> got = intersect(*arc, parabola);
        expectOnBoth(*arc, parabola, got, c.tol);
        expectPoints(got, c.want, c.tol);

        std::vector<Expected> swappedWant;
        for (const Expected& w : c.want) swappedWant.push_back({w.t2, w.t1, w.p});
        const std::vector<IntPoint2d> swapped = intersect(parabola, *arc);
        expectOnBoth(parabola, *arc, swapped, c.tol);
        expectPoints(swapped, swappedWant, c.tol);
    }
}

// An end of a curve, worked out by hand, for curves that turn
// counter-clockwise (the outside lies to the right of the tangent).
struct CurveEnd {
    std::string name;
    std::shared_ptr<const Curve2d> curve;
    double param;
    Point2d point;
    Vector2d tangent; // unit, towards rising parameter
    bool upper;       // the interval's upper end, else its lower end

    Vector2d outward() const { return Vector2d(tangent.y, -tangent.x); }
    // Along the tangent, away from the rest of the curve.
    Vector2d away() const { return upper ? tangent : -tangent; }
};

// Arcs of the unit circle and of the ellipses x^2/4 + y^2 = 1 and
// x^2 + y^2/4 = 1 whose intervals touch or straddle a multiple of 2 pi, and
// pieces of a closed periodic NURBS curve round its seam.
std::vector<CurveEnd> curveEnds()
{
    std::vector<CurveEnd> ends;
    struct Range {
        const char* name;
        double start, end;
    };
    const Range ranges[] = {
        {"[pi, 2 pi]", kPi, 2 * kPi},         {"[3 pi / 2, 5 pi / 2]", 1.5 * kPi, 2.5 * kPi},
        {"[0, pi / 2]", 0.0, 0.5 * kPi},      {"[-pi / 2, 0]", -0.5 * kPi, 0.0},
        {"[2 pi, 3 pi]", 2 * kPi, 3 * kPi},
    };
    // At a multiple of pi / 2 the point lies on an axis: angle 0 at (rx, 0)
    // going up, pi / 2 at (0, ry) going left, and so on round.
    auto axisEnd = [](double rx, double ry, double angle, Point2d& p, Vector2d& t) {
        const int quarter = ((static_cast<int>(std::lround(angle / (kPi / 2))) % 4) + 4) % 4;
        const Point2d pts[4] = {{rx, 0}, {0, ry}, {-rx, 0}, {0, -ry}};
        const Vector2d tans[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        p = pts[quarter];
        t = tans[quarter];
    };
    for (const Range& r : ranges) {
        struct Shape {
            const char* name;
            std::shared_ptr<const Curve2d> curve;
            double rx, ry;
        };
        const Shape shapes[] = {
            {"circle ", std::make_shared<CircArc2d>(Point2d(0, 0), 1.0, r.start, r.end), 1.0, 1.0},
            {"ellipse ", std::make_shared<EllipArc2d>(Point2d(0, 0), Vector2d(1, 0), Vector2d(0, 1), 2.0, 1.0, r.start, r.end),
             2.0, 1.0},
            // The major radius below the minor one.
            {"tall ellipse ",
             std::make_shared<EllipArc2d>(Point2d(0, 0), Vector2d(1, 0), Vector2d(0, 1), 1.0, 2.0, r.start, r.end), 1.0,
             2.0},
        };
        for (const Shape& s : shapes) {
            for (bool upper : {false, true}) {
                CurveEnd e;
                e.name = std::string(s.name) + r.name + (upper ? " end" : " start");
                e.curve = s.curve;
                e.param = upper ? r.end : r.start;
                e.upper = upper;
                axisEnd(s.rx, s.ry, e.param, e.point, e.tangent);
                ends.push_back(e);
            }
        }
    }

    // The uniform periodic cubic over the knots 0 .. 6 with the control
    // points below passes through (P[j] + 4 P[j+1] + P[j+2]) / 6 at knot j,
    // with derivative (P[j+2] - P[j]) / 2 (indices modulo 6), and turns
    // counter-clockwise round a convex loop.
    const std::vector<Point2d> poles = {{2, 0}, {1, 1.5}, {-1, 1.5}, {-2, 0}, {-1, -1.5}, {1, -1.5}};
    const double s5 = std::sqrt(5.0);
    struct Knot {
        Point2d p;
        Vector2d t;
    };
    auto at = [&](int knot) {
        switch (((knot % 6) + 6) % 6) {
        case 0: return Knot{{5.0 / 6, 1.25}, Vector2d(-2, 1) / s5};
        case 1: return Knot{{-5.0 / 6, 1.25}, Vector2d(-2, -1) / s5};
        case 2: return Knot{{-5.0 / 3, 0}, Vector2d(0, -1)};
        case 3: return Knot{{-5.0 / 6, -1.25}, Vector2d(2, -1) / s5};
        case 4: return Knot{{5.0 / 6, -1.25}, Vector2d(2, 1) / s5};
        default: return Knot{{5.0 / 3, 0}, Vector2d(0, 1)};
        }
    };
    const int knotRanges[][2] = {{5, 7}, {4, 6}, {6, 8}, {0, 2}};
    for (const auto& kr : knotRanges) {
        auto loop = std::make_shared<NurbCurve2d>(3, KnotVector(uniformKnots(0, 6)), poles, true);
        EXPECT_TRUE(loop->setInterval(ge::Interval(kr[0], kr[1])));
        for (bool upper : {false, true}) {
            const int knot = upper ? kr[1] : kr[0];
            CurveEnd e;
            e.name = "periodic NURBS [" + std::to_string(kr[0]) + ", " + std::to_string(kr[1]) + "]" +
                     (upper ? " end" : " start");
            e.curve = loop;
            e.param = knot;
            e.upper = upper;
            e.point = at(knot).p;
            e.tangent = at(knot).t;
            ends.push_back(e);
        }
    }
    return ends;
}

// Curves that cross an end at a right angle, each meeting the curve only
// there: a straight NURBS curve along the normal (its middle, s = 1/2), one
// that starts at the end (s = 0), and a short elliptical arc whose minor
// vertex (eccentric angle pi / 2) is the end, bending away from the curve.
struct Crosser {
    const char* name;
    std::unique_ptr<Curve2d> curve;
    double param;
};

std::vector<Crosser> crossersOf(const CurveEnd& e)
{
    const Point2d p = e.point;
    const Vector2d n = e.outward();
    std::vector<Crosser> out;
    out.push_back({"straight NURBS across",
                   std::make_unique<NurbCurve2d>(1, KnotVector({0, 0, 1, 1}), std::vector<Point2d>{p - n * 0.5, p + n * 0.5}),
                   0.5});
    out.push_back({"straight NURBS from the end",
                   std::make_unique<NurbCurve2d>(1, KnotVector({0, 0, 1, 1}), std::vector<Point2d>{p, p + n}), 0.0});
    const double a = 0.6, b = 0.3;
    out.push_back({"elliptical arc across",
                   std::make_unique<EllipArc2d>(p + e.away() * b, n, -e.away(), a, b, kPi / 2 - 0.5, kPi / 2 + 0.5),
                   kPi / 2});
    return out;
}

TEST(GeneralIntersection, CrossingsAtTheEndsOfPeriodicCurves)
{
    for (const CurveEnd& e : curveEnds()) {
        ASSERT_TRUE(e.curve->isValid()) << e.name;
        // The hand-worked end is the curve's own.
        ASSERT_TRUE(pointNear(e.curve->evalPoint(e.param), e.point, 1e-14)) << e.name;
        for (const Crosser& x : crossersOf(e)) {
            SCOPED_TRACE(e.name + ", " + x.name);
            const Curve2d& c = *e.curve;
            expectPoints(intersect(c, *x.curve), {{e.param, x.param, e.point}});
            expectPoints(intersect(*x.curve, c), {{x.param, e.param, e.point}});
            // Crossing curves answer their common point as the nearest points.
            Point2d onOther;
            EXPECT_TRUE(pointNear(c.closestPointTo(*x.curve, onOther), e.point, 1e-9));
            EXPECT_TRUE(pointNear(onOther, e.point, 1e-9));
            EXPECT_TRUE(pointNear(x.curve->closestPointTo(c, onOther), e.point, 1e-9));
            EXPECT_TRUE(pointNear(onOther, e.point, 1e-9));
        }
    }
}

TEST(GeneralIntersection, ClosestPointsAtTheEndsOfPeriodicCurves)
{
    // Beyond the end along the outward normal, 0.25 away: a straight NURBS
    // curve going on outwards, and an ellipse whose minor vertex faces the
    // end. The curve lies on the inner side of its tangent at the end and
    // both others on the far side of the parallel through that point, so the
    // end and that point are the nearest pair.
    for (const CurveEnd& e : curveEnds()) {
        const Vector2d n = e.outward();
        const Point2d near = e.point + n * 0.25;
        const double a = 0.6, b = 0.3;
        std::vector<std::unique_ptr<Curve2d>> others;
        others.push_back(
            std::make_unique<NurbCurve2d>(1, KnotVector({0, 0, 1, 1}), std::vector<Point2d>{near, near + n}));
        others.push_back(std::make_unique<EllipArc2d>(near + n * b, e.tangent, n, a, b));
        for (const auto& other : others) {
            SCOPED_TRACE(e.name + (other->kind() == ge::CurveKind::Nurb ? ", straight NURBS" : ", ellipse"));
            EXPECT_TRUE(intersect(*e.curve, *other).empty());
            Point2d onOther;
            EXPECT_TRUE(pointNear(e.curve->closestPointTo(*other, onOther), e.point, 1e-9));
            EXPECT_TRUE(pointNear(onOther, near, 1e-9));
            EXPECT_TRUE(pointNear(other->closestPointTo(*e.curve, onOther), near, 1e-9));
            EXPECT_TRUE(pointNear(onOther, e.point, 1e-9));
        }
    }
}

} // namespace
