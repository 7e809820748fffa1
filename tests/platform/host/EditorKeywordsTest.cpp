#include "host/EditorKeywords.h"

#include <gtest/gtest.h>

namespace {

struct AbbreviationCase {
    const wchar_t* keyword;
    const wchar_t* answer;
    bool matches;
};

class Abbreviation : public testing::TestWithParam<AbbreviationCase> {};

TEST_P(Abbreviation, FollowsTheCapitalLettersRule)
{
    const auto& c = GetParam();
    EXPECT_EQ(host::abbreviates(c.answer, c.keyword), c.matches) << "keyword " << testing::PrintToString(std::wstring(c.keyword))
                                                                 << " answer " << testing::PrintToString(std::wstring(c.answer));
}

INSTANTIATE_TEST_SUITE_P(Keywords, Abbreviation, testing::Values(
    AbbreviationCase{L"SEttings", L"SE", true},
    AbbreviationCase{L"SEttings", L"se", true},
    AbbreviationCase{L"SEttings", L"Set", true},
    AbbreviationCase{L"SEttings", L"settings", true},
    AbbreviationCase{L"SEttings", L"SETTINGS", true},
    AbbreviationCase{L"SEttings", L"S", false},           // fewer letters than its capitals
    AbbreviationCase{L"SEttings", L"settingsx", false},   // longer than the keyword
    AbbreviationCase{L"SEttings", L"sx", false},
    AbbreviationCase{L"SEttings", L"", false},
    AbbreviationCase{L"ABout", L"ab", true},
    AbbreviationCase{L"ABout", L"a", false},
    AbbreviationCase{L"eXit", L"ex", true},               // capitals inside the word count up to the last one
    AbbreviationCase{L"eXit", L"x", false},               // an abbreviation is still a prefix
    AbbreviationCase{L"eXit", L"e", false},
    AbbreviationCase{L"default", L"def", false},          // no capitals: the whole word
    AbbreviationCase{L"default", L"DEFAULT", true},
    AbbreviationCase{L"ALL", L"al", false},
    AbbreviationCase{L"ALL", L"all", true},
    AbbreviationCase{L"\u0418\u041C\u043F\u043E\u0440\u0442", L"\u0438\u043C", true},    // ИМпорт / им
    AbbreviationCase{L"\u0418\u041C\u043F\u043E\u0440\u0442", L"\u0438", false},         // ИМпорт / и
    AbbreviationCase{L"\u0418\u041C\u043F\u043E\u0440\u0442", L"\u0418\u041C\u041F\u041E\u0420\u0422", true}));

TEST(KeywordList, MapsLocalAnswersToGlobalNames)
{
    // A Russian local list over the English global names: the answer is the global name.
    const auto list = host::KeywordList::parse(L"\u041D\u0410\u0441\u0442\u0440\u043E\u0439\u043A\u0438 \u041E\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0435 _ SEttings ABout");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->localNames().size(), 2u);
    EXPECT_EQ(list->match(L"\u043D\u0430"), std::optional<std::wstring>(L"SEttings")); // на
    EXPECT_EQ(list->match(L"\u041E\u041F"), std::optional<std::wstring>(L"ABout"));    // ОП
    // Local names do not accept the global spelling without the underscore.
    EXPECT_EQ(list->match(L"se"), std::nullopt);
    // An underscore asks for the global names, abbreviated by the same rule.
    EXPECT_EQ(list->match(L"_se"), std::optional<std::wstring>(L"SEttings"));
    EXPECT_EQ(list->match(L"_ABOUT"), std::optional<std::wstring>(L"ABout"));
    EXPECT_EQ(list->match(L"_a"), std::nullopt);
    EXPECT_EQ(list->match(L"  \u043D\u0430  "), std::optional<std::wstring>(L"SEttings"));
    EXPECT_EQ(list->match(L""), std::nullopt);
}

TEST(KeywordList, WithoutSeparatorGlobalNamesAreTheLocalOnes)
{
    const auto list = host::KeywordList::parse(L"IMport  EXport");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->globalNames(), list->localNames());
    EXPECT_EQ(list->match(L"ex"), std::optional<std::wstring>(L"EXport"));
    EXPECT_EQ(list->match(L"_im"), std::optional<std::wstring>(L"IMport"));
}

TEST(KeywordList, MalformedListsAreRefused)
{
    EXPECT_FALSE(host::KeywordList::parse(L"A B _ C"));       // two locals, one global
    EXPECT_FALSE(host::KeywordList::parse(L"A _ B _ C"));     // two separators
    EXPECT_FALSE(host::KeywordList::parse(L"_ A"));
    const auto empty = host::KeywordList::parse(L"");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(empty->match(L"x"), std::nullopt);
}

TEST(KeywordList, FirstKeywordWinsWhenAnAnswerFitsTwo)
{
    const auto list = host::KeywordList::parse(L"Line LAyer");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->match(L"l"), std::optional<std::wstring>(L"Line"));
    EXPECT_EQ(list->match(L"la"), std::optional<std::wstring>(L"LAyer"));
}

} // namespace
