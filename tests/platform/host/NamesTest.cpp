/*
 * Checks name comparison without case in several scripts and the conversion between wide strings
 * and UTF-8, including bytes that are not valid UTF-8.
 */
#include "host/Names.h"

#include <gtest/gtest.h>

using namespace host;

TEST(Names, CompareWithoutCaseInEveryScript)
{
    struct Case { const wchar_t* a; const wchar_t* b; bool equal; };
    for (const Case& c : {Case{L"Layer", L"LAYER", true}, Case{L"Ёлка", L"ЁЛКА", true}, Case{L"ёлка", L"Ёлка", true},
                          Case{L"Їжак", L"їжак", true}, Case{L"Straße", L"STRASSE", false}, Case{L"Éte", L"éTE", true},
                          Case{L"Слой1", L"Слой2", false}, Case{L"", L"", true}, Case{L"a", L"ab", false}}) {
        EXPECT_EQ(namesEqual(c.a, c.b), c.equal) << toUtf8(c.a) << " / " << toUtf8(c.b);
    }
}

TEST(Names, Utf8RoundTripAndInvalidBytes)
{
    const std::wstring s = L"Стены-€-\U0001F600";
    EXPECT_EQ(fromUtf8(toUtf8(s)), s);
    EXPECT_EQ(toUtf8(L"Д"), "\xD0\x94");
    // The literal is split because b is a hex digit and would otherwise become part of the \xFF
    // escape.
    EXPECT_EQ(fromUtf8("a\xFF" "b"), L"a\xFFFD" L"b");
    EXPECT_EQ(fromUtf8("\xD0"), L"\xFFFD"); // cut short
}
