/*
 * Turns a prompt's keyword text into local and global names and resolves a typed answer to a
 * global name. Parsing cuts the text at blanks into two vectors kept parallel by index, so a hit
 * among the local names leads straight to its global partner. Both kinds of lookup share one
 * abbreviation test.
 */
#include "host/EditorKeywords.h"

#include "host/Names.h"

namespace host {

namespace {

std::wstring_view trim(std::wstring_view s)
{
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::wstring> splitBlanks(std::wstring_view s)
{
    std::vector<std::wstring> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != L' ' && s[j] != L'\t') ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

} // namespace

bool isCapitalLetter(wchar_t c)
{
    return foldCase(c) != c;
}

bool abbreviates(std::wstring_view answer, std::wstring_view keyword)
{
    if (answer.empty() || answer.size() > keyword.size()) return false;
    // The shortest accepted answer runs up to the last capital; without capitals
    // the whole keyword is needed.
    size_t minimum = keyword.size();
    // Scanning from the end finds the last capital: "polyLine" has it at index 4, so the minimum
    // is 5 and "polyl" passes while "poly" fails.
    for (size_t i = keyword.size(); i-- > 0;) {
        if (isCapitalLetter(keyword[i])) { minimum = i + 1; break; }
    }
    if (answer.size() < minimum) return false;
    return namesEqual(answer, keyword.substr(0, answer.size()));
}

std::optional<KeywordList> KeywordList::parse(std::wstring_view text)
{
    KeywordList list;
    bool seenSeparator = false;
    for (auto& word : splitBlanks(text)) {
        // Only a lone underscore separates the halves; a word such as "_Add" is kept whole,
        // underscore included.
        if (word == L"_") {
            if (seenSeparator) return std::nullopt;
            seenSeparator = true;
            continue;
        }
        (seenSeparator ? list.m_global : list.m_local).push_back(std::move(word));
    }
    if (!seenSeparator) list.m_global = list.m_local;
    // Equal sizes are what let match() use a position in m_local as an index into m_global.
    if (list.m_global.size() != list.m_local.size()) return std::nullopt;
    return list;
}

std::optional<std::wstring> KeywordList::match(std::wstring_view answer) const
{
    answer = trim(answer);
    if (answer.empty()) return std::nullopt;
    if (answer.front() == L'_') {
        // An answer of just "_" becomes empty here, which abbreviates() refuses, so it selects
        // nothing.
        answer.remove_prefix(1);
        for (const auto& g : m_global)
            if (abbreviates(answer, g)) return g;
        return std::nullopt;
    }
    for (size_t i = 0; i < m_local.size(); ++i)
        if (abbreviates(answer, m_local[i])) return m_global[i];
    return std::nullopt;
}

} // namespace host
