/*
 * Checks ge::Scale3d::isProportional against a table of scales, each with its own tolerance and
 * expected answer. cases() builds the table and googletest runs the single test body once per row.
 */
#include "ge/Scale3d.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using ge::Scale3d;
using ge::Tol;

struct ProportionalCase {
    // Becomes part of the googletest name, so it must be unique and hold only letters, digits or
    // underscores.
    std::string name;
    Scale3d s;
    Tol tol;
    bool proportional;
};

std::vector<ProportionalCase> cases()
{
    // NaN equals nothing, itself included, and inf - inf is NaN, so three alike factors of either
    // kind must still be refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {"unit", Scale3d(), Tol(), true},
        {"uniform", Scale3d(2.5), Tol(), true},
        {"uniformNegative", Scale3d(-2, -2, -2), Tol(), true},
        {"withinTol", Scale3d(1, 1, 1 + 1e-11), Tol(), true},
        {"zOff", Scale3d(1, 1, 1.001), Tol(), false},
        {"yOff", Scale3d(3, 2, 3), Tol(), false},
        {"zOffCoarse", Scale3d(1, 1, 1.001), Tol(0.01, 0.01), true},
        {"mirroredX", Scale3d(-1, 1, 1), Tol(), false},
        {"nan", Scale3d(nan, nan, nan), Tol(), false},
        {"infinite", Scale3d(inf, inf, inf), Tol(), false},
    };
}

class Scale3dProportional : public ::testing::TestWithParam<ProportionalCase> {};

TEST_P(Scale3dProportional, IsProportional)
{
    EXPECT_EQ(GetParam().s.isProportional(GetParam().tol), GetParam().proportional);
}

INSTANTIATE_TEST_SUITE_P(Cases, Scale3dProportional, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
