#pragma once
// Name comparison as the host does it: without regard to letter case, for
// Latin, Latin-1, Greek and Cyrillic letters alike; and UTF-8 conversion.
#include <string>
#include <string_view>

namespace host {

// Lower-case form of one character (letters of the scripts above; others unchanged).
wchar_t foldCase(wchar_t c);
bool namesEqual(std::wstring_view a, std::wstring_view b);
std::wstring foldName(std::wstring_view s);

// UTF-8 conversions; invalid bytes become U+FFFD.
std::wstring fromUtf8(std::string_view s);
std::string toUtf8(std::wstring_view s);

} // namespace host
