/*
 * Checks the intersection and closest-point operations on line segments and circular arcs against
 * values worked by hand, then against properties that hold for random curves. Tables of cases feed
 * the first tests: each row is built into curves, run through the operation, and compared with its
 * expected points and parameters, either in place or under a set of transforms. Later tests take
 * single edge cases such as a circle's seam, custom tolerances, invalid curves and overflowing
 * coordinates. The last test builds random pairs and demands that the closed-form routine and the
 * general one give the same contacts. Random tests also count what they compared, so that they
 * cannot pass by skipping nearly everything.
 */
#include "GeTestUtil.h"

#include "ge/CurveCurveInt2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace getest;
using ge::CircArc2d;
using ge::CurveCurveInt2d;
using ge::IntPoint2d;
using ge::LineSeg2d;
using ge::Tol;

// Serves two ends: a bad coordinate or tolerance in the input, and a mark in the tables for an
// expected value that is not to be checked.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kR3 = std::sqrt(3.0) / 2.0; // sin 60 degrees

// One expected contact: the parameter on each curve and the common point. A segment's parameter
// runs from 0 to 1 along its length, an arc's is an angle in radians.
struct Hit {
    double p1, p2; // NaN: not checked (convention-dependent)
    Point2d point;
};

// A pair of curves with all the contacts expected of it. The number of hits is checked exactly, so
// an empty list demands that no point is reported; the order of the hits does not matter.
struct IntCase {
    const char* name;
    CurveDef c1, c2;
    std::vector<Hit> hits;
};

// Near-tangent secant at y = 1 - 1e-6 across the unit circle.
const double kNearX = std::sqrt(2e-6 - 1e-12);

// Curves that share a whole stretch expect no points, while curves on one line or circle that
// share only an end expect that end. The near-tangent secant has its contacts at x = +-sqrt(1 - (1
// - 1e-6)^2) = +-sqrt(2e-6 - 1e-12), about +-0.001414, which is kNearX.
std::vector<IntCase> intersectionCases()
{
    // Parameters follow from where the contact lies. The segment from x = -2 to x = 2 meets the
    // unit circle at x = -1, a quarter of the way (0.25), and at x = 1, three quarters (0.75). The
    // line x = 0.5 from y = -2 to y = 2 meets the upper half arc at angle pi / 3 and height kR3,
    // so its own parameter is (kR3 + 2) / 4, about 0.717.
    return {
        // Line against line.
        {"line cross", L(0, 0, 2, 2), L(0, 2, 2, 0), {{0.5, 0.5, {1, 1}}}},
        {"line T junction", L(0, 0, 2, 0), L(1, 0, 1, 3), {{0.5, 0.0, {1, 0}}}},
        {"line corner", L(0, 0, 1, 0), L(1, 0, 1, 1), {{1.0, 0.0, {1, 0}}}},
        {"line disjoint", L(0, 0, 1, 0), L(2, 1, 3, 5), {}},
        {"line parallel", L(0, 0, 1, 0), L(0, 1, 1, 1), {}},
        {"collinear overlap", L(0, 0, 2, 0), L(1, 0, 3, 0), {}},
        {"collinear contained", L(0, 0, 3, 0), L(1, 0, 2, 0), {}},
        {"collinear identical", L(0, 0, 1, 0), L(0, 0, 1, 0), {}},
        {"collinear identical reversed", L(0, 0, 1, 0), L(1, 0, 0, 0), {}},
        {"collinear end to end", L(0, 0, 1, 0), L(1, 0, 3, 0), {{1.0, 0.0, {1, 0}}}},
        {"collinear gap", L(0, 0, 1, 0), L(2, 0, 3, 0), {}},
        {"line near miss within tolerance", L(0, 0, 1, 0), L(0.5, 0.5e-10, 0.5, 1), {{0.5, 0.0, {0.5, 0}}}},
        {"line near miss beyond tolerance", L(0, 0, 1, 0), L(0.5, 3e-10, 0.5, 1), {}},
        // A crossing 2e-8 before the first segment's end at a slope of 1e-3:
        // the end lies 2e-11 from the other line, so crossing and end are one
        // contact, reported at the end.
        {"shallow crossing near an end",
         L(0, 0, 1, 0),
         L(1 - 2e-8 - 0.5, -0.5e-3, 1 - 2e-8 + 0.5, 0.5e-3),
         {{1.0, kNaN, {1, 0}}}},
        {"zero-length segment on a line", L(1, 0, 1, 0), L(0, 0, 2, 0), {{0.0, 0.5, {1, 0}}}},
        {"zero-length segment off a line", L(1, 1, 1, 1), L(0, 0, 2, 0), {}},
        {"two zero-length segments at one point", L(1, 1, 1, 1), L(1, 1, 1, 1), {{0.0, 0.0, {1, 1}}}},

        // Line against arc.
        {"secant through circle, seam", L(-2, 0, 2, 0), C(0, 0, 1),
         {{0.25, kPi, {-1, 0}}, {0.75, 0.0, {1, 0}}}},
        {"tangent line", L(-1, 1, 1, 1), C(0, 0, 1), {{0.5, kPi / 2, {0, 1}}}},
        {"near tangent within tolerance", L(-1, 1 + 0.5e-10, 1, 1 + 0.5e-10), C(0, 0, 1),
         {{0.5, kPi / 2, {0, 1}}}},
        {"near tangent beyond tolerance", L(-1, 1 + 3e-10, 1, 1 + 3e-10), C(0, 0, 1), {}},
        {"near tangent secant", L(-1, 1 - 1e-6, 1, 1 - 1e-6), C(0, 0, 1),
         {{(1 - kNearX) / 2, std::atan2(1 - 1e-6, -kNearX), {-kNearX, 1 - 1e-6}},
          {(1 + kNearX) / 2, std::atan2(1 - 1e-6, kNearX), {kNearX, 1 - 1e-6}}}},
        {"line ending inside circle", L(0, 0, 2, 0), C(0, 0, 1), {{0.5, 0.0, {1, 0}}}},
        {"line inside circle", L(-0.5, 0, 0.5, 0), C(0, 0, 1), {}},
        {"line missing circle", L(-1, 2, 1, 2), C(0, 0, 1), {}},
        {"crossings on the missing half", AA(0, 0, 1, 0, kPi), L(-2, -0.5, 2, -0.5), {}},
        {"one crossing on a half arc", AA(0, 0, 1, 0, kPi), L(0.5, -2, 0.5, 2),
         {{kPi / 3, (kR3 + 2) / 4, {0.5, kR3}}}},
        {"arc end on line end", AA(0, 0, 1, 0, kPi / 2), L(1, 0, 2, 0), {{0.0, 0.0, {1, 0}}}},
        {"line tangent at arc start", AA(0, 0, 1, 0, kPi / 2), L(1, -1, 1, 1), {{0.0, 0.5, {1, 0}}}},
        {"chord through both arc ends", AA(0, 0, 1, 0, kPi), L(1, 0, -1, 0),
         {{0.0, 0.0, {1, 0}}, {kPi, 1.0, {-1, 0}}}},
        // Arc ends at or beyond a multiple of 2 pi: the vertical lines x = 1
        // and x = -1 touch the unit circle at (1, 0) and (-1, 0); y = x - 1
        // crosses it at (0, -1) (its start) and (1, 0) (its middle).
        {"[pi, 2 pi], x = 1 touching its end", AA(0, 0, 1, kPi, 2 * kPi), L(1, -1, 1, 1), {{2 * kPi, 0.5, {1, 0}}}},
        {"[pi, 2 pi], x = -1 touching its start", AA(0, 0, 1, kPi, 2 * kPi), L(-1, -1, -1, 1), {{kPi, 0.5, {-1, 0}}}},
        {"[pi, 2 pi], y = x - 1 through its end", AA(0, 0, 1, kPi, 2 * kPi), L(0, -1, 2, 1),
         {{1.5 * kPi, 0.0, {0, -1}}, {2 * kPi, 0.5, {1, 0}}}},
        {"[3 pi / 2, 5 pi / 2], x = 1 touching at 2 pi", AA(0, 0, 1, 1.5 * kPi, 2.5 * kPi), L(1, -1, 1, 1),
         {{2 * kPi, 0.5, {1, 0}}}},
        {"[3 pi / 2, 5 pi / 2], y = x - 1 through its start", AA(0, 0, 1, 1.5 * kPi, 2.5 * kPi), L(0, -1, 2, 1),
         {{1.5 * kPi, 0.0, {0, -1}}, {2 * kPi, 0.5, {1, 0}}}},
        {"[0, pi / 2], y = x - 1 through its start", AA(0, 0, 1, 0, kPi / 2), L(0, -1, 2, 1), {{0.0, 0.5, {1, 0}}}},
        {"[-pi, 0], x = 1 touching its end", AA(0, 0, 1, -kPi, 0), L(1, -1, 1, 1), {{0.0, 0.5, {1, 0}}}},
        {"[-pi, 0], x = -1 touching its start", AA(0, 0, 1, -kPi, 0), L(-1, -1, -1, 1), {{-kPi, 0.5, {-1, 0}}}},
        {"[-pi, 0], y = x - 1 through its end", AA(0, 0, 1, -kPi, 0), L(0, -1, 2, 1),
         {{-kPi / 2, 0.0, {0, -1}}, {0.0, 0.5, {1, 0}}}},
        {"[2 pi, 3 pi], x = 1 touching its start", AA(0, 0, 1, 2 * kPi, 3 * kPi), L(1, -1, 1, 1),
         {{2 * kPi, 0.5, {1, 0}}}},
        {"[2 pi, 3 pi], x = -1 touching its end", AA(0, 0, 1, 2 * kPi, 3 * kPi), L(-1, -1, -1, 1),
         {{3 * kPi, 0.5, {-1, 0}}}},
        {"clockwise three-point arc", A3({0, 1}, {1, 0}, {0, -1}), L(-2, 0, 2, 0), {{kNaN, 0.75, {1, 0}}}},
        {"clockwise three-point arc, both ends", A3({0, 1}, {1, 0}, {0, -1}), L(0, 2, 0, -2),
         {{kNaN, 0.25, {0, 1}}, {kNaN, 0.75, {0, -1}}}},

        // Arc against arc.
        {"circles crossing", C(0, 0, 1), C(1, 0, 1),
         {{kPi / 3, 2 * kPi / 3, {0.5, kR3}}, {5 * kPi / 3, 4 * kPi / 3, {0.5, -kR3}}}},
        {"circles touching outside", C(0, 0, 1), C(2, 0, 1), {{0.0, kPi, {1, 0}}}},
        {"circles touching inside", C(0, 0, 2), C(1, 0, 1), {{0.0, 0.0, {2, 0}}}},
        {"circles nearly touching within tolerance", C(0, 0, 1), C(2 + 0.5e-10, 0, 1), {{0.0, kPi, {1, 0}}}},
        {"circles apart beyond tolerance", C(0, 0, 1), C(2 + 3e-10, 0, 1), {}},
        {"circles disjoint", C(0, 0, 1), C(3, 0, 1), {}},
        {"circle nested", C(0, 0, 2), C(0.1, 0, 0.5), {}},
        {"concentric circles", C(0, 0, 1), C(0, 0, 2), {}},
        {"identical circles", C(0, 0, 1), C(0, 0, 1), {}},
        {"one circle, overlapping arcs", AA(0, 0, 1, 0, kPi), AA(0, 0, 1, kPi / 2, 1.5 * kPi), {}},
        {"one circle, one shared end", AA(0, 0, 1, 0, kPi / 2), AA(0, 0, 1, kPi / 2, kPi),
         {{kPi / 2, kPi / 2, {0, 1}}}},
        {"one circle, both ends shared", AA(0, 0, 1, 0, kPi), AA(0, 0, 1, kPi, 2 * kPi),
         {{0.0, 2 * kPi, {1, 0}}, {kPi, kPi, {-1, 0}}}},
        // Arcs of opposite senses on one circle.
        {"one circle, clockwise arc overlapping", AA(0, 0, 1, 0, kPi / 2), A3({-1, 0}, {0, 1}, {1, 0}), {}},
        {"one circle, clockwise arc sharing an end", AA(0, 0, 1, 0, kPi / 2),
         A3({-1, 0}, {-std::sqrt(0.5), std::sqrt(0.5)}, {0, 1}), {{kPi / 2, 1.5 * kPi, {0, 1}}}},
        {"full circle and an arc on it", C(0, 0, 1), AA(0, 0, 1, 1, 2), {}},
        {"one circle, disjoint arcs", AA(0, 0, 1, 0, kPi / 4), AA(0, 0, 1, kPi, 1.25 * kPi), {}},
        {"lens sharing both ends", AA(0, 0, 1, 0, kPi / 2), AA(1, 1, 1, kPi, 1.5 * kPi),
         {{0.0, 1.5 * kPi, {1, 0}}, {kPi / 2, kPi, {0, 1}}}},
        {"half arc against circle, one crossing", AA(0, 0, 1, 0, kPi), C(1, 0, 1),
         {{kPi / 3, 2 * kPi / 3, {0.5, kR3}}}},
        {"clockwise arcs crossing", A3({-1, 0}, {0, 1}, {1, 0}), A3({0, 0}, {1, 1}, {2, 0}),
         {{kNaN, kNaN, {0.5, kR3}}}},
    };
}

// Runs one intersection and returns the points by value, since the object that holds them ends
// with this call. Every test that goes through here also checks that the reported count agrees
// with the list.
std::vector<IntPoint2d> intersect(const ge::Curve2d& a, const ge::Curve2d& b, const Tol& tol = ge::defaultTol())
{
    CurveCurveInt2d cci(a, b, tol);
    EXPECT_EQ(static_cast<size_t>(cci.numIntPoints()), cci.points().size());
    return cci.points();
}

// Tolerance for comparing computed points: the near-tangent cases report a
// point up to the tolerance (1e-10) away from the exact contact.
constexpr double kPointTol = 1e-9;
// Shallow contacts spread along the curves.
constexpr double kShallowTol = 1e-7;

// Compares parameters as well as points, which is possible here because the curves are neither
// reversed nor swapped.
TEST(LinesAndArcsTest, IntersectionTableMatchesWorkedValues)
{
    for (const IntCase& c : intersectionCases()) {
        SCOPED_TRACE(c.name);
        // The expected points are compared as the table states them, so the first standard
        // transform has to leave the curves where they are. Putting another one first would break
        // this test.
        const auto c1 = build(c.c1, standardXforms()[0], false);
        const auto c2 = build(c.c2, standardXforms()[0], false);
        // Zero-length segments are in the table as well, so they have to count as valid curves;
        // only their contacts are special.
        ASSERT_TRUE(c1->isValid() && c2->isValid());
        const auto got = intersect(*c1, *c2);
        // A wrong count ends the whole test here, so the cases after it do not run. The trace
        // names the case that stopped it.
        ASSERT_EQ(got.size(), c.hits.size());
        for (const Hit& h : c.hits) {
            // Hits are looked up by position, not by index, because the table does not promise the
            // order in which the points come back.
            const IntPoint2d* match = nullptr;
            for (const IntPoint2d& g : got)
                if (g.point.distanceTo(h.point) <= kShallowTol) match = &g;
            ASSERT_NE(match, nullptr) << h.point.x << "," << h.point.y;
            EXPECT_TRUE(pointNear(match->point, h.point, kShallowTol));
            // A comparison with NaN fails for every value, so an unchecked parameter has to be
            // skipped rather than compared.
            if (!std::isnan(h.p1)) {
                EXPECT_NEAR(match->param1, h.p1, 1e-9);
            }
            if (!std::isnan(h.p2)) {
                EXPECT_NEAR(match->param2, h.p2, 1e-9);
            }
        }
    }
}

// Every case moved, rotated, mirrored (which turns three-point arcs
// clockwise), with reversed curves and in both orders: the same contacts,
// moved alike; each parameter inside its curve's interval and naming the
// contact on its own curve.
TEST(LinesAndArcsTest, IntersectionsAreInvariantUnderTransformation)
{
    for (const IntCase& c : intersectionCases()) {
        for (const Xform& x : standardXforms()) {
            // The two low bits choose the variant: 0 is plain, 1 reversed, 2 swapped, 3 both.
            // Reversal applies to both curves at once.
            for (int variant = 0; variant < 4; ++variant) {
                const bool reversed = variant & 1;
                const bool swapped = variant & 2;
                SCOPED_TRACE(std::string(c.name) + " / " + x.name + (reversed ? " / reversed" : "") +
                             (swapped ? " / swapped" : ""));
                const auto a = build(c.c1, x, reversed);
                const auto b = build(c.c2, x, reversed);
                ASSERT_TRUE(a->isValid() && b->isValid());
                // Only the references change places; a and b keep owning the curves, so they have
                // to outlive first and second.
                const ge::Curve2d& first = swapped ? *b : *a;
                const ge::Curve2d& second = swapped ? *a : *b;
                const auto got = intersect(first, second);
                ASSERT_EQ(got.size(), c.hits.size());
                for (const Hit& h : c.hits) {
                    // The contact moves with the curves, so its expected place is the table's
                    // point under the same transform. The table's parameters are not used here,
                    // since reversing or mirroring a curve changes them; the evaluations below
                    // check the parameters instead.
                    const Point2d want = x.apply(h.point);
                    bool found = false;
                    for (const IntPoint2d& g : got) found = found || g.point.distanceTo(want) <= kShallowTol;
                    EXPECT_TRUE(found) << want.x << "," << want.y;
                }
                for (const IntPoint2d& g : got) {
                    EXPECT_TRUE(first.getInterval().contains(g.param1)) << g.param1;
                    EXPECT_TRUE(second.getInterval().contains(g.param2)) << g.param2;
                    // The reported point is held more tightly to the first curve (1e-9) than to
                    // the second (1e-7), because in a shallow contact the two curves can be
                    // slightly apart at the parameters reported. The swapped variants put each
                    // curve in the first place in turn.
                    EXPECT_TRUE(pointNear(first.evalPoint(g.param1), g.point, kPointTol));
                    EXPECT_TRUE(pointNear(second.evalPoint(g.param2), g.point, kShallowTol));
                }
                // The comparison is strict, so the points have to come sorted by the first curve's
                // parameter, and one contact may not be reported twice. Lists of zero or one point
                // skip the loop.
                for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1].param1, got[i].param1);
            }
        }
    }
}

// On a full circle both ends of the interval name the same point. The contact has to be reported
// once, with the lower of the two parameters.
TEST(LinesAndArcsTest, SeamOfAFullCircleIsItsLowerBound)
{
    // Crossings exactly at the seam and just below it (rotation rounding).
    const CircArc2d circle({0, 0}, 1);
    const LineSeg2d across({0, 0}, {2, 0});
    const auto got = intersect(across, circle);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param2, 0.0);
    // This line meets the circle at an angle of about -1e-14, which wrapped into [0, 2 pi] would
    // land just under 2 pi. The exact comparison with 0.0 demands that it snaps to the seam's
    // lower bound.
    const LineSeg2d justBelow({0, -1e-14}, {2, -1e-14});
    const auto below = intersect(justBelow, circle);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].param2, 0.0);
    // A circle whose interval starts at pi has its seam at (-1, 0).
    CircArc2d shifted({0, 0}, 1);
    // The circle stays the same but its parameters now run from pi to 3 pi. The point (-1, 0)
    // could be pi or 3 pi and must be pi; the point (1, 0) lies inside the interval, at 2 pi.
    ASSERT_TRUE(shifted.setInterval(ge::Interval(kPi, 3 * kPi)));
    const auto left = intersect(LineSeg2d({-2, 0}, {0, 0}), shifted);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].param2, kPi);
    const auto right = intersect(LineSeg2d({0, 0}, {2, 0}), shifted);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_NEAR(right[0].param2, 2 * kPi, 1e-15);
}

TEST(LinesAndArcsTest, ArcParametersLieInsideTheArcNotStraightFromAtan2)
{
    // An arc across the x axis: [3 pi / 2, 5 pi / 2]; (1, 0) is at 2 pi.
    const CircArc2d arc({0, 0}, 1, 1.5 * kPi, 0.5 * kPi);
    // The arc was given an end angle below its start angle, 0.5 pi after 1.5 pi. The end is raised
    // by a full turn to 2.5 pi, so that the interval ascends.
    ASSERT_NEAR(arc.endAng(), 2.5 * kPi, 1e-15);
    const auto got = intersect(LineSeg2d({0, 0}, {2, 0}), arc);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].param2, 2 * kPi, 1e-15);
    const auto up = intersect(LineSeg2d({0, 0}, {2, 2}), arc);
    ASSERT_EQ(up.size(), 1u);
    // The direction (1, 1) has the angle pi / 4, which lies below the arc's start at 1.5 pi. One
    // full turn added gives 2.25 pi, inside [1.5 pi, 2.5 pi].
    EXPECT_NEAR(up[0].param2, 2 * kPi + kPi / 4, 1e-15);
}

TEST(LinesAndArcsTest, TheToleranceDecidesNearContacts)
{
    const LineSeg2d base({0, 0}, {1, 0});
    // The stub starts 1e-6 above the middle of the base. That gap is wider than the default
    // tolerance and narrower than 1e-5, so the same pair gives no contact and then one.
    const LineSeg2d stub({0.5, 1e-6}, {0.5, 1});
    EXPECT_EQ(intersect(base, stub).size(), 0u);
    const auto got = intersect(base, stub, Tol(1e-5, 1e-12));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].param1, 0.5, 1e-15);
    // Exact, because the contact is the stub's own start: the parameter is that end's value and
    // not the result of a division.
    EXPECT_EQ(got[0].param2, 0.0);
    // A circle 1e-6 clear of a line touches it under 1e-5.
    const CircArc2d c({0, 1 + 1e-6}, 1);
    EXPECT_EQ(intersect(base, c).size(), 0u);
    const auto touch = intersect(base, c, Tol(1e-5, 1e-12));
    ASSERT_EQ(touch.size(), 1u);
    // The circle's lowest point is (0, 1e-6), at angle 1.5 pi. The nearest point of the base is
    // its start, hence parameter 0 on the line.
    EXPECT_NEAR(touch[0].param1, 0.0, 1e-15);
    EXPECT_NEAR(touch[0].param2, 1.5 * kPi, 1e-12);
}

TEST(LinesAndArcsTest, BadInputGivesNoPointsAndNeverCrashes)
{
    const LineSeg2d line({-2, 0}, {2, 0});
    const CircArc2d circle({0, 0}, 1);
    // No circle passes through three different points on one line, so this arc has no centre or
    // radius to work with.
    const CircArc2d collinear({0, 0}, {1, 0}, {2, 0});
    const CircArc2d zeroRadius({0, 0}, 0.0);
    const LineSeg2d nanLine({kNaN, 0}, {1, 1});
    const LineSeg2d infLine({0, 0}, {std::numeric_limits<double>::infinity(), 1});
    // Each entry is bad in its own way: no circle, no radius, a NaN coordinate, an infinite one.
    // The loop tries them as first and as second curve.
    const ge::Curve2d* bad[] = {&collinear, &zeroRadius, &nanLine, &infLine};
    for (const ge::Curve2d* b : bad) {
        EXPECT_EQ(intersect(*b, line).size(), 0u);
        EXPECT_EQ(intersect(circle, *b).size(), 0u);
        std::vector<IntPoint2d> out;
        // The detail function is called directly as well, so it has to turn bad curves away by
        // itself and not rely on a check made by its caller.
        ge::detail::intersectLinesAndArcs(*b, circle, ge::defaultTol(), out);
        EXPECT_TRUE(out.empty());
        Point2d other;
        const Point2d p = line.closestPointTo(*b, other);
        // There is no nearest pair to give, and the answer says so with coordinates that are not
        // finite, in the returned point and in the output argument alike.
        EXPECT_FALSE(p.isFinite());
        EXPECT_FALSE(other.isFinite());
    }
    // A tolerance that is NaN or negative acts as zero: exact crossings only.
    for (double t : {kNaN, -1.0}) {
        // The line crosses the circle at (-1, 0) and (1, 0), and the second is also the circle's
        // seam. With no tolerance to merge contacts, the seam must still count once.
        const auto got = intersect(line, circle, Tol(t, t));
        EXPECT_EQ(got.size(), 2u);
    }
    // Coordinates so large that the squares overflow: no crash, no NaN.
    const LineSeg2d huge({-1e300, 0}, {1e300, 0});
    // 1e300 squared exceeds the largest double, about 1.8e308, and becomes infinity. How many
    // points come back is left open; those that do must be finite.
    for (const IntPoint2d& g : intersect(huge, circle)) EXPECT_TRUE(g.point.isFinite());
    for (const IntPoint2d& g : intersect(huge, LineSeg2d({0, -1e300}, {0, 1e300}))) EXPECT_TRUE(g.point.isFinite());
}

TEST(LinesAndArcsTest, DetailFunctionAppendsToWhatIsThere)
{
    // The list starts with one element, so a routine that cleared it would leave size 1 and not 2.
    // Callers can therefore gather the contacts of several pairs in one list.
    std::vector<IntPoint2d> out(1);
    ge::detail::intersectLinesAndArcs(LineSeg2d({0, 0}, {2, 2}), LineSeg2d({0, 2}, {2, 0}), ge::defaultTol(), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(pointNear(out[1].point, {1, 1}, 1e-15));
}

// Random pairs on a coarse grid, so that shared ends, collinear pieces,
// tangencies and arcs on one circle come up often. Whatever the pair: the
// points lie on both curves, the parameters inside the intervals, and
// swapping the curves gives the same points with the parameters swapped.
TEST(LinesAndArcsTest, RandomGridPairsKeepTheContract)
{
    // The fixed seed lets a failing index i be run again with the same build. The distributions
    // and the order of the two draws inside grid() may differ between standard libraries and
    // compilers, so no particular pair can be counted on.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> coord(0, 4);
    std::uniform_int_distribution<int> kind(0, 2);
    auto grid = [&] { return Point2d(coord(rng), coord(rng)); };
    // Grid points come from a 5 by 5 square, so two draws often coincide and give zero-length
    // segments. The radius is 1, 2 or 3, as coord % 3 is 0, 1 or 2.
    auto make = [&]() -> std::unique_ptr<ge::Curve2d> {
        switch (kind(rng)) {
        case 0: return std::make_unique<LineSeg2d>(grid(), grid());
        case 1: return std::make_unique<CircArc2d>(grid(), grid(), grid()); // either sense, may be invalid
        default: return std::make_unique<CircArc2d>(grid(), 1.0 + coord(rng) % 3);
        }
    };
    int pairs = 0, points = 0;
    for (int i = 0; i < 4000; ++i) {
        const auto a = make();
        const auto b = make();
        // Three grid points on one line give an invalid arc. Such pairs are left out before the
        // counter, so the minimum at the end speaks of usable pairs only.
        if (!a->isValid() || !b->isValid()) continue;
        ++pairs;
        const auto ab = intersect(*a, *b);
        const auto ba = intersect(*b, *a);
        ASSERT_EQ(ab.size(), ba.size()) << i;
        points += static_cast<int>(ab.size());
        for (const IntPoint2d& g : ab) {
            ASSERT_TRUE(a->getInterval().contains(g.param1)) << i;
            ASSERT_TRUE(b->getInterval().contains(g.param2)) << i;
            ASSERT_TRUE(pointNear(a->evalPoint(g.param1), g.point, 1e-12)) << i;
            ASSERT_TRUE(pointNear(b->evalPoint(g.param2), g.point, 1e-9)) << i;
            // One point of the swapped result has to match in all three respects at once: the same
            // place, and each parameter found on the other side.
            bool mirrored = false;
            for (const IntPoint2d& h : ba)
                mirrored = mirrored || (h.point.distanceTo(g.point) <= 1e-9 && std::fabs(h.param1 - g.param2) <= 1e-9 &&
                                        std::fabs(h.param2 - g.param1) <= 1e-9);
            ASSERT_TRUE(mirrored) << i;
        }
        Point2d q;
        const Point2d p = a->closestPointTo(*b, q);
        ASSERT_TRUE(p.isFinite() && q.isFinite()) << i;
        // Curves that meet are at distance zero. The reverse is not demanded: overlapping curves
        // also have distance zero, yet report no intersection points.
        if (!ab.empty()) {
            ASSERT_LE(p.distanceTo(q), 1e-9) << i;
        }
    }
    // These minimums keep the test from passing when the loop skipped most pairs or hardly any of
    // them met.
    EXPECT_GT(pairs, 2000);
    EXPECT_GT(points, 1000);
}

// A pair of curves with its smallest distance, which is known even where several pairs of points
// share it.
struct ClosestCase {
    const char* name;
    CurveDef c1, c2;
    double distance;
    // Expected points when the nearest pair is unique (else NaN).
    Point2d on1, on2;
};

// Ties are left without expected points. In "line inside circle" both ends lie sqrt(0.5) from the
// centre, so each is 1 - 0.7071 = 0.2929 from the circle and either may be answered. In "skew
// segments" only (1, 0) and (2, 1) are nearest, at sqrt(1 + 1) apart.
std::vector<ClosestCase> closestCases()
{
    // Marks a tie; the test looks at the x of the first point only, so both points of a row have
    // to be given or left out together.
    const Point2d none{kNaN, kNaN};
    return {
        {"crossing lines", L(0, 0, 2, 2), L(0, 2, 2, 0), 0.0, {1, 1}, {1, 1}},
        {"parallel lines", L(0, 0, 1, 0), L(0, 1, 1, 1), 1.0, none, none},
        {"skew segments, ends nearest", L(0, 0, 1, 0), L(2, 1, 3, 5), std::sqrt(2.0), {1, 0}, {2, 1}},
        {"end nearest to an interior point", L(0, 0, 4, 0), L(2, 1, 2, 3), 1.0, {2, 0}, {2, 1}},
        {"overlapping collinear lines", L(0, 0, 2, 0), L(1, 0, 3, 0), 0.0, none, none},
        {"line clear of circle", L(-1, 2, 1, 2), C(0, 0, 1), 1.0, {0, 2}, {0, 1}},
        {"circle clear of line", C(0, 0, 1), L(-1, 2, 1, 2), 1.0, {0, 1}, {0, 2}},
        {"line inside circle: both ends nearest", L(-0.5, 0.5, 0.5, 0.5), C(0, 0, 1), 1 - std::sqrt(0.5),
         none, none},
        {"line under half arc: arc ends nearest", AA(0, 0, 1, 0, kPi), L(-3, -2, 3, -2), 2.0, none, none},
        {"line beside arc gap", AA(0, 0, 1, 0, kPi / 2), L(-3, -2, -3, 2), 3.0, {0, 1}, {-3, 1}},
        {"circles apart", C(0, 0, 1), C(3, 0, 1), 1.0, {1, 0}, {2, 0}},
        {"circle nested", C(0, 0, 2), C(0.5, 0, 1), 0.5, {2, 0}, {1.5, 0}},
        {"concentric quarter arcs", AA(0, 0, 1, 0, kPi / 2), AA(0, 0, 2, 0, kPi / 2), 1.0, none, none},
        {"crossing circles (two common points)", C(0, 0, 1), C(1, 0, 1), 0.0, none, none},
        {"line ending on a circle", L(0, 0, 0, 3), C(0, 0, 1), 0.0, {0, 1}, {0, 1}},
        // The circles cross at (0.75, +-0.66), off both arcs; the nearest pair
        // is the first arc's start and the second arc's end.
        {"arcs whose circles cross off the arcs", AA(0, 0, 1, kPi / 2, kPi), AA(1.5, 0, 1, -kPi / 2, kPi / 2),
         1.5, {0, 1}, {1.5, 1}},
    };
}

TEST(LinesAndArcsTest, ClosestPointsTable)
{
    for (const ClosestCase& c : closestCases()) {
        for (const Xform& x : standardXforms()) {
            SCOPED_TRACE(std::string(c.name) + " / " + x.name);
            const auto a = build(c.c1, x, false);
            const auto b = build(c.c2, x, false);
            Point2d q;
            const Point2d p = a->closestPointTo(*b, q);
            // The distance is compared unscaled under each transform, so the standard transforms
            // must preserve lengths. A scaling one would need the expected distance scaled too.
            EXPECT_NEAR(p.distanceTo(q), c.distance, 1e-12);
            // With a tie the points themselves cannot be predicted, but each still has to lie on
            // its own curve. Together with the distance this proves the pair is a nearest one.
            EXPECT_TRUE(a->isOn(p, Tol(1e-12, 1e-12)));
            EXPECT_TRUE(b->isOn(q, Tol(1e-12, 1e-12)));
            if (!std::isnan(c.on1.x)) {
                EXPECT_TRUE(pointNear(p, x.apply(c.on1), 1e-12));
                EXPECT_TRUE(pointNear(q, x.apply(c.on2), 1e-12));
            }
        }
    }
}

} // namespace

namespace {

// The sine of the angle between the curves at a common point.
double crossingSine(const ge::Curve2d& a, double ta, const ge::Curve2d& b, double tb)
{
    // The cross product's size is |da| |db| sin(angle), so dividing by both lengths leaves the
    // sine: 1 for a right-angled crossing, 0 for a tangency. Neither derivative may be zero.
    const Vector2d da = a.evalDerivative(ta), db = b.evalDerivative(tb);
    return std::fabs(da.crossProduct(db)) / (da.length() * db.length());
}

// Writes a curve's defining data into a failure message, so that a random pair can be rebuilt by
// hand.
std::string describe(const ge::Curve2d& c)
{
    std::ostringstream out;
    // Seventeen significant digits are enough to read back exactly the same double.
    out.precision(17);
    if (c.kind() == ge::CurveKind::LineSeg) {
        const auto& l = static_cast<const LineSeg2d&>(c);
        out << "line (" << l.startPnt().x << ", " << l.startPnt().y << ") (" << l.endPnt().x << ", " << l.endPnt().y << ")";
    } else {
        // Whatever is not a segment is cast to an arc without a further check, so only these two
        // kinds may be passed in.
        const auto& r = static_cast<const CircArc2d&>(c);
        out << "arc centre (" << r.center().x << ", " << r.center().y << ") radius " << r.radius() << " ["
            << r.getInterval().lowerBound() << ", " << r.getInterval().upperBound() << "]"
            << (r.isClockWise() ? " clockwise" : "");
    }
    return out.str();
}

// Parameters equal, or a whole period apart on a closed curve's seam.
bool sameParameter(const ge::Curve2d& c, double t, double u)
{
    const ge::Interval iv = c.getInterval();
    if (std::fabs(t - u) <= 1e-7) return true;
    // On a full circle over [0, 2 pi], one routine may say 0 and the other 2 pi for the seam.
    // Their difference equals the interval's length, so they count as equal; on an open curve the
    // two ends are different points and do not.
    return c.isClosed(Tol(1e-9, 1e-12)) && std::fabs(std::fabs(t - u) - iv.length()) <= 1e-7;
}

} // namespace

// The closed-form intersections of lines and arcs against the general path
// (OpenCASCADE, which builds the same curves from their public data) on
// random pairs: the same points with the same parameters. A quarter of the
// pairs start the second curve on the first, so that contacts at ends are
// compared too. Pairs left to the tolerance's judgement (an end within a
// hair of the other curve without lying on it, a near-tangent contact) are
// skipped.
TEST(LinesAndArcsTest, ClosedFormAgreesWithTheGeneralPath)
{
    // All the lambdas draw from this one generator by reference, so adding or removing a single
    // draw changes every later pair.
    std::mt19937 rng(2027);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto point = [&] { return Point2d(uni(-4, 4), uni(-4, 4)); };
    // Makes a random curve, starting at a random point of the given curve or, for a null pointer,
    // anywhere in the square.
    auto make = [&](const ge::Curve2d* from) -> std::unique_ptr<ge::Curve2d> {
        const Point2d start = from ? from->evalPoint(from->getInterval().lowerBound() +
                                                     uni(0, 1) * from->getInterval().length())
                                   : point();
        // The cast cuts [0, 4) into four equal shares. The default also takes a 4, which rounding
        // in the distribution could produce.
        switch (static_cast<int>(uni(0, 4))) {
        case 0: return std::make_unique<LineSeg2d>(start, point());
        case 1: {
            // Counter-clockwise, by angles; a start on the other curve goes through three points.
            const double r = uni(0.5, 4), a0 = uni(-7, 7), sweep = uni(0.2, 6.2);
            if (from) {
                // Stepping back from the start by the radius along angle a0 gives the centre, so
                // the start lies at angle a0 on the new circle. The start itself is passed on, so
                // no rounding moves it off the other curve. A sweep of at most 6.2 stays under a
                // full turn and keeps the arc open.
                const Point2d c = start - Vector2d(std::cos(a0), std::sin(a0)) * r;
                return std::make_unique<CircArc2d>(start, onCircle(c, r, a0 + 0.5 * sweep), onCircle(c, r, a0 + sweep));
            }
            return std::make_unique<CircArc2d>(point(), r, a0, a0 + sweep);
        }
        case 2: {
            // Clockwise through three points.
            const double r = uni(0.5, 4), a0 = uni(-3.2, 3.2), sweep = uni(0.2, 6.2);
            const Point2d c = from ? start - Vector2d(std::cos(a0), std::sin(a0)) * r : point();
            // The angles fall from a0 to a0 - sweep, which makes the arc clockwise. Its start is
            // computed back from the centre, so it meets the other curve only to within rounding.
            return std::make_unique<CircArc2d>(onCircle(c, r, a0), onCircle(c, r, a0 - 0.5 * sweep),
                                               onCircle(c, r, a0 - sweep));
        }
        default: {
            const double r = uni(0.5, 4);
            // With the centre a radius to the right, the start is the circle's leftmost point, at
            // angle pi and so away from the seam at 0.
            if (from) return std::make_unique<CircArc2d>(start + Vector2d(r, 0), r);
            return std::make_unique<CircArc2d>(point(), r);
        }
        }
    };
    const Tol tol(1e-9, 1e-12);
    int compared = 0, points = 0, atEnds = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE("pair " + std::to_string(i));
        const auto a = make(nullptr);
        const auto b = make(i % 4 == 0 ? a.get() : nullptr);
        if (!a->isValid() || !b->isValid()) continue;
        bool judged = false;
        // Looks at the ends of each curve against the other one; a closed curve has no ends to
        // judge. The pointers are borrowed from a and b.
        for (const auto& [c, other] : {std::pair{a.get(), b.get()}, std::pair{b.get(), a.get()}}) {
            if (c->isClosed(tol)) continue;
            for (const Point2d& e : {c->startPoint(), c->endPoint()}) {
                const double d = other->closestPointTo(e).distanceTo(e);
                // The band from 1e-12 to 1e-6 surrounds the tolerance of 1e-9. An end 2e-9 away
                // may count as a contact for one method and not for the other, so the pair is
                // skipped; an end within 1e-12 counts as lying on the curve and is kept.
                judged = judged || (d > 1e-12 && d < 1e-6);
            }
        }
        std::vector<IntPoint2d> closed, general;
        ge::detail::intersectLinesAndArcs(*a, *b, tol, closed);
        ASSERT_EQ(ge::detail::intersectGeneral(*a, *b, tol, general), ge::Status::Ok);
        // Both lists are searched, because a near-tangent contact may have been found by only one
        // of the methods. A sine under 1e-3 is an angle of less than about 0.06 degrees.
        for (const auto* list : {&closed, &general})
            for (const IntPoint2d& g : *list) judged = judged || crossingSine(*a, g.param1, *b, g.param2) < 1e-3;
        if (judged) continue;
        ++compared;
        points += static_cast<int>(closed.size());
        // Counts every contact of the pairs that share a start, so a further crossing elsewhere on
        // the two curves is included.
        if (i % 4 == 0) atEnds += static_cast<int>(closed.size());
        ASSERT_EQ(closed.size(), general.size()) << describe(*a) << " / " << describe(*b);
        for (const IntPoint2d& g : closed) {
            // Takes the nearest point of the other list, since the two methods need not report in
            // the same order. The equal sizes checked above mean that there is at least one to
            // take.
            const IntPoint2d* h = nullptr;
            for (const IntPoint2d& k : general)
                if (!h || k.point.distanceTo(g.point) < h->point.distanceTo(g.point)) h = &k;
            ASSERT_TRUE(h);
            EXPECT_TRUE(pointNear(h->point, g.point, 1e-9));
            EXPECT_TRUE(sameParameter(*a, h->param1, g.param1)) << h->param1 << " vs " << g.param1;
            EXPECT_TRUE(sameParameter(*b, h->param2, g.param2)) << h->param2 << " vs " << g.param2;
        }
    }
    // Enough pairs were compared, and they met, at their ends too.
    EXPECT_GT(compared, 2000);
    EXPECT_GT(points, 1000);
    EXPECT_GT(atEnds, 300);
}
