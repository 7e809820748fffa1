/*
 * Checks the 2D affine matrix against results worked out by hand, using GoogleTest. Two tables
 * drive the parameterized tests: one pairs a matrix with a point and its image, and each row runs
 * forwards and then back through the inverse; the other holds matrices that must be refused as
 * singular. The remaining tests cover what a point table cannot show, such as product order,
 * determinants, failure results and entry access. The tests share no mutable state, so their order
 * does not matter.
 */
#include "ge/Matrix2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using ge::Matrix2d;
using ge::Point2d;
using ge::Vector2d;

constexpr double kPi = std::numbers::pi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance is absolute and covers rounding: cos(kPi / 2) comes out near 6e-17 instead of 0,
// so a quarter turn misses its exact target slightly.
void expectNear(const Point2d& a, const Point2d& b, double eps = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

void expectNear(const Vector2d& a, const Vector2d& b, double eps = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// The axes and the origin become the matrix columns, so a point (u, v) goes to o + u x + v y. The
// axes are stored unnormalized even when they are dependent, which lets the tables build skewed
// and singular matrices.
Matrix2d frame(const Point2d& o, const Vector2d& x, const Vector2d& y)
{
    Matrix2d m;
    m.setCoordSystem(o, x, y);
    return m;
}

struct PointCase {
    // Becomes the suffix of the generated test name, so it must be non-empty, unique in its table
    // and free of spaces and punctuation.
    std::string name;
    Matrix2d m;
    Point2d in, out;
};

std::vector<PointCase> pointCases()
{
    // Positive angles turn counterclockwise. The fixed point of a scaling stays put: (2, 3) is (1,
    // 2) away from (1, 1), doubled to (2, 4), hence (3, 5). The coordSystem row gives (5, 6) + (0,
    // 2) + (-1, 0) = (4, 8).
    return {
        {"rotate90", Matrix2d::rotation(kPi / 2), {1, 0}, {0, 1}},
        {"rotate90AboutPoint", Matrix2d::rotation(kPi / 2, {1, 1}), {2, 1}, {1, 2}},
        {"rotate180AboutPoint", Matrix2d::rotation(kPi, {1, 0}), {0, 0}, {2, 0}},
        {"rotateMinus90", Matrix2d::rotation(-kPi / 2), {0, 3}, {3, 0}},
        {"translate", Matrix2d::translation({3, -2}), {1, 1}, {4, -1}},
        {"scaleAboutPoint", Matrix2d::scaling(2, {1, 1}), {2, 3}, {3, 5}},
        {"mirrorXAxis", Matrix2d::mirroring({0, 0}, {1, 0}), {2, 3}, {2, -3}},
        {"mirrorDiagonal", Matrix2d::mirroring({0, 0}, {1, 1}), {2, 3}, {3, 2}},
        {"mirrorLineX1", Matrix2d::mirroring({1, 5}, {0, 2}), {3, 4}, {-1, 4}},
        // (2, 1) is the from-origin plus one from-x: the to-origin plus one to-x.
        {"alignRotatedFrame", Matrix2d::alignCoordSys({1, 1}, {1, 0}, {0, 1}, {0, 0}, {0, 1}, {-1, 0}), {2, 1}, {0, 1}},
        // (3, 1) = 1 (2, 0) + 1 (1, 1), so it goes to (10, 0) + (0, 1) + (1, 0).
        {"alignSkewFrame", Matrix2d::alignCoordSys({0, 0}, {2, 0}, {1, 1}, {10, 0}, {0, 1}, {1, 0}), {3, 1}, {11, 1}},
        {"coordSystem", frame({5, 6}, {0, 2}, {-1, 0}), {1, 1}, {4, 8}},
    };
}

class Matrix2dPoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(Matrix2dPoints, MovesThePoint)
{
    const PointCase& c = GetParam();
    Point2d p = c.in;
    p.transformBy(c.m);
    expectNear(p, c.out);
    expectNear(c.m * c.in, c.out);
}

TEST_P(Matrix2dPoints, InverseTakesThePointBack)
{
    const PointCase& c = GetParam();
    // Starts as false so that the assertion passes only if inverse() really reports success
    // through the pointer.
    bool ok = false;
    const Matrix2d inv = c.m.inverse(&ok);
    ASSERT_TRUE(ok);
    expectNear(inv * c.out, c.in);
    // Both products are compared because the single point above would not reveal an error in the
    // rest of the matrix.
    EXPECT_TRUE((inv * c.m).isEqualTo(Matrix2d::kIdentity));
    EXPECT_TRUE((c.m * inv).isEqualTo(Matrix2d::kIdentity));
}

INSTANTIATE_TEST_SUITE_P(Transforms, Matrix2dPoints, ::testing::ValuesIn(pointCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Matrix2d, VectorsIgnoreTheTranslation)
{
    Vector2d v(1, 2);
    v.transformBy(Matrix2d::translation({5, 5}));
    expectNear(v, {1, 2});
    // Turning about (7, 7) puts a translation of (14, 0) into the matrix. A point (1, 0) would
    // land on (14, 1), but a direction must see only the linear part.
    expectNear(Matrix2d::rotation(kPi / 2, {7, 7}) * Vector2d(1, 0), {0, 1});
}

TEST(Matrix2d, ProductAppliesTheRightFactorFirst)
{
    const Matrix2d r = Matrix2d::rotation(kPi / 2);
    const Matrix2d t = Matrix2d::translation({1, 0});
    expectNear((t * r) * Point2d(1, 0), {1, 1}); // rotate to (0, 1), then move
    expectNear((r * t) * Point2d(1, 0), {0, 2}); // move to (2, 0), then rotate

    // preMultBy(t) puts the new factor on the left, so it acts last; postMultBy(t) and *= put it
    // on the right, so it acts first. m is reset to r before each of them because they change it
    // in place.
    Matrix2d m = r;
    m.preMultBy(t);
    EXPECT_TRUE(m.isEqualTo(t * r));
    m = r;
    m.postMultBy(t);
    EXPECT_TRUE(m.isEqualTo(r * t));
    m = r;
    m *= t;
    EXPECT_TRUE(m.isEqualTo(r * t));
    m.setToProduct(t, r);
    EXPECT_TRUE(m.isEqualTo(t * r));
}

TEST(Matrix2d, KnownInverses)
{
    EXPECT_TRUE(Matrix2d::translation({3, 4}).inverse().isEqualTo(Matrix2d::translation({-3, -4})));
    // The inverse keeps the same fixed point (1, 1) and takes the reciprocal factor.
    EXPECT_TRUE(Matrix2d::scaling(2, {1, 1}).inverse().isEqualTo(Matrix2d::scaling(0.5, {1, 1})));
    EXPECT_TRUE(Matrix2d::rotation(0.3, {2, -1}).inverse().isEqualTo(Matrix2d::rotation(-0.3, {2, -1})));
    const Matrix2d mirror = Matrix2d::mirroring({1, 2}, {3, 1});
    EXPECT_TRUE(mirror.inverse().isEqualTo(mirror)); // a reflection is its own inverse
}

TEST(Matrix2d, Determinants)
{
    EXPECT_NEAR(Matrix2d::rotation(1.1, {3, 3}).det(), 1.0, 1e-15);
    // The factor applies to both axes, so the area grows by 3 * 3 = 9.
    EXPECT_NEAR(Matrix2d::scaling(3).det(), 9.0, 1e-15);
    EXPECT_NEAR(Matrix2d::mirroring({0, 0}, {1, 2}).det(), -1.0, 1e-15);
    // A reflection contributes -1 and a rotation +1, so the sign still shows the mirroring after
    // they are combined.
    EXPECT_LT((Matrix2d::mirroring({0, 0}, {0, 1}) * Matrix2d::rotation(0.5)).det(), 0.0);
}

struct SingularCase {
    std::string name;
    Matrix2d m;
};

std::vector<SingularCase> singularCases()
{
    Matrix2d nanEntry;
    nanEntry.setEntry(0, 1, kNaN);
    // The linear part stays the identity with determinant 1, so this case is caught only if the
    // translation is checked for finite values too.
    Matrix2d infShift;
    infShift.setEntry(1, 2, std::numeric_limits<double>::infinity());
    // parallelColumns has determinant 1 * 4 - 2 * 2 = 0. nearlyParallelColumns has 1e-14, not
    // zero, yet must still count as singular beside columns of length about 1.
    return {
        {"zeroScale", Matrix2d::scaling(0)},
        {"parallelColumns", frame({1, 1}, {1, 2}, {2, 4})},
        {"nearlyParallelColumns", frame({0, 0}, {1, 0}, {1, 1e-14})},
        {"zeroColumn", frame({0, 0}, {0, 0}, {0, 1})},
        {"nanEntry", nanEntry},
        {"infiniteTranslation", infShift},
    };
}

class Matrix2dSingular : public ::testing::TestWithParam<SingularCase> {};

TEST_P(Matrix2dSingular, InverseFailsWithoutHarm)
{
    const Matrix2d& m = GetParam().m;
    EXPECT_TRUE(m.isSingular());
    // Starts as true so that a failure that leaves the flag untouched is noticed.
    bool ok = true;
    EXPECT_EQ(m.inverse(&ok), Matrix2d::kIdentity);
    EXPECT_FALSE(ok);
    // The two calls fail differently: inverse() returns the identity, while invert() must leave
    // its matrix as it was.
    Matrix2d copy = m;
    EXPECT_FALSE(copy.invert());
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            const double a = copy.entry(r, c), b = m.entry(r, c);
            // NaN never equals itself, so an unchanged NaN entry needs its own test; infinities
            // compare equal as usual.
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b)));
        }
}

INSTANTIATE_TEST_SUITE_P(Bad, Matrix2dSingular, ::testing::ValuesIn(singularCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Matrix2d, SmallButRegularMatrixInverts)
{
    // Singularity is judged relative to the scale, so a tiny uniform scale is fine.
    const Matrix2d m = Matrix2d::scaling(1e-9);
    // The determinant here is 1e-18, below the 1e-14 of the rejected nearlyParallelColumns, so no
    // fixed limit on the determinant could satisfy both tests.
    EXPECT_FALSE(m.isSingular());
    expectNear(m.inverse() * Point2d(1e-9, 2e-9), {1, 2}, 1e-9);
}

TEST(Matrix2d, AlignFailsForDependentFromAxesOrBadNumbers)
{
    bool ok = true;
    // (2, 2) is twice (1, 1), so the from-axes span only a line and no unique mapping exists.
    EXPECT_EQ(Matrix2d::alignCoordSys({0, 0}, {1, 1}, {2, 2}, {0, 0}, {1, 0}, {0, 1}, &ok), Matrix2d::kIdentity);
    EXPECT_FALSE(ok);
    ok = true;
    Matrix2d::alignCoordSys({0, 0}, {0, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}, &ok);
    EXPECT_FALSE(ok);
    ok = true;
    Matrix2d::alignCoordSys({kNaN, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}, &ok);
    EXPECT_FALSE(ok);
    ok = true;
    // The from-frame is valid here; a NaN in the target axes must be refused as well.
    Matrix2d::alignCoordSys({0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, kNaN}, {0, 1}, &ok);
    EXPECT_FALSE(ok);
    // Starting from a translation shows that a failed setTo call overwrites the old value with the
    // identity, unlike invert().
    Matrix2d m = Matrix2d::translation({4, 4});
    EXPECT_FALSE(m.setToAlignCoordSys({0, 0}, {1, 0}, {-2, 0}, {0, 0}, {1, 0}, {0, 1}));
    EXPECT_EQ(m, Matrix2d::kIdentity);
}

TEST(Matrix2d, AlignToWorldUndoesTheFrame)
{
    const Point2d o(3, -1);
    const Vector2d x(0.6, 0.8), y(-0.8, 0.6);
    const Matrix2d toWorld = Matrix2d::alignCoordSys(o, x, y, Point2d::kOrigin, Vector2d::kXAxis, Vector2d::kYAxis);
    EXPECT_TRUE(toWorld.isEqualTo(frame(o, x, y).inverse()));
    // The point is (3, -1) + (1.2, 1.6) + (-4, 3) = (0.2, 3.6), and its frame coordinates (2, 5)
    // come back.
    expectNear(toWorld * (o + x * 2.0 + y * 5.0), {2, 5});
}

TEST(Matrix2d, MirroringFailsForZeroDirection)
{
    bool ok = true;
    EXPECT_EQ(Matrix2d::mirroring({1, 1}, {0, 0}, &ok), Matrix2d::kIdentity);
    EXPECT_FALSE(ok);
    Matrix2d m = Matrix2d::scaling(2);
    EXPECT_FALSE(m.setToMirroring({kNaN, 0}, {1, 0}));
    EXPECT_EQ(m, Matrix2d::kIdentity);
}

TEST(Matrix2d, UniScaledOrtho)
{
    EXPECT_TRUE(Matrix2d::kIdentity.isUniScaledOrtho());
    EXPECT_TRUE((Matrix2d::rotation(0.7) * Matrix2d::scaling(3)).isUniScaledOrtho());
    // Reflections qualify: only equal column lengths and a right angle count, not the sign of the
    // determinant.
    EXPECT_TRUE(Matrix2d::mirroring({1, 0}, {1, 3}).isUniScaledOrtho());
    EXPECT_FALSE(frame({0, 0}, {2, 0}, {0, 1}).isUniScaledOrtho()); // non-uniform
    EXPECT_FALSE(frame({0, 0}, {1, 0}, {0.5, 1}).isUniScaledOrtho()); // shear
    // Two zero columns are equally long and have a zero dot product, so this case needs a
    // rejection of its own.
    EXPECT_FALSE(Matrix2d::scaling(0).isUniScaledOrtho());
    EXPECT_FALSE(Matrix2d::scaling(kNaN).isUniScaledOrtho());
}

TEST(Matrix2d, EntriesAndCoordSystem)
{
    // All six values differ, so swapped rows and columns or a misplaced origin would show. Indices
    // are (row, column), with the origin in column 2.
    const Matrix2d m = frame({5, 6}, {1, 2}, {3, 4});
    EXPECT_EQ(m.entry(0, 0), 1);
    EXPECT_EQ(m.entry(1, 0), 2);
    EXPECT_EQ(m.entry(0, 1), 3);
    EXPECT_EQ(m.entry(1, 1), 4);
    EXPECT_EQ(m.entry(0, 2), 5);
    EXPECT_EQ(m.entry(1, 2), 6);
    EXPECT_EQ(m.entry(2, 0), 0);
    EXPECT_EQ(m.entry(2, 2), 1);
    // Reading outside the 3 by 3 range gives NaN instead of failing.
    EXPECT_TRUE(std::isnan(m.entry(3, 0)));
    EXPECT_TRUE(std::isnan(m.entry(0, -1)));
    Point2d o;
    Vector2d x, y;
    m.getCoordSystem(o, x, y);
    EXPECT_EQ(o, Point2d(5, 6));
    EXPECT_EQ(x, Vector2d(1, 2));
    EXPECT_EQ(y, Vector2d(3, 4));
    EXPECT_EQ(m.translation(), Vector2d(5, 6));

    // A default matrix is the identity, so after the one accepted write (1, 1) moves by 5 in x
    // only.
    Matrix2d n;
    EXPECT_FALSE(n.setEntry(2, 2, 5.0)); // the bottom row is fixed
    EXPECT_FALSE(n.setEntry(0, 3, 5.0));
    EXPECT_TRUE(n.setEntry(0, 2, 5.0));
    expectNear(n * Point2d(1, 1), {6, 1});
}

} // namespace
