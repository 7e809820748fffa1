/*
 * Derives tolerances from curve lengths and checks the results against values worked out by hand.
 * Lengths and settings first become a trimmed maximum and an average through
 * collectCurveLengthsFromLengths, and computeTolerancesFromLengths turns such lengths into the
 * shared fuzz and division variables, of which m_MainFuzz is the base. deriveTolerances runs on a
 * curve list instead and takes its settings from m_CurrentSettings. Because the results land in
 * shared variables, the fixture spoils them before a test, and a test that swaps m_CurrentSettings
 * puts it back.
 */
#include "engine/Tolerances.h"

#include "EngineTestSupport.h"
#include "services/SettingsData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

CSettingsData automaticSettings()
{
    CSettingsData s;
    s.m_tol_mode = CSettingsData::TolModeAutomatic;
    return s;
}

CSettingsData customSettings(double value)
{
    CSettingsData s;
    s.m_tol_mode = CSettingsData::TolModeCustom;
    s.m_custom_tol_value = value;
    return s;
}

// 1, 2, ..., n in a shuffled order, so the statistics must sort first.
std::vector<double> shuffledLengths(int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 1.0);
    std::mt19937 rng(42);
    // The fixed seed gives the same order on each run, so a failure can be repeated.
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// Fixture for the tests that read the shared tolerance variables. The value 123.0 matches no
// result expected below, so a variable that the derivation skips shows up as a failed comparison.
class TolerancesTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so the 123.0 values written after it are what the test body
        // starts from.
        EngineTest::SetUp();
        // Stale values of an earlier run, so that every value must be rewritten.
        m_MainFuzz = m_SubFuzz = m_ElementalFuzz = m_DivCurveLength = 123.0;
        m_DivPolygonLength = m_ArcMergeFuzz = m_GridMargin = 123.0;
    }
};

} // namespace

// One row of the statistics table: count is n for the lengths 1..n, the other two are the expected
// results.
struct StatsCase {
    int count;
    double maxLength;
    double averageLength;
};

class CurveLengthStatsTest : public ::testing::TestWithParam<StatsCase> {};

// From 200 lengths on, the maximum is trimmed: the s longest are skipped and the k below them
// averaged. For n = 200 that drops 200 and gives (196 + 197 + 198 + 199) / 4 = 197.5. The average
// uses the middle third once n passes 100, so a few extreme lengths at either end do not move it.
TEST_P(CurveLengthStatsTest, TrimmedMaximumAndMiddleThirdAverage)
{
    const StatsCase c = GetParam();
    CurveLengthStats stats;
    // A failed call stops the test here, since the statistics would then hold nothing worth
    // comparing.
    ASSERT_EQ(collectCurveLengthsFromLengths(shuffledLengths(c.count), automaticSettings(), stats), ResultOk);
    EXPECT_DOUBLE_EQ(stats.MaxLength, c.maxLength);
    EXPECT_DOUBLE_EQ(stats.AverageLength, c.averageLength);
}

// Lengths are 1..n, so L[i] = i + 1.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, CurveLengthStatsTest,
    ::testing::Values(
        // n < 200: the longest; n <= 100: the mean of all.
        StatsCase{1, 1.0, 1.0}, StatsCase{100, 100.0, 50.5},
        // n = 101: the mean of L[33..65] = 34..66.
        StatsCase{101, 101.0, 50.0},
        // n = 199: the longest; m = 66: mean of L[66..131] = 67..132.
        StatsCase{199, 199.0, 99.5},
        // n = 200: s = 1, k = 4: mean of L[195..198] = 196..199; m = 66: 67..132.
        StatsCase{200, 197.5, 99.5},
        // n = 1000: s = 5, k = 20: L[975..994] = 976..995; m = 333: 334..666.
        StatsCase{1000, 985.5, 500.0}));

TEST(CurveLengths, NoUsableLengthFails)
{
    // The braces fill AverageLength first and MaxLength second. Both must survive the two failing
    // calls, which shows that a failure leaves the caller's record as it was.
    CurveLengthStats stats{7.0, 8.0};
    EXPECT_EQ(collectCurveLengthsFromLengths({}, automaticSettings(), stats), ResultFailed);
    EXPECT_EQ(collectCurveLengthsFromLengths({0.0, -1.0, kNaN, kInf, -kInf}, automaticSettings(), stats),
              ResultFailed);
    EXPECT_EQ(stats.AverageLength, 7.0);
    EXPECT_EQ(stats.MaxLength, 8.0);
}

// NaN, infinity, zero and negative lengths are dropped before the statistics, which leaves 2 and
// 4: the maximum is 4 and the mean 3.
TEST(CurveLengths, NonFiniteLengthsTakeNoPart)
{
    CurveLengthStats stats;
    ASSERT_EQ(collectCurveLengthsFromLengths({kNaN, 2.0, kInf, 4.0, -3.0, 0.0}, automaticSettings(), stats), ResultOk);
    EXPECT_DOUBLE_EQ(stats.MaxLength, 4.0);
    EXPECT_DOUBLE_EQ(stats.AverageLength, 3.0);
}

// In custom mode a length must be strictly above m_ElementalFuzz to count. With the limit at 1e-5
// both 1e-6 and 1e-5 itself go, leaving the mean of 2 and 4. Automatic mode keeps the four
// lengths.
TEST(CurveLengths, CustomModeDropsLengthsNotAboveElementalFuzz)
{
    // The filter reads this shared variable, so it has to be set before the first call.
    m_ElementalFuzz = 1e-5;
    const std::vector<double> lengths{1e-6, 1e-5, 2.0, 4.0};
    CurveLengthStats custom, automatic;
    ASSERT_EQ(collectCurveLengthsFromLengths(lengths, customSettings(0.01), custom), ResultOk);
    EXPECT_DOUBLE_EQ(custom.AverageLength, 3.0);
    EXPECT_DOUBLE_EQ(custom.MaxLength, 4.0);
    ASSERT_EQ(collectCurveLengthsFromLengths(lengths, automaticSettings(), automatic), ResultOk);
    EXPECT_DOUBLE_EQ(automatic.AverageLength, (1e-6 + 1e-5 + 2.0 + 4.0) / 4.0);
}

TEST_F(TolerancesTest, OneCurveOfLength100Automatic)
{
    ToleranceResult result;
    EXPECT_EQ(computeTolerancesFromLengths(result, {100.0}, automaticSettings()), ResultOk);
    // The absolute fuzz A is 1/1800 of the length, here about 0.0556. The other values follow from
    // it: a tenth for m_SubFuzz, 7 x A and 14 x A for the division length and the grid margin.
    const double a = 100.0 / 1800.0;
    EXPECT_DOUBLE_EQ(result.MaxLength, 100.0);
    EXPECT_DOUBLE_EQ(result.AverageLength, 100.0);
    EXPECT_DOUBLE_EQ(m_MainFuzz, a);
    EXPECT_DOUBLE_EQ(m_SubFuzz, a / 10.0);
    EXPECT_DOUBLE_EQ(m_ElementalFuzz, 1e-5);
    // A is above 0.015 here, so the arc merge fuzz stops at that cap.
    EXPECT_DOUBLE_EQ(m_ArcMergeFuzz, 0.015);
    EXPECT_DOUBLE_EQ(m_DivCurveLength, 7.0 * a);
    EXPECT_DOUBLE_EQ(m_GridMargin, 14.0 * a);
    // The polygon division length follows the curve length and not A: 100 / 200 = 0.5.
    EXPECT_DOUBLE_EQ(m_DivPolygonLength, 0.5);
    EXPECT_DOUBLE_EQ(m_ElementalTol.equalPoint(), 1e-5);
    EXPECT_DOUBLE_EQ(m_ElementalTol.equalVector(), 1e-5);
}

TEST_F(TolerancesTest, CustomValueMuchSmallerThanAbsoluteFuzzDividesByIt)
{
    // One curve of length 18: A = 18 / 1800 = 0.01; A / 0.001 = 10 > 7.
    ToleranceResult result;
    // The fixture left m_ElementalFuzz at 123.0, and custom mode drops lengths not above that
    // fuzz. The length 18 therefore counts only because the derivation resets the fuzz before it
    // filters.
    EXPECT_EQ(computeTolerancesFromLengths(result, {18.0}, customSettings(0.001)), ResultOk);
    EXPECT_DOUBLE_EQ(m_MainFuzz, 0.001);
    EXPECT_NEAR(m_DivCurveLength, 0.01, 1e-15);
    // The arc merge fuzz follows A = 0.01 even though the custom value is ten times smaller.
    EXPECT_NEAR(m_ArcMergeFuzz, 0.01, 1e-15);
    EXPECT_DOUBLE_EQ(m_SubFuzz, 0.0001);
    EXPECT_DOUBLE_EQ(m_DivPolygonLength, 18.0 / 200.0);
    // A / 0.002 = 5 is not above 7: the division length stays 7 x A.
    EXPECT_EQ(computeTolerancesFromLengths(result, {18.0}, customSettings(0.002)), ResultOk);
    EXPECT_NEAR(m_DivCurveLength, 0.07, 1e-15);
}

// Neither length is above the elemental fuzz of 1e-5, so none is usable. Custom mode still
// succeeds, with the custom value in place of A: 6 x 0.02 = 0.12, 7 x 0.02 = 0.14, and an arc
// merge fuzz capped at 0.015 because 0.02 is above it.
TEST_F(TolerancesTest, CustomModeWithOnlyTinyCurvesUsesTheCustomValue)
{
    ToleranceResult result;
    result.MaxLength = 5.0;
    result.AverageLength = 6.0;
    EXPECT_EQ(computeTolerancesFromLengths(result, {1e-5, 5e-6}, customSettings(0.02)), ResultOk);
    EXPECT_DOUBLE_EQ(m_MainFuzz, 0.02);
    EXPECT_DOUBLE_EQ(m_SubFuzz, 0.002);
    EXPECT_DOUBLE_EQ(m_DivPolygonLength, 0.12);
    EXPECT_DOUBLE_EQ(m_DivCurveLength, 0.14);
    EXPECT_DOUBLE_EQ(m_ArcMergeFuzz, 0.015);
    // The record's lengths are not written without lengths.
    EXPECT_EQ(result.MaxLength, 5.0);
    EXPECT_EQ(result.AverageLength, 6.0);
}

// The call reports failure, yet it still writes a full set of usable values, built on a main fuzz
// of 0.01: a tenth of it, then 7, 6 and 14 times it.
TEST_F(TolerancesTest, AutomaticModeWithoutCurvesFallsBackAndFails)
{
    ToleranceResult result;
    EXPECT_EQ(computeTolerancesFromLengths(result, {}, automaticSettings()), ResultFailed);
    EXPECT_DOUBLE_EQ(m_MainFuzz, 0.01);
    EXPECT_DOUBLE_EQ(m_SubFuzz, 0.001);
    EXPECT_DOUBLE_EQ(m_ElementalFuzz, 1e-5);
    EXPECT_DOUBLE_EQ(m_DivCurveLength, 0.07);
    EXPECT_DOUBLE_EQ(m_DivPolygonLength, 0.06);
    EXPECT_DOUBLE_EQ(m_ArcMergeFuzz, 0.01);
    EXPECT_DOUBLE_EQ(m_GridMargin, 0.14);
}

TEST_F(TolerancesTest, SmallSubFuzzLowersElementalFuzz)
{
    // One curve of length 0.1: A = 0.1 / 1800, m_SubFuzz = A / 10 < 1e-5.
    ToleranceResult result;
    EXPECT_EQ(computeTolerancesFromLengths(result, {0.1}, automaticSettings()), ResultOk);
    const double a = 0.1 / 1800.0;
    EXPECT_DOUBLE_EQ(m_SubFuzz, a / 10.0);
    // m_SubFuzz is about 5.6e-6, below the default 1e-5, so the elemental fuzz becomes a tenth of
    // it, about 5.6e-7, and stays finer than the sub fuzz.
    EXPECT_DOUBLE_EQ(m_ElementalFuzz, a / 100.0);
    EXPECT_DOUBLE_EQ(m_ElementalTol.equalPoint(), a / 100.0);
    EXPECT_DOUBLE_EQ(m_ArcMergeFuzz, a);
}

TEST_F(TolerancesTest, ElementalFuzzIsLoweredOnlyWhenItIsAboveTheSubFuzz)
{
    // One curve of length 0.9: A = 5e-4, m_SubFuzz = 5e-5. The elemental
    // fuzz 1e-5 is not above it and stays, although m_SubFuzz / 10 = 5e-6
    // would be smaller.
    ToleranceResult result;
    EXPECT_EQ(computeTolerancesFromLengths(result, {0.9}, automaticSettings()), ResultOk);
    EXPECT_DOUBLE_EQ(m_SubFuzz, 5e-5);
    EXPECT_DOUBLE_EQ(m_ElementalFuzz, 1e-5);
    // Length 0.018: A = 1e-5, m_SubFuzz = 1e-6 < 1e-5, lowered to 1e-7.
    EXPECT_EQ(computeTolerancesFromLengths(result, {0.018}, automaticSettings()), ResultOk);
    EXPECT_DOUBLE_EQ(m_ElementalFuzz, 1e-7);
}

// Settings that would give zero, negative or non-finite tolerances.
struct UnsoundSettingsCase {
    // gtest builds the test name from this, so it may hold only letters, digits and underscores.
    const char* name;
    // A plain integer, so that a row can hold a mode number that is neither automatic nor custom.
    std::int32_t mode;
    double customValue;
    double expectedMainFuzz; // with one curve of length 180 (A = 0.1)
};

// TolerancesTest supplies the fixture and its 123.0 values; WithParamInterface adds the parameter
// without bringing in a second test base class.
class UnsoundSettingsTest : public TolerancesTest, public ::testing::WithParamInterface<UnsoundSettingsCase> {};

TEST_P(UnsoundSettingsTest, TolerancesStayPositiveAndFinite)
{
    const UnsoundSettingsCase c = GetParam();
    CSettingsData s;
    s.m_tol_mode = c.mode;
    s.m_custom_tol_value = c.customValue;
    ToleranceResult result;
    // Unsound settings are replaced and not reported, so the call still returns ResultOk.
    EXPECT_EQ(computeTolerancesFromLengths(result, {180.0}, s), ResultOk);
    EXPECT_NEAR(m_MainFuzz, c.expectedMainFuzz, 1e-15);
    for (double v : {m_MainFuzz, m_SubFuzz, m_ElementalFuzz, m_DivCurveLength, m_DivPolygonLength, m_ArcMergeFuzz,
                     m_GridMargin}) {
        EXPECT_TRUE(std::isfinite(v) && v > 0.0) << v;
    }
}

// Mode 1 is custom. A non-finite custom value switches to automatic, where A = 180 / 1800 = 0.1,
// while zero, negative and tiny values are raised to 0.0001. Modes 5 and 0 count as automatic, so
// their custom value 0.5 has no effect.
INSTANTIATE_TEST_SUITE_P(
    Faults, UnsoundSettingsTest,
    ::testing::Values(UnsoundSettingsCase{"NaNCustomIsAutomatic", 1, kNaN, 0.1},
                      UnsoundSettingsCase{"InfiniteCustomIsAutomatic", 1, kInf, 0.1},
                      UnsoundSettingsCase{"ZeroCustomRaised", 1, 0.0, 0.0001},
                      UnsoundSettingsCase{"NegativeCustomRaised", 1, -5.0, 0.0001},
                      UnsoundSettingsCase{"TinyCustomRaised", 1, 1e-9, 0.0001},
                      UnsoundSettingsCase{"UnknownModeIsAutomatic", 5, 0.5, 0.1},
                      UnsoundSettingsCase{"ZeroModeIsAutomatic", 0, 0.5, 0.1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TolerancesTest, UnknownModeWithoutCurvesFallsBackLikeAutomatic)
{
    CSettingsData s;
    s.m_tol_mode = 3;
    ToleranceResult result;
    EXPECT_EQ(computeTolerancesFromLengths(result, {}, s), ResultFailed);
    EXPECT_DOUBLE_EQ(m_MainFuzz, 0.01);
}

TEST_F(TolerancesTest, ElementalFuzzIsResetAtEveryDerivation)
{
    ToleranceResult result;
    ASSERT_EQ(computeTolerancesFromLengths(result, {0.1}, automaticSettings()), ResultOk);
    // The first run must really have lowered the fuzz, or the check after the second run would
    // prove nothing. A value kept from the short curve would otherwise carry over, because the
    // derivation lowers it but has no step that raises it.
    ASSERT_LT(m_ElementalFuzz, 1e-5);
    ASSERT_EQ(computeTolerancesFromLengths(result, {100.0}, automaticSettings()), ResultOk);
    EXPECT_DOUBLE_EQ(m_ElementalFuzz, 1e-5);
}

TEST_F(TolerancesTest, DeriveReadsTheGlobalSettingsAndSetsTheFineTolerance)
{
    // A value far from 1e-8 shows that the call below writes the fine tolerance itself.
    m_FineTol = ge::Tol(1.0, 1.0);
    // Moving the pointer out both keeps the installed record and leaves m_CurrentSettings null for
    // the first call.
    auto saved = std::move(m_CurrentSettings);
    // No record installed: the defaults (automatic) apply; no curves: failed.
    ToleranceResult result;
    deriveTolerances(result, SourceCurveList{});
    EXPECT_EQ(getToleranceStatus(result), static_cast<std::uint32_t>(ResultFailed));
    EXPECT_DOUBLE_EQ(m_FineTol.equalPoint(), 1e-8);
    EXPECT_DOUBLE_EQ(m_FineTol.equalVector(), 1e-8);
    EXPECT_DOUBLE_EQ(m_MainFuzz, 0.01);

    // Custom mode needs no curve lengths, so the same empty list now gives ResultOk.
    m_CurrentSettings = std::make_unique<CSettingsData>(customSettings(0.25));
    deriveTolerances(result, SourceCurveList{});
    EXPECT_EQ(getToleranceStatus(result), static_cast<std::uint32_t>(ResultOk));
    EXPECT_DOUBLE_EQ(m_MainFuzz, 0.25);
    // The record goes back, so that later tests find the settings they started with.
    m_CurrentSettings = std::move(saved);
}
