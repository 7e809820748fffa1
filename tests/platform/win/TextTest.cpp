/*
 * Checks conversion between UTF-8, UTF-16 and wide strings, and comparison without regard to case.
 * Malformed input does not make a conversion fail: the broken part becomes U+FFFD and decoding
 * goes on after it.
 */
#include "win/Text.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::wstring text;
};

class FromUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(FromUtf8, DecodesOrReplaces) { EXPECT_EQ(win::fromUtf8(GetParam().bytes), GetParam().text); }

// A sequence cut short gives one U+FFFD, and the ASCII byte that broke it is kept. A well-formed
// pattern for a surrogate or for a value beyond Unicode also gives one, while the overlong C0 AF
// gives one for each byte. The literal before "b" is split because \x80b would be read as a single
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromUtf8,
    testing::Values(Utf8Case{"Ascii", "Kestrava", L"Kestrava"},
                    Utf8Case{"Cyrillic", "\xD0\x9A\xD0\xB0", L"\u041A\u0430"},
                    Utf8Case{"ThreeBytes", "\xE2\x82\xAC", L"\u20AC"},
                    Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", L"\U0001F600"},
                    Utf8Case{"LoneContinuation", "a\x80" "b", L"a\uFFFDb"},
                    Utf8Case{"CutAtEnd", "a\xD0", L"a\uFFFD"},
                    Utf8Case{"BrokenByAscii", "\xE2\x82" "a", L"\uFFFDa"},
                    Utf8Case{"Overlong", "\xC0\xAF", L"\uFFFD\uFFFD"},
                    Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", L"\uFFFD"},
                    Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", L"\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, EncodesEveryPlane)
{
    EXPECT_EQ(win::toUtf8(L"A\u0416\u20AC\U0001F600"), "A\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A surrogate code point held in a wide string is no character.
    EXPECT_EQ(win::toUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf16, PairsOutsideTheBasicPlane)
{
    // 0x1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give 0xD83D and its lower ten bits
    // 0x200 give 0xDE00.
    EXPECT_EQ(win::toUtf16(L"a\U0001F600"), (std::u16string{u'a', 0xD83D, 0xDE00}));
    EXPECT_EQ(win::fromUtf16(std::u16string{u'a', 0xD83D, 0xDE00}), L"a\U0001F600");
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacement)
{
    EXPECT_EQ(win::fromUtf16(std::u16string{0xD83D, u'x'}), L"\uFFFDx");
    // In the wrong order the two halves do not form a pair, so each is replaced by itself.
    EXPECT_EQ(win::fromUtf16(std::u16string{0xDE00, 0xD83D}), L"\uFFFD\uFFFD");
    EXPECT_EQ(win::fromUtf16(std::u16string{u'x', 0xD83D}), L"x\uFFFD");
}

TEST(CaseFolding, LatinAndCyrillic)
{
    EXPECT_TRUE(win::equalsNoCase(L"IMport", L"import"));
    EXPECT_TRUE(win::equalsNoCase(L"\u0418\u041C\u043F\u043E\u0440\u0442", L"\u0438\u043C\u043F\u043E\u0440\u0442"));
    // This pair lies 0x50 apart, unlike the basic Cyrillic letters at 0x20, so it needs its own
    // rule.
    EXPECT_TRUE(win::equalsNoCase(L"\u0401", L"\u0451")); // Ё, ё
    EXPECT_FALSE(win::equalsNoCase(L"IMport", L"EXport"));
    EXPECT_FALSE(win::equalsNoCase(L"IMport", L"IMpor"));
    EXPECT_FALSE(win::equalsNoCase(L"\u00D7", L"\u00F7")); // multiplication and division signs are not a pair
}

} // namespace
