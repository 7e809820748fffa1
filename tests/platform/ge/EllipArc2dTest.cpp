/*
 * Checks the 2D elliptical arc against Ellipse, a separate model that evaluates points,
 * derivatives and arc lengths from the textbook formulas. The parameterised suite runs the same
 * four tests over differently placed, mirrored and proportioned ellipses, building each arc
 * through Ellipse::make() from the raw axis vectors. The plain tests then pin the rules for angles
 * and intervals, splitting, copying and the default arc. The last ones cover invalid arcs and
 * non-finite queries, which must answer with recognisable empty results.
 */
#include "GeTestUtil.h"

#include "ge/EllipArc2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace getest;
using ge::EllipArc2d;
using ge::Interval;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Independent model of an ellipse: unit major axis x, unit minor axis y on
// the side the minor direction was given.
struct Ellipse {
    Point2d c;
    // Only the directions matter here; the size of the ellipse comes from a and b.
    Vector2d major, minor; // as given (any length)
    double a, b;

    Vector2d x() const { return major / major.length(); }
    Vector2d y() const
    {
        // Only the side of the minor direction is used, so a slanted one is squared up. For major
        // (1, 0) and minor (0.1, 1) the cross product is 1 and y is (0, 1); for minor (0, -1) it
        // is -1 and y is (0, -1), so the curve runs clockwise.
        const Vector2d p = x().perpVector();
        return x().crossProduct(minor) > 0.0 ? p : -p;
    }
    Point2d at(double t) const { return c + x() * (a * std::cos(t)) + y() * (b * std::sin(t)); }
    Vector2d d1(double t) const { return x() * (-a * std::sin(t)) + y() * (b * std::cos(t)); }
    // Arc length by the composite trapezoid rule, which converges
    // exponentially for a smooth periodic integrand over whole periods and is
    // very accurate over parts of one with this many steps.
    double arcLength(double t0, double t1, int steps = 200000) const
    {
        // Needs t0 <= t1, because a reversed range gives a negative length.
        const double h = (t1 - t0) / steps;
        double sum = 0.5 * (d1(t0).length() + d1(t1).length());
        for (int i = 1; i < steps; ++i) sum += d1(t0 + i * h).length();
        return sum * h;
    }
    // Hands over the vectors as given, not x() and y(), so normalising and squaring up are left to
    // the arc under test.
    EllipArc2d make(double s, double e) const { return EllipArc2d(c, major, minor, a, b, s, e); }
};

struct EvalCase {
    const char* name;
    Ellipse e;
};

std::vector<EvalCase> evalCases()
{
    return {
        {"axis-aligned", {{0, 0}, {1, 0}, {0, 1}, 2.0, 1.0}},
        {"rotated, off-centre, long axis vectors", {{3, -2}, {3, 4}, {-8, 6}, 5.0, 2.0}},
        {"mirrored: minor on the clockwise side", {{1, 1}, {1, 0}, {0, -1}, 2.0, 1.0}},
        {"mirrored and rotated", {{-4, 2}, {1, 1}, {1, -1}, 3.0, 0.5}},
        {"major radius below minor", {{0.5, 0.5}, {0, 1}, {-1, 0}, 1.0, 3.0}},
        {"minor direction not quite perpendicular", {{0, 0}, {1, 0}, {0.1, 1}, 4.0, 1.5}},
        {"equal radii", {{2, 2}, {0.6, 0.8}, {-0.8, 0.6}, 1.5, 1.5}},
    };
}

class EllipArc2dEval : public ::testing::TestWithParam<EvalCase> {};

TEST_P(EllipArc2dEval, PointsAndDerivativesFollowTheEccentricAngle)
{
    const Ellipse& m = GetParam().e;
    const EllipArc2d arc = m.make(0.0, 2.0 * kPi);
    ASSERT_TRUE(arc.isValid());
    // The last two values lie outside the arc's interval of one turn, and evaluation must go on
    // round the ellipse for them.
    for (double t : {0.0, 0.3, 1.0, kPi / 2, 2.5, kPi, 4.0, 5.9, 2.0 * kPi, -1.0, 8.0}) {
        EXPECT_TRUE(pointNear(arc.evalPoint(t), m.at(t), 1e-12)) << "t = " << t;
        const Vector2d d = arc.evalDerivative(t) - m.d1(t);
        EXPECT_LT(d.length(), 1e-12) << "t = " << t;
    }
    EXPECT_TRUE(pointNear(arc.center(), m.c, 0.0));
    EXPECT_NEAR((arc.majorAxis() - m.x()).length(), 0.0, 1e-15);
    EXPECT_NEAR((arc.minorAxis() - m.y()).length(), 0.0, 1e-15);
    EXPECT_EQ(arc.majorRadius(), m.a);
    EXPECT_EQ(arc.minorRadius(), m.b);
}

TEST_P(EllipArc2dEval, LengthMatchesNumericalIntegration)
{
    const Ellipse& m = GetParam().e;
    const EllipArc2d arc = m.make(0.0, 2.0 * kPi);
    EXPECT_NEAR(arc.length(0.0, 2.0 * kPi), m.arcLength(0.0, 2.0 * kPi), 1e-8);
    EXPECT_NEAR(arc.length(0.4, 2.2), m.arcLength(0.4, 2.2), 1e-8);
    EXPECT_NEAR(arc.length(2.2, 0.4), m.arcLength(0.4, 2.2), 1e-8) << "order does not matter";
    // Along the whole ellipse, beyond the first period too.
    EXPECT_NEAR(arc.length(5.0, 8.0), m.arcLength(5.0, 8.0), 1e-8);
}

TEST_P(EllipArc2dEval, ParamAtLengthWalksThatFar)
{
    const Ellipse& m = GetParam().e;
    const EllipArc2d arc = m.make(0.5, 5.5);
    // The result is verified with the model's integral rather than the arc's own length(), so
    // matching errors in the two methods cannot hide each other.
    const double t = arc.paramAtLength(1.0, 2.0);
    EXPECT_NEAR(m.arcLength(1.0, t), 2.0, 1e-7);
    const double back = arc.paramAtLength(4.0, 1.5, false);
    EXPECT_LT(back, 4.0);
    EXPECT_NEAR(m.arcLength(back, 4.0), 1.5, 1e-7);
    // Clamped to the interval.
    EXPECT_DOUBLE_EQ(arc.paramAtLength(5.0, 1e3), 5.5);
    EXPECT_DOUBLE_EQ(arc.paramAtLength(1.0, 1e3, false), 0.5);
    // A walk of zero length must give back the start parameter.
    EXPECT_DOUBLE_EQ(arc.paramAtLength(2.0, 0.0), 2.0);
}

TEST_P(EllipArc2dEval, ClosestPointIsTheFootOfANormal)
{
    const Ellipse& m = GetParam().e;
    const EllipArc2d arc = m.make(0.2, 6.0);
    for (double t : {0.7, 2.0, 3.3, 5.1}) {
        // A point a little off the curve along its normal has its foot at t.
        const Vector2d tangent = m.d1(t) / m.d1(t).length();
        // The shift of 0.05 is below the smallest radius of curvature among the cases, 0.5 * 0.5 /
        // 3 = 0.083, so the foot stays at t on whichever side of the curve the point falls.
        const Point2d p = m.at(t) + tangent.perpVector() * 0.05;
        double param = kNaN;
        const Point2d q = arc.closestPointTo(p, &param);
        EXPECT_NEAR(param, t, 1e-8);
        EXPECT_TRUE(pointNear(q, m.at(t), 1e-8));
        EXPECT_NEAR(arc.paramOf(m.at(t)), t, 1e-8);
        EXPECT_TRUE(arc.isOn(m.at(t)));
        // A distance of 0.05 must be more than the default tolerance of isOn() accepts.
        EXPECT_FALSE(arc.isOn(p));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EllipArc2dEval, ::testing::ValuesIn(evalCases()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "axis-aligned" becomes "axis_aligned". Names must also
                             // stay distinct after the replacement, which matters when adding a
                             // case.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(EllipArc2d, AnglesAndInterval)
{
    const Ellipse m{{0, 0}, {1, 0}, {0, 1}, 2.0, 1.0};
    const EllipArc2d arc = m.make(1.0, 2.5);
    EXPECT_DOUBLE_EQ(arc.startAng(), 1.0);
    EXPECT_DOUBLE_EQ(arc.endAng(), 2.5);
    EXPECT_DOUBLE_EQ(arc.getInterval().lowerBound(), 1.0);
    EXPECT_DOUBLE_EQ(arc.getInterval().upperBound(), 2.5);
    EXPECT_TRUE(pointNear(arc.startPoint(), m.at(1.0), 1e-14));
    EXPECT_TRUE(pointNear(arc.endPoint(), m.at(2.5), 1e-14));
    EXPECT_FALSE(arc.isClosed());

    // An end angle not above the start angle goes once round further.
    const EllipArc2d wrapped = m.make(5.0, 1.0);
    EXPECT_DOUBLE_EQ(wrapped.endAng(), 1.0 + 2.0 * kPi);
    // Equal angles mean a full turn, not an empty arc.
    const EllipArc2d full = m.make(0.0, 0.0);
    EXPECT_DOUBLE_EQ(full.endAng() - full.startAng(), 2.0 * kPi);
    EXPECT_TRUE(full.isClosed());
    // More than a turn is cut to one turn.
    EXPECT_DOUBLE_EQ(m.make(0.0, 10.0).endAng(), 2.0 * kPi);
    // The full-ellipse constructor.
    const EllipArc2d whole({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0);
    EXPECT_DOUBLE_EQ(whole.startAng(), 0.0);
    EXPECT_DOUBLE_EQ(whole.endAng(), 2.0 * kPi);
}

TEST(EllipArc2d, IntervalAcrossTheSeamKeepsItsParameters)
{
    const Ellipse m{{1, 2}, {0, 1}, {-1, 0}, 3.0, 2.0};
    EllipArc2d arc = m.make(0.0, 2.0 * kPi);
    ASSERT_TRUE(arc.setInterval(Interval(5.0, 8.0)));
    EXPECT_DOUBLE_EQ(arc.startAng(), 5.0);
    EXPECT_DOUBLE_EQ(arc.endAng(), 8.0);
    EXPECT_TRUE(pointNear(arc.evalPoint(7.0), m.at(7.0), 1e-12));
    // Parameters come back inside our interval, never moved into [0, 2 pi).
    EXPECT_NEAR(arc.paramOf(m.at(7.0)), 7.0, 1e-9);
    EXPECT_NEAR(arc.paramOf(m.at(5.5)), 5.5, 1e-9);
    // The speed is at most the larger radius, 3, so reaching 2 pi from 5.0 takes at most 1.283 * 3
    // = 3.85. A walk of 4.5 therefore has to cross the seam, and with a speed of at least 2 it
    // ends before 8.0.
    const double t = arc.paramAtLength(5.0, 4.5);
    EXPECT_GT(t, 2.0 * kPi);
    EXPECT_NEAR(m.arcLength(5.0, t), 4.5, 1e-7);
    // A point beyond the start answers the start.
    double param = 0.0;
    // The arc leaves out the angles from 8.0 - 2 pi = 1.717 to 5.0. The point at 4.0 lies in that
    // gap, nearer to the start, so the answer is clamped there.
    arc.closestPointTo(m.at(4.0), &param);
    EXPECT_DOUBLE_EQ(param, 5.0);
}

TEST(EllipArc2d, SetIntervalRefusesBadRanges)
{
    EllipArc2d arc({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0, 0.0, 1.0);
    // Unlike the constructor, which carries an end below the start round by one turn,
    // setInterval() refuses a reversed range. The same goes for the 7.0 below: the constructor
    // cuts more than a turn, this call rejects it.
    EXPECT_FALSE(arc.setInterval(Interval(1.0, 0.5)));
    EXPECT_FALSE(arc.setInterval(Interval(1.0, 1.0)));
    EXPECT_FALSE(arc.setInterval(Interval(kNaN, 1.0)));
    EXPECT_FALSE(arc.setInterval(Interval(0.0, kInf)));
    EXPECT_FALSE(arc.setInterval(Interval(0.0, 7.0)));
    // The refused calls must leave the old interval in place.
    EXPECT_DOUBLE_EQ(arc.startAng(), 0.0);
    EXPECT_DOUBLE_EQ(arc.endAng(), 1.0);
}

TEST(EllipArc2d, SplitPieces)
{
    const Ellipse m{{0, 0}, {1, 1}, {-1, 1}, 2.0, 1.0};
    const EllipArc2d arc = m.make(0.5, 3.0);
    // The pieces come back through the base class, so kind() is used to check that they are still
    // elliptical arcs.
    std::unique_ptr<ge::Curve2d> p1, p2;
    arc.getSplitCurves(1.25, p1, p2);
    ASSERT_TRUE(p1 && p2);
    EXPECT_EQ(p1->kind(), ge::CurveKind::EllipArc);
    EXPECT_DOUBLE_EQ(p1->getInterval().lowerBound(), 0.5);
    EXPECT_DOUBLE_EQ(p1->getInterval().upperBound(), 1.25);
    EXPECT_DOUBLE_EQ(p2->getInterval().lowerBound(), 1.25);
    EXPECT_DOUBLE_EQ(p2->getInterval().upperBound(), 3.0);
    EXPECT_TRUE(pointNear(p1->evalPoint(1.0), m.at(1.0), 1e-12));
    EXPECT_TRUE(pointNear(p2->evalPoint(2.0), m.at(2.0), 1e-12));

    struct EndCase {
        double param;
        bool first, second;
    };
    // A cut 5e-13 from an end counts as that end, while 1e-9 away still gives two pieces.
    // Parameters outside 0.5 to 3.0 put the whole arc on one side: 0.1 in the second piece, 4.0 in
    // the first.
    for (const EndCase& c : std::vector<EndCase>{{0.5 + 5e-13, false, true},
                                                 {3.0 - 5e-13, true, false},
                                                 {0.1, false, true},
                                                 {4.0, true, false},
                                                 {0.5 + 1e-9, true, true}}) {
        arc.getSplitCurves(c.param, p1, p2);
        EXPECT_EQ(p1 != nullptr, c.first) << c.param;
        EXPECT_EQ(p2 != nullptr, c.second) << c.param;
    }
    // The last case above left both pointers set, so this also checks that a NaN parameter clears
    // them.
    arc.getSplitCurves(kNaN, p1, p2);
    EXPECT_FALSE(p1 || p2);
}

TEST(EllipArc2d, CopyIsDeep)
{
    const Ellipse m{{0, 0}, {1, 0}, {0, 1}, 2.0, 1.0};
    const EllipArc2d arc = m.make(0.0, 2.0);
    std::unique_ptr<ge::Curve2d> c = arc.copy();
    // Changes the copy through the base pointer; the source must keep its end at 2.0.
    ASSERT_TRUE(c->setInterval(Interval(1.0, 1.5)));
    EXPECT_DOUBLE_EQ(arc.endAng(), 2.0);
    EXPECT_TRUE(pointNear(arc.evalPoint(0.5), m.at(0.5), 1e-14));
    EllipArc2d assigned;
    assigned = arc;
    EXPECT_TRUE(pointNear(assigned.evalPoint(1.7), m.at(1.7), 1e-14));
    EXPECT_DOUBLE_EQ(assigned.endAng(), 2.0);
}

TEST(EllipArc2d, DefaultIsTheUnitCircle)
{
    const EllipArc2d arc;
    ASSERT_TRUE(arc.isValid());
    // At 60 degrees the unit circle has x = 0.5 and y = 0.866.
    EXPECT_TRUE(pointNear(arc.evalPoint(kPi / 3), Point2d(0.5, std::sqrt(3.0) / 2), 1e-15));
    EXPECT_NEAR(arc.length(0.0, 2.0 * kPi), 2.0 * kPi, 1e-9);
}

struct BadCase {
    const char* name;
    Point2d c;
    Vector2d major, minor;
    double a, b, s, e;
};

TEST(EllipArc2d, BadInputMakesAnInvalidArc)
{
    // Each row spoils one argument and keeps the others usable, so a failure points to a single
    // check.
    const std::vector<BadCase> cases = {
        {"zero major radius", {0, 0}, {1, 0}, {0, 1}, 0.0, 1.0, 0.0, 1.0},
        {"zero minor radius", {0, 0}, {1, 0}, {0, 1}, 1.0, 0.0, 0.0, 1.0},
        {"negative radius", {0, 0}, {1, 0}, {0, 1}, -2.0, 1.0, 0.0, 1.0},
        {"NaN centre", {kNaN, 0}, {1, 0}, {0, 1}, 2.0, 1.0, 0.0, 1.0},
        {"infinite radius", {0, 0}, {1, 0}, {0, 1}, kInf, 1.0, 0.0, 1.0},
        {"NaN angle", {0, 0}, {1, 0}, {0, 1}, 2.0, 1.0, kNaN, 1.0},
        {"zero major axis", {0, 0}, {0, 0}, {0, 1}, 2.0, 1.0, 0.0, 1.0},
        {"zero minor axis", {0, 0}, {1, 0}, {0, 0}, 2.0, 1.0, 0.0, 1.0},
        {"parallel axes", {0, 0}, {1, 0}, {-2, 0}, 2.0, 1.0, 0.0, 1.0},
        {"infinite axis", {0, 0}, {kInf, 0}, {0, 1}, 2.0, 1.0, 0.0, 1.0},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EllipArc2d arc(c.c, c.major, c.minor, c.a, c.b, c.s, c.e);
        EXPECT_FALSE(arc.isValid());
        EXPECT_FALSE(arc.evalPoint(0.5).isFinite());
        EXPECT_EQ(arc.length(0.0, 1.0), 0.0);
        EXPECT_TRUE(std::isnan(arc.paramAtLength(0.0, 0.5)));
        EXPECT_TRUE(std::isnan(arc.paramOf({1, 1})));
        EXPECT_FALSE(arc.isOn({1, 0}));
        EXPECT_FALSE(arc.isClosed());
        // The range itself is fine; the call must fail because the arc is invalid, and so cannot
        // be used to revive it.
        EXPECT_FALSE(arc.setInterval(Interval(0.0, 1.0)));
        std::unique_ptr<ge::Curve2d> p1, p2;
        arc.getSplitCurves(0.5, p1, p2);
        EXPECT_FALSE(p1 || p2);
        EXPECT_FALSE(arc.copy()->isValid());
        // set() reports the failure too, and a later good set() repairs it.
        EXPECT_FALSE(arc.set(c.c, c.major, c.minor, c.a, c.b, c.s, c.e));
        // The same object is reused after the failure, so no trace of the bad values may survive a
        // good set().
        EXPECT_TRUE(arc.set({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0, 0.0, 1.0));
        EXPECT_TRUE(arc.isValid());
    }
    // The accessors answer what was given, so a caller can test it.
    EllipArc2d nan({kNaN, 1}, {1, 0}, {0, 1}, 2.0, 1.0, 0.0, 1.0);
    EXPECT_TRUE(std::isnan(nan.center().x));
}

TEST(EllipArc2d, NonFiniteQueriesAnswerNoResult)
{
    // The arc is valid here, so the empty answers below come from the query values alone.
    const EllipArc2d arc({0, 0}, {1, 0}, {0, 1}, 2.0, 1.0, 0.0, 3.0);
    EXPECT_FALSE(arc.evalPoint(kNaN).isFinite());
    EXPECT_FALSE(arc.evalPoint(kInf).isFinite());
    EXPECT_EQ(arc.length(kNaN, 1.0), 0.0);
    EXPECT_TRUE(std::isnan(arc.paramAtLength(kNaN, 1.0)));
    // An infinite distance is rejected with NaN, whereas a finite one that is too long is clamped
    // to the end of the interval.
    EXPECT_TRUE(std::isnan(arc.paramAtLength(0.0, kInf)));
    EXPECT_TRUE(std::isnan(arc.paramOf({kNaN, 0})));
    EXPECT_FALSE(arc.isOn({kInf, 0}));
}

} // namespace
