/*
 * Checks a circular arc whose parameter is an angle in radians, measured in the arc's own sense of
 * travel. The tests build arcs from centre and radius, from two angles or from three points, then
 * evaluate, measure, project, renarrow, split and copy them. Throughout, the end angle is above
 * the start angle by at most one turn, for clockwise arcs too. Bad input does not throw: it gives
 * an invalid arc, which the last test queries.
 */
#include "GeTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace getest;
using ge::CircArc2d;
using ge::Interval;
using ge::Tol;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 2 * kPi;

TEST(CircArc2dTest, FullCircleFromCentreAndRadius)
{
    // Without angles the interval is 0 to 2 pi, and parameter 0 points along +x: (1 + 3, 2) = (4,
    // 2).
    const CircArc2d c({1, 2}, 3);
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(c.startAng(), 0.0);
    EXPECT_EQ(c.endAng(), kTwoPi);
    EXPECT_TRUE(c.isFullCircle());
    EXPECT_TRUE(c.isClosed());
    EXPECT_FALSE(c.isClockWise());
    EXPECT_TRUE(pointNear(c.evalPoint(0), {4, 2}, 1e-15));
    EXPECT_TRUE(pointNear(c.evalPoint(kPi / 2), {1, 5}, 1e-15));
    // The length is the radius times the angle: 3 x 2 pi.
    EXPECT_DOUBLE_EQ(c.length(0, kTwoPi), 6 * kPi);
    const CircArc2d unit;
    EXPECT_TRUE(unit.isFullCircle());
    EXPECT_EQ(unit.radius(), 1.0);
}

// This form describes counter-clockwise arcs, so an end at or below the start means the arc runs
// on through the next turn.
TEST(CircArc2dTest, AnglesFormRaisesTheEndAboveTheStart)
{
    struct Case {
        double start, end;
        double wantStart, wantEnd;
    };
    // The end is raised by whole turns until it is above the start. In the sixth row it starts at
    // 3 - 4 pi - 1, and three turns bring it to 3 + 2 pi - 1. An end more than a turn ahead is cut
    // back, as 10 is to 2 pi.
    const Case cases[] = {
        {0, kPi / 2, 0, kPi / 2},
        {kPi / 2, 0, kPi / 2, kTwoPi},              // end raised by 2 pi
        {1.5 * kPi, 0.5 * kPi, 1.5 * kPi, 2.5 * kPi},
        {1, 1, 1, 1 + kTwoPi},                      // equal angles: the full circle
        {-kPi / 2, kPi / 2, -kPi / 2, kPi / 2},     // the start is kept as given
        {3.0, 3.0 - 2 * kTwoPi - 1, 3.0, 3.0 + kTwoPi - 1},
        {0, 10, 0, kTwoPi},                         // more than a turn: the full circle
    };
    for (const auto& c : cases) {
        const CircArc2d a({0, 0}, 2, c.start, c.end);
        ASSERT_TRUE(a.isValid());
        EXPECT_NEAR(a.startAng(), c.wantStart, 1e-14) << c.start << " " << c.end;
        EXPECT_NEAR(a.endAng(), c.wantEnd, 1e-14) << c.start << " " << c.end;
        EXPECT_FALSE(a.isClockWise());
    }
}

TEST(CircArc2dTest, ConstructionReportsBadInput)
{
    // The three-point rows fail when no single circle fits. A middle point 0.5e-10 off the chord
    // still counts as collinear, while 1e-9 off is accepted further down and gives a radius of
    // about 5e8.
    const CircArc2d bad[] = {
        CircArc2d({0, 0}, 0.0),
        CircArc2d({0, 0}, -1.0),
        CircArc2d({0, 0}, kNaN),
        CircArc2d({0, 0}, kInf),
        CircArc2d({kNaN, 0}, 1.0),
        CircArc2d({0, 0}, 1.0, kNaN, 1.0),
        CircArc2d({0, 0}, 1.0, 0.0, kInf),
        CircArc2d({0, 0}, {1, 0}, {2, 0}),          // collinear
        CircArc2d({0, 0}, {2, 0}, {1, 0}),          // collinear, middle outside
        CircArc2d({0, 0}, {1, 0.5e-10}, {2, 0}),    // collinear within the tolerance
        CircArc2d({0, 0}, {0, 0}, {1, 1}),          // coincident
        CircArc2d({1, 1}, {1, 1}, {1, 1}),
        CircArc2d({0, 0}, {1, 1}, {0, 0}),          // start equals end
        CircArc2d({0, kNaN}, {1, 1}, {2, 0}),
    };
    for (const CircArc2d& a : bad) EXPECT_FALSE(a.isValid());
    // Just clear of collinear: a very flat but valid arc.
    EXPECT_TRUE(CircArc2d({0, 0}, {1, 1e-9}, {2, 0}).isValid());
}

struct ThreePointCase {
    Point2d a, b, c;
    Point2d centre;
    double radius;
    // The sense follows from the order of the points: the same three points reversed give the
    // opposite value.
    bool clockwise;
    // Positive in both senses, as it is measured along the direction of travel.
    double sweep;
};

TEST(CircArc2dTest, ThreePointArcStartsAtTheFirstPointInEitherSense)
{
    // The fifth and sixth rows are the same arc in both directions. From (5, 0) through (0, 5) to
    // (3, -4) it covers a full turn less atan2(4, 3), about 5.36 radians, so the long way round
    // must be chosen.
    const ThreePointCase cases[] = {
        {{1, 0}, {0, 1}, {-1, 0}, {0, 0}, 1, false, kPi},
        {{-1, 0}, {0, 1}, {1, 0}, {0, 0}, 1, true, kPi},
        {{2, 1}, {3, 2}, {4, 1}, {3, 1}, 1, true, kPi},
        {{0, 1}, {1, 0}, {0, -1}, {0, 0}, 1, true, kPi},
        {{5, 0}, {0, 5}, {3, -4}, {0, 0}, 5, false, kTwoPi - std::atan2(4.0, 3.0)},
        {{3, -4}, {0, 5}, {5, 0}, {0, 0}, 5, true, kTwoPi - std::atan2(4.0, 3.0)},
        {{0, 0}, {1, 1}, {2, 0}, {1, 0}, 1, true, kPi},
    };
    for (const auto& c : cases) {
        const CircArc2d arc(c.a, c.b, c.c);
        ASSERT_TRUE(arc.isValid());
        EXPECT_TRUE(pointNear(arc.center(), c.centre, 1e-14));
        EXPECT_NEAR(arc.radius(), c.radius, 1e-14);
        EXPECT_EQ(arc.isClockWise(), c.clockwise);
        // Holds for clockwise arcs too, since their angle is measured clockwise.
        EXPECT_GT(arc.endAng(), arc.startAng());
        EXPECT_NEAR(arc.endAng() - arc.startAng(), c.sweep, 1e-14);
        // The start angle is brought into one turn, but the end may go past 2 pi.
        EXPECT_GE(arc.startAng(), 0.0);
        EXPECT_LT(arc.startAng(), kTwoPi);
        // The parameter rises from the first point through the middle one to the last.
        EXPECT_TRUE(pointNear(arc.startPoint(), c.a, 1e-14));
        EXPECT_TRUE(pointNear(arc.endPoint(), c.c, 1e-14));
        const double tm = arc.paramOf(c.b);
        // A parameter strictly inside the interval proves that the arc passes through the middle
        // point and is not the other part of the circle.
        EXPECT_GT(tm, arc.startAng());
        EXPECT_LT(tm, arc.endAng());
        EXPECT_TRUE(pointNear(arc.evalPoint(tm), c.b, 1e-14));
        EXPECT_NEAR(arc.length(arc.startAng(), arc.endAng()), c.radius * c.sweep, 1e-13);
    }
}

TEST(CircArc2dTest, ClockwiseArcMeasuresItsAngleClockwise)
{
    // From (0, 1) clockwise through (1, 0) to (0, -1): clockwise from the x
    // axis the start is at 3 pi / 2, the middle at 2 pi, the end at 5 pi / 2.
    const CircArc2d arc({0, 1}, {1, 0}, {0, -1});
    ASSERT_TRUE(arc.isClockWise());
    // The point at t is (cos t, -sin t) for this clockwise unit arc, so t = 3 pi / 2 gives (0, 1).
    EXPECT_NEAR(arc.startAng(), 1.5 * kPi, 1e-15);
    EXPECT_NEAR(arc.endAng(), 2.5 * kPi, 1e-15);
    EXPECT_NEAR(arc.paramOf({1, 0}), kTwoPi, 1e-15);
    // The direction at 45 degrees is an eighth of a turn before +x when going clockwise: 2 pi - pi
    // / 4 = 1.75 pi.
    EXPECT_NEAR(arc.paramOf({std::sqrt(0.5), std::sqrt(0.5)}), 1.75 * kPi, 1e-15);
    EXPECT_TRUE(pointNear(arc.evalPoint(1.75 * kPi), {std::sqrt(0.5), std::sqrt(0.5)}, 1e-15));
    // Moving forward goes clockwise: at the start the tangent points along +x.
    const ge::Vector2d d = arc.evalDerivative(arc.startAng());
    EXPECT_NEAR(d.x, 1.0, 1e-15);
    EXPECT_NEAR(d.y, 0.0, 1e-15);
    // The derivative is taken by angle, so its length equals the radius, here 2.
    const ge::Vector2d dc = CircArc2d({0, 0}, 2).evalDerivative(0.0);
    EXPECT_NEAR(dc.x, 0.0, 1e-15);
    EXPECT_NEAR(dc.y, 2.0, 1e-15);
}

TEST(CircArc2dTest, LengthAndParamAtLength)
{
    const CircArc2d a({0, 0}, 2, 0, kPi);
    EXPECT_DOUBLE_EQ(a.length(0, kPi), 2 * kPi);
    // The order of the two bounds does not matter; the length is not negative.
    EXPECT_DOUBLE_EQ(a.length(kPi / 2, 0), kPi);
    // A NaN bound gives zero and not NaN, so a sum of lengths stays finite.
    EXPECT_EQ(a.length(kNaN, 0), 0.0);
    struct Case {
        double datum, len;
        bool forward;
        double expected;
    };
    // With radius 2, a length of 1 is half a radian. Lengths that run past an end stop there: 100
    // forward gives pi, and 100 backward gives 0.
    const Case cases[] = {
        {0, kPi, true, kPi / 2},       {kPi / 2, 1.0, true, kPi / 2 + 0.5}, {kPi, 2.0, false, kPi - 1.0},
        {kPi / 2, 100, true, kPi},     {kPi / 2, 100, false, 0.0},          {1.0, 0.0, true, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(a.paramAtLength(c.datum, c.len, c.forward), c.expected, 1e-15);
}

struct ParamOfCase {
    double start, end; // counter-clockwise, angles form
    // May lie outside the arc's own interval, even below zero; the answer must still fall inside.
    double direction;  // angle of the probe point
    double expected;
};

TEST(CircArc2dTest, ParamOfStaysInsideTheInterval)
{
    // In the gap the nearer end wins. For the arc from 0 to pi / 2, direction pi is pi / 2 past
    // the end but pi from the start, so the end is returned. An arc from 1.5 pi to 0.5 pi is
    // stored as 1.5 pi to 2.5 pi, which turns direction 0.1 into 2 pi + 0.1.
    const ParamOfCase cases[] = {
        {0, kPi / 2, kPi / 4, kPi / 4},
        {0, kPi / 2, kPi, kPi / 2},                 // in the gap, nearer the end
        {0, kPi / 2, 1.75 * kPi, 0.0},              // in the gap, nearer the start
        {0, kPi / 2, -0.1, 0.0},
        {1.5 * kPi, 0.5 * kPi, 0.1, kTwoPi + 0.1},  // across the x axis: not atan2's 0.1
        {1.5 * kPi, 0.5 * kPi, -0.1, kTwoPi - 0.1},
        {-kPi / 2, kPi / 2, 0.3, 0.3},
        {-kPi / 2, kPi / 2, -0.3, -0.3},
        {kPi / 2, kPi, 0.75 * kPi, 0.75 * kPi},
    };
    for (const auto& c : cases) {
        const CircArc2d a({1, 1}, 2, c.start, c.end);
        // The probe is at distance 3 from the centre of a circle of radius 2, so just its
        // direction can matter.
        const Point2d p = onCircle({1, 1}, 3, c.direction); // off the circle, same direction
        EXPECT_NEAR(a.paramOf(p), c.expected, 1e-14) << c.start << " " << c.end << " " << c.direction;
        EXPECT_TRUE(a.getInterval().contains(a.paramOf(p)));
    }
}

TEST(CircArc2dTest, SeamOfAFullCircleAnswersTheLowerBound)
{
    // On a full circle both bounds name the same point, and the lower one is the agreed answer.
    const CircArc2d c({0, 0}, 1);
    EXPECT_EQ(c.paramOf({1, 0}), 0.0);
    EXPECT_EQ(c.paramOf({5, 0}), 0.0);
    // The raw angle would be just under 2 pi, at the far end of the interval. Being within
    // tolerance of the seam, it is snapped to 0.
    EXPECT_EQ(c.paramOf({1, -1e-14}), 0.0); // just below the seam
    // At 0.01 the point is clear of the default tolerance and keeps its own angle; a tolerance of
    // 0.02 below takes it into the seam.
    EXPECT_NEAR(c.paramOf(onCircle({0, 0}, 1, -0.01)), kTwoPi - 0.01, 1e-15);
    EXPECT_NEAR(c.paramOf({0, -1}), 1.5 * kPi, 1e-15);
    // A looser tolerance widens the seam.
    EXPECT_EQ(c.paramOf(onCircle({0, 0}, 1, -0.01), Tol(0.02, 1e-12)), 0.0);

    CircArc2d shifted({0, 0}, 1);
    // The circle is the same but its seam moves to (-1, 0), so answers now run from pi to 3 pi:
    // (0, 1) becomes 2.5 pi instead of 0.5 pi.
    ASSERT_TRUE(shifted.setInterval(Interval(kPi, 3 * kPi)));
    EXPECT_TRUE(shifted.isFullCircle());
    EXPECT_EQ(shifted.paramOf({-1, 0}), kPi);
    EXPECT_NEAR(shifted.paramOf({1, 0}), kTwoPi, 1e-15);
    EXPECT_NEAR(shifted.paramOf({0, -1}), 1.5 * kPi, 1e-15);
    EXPECT_NEAR(shifted.paramOf({0, 1}), 2.5 * kPi, 1e-15);
}

TEST(CircArc2dTest, ClosestPointToAPoint)
{
    const CircArc2d a({0, 0}, 2, 0, kPi / 2);
    struct Case {
        Point2d p;
        Point2d foot;
    };
    // Points off the arc's quarter go to the nearer end. (-1, -5) lies at about 259 degrees, 101
    // from the start and 169 from the end. The centre has no direction, so the start is returned.
    const Case cases[] = {
        {{3, 3}, {std::sqrt(2.0), std::sqrt(2.0)}},
        {{0.5, 0.5}, {std::sqrt(2.0), std::sqrt(2.0)}}, // inside the circle
        {{-1, -5}, {2, 0}},                             // gap side nearer the start
        {{-5, -1}, {0, 2}},                             // gap side nearer the end
        {{0, 0}, {2, 0}},                               // the centre: the start
    };
    for (const auto& c : cases) {
        // Starting from NaN makes the later check fail if the parameter is never written.
        double t = kNaN;
        const Point2d q = a.closestPointTo(c.p, &t);
        EXPECT_TRUE(pointNear(q, c.foot, 1e-14));
        EXPECT_TRUE(pointNear(a.evalPoint(t), q, 1e-15));
    }
    EXPECT_TRUE(a.isOn({0, 2}));
    // The distance allowed from the circle lies between these two probes: 0.5e-10 passes and 3e-10
    // does not.
    EXPECT_TRUE(a.isOn(onCircle({0, 0}, 2 + 0.5e-10, 0.3)));
    EXPECT_FALSE(a.isOn(onCircle({0, 0}, 2 + 3e-10, 0.3)));
    // On the circle but in the gap of the arc, so the radius alone is not enough.
    EXPECT_FALSE(a.isOn({0, -2}));
    EXPECT_FALSE(a.isClosed());
}

TEST(CircArc2dTest, SetRadiusKeepsTheInterval)
{
    CircArc2d a({1, 0}, 1, 0.5, 2.0);
    ASSERT_TRUE(a.setRadius(3));
    EXPECT_EQ(a.radius(), 3.0);
    EXPECT_EQ(a.startAng(), 0.5);
    EXPECT_EQ(a.endAng(), 2.0);
    // Evaluation is not limited to the interval: 0 is below the start of 0.5 and still gives (1 +
    // 3, 0).
    EXPECT_TRUE(pointNear(a.evalPoint(0), {4, 0}, 1e-15));
    // A refused radius leaves the old one in place.
    for (double r : {0.0, -2.0, kNaN, kInf}) {
        EXPECT_FALSE(a.setRadius(r));
        EXPECT_EQ(a.radius(), 3.0);
    }
}

TEST(CircArc2dTest, SetIntervalChangesTheAngles)
{
    CircArc2d a({0, 0}, 1);
    ASSERT_TRUE(a.setInterval(Interval(kPi / 2, kPi)));
    EXPECT_EQ(a.startAng(), kPi / 2);
    EXPECT_EQ(a.endAng(), kPi);
    EXPECT_FALSE(a.isFullCircle());
    EXPECT_TRUE(pointNear(a.startPoint(), {0, 1}, 1e-15));
    // Refused are a reversed, an empty and a non-finite interval, and one longer than a full turn
    // by as little as 1e-9.
    const Interval refused[] = {Interval(1, 0.5), Interval(1, 1), Interval(kNaN, 1), Interval(0, kInf),
                                Interval(0, kTwoPi + 1e-9)};
    for (const Interval& r : refused) {
        // A refusal must change neither angle, so the arc stays usable.
        EXPECT_FALSE(a.setInterval(r));
        EXPECT_EQ(a.startAng(), kPi / 2);
        EXPECT_EQ(a.endAng(), kPi);
    }
    // Exactly one turn is allowed from any start and makes the arc a full circle again.
    EXPECT_TRUE(a.setInterval(Interval(-1, -1 + kTwoPi)));
    EXPECT_TRUE(a.isFullCircle());
}

TEST(CircArc2dTest, NormalizeParamNamesTheSameDirectionInsideOneTurn)
{
    const CircArc2d a({0, 0}, 1, 1.0, 2.0);
    struct Case {
        double in, out;
    };
    // Whole turns are added or taken away until the value lies in the turn that begins at the
    // start angle 1. 0.5 becomes 0.5 + 2 pi, which is past the arc's end of 2: unlike paramOf,
    // this does not clamp.
    const Case cases[] = {{1.5, 1.5},           {1.5 + kTwoPi, 1.5}, {1.5 - 3 * kTwoPi, 1.5},
                          {1.0, 1.0},           {0.5, 0.5 + kTwoPi}, {1.0 + kTwoPi, 1.0}};
    for (const auto& c : cases) {
        const double t = a.normalizeParam(c.in);
        EXPECT_NEAR(t, c.out, 1e-13) << c.in;
        // The lower bound belongs to the range and the upper one does not, so 1 + 2 pi comes back
        // as 1.
        EXPECT_GE(t, 1.0);
        EXPECT_LT(t, 1.0 + kTwoPi);
    }
    EXPECT_TRUE(std::isnan(a.normalizeParam(kNaN)));
}

TEST(CircArc2dTest, SplitGivesNarrowedCopies)
{
    const CircArc2d a({0, 0}, 1, 0, kPi);
    struct Case {
        double t;
        bool first, second;
    };
    // A split at or beyond an end gives one piece, the whole side that remains. 5e-13 from an end
    // counts as being on it, which avoids tiny slivers, and NaN gives no piece.
    const Case cases[] = {
        {kPi / 2, true, true}, {0.0, false, true},  {5e-13, false, true}, {kPi, true, false},
        {kPi - 5e-13, true, false}, {-1.0, false, true}, {4.0, true, false}, {kNaN, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // Fresh pointers for each case, so a piece from an earlier split cannot pass for a new
        // one.
        std::unique_ptr<ge::Curve2d> p1, p2;
        a.getSplitCurves(c.t, p1, p2);
        EXPECT_EQ(p1 != nullptr, c.first);
        EXPECT_EQ(p2 != nullptr, c.second);
    }
    std::unique_ptr<ge::Curve2d> p1, p2;
    a.getSplitCurves(kPi / 2, p1, p2);
    ASSERT_TRUE(p1 && p2);
    ASSERT_EQ(p1->kind(), ge::CurveKind::CircArc);
    // Both pieces share the split value exactly, so no gap opens between them.
    EXPECT_EQ(p1->getInterval().upperBound(), kPi / 2);
    EXPECT_EQ(p2->getInterval().lowerBound(), kPi / 2);
    EXPECT_TRUE(pointNear(p1->endPoint(), {0, 1}, 1e-15));
    EXPECT_TRUE(pointNear(p2->endPoint(), {-1, 0}, 1e-15));
    // A clockwise arc splits in its own parameter: both pieces stay clockwise.
    const CircArc2d cw({-1, 0}, {0, 1}, {1, 0});
    // This arc runs from pi to 2 pi in its clockwise angle, so the middle is 1.5 pi, the top point
    // (0, 1).
    const double mid = 0.5 * (cw.startAng() + cw.endAng());
    cw.getSplitCurves(mid, p1, p2);
    ASSERT_TRUE(p1 && p2);
    EXPECT_TRUE(static_cast<const CircArc2d&>(*p1).isClockWise());
    EXPECT_TRUE(pointNear(p1->startPoint(), {-1, 0}, 1e-15));
    EXPECT_TRUE(pointNear(p1->endPoint(), {0, 1}, 1e-15));
    EXPECT_TRUE(pointNear(p2->endPoint(), {1, 0}, 1e-15));
    // A full circle splits into two open arcs.
    CircArc2d(Point2d(0, 0), 1).getSplitCurves(kPi, p1, p2);
    // The second piece runs from pi to 2 pi and so ends at the old seam (1, 0).
    ASSERT_TRUE(p1 && p2);
    EXPECT_FALSE(p1->isClosed());
    EXPECT_TRUE(pointNear(p2->endPoint(), {1, 0}, 1e-15));
}

TEST(CircArc2dTest, CopyIsDeep)
{
    CircArc2d a({0, 1}, {1, 0}, {0, -1});
    std::unique_ptr<ge::Curve2d> c = a.copy();
    // The original is changed after copying; a copy that shared its data would then report radius
    // 5.
    ASSERT_TRUE(a.setRadius(5));
    const auto& k = static_cast<const CircArc2d&>(*c);
    EXPECT_NEAR(k.radius(), 1.0, 1e-15);
    EXPECT_TRUE(k.isClockWise());
    // The original's angles still serve as the reference, because setRadius does not touch them.
    EXPECT_EQ(k.startAng(), a.startAng());
    EXPECT_EQ(k.endAng(), a.endAng());
}

TEST(CircArc2dTest, InvalidArcAnswersNothing)
{
    const CircArc2d bad({0, 0}, {1, 0}, {2, 0});
    // Points and parameters come back as NaN, a length as 0, yes-or-no questions as false and
    // split pieces as null, so callers need not test validity first to avoid an exception.
    EXPECT_FALSE(bad.evalPoint(0.5).isFinite());
    EXPECT_TRUE(std::isnan(bad.evalDerivative(0.5).x));
    EXPECT_EQ(bad.length(0, 1), 0.0);
    EXPECT_TRUE(std::isnan(bad.paramOf({0, 0})));
    EXPECT_TRUE(std::isnan(bad.paramAtLength(0, 1)));
    EXPECT_FALSE(bad.closestPointTo({0, 0}).isFinite());
    EXPECT_FALSE(bad.isOn({0, 0}));
    EXPECT_FALSE(bad.isClosed());
    EXPECT_FALSE(bad.isFullCircle());
    // Works on a copy because the arc itself is const; a good interval must not be accepted by an
    // arc without a circle.
    CircArc2d b2 = bad;
    EXPECT_FALSE(b2.setInterval(Interval(0, 1)));
    std::unique_ptr<ge::Curve2d> p1, p2;
    bad.getSplitCurves(0.5, p1, p2);
    EXPECT_FALSE(p1);
    EXPECT_FALSE(p2);
    // A valid arc asked about a non-finite point answers NaN, not a guess.
    EXPECT_TRUE(std::isnan(CircArc2d({0, 0}, 1).paramOf({kNaN, 0})));
}

} // namespace
