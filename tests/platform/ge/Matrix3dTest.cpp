/*
 * Checks the 3D affine matrix, including its links to planes and their coordinate systems (OCS),
 * against results worked out by hand. A table of matrix, point and image drives the forward and
 * inverse tests, and a second table lists matrices that must be refused as singular. The other
 * tests fix the conventions callers depend on: the right factor acts first, columns hold the axes
 * and the origin, and a failed construction yields the identity together with a false flag. The
 * last test joins these pieces by carrying a plane's own coordinates into the world XY plane.
 */
#include "ge/Matrix3d.h"

#include "ge/Plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using ge::Matrix3d;
using ge::Plane;
using ge::Point3d;
using ge::Scale3d;
using ge::Vector3d;

constexpr double kPi = std::numbers::pi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance is absolute, so tests whose steps magnify rounding pass a larger one.
void expectNear(const Point3d& a, const Point3d& b, double eps = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void expectNear(const Vector3d& a, const Vector3d& b, double eps = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Stores the axes as columns 0 to 2 and the origin as column 3, so (u, v, w) goes to o + u x + v y
// + w z. Dependent axes are stored as well, which the singular cases rely on.
Matrix3d frame(const Point3d& o, const Vector3d& x, const Vector3d& y, const Vector3d& z)
{
    Matrix3d m;
    m.setCoordSystem(o, x, y, z);
    return m;
}

struct PointCase {
    // Used as the generated test's name suffix, so keep it unique in the table and limited to
    // letters and digits.
    std::string name;
    Matrix3d m;
    Point3d in, out;
};

std::vector<PointCase> pointCases()
{
    // Axis and normal lengths do not matter: the axis (0, 0, 3) turns like +Z, and the normal (0,
    // 0, -3) gives the mirror plane z = 2, taking z = 5 to -1. The offset axis passes through (1,
    // 1, 0), so (2, 1, 5) lies (1, 0, 5) from it, turns to (0, 1, 5) and ends at (1, 2, 5). For
    // the diagonal plane, (1, 0, 0) loses twice its part along the normal, (1, 1, 0), which leaves
    // (0, -1, 0).
    return {
        {"rotate90AboutZ", Matrix3d::rotation(kPi / 2, Vector3d::kZAxis), {1, 0, 0}, {0, 1, 0}},
        {"rotate90AboutX", Matrix3d::rotation(kPi / 2, Vector3d::kXAxis), {0, 1, 0}, {0, 0, 1}},
        {"rotate90AboutY", Matrix3d::rotation(kPi / 2, Vector3d::kYAxis), {0, 0, 1}, {1, 0, 0}},
        // A third of a turn about the diagonal permutes the axes cyclically.
        {"rotate120AboutDiagonal", Matrix3d::rotation(2 * kPi / 3, {1, 1, 1}), {1, 0, 0}, {0, 1, 0}},
        {"rotateAboutOffsetAxis", Matrix3d::rotation(kPi / 2, {0, 0, 3}, {1, 1, 0}), {2, 1, 5}, {1, 2, 5}},
        {"rotateMinusAboutMinusZ", Matrix3d::rotation(-kPi / 2, {0, 0, -1}), {1, 0, 0}, {0, 1, 0}},
        {"translate", Matrix3d::translation({1, 2, 3}), {1, 1, 1}, {2, 3, 4}},
        {"scaleAboutPoint", Matrix3d::scaling(2, {1, 1, 1}), {2, 2, 2}, {3, 3, 3}},
        {"scaleByAxis", Matrix3d::scaling(Scale3d(2, 3, 4)), {1, 1, 1}, {2, 3, 4}},
        {"scaleByAxisAboutPoint", Matrix3d::scaling(Scale3d(2, 3, 4), {1, 1, 1}), {2, 2, 2}, {3, 4, 5}},
        {"mirrorPlaneX1", Matrix3d::mirroring(Plane({1, 0, 0}, {1, 0, 0})), {3, 2, 1}, {-1, 2, 1}},
        {"mirrorDiagonalPlane", Matrix3d::mirroring(Plane({0, 0, 0}, {1, 1, 0})), {1, 0, 0}, {0, -1, 0}},
        {"mirrorPlaneZ2", Matrix3d::mirroring(Plane({4, 4, 2}, {0, 0, -3})), {0, 0, 5}, {0, 0, -1}},
        {"ocsDownToWorld", Matrix3d::planeToWorld(Vector3d(0, 0, -1)), {1, 2, 3}, {-1, 2, -3}},
        {"worldToOcsDown", Matrix3d::worldToPlane(Vector3d(0, 0, -1)), {-1, 2, -3}, {1, 2, 3}},
        // OCS of +X: x axis (0, 1, 0), y axis (0, 0, 1).
        {"ocsXToWorld", Matrix3d::planeToWorld(Vector3d(1, 0, 0)), {1, 2, 3}, {3, 1, 2}},
        // Plane origin (1, 2, 3) with the OCS of -Z: x (-1, 0, 0), y (0, 1, 0).
        {"planeToWorld", Matrix3d::planeToWorld(Plane({1, 2, 3}, {0, 0, -1})), {1, 0, 0}, {0, 2, 3}},
        {"worldToPlane", Matrix3d::worldToPlane(Plane({1, 2, 3}, {0, 0, -1})), {0, 2, 3}, {1, 0, 0}},
        // (1, 3, 3) is the from-origin plus the from-x axis: it goes to world X.
        {"alignFrameToWorld",
         Matrix3d::alignCoordSys({1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, Point3d::kOrigin, Vector3d::kXAxis,
                                 Vector3d::kYAxis, Vector3d::kZAxis),
         {1, 3, 3}, {1, 0, 0}},
        // (2, 1, 4) = 1 (1, 0, 0) + 1 (1, 1, 0) + 2 (0, 0, 2): to (5, 0, 0) + (1, 1, 2).
        {"alignSkewFrame",
         Matrix3d::alignCoordSys(Point3d::kOrigin, {1, 0, 0}, {1, 1, 0}, {0, 0, 2}, {5, 0, 0}, Vector3d::kXAxis,
                                 Vector3d::kYAxis, Vector3d::kZAxis),
         {2, 1, 4}, {6, 1, 2}},
        {"coordSystem", frame({1, 1, 1}, {0, 0, 2}, {1, 0, 0}, {0, -1, 0}), {1, 1, 1}, {2, 0, 3}},
    };
}

class Matrix3dPoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(Matrix3dPoints, MovesThePoint)
{
    const PointCase& c = GetParam();
    Point3d p = c.in;
    p.transformBy(c.m);
    expectNear(p, c.out);
    expectNear(c.m * c.in, c.out);
}

TEST_P(Matrix3dPoints, InverseTimesMatrixIsIdentity)
{
    const PointCase& c = GetParam();
    // False at first, so success has to be reported by the call itself.
    bool ok = false;
    const Matrix3d inv = c.m.inverse(&ok);
    ASSERT_TRUE(ok);
    expectNear(inv * c.out, c.in);
    EXPECT_TRUE((inv * c.m).isEqualTo(Matrix3d::kIdentity));
    EXPECT_TRUE((c.m * inv).isEqualTo(Matrix3d::kIdentity));
    // The in-place form must agree with the one that returns a copy.
    Matrix3d inPlace = c.m;
    EXPECT_TRUE(inPlace.invert());
    EXPECT_TRUE(inPlace.isEqualTo(inv));
}

INSTANTIATE_TEST_SUITE_P(Transforms, Matrix3dPoints, ::testing::ValuesIn(pointCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Matrix3d, VectorsIgnoreTheTranslation)
{
    Vector3d v(1, 2, 3);
    v.transformBy(Matrix3d::translation({5, 5, 5}));
    expectNear(v, {1, 2, 3});
    // The axis runs through (7, 7, 7), which gives the matrix a translation that a direction must
    // not pick up.
    expectNear(Matrix3d::rotation(kPi / 2, Vector3d::kZAxis, {7, 7, 7}) * Vector3d(1, 0, 0), {0, 1, 0});
}

TEST(Matrix3d, ProductAppliesTheRightFactorFirst)
{
    const Matrix3d r = Matrix3d::rotation(kPi / 2, Vector3d::kZAxis);
    const Matrix3d t = Matrix3d::translation({1, 0, 0});
    // The turn gives (0, 1, 0), then the shift gives (1, 1, 0). In the reverse order the shift
    // gives (2, 0, 0) and the turn (0, 2, 0).
    expectNear((t * r) * Point3d(1, 0, 0), {1, 1, 0});
    expectNear((r * t) * Point3d(1, 0, 0), {0, 2, 0});
    // Changing m in place on the left, then on the right, must match the written products; the
    // reset to r keeps the steps independent.
    Matrix3d m = r;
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

TEST(Matrix3d, InverseOfACompositeTransform)
{
    // Read from right to left: scale about (1, 0, 1), rotate, then translate. The determinant is 2
    // * -3 * 0.5 = -3, so this also covers the inverse of an unevenly scaled, mirrored matrix.
    const Matrix3d m = Matrix3d::translation({3, -4, 2}) * Matrix3d::rotation(0.4, {1, 2, 3}) *
                       Matrix3d::scaling(Scale3d(2, -3, 0.5), {1, 0, 1});
    bool ok = false;
    const Matrix3d inv = m.inverse(&ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE((inv * m).isEqualTo(Matrix3d::kIdentity));
    EXPECT_TRUE((m * inv).isEqualTo(Matrix3d::kIdentity));
}

TEST(Matrix3d, KnownInverses)
{
    EXPECT_TRUE(Matrix3d::translation({3, 4, 5}).inverse().isEqualTo(Matrix3d::translation({-3, -4, -5})));
    // The inverse turns by the opposite angle about the same axis line, so axis and point are
    // repeated unchanged.
    EXPECT_TRUE(Matrix3d::rotation(0.3, {1, -1, 2}, {1, 2, 3})
                    .inverse()
                    .isEqualTo(Matrix3d::rotation(-0.3, {1, -1, 2}, {1, 2, 3})));
    EXPECT_TRUE(Matrix3d::scaling(Scale3d(2, 4, 5)).inverse().isEqualTo(Matrix3d::scaling(Scale3d(0.5, 0.25, 0.2))));
    const Matrix3d mirror = Matrix3d::mirroring(Plane({1, 2, 3}, {1, 1, 1}));
    // Reflecting twice restores each point, so the matrix is its own inverse.
    EXPECT_TRUE(mirror.inverse().isEqualTo(mirror));
    // The normal is neither of unit length nor along an axis, so the two directions are compared
    // on a general OCS.
    EXPECT_TRUE(Matrix3d::worldToPlane(Vector3d(1, 2, 3)).isEqualTo(Matrix3d::planeToWorld(Vector3d(1, 2, 3)).inverse()));
}

TEST(Matrix3d, DeterminantSignShowsMirroring)
{
    EXPECT_NEAR(Matrix3d::rotation(1.1, {1, 2, 3}).det(), 1.0, 1e-14);
    // The determinant is the volume factor, 2 * 3 * 4 = 24.
    EXPECT_NEAR(Matrix3d::scaling(Scale3d(2, 3, 4)).det(), 24.0, 1e-14);
    EXPECT_NEAR(Matrix3d::scaling(Scale3d(-1, 1, 1)).det(), -1.0, 1e-14);
    // The normal has length 3; the result is -1 only if it is normalized before reflecting.
    EXPECT_NEAR(Matrix3d::mirroring(Plane({0, 0, 0}, {1, 2, 2})).det(), -1.0, 1e-14);
    EXPECT_LT((Matrix3d::mirroring(Plane::kXYPlane) * Matrix3d::rotation(0.5, {0, 1, 0})).det(), 0.0);
    EXPECT_NEAR(Matrix3d::planeToWorld(Vector3d(0, 0, -1)).det(), 1.0, 1e-14); // OCS is right-handed
}

struct SingularCase {
    std::string name;
    Matrix3d m;
};

std::vector<SingularCase> singularCases()
{
    Matrix3d nanEntry;
    nanEntry.setEntry(2, 1, kNaN);
    // Column 3 is the translation, so the linear part is still the identity and only a check for
    // finite values can reject this matrix.
    Matrix3d infShift;
    infShift.setEntry(0, 3, std::numeric_limits<double>::infinity());
    // In dependentColumns the third axis is the sum of the first two. The nearly dependent one
    // leaves that plane by just 1e-14, which must still count as singular.
    return {
        {"zeroScale", Matrix3d::scaling(0)},
        {"flattenZ", Matrix3d::scaling(Scale3d(1, 1, 0))},
        {"dependentColumns", frame({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0})},
        {"nearlyDependentColumns", frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1e-14})},
        {"nanEntry", nanEntry},
        {"infiniteTranslation", infShift},
    };
}

class Matrix3dSingular : public ::testing::TestWithParam<SingularCase> {};

TEST_P(Matrix3dSingular, InverseFailsWithoutHarm)
{
    const Matrix3d& m = GetParam().m;
    EXPECT_TRUE(m.isSingular());
    // True at first, so the check below proves that the failure was written.
    bool ok = true;
    EXPECT_EQ(m.inverse(&ok), Matrix3d::kIdentity);
    EXPECT_FALSE(ok);
    Matrix3d copy = m;
    EXPECT_FALSE(copy.invert());
    // Compares the three stored rows entry by entry, since a plain matrix comparison would fail on
    // an unchanged NaN.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const double a = copy.entry(r, c), b = m.entry(r, c);
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b)));
        }
}

INSTANTIATE_TEST_SUITE_P(Bad, Matrix3dSingular, ::testing::ValuesIn(singularCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Matrix3d, SmallButRegularMatrixInverts)
{
    // The determinant is (1e-6)^3 = 1e-18, smaller than that of the rejected
    // nearlyDependentColumns, yet the columns are perpendicular. Singularity therefore has to be
    // judged relative to the column lengths.
    const Matrix3d m = Matrix3d::scaling(1e-6) * Matrix3d::rotation(0.2, {0, 1, 1});
    EXPECT_FALSE(m.isSingular());
    bool ok = false;
    const Matrix3d inv = m.inverse(&ok);
    ASSERT_TRUE(ok);
    // The inverse multiplies by 1e6, hence the wider tolerance.
    expectNear(inv * (m * Point3d(1, 2, 3)), {1, 2, 3}, 1e-9);
}

TEST(Matrix3d, FailingConstructionsLeaveTheIdentity)
{
    // Set back to true before each call, so that no failure can be hidden by the false left from
    // the one before.
    bool ok = true;
    // A zero axis has no direction to turn about.
    EXPECT_EQ(Matrix3d::rotation(1.0, Vector3d(0, 0, 0), Point3d::kOrigin, &ok), Matrix3d::kIdentity);
    EXPECT_FALSE(ok);
    ok = true;
    Matrix3d::rotation(kNaN, Vector3d::kZAxis, Point3d::kOrigin, &ok);
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(Matrix3d::mirroring(Plane({0, 0, 0}, {0, 0, 0}), &ok), Matrix3d::kIdentity);
    EXPECT_FALSE(ok);
    ok = true;
    // The third from-axis (2, 2, 0) is twice the sum of the other two, so the from-frame is flat
    // and cannot be inverted.
    EXPECT_EQ(Matrix3d::alignCoordSys(Point3d::kOrigin, {1, 0, 0}, {0, 1, 0}, {2, 2, 0}, Point3d::kOrigin,
                                      Vector3d::kXAxis, Vector3d::kYAxis, Vector3d::kZAxis, &ok),
              Matrix3d::kIdentity);
    EXPECT_FALSE(ok);
    ok = true;
    Matrix3d::alignCoordSys({kNaN, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Point3d::kOrigin, Vector3d::kXAxis,
                            Vector3d::kYAxis, Vector3d::kZAxis, &ok);
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(Matrix3d::planeToWorld(Vector3d(0, 0, 0), &ok), Matrix3d::kIdentity);
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(Matrix3d::worldToPlane(Vector3d(kNaN, 0, 1), &ok), Matrix3d::kIdentity);
    EXPECT_FALSE(ok);
    ok = true;
    // (2, 2, 2) is twice (1, 1, 1), so the pair spans no plane and gives no normal.
    EXPECT_EQ(Matrix3d::worldToPlane(Plane({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), &ok), Matrix3d::kIdentity);
    EXPECT_FALSE(ok);

    // The old translation must be gone afterwards: a failed setTo call resets the matrix instead
    // of keeping it.
    Matrix3d m = Matrix3d::translation({1, 1, 1});
    EXPECT_FALSE(m.setToRotation(1.0, {0, 0, 0}));
    EXPECT_EQ(m, Matrix3d::kIdentity);
}

TEST(Matrix3d, ScaleFactor)
{
    EXPECT_NEAR((Matrix3d::rotation(0.8, {1, 1, 0}) * Matrix3d::scaling(3)).scale(), 3.0, 1e-14);
    // The largest factor by magnitude counts and its sign is dropped, so 1, -5 and 2 give 5.
    EXPECT_NEAR(Matrix3d::scaling(Scale3d(1, -5, 2)).scale(), 5.0, 1e-14);
    // The translation has no influence on the scale.
    EXPECT_NEAR(Matrix3d::translation({100, 0, 0}).scale(), 1.0, 1e-14);
}

TEST(Matrix3d, UniScaledOrtho)
{
    EXPECT_TRUE(Matrix3d::kIdentity.isUniScaledOrtho());
    EXPECT_TRUE((Matrix3d::rotation(0.7, {1, 2, 3}) * Matrix3d::scaling(3)).isUniScaledOrtho());
    // A mirrored matrix still qualifies, as handedness is not part of the test.
    EXPECT_TRUE(Matrix3d::mirroring(Plane({1, 0, 0}, {1, 3, 0})).isUniScaledOrtho());
    EXPECT_FALSE(Matrix3d::scaling(Scale3d(1, 1, 2)).isUniScaledOrtho());
    EXPECT_FALSE(frame({0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0, 0, 1}).isUniScaledOrtho()); // shear
    // Zero columns would pass a check for equal lengths and right angles, so a zero scale must be
    // excluded separately.
    EXPECT_FALSE(Matrix3d::scaling(0).isUniScaledOrtho());
    EXPECT_FALSE(Matrix3d::scaling(kNaN).isUniScaledOrtho());
}

TEST(Matrix3d, EntriesAndCoordSystem)
{
    // Twelve different values make any swapped row, column or axis visible: entry(1, 2) is the y
    // component of the z axis, 8.
    const Matrix3d m = frame({10, 11, 12}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    EXPECT_EQ(m.entry(0, 0), 1);
    EXPECT_EQ(m.entry(2, 0), 3);
    EXPECT_EQ(m.entry(0, 1), 4);
    EXPECT_EQ(m.entry(1, 2), 8);
    EXPECT_EQ(m.entry(2, 3), 12);
    EXPECT_EQ(m.entry(3, 0), 0);
    EXPECT_EQ(m.entry(3, 3), 1);
    // Valid indices run from 0 to 3 in both directions; reading beyond them gives NaN.
    EXPECT_TRUE(std::isnan(m.entry(4, 0)));
    EXPECT_TRUE(std::isnan(m.entry(0, -1)));
    Point3d o;
    Vector3d x, y, z;
    m.getCoordSystem(o, x, y, z);
    EXPECT_EQ(o, Point3d(10, 11, 12));
    EXPECT_EQ(x, Vector3d(1, 2, 3));
    EXPECT_EQ(y, Vector3d(4, 5, 6));
    EXPECT_EQ(z, Vector3d(7, 8, 9));
    EXPECT_EQ(m.translation(), Vector3d(10, 11, 12));

    Matrix3d n;
    EXPECT_FALSE(n.setEntry(3, 3, 2.0)); // the bottom row is fixed
    // Writes accept rows 0 to 2 and columns 0 to 3, and a refusal is reported by the return value.
    EXPECT_FALSE(n.setEntry(0, 4, 2.0));
    EXPECT_TRUE(n.setEntry(1, 3, 2.0));
    expectNear(n * Point3d(1, 1, 1), {1, 3, 1});
}

TEST(Matrix3d, AlignPlaneSystemToWorldXY)
{
    // The coordinate change that brings a plane's curves into the XY plane:
    // points of the plane land at z = 0 with their plane coordinates.
    const Plane plane({0, 5, 0}, {0, 1, 0}); // OCS x (-1, 0, 0), y (0, 0, 1)
    Point3d o;
    Vector3d x, y;
    // The axes are used below, so the test stops here if the plane cannot supply them.
    ASSERT_TRUE(plane.getCoordSystem(o, x, y));
    bool ok = false;
    // The normal serves as the third from-axis, which makes z the signed distance from the plane.
    const Matrix3d toXY = Matrix3d::alignCoordSys(o, x, y, plane.normal(), Point3d::kOrigin, Vector3d::kXAxis,
                                                  Vector3d::kYAxis, Vector3d::kZAxis, &ok);
    ASSERT_TRUE(ok);
    // Relative to the plane origin the point is (3, 0, 7): -3 along x (-1, 0, 0), 7 along y (0, 0,
    // 1) and 0 along the normal.
    expectNear(toXY * Point3d(3, 5, 7), {-3, 7, 0});
    expectNear(toXY * Point3d(0, 6, 0), {0, 0, 1}); // one unit along the normal
    // The direct route must build the same matrix, so both have to use the same origin and OCS
    // axes.
    EXPECT_TRUE(toXY.isEqualTo(Matrix3d::worldToPlane(plane)));
}

} // namespace
