#include "win/Font.h"

#include <gtest/gtest.h>

// DejaVu Sans: 2048 units to the em, Windows ascent 1901 and descent 483
// (read from the file's OS/2 table outside the layer).

TEST(Font, PointsAtNinetySixDpi)
{
    EXPECT_EQ(win::heightForPoints(10), -13);
    EXPECT_EQ(win::heightForPoints(8), -11);
    EXPECT_EQ(win::heightForPoints(9), -12);
}

TEST(Font, HeightKeepsTheMeaningOfItsSign)
{
    struct Case {
        int height, ascent, descent, internalLeading;
    };
    // Negative: the em; 13 * 1901 / 2048 = 12.07, 13 * 483 / 2048 = 3.07.
    // Positive: the cell; 15 * 1901 / 2384 = 11.96; the em 15 * 2048 / 2384 = 12.89.
    // 0: the default character height of 13.
    for (const Case c : {Case{-13, 12, 3, 2}, Case{15, 12, 3, 2}, Case{0, 12, 3, 2}, Case{-20, 19, 5, 4}, Case{24, 19, 5, 3}}) {
        SCOPED_TRACE(c.height);
        const auto font = win::createFont({c.height, win::FwNormal, false, L""});
        const auto dc = win::createCompatibleDC(win::DcHandle::None);
        win::selectFont(dc, font);
        const auto m = win::getTextMetrics(dc);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->ascent, c.ascent);
        EXPECT_EQ(m->descent, c.descent);
        EXPECT_EQ(m->height, c.ascent + c.descent);
        EXPECT_EQ(m->internalLeading, c.internalLeading);
        win::deleteDC(dc);
        EXPECT_TRUE(win::deleteFont(font));
    }
}

TEST(Font, BoldFromWeightSixHundred)
{
    const auto light = win::createFont({-13, 599, false, L""});
    const auto bold = win::createFont({-13, 600, false, L""});
    const auto bolder = win::createFont({-13, win::FwBold, false, L""});
    const std::wstring text = L"Settings and more";
    EXPECT_LT(win::measureText(light, text)->cx, win::measureText(bold, text)->cx);
    EXPECT_EQ(win::measureText(bold, text)->cx, win::measureText(bolder, text)->cx);
    EXPECT_EQ(win::measureText(light, L"")->cx, 0);
    for (auto f : {light, bold, bolder}) EXPECT_TRUE(win::deleteFont(f));
    EXPECT_FALSE(win::measureText(light, text).has_value());
    EXPECT_EQ(win::createFont({-13, -1, false, L""}), win::FontHandle::None);
}

TEST(Font, DialogBaseUnitsAndConversion)
{
    const auto font = win::createFont({win::heightForPoints(8), win::FwNormal, false, L"MS Shell Dlg"});
    const auto units = win::dialogBaseUnits(font);
    ASSERT_TRUE(units.has_value());
    // The 52 letters' advances one by one add up to the run's (no kerning in the run).
    int sum = 0;
    for (wchar_t c = L'A'; c <= L'Z'; ++c) sum += win::measureText(font, std::wstring(1, c))->cx;
    for (wchar_t c = L'a'; c <= L'z'; ++c) sum += win::measureText(font, std::wstring(1, c))->cx;
    EXPECT_EQ(units->cx, (sum / 26 + 1) / 2);
    EXPECT_EQ(units->cy, 10 + 3); // ascent 11 * 1901 / 2048 = 10.21, descent 11 * 483 / 2048 = 2.59, rounded
    EXPECT_TRUE(win::deleteFont(font));

    // x * cx / 4 and y * cy / 8, to the nearest pixel, halves away from zero:
    // 10.5 → 11, 11.375 → 11, 85.5 → 86, 34.125 → 34; 1.75 → 2, 1.875 → 2; -4.5 → -5.
    EXPECT_EQ(win::dialogUnitsToPixels({7, 7, 57, 21}, {6, 13}), (win::Rect{11, 11, 86, 34}));
    EXPECT_EQ(win::dialogUnitsToPixels({0, 0, 1, 1}, {7, 15}), (win::Rect{0, 0, 2, 2}));
    EXPECT_EQ(win::dialogUnitsToPixels({-3, 0, 4, 8}, {6, 13}), (win::Rect{-5, 0, 6, 13}));
    EXPECT_EQ(win::dialogUnitsToPixels({1, 1, 2, 3}, {5, 12}), (win::Rect{1, 2, 3, 5})); // 1.25, 1.5, 2.5, 4.5
}
