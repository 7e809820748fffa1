#include "engine/Predicates.h"

#include "ExactGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

int sign(Orientation o) { return static_cast<int>(o); }

// The cross product as a plain floating evaluation would take it.
int naiveSign(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c)
{
    const double det = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return det > 0 ? 1 : det < 0 ? -1 : 0;
}

// Points one ulp apart around (0.5, 0.5), against the line through (12, 12)
// and (24, 24): the floating cross product answers wrong signs on many of
// them, with collinear points among them.
TEST(PredicatesTest, OrientationNearTheLineThroughTwelveAndTwentyFourIsExact)
{
    const ge::Point2d q(12, 12), r(24, 24);
    const double ulp = std::nextafter(0.5, 1.0) - 0.5;
    int naiveWrong = 0, collinear = 0;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            const ge::Point2d p(0.5 + i * ulp, 0.5 + j * ulp);
            const int expected = exact::orientationSign(p, q, r);
            ASSERT_EQ(sign(orientation(p, q, r)), expected) << i << ", " << j;
            ASSERT_EQ(sign(orientation(q, r, p)), expected) << i << ", " << j;
            ASSERT_EQ(sign(orientation(r, q, p)), -expected) << i << ", " << j;
            ASSERT_EQ(sign(orientationExact(p, q, r)), expected) << i << ", " << j;
            if (naiveSign(p, q, r) != expected) ++naiveWrong;
            if (expected == 0) ++collinear;
        }
    // The grid is one where rounding decides: otherwise the test would prove nothing.
    EXPECT_GT(naiveWrong, 0);
    EXPECT_GT(collinear, 0);
}

TEST(PredicatesTest, OrientationOfRandomNearlyCollinearTriplesFarFromTheOrigin)
{
    std::mt19937_64 rng(20261229);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> steps(-4, 4);
    int naiveWrong = 0;
    for (double offset : {0.0, 1e3, 1e6, 1e9}) {
        for (int n = 0; n < 4000; ++n) {
            const ge::Point2d a(offset + unit(rng) * 100, offset + unit(rng) * 100);
            const ge::Point2d b(offset + unit(rng) * 100, offset + unit(rng) * 100);
            // A point on the segment as rounded, moved a few ulps.
            const double t = (unit(rng) + 1.0) / 2.0;
            double x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
            for (int k = steps(rng); k != 0; k += k > 0 ? -1 : 1) x = std::nextafter(x, k > 0 ? INFINITY : -INFINITY);
            for (int k = steps(rng); k != 0; k += k > 0 ? -1 : 1) y = std::nextafter(y, k > 0 ? INFINITY : -INFINITY);
            const ge::Point2d c(x, y);
            const int expected = exact::orientationSign(a, b, c);
            ASSERT_EQ(sign(orientation(a, b, c)), expected) << offset << " #" << n;
            ASSERT_EQ(sign(orientation(c, a, b)), expected) << offset << " #" << n;
            if (naiveSign(a, b, c) != expected) ++naiveWrong;
        }
    }
    EXPECT_GT(naiveWrong, 0);
}

struct OrientationCase {
    ge::Point2d a, b, c;
    int expected;
};

TEST(PredicatesTest, PlainOrientations)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<OrientationCase> cases = {
        {{0, 0}, {1, 0}, {0, 1}, 1},
        {{0, 0}, {0, 1}, {1, 0}, -1},
        {{0, 0}, {1, 1}, {0.1, 0.1}, 0},   // exactly on the diagonal
        {{0, 0}, {1, 1}, {3, 3}, 0},       // beyond the segment, still collinear
        {{0, 0}, {0, 0}, {5, 7}, 0},       // a repeated point
        {{0, 0}, {1e150, 1e150}, {1e150, std::nextafter(1e150, inf)}, 1},
        {{0, 0}, {1, 0}, {nan, 1}, 0},     // not finite: no side
        {{0, 0}, {inf, 0}, {0, 1}, 0},
    };
    for (const OrientationCase& c : cases) {
        EXPECT_EQ(sign(orientation(c.a, c.b, c.c)), c.expected) << c.c.x << ", " << c.c.y;
        EXPECT_EQ(sign(orientationExact(c.a, c.b, c.c)), c.expected) << c.c.x << ", " << c.c.y;
    }
}

} // namespace
