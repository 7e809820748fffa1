/*
 * Pins down how unbounded 3D lines behave when made from two points or from a point and a
 * direction. Two small helpers build the lines, and single tests check construction, closest
 * point, distance and parallelism. Membership and colinearity run from tables whose rows carry
 * their own tolerance and expected answer. Bad input is expected to yield a line object that
 * reports itself invalid and answers no to both questions.
 */
#include "ge/Line3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using ge::Line3d;
using ge::Point3d;
using ge::Tol;
using ge::Vector3d;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Compares coordinate by coordinate, so eps bounds each component and not the distance between the
// points.
void expectNear(const Point3d& a, const Point3d& b, double eps = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The tolerance decides when the two points count as one: points 0.0005 apart give an invalid line
// under Tol(0.001, 0.001).
Line3d through(const Point3d& a, const Point3d& b, const Tol& tol = Tol()) { return Line3d(a, b, tol); }
Line3d along(const Point3d& a, const Vector3d& d) { return Line3d(a, d); }

TEST(Line3d, DefaultIsTheXAxis)
{
    const Line3d l;
    EXPECT_TRUE(l.isValid());
    EXPECT_EQ(l.pointOnLine(), Point3d(0, 0, 0));
    EXPECT_EQ(l.direction(), Vector3d(1, 0, 0));
}

TEST(Line3d, ConstructionNormalisesTheDirection)
{
    const Line3d a = through({1, 1, 1}, {1, 1, 4});
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(a.pointOnLine(), Point3d(1, 1, 1));
    EXPECT_EQ(a.direction(), Vector3d(0, 0, 1));
    // This direction has length 5 and becomes (0.6, 0.8, 0), which doubles cannot hold exactly,
    // hence a small margin instead of equality.
    const Line3d b = along({0, 0, 0}, {3, 4, 0});
    EXPECT_NEAR(b.direction().x, 0.6, 1e-15);
    EXPECT_NEAR(b.direction().y, 0.8, 1e-15);
}

TEST(Line3d, BadInputMakesAnInvalidLine)
{
    const std::vector<Line3d> bad = {
        along({0, 0, 0}, {0, 0, 0}),       along({0, 0, 0}, {kNaN, 1, 0}),   along({0, 0, 0}, {kInf, 0, 0}),
        along({kNaN, 0, 0}, {1, 0, 0}),    through({2, 2, 2}, {2, 2, 2}),    through({0, 0, 0}, {1e-11, 0, 0}),
        through({0, 0, 0}, {0.0005, 0, 0}, Tol(0.001, 0.001)),               through({0, 0, 0}, {kInf, 0, 0}),
    };
    // An invalid line has a zero direction and matches nothing, not even its own base point or
    // itself. The refusal must hold on either side of the call.
    for (const Line3d& l : bad) {
        EXPECT_FALSE(l.isValid());
        EXPECT_EQ(l.direction(), Vector3d(0, 0, 0));
        EXPECT_FALSE(l.isOn(l.pointOnLine()));
        EXPECT_FALSE(l.isColinearTo(l));
        EXPECT_FALSE(l.isColinearTo(Line3d()));
        EXPECT_FALSE(Line3d().isColinearTo(l));
    }
    // A line from two coincident points answers that point as closest point.
    EXPECT_EQ(through({2, 2, 2}, {2, 2, 2}).closestPointTo({5, 5, 5}), Point3d(2, 2, 2));
}

// The name becomes part of the generated test's name, so it must be unique within the table and
// made of letters and digits.
struct OnCase {
    std::string name;
    Line3d line;
    Point3d p;
    Tol tol;
    bool on;
};

std::vector<OnCase> onCases()
{
    // The two points fix the line but do not bound it, so (5, 5, 0) and (-3, -3, 0) are on it. The
    // point (1, 0, 0) is about 0.707 away.
    const Line3d diag = through({0, 0, 0}, {1, 1, 0});
    return {
        {"onSegment", diag, {0.5, 0.5, 0}, Tol(), true},
        {"beyondEnd", diag, {5, 5, 0}, Tol(), true},
        {"behindStart", diag, {-3, -3, 0}, Tol(), true},
        {"withinPointTol", diag, {5, 5, 1e-11}, Tol(), true},
        {"offLine", diag, {5, 5, 1e-3}, Tol(), false},
        {"withinCoarseTol", diag, {5, 5, 1e-3}, Tol(0.01, 0.01), true},
        {"acrossLine", diag, {1, 0, 0}, Tol(), false},
        {"nanPoint", diag, {kNaN, 0, 0}, Tol(), false},
        {"infinitePoint", diag, {kInf, kInf, 0}, Tol(), false},
    };
}

class Line3dOn : public ::testing::TestWithParam<OnCase> {};

TEST_P(Line3dOn, IsOn)
{
    const OnCase& c = GetParam();
    EXPECT_EQ(c.line.isOn(c.p, c.tol), c.on);
}

INSTANTIATE_TEST_SUITE_P(Cases, Line3dOn, ::testing::ValuesIn(onCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Line3d, ClosestPointAndDistance)
{
    const Line3d x = along({0, 0, 0}, {2, 0, 0});
    expectNear(x.closestPointTo({3, 4, 5}), {3, 0, 0});
    EXPECT_NEAR(x.distanceTo({3, 4, 5}), std::sqrt(41.0), 1e-12);
    // The offset from (1, 1, 0) to (2, 0, 0) is (1, -1, 0), at right angles to the line. The foot
    // is therefore the base point, at a distance of sqrt(2).
    const Line3d d = along({1, 1, 0}, {1, 1, 0});
    expectNear(d.closestPointTo({2, 0, 0}), {1, 1, 0});
    EXPECT_NEAR(d.distanceTo({2, 0, 0}), std::sqrt(2.0), 1e-12);
    expectNear(d.closestPointTo({-4, -4, 0}), {-4, -4, 0});
}

struct ColinearCase {
    std::string name;
    Line3d a, b;
    Tol tol;
    bool colinear;
};

std::vector<ColinearCase> colinearCases()
{
    // Rows vary direction and offset separately. Reversing the direction changes nothing, while a
    // slope of 1e-4 fails by default and passes under 0.001, although such lines drift apart
    // without limit.
    const Line3d x = through({0, 0, 0}, {1, 0, 0});
    const Tol coarse(0.001, 0.001);
    return {
        {"sameLine", x, x, Tol(), true},
        {"otherPoints", x, through({5, 0, 0}, {9, 0, 0}), Tol(), true},
        {"reversed", x, through({9, 0, 0}, {-2, 0, 0}), Tol(), true},
        {"parallelOffset", x, through({0, 1e-3, 0}, {1, 1e-3, 0}), Tol(), false},
        {"parallelOffsetCoarse", x, through({0, 0.0005, 0}, {1, 0.0005, 0}), coarse, true},
        {"crossing", x, through({0, 0, 0}, {0, 1, 0}), Tol(), false},
        {"skew", x, through({0, 1, 0}, {0, 1, 1}), Tol(), false},
        {"smallAngle", x, along({0, 0, 0}, {1, 1e-4, 0}), Tol(), false},
        {"smallAngleCoarse", x, along({0, 0, 0}, {1, 1e-4, 0}), coarse, true},
    };
}

class Line3dColinear : public ::testing::TestWithParam<ColinearCase> {};

TEST_P(Line3dColinear, IsColinearTo)
{
    const ColinearCase& c = GetParam();
    EXPECT_EQ(c.a.isColinearTo(c.b, c.tol), c.colinear);
    // The relation must be symmetric, so each row is asked in both orders with the same tolerance.
    EXPECT_EQ(c.b.isColinearTo(c.a, c.tol), c.colinear);
}

INSTANTIATE_TEST_SUITE_P(Cases, Line3dColinear, ::testing::ValuesIn(colinearCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Line3d, ParallelLinesAreNotColinearUnlessTheyCoincide)
{
    // The directions are +z and -z, which still counts as parallel; the gap of 3 along x is what
    // rules out colinearity.
    const Line3d a = through({0, 0, 0}, {0, 0, 1});
    const Line3d b = through({3, 0, 0}, {3, 0, -1});
    EXPECT_TRUE(a.isParallelTo(b));
    EXPECT_FALSE(a.isColinearTo(b));
}

} // namespace
