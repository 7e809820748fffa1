/*
 * Checks the axes that the DXF arbitrary axis rule derives from a normal. A table of hand-worked
 * normals drives three tests: the axes themselves, perpVector, and the matrices between OCS and
 * world. A sweep over the sphere then checks properties that hold for any normal, and the last
 * tests cover lengths whose squares overflow and normals that give no direction.
 */
#include "ge/ArbitraryAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using ge::arbitraryAxis;
using ge::Point3d;
using ge::Vector3d;

// Compares each component with an absolute margin, which suits the unit axes and small coordinates
// used here.
void expectVecNear(const Vector3d& actual, const Vector3d& expected, double eps = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

struct AxisCase {
    std::string name;
    // Kept unnormalised on purpose, so the code under test has to do the scaling.
    Vector3d normal; // as given, any length
    Vector3d x, y, z; // worked out by hand from the DXF rule
};

// n = (a, 0, c) unit with a > 0: the world-Y rule gives Ax = (c, 0, -a),
// Ay = (0, 1, 0); the world-Z rule gives Ax = (0, 1, 0), Ay = (-c, 0, a).
AxisCase nearZ(const std::string& name, double rawX, double rawZ, bool worldY)
{
    // The expected axes need the unit components a and c, while the case itself keeps the raw
    // normal.
    const double len = std::sqrt(rawX * rawX + rawZ * rawZ);
    const double a = rawX / len, c = rawZ / len;
    if (worldY) return {name, {rawX, 0, rawZ}, {c, 0, -a}, {0, 1, 0}, {a, 0, c}};
    return {name, {rawX, 0, rawZ}, {0, 1, 0}, {-c, 0, a}, {a, 0, c}};
}

// The rule takes world Y as helper when both |x| and |y| of the unit normal are below 1/64 =
// 0.015625, else world Z. The near-limit rows sit on both sides: 0.0156 gives a = 0.015598,
// inside, and 0.0157 gives 0.015698, outside. For worldX the helper is Z, and Z x N = (0, 1, 0).
std::vector<AxisCase> axisCases()
{
    const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0), r6 = std::sqrt(6.0);
    return {
        {"worldZ", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"extrusionDown", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"longZ", {0, 0, 7}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"worldX", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"worldY", {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"minusWorldY", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"diagonal", {2, 2, 2}, {-1 / r2, 1 / r2, 0}, {-1 / r6, -1 / r6, 2 / r6}, {1 / r3, 1 / r3, 1 / r3}},
        nearZ("justInsideLimit", 0.0156, 1.0, true),
        nearZ("justOutsideLimit", 0.0157, 1.0, false),
        // The limit applies to the unit normal: 0.156 of 10 is inside it.
        nearZ("limitAfterNormalising", 0.156, 10.0, true),
    };
}

class ArbitraryAxisCases : public ::testing::TestWithParam<AxisCase> {};

TEST_P(ArbitraryAxisCases, GivesTheDxfAxes)
{
    const AxisCase& c = GetParam();
    const ge::ArbitraryAxes axes = arbitraryAxis(c.normal);
    // Stops here on failure, because an invalid result holds world axes and would only add
    // misleading mismatches.
    ASSERT_TRUE(axes.valid);
    expectVecNear(axes.xAxis, c.x);
    expectVecNear(axes.yAxis, c.y);
    expectVecNear(axes.zAxis, c.z);
}

TEST_P(ArbitraryAxisCases, PerpVectorIsTheOcsXAxis)
{
    const AxisCase& c = GetParam();
    // perpVector must choose its helper axis by the same rule and return a unit vector, even for a
    // normal of length 7.
    expectVecNear(c.normal.perpVector(), c.x);
}

TEST_P(ArbitraryAxisCases, MatricesMapOcsAxesToWorldAndBack)
{
    const AxisCase& c = GetParam();
    const ge::ArbitraryAxes axes = arbitraryAxis(c.normal);
    const ge::Matrix3d toWorld = axes.ocsToWorld();
    const ge::Matrix3d toOcs = axes.worldToOcs();
    // OCS point (1, 2, 3) is 1 x + 2 y + 3 z in the world.
    const Vector3d world = c.x * 1.0 + c.y * 2.0 + c.z * 3.0;
    // Three different coordinates make swapped or transposed axes show up.
    const Point3d p = toWorld * Point3d(1, 2, 3);
    expectVecNear(p.asVector(), world);
    // Going back must undo the first mapping, which for orthonormal axes means the transposed
    // matrix.
    const Point3d back = toOcs * p;
    expectVecNear(back.asVector(), {1, 2, 3});
}

INSTANTIATE_TEST_SUITE_P(Normals, ArbitraryAxisCases, ::testing::ValuesIn(axisCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ArbitraryAxis, ExtrusionDownMapsOcsPointToMirroredWorldPoint)
{
    // The axes are (-1, 0, 0), (0, 1, 0) and (0, 0, -1), so x and z change sign and y stays.
    const Point3d p = arbitraryAxis({0, 0, -1}).ocsToWorld() * Point3d(1, 2, 3);
    expectVecNear(p.asVector(), {-1, 2, -3});
}

TEST(ArbitraryAxis, AxesAreOrthonormalAndRightHandedForManyNormals)
{
    // The first step away from the pole already has a sine of about 0.085, beyond 1/64. The
    // world-Y rule is thus met only at the poles here; the table covers the band around them.
    for (double theta = 0.0; theta <= std::numbers::pi; theta += std::numbers::pi / 37) {
        for (double phi = 0.0; phi < 2 * std::numbers::pi; phi += std::numbers::pi / 23) {
            const Vector3d n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            // The factor 3 makes the normal non-unit, while the checks below compare with the unit
            // n.
            const ge::ArbitraryAxes a = arbitraryAxis(n * 3.0);
            ASSERT_TRUE(a.valid);
            EXPECT_NEAR(a.xAxis.length(), 1.0, 1e-12);
            EXPECT_NEAR(a.yAxis.length(), 1.0, 1e-12);
            EXPECT_NEAR(a.xAxis.dotProduct(a.yAxis), 0.0, 1e-12);
            EXPECT_NEAR(a.xAxis.dotProduct(n), 0.0, 1e-12);
            // x cross y gives n and not -n only for a right-handed set.
            expectVecNear(a.xAxis.crossProduct(a.yAxis), n, 1e-12);
        }
    }
}

TEST(ArbitraryAxis, NormalWhoseLengthOverflowsStillGivesUnitAxes)
{
    // The square of 1e308 is infinite in double, so a length taken as a plain root of squares
    // would turn the axes into zeros or NaN. The direction is still well defined.
    const ge::ArbitraryAxes a = arbitraryAxis({0, 0, -1e308});
    ASSERT_TRUE(a.valid);
    expectVecNear(a.xAxis, {-1, 0, 0});
    expectVecNear(a.yAxis, {0, 1, 0});
    expectVecNear(a.zAxis, {0, 0, -1});
    expectVecNear(Vector3d(1e308, 1e308, 0).perpVector(), {-1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0});
}

TEST(ArbitraryAxis, BadNormalsAreInvalidWithWorldAxes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1e-13 is not zero but is too short to count as a direction; NaN and infinite components are
    // refused as well.
    for (const Vector3d& n : {Vector3d(0, 0, 0), Vector3d(0, 0, 1e-13), Vector3d(nan, 0, 1), Vector3d(inf, 0, 0)}) {
        const ge::ArbitraryAxes a = arbitraryAxis(n);
        EXPECT_FALSE(a.valid);
        // Exact comparison is right here: the fallback is the world axes themselves, so both
        // matrices are the identity and a caller that ignores the valid flag leaves points
        // unchanged.
        EXPECT_EQ(a.xAxis, Vector3d::kXAxis);
        EXPECT_EQ(a.yAxis, Vector3d::kYAxis);
        EXPECT_EQ(a.zAxis, Vector3d::kZAxis);
        EXPECT_EQ(a.ocsToWorld(), ge::Matrix3d::kIdentity);
        EXPECT_EQ(a.worldToOcs(), ge::Matrix3d::kIdentity);
    }
}

} // namespace
