/*
 * Checks the DXF text helpers: numbers parsed and formatted without the locale, text decoded and
 * encoded by code page or as UTF-8, and group codes sorted into value kinds. parseDxfDouble
 * returns whether the text is a number and stores it through its second argument; formatDxfDouble
 * must give text that it reads back to the same double.
 */
#include "host/DxfText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace host::detail;

TEST(DxfText, NumbersAreParsedWithoutTheLocale)
{
    struct Case { const char* text; bool ok; double value; };
    for (const Case& c : {Case{"1.5", true, 1.5}, Case{"  -2.25  ", true, -2.25}, Case{"+3", true, 3},
                          Case{"1e3", true, 1000}, Case{"1,5", false, 0}, Case{"abc", false, 0}, Case{"", false, 0},
                          Case{"1e-999", true, 0.0}}) {
        // Starts at a value no case expects, so a success that stores nothing is noticed.
        double v = -1;
        EXPECT_EQ(parseDxfDouble(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v;
    ASSERT_TRUE(parseDxfDouble("nan", v));
    EXPECT_TRUE(std::isnan(v));
    ASSERT_TRUE(parseDxfDouble("-1e999", v));
    EXPECT_TRUE(std::isinf(v) && v < 0);
    ASSERT_TRUE(parseDxfDouble("inf", v));
    EXPECT_TRUE(std::isinf(v) && v > 0);
}

TEST(DxfText, DoublesReadBackExactly)
{
    for (double d : {0.1, 1.0 / 3.0, -123456.789, 1e-300, 6.283185307179586, 0.0}) {
        double back;
        ASSERT_TRUE(parseDxfDouble(formatDxfDouble(d), back));
        EXPECT_EQ(back, d);
    }
    EXPECT_EQ(formatDxfDouble(2.0), "2.0");
}

TEST(DxfText, CodePagesAndEscapes)
{
    // Byte C4 is Д in code page 1251 but Ä in 1252. Since 1252 has no Д, encoding for it falls
    // back to the \U+0414 escape.
    EXPECT_EQ(decodeDxfText("\xC4\xE2\xE5\xF0\xE8", "ANSI_1251", false), L"Двери");
    EXPECT_EQ(decodeDxfText("\\U+0414x", "ANSI_1252", false), L"Дx");
    EXPECT_EQ(decodeDxfText("\xC4", "ANSI_1252", false), L"Ä");
    EXPECT_EQ(encodeDxfText(L"Дx", false, "ANSI_1252"), "\\U+0414x");
    EXPECT_EQ(encodeDxfText(L"Дx", false, "ANSI_1251"), "\xC4x");
    EXPECT_EQ(encodeDxfText(L"Дx", true), "\xD0\x94x");
    EXPECT_EQ(dxfVersionNumber("AC1015"), 1015);
}

TEST(DxfText, GroupCodeKinds)
{
    EXPECT_EQ(dxfValueKind(10), DxfValueKind::Double);
    EXPECT_EQ(dxfValueKind(70), DxfValueKind::Integer);
    EXPECT_EQ(dxfValueKind(330), DxfValueKind::Handle);
    EXPECT_EQ(dxfValueKind(8), DxfValueKind::String);
    EXPECT_EQ(dxfValueKind(1040), DxfValueKind::Double);
}
