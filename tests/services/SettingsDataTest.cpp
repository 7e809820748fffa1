/*
 * Pins down the in-memory settings record: its defaults, its comparison with the global record,
 * its copying and its two favourite getters. The global m_CurrentSettings is the shared state;
 * equalsCurrent compares a record with it and falls back to the defaults when it is null. The
 * tests therefore install or omit that global first and then question a separate record. The
 * fixture drops it after each test so that the next one starts without a global record.
 */
#include "services/SettingsData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

class SettingsDataTest : public ::testing::Test {
protected:
    void TearDown() override { m_CurrentSettings.reset(); }
};

TEST_F(SettingsDataTest, DefaultsAreTheDocumentedValues)
{
    const CSettingsData s;
    EXPECT_EQ(s.m_custom_tol_value, 0.001);
    EXPECT_EQ(s.m_polyline_width, 0.1);
    EXPECT_EQ(s.m_color_mode, 1);
    EXPECT_EQ(s.m_layer_mode, 1);
    EXPECT_EQ(s.m_favorite_color_value, 255u);
    EXPECT_EQ(s.m_tol_mode, 10);
    EXPECT_EQ(s.m_island_detection, 0);
    EXPECT_EQ(s.m_combine_wipeout, 1);
    EXPECT_EQ(s.m_optimize_boundary, 1);
    EXPECT_EQ(s.m_output_kind, 2);
    EXPECT_EQ(s.m_favorite_layer_name, L"Kestrava");
    EXPECT_EQ(s.m_spline_mode, 0);
    EXPECT_EQ(s.m_generate_wipeout, 0);
    EXPECT_FALSE(s.m_wrong_version);
}

TEST_F(SettingsDataTest, WithoutGlobalRecordDefaultsCountAsCurrent)
{
    ASSERT_EQ(m_CurrentSettings, nullptr);
    EXPECT_TRUE(CSettingsData().equalsCurrent());
    CSettingsData changed;
    changed.m_polyline_width = 0.5;
    EXPECT_FALSE(changed.equalsCurrent());
}

TEST_F(SettingsDataTest, DefaultRecordEqualsFreshlyInstalledDefaults)
{
    m_CurrentSettings = std::make_unique<CSettingsData>();
    EXPECT_TRUE(CSettingsData().equalsCurrent());
}

// Every stored field takes part in the comparison; m_wrong_version does not.
TEST_F(SettingsDataTest, EachStoredFieldTakesPartInComparison)
{
    // Each entry changes one field away from its default. The colour entry alters just the top
    // byte, which getFavoriteColor ignores, so the comparison has to cover the whole value. The
    // layer name entry differs only in the case of its first letter, so names compare
    // case-sensitively.
    const std::vector<std::pair<const char*, std::function<void(CSettingsData&)>>> changes = {
        {"custom tol", [](CSettingsData& s) { s.m_custom_tol_value = 0.002; }},
        {"width", [](CSettingsData& s) { s.m_polyline_width = 0.0; }},
        {"color mode", [](CSettingsData& s) { s.m_color_mode = 2; }},
        {"layer mode", [](CSettingsData& s) { s.m_layer_mode = 0; }},
        {"color value", [](CSettingsData& s) { s.m_favorite_color_value = 0x01000000u | 255u; }},
        {"tol mode", [](CSettingsData& s) { s.m_tol_mode = 1; }},
        {"island", [](CSettingsData& s) { s.m_island_detection = 1; }},
        {"combine", [](CSettingsData& s) { s.m_combine_wipeout = 0; }},
        {"optimize", [](CSettingsData& s) { s.m_optimize_boundary = 0; }},
        {"output kind", [](CSettingsData& s) { s.m_output_kind = 11; }},
        {"layer name", [](CSettingsData& s) { s.m_favorite_layer_name = L"kestrava"; }},
        {"spline mode", [](CSettingsData& s) { s.m_spline_mode = 1; }},
        {"wipeout", [](CSettingsData& s) { s.m_generate_wipeout = 1; }},
    };
    m_CurrentSettings = std::make_unique<CSettingsData>();
    for (const auto& [name, change] : changes) {
        // A fresh record for each change keeps it to a single difference; otherwise an earlier
        // change could hide a field that is not compared.
        CSettingsData s;
        change(s);
        EXPECT_FALSE(s.equalsCurrent()) << name;
    }
    CSettingsData flagged;
    flagged.m_wrong_version = true;
    EXPECT_TRUE(flagged.equalsCurrent());
}

TEST_F(SettingsDataTest, NotANumberToleranceNeverEqualsEvenItself)
{
    m_CurrentSettings = std::make_unique<CSettingsData>();
    m_CurrentSettings->m_custom_tol_value = std::numeric_limits<double>::quiet_NaN();
    // A record compared with itself must still answer false, which rules out a shortcut on equal
    // addresses. NaN is unequal to everything, itself included.
    EXPECT_FALSE(m_CurrentSettings->equalsCurrent());
    EXPECT_FALSE(CSettingsData(*m_CurrentSettings).equalsCurrent());
}

TEST_F(SettingsDataTest, FavoriteColorAlwaysComesFromGlobalRecord)
{
    CSettingsData other;
    // This value must not show up in the results: the getter is called on this record but reads
    // the global one.
    other.m_favorite_color_value = 0x00102030u;
    // No global record: the default 255 is pure red.
    host::Color c = other.getFavoriteColor();
    EXPECT_TRUE(c.isByColor());
    EXPECT_EQ(c.red(), 255);
    EXPECT_EQ(c.green(), 0);
    EXPECT_EQ(c.blue(), 0);

    m_CurrentSettings = std::make_unique<CSettingsData>();
    // Red sits in the lowest byte: 0xAB332211 gives red 0x11, green 0x22 and blue 0x33.
    m_CurrentSettings->m_favorite_color_value = 0xAB332211u; // top byte is never used
    c = other.getFavoriteColor();
    EXPECT_EQ(c.red(), 0x11);
    EXPECT_EQ(c.green(), 0x22);
    EXPECT_EQ(c.blue(), 0x33);
}

// The copy constructor and assign differ in one point: a copy starts with m_wrong_version false,
// while assign carries the flag over. Replacing one by the other would lose or spread the flag
// without any compile error.
TEST_F(SettingsDataTest, CopyDropsWrongVersionAssignKeepsIt)
{
    CSettingsData failed;
    failed.m_wrong_version = true;
    failed.m_favorite_layer_name = L"Слой";
    failed.m_polyline_width = 2.5;

    const CSettingsData copy(failed);
    EXPECT_FALSE(copy.m_wrong_version);
    EXPECT_EQ(copy.m_favorite_layer_name, L"Слой");
    EXPECT_EQ(copy.m_polyline_width, 2.5);

    CSettingsData target;
    CSettingsData& result = CSettingsData::assign(target, failed);
    EXPECT_EQ(&result, &target);
    EXPECT_TRUE(target.m_wrong_version);
    EXPECT_EQ(target.m_favorite_layer_name, L"Слой");
    EXPECT_EQ(target.m_polyline_width, 2.5);
}

TEST_F(SettingsDataTest, FavoriteLayerNameIsOwnRecordsCopy)
{
    m_CurrentSettings = std::make_unique<CSettingsData>();
    CSettingsData s;
    // The global record still holds the default name, so the expected answer can only come from
    // this record. The favourite colour works the other way round.
    s.m_favorite_layer_name = L"Outlines";
    EXPECT_EQ(s.getFavoriteLayerName(), L"Outlines");
}

} // namespace
