#include "ge/Interval.h"
#include "ge/Point3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using ge::Interval;
using ge::Point2d;
using ge::Point3d;
using ge::Tol;
using ge::Vector2d;
using ge::Vector3d;

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ToleranceTest, DefaultValuesAndProcessRecord)
{
    const Tol t;
    EXPECT_EQ(t.equalPoint(), 1e-10);
    EXPECT_EQ(t.equalVector(), 1e-12);
    Tol& g = ge::defaultTol();
    const Tol saved = g;
    g.setEqualPoint(0.5);
    EXPECT_EQ(ge::defaultTol().equalPoint(), 0.5); // one process-wide record
    // The default tolerance of the tests below is the process record.
    EXPECT_TRUE(Point2d(0, 0).isEqualTo(Point2d(0.4, 0)));
    g = saved;
    EXPECT_FALSE(Point2d(0, 0).isEqualTo(Point2d(0.4, 0)));
}

struct Angle2dCase {
    Vector2d v;
    double expected;
};

TEST(Vector2dTest, AngleFromXAxisIsCounterClockwiseInZeroToTwoPi)
{
    const Angle2dCase cases[] = {
        {{1, 0}, 0.0},          {{0, 1}, kPi / 2},     {{-1, 0}, kPi},
        {{0, -1}, 1.5 * kPi},   {{1, -1}, 1.75 * kPi}, {{-3, 3}, 0.75 * kPi},
        {{0, 0}, 0.0},          {{-1, -0.0}, kPi},
        // Just below the x axis: the angle stays below 2 pi, or wraps to 0.
        {{1, -1e-300}, 0.0},
    };
    for (const auto& c : cases) {
        const double a = c.v.angle();
        EXPECT_GE(a, 0.0) << c.v.x << "," << c.v.y;
        EXPECT_LT(a, 2 * kPi) << c.v.x << "," << c.v.y;
        EXPECT_NEAR(a, c.expected, 1e-15) << c.v.x << "," << c.v.y;
    }
}

struct AngleTo2dCase {
    Vector2d a, b;
    double expected;
};

TEST(Vector2dTest, AngleToIsUnsigned)
{
    const AngleTo2dCase cases[] = {
        {{1, 0}, {0, 1}, kPi / 2},  {{1, 0}, {0, -1}, kPi / 2}, {{1, 0}, {-1, 0}, kPi},
        {{1, 1}, {1, 0}, kPi / 4},  {{2, 0}, {5, 0}, 0.0},      {{0, 0}, {1, 0}, 0.0},
        {{1, 0}, {-1, 1e-9}, kPi - 1e-9},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.a.angleTo(c.b), c.expected, 1e-15);
        EXPECT_NEAR(c.b.angleTo(c.a), c.expected, 1e-15);
    }
}

TEST(Vector2dTest, NormalizeLeavesZeroAndNonFiniteVectorsAlone)
{
    Vector2d v(3, 4);
    v.normalize();
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    Vector2d z(0, 0);
    z.normalize();
    EXPECT_EQ(z.x, 0.0);
    EXPECT_EQ(z.y, 0.0);
    Vector2d inf(kInf, 1);
    inf.normalize();
    EXPECT_EQ(inf.x, kInf);
    EXPECT_EQ(inf.y, 1.0);
    // Very large but finite vectors still normalise (hypot does not overflow).
    Vector2d big(3e300, 4e300);
    big.normalize();
    EXPECT_DOUBLE_EQ(big.x, 0.6);
}

struct DirectionCase {
    Vector2d a, b;
    bool codirectional, parallel, perpendicular;
};

TEST(Vector2dTest, DirectionTestsUseTheAngleTolerance)
{
    // Default tolerance: equal vector 1e-12 (an angle).
    const DirectionCase cases[] = {
        {{1, 0}, {2, 0}, true, true, false},
        {{1, 0}, {1, 1e-13}, true, true, false},
        {{1, 0}, {1, 1e-11}, false, false, false},
        {{1, 0}, {-3, 0}, false, true, false},
        {{1, 0}, {0, 3}, false, false, true},
        {{1, 0}, {1e-13, 1}, false, false, true},
        {{1, 0}, {1e-11, 1}, false, false, false},
        {{1, 0}, {1, 1}, false, false, false},
        {{0, 0}, {1, 0}, false, false, false}, // a zero vector has no direction
        {{1, 0}, {0, 0}, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.isCodirectionalTo(c.b), c.codirectional) << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.a.isParallelTo(c.b), c.parallel) << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.a.isPerpendicularTo(c.b), c.perpendicular) << c.b.x << "," << c.b.y;
    }
    // A looser angle tolerance accepts what the default refuses.
    const Tol loose(1e-10, 1e-3);
    EXPECT_TRUE(Vector2d(1, 0).isCodirectionalTo(Vector2d(1, 1e-4), loose));
    EXPECT_TRUE(Vector2d(1, 0).isPerpendicularTo(Vector2d(1e-4, 1), loose));
}

TEST(Vector2dTest, PerpVectorTurnsCounterClockwise)
{
    const Vector2d p = Vector2d(2, 1).perpVector();
    EXPECT_EQ(p.x, -1.0);
    EXPECT_EQ(p.y, 2.0);
    EXPECT_EQ(Vector2d(1, 0).crossProduct(Vector2d(0, 1)), 1.0);
    EXPECT_EQ(Vector2d(0, 1).crossProduct(Vector2d(1, 0)), -1.0);
}

struct AngleTo3dCase {
    Vector3d a, b, ref;
    double expected;
};

TEST(Vector3dTest, AngleToWithReferenceIsCounterClockwiseAboutIt)
{
    const Vector3d X = Vector3d::kXAxis, Y = Vector3d::kYAxis, Z = Vector3d::kZAxis;
    const AngleTo3dCase cases[] = {
        {X, Y, Z, kPi / 2},
        {Y, X, Z, 1.5 * kPi},
        {X, Y, -Z, 1.5 * kPi},
        {X, X, Z, 0.0},
        {X, -X, Z, kPi},
        {X, Vector3d(1, -1, 0), Z, 1.75 * kPi},
        // The loop tracer measures from the backward direction (-1, 0, 0):
        // straight down is pi / 2, straight up 3 pi / 2.
        {-X, -Y, Z, kPi / 2},
        {-X, Y, Z, 1.5 * kPi},
        // Vectors out of the reference plane: the sign comes from the
        // reference's side of the cross product, the size is the space angle.
        {X, Vector3d(0, 1, 1), Z, kPi / 2},
        {X, Vector3d(0, -1, 1), Z, 1.5 * kPi},
    };
    for (const auto& c : cases) {
        const double a = c.a.angleTo(c.b, c.ref);
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * kPi);
        EXPECT_NEAR(a, c.expected, 1e-15) << c.b.x << "," << c.b.y << "," << c.b.z;
    }
    EXPECT_NEAR(X.angleTo(Vector3d(1, 1, 0)), kPi / 4, 1e-15);
    EXPECT_NEAR(X.angleTo(Vector3d(-1, 0, 1)), 0.75 * kPi, 1e-15);
    EXPECT_EQ(X.angleTo(Vector3d(0, 0, 0)), 0.0);
}

TEST(Vector3dTest, DirectionTestsAndNormalize)
{
    const Vector3d X = Vector3d::kXAxis;
    EXPECT_TRUE(X.isCodirectionalTo(Vector3d(5, 1e-13, -1e-13)));
    EXPECT_FALSE(X.isCodirectionalTo(Vector3d(5, 1e-10, 0)));
    EXPECT_FALSE(X.isCodirectionalTo(Vector3d(-5, 0, 0)));
    EXPECT_TRUE(X.isParallelTo(Vector3d(-5, 0, 0)));
    EXPECT_TRUE(X.isPerpendicularTo(Vector3d(0, 2, 3)));
    EXPECT_FALSE(X.isPerpendicularTo(Vector3d(0.1, 2, 3)));
    EXPECT_FALSE(X.isPerpendicularTo(Vector3d(0, 0, 0)));
    EXPECT_FALSE(Vector3d(0, 0, 0).isCodirectionalTo(X));

    Vector3d z(0, 0, 0);
    z.normalize();
    EXPECT_TRUE(z == Vector3d(0, 0, 0));
    Vector3d n(kNaN, 0, 0);
    n.normalize();
    EXPECT_TRUE(std::isnan(n.x));
    EXPECT_EQ(n.y, 0.0);
    Vector3d v(2, 3, 6);
    v.normalize();
    EXPECT_DOUBLE_EQ(v.x, 2.0 / 7);
    EXPECT_DOUBLE_EQ(v.y, 3.0 / 7);
    EXPECT_DOUBLE_EQ(v.z, 6.0 / 7);
}

struct PerpCase {
    Vector3d normal;
    Vector3d expected;
};

// The co-directional test compares the angle between the vectors with
// tol.equalVector(). The host compares the difference of the unit vectors
// instead, |u - v| = 2 sin(angle / 2): the two agree for the small values the
// tolerances hold (the difference of the rules is below angle^3 / 24), and
// part only for tolerances near a radian, where the angle rule is the stricter.
TEST(Vector3dTest, CodirectionalComparesTheAngleNotTheUnitDifference)
{
    auto at = [](double a) { return Vector3d(std::cos(a), std::sin(a), 0.0); };
    const Vector3d x(1, 0, 0);
    for (double tol : {1e-12, 1e-9, 1e-6, 1e-3}) {
        SCOPED_TRACE(tol);
        const Tol t(1e-10, tol);
        // Just inside and just outside by either rule alike.
        EXPECT_TRUE(x.isCodirectionalTo(at(0.999 * tol), t));
        EXPECT_TRUE((at(0.999 * tol) - x).length() <= tol);
        EXPECT_FALSE(x.isCodirectionalTo(at(1.001 * tol), t));
        EXPECT_FALSE((at(1.001 * tol) - x).length() <= tol);
    }
    // With a tolerance of 0.9, 0.92 rad apart: the unit vectors differ by
    // 2 sin(0.46) = 0.888 (the host would say co-directional), the angle
    // exceeds the tolerance (this one says not). Vectors no longer than the
    // tolerance count as zero-length, and zero-length vectors are never
    // co-directional.
    const Tol wide(1e-10, 0.9);
    EXPECT_NEAR((at(0.92) - x).length(), 2.0 * std::sin(0.46), 1e-15);
    EXPECT_LT((at(0.92) - x).length(), 0.9);
    EXPECT_FALSE((x * 2.0).isCodirectionalTo(at(0.92) * 2.0, wide));
    EXPECT_TRUE((x * 2.0).isCodirectionalTo(at(0.88) * 2.0, wide));
    EXPECT_FALSE((x * 0.9).isCodirectionalTo(x, wide));
    // The 2-D test follows the same rule.
    EXPECT_FALSE(Vector2d(2, 0).isCodirectionalTo(Vector2d(2 * std::cos(0.92), 2 * std::sin(0.92)), wide));
    EXPECT_TRUE(Vector2d(2, 0).isCodirectionalTo(Vector2d(2 * std::cos(0.88), 2 * std::sin(0.88)), wide));
}

TEST(Vector3dTest, PerpVectorFollowsTheArbitraryAxisRule)
{
    // |Nx| and |Ny| below 1/64: world Y x N, else world Z x N (normalised).
    const double s = 1.0 / std::sqrt(1.0001);
    const PerpCase cases[] = {
        {{0, 0, 1}, {1, 0, 0}},
        {{0, 0, -1}, {-1, 0, 0}},
        {{0, 0, 7}, {1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {-1, 0, 0}},
        {{0.01, 0, 1}, {s, 0, -0.01 * s}}, // near Z: Y x N = (nz, 0, -nx)
        {{0.02, 0, 1}, {0, 1, 0}},         // past 1/64: Z x N = (-ny, nx, 0)
    };
    for (const auto& c : cases) {
        const Vector3d p = c.normal.perpVector();
        EXPECT_NEAR(p.x, c.expected.x, 1e-15);
        EXPECT_NEAR(p.y, c.expected.y, 1e-15);
        EXPECT_NEAR(p.z, c.expected.z, 1e-15);
        EXPECT_NEAR(p.dotProduct(c.normal), 0.0, 1e-15);
        EXPECT_NEAR(p.length(), 1.0, 1e-15);
    }
    // No direction to be perpendicular to: the zero vector, never NaN.
    const Vector3d p0 = Vector3d(0, 0, 0).perpVector();
    EXPECT_TRUE(p0 == Vector3d(0, 0, 0));
}

TEST(PointTest, DistancesEqualityAndFiniteness)
{
    EXPECT_DOUBLE_EQ(Point2d(1, 2).distanceTo(Point2d(4, 6)), 5.0);
    EXPECT_DOUBLE_EQ(Point3d(1, 2, 3).distanceTo(Point3d(3, 5, 9)), 7.0);
    const Vector2d d = Point2d(4, 6) - Point2d(1, 2);
    EXPECT_TRUE(d == Vector2d(3, 4));
    EXPECT_TRUE(Point2d(1, 2) + Vector2d(3, 4) == Point2d(4, 6));
    EXPECT_TRUE(Point2d(0, 0).isEqualTo(Point2d(1e-10, 0)));  // inclusive
    EXPECT_FALSE(Point2d(0, 0).isEqualTo(Point2d(2e-10, 0)));
    EXPECT_TRUE(Point2d(0, 0).isEqualTo(Point2d(1e-3, 0), Tol(1e-3, 1e-12)));
    EXPECT_FALSE(Point2d(kNaN, 0).isEqualTo(Point2d(kNaN, 0)));
    EXPECT_FALSE(Point2d(kInf, 0).isFinite());
    EXPECT_FALSE(Point2d(0, kNaN).isFinite());
    EXPECT_TRUE(Point2d(1e308, -1e308).isFinite());
    EXPECT_FALSE(Point3d(0, 0, kNaN).isFinite());
    EXPECT_TRUE(Point3d(1, 2, 3).convert2d() == Point2d(1, 2));
}

TEST(IntervalTest, ContainsUsesItsTolerance)
{
    const Interval iv(1.0, 2.0);
    EXPECT_EQ(iv.tolerance(), 1e-12);
    EXPECT_DOUBLE_EQ(iv.length(), 1.0);
    struct Case {
        double v;
        bool inside;
    };
    const Case cases[] = {{1.0, true},          {2.0, true},           {1.5, true},
                          {1.0 - 5e-13, true},  {2.0 + 5e-13, true},   {1.0 - 1e-11, false},
                          {2.0 + 1e-11, false}, {kNaN, false},         {kInf, false}};
    for (const auto& c : cases) EXPECT_EQ(iv.contains(c.v), c.inside) << c.v;
    Interval wide(0.0, 1.0, 0.1);
    EXPECT_TRUE(wide.contains(1.05));
    wide.set(5.0, 6.0);
    EXPECT_EQ(wide.lowerBound(), 5.0);
    EXPECT_EQ(wide.upperBound(), 6.0);
    EXPECT_EQ(wide.tolerance(), 0.1);
}

} // namespace
