/*
 * Checks ge::NurbCurve2d against results obtained by other means: the de Boor evaluator in getest,
 * polylines measured through it, and closed formulas for circles and Bezier pieces. A
 * parameterized suite takes the curves from evalCases() through evaluation, derivative and arc
 * length. The separate tests after it cover periodic curves, knot clean-up, refused input,
 * intervals, splitting, closing and copying. Where a test changes a curve, it compares with values
 * taken beforehand or with a second curve built from the same data, so the changed object does not
 * vouch for itself.
 */
#include "GeTestUtil.h"
#include "NurbsTestUtil.h"

#include "ge/NurbCurve2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace getest;
using ge::Interval;
using ge::KnotVector;
using ge::NurbCurve2d;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kHalfRoot2 = std::sqrt(0.5);

// One curve as plain data, so that the same knots, poles and weights can go both to NurbCurve2d
// and to deBoor(). The two must see identical input, or a mismatch would say nothing about the
// curve class.
struct NurbsCase {
    const char* name;
    int degree;
    std::vector<double> knots;
    std::vector<Point2d> poles;
    std::vector<double> weights; // empty: not rational

    // Chooses the constructor without weights when there are none, because isRational() is
    // expected to be false for those cases. Passing a list of ones instead would test a different
    // path.
    NurbCurve2d make() const
    {
        if (weights.empty()) return NurbCurve2d(degree, KnotVector(knots), poles);
        return NurbCurve2d(degree, KnotVector(knots), poles, weights);
    }
    // Start of the range in which degree + 1 basis functions are present. For the unclamped
    // quadratic with knots 0 to 6 and four poles, lo() is knots[2] = 2 and hi() is knots[4] = 4,
    // so the curve does not span the whole knot vector. deBoor() needs t within these two bounds.
    double lo() const { return knots[static_cast<size_t>(degree)]; }
    double hi() const { return knots[poles.size()]; }
};

// Every row must satisfy knots = poles + degree + 1, for example 6 + 3 + 1 = 10 for the shifted
// cubic, since deBoor() indexes the arrays without checking them. A row added here runs through
// all three TEST_P bodies, so its inner knots should also stay clear of the parameters used for
// the difference quotient.
std::vector<NurbsCase> evalCases()
{
    return {
        {"cubic Bezier", 3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 3}, {3, 3}, {4, 0}}, {}},
        {"clamped cubic, shifted knots", 3, {2, 2, 2, 2, 3, 4.5, 6, 6, 6, 6},
         {{0, 0}, {1, 2}, {2, -1}, {3, 3}, {5, 0}, {6, 1}}, {}},
        {"unclamped quadratic", 2, {0, 1, 2, 3, 4, 5, 6}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {}},
        {"rational quadratic", 2, {0, 0, 0, 1, 1, 1}, {{1, 0}, {1, 1}, {0, 1}}, {1.0, kHalfRoot2, 1.0}},
        {"rational cubic, inner double knot", 3, {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1},
         {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, -1}, {5, 0}}, {1.0, 2.0, 0.5, 1.0, 3.0, 1.0}},
        {"linear", 1, {0, 0, 1, 3, 3}, {{0, 0}, {2, 1}, {5, -1}}, {}},
    };
}

class NurbCurve2dEval : public ::testing::TestWithParam<NurbsCase> {};

TEST_P(NurbCurve2dEval, PointsMatchDeBoor)
{
    const NurbsCase& c = GetParam();
    const NurbCurve2d curve = c.make();
    ASSERT_TRUE(curve.isValid());
    // Compared exactly: the curve must keep the caller's parameter range and not rescale it to
    // 0..1. The shifted cubic, which runs from 2 to 6, would show such a rescaling.
    EXPECT_EQ(curve.getInterval().lowerBound(), c.lo()) << "parameters are the knot values";
    EXPECT_EQ(curve.getInterval().upperBound(), c.hi());
    // The 21 samples include both ends. At t = hi() deBoor() stays in the last span, so the end
    // point is defined there too, and i = 10 lands exactly on the double knot 0.5 of the rational
    // cubic.
    for (int i = 0; i <= 20; ++i) {
        const double t = c.lo() + (c.hi() - c.lo()) * i / 20.0;
        EXPECT_TRUE(pointNear(curve.evalPoint(t), deBoor(c.degree, c.knots, c.poles, c.weights, t), 1e-12))
            << "t = " << t;
    }
    EXPECT_EQ(curve.degree(), c.degree);
    EXPECT_EQ(curve.numControlPoints(), static_cast<int>(c.poles.size()));
    EXPECT_EQ(curve.knots().values(), c.knots);
    EXPECT_EQ(curve.isRational(), !c.weights.empty());
    for (int i = 0; i < curve.numControlPoints(); ++i) {
        EXPECT_EQ(curve.controlPointAt(i), c.poles[static_cast<size_t>(i)]);
        // A curve without weights still has to answer 1.0 for each pole, so callers can read
        // weights without asking isRational() first.
        EXPECT_EQ(curve.weightAt(i), c.weights.empty() ? 1.0 : c.weights[static_cast<size_t>(i)]);
    }
}

TEST_P(NurbCurve2dEval, DerivativeMatchesDifferenceQuotient)
{
    const NurbsCase& c = GetParam();
    const NurbCurve2d curve = c.make();
    // The step scales with the parameter range. At a millionth of it, the truncation error of a
    // central difference (order h squared) and the rounding error (about 1e-16 / h) both stay well
    // below the 1e-6 allowed further down.
    const double h = 1e-6 * (c.hi() - c.lo());
    // These fractions keep t - h and t + h within the range and within one knot span. That matters
    // for the linear case, which has a corner at parameter 1: a quotient taken across it would mix
    // the slopes of two segments. Here the samples are 0.39, 1.23 and 2.31.
    for (double f : {0.13, 0.41, 0.77}) {
        const double t = c.lo() + f * (c.hi() - c.lo());
        const Point2d a = deBoor(c.degree, c.knots, c.poles, c.weights, t - h);
        const Point2d b = deBoor(c.degree, c.knots, c.poles, c.weights, t + h);
        const Vector2d expected = (b - a) / (2 * h);
        // The bound is relative for long derivatives and absolute for short ones, because of the 1
        // added to the expected length.
        EXPECT_LT((curve.evalDerivative(t) - expected).length(), 1e-6 * (1 + expected.length()));
    }
}

TEST_P(NurbCurve2dEval, LengthMatchesAFinePolyline)
{
    const NurbsCase& c = GetParam();
    const NurbCurve2d curve = c.make();
    // The chord sum of fine pieces is within about L h^2 curvature of the
    // length; the knots are break points (a linear curve has corners there).
    auto chordsOver = [&](double t0, double t1) {
        // The step count applies to each piece between knots, so a curve with more spans is
        // measured more finely, at the price of more deBoor() calls.
        const int steps = 100000;
        double sum = 0.0;
        Point2d prev = deBoor(c.degree, c.knots, c.poles, c.weights, t0);
        for (int i = 1; i <= steps; ++i) {
            const Point2d q = deBoor(c.degree, c.knots, c.poles, c.weights, t0 + (t1 - t0) * i / steps);
            sum += q.distanceTo(prev);
            prev = q;
        }
        return sum;
    };
    // Cuts the range at the knots strictly inside it and adds up the pieces. Since k must exceed
    // from, repeated knots yield no empty piece: for the linear case with knots 0, 0, 1, 3, 3 the
    // pieces are 0..1 and 1..3. The knots must be in ascending order for this to work.
    auto chords = [&](double t0, double t1) {
        double sum = 0.0, from = t0;
        for (double k : c.knots) {
            if (k > from && k < t1) {
                sum += chordsOver(from, k);
                from = k;
            }
        }
        return sum + chordsOver(from, t1);
    };
    EXPECT_NEAR(curve.length(c.lo(), c.hi()), chords(c.lo(), c.hi()), 1e-8);
    const double a = c.lo() + 0.3 * (c.hi() - c.lo());
    const double b = c.lo() + 0.8 * (c.hi() - c.lo());
    // The arguments are swapped on purpose: length() has to give the same positive value whichever
    // bound comes first.
    EXPECT_NEAR(curve.length(b, a), chords(a, b), 1e-8);
    // Clamped to the interval.
    EXPECT_NEAR(curve.length(c.lo() - 5.0, c.hi() + 5.0), chords(c.lo(), c.hi()), 1e-8);
    // And a walk of part of it.
    const double t = curve.paramAtLength(a, 0.5 * chords(a, b));
    // The parameter found is judged by the length it cuts off, measured with the polyline. Asking
    // curve.length() instead would let a shared error in both methods cancel out.
    EXPECT_NEAR(chords(a, t), 0.5 * chords(a, b), 1e-8);
    // With false the walk goes towards lower parameters, so the result lies before b and the
    // length is measured from back up to b.
    const double back = curve.paramAtLength(b, 0.5 * chords(a, b), false);
    EXPECT_NEAR(chords(back, b), 0.5 * chords(a, b), 1e-8);
    // A length beyond what is left of the curve stops at the end in the walking direction, and
    // returns exactly that bound, hence no tolerance.
    EXPECT_EQ(curve.paramAtLength(a, 1e6), c.hi());
    EXPECT_EQ(curve.paramAtLength(a, 1e6, false), c.lo());
}

INSTANTIATE_TEST_SUITE_P(Cases, NurbCurve2dEval, ::testing::ValuesIn(evalCases()),
                         [](const auto& info) {
                             // Googletest accepts only letters, digits and underscores in these
                             // suffixes, while the case names hold spaces and commas. "cubic
                             // Bezier" becomes cubic_Bezier. Two names that differ only in
                             // punctuation would collide, and suffixes have to be unique within
                             // the suite.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(NurbCurve2d, RationalQuarterCircle)
{
    // With the middle weight at cos 45 degrees, the quadratic is an exact quarter of the unit
    // circle, which gives known answers for radius, length and nearest points.
    const NurbCurve2d arc(2, KnotVector({0, 0, 0, 1, 1, 1}), {{1, 0}, {1, 1}, {0, 1}}, {1.0, kHalfRoot2, 1.0});
    ASSERT_TRUE(arc.isValid());
    // The parameter is not the angle, so the test checks the distance from the origin instead of a
    // particular point.
    for (double t : {0.0, 0.1, 0.35, 0.5, 0.9, 1.0}) EXPECT_NEAR(arc.evalPoint(t).distanceTo(Point2d::kOrigin), 1.0, 1e-14);
    EXPECT_NEAR(arc.length(0.0, 1.0), kPi / 2, 1e-10);
    // Half the length along is the point at 45 degrees.
    const double t = arc.paramAtLength(0.0, kPi / 4);
    EXPECT_TRUE(pointNear(arc.evalPoint(t), Point2d(kHalfRoot2, kHalfRoot2), 1e-9));
    // Nearest points: the radial foot inside the quarter, an end outside it.
    EXPECT_TRUE(pointNear(arc.closestPointTo({2 * std::cos(0.3), 2 * std::sin(0.3)}), {std::cos(0.3), std::sin(0.3)}, 1e-9));
    // A query point inside the circle has its foot on the same ray, further out this time, at
    // radius 1.
    EXPECT_TRUE(pointNear(arc.closestPointTo({0.5 * std::cos(1.2), 0.5 * std::sin(1.2)}), {std::cos(1.2), std::sin(1.2)}, 1e-9));
    // NaN equals nothing, so the comparisons of param below fail if closestPointTo() leaves it
    // unwritten.
    double param = kNaN;
    // Seen from the centre, (2, -1) lies at a negative angle, outside the quarter. The nearest
    // point is therefore the end (1, 0), and the parameter must be the bound itself, not a value
    // close to it.
    EXPECT_TRUE(pointNear(arc.closestPointTo({2, -1}, &param), {1, 0}, 1e-12));
    EXPECT_EQ(param, 0.0);
    EXPECT_TRUE(pointNear(arc.closestPointTo({-3, 0.5}, &param), {0, 1}, 1e-12));
    EXPECT_EQ(param, 1.0);
    EXPECT_TRUE(arc.isOn({std::cos(0.7), std::sin(0.7)}));
    // Scaling by 1.001 moves the point 0.001 off the arc, which is more than the default tolerance
    // admits.
    EXPECT_FALSE(arc.isOn({std::cos(0.7) * 1.001, std::sin(0.7) * 1.001}));
}

TEST(NurbCurve2d, RationalFullCircleHasLengthTwoPi)
{
    // The nine-point circle: quadratic, double inner knots.
    const double w = kHalfRoot2;
    const NurbCurve2d circle(2, KnotVector({0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}),
                             {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}},
                             {1, w, 1, w, 1, w, 1, w, 1});
    ASSERT_TRUE(circle.isValid());
    // Each unit of the parameter covers one quarter, so the length has to be gathered over four
    // spans that meet at double knots.
    EXPECT_NEAR(circle.length(0.0, 4.0), 2 * kPi, 1e-9);
    EXPECT_TRUE(circle.isClosed());
    // One parameter from each of the four quarters, so that a wrong span choice at any of the
    // inner knots shows up.
    for (double t : {0.5, 1.5, 2.25, 3.9}) EXPECT_NEAR(circle.evalPoint(t).distanceTo(Point2d::kOrigin), 1.0, 1e-14);
}

// The figure-eight in the three layouts a periodic curve may come in.
struct PeriodicLayout {
    const char* name;
    std::vector<double> knots;
    std::vector<Point2d> poles;
};

// The same six poles in three forms. Counting the poles as passed, the cubic has 6 with 7 knots, 9
// with 13 knots, and 7 with 7 knots. In the second form the knots run from -3 to 9, yet knots[3] =
// 0 and knots[9] = 6 bound the same range as in the others.
std::vector<PeriodicLayout> periodicLayouts()
{
    std::vector<Point2d> p = figureEightPoles();
    std::vector<Point2d> wrapped = p;
    wrapped.insert(wrapped.end(), p.begin(), p.begin() + 3);
    std::vector<Point2d> repeated = p;
    repeated.push_back(p.front());
    return {
        {"n + 1 knots", uniformKnots(0, 6), p},
        {"first p points repeated, n + p + 1 knots", uniformKnots(-3, 9), wrapped},
        {"first point repeated, n knots", uniformKnots(0, 6), repeated},
    };
}

TEST(NurbCurve2d, PeriodicLayoutsGiveTheSameCurve)
{
    const std::vector<Point2d> p = figureEightPoles();
    for (const PeriodicLayout& l : periodicLayouts()) {
        SCOPED_TRACE(l.name);
        const NurbCurve2d curve(3, KnotVector(l.knots), l.poles, true);
        ASSERT_TRUE(curve.isValid());
        EXPECT_TRUE(curve.isPeriodic());
        EXPECT_DOUBLE_EQ(curve.getInterval().lowerBound(), 0.0);
        EXPECT_DOUBLE_EQ(curve.getInterval().upperBound(), 6.0);
        EXPECT_TRUE(curve.isClosed());
        // A uniform cubic passes through (P[j] + 4 P[j+1] + P[j+2]) / 6 at knot j.
        for (int j = 0; j <= 6; ++j) {
            // The remainder wraps the poles around, so knot 6 expects the same point as knot 0.
            // There it is ((1 + 4 * 2 + 1) / 6, (1 + 4 * 0 - 1) / 6) = (5/3, 0).
            const Point2d& a = p[static_cast<size_t>(j % 6)];
            const Point2d& b = p[static_cast<size_t>((j + 1) % 6)];
            const Point2d& c = p[static_cast<size_t>((j + 2) % 6)];
            const Point2d expected((a.x + 4 * b.x + c.x) / 6, (a.y + 4 * b.y + c.y) / 6);
            EXPECT_TRUE(pointNear(curve.evalPoint(j), expected, 1e-14)) << "knot " << j;
        }
        // The second span uses the poles (2, 0), (1, -1), (-1, 1) and (-2, 0). With the mid-span
        // factors 1, 23, 23, 1 they cancel in x and in y, so the curve crosses the origin here and
        // again half a period later.
        EXPECT_TRUE(pointNear(curve.evalPoint(1.5), Point2d::kOrigin, 1e-14));
        EXPECT_TRUE(pointNear(curve.evalPoint(4.5), Point2d::kOrigin, 1e-14));
    }
}

TEST(NurbCurve2d, PeriodicIntervalAcrossTheSeam)
{
    NurbCurve2d curve(3, KnotVector(uniformKnots(0, 6)), figureEightPoles(), true);
    // The period is 6, so this interval runs over the seam at 6 and is still shorter than one
    // turn.
    ASSERT_TRUE(curve.setInterval(Interval(4.0, 8.0)));
    EXPECT_TRUE(pointNear(curve.evalPoint(7.0), curve.evalPoint(1.0), 1e-14));
    // evalPoint() is periodic even outside the interval that was set: -2 and the start at 4 are
    // one period apart.
    EXPECT_TRUE(pointNear(curve.startPoint(), curve.evalPoint(-2.0), 1e-14));
    // Parameters come back in our interval, not moved into the first period.
    const Point2d q = curve.evalPoint(7.0);
    // The same point also belongs to parameter 1, but that lies outside 4..8, so the answer has to
    // be 7.
    EXPECT_NEAR(curve.paramOf(q), 7.0, 1e-8);
    // The length over the seam is the sum of both sides.
    NurbCurve2d whole(3, KnotVector(uniformKnots(0, 6)), figureEightPoles(), true);
    EXPECT_NEAR(curve.length(4.0, 8.0), whole.length(4.0, 6.0) + whole.length(0.0, 2.0), 1e-9);
    // From 5 to 7 the walk covers 5..6 and then, past the seam, what the whole curve calls 0..1.
    const double t = curve.paramAtLength(5.0, whole.length(5.0, 6.0) + whole.length(0.0, 1.0));
    EXPECT_NEAR(t, 7.0, 1e-8);
    // At most one period.
    EXPECT_FALSE(curve.setInterval(Interval(0.0, 6.5)));
    // A refused interval leaves the earlier one in force.
    EXPECT_DOUBLE_EQ(curve.getInterval().lowerBound(), 4.0);
    std::unique_ptr<ge::Curve2d> p1, p2;
    // The split lies past the seam. Both pieces must keep the parameters of the curve they came
    // from, 4..6.5 and 6.5..8, and not fold them back into the first period.
    curve.getSplitCurves(6.5, p1, p2);
    ASSERT_TRUE(p1 && p2);
    EXPECT_DOUBLE_EQ(p1->getInterval().upperBound(), 6.5);
    EXPECT_DOUBLE_EQ(p2->getInterval().lowerBound(), 6.5);
    EXPECT_TRUE(pointNear(p2->evalPoint(7.5), curve.evalPoint(7.5), 1e-12));
    EXPECT_TRUE(pointNear(p1->evalPoint(5.0), curve.evalPoint(5.0), 1e-12));
}

TEST(NurbCurve2d, CloseKnotsAreMerged)
{
    const std::vector<Point2d> poles = {{0, 0}, {1, 2}, {2, -1}, {3, 3}, {5, 0}, {6, 1}};
    const NurbCurve2d merged(3, KnotVector({0, 0, 0, 0, 0.5, 0.5 + 4e-10, 1, 1, 1, 1}), poles);
    ASSERT_TRUE(merged.isValid());
    // The two inner knots are 4e-10 apart and both become 0.5, exactly. Left apart, they would
    // form a tiny span with very large quotients. The evaluation below is compared with a true
    // double knot.
    EXPECT_EQ(merged.knots()[4], 0.5);
    EXPECT_EQ(merged.knots()[5], 0.5);
    const std::vector<double> exact = {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1};
    for (double t : {0.2, 0.5, 0.7}) EXPECT_TRUE(pointNear(merged.evalPoint(t), deBoor(3, exact, poles, {}, t), 1e-12));
    // Both ends of a clamped vector keep the values given.
    const NurbCurve2d ends(3, KnotVector({1e-10, 0, 0, 0, 0.5, 1, 1, 1 - 1e-10, 1}), poles);
    EXPECT_FALSE(ends.isValid()) << "knots decreasing by less than the tolerance are equal, still 9 knots for 6 poles";
    const NurbCurve2d ends2(3, KnotVector({0, 1e-10, 0, 0, 0.3, 0.6, 1 - 1e-10, 1, 1, 1}), poles);
    // Ten knots suit six cubic poles, and the steps back from 1e-10 to 0 and the like are small
    // enough to count as equal. The bounds must still come out as exactly 0 and 1.
    ASSERT_TRUE(ends2.isValid());
    EXPECT_EQ(ends2.getInterval().lowerBound(), 0.0);
    EXPECT_EQ(ends2.getInterval().upperBound(), 1.0);
}

TEST(NurbCurve2d, InnerKnotOfFullMultiplicity)
{
    // Two quadratic Bezier pieces that meet at (2, 0).
    const NurbCurve2d joined(2, KnotVector({0, 0, 0, 1, 1, 1, 2, 2, 2}), {{0, 0}, {1, 1}, {2, 0}, {2, 0}, {3, -1}, {4, 0}});
    ASSERT_TRUE(joined.isValid());
    // Six poles go in and five remain, because the two copies of (2, 0) become one. Code that uses
    // pole indices after construction has to allow for this shift.
    EXPECT_EQ(joined.numControlPoints(), 5);
    // Quadratic Bezier point in Bernstein form, used as a reference that involves no knots.
    auto bezier = [](Point2d a, Point2d b, Point2d c, double s) {
        return Point2d((1 - s) * (1 - s) * a.x + 2 * s * (1 - s) * b.x + s * s * c.x,
                       (1 - s) * (1 - s) * a.y + 2 * s * (1 - s) * b.y + s * s * c.y);
    };
    // s = 1 on the first piece and s = 0 on the second both evaluate the joint at parameter 1,
    // from the formula of either side.
    for (double s : {0.0, 0.25, 0.6, 1.0}) {
        EXPECT_TRUE(pointNear(joined.evalPoint(s), bezier({0, 0}, {1, 1}, {2, 0}, s), 1e-14));
        EXPECT_TRUE(pointNear(joined.evalPoint(1 + s), bezier({2, 0}, {3, -1}, {4, 0}, s), 1e-14));
    }
    // Rational pieces with different weights where they meet keep their shapes.
    const std::vector<double> w = {1, 2, 1, 3, 1.5, 3};
    const NurbCurve2d weighted(2, KnotVector({0, 0, 0, 1, 1, 1, 2, 2, 2}), {{0, 0}, {1, 1}, {2, 0}, {2, 0}, {3, -1}, {4, 0}}, w);
    // The joint has weight 1 on the left and 3 on the right. Multiplying all weights of a piece by
    // one factor does not change its shape, so 3, 1.5, 3 is the same piece as 1, 0.5, 1, and a
    // single weight can serve at the joint.
    ASSERT_TRUE(weighted.isValid());
    const std::vector<double> k1 = {0, 0, 0, 1, 1, 1};
    for (double s : {0.2, 0.5, 0.9}) {
        EXPECT_TRUE(pointNear(weighted.evalPoint(s), deBoor(2, k1, {{0, 0}, {1, 1}, {2, 0}}, {1, 2, 1}, s), 1e-13));
        EXPECT_TRUE(pointNear(weighted.evalPoint(1 + s), deBoor(2, k1, {{2, 0}, {3, -1}, {4, 0}}, {3, 1.5, 3}, s), 1e-13));
    }
    // Pieces that do not meet are no curve.
    const NurbCurve2d gap(2, KnotVector({0, 0, 0, 1, 1, 1, 2, 2, 2}), {{0, 0}, {1, 1}, {2, 0}, {2, 1}, {3, -1}, {4, 0}});
    EXPECT_FALSE(gap.isValid());
}

// The rational flag is separate from the weights so that a row can call the weighted constructor
// with an empty list, which must be refused and not taken as a plain curve.
struct BadNurbs {
    const char* name;
    int degree;
    std::vector<double> knots;
    std::vector<Point2d> poles;
    std::vector<double> weights;
    bool periodic;
    bool rational;
};

TEST(NurbCurve2d, BadInputMakesAnInvalidCurve)
{
    const std::vector<Point2d> four = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    const std::vector<double> bez = {0, 0, 0, 0, 1, 1, 1, 1};
    // Many rows are right in everything but the named property. With degree 0, for instance, four
    // poles and five knots agree in number, so the degree itself has to be refused. Likewise the
    // row with three equal inner knots has the 4 + 1 + 1 = 6 knots its degree asks for.
    const std::vector<BadNurbs> cases = {
        {"degree 0", 0, {0, 1, 2, 3, 4}, four, {}, false, false},
        {"degree 26", 26, bez, four, {}, false, false},
        {"too few knots", 3, {0, 0, 0, 1, 1, 1}, four, {}, false, false},
        {"too many knots", 3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, four, {}, false, false},
        {"decreasing knots", 3, {0, 0, 0, 0, 1, 0.5, 1, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {}, false, false},
        {"all knots equal", 3, {1, 1, 1, 1, 1, 1, 1, 1}, four, {}, false, false},
        {"end multiplicity above p + 1", 2, {0, 0, 0, 0, 1, 1, 1}, four, {}, false, false},
        {"inner multiplicity above p + 1", 1, {0, 0, 1, 1, 1, 2}, four, {}, false, false},
        {"NaN control point", 3, bez, {{0, 0}, {kNaN, 1}, {2, 1}, {3, 0}}, {}, false, false},
        {"infinite control point", 3, bez, {{0, 0}, {1, kInf}, {2, 1}, {3, 0}}, {}, false, false},
        {"NaN knot", 3, {0, 0, 0, 0, kNaN, 1, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}, {}, false, false},
        {"zero weight", 3, bez, four, {1, 0, 1, 1}, false, true},
        {"negative weight", 3, bez, four, {1, -1, 1, 1}, false, true},
        {"NaN weight", 3, bez, four, {1, kNaN, 1, 1}, false, true},
        {"weight count", 3, bez, four, {1, 1, 1}, false, true},
        {"rational without weights", 3, bez, four, {}, false, true},
        {"one control point", 1, {0, 0, 1}, {{0, 0}}, {}, false, false},
        {"periodic, wrong knot count", 3, {0, 1, 2}, four, {}, true, false},
        {"empty", 3, {}, {}, {}, false, false},
    };
    for (const BadNurbs& c : cases) {
        SCOPED_TRACE(c.name);
        NurbCurve2d curve = c.rational ? NurbCurve2d(c.degree, KnotVector(c.knots), c.poles, c.weights, c.periodic)
                                             : NurbCurve2d(c.degree, KnotVector(c.knots), c.poles, c.periodic);
        EXPECT_FALSE(curve.isValid());
        EXPECT_FALSE(curve.evalPoint(0.5).isFinite());
        // A value that differs from itself is NaN, so this demands a NaN derivative.
        EXPECT_FALSE(curve.evalDerivative(0.5).x == curve.evalDerivative(0.5).x);
        // Length is the exception among the numeric answers: an invalid curve has length 0,
        // whereas the parameter queries below give NaN.
        EXPECT_EQ(curve.length(0.0, 1.0), 0.0);
        EXPECT_TRUE(std::isnan(curve.paramAtLength(0.0, 0.5)));
        EXPECT_TRUE(std::isnan(curve.paramOf({1, 1})));
        EXPECT_FALSE(curve.isOn({0, 0}));
        EXPECT_FALSE(curve.isClosed());
        EXPECT_FALSE(curve.makeClosed());
        EXPECT_FALSE(curve.setInterval(Interval(0.0, 1.0)));
        std::unique_ptr<ge::Curve2d> p1, p2;
        curve.getSplitCurves(0.5, p1, p2);
        // Neither piece may be handed out; callers test the pointers to learn that the split
        // failed.
        EXPECT_FALSE(p1 || p2);
        EXPECT_FALSE(curve.copy()->isValid());
        // The accessors answer the data given.
        EXPECT_EQ(curve.numControlPoints(), static_cast<int>(c.poles.size()));
    }
    EXPECT_FALSE(NurbCurve2d().isValid());
}

TEST(NurbCurve2d, SetIntervalStaysInsideTheKnotRange)
{
    NurbCurve2d curve(3, KnotVector({0, 0, 0, 0, 1, 2, 2, 2, 2}), {{0, 0}, {1, 2}, {2, 2}, {3, 0}, {4, 1}});
    // The four refused intervals reach below the knot range, reach above it, run backwards, and
    // hold a NaN. The last needs its own case because comparisons with NaN are false, so a plain
    // range check can let it through.
    EXPECT_FALSE(curve.setInterval(Interval(-0.5, 1.0)));
    EXPECT_FALSE(curve.setInterval(Interval(1.0, 2.5)));
    EXPECT_FALSE(curve.setInterval(Interval(1.5, 1.0)));
    EXPECT_FALSE(curve.setInterval(Interval(kNaN, 1.0)));
    ASSERT_TRUE(curve.setInterval(Interval(0.5, 1.5)));
    const std::vector<double> knots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    const std::vector<Point2d> poles = {{0, 0}, {1, 2}, {2, 2}, {3, 0}, {4, 1}};
    // Narrowing moves the end points: they are now the points at 0.5 and 1.5, no longer the first
    // and last pole.
    EXPECT_TRUE(pointNear(curve.startPoint(), deBoor(3, knots, poles, {}, 0.5), 1e-13));
    EXPECT_TRUE(pointNear(curve.endPoint(), deBoor(3, knots, poles, {}, 1.5), 1e-13));
    // Nearest points keep to the narrowed interval: the curve's start (0, 0) is outside it.
    double param = kNaN;
    curve.closestPointTo({0, 0}, &param);
    EXPECT_DOUBLE_EQ(param, 0.5);
}

TEST(NurbCurve2d, SplitGivesCurvesOfTheirOwn)
{
    const std::vector<double> knots = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
    const std::vector<Point2d> poles = {{0, 0}, {1, 2}, {2, 2}, {3, 0}, {4, 1}};
    const NurbCurve2d curve(3, KnotVector(knots), poles);
    std::unique_ptr<ge::Curve2d> p1, p2;
    curve.getSplitCurves(0.7, p1, p2);
    ASSERT_TRUE(p1 && p2);
    // Has to hold before the casts below, since a static_cast to the wrong class would be
    // undefined behaviour; ASSERT stops the test here.
    ASSERT_EQ(p1->kind(), ge::CurveKind::Nurb);
    const auto& a = static_cast<const NurbCurve2d&>(*p1);
    const auto& b = static_cast<const NurbCurve2d&>(*p2);
    EXPECT_DOUBLE_EQ(a.getInterval().lowerBound(), 0.0);
    EXPECT_DOUBLE_EQ(a.getInterval().upperBound(), 0.7);
    EXPECT_DOUBLE_EQ(b.getInterval().lowerBound(), 0.7);
    EXPECT_DOUBLE_EQ(b.getInterval().upperBound(), 1.0);
    // The pieces have knot vectors that end and begin at the split, so they are curves in their
    // own right and not the old curve with a narrowed interval.
    EXPECT_DOUBLE_EQ(a.knots()[a.knots().length() - 1], 0.7);
    EXPECT_DOUBLE_EQ(b.knots()[0], 0.7);
    for (double t : {0.0, 0.3, 0.55, 0.7}) EXPECT_TRUE(pointNear(a.evalPoint(t), deBoor(3, knots, poles, {}, t), 1e-12));
    for (double t : {0.7, 0.8, 1.0}) EXPECT_TRUE(pointNear(b.evalPoint(t), deBoor(3, knots, poles, {}, t), 1e-12));
    EXPECT_TRUE(pointNear(a.endPoint(), b.startPoint(), 1e-14));
    EXPECT_NEAR(a.length(0.0, 0.7) + b.length(0.7, 1.0), curve.length(0.0, 1.0), 1e-9);

    struct EndCase {
        double param;
        bool first, second;
    };
    // A split within about 1e-12 of an end, or beyond it, gives one piece and not a second one of
    // almost no length. At 5e-13 and at -1 what remains is the second piece; near 1 and at 2 it is
    // the first.
    for (const EndCase& c : std::vector<EndCase>{{5e-13, false, true}, {1 - 5e-13, true, false}, {-1.0, false, true}, {2.0, true, false}}) {
        // p1 and p2 still hold the pieces from the previous call, so the function must reset the
        // one it does not fill. The references a and b point into those old pieces and must not be
        // used from here on.
        curve.getSplitCurves(c.param, p1, p2);
        EXPECT_EQ(p1 != nullptr, c.first) << c.param;
        EXPECT_EQ(p2 != nullptr, c.second) << c.param;
    }
}

TEST(NurbCurve2d, MakeClosedJoinsTheEndsStraight)
{
    NurbCurve2d curve(2, KnotVector({0, 0, 0, 1, 1, 1}), {{0, 0}, {1, 1}, {2, 0}});
    ASSERT_FALSE(curve.isClosed());
    ASSERT_TRUE(curve.makeClosed());
    EXPECT_TRUE(curve.isClosed());
    EXPECT_DOUBLE_EQ(curve.getInterval().lowerBound(), 0.0);
    const double hi = curve.getInterval().upperBound();
    // The closing line gets a parameter range of its own after the old end. Its size is not fixed
    // here, which is why the samples below are taken as fractions of hi - 1.
    EXPECT_GT(hi, 1.0);
    // The old part keeps its shape and parameters: y = 2 t (1 - t), x = 2 t.
    for (double t : {0.0, 0.25, 0.5, 1.0}) EXPECT_TRUE(pointNear(curve.evalPoint(t), {2 * t, 2 * t * (1 - t)}, 1e-14));
    // The new part runs straight back along y = 0.
    for (double f : {0.1, 0.5, 0.9}) {
        const Point2d q = curve.evalPoint(1.0 + f * (hi - 1.0));
        EXPECT_NEAR(q.y, 0.0, 1e-14);
        // Strictly between 0 and 2: the samples must lie between the old end (2, 0) and the start
        // (0, 0), so the new part neither overshoots nor collapses onto one end.
        EXPECT_GT(q.x, 0.0);
        EXPECT_LT(q.x, 2.0);
    }
    // The gap's length was added.
    const NurbCurve2d open(2, KnotVector({0, 0, 0, 1, 1, 1}), {{0, 0}, {1, 1}, {2, 0}});
    EXPECT_NEAR(curve.length(0.0, hi), open.length(0.0, 1.0) + 2.0, 1e-9);

    // A curve that is closed already stays as it is.
    NurbCurve2d circle(2, KnotVector({0, 0, 0, 1, 1, 2, 2, 2}), {{1, 0}, {1, 1}, {-1, 1}, {-1, -1}, {1, 0}});
    const std::vector<double> before = circle.knots().values();
    EXPECT_TRUE(circle.makeClosed());
    // First and last pole coincide already, so success must not come from appending a segment of
    // zero length. Unchanged knots prove that nothing was added.
    EXPECT_EQ(circle.knots().values(), before);
    NurbCurve2d periodic(3, KnotVector(uniformKnots(0, 6)), figureEightPoles(), true);
    EXPECT_TRUE(periodic.makeClosed());
    EXPECT_EQ(periodic.numControlPoints(), 6);
}

TEST(NurbCurve2d, MakeClosedOnAnUnclampedCurve)
{
    NurbCurve2d curve(2, KnotVector({0, 1, 2, 3, 4, 5, 6}), {{0, 0}, {1, 2}, {3, 2}, {4, 0}});
    // The curve runs over 2..4 and does not touch its end poles: it starts at (0.5, 1), halfway
    // between the first two, and ends at (3.5, 1). Closing has to join these points, not the
    // poles, so they are recorded before the call.
    const Point2d start = curve.startPoint();
    const Point2d mid = curve.evalPoint(3.0);
    ASSERT_TRUE(curve.makeClosed());
    EXPECT_TRUE(curve.isClosed());
    EXPECT_TRUE(pointNear(curve.startPoint(), start, 1e-12));
    EXPECT_TRUE(pointNear(curve.evalPoint(3.0), mid, 1e-12));
}

TEST(NurbCurve2d, CopyIsDeepAndEqual)
{
    const NurbCurve2d curve(3, KnotVector({0, 0, 0, 0, 1, 1, 1, 1}), {{0, 0}, {1, 3}, {3, 3}, {4, 0}});
    std::unique_ptr<ge::Curve2d> c = curve.copy();
    ASSERT_TRUE(c->isValid());
    EXPECT_TRUE(static_cast<const NurbCurve2d&>(*c).isEqualTo(curve));
    ASSERT_TRUE(c->setInterval(Interval(0.2, 0.4)));
    // Equality takes the interval into account, so narrowing the copy is enough to make it differ.
    // The original keeps its upper bound of 1, which shows the two share no state.
    EXPECT_FALSE(static_cast<const NurbCurve2d&>(*c).isEqualTo(curve));
    EXPECT_DOUBLE_EQ(curve.getInterval().upperBound(), 1.0);
    NurbCurve2d assigned;
    assigned = curve;
    EXPECT_TRUE(assigned.isEqualTo(curve));
    // By the Bezier weights 1, 3, 3, 1 over 8, the middle is ((3 + 9 + 4) / 8, (9 + 9) / 8) = (2,
    // 2.25).
    EXPECT_TRUE(pointNear(assigned.evalPoint(0.5), {2, 2.25}, 1e-14));
}

} // namespace
