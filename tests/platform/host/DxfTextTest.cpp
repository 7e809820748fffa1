#include "host/DxfText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace host::detail;

TEST(DxfText, NumbersAreParsedWithoutTheLocale)
{
    // Only finite values of the double range are numbers; one too small to hold is zero.
    const std::string huge = "1" + std::string(400, '0');
    struct Case { std::string text; bool ok; double value; };
    for (const Case& c : {Case{"1.5", true, 1.5}, Case{"  -2.25  ", true, -2.25}, Case{"+3", true, 3},
                          Case{"1e3", true, 1000}, Case{".5", true, 0.5}, Case{"1,5", false, 0}, Case{"abc", false, 0},
                          Case{"", false, 0}, Case{"1e-999", true, 0.0}, Case{huge, false, 0}, Case{"1e400", false, 0},
                          Case{"-1e999", false, 0}, Case{"nan", false, 0}, Case{"inf", false, 0},
                          Case{"-inf", false, 0}, Case{"+-1", false, 0}, Case{"1e", false, 0}}) {
        double v = -1;
        EXPECT_EQ(parseDxfDouble(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 1;
    ASSERT_TRUE(parseDxfDouble("-1e-999", v));
    EXPECT_TRUE(v == 0.0 && std::signbit(v));
}

TEST(DxfText, IntegersFitTheRangeOfTheirGroupCode)
{
    struct Case { int code; long long value; bool in; };
    for (const Case& c : {Case{62, -32768, true}, Case{62, 32768, false}, Case{62, INT64_MIN, false},
                          Case{70, 40000, false}, Case{90, 2147483647, true}, Case{90, 2147483648LL, false},
                          Case{160, INT64_MIN, true}, Case{280, -40000, false}, Case{370, 100000, false},
                          Case{420, 16777215, true}, Case{1071, -2147483649LL, false}, Case{1070, 32767, true}})
        EXPECT_EQ(dxfIntegerInRange(c.code, c.value), c.in) << c.code << " " << c.value;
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
    for (int unknown : {-1, 104, 150, 200, 250, 500, 1072})
        EXPECT_EQ(dxfValueKind(unknown), DxfValueKind::Unknown) << unknown;
}
