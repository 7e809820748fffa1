/*
 * Checks a 2D segment as a curve whose parameter runs from 0 at its start to 1 at its end, with an
 * interval that can be narrowed. Most tests read one shared constant segment of length 5 and copy
 * it before changing anything. They cover evaluation, lengths, projection, splitting and copying,
 * and the two special states: a segment of zero length, which is valid, and one with a non-finite
 * coordinate, which is not. Narrowing selects a part of the segment without renumbering its
 * parameters.
 */
#include "GeTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace getest;
using ge::Interval;
using ge::LineSeg2d;
using ge::Tol;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The segment of most cases: from (1, 2) to (5, -1), length 5.
const LineSeg2d kSeg({1, 2}, {5, -1});

TEST(LineSeg2dTest, ConstructionReportsBadInput)
{
    struct Case {
        Point2d a, b;
        bool valid;
    };
    const Case cases[] = {
        {{0, 0}, {1, 0}, true},     {{3, 3}, {3, 3}, true}, // zero length is a valid segment
        {{kNaN, 0}, {1, 0}, false}, {{0, 0}, {1, kInf}, false},
        {{-kInf, 0}, {0, 0}, false},
    };
    // One NaN or infinite coordinate at either end is enough to make the segment invalid; equal
    // ends are not.
    for (const auto& c : cases) EXPECT_EQ(LineSeg2d(c.a, c.b).isValid(), c.valid);
    LineSeg2d s({kNaN, 0}, {1, 0});
    s.set({0, 0}, {2, 0}); // set makes it whole again
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(s.getInterval().lowerBound(), 0.0);
    EXPECT_EQ(s.getInterval().upperBound(), 1.0);
    const LineSeg2d def;
    EXPECT_TRUE(def.startPnt() == Point2d(0, 0));
    EXPECT_TRUE(def.endPnt() == Point2d(1, 0));
}

TEST(LineSeg2dTest, EvalPointRunsFromZeroAtStartToOneAtEnd)
{
    struct Case {
        double t;
        Point2d p;
    };
    // The point at t is (1 + 4t, 2 - 3t), so 0.25 gives (2, 1.25). Evaluation is not clamped: -1
    // and 2 give points beyond the ends, unlike the projections tested below.
    const Case cases[] = {{0.0, {1, 2}},   {1.0, {5, -1}},  {0.5, {3, 0.5}},
                          {0.25, {2, 1.25}}, {-1.0, {-3, 5}}, {2.0, {9, -4}}};
    for (const auto& c : cases) EXPECT_TRUE(pointNear(kSeg.evalPoint(c.t), c.p, 1e-15)) << c.t;
    // The ends come out exactly as given.
    EXPECT_TRUE(kSeg.evalPoint(0.0) == Point2d(1, 2));
    EXPECT_TRUE(kSeg.evalPoint(1.0) == Point2d(5, -1));
    // The derivative is end minus start, (5 - 1, -1 - 2), and is the same at every parameter; 0.3
    // is an arbitrary choice.
    const ge::Vector2d d = kSeg.evalDerivative(0.3);
    EXPECT_EQ(d.x, 4.0);
    EXPECT_EQ(d.y, -3.0);
    EXPECT_FALSE(kSeg.evalPoint(kNaN).isFinite());
}

TEST(LineSeg2dTest, LengthAndParamAtLength)
{
    EXPECT_DOUBLE_EQ(kSeg.length(0.0, 1.0), 5.0);
    EXPECT_DOUBLE_EQ(kSeg.length(1.0, 0.2), 4.0); // order does not matter
    EXPECT_DOUBLE_EQ(kSeg.length(0.1, 0.1), 0.0);
    // A NaN parameter gives length 0, not NaN, so the caller cannot detect it from the result.
    EXPECT_EQ(kSeg.length(kNaN, 1.0), 0.0);
    struct Case {
        double datum, len;
        bool forward;
        double expected;
    };
    // A distance becomes a parameter step by dividing by the length 5: starting at 0.2 and going
    // 1.0 forward gives 0.2 + 1/5 = 0.4.
    const Case cases[] = {
        {0.0, 2.5, true, 0.5}, {0.2, 1.0, true, 0.4}, {1.0, 1.0, false, 0.8},
        {0.5, 10.0, true, 1.0}, // clamped to the interval
        {0.5, 10.0, false, 0.0}, {0.3, 0.0, true, 0.3},
    };
    for (const auto& c : cases) EXPECT_NEAR(kSeg.paramAtLength(c.datum, c.len, c.forward), c.expected, 1e-15);
}

TEST(LineSeg2dTest, ParamOfAndClosestPointClampToTheInterval)
{
    struct Case {
        Point2d p;
        double t;
        Point2d foot;
    };
    // Along (4, -3) / 5 from (1, 2); the normal is (3, 4) / 5.
    const Case cases[] = {
        {{3, 0.5}, 0.5, {3, 0.5}},         // on the segment
        {{3 + 3, 0.5 + 4}, 0.5, {3, 0.5}}, // 5 off to the side
        {{-3, 5}, 0.0, {1, 2}},            // before the start
        {{9, -4}, 1.0, {5, -1}},           // past the end
        {{1, 2}, 0.0, {1, 2}},
    };
    for (const auto& c : cases) {
        // Starts at a value outside the interval, so a call that fails to write the parameter is
        // caught.
        double t = -1;
        EXPECT_NEAR(kSeg.paramOf(c.p), c.t, 1e-15);
        EXPECT_TRUE(pointNear(kSeg.closestPointTo(c.p, &t), c.foot, 1e-14));
        EXPECT_NEAR(t, c.t, 1e-15);
    }
    // The same two outlying points, whose unclamped parameters are -1 and 2, now stop at the
    // narrowed bounds instead of 0 and 1.
    LineSeg2d narrow = kSeg;
    ASSERT_TRUE(narrow.setInterval(Interval(0.25, 0.75)));
    EXPECT_EQ(narrow.paramOf({-3, 5}), 0.25);
    EXPECT_EQ(narrow.paramOf({9, -4}), 0.75);
    EXPECT_TRUE(std::isnan(kSeg.paramOf({kNaN, 0})));
}

TEST(LineSeg2dTest, ZeroLengthSegmentIsItsOnePoint)
{
    // Projecting onto this segment by dividing by its squared length would give 0/0, so parameter
    // 0 is demanded explicitly.
    const LineSeg2d z({2, 3}, {2, 3});
    ASSERT_TRUE(z.isValid());
    EXPECT_EQ(z.length(0.0, 1.0), 0.0);
    for (double t : {0.0, 0.5, 1.0, 7.0}) EXPECT_TRUE(z.evalPoint(t) == Point2d(2, 3));
    EXPECT_EQ(z.paramOf({10, 10}), 0.0);
    EXPECT_TRUE(z.closestPointTo({10, 10}) == Point2d(2, 3));
    // There is no length to travel, so the result stays at 0 instead of being clamped to the far
    // end at 1.
    EXPECT_EQ(z.paramAtLength(0.0, 1.0), 0.0);
    EXPECT_TRUE(z.isOn({2, 3}));
    EXPECT_FALSE(z.isOn({2, 3.1}));
}

TEST(LineSeg2dTest, IsOnUsesTheTolerance)
{
    const LineSeg2d s({0, 0}, {1, 0});
    EXPECT_TRUE(s.isOn({0.5, 0.5e-10}));
    EXPECT_FALSE(s.isOn({0.5, 2e-10}));
    EXPECT_FALSE(s.isOn({1 + 2e-10, 0})); // beyond the end
    // The first Tol argument governs here: an offset of 1e-4 is accepted although the second
    // argument is only 1e-12.
    EXPECT_TRUE(s.isOn({0.5, 1e-4}, Tol(1e-3, 1e-12)));
    EXPECT_FALSE(s.isOn({kNaN, 0}));
    EXPECT_FALSE(s.isClosed());
}

TEST(LineSeg2dTest, SetIntervalNarrowsTheSegment)
{
    LineSeg2d s = kSeg;
    ASSERT_TRUE(s.setInterval(Interval(0.5, 1.0)));
    EXPECT_TRUE(pointNear(s.startPoint(), {3, 0.5}, 1e-15));
    // Both start accessors follow the narrowed interval and not the point the segment was built
    // from.
    EXPECT_TRUE(pointNear(s.startPnt(), {3, 0.5}, 1e-15));
    EXPECT_TRUE(s.endPnt() == Point2d(5, -1));
    // Parameters keep their meaning after narrowing, so 0.5 to 1.0 is still half of the original
    // length 5.
    EXPECT_DOUBLE_EQ(s.length(0.5, 1.0), 2.5);
    // Reversed, zero-width, NaN and infinite intervals are refused, and a refusal must leave the
    // previous bounds untouched.
    const Interval refused[] = {Interval(0.7, 0.2), Interval(0.3, 0.3), Interval(kNaN, 1.0), Interval(0.0, kInf)};
    for (const Interval& r : refused) {
        EXPECT_FALSE(s.setInterval(r));
        EXPECT_EQ(s.getInterval().lowerBound(), 0.5);
        EXPECT_EQ(s.getInterval().upperBound(), 1.0);
    }
}

TEST(LineSeg2dTest, SplitGivesNarrowedCopies)
{
    struct Case {
        double t;
        bool first, second;
    };
    // A cut at an end, within 5e-13 of one, or outside the interval gives only the piece on the
    // side that has length. A NaN cut gives neither.
    const Case cases[] = {
        {0.5, true, true},   {0.0, false, true},  {5e-13, false, true}, {1.0, true, false},
        {1 - 5e-13, true, false}, {-0.5, false, true}, {1.5, true, false}, {kNaN, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        std::unique_ptr<ge::Curve2d> a, b;
        kSeg.getSplitCurves(c.t, a, b);
        EXPECT_EQ(a != nullptr, c.first);
        EXPECT_EQ(b != nullptr, c.second);
        // Only the row with t = 0.5 yields both pieces, which is why the cut point (3, 0.5) can be
        // written out below. Another interior cut would need its own expected point.
        if (a && b) {
            EXPECT_EQ(a->getInterval().lowerBound(), 0.0);
            EXPECT_EQ(a->getInterval().upperBound(), c.t);
            EXPECT_EQ(b->getInterval().lowerBound(), c.t);
            EXPECT_EQ(b->getInterval().upperBound(), 1.0);
            EXPECT_TRUE(pointNear(a->endPoint(), {3, 0.5}, 1e-15));
            EXPECT_TRUE(pointNear(b->startPoint(), {3, 0.5}, 1e-15));
            EXPECT_TRUE(b->endPoint() == Point2d(5, -1));
        }
    }
    // A piece is a copy of its own: changing it leaves the segment alone.
    std::unique_ptr<ge::Curve2d> a, b;
    kSeg.getSplitCurves(0.5, a, b);
    ASSERT_TRUE(a);
    static_cast<LineSeg2d&>(*a).set({0, 0}, {0, 1});
    EXPECT_TRUE(kSeg.startPnt() == Point2d(1, 2));
}

TEST(LineSeg2dTest, CopyIsDeep)
{
    LineSeg2d s = kSeg;
    ASSERT_TRUE(s.setInterval(Interval(0.2, 0.6)));
    std::unique_ptr<ge::Curve2d> c = s.copy();
    ASSERT_EQ(c->kind(), ge::CurveKind::LineSeg);
    EXPECT_EQ(c->getInterval().lowerBound(), 0.2);
    EXPECT_EQ(c->getInterval().upperBound(), 0.6);
    // Parameter 0 lies outside the copied interval [0.2, 0.6], yet it still evaluates to the
    // original start, so the copy keeps the whole segment and not just the narrowed part.
    EXPECT_TRUE(c->evalPoint(0.0) == Point2d(1, 2));
    s.set({9, 9}, {10, 10});
    EXPECT_TRUE(c->evalPoint(0.0) == Point2d(1, 2));
}

TEST(LineSeg2dTest, InvalidSegmentAnswersNothing)
{
    const LineSeg2d bad({kNaN, 0}, {1, 1});
    EXPECT_FALSE(bad.evalPoint(0.5).isFinite());
    EXPECT_EQ(bad.length(0, 1), 0.0);
    EXPECT_TRUE(std::isnan(bad.paramOf({0, 0})));
    EXPECT_TRUE(std::isnan(bad.paramAtLength(0, 1)));
    // Starts as an ordinary number, so the NaN expected below must have been written by the call.
    double t = 0;
    EXPECT_FALSE(bad.closestPointTo({0, 0}, &t).isFinite());
    EXPECT_TRUE(std::isnan(t));
    EXPECT_FALSE(bad.isOn({0, 0}));
    EXPECT_FALSE(bad.isClosed());
    LineSeg2d b2 = bad;
    // The interval itself is fine; it is refused because the segment is invalid.
    EXPECT_FALSE(b2.setInterval(Interval(0.2, 0.4)));
    std::unique_ptr<ge::Curve2d> p1, p2;
    bad.getSplitCurves(0.5, p1, p2);
    EXPECT_FALSE(p1);
    EXPECT_FALSE(p2);
    // Copying an invalid segment still returns an object, which is dereferenced here, and it stays
    // invalid.
    EXPECT_FALSE(bad.copy()->isValid());
}

} // namespace
