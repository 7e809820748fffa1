#pragma once
// Text conversions between the wide strings of the plug-in (UTF-32 on Linux)
// and the byte encodings of files and streams. Invalid input never fails:
// an ill-formed sequence, an unpaired surrogate or a value beyond U+10FFFF
// becomes U+FFFD, so a damaged file still reads as text.
#include <string>
#include <string_view>

namespace win {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view bytes);

// UTF-16 code units; characters outside the Basic Multilingual Plane become surrogate pairs.
std::u16string toUtf16(std::wstring_view text);
std::wstring fromUtf16(std::u16string_view units);

// Case folding for comparisons "without regard to case": ASCII, Latin-1 and
// Cyrillic letters, independent of the process locale.
wchar_t foldCase(wchar_t c);
bool equalsNoCase(std::wstring_view a, std::wstring_view b);

} // namespace win
