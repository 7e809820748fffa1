/*
 * Checks 3D elliptic arcs and NURBS curves against answers computed independently: closed
 * formulas, numeric length sums and the Bernstein form of a cubic. The tests for each curve type
 * cover evaluation, length, nearest points, splitting and copying, then feed in malformed data and
 * require NaN, zero or null results. The last tests drive a 2D and a 3D curve built from the same
 * data through one list of interval changes in expectAlike, comparing both with a reference
 * function after each step. Tolerances differ by check, looser where an iterative or summed result
 * is involved.
 */
#include "NurbsTestUtil.h"

#include "ge/EllipArc2d.h"
#include "ge/EllipArc3d.h"
#include "ge/NurbCurve2d.h"
#include "ge/NurbCurve3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using ge::EllipArc3d;
using ge::Interval;
using ge::KnotVector;
using ge::NurbCurve3d;
using ge::Point3d;
using ge::Vector3d;

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

::testing::AssertionResult near3(const Point3d& a, const Point3d& b, double tol)
{
    // A NaN distance makes this comparison false, so a point with NaN coordinates counts as a
    // mismatch and cannot pass unnoticed.
    if (a.distanceTo(b) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

// An ellipse in a tilted plane: unit axes u (major) and w (minor).
struct Model {
    // The two directions are perpendicular (1*1 + 1*(-1) + 1*0 = 0) and of unit length, which the
    // formulas in at() and d1() rely on. Changing one means keeping both properties, or the
    // reference is no longer an ellipse with radii a and b.
    Point3d c{1, -2, 3};
    Vector3d u = Vector3d(1, 1, 1) / std::sqrt(3.0);
    Vector3d w = Vector3d(1, -1, 0) / std::sqrt(2.0);
    double a = 3.0, b = 1.0;
    Point3d at(double t) const { return c + u * (a * std::cos(t)) + w * (b * std::sin(t)); }
    Vector3d d1(double t) const { return u * (-a * std::sin(t)) + w * (b * std::cos(t)); }
    double arcLength(double t0, double t1) const
    {
        // Trapezoid rule over the speed |d1|, with both end values halved. Its error shrinks with
        // the square of the step, about 3e-5 for a full turn, which leaves it well under the 1e-8
        // the tests ask for. The result is negative when t1 < t0, so callers pass the limits in
        // ascending order.
        const int steps = 200000;
        const double h = (t1 - t0) / steps;
        double sum = 0.5 * (d1(t0).length() + d1(t1).length());
        for (int i = 1; i < steps; ++i) sum += d1(t0 + i * h).length();
        return sum * h;
    }
};

TEST(EllipArc3d, EvaluationAndFrame)
{
    const Model m;
    // Neither axis is passed in clean form: the major one has length 5 and the minor one leans
    // towards it. Removing the part along u from w * 0.1 + u * 0.01 leaves w * 0.1, which
    // normalises to w, so the curve must still match the model exactly.
    const EllipArc3d e(m.c, m.u * 5.0, m.w * 0.1 + m.u * 0.01, m.a, m.b, 0.5, 4.0);
    ASSERT_TRUE(e.isValid());
    // The last value, 6.0, lies outside the interval [0.5, 4.0]: evaluation follows the formula
    // there and is not clamped to the end.
    for (double t : {0.5, 1.0, 2.7, 4.0, 6.0}) {
        EXPECT_TRUE(near3(e.evalPoint(t), m.at(t), 1e-12)) << t;
        EXPECT_LT((e.evalDerivative(t) - m.d1(t)).length(), 1e-12);
    }
    EXPECT_LT((e.normal() - m.u.crossProduct(m.w)).length(), 1e-12);
    EXPECT_LT((e.minorAxis() - m.w).length(), 1e-12) << "made perpendicular to the major axis";
    EXPECT_LT((e.majorAxis() - m.u).length(), 1e-15);
    EXPECT_TRUE(near3(e.center(), m.c, 0.0));
    EXPECT_EQ(e.majorRadius(), 3.0);
    EXPECT_EQ(e.minorRadius(), 1.0);
    EXPECT_DOUBLE_EQ(e.startAng(), 0.5);
    EXPECT_DOUBLE_EQ(e.endAng(), 4.0);
    EXPECT_TRUE(near3(e.startPoint(), m.at(0.5), 1e-12));
    EXPECT_FALSE(e.isClosed());
    // Without angles the arc is the full ellipse, hence closed.
    EXPECT_TRUE(EllipArc3d(m.c, m.u, m.w, 3.0, 1.0).isClosed());
    // The major radius below the minor one keeps the formula.
    const EllipArc3d swapped(m.c, m.u, m.w, 1.0, 3.0);
    for (double t : {0.0, 1.0, 2.0}) {
        // The first axis keeps radius 1 and the second radius 3; at t = 0 the point is c + u.
        // Exchanging the axes to make the larger radius the major one would shift every parameter
        // by a quarter turn.
        const Point3d expected = m.c + m.u * std::cos(t) + m.w * (3.0 * std::sin(t));
        EXPECT_TRUE(near3(swapped.evalPoint(t), expected, 1e-12));
    }
}

TEST(EllipArc3d, LengthWalkAndNearestPoint)
{
    const Model m;
    EllipArc3d e(m.c, m.u, m.w, m.a, m.b, 0.0, 2 * kPi);
    EXPECT_NEAR(e.length(0.0, 2 * kPi), m.arcLength(0.0, 2 * kPi), 1e-8);
    // Limits in descending order still give a positive length, so the reference is taken from 0.3
    // up to 2.0.
    EXPECT_NEAR(e.length(2.0, 0.3), m.arcLength(0.3, 2.0), 1e-8);
    const double t = e.paramAtLength(0.3, 2.5);
    EXPECT_NEAR(m.arcLength(0.3, t), 2.5, 1e-7);
    // The false flag walks towards smaller parameters, so the result lies below 3.0 and becomes
    // the lower limit of the check.
    const double back = e.paramAtLength(3.0, 1.0, false);
    EXPECT_NEAR(m.arcLength(back, 3.0), 1.0, 1e-7);
    // A length beyond what is left of the curve stops at the end of the interval instead of
    // running on past it.
    EXPECT_DOUBLE_EQ(e.paramAtLength(6.0, 100.0), 2 * kPi);
    // Off the curve along the in-plane normal and out of the plane.
    const Vector3d n = e.normal();
    for (double s : {0.4, 1.9, 3.5, 5.2}) {
        const Vector3d tan = m.d1(s) / m.d1(s).length();
        // The shift of 0.05 points to the inner side and stays below the smallest radius of
        // curvature, b * b / a = 1/3, so m.at(s) remains the nearest point. The shift of 0.3 is
        // perpendicular to the plane and adds the same amount to the squared distance of every
        // curve point, so it does not move the foot.
        const Point3d p = m.at(s) + n.crossProduct(tan) * 0.05 + n * 0.3;
        // Starting from NaN makes the check below fail if the call leaves the parameter unwritten.
        double param = kNaN;
        EXPECT_TRUE(near3(e.closestPointTo(p, &param), m.at(s), 1e-8));
        EXPECT_NEAR(param, s, 1e-8);
    }
    // Across the seam the parameters stay in the interval.
    ASSERT_TRUE(e.setInterval(Interval(5.0, 8.0)));
    // The same point also has the angle 7 - 2 pi, about 0.717, which is outside [5, 8]; the answer
    // has to be the turn that falls in the interval.
    EXPECT_NEAR(e.paramOf(m.at(7.0)), 7.0, 1e-9);
    // A width of 7 exceeds one full turn (about 6.283), so the interval is refused.
    EXPECT_FALSE(e.setInterval(Interval(0.0, 7.0)));
}

TEST(EllipArc3d, SplitAndCopy)
{
    const Model m;
    const EllipArc3d e(m.c, m.u, m.w, m.a, m.b, 1.0, 3.0);
    std::unique_ptr<EllipArc3d> p1, p2;
    // The pieces keep the parameters of the whole arc rather than restarting at zero, so p2 can be
    // compared with the model at 2.5 directly.
    e.getSplitCurves(2.0, p1, p2);
    ASSERT_TRUE(p1 && p2);
    EXPECT_DOUBLE_EQ(p1->endAng(), 2.0);
    EXPECT_DOUBLE_EQ(p2->startAng(), 2.0);
    EXPECT_TRUE(near3(p1->endPoint(), m.at(2.0), 1e-12));
    EXPECT_TRUE(near3(p2->evalPoint(2.5), m.at(2.5), 1e-12));
    // A split this close to the start yields no first piece. The pointers still hold the pieces of
    // the previous call, so the check also shows that the unused one is reset.
    e.getSplitCurves(1.0 + 1e-13, p1, p2);
    EXPECT_FALSE(p1);
    EXPECT_TRUE(p2);
    // A parameter past the upper end, 3.0, leaves everything in the first piece.
    e.getSplitCurves(3.5, p1, p2);
    EXPECT_TRUE(p1);
    EXPECT_FALSE(p2);
    std::unique_ptr<EllipArc3d> c = e.copy();
    ASSERT_TRUE(c->setInterval(Interval(1.5, 2.0)));
    EXPECT_DOUBLE_EQ(e.startAng(), 1.0);
}

TEST(EllipArc3d, BadInput)
{
    const Model m;
    // In order: zero major radius, negative minor radius, NaN centre, zero major axis, a minor
    // axis parallel to the major one (nothing is left once it is made perpendicular), and a NaN
    // start angle.
    const std::vector<EllipArc3d> bad = {
        EllipArc3d(m.c, m.u, m.w, 0.0, 1.0),
        EllipArc3d(m.c, m.u, m.w, 2.0, -1.0),
        EllipArc3d(Point3d(kNaN, 0, 0), m.u, m.w, 2.0, 1.0),
        EllipArc3d(m.c, Vector3d(0, 0, 0), m.w, 2.0, 1.0),
        EllipArc3d(m.c, m.u, m.u * 2.0, 2.0, 1.0),
        EllipArc3d(m.c, m.u, m.w, 2.0, 1.0, kNaN, 1.0),
    };
    // An invalid arc still answers each query, with a value that cannot be taken for a real
    // result: non-finite points, zero length, NaN parameters and null pieces.
    for (const EllipArc3d& e : bad) {
        EXPECT_FALSE(e.isValid());
        EXPECT_FALSE(e.evalPoint(1.0).isFinite());
        EXPECT_EQ(e.length(0.0, 1.0), 0.0);
        EXPECT_TRUE(std::isnan(e.paramAtLength(0.0, 1.0)));
        EXPECT_TRUE(std::isnan(e.paramOf(m.c)));
        EXPECT_FALSE(e.isClosed());
        std::unique_ptr<EllipArc3d> p1, p2;
        e.getSplitCurves(0.5, p1, p2);
        EXPECT_FALSE(p1 || p2);
    }
}

// A space cubic Bezier, compared with the Bernstein form.
Point3d bezier(const std::vector<Point3d>& p, double t)
{
    const double s = 1 - t;
    // The four weights sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    return {b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x, b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y,
            b0 * p[0].z + b1 * p[1].z + b2 * p[2].z + b3 * p[3].z};
}

TEST(NurbCurve3d, EvaluationLengthAndSplit)
{
    const std::vector<Point3d> poles = {{0, 0, 0}, {1, 2, 1}, {3, 2, -1}, {4, 0, 2}};
    // End knots repeated four times on a cubic with four poles give a single Bezier span over [2,
    // 5], so curve parameter t corresponds to Bezier parameter (t - 2) / 3; 3.5 maps to 0.5.
    const NurbCurve3d c(3, KnotVector({2, 2, 2, 2, 5, 5, 5, 5}), poles);
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(c.getInterval().lowerBound(), 2.0);
    EXPECT_EQ(c.getInterval().upperBound(), 5.0);
    for (double t : {2.0, 2.6, 3.5, 4.9, 5.0}) EXPECT_TRUE(near3(c.evalPoint(t), bezier(poles, (t - 2) / 3), 1e-12));
    // Derivative: d/dt of B((t - 2) / 3) is B'(s) / 3.
    const double h = 1e-6;
    const Vector3d fd = (bezier(poles, 0.5 + h) - bezier(poles, 0.5 - h)) / (2 * h) / 3.0;
    EXPECT_LT((c.evalDerivative(3.5) - fd).length(), 1e-6);
    // Length against a fine polyline.
    double poly = 0.0;
    // Chords never exceed the curve, so this sum approaches the length from below. It also serves
    // as the reference for the half-length walk and for the summed lengths of the split pieces.
    for (int i = 1; i <= 200000; ++i) poly += bezier(poles, i / 200000.0).distanceTo(bezier(poles, (i - 1) / 200000.0));
    EXPECT_NEAR(c.length(2.0, 5.0), poly, 1e-8);
    const double t = c.paramAtLength(2.0, 0.5 * poly);
    EXPECT_NEAR(c.length(2.0, t), 0.5 * poly, 1e-8);
    EXPECT_DOUBLE_EQ(c.paramAtLength(4.0, 1e3), 5.0);
    // Nearest point: a point of the curve moved off it along a normal.
    const Vector3d tan = c.evalDerivative(3.2);
    // Being perpendicular to the tangent, the offset keeps 3.2 a foot point, and its small size
    // keeps it the nearest one.
    const Vector3d off = tan.perpVector() * 0.01;
    double param = kNaN;
    c.closestPointTo(c.evalPoint(3.2) + off, &param);
    EXPECT_NEAR(param, 3.2, 1e-6);
    EXPECT_NEAR(c.paramOf(bezier(poles, 0.4)), 2 + 3 * 0.4, 1e-9);

    std::unique_ptr<NurbCurve3d> p1, p2;
    c.getSplitCurves(3.0, p1, p2);
    ASSERT_TRUE(p1 && p2);
    EXPECT_DOUBLE_EQ(p1->getInterval().upperBound(), 3.0);
    EXPECT_DOUBLE_EQ(p2->getInterval().lowerBound(), 3.0);
    // The second piece has its own knot vector beginning at the split, so it is more than the old
    // curve with a narrower interval.
    EXPECT_DOUBLE_EQ(p2->knots()[0], 3.0);
    EXPECT_TRUE(near3(p1->evalPoint(2.5), bezier(poles, 0.5 / 3), 1e-12));
    EXPECT_TRUE(near3(p2->evalPoint(4.0), bezier(poles, 2.0 / 3), 1e-12));
    EXPECT_NEAR(p1->length(2.0, 3.0) + p2->length(3.0, 5.0), poly, 1e-8);
    c.getSplitCurves(5.0 - 1e-13, p1, p2);
    EXPECT_TRUE(p1);
    EXPECT_FALSE(p2);
    std::unique_ptr<NurbCurve3d> copy = c.copy();
    ASSERT_TRUE(copy->setInterval(Interval(3.0, 4.0)));
    EXPECT_EQ(c.getInterval().lowerBound(), 2.0);
    EXPECT_FALSE(c.isClosed());
}

TEST(NurbCurve3d, RationalAndPeriodic)
{
    // A quarter of the unit circle in the plane x = 1.
    const double w = std::sqrt(0.5);
    const NurbCurve3d arc(2, KnotVector({0, 0, 0, 1, 1, 1}), {{1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {1, w, 1});
    ASSERT_TRUE(arc.isValid());
    EXPECT_TRUE(arc.isRational());
    for (double t : {0.0, 0.3, 0.8}) EXPECT_NEAR(arc.evalPoint(t).distanceTo({1, 0, 0}), 1.0, 1e-14);
    EXPECT_NEAR(arc.length(0.0, 1.0), kPi / 2, 1e-10);
    // A periodic uniform cubic passes through (P[j] + 4 P[j+1] + P[j+2]) / 6 at knot j.
    const std::vector<Point3d> p = {{1, 0, 0}, {0, 1, 1}, {-1, 0, 0}, {0, -1, -1}, {2, 2, 0}};
    // In periodic form, five poles go with six knots and the period is 5; the poles are not
    // repeated by the caller.
    const NurbCurve3d loop(3, KnotVector({0, 1, 2, 3, 4, 5}), p, true);
    ASSERT_TRUE(loop.isValid());
    EXPECT_TRUE(loop.isPeriodic());
    EXPECT_TRUE(loop.isClosed());
    // Pole indices wrap modulo 5, so knot 4 uses P[4], P[0] and P[1]. At knot 0 the formula gives
    // (0, 2/3, 2/3).
    for (int j = 0; j < 5; ++j) {
        const Point3d& a = p[static_cast<size_t>(j)];
        const Point3d& b = p[static_cast<size_t>((j + 1) % 5)];
        const Point3d& c = p[static_cast<size_t>((j + 2) % 5)];
        EXPECT_TRUE(near3(loop.evalPoint(j), {(a.x + 4 * b.x + c.x) / 6, (a.y + 4 * b.y + c.y) / 6, (a.z + 4 * b.z + c.z) / 6}, 1e-14));
    }
    std::unique_ptr<NurbCurve3d> p1, p2;
    loop.getSplitCurves(2.5, p1, p2);
    ASSERT_TRUE(p1 && p2);
    // A piece of a closed periodic curve is an ordinary open curve, yet it keeps the parameters of
    // the loop.
    EXPECT_FALSE(p1->isPeriodic());
    EXPECT_TRUE(near3(p2->evalPoint(4.0), loop.evalPoint(4.0), 1e-12));
    EXPECT_NEAR(p1->length(0.0, 2.5) + p2->length(2.5, 5.0), loop.length(0.0, 5.0), 1e-9);
}

TEST(NurbCurve3d, BadInput)
{
    const std::vector<Point3d> four = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};
    // In order: default constructed, degree 0, six knots where four cubic poles need 4 + 3 + 1 =
    // 8, a NaN coordinate, a zero weight, and knots that are all equal, leaving no parameter
    // range.
    const std::vector<NurbCurve3d> bad = {
        NurbCurve3d(),
        NurbCurve3d(0, KnotVector({0, 1, 2, 3, 4}), four),
        NurbCurve3d(3, KnotVector({0, 0, 0, 1, 1, 1}), four),
        NurbCurve3d(3, KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), {{0, 0, 0}, {1, kNaN, 0}, {2, 1, 0}, {3, 0, 0}}),
        NurbCurve3d(3, KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), four, {1, 0, 1, 1}),
        NurbCurve3d(3, KnotVector({1, 1, 1, 1, 1, 1, 1, 1}), four),
    };
    for (const NurbCurve3d& c : bad) {
        EXPECT_FALSE(c.isValid());
        EXPECT_FALSE(c.evalPoint(0.5).isFinite());
        EXPECT_EQ(c.length(0.0, 1.0), 0.0);
        EXPECT_TRUE(std::isnan(c.paramAtLength(0.0, 1.0)));
        EXPECT_TRUE(std::isnan(c.paramOf({0, 0, 0})));
        EXPECT_FALSE(c.isClosed());
        std::unique_ptr<NurbCurve3d> p1, p2;
        c.getSplitCurves(0.5, p1, p2);
        EXPECT_FALSE(p1 || p2);
    }
}

} // namespace

namespace {

// The plane and the space curve share one implementation of building,
// copying and narrowing: on the same data in the plane z = 0 they accept and
// refuse the same intervals, and then (and in their copies and split pieces)
// give the same points, which an independent evaluator confirms.
struct IntervalCase {
    // The requested bounds, and whether setInterval must accept them.
    double lo, hi;
    bool accepted;
};

template <class C>
Point3d at3(const C& c, double t)
{
    // The branch is chosen at compile time because evalPoint returns a different type for plane
    // curves; their points are lifted to z = 0 so that near3 can compare both kinds.
    if constexpr (std::is_same_v<C, ge::NurbCurve2d> || std::is_same_v<C, ge::EllipArc2d>) {
        const ge::Point2d p = c.evalPoint(t);
        return Point3d(p.x, p.y, 0.0);
    } else {
        return c.evalPoint(t);
    }
}

// Each step on both curves alike, then the points compared with want(t).
template <class Plane, class Space, class Want>
void expectAlike(Plane plane, Space space, const std::vector<IntervalCase>& cases, Want want)
{
    ASSERT_TRUE(plane.isValid());
    ASSERT_TRUE(space.isValid());
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE("[" + std::to_string(c.lo) + ", " + std::to_string(c.hi) + "]");
        // The cases run in sequence on the same two curves, so each starts from the last accepted
        // interval. A refused request must leave that interval as it was, and the points are then
        // sampled over it.
        const Interval before = plane.getInterval();
        EXPECT_EQ(plane.setInterval(Interval(c.lo, c.hi)), c.accepted);
        EXPECT_EQ(space.setInterval(Interval(c.lo, c.hi)), c.accepted);
        const Interval now = c.accepted ? Interval(c.lo, c.hi) : before;
        for (const Interval& iv : {plane.getInterval(), space.getInterval()}) {
            EXPECT_NEAR(iv.lowerBound(), now.lowerBound(), 1e-12);
            EXPECT_NEAR(iv.upperBound(), now.upperBound(), 1e-12);
        }
        // Copied after the interval change, so the copies come from curves in their current,
        // possibly narrowed state.
        const Plane planeCopy(plane);
        const Space spaceCopy(space);
        for (int i = 0; i <= 8; ++i) {
            // Nine samples including both ends: for [0.5, 2.0] the step is 0.1875.
            const double t = now.lowerBound() + now.length() * i / 8;
            EXPECT_TRUE(near3(at3(plane, t), want(t), 1e-12)) << t;
            EXPECT_TRUE(near3(at3(space, t), want(t), 1e-12)) << t;
            EXPECT_TRUE(near3(at3(planeCopy, t), want(t), 1e-12)) << t;
            EXPECT_TRUE(near3(at3(spaceCopy, t), want(t), 1e-12)) << t;
        }
        EXPECT_NEAR(plane.length(now.lowerBound(), now.upperBound(), 1e-12),
                    space.length(now.lowerBound(), now.upperBound(), 1e-12), 1e-9);
    }
}

TEST(PlaneAndSpaceCurves, NurbsBehaveAlike)
{
    using getest::deBoor;
    const std::vector<double> knots = {0, 0, 0, 0, 1, 2.5, 3, 3, 3, 3};
    const std::vector<ge::Point2d> poles = {{0, 0}, {1, 2}, {2, -1}, {3, 3}, {4, 0}, {5, 1}};
    std::vector<Point3d> poles3;
    for (const ge::Point2d& p : poles) poles3.emplace_back(p.x, p.y, 0.0);
    // Order matters: accepting [0, 3] after [0.5, 2] shows that narrowing can be undone up to the
    // full knot range. The next three, below the range, above it and of zero width, are refused
    // and leave [0, 3] in place.
    const std::vector<IntervalCase> cases = {
        {0.5, 2.0, true}, {0.0, 3.0, true}, {-0.5, 2.0, false}, {1.0, 3.5, false}, {2.0, 2.0, false}, {2.9, 3.0, true},
    };
    expectAlike(ge::NurbCurve2d(3, KnotVector(knots), poles), NurbCurve3d(3, KnotVector(knots), poles3), cases,
                [&](double t) {
                    const ge::Point2d p = deBoor(3, knots, poles, {}, t);
                    return Point3d(p.x, p.y, 0.0);
                });

    // Periodic: any interval up to one period, across the seam too.
    const std::vector<ge::Point2d> loop = getest::figureEightPoles();
    std::vector<Point3d> loop3;
    for (const ge::Point2d& p : loop) loop3.emplace_back(p.x, p.y, 0.0);
    const std::vector<double> wrappedKnots = getest::uniformKnots(-3, 9);
    std::vector<ge::Point2d> wrapped = loop;
    // Repeating the first three poles, as many as the degree, writes the loop as a non-periodic
    // curve that deBoor can evaluate over one period.
    wrapped.insert(wrapped.end(), loop.begin(), loop.begin() + 3);
    // With period 6, [4, 8] crosses the seam, a width of 6.5 is too long, and [5.5, 11.5] is
    // exactly one period and still accepted.
    const std::vector<IntervalCase> periodic = {
        {4.0, 8.0, true}, {1.0, 2.0, true}, {0.0, 6.5, false}, {5.5, 11.5, true},
    };
    expectAlike(ge::NurbCurve2d(3, KnotVector(getest::uniformKnots(0, 6)), loop, true),
                NurbCurve3d(3, KnotVector(getest::uniformKnots(0, 6)), loop3, true), periodic, [&](double t) {
                    // Brings t back into [0, 6), the range the unwrapped reference covers: 8
                    // becomes 2 and 11.5 becomes 5.5.
                    const double u = t - 6.0 * std::floor(t / 6.0);
                    const ge::Point2d p = deBoor(3, wrappedKnots, wrapped, {}, u);
                    return Point3d(p.x, p.y, 0.0);
                });
}

TEST(PlaneAndSpaceCurves, EllipsesBehaveAlike)
{
    // The arcs start out as [0, 1], yet wider and negative ranges are accepted: the limits are one
    // full turn and ascending bounds, not the current interval.
    const std::vector<IntervalCase> cases = {
        {0.5, 2.0, true}, {-1.0, 5.0, true}, {1.0, 1.0 + 2 * kPi, true}, {0.0, 7.0, false}, {3.0, 2.0, false},
    };
    // Major radius above and below the minor one.
    for (const auto& [a, b] : {std::pair{3.0, 1.0}, std::pair{1.0, 3.0}}) {
        SCOPED_TRACE(a > b ? "wide" : "tall");
        expectAlike(ge::EllipArc2d({1, -2}, {0, 1}, {-1, 0}, a, b, 0.0, 1.0),
                    EllipArc3d({1, -2, 0}, {0, 1, 0}, {-1, 0, 0}, a, b, 0.0, 1.0), cases, [&](double t) {
                        // The major axis is +y and the minor one is -x, so a * cos(t) moves y and
                        // b * sin(t) lowers x; with a = 3, b = 1 and t = pi / 2 the point is (0,
                        // -2).
                        return Point3d(1 - b * std::sin(t), -2 + a * std::cos(t), 0.0);
                    });
    }
}

} // namespace
