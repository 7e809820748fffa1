#pragma once
// Keyword lists as prompts take them: "local1 local2 _ global1 global2", or a
// plain "kw1 kw2" whose global names are the local ones. A typed answer matches
// a keyword when it is a case-insensitive prefix of it that holds at least all
// its capital letters ("se", "SET" and "settings" match "SEttings"; "s" does
// not); a keyword without capitals must be typed in full. An answer with a
// leading underscore is matched against the global names only.
//
// Letter case is folded as the host folds names (Names.h), so Russian
// keywords abbreviate and compare like Latin ones.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A letter with a lower-case form of its own.
bool isCapitalLetter(wchar_t c);

class KeywordList {
public:
    KeywordList() = default;

    // Parses a list; nullopt when it is malformed: more than one "_" separator,
    // or global names that do not pair up one-to-one with the local names.
    // An empty text gives an empty list.
    static std::optional<KeywordList> parse(std::wstring_view text);

    bool empty() const { return m_local.empty(); }
    const std::vector<std::wstring>& localNames() const { return m_local; }
    const std::vector<std::wstring>& globalNames() const { return m_global; }

    // The global name of the keyword the answer selects, or nullopt. Answers are
    // compared after leading and trailing blanks are dropped; an empty answer never
    // matches. When an answer abbreviates two keywords, the first in the list wins.
    std::optional<std::wstring> match(std::wstring_view answer) const;

private:
    std::vector<std::wstring> m_local;
    std::vector<std::wstring> m_global;
};

// Does `answer` (already trimmed) select `keyword` under the abbreviation rule?
bool abbreviates(std::wstring_view answer, std::wstring_view keyword);

} // namespace host
