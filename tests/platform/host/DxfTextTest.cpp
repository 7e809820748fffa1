#include "host/DxfText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

TEST(DxfText, EveryCodePageRoundTripsItsBytes)
{
    // Expected characters: Python's codecs of the same code pages.
    struct Case { const char* codepage; std::string bytes; std::wstring text; };
    const std::vector<Case> cases = {
        {"ANSI_932", "\x90\x7D\x96\xCA", L"図面"},
        {"ANSI_936", "\xCD\xBC\xB2\xE3", L"图层"},
        {"ANSI_949", "\xB5\xB5\xB8\xE9", L"도면"},
        {"ANSI_950", "\xB9\xCF\xBC\x68", L"圖層"},
        {"UTF-8", "\xE5\x9B\xB3x", L"図x"},
        {"ANSI_1252", "A\x81\x8D\x8F\x90\x9D\xE9", L"A\u0081\u008D\u008F\u0090\u009D\u00E9"},
        {"ANSI_1251", "\x98\xC4", L"\u0098Д"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeDxfText(c.bytes, c.codepage, false), c.text) << c.codepage;
        EXPECT_EQ(encodeDxfText(c.text, false, c.codepage), c.bytes) << c.codepage;
    }
    // Bytes that do not decode are kept as they are.
    for (const auto& [codepage, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"ANSI_932", "a\x81"}, {"ANSI_936", "\xFF\xFF" "b"}, {"UTF-8", "\xC3(\xFF"}, {"UTF-8", "\xED\xA0\x80"}}) {
        const std::wstring text = decodeDxfText(bytes, codepage, false);
        EXPECT_EQ(encodeDxfText(text, false, codepage), bytes) << codepage;
    }
    EXPECT_EQ(encodeDxfText(decodeDxfText("\xC3(", "", true), true), "\xC3(");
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
