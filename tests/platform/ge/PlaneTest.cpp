/*
 * Tests ge::Plane: building it from a point and normal or from three points, its coordinate
 * system, distances, tolerant comparisons, transformations, and the projection of points onto it.
 * Tables drive the three-point, distance and projection tests, and single tests hold the rest. A
 * thread through them is how failure shows: an invalid plane has a zero normal and answers false
 * or NaN, a failed transformation leaves the plane as it was, and a failed projection returns the
 * point it was given.
 */
#include "ge/Plane.h"

#include "ge/Matrix3d.h"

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
using ge::Tol;
using ge::Vector3d;

constexpr double kPi = std::numbers::pi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Compares coordinate by coordinate, so eps bounds each difference and not the distance between
// the points. A NaN coordinate fails, because its difference is not within any bound.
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

TEST(Plane, XYPlaneAndDefault)
{
    for (const Plane& p : {Plane::kXYPlane, Plane()}) {
        EXPECT_TRUE(p.isValid());
        EXPECT_EQ(p.pointOnPlane(), Point3d(0, 0, 0));
        EXPECT_EQ(p.normal(), Vector3d(0, 0, 1));
        Point3d o;
        Vector3d u, v;
        EXPECT_TRUE(p.getCoordSystem(o, u, v));
        EXPECT_EQ(u, Vector3d::kXAxis);
        EXPECT_EQ(v, Vector3d::kYAxis);
    }
}

TEST(Plane, FromPointAndNormal)
{
    const Plane p({1, 2, 3}, {0, 0, 5});
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.pointOnPlane(), Point3d(1, 2, 3));
    // The normal is stored at unit length, whatever length was passed in.
    expectNear(p.normal(), {0, 0, 1});
    const double r3 = std::sqrt(3.0);
    expectNear(Plane({0, 0, 0}, {-2, 2, -2}).normal(), {-1 / r3, 1 / r3, -1 / r3});
    // A normal whose length overflows is still a direction.
    const Plane huge({0, 0, 0}, {1e300, 1e300, 1e300});
    EXPECT_TRUE(huge.isValid());
    // The square of 1e300 exceeds the largest double, about 1.8e308, although the length itself,
    // about 1.7e300, would fit. A length taken from plain squares would be infinite and the
    // direction lost.
    expectNear(huge.normal(), {1 / r3, 1 / r3, 1 / r3});
}

// The name becomes the test name unchanged, so it may hold only letters, digits and underscores.
struct ThreePointCase {
    std::string name;
    Point3d p1, p2, p3;
    Tol tol;
    bool valid;
    Vector3d normal; // when valid
};

// The expected normal follows the right-hand rule, (p2 - p1) x (p3 - p1). For verticalPlane that
// is (0, 3, 0) x (0, 0, 4) = (12, 0, 0), hence +X, and swapping two points turns it round, as the
// first two rows show.
std::vector<ThreePointCase> threePointCases()
{
    const Tol def;
    // The coarse rows bracket this tolerance of 0.001: a point 0.0005 off the line counts as
    // collinear, one 0.002 off does not. With the default tolerance the same holds between 1e-11
    // and 1e-6.
    const Tol coarse(0.001, 0.001);
    const double r3 = std::sqrt(3.0);
    return {
        {"counterClockwiseUp", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, def, true, {0, 0, 1}},
        {"clockwiseDown", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, def, true, {0, 0, -1}},
        {"axisPoints", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, def, true, {1 / r3, 1 / r3, 1 / r3}},
        {"verticalPlane", {2, 0, 0}, {2, 3, 0}, {2, 0, 4}, def, true, {1, 0, 0}},
        {"slightlyOffLine", {0, 0, 0}, {10, 0, 0}, {5, 1e-6, 0}, def, true, {0, 0, 1}},
        {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, def, false, {}},
        {"collinearMiddleFirst", {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, def, false, {}},
        {"allCoincident", {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, def, false, {}},
        {"twoCoincident", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, def, false, {}},
        {"withinPointTolOfLine", {0, 0, 0}, {10, 0, 0}, {5, 1e-11, 0}, def, false, {}},
        // p2 lies almost on the long side p1-p3: collinear though the angle at p1 is not tiny relative to p1-p2.
        {"shortSideNearLongLine", {0, 0, 0}, {1, 0, 0}, {1000, 1e-11, 0}, def, false, {}},
        {"coarseTolCollinear", {0, 0, 0}, {10, 0, 0}, {5, 0.0005, 0}, coarse, false, {}},
        {"coarseTolPlane", {0, 0, 0}, {10, 0, 0}, {5, 0.002, 0}, coarse, true, {0, 0, 1}},
        {"nanPoint", {0, 0, 0}, {1, 0, 0}, {kNaN, 1, 0}, def, false, {}},
        {"infinitePoint", {kInf, 0, 0}, {1, 0, 0}, {0, 1, 0}, def, false, {}},
    };
}

class PlaneFromThreePoints : public ::testing::TestWithParam<ThreePointCase> {};

TEST_P(PlaneFromThreePoints, ValidityAndNormal)
{
    const ThreePointCase& c = GetParam();
    const Plane p(c.p1, c.p2, c.p3, c.tol);
    EXPECT_EQ(p.isValid(), c.valid);
    if (c.valid) {
        // The first point is kept exactly as the plane's origin; the other two are only required
        // to lie on the plane within the tolerance.
        EXPECT_EQ(p.pointOnPlane(), c.p1);
        expectNear(p.normal(), c.normal, 1e-9);
        EXPECT_TRUE(p.isOn(c.p2, c.tol));
        EXPECT_TRUE(p.isOn(c.p3, c.tol));
    } else {
        // A zero normal marks the invalid plane, so one that was refused cannot pass for a usable
        // direction.
        EXPECT_EQ(p.normal(), Vector3d(0, 0, 0));
    }
    Plane q;
    // set() has to reach the same verdict as the constructor, here starting from a plane that is
    // valid before the call.
    EXPECT_EQ(q.set(c.p1, c.p2, c.p3, c.tol), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaneFromThreePoints, ::testing::ValuesIn(threePointCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Plane, BadPointOrNormalMakesAnInvalidPlane)
{
    // The second normal is not zero but only 1e-13 long, too short to give a direction. The last
    // plane has a good normal and a NaN origin, which is refused just the same.
    for (const Plane& p : {Plane({0, 0, 0}, {0, 0, 0}), Plane({0, 0, 0}, {0, 0, 1e-13}), Plane({0, 0, 0}, {kNaN, 0, 1}),
                           Plane({0, 0, 0}, {kInf, 0, 0}), Plane({kNaN, 0, 0}, {0, 0, 1})}) {
        EXPECT_FALSE(p.isValid());
        EXPECT_EQ(p.normal(), Vector3d(0, 0, 0));
        // Not even its own origin lies on an invalid plane, and below it is not coplanar with
        // itself. Code that relies on a plane equalling itself must check isValid() first.
        EXPECT_FALSE(p.isOn(p.pointOnPlane()));
        EXPECT_TRUE(std::isnan(p.signedDistanceTo({1, 1, 1})));
        EXPECT_FALSE(p.isCoplanarTo(p));
        EXPECT_FALSE(p.isCoplanarTo(Plane::kXYPlane));
        Point3d o;
        Vector3d u, v;
        EXPECT_FALSE(p.getCoordSystem(o, u, v));
        // Projection has no way to report failure here, so it hands the point back unchanged.
        EXPECT_EQ(Point3d(1, 2, 3).orthoProject(p), Point3d(1, 2, 3));
        Plane moved = p;
        EXPECT_FALSE(moved.transformBy(Matrix3d::translation({1, 0, 0})));
    }
}

TEST(Plane, CoordSystemIsTheArbitraryAxisSystem)
{
    // Normal (0, 0, -1), as DXF's downward extrusion: x axis (-1, 0, 0).
    const Plane down({1, 2, 3}, {0, 0, -4});
    Point3d o;
    Vector3d u, v;
    ASSERT_TRUE(down.getCoordSystem(o, u, v));
    EXPECT_EQ(o, Point3d(1, 2, 3));
    // The normal is close to the Z axis, so the x axis is Y x N = (0, 1, 0) x (0, 0, -1) = (-1, 0,
    // 0), and the y axis is N x X = (0, 1, 0).
    expectNear(u, {-1, 0, 0});
    expectNear(v, {0, 1, 0});

    // The arbitrary axis rule switches from Z x N to Y x N when both x and y of the unit normal
    // are below 1/64. (0.01, 0, -1) falls on the Y side, as 0.01 is less than 0.0156; the others
    // use Z.
    for (const Vector3d& n : {Vector3d(1, 0, 0), Vector3d(0, -1, 0), Vector3d(1, 2, 3), Vector3d(0.01, 0, -1),
                              Vector3d(-5, 0.3, 0.2)}) {
        const Plane p({0, 0, 0}, n);
        ASSERT_TRUE(p.getCoordSystem(o, u, v));
        EXPECT_NEAR(u.length(), 1.0, 1e-12);
        EXPECT_NEAR(v.length(), 1.0, 1e-12);
        EXPECT_NEAR(u.dotProduct(v), 0.0, 1e-12);
        // The order matters: u, v and the normal form a right-handed system.
        expectNear(u.crossProduct(v), p.normal());
        // perpVector() gets the normal at its original length and must still give the same unit x
        // axis.
        expectNear(u, n.perpVector());
    }
}

struct DistanceCase {
    std::string name;
    Plane plane;
    Point3d p;
    double signedDistance;
};

// Distances are positive on the side the normal points to. For tilted, the offset (1, 1, 0) times
// the unit normal (1, 1, 0) / sqrt(2) gives sqrt(2), though the normal passed in was not of unit
// length.
std::vector<DistanceCase> distanceCases()
{
    return {
        {"above", Plane({0, 0, 5}, {0, 0, 1}), {1, 1, 7}, 2},
        {"below", Plane({0, 0, 5}, {0, 0, 1}), {0, 0, 3}, -2},
        {"reversedNormal", Plane({0, 0, 5}, {0, 0, 1}).reverseNormal(), {1, 1, 7}, -2},
        {"tilted", Plane({1, 0, 0}, {1, 1, 0}), {2, 1, 0}, std::sqrt(2.0)},
        {"onPlane", Plane({1, 0, 0}, {1, 1, 0}), {0, 1, 9}, 0},
    };
}

class PlaneDistance : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(PlaneDistance, SignedDistanceAndFoot)
{
    const DistanceCase& c = GetParam();
    EXPECT_NEAR(c.plane.signedDistanceTo(c.p), c.signedDistance, 1e-12);
    EXPECT_NEAR(c.plane.distanceTo(c.p), std::fabs(c.signedDistance), 1e-12);
    const Point3d foot = c.p.orthoProject(c.plane);
    EXPECT_NEAR(c.plane.signedDistanceTo(foot), 0.0, 1e-12);
    // Going back from the foot along the normal by the signed distance must return to the point.
    // This fails if foot and distance disagree in sign, even where each looks plausible alone.
    expectNear(foot + c.plane.normal() * c.signedDistance, c.p);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaneDistance, ::testing::ValuesIn(distanceCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Plane, ReverseNormal)
{
    Plane p({1, 2, 3}, {0, 1, 0});
    // Changes the plane itself; the distance table relies on it also returning the plane, so that
    // it can be chained.
    p.reverseNormal();
    EXPECT_EQ(p.normal(), Vector3d(0, -1, 0));
    EXPECT_EQ(p.pointOnPlane(), Point3d(1, 2, 3));
}

TEST(Plane, IsOnWithTolerance)
{
    const Plane p({0, 0, 5}, {0, 0, 1});
    EXPECT_TRUE(p.isOn({3, 4, 5}));
    // Being far from the origin within the plane does not matter; only the offset of 1e-11 along
    // the normal is measured against the tolerance.
    EXPECT_TRUE(p.isOn({-300, 4000, 5 + 1e-11}));
    EXPECT_FALSE(p.isOn({3, 4, 5.001}));
    EXPECT_TRUE(p.isOn({3, 4, 5.0009}, Tol(0.001, 0.001)));
    EXPECT_FALSE(p.isOn({3, 4, 5.0011}, Tol(0.001, 0.001)));
    EXPECT_FALSE(p.isOn({kNaN, 0, 5}));
    // The infinite coordinate runs along the plane, where the normal's component is 0. Infinity
    // times 0 is NaN, so the point cannot be placed and must not count as lying on it.
    EXPECT_FALSE(p.isOn({kInf, 0, 5}));
}

TEST(Plane, Coplanar)
{
    const Plane p({0, 0, 5}, {0, 0, 1});
    EXPECT_TRUE(p.isCoplanarTo(Plane({7, -3, 5}, {0, 0, -2}))); // other origin, reversed normal
    EXPECT_FALSE(p.isCoplanarTo(Plane({0, 0, 5.001}, {0, 0, 1})));
    EXPECT_TRUE(p.isCoplanarTo(Plane({0, 0, 5.0005}, {0, 0, 1}), Tol(0.001, 0.001)));
    EXPECT_FALSE(p.isCoplanarTo(Plane({0, 0, 5}, {0, 0.01, 1}))); // tilted through the same point
    // The tilt of 0.0001 is within the coarse tolerance for directions, whereas the 0.01 above
    // exceeds the default one. The planes share a point, so the angle alone decides.
    EXPECT_TRUE(p.isCoplanarTo(Plane({0, 0, 5}, {0, 0.0001, 1}), Tol(0.001, 0.001)));
    EXPECT_FALSE(p.isCoplanarTo(Plane({0, 0, 5}, {1, 0, 0})));
}

TEST(Plane, TransformBy)
{
    Plane p = Plane::kXYPlane;
    ASSERT_TRUE(p.transformBy(Matrix3d::translation({1, 2, 3})));
    expectNear(p.pointOnPlane(), {1, 2, 3});
    expectNear(p.normal(), {0, 0, 1});

    p = Plane::kXYPlane;
    ASSERT_TRUE(p.transformBy(Matrix3d::rotation(kPi / 2, Vector3d::kXAxis)));
    // A quarter turn about X carries Y to Z and Z to -Y.
    expectNear(p.normal(), {0, -1, 0});

    // Non-uniform scaling: the plane y + z = 0 holds (1, 0, 0) and (0, 1, -1),
    // which go to (1, 0, 0) and (0, 1, -5); their cross product is (0, 5, 1).
    p = Plane({0, 0, 0}, {0, 1, 1});
    ASSERT_TRUE(p.transformBy(Matrix3d::scaling(Scale3d(1, 1, 5))));
    // Scaling the normal like an ordinary vector would give (0, 1, 5), which is not perpendicular
    // to the scaled plane. The test tells the two apart because the scaling is not uniform.
    expectNear(p.normal(), Vector3d(0, 5, 1) / std::sqrt(26.0));
    EXPECT_TRUE(p.isOn({0, 1, -5}));

    // A mirroring reverses the normal's side: what ran counter-clockwise
    // about +Z runs clockwise after it, so the new normal is -Z.
    p = Plane::kXYPlane;
    ASSERT_TRUE(p.transformBy(Matrix3d::mirroring(Plane({0, 0, 0}, {1, 0, 0}))));
    expectNear(p.normal(), {0, 0, -1});

    // Flattening z keeps the XY plane but folds the YZ plane onto a line.
    p = Plane::kXYPlane;
    EXPECT_TRUE(p.transformBy(Matrix3d::scaling(Scale3d(1, 1, 0))));
    expectNear(p.normal(), {0, 0, 1});
    p = Plane({1, 2, 3}, {1, 0, 0});
    // Of the plane's directions Y and Z, the flattening leaves only Y, so no plane remains. The
    // checks below demand that the old origin and normal survive the refusal.
    EXPECT_FALSE(p.transformBy(Matrix3d::scaling(Scale3d(1, 1, 0))));
    EXPECT_EQ(p.pointOnPlane(), Point3d(1, 2, 3));
    EXPECT_EQ(p.normal(), Vector3d(1, 0, 0));

    Matrix3d nan;
    nan.setEntry(0, 0, kNaN);
    p = Plane::kXYPlane;
    // A single NaN entry makes the transformation fail, again without touching the plane.
    EXPECT_FALSE(p.transformBy(nan));
    EXPECT_EQ(p.normal(), Vector3d(0, 0, 1));
}

struct ProjectCase {
    std::string name;
    Plane plane;
    Point3d p;
    Vector3d dir;
    bool ok;
    Point3d out; // the point itself when !ok
};

// The direction's length and sign play no part: (0, 0, 1) and (0, 0, -5) give the same point. For
// slanted, (1, 2, 3) + t (1, 0, 1) reaches z = 0 at t = -3, which is (-2, 2, 0). For tiltedPlane,
// x + z = 0 is met at t = -2, which is (1, 0, -1).
std::vector<ProjectCase> projectCases()
{
    const Plane xy = Plane::kXYPlane;
    return {
        {"straightDown", xy, {1, 2, 3}, {0, 0, 1}, true, {1, 2, 0}},
        {"againstTheNormal", xy, {1, 2, 3}, {0, 0, -5}, true, {1, 2, 0}},
        {"slanted", xy, {1, 2, 3}, {1, 0, 1}, true, {-2, 2, 0}},
        {"tiltedPlane", Plane({0, 0, 0}, {1, 0, 1}), {1, 0, 1}, {0, 0, 1}, true, {1, 0, -1}},
        {"alreadyOnPlane", xy, {4, 5, 0}, {1, 1, 1}, true, {4, 5, 0}},
        {"parallelToPlane", xy, {1, 2, 3}, {1, 0, 0}, false, {1, 2, 3}},
        {"nearlyParallel", xy, {1, 2, 3}, {1, 0, 1e-14}, false, {1, 2, 3}},
        {"zeroDirection", xy, {1, 2, 3}, {0, 0, 0}, false, {1, 2, 3}},
        {"nanDirection", xy, {1, 2, 3}, {kNaN, 0, 1}, false, {1, 2, 3}},
        {"invalidPlane", Plane({0, 0, 0}, {0, 0, 0}), {1, 2, 3}, {0, 0, 1}, false, {1, 2, 3}},
    };
}

class PlaneProjection : public ::testing::TestWithParam<ProjectCase> {};

TEST_P(PlaneProjection, AlongADirection)
{
    const ProjectCase& c = GetParam();
    // Starts as the opposite of what is expected, so the check fails if project() does not write
    // the flag.
    bool ok = !c.ok;
    const Point3d q = c.p.project(c.plane, c.dir, &ok);
    EXPECT_EQ(ok, c.ok);
    expectNear(q, c.out);
    if (c.ok) {
        EXPECT_TRUE(c.plane.isOn(q));
    }
    expectNear(c.p.project(c.plane, c.dir), c.out); // without a flag
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaneProjection, ::testing::ValuesIn(projectCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Plane, NanPointDoesNotProject)
{
    bool ok = true;
    const Point3d q = Point3d(kNaN, 0, 1).project(Plane::kXYPlane, {0, 0, 1}, &ok);
    EXPECT_FALSE(ok);
    // The point comes back as it was given, NaN included, and the flag carries the failure.
    EXPECT_TRUE(std::isnan(q.x));
}

TEST(Plane, OrthoProject)
{
    expectNear(Point3d(1, 2, 3).orthoProject(Plane({0, 0, 5}, {0, 0, -1})), {1, 2, 5});
    // The plane is x + y = 0. Half of (1, 1, 0) has to be taken off to reach it, which leaves
    // (0.5, -0.5, 0).
    expectNear(Point3d(1, 0, 0).orthoProject(Plane({0, 0, 0}, {1, 1, 0})), {0.5, -0.5, 0});
}

} // namespace
