/*
 * Folds case by fixed code point ranges, independent of the C locale, and converts between UTF-8
 * and wide strings. namesEqual() and foldName() both rely on foldCase(), so two names are equal
 * exactly when their folded forms are identical.
 */
#include "host/Names.h"

namespace host {

wchar_t foldCase(wchar_t c)
{
    const unsigned u = static_cast<unsigned>(c);
    if (u < 0x80) return (u >= 'A' && u <= 'Z') ? static_cast<wchar_t>(u + 32) : c;
    // 0xD7 is the multiplication sign; without the exclusion it would fold to 0xF7, the division
    // sign.
    if ((u >= 0xC0 && u <= 0xDE && u != 0xD7)) return static_cast<wchar_t>(u + 32); // Latin-1
    if (u >= 0x100 && u <= 0x17F && (u & 1) == 0 && u != 0x130 && u != 0x138) return static_cast<wchar_t>(u + 1);
    // 0x3A2 is unassigned; adding 32 would give 0x3C2, the final sigma.
    if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return static_cast<wchar_t>(u + 32);  // Greek
    if (u >= 0x410 && u <= 0x42F) return static_cast<wchar_t>(u + 32);                // Cyrillic А-Я
    // These capitals lie 80 below their small letters: 0x401 becomes 0x451.
    if (u >= 0x400 && u <= 0x40F) return static_cast<wchar_t>(u + 80);                 // Ѐ-Џ (Ё, Ї, Ў ...)
    if (((u >= 0x460 && u <= 0x481) || (u >= 0x48A && u <= 0x4BF) || (u >= 0x4D0 && u <= 0x52F)) && (u & 1) == 0)
        return static_cast<wchar_t>(u + 1);
    // In this range the capital is the odd one of each pair: 0x4C1 becomes 0x4C2.
    if (u >= 0x4C1 && u <= 0x4CE && (u & 1) == 1) return static_cast<wchar_t>(u + 1);
    return c;
}

bool namesEqual(std::wstring_view a, std::wstring_view b)
{
    // Folding maps one character to one character, so names of different lengths can never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

std::wstring foldName(std::wstring_view s)
{
    std::wstring r(s);
    for (auto& c : r) c = foldCase(c);
    return r;
}

std::wstring fromUtf8(std::string_view s)
{
    std::wstring out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        unsigned cp = 0;
        int extra = 0;
        if (c < 0x80) { cp = c; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(L'\xFFFD'); ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
            // Each continuation byte adds six bits: D0 96 starts as 0x10 and becomes 0x400 | 0x16
            // = 0x416.
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        // A broken sequence costs only its lead byte: E2 41 gives U+FFFD and then "A", because
        // reading resumes at the next byte.
        if (!ok) { out.push_back(L'\xFFFD'); ++i; continue; }
        out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return out;
}

std::string toUtf8(std::wstring_view s)
{
    std::string out;
    out.reserve(s.size());
    for (wchar_t wc : s) {
        unsigned cp = static_cast<unsigned>(wc);
        // Values beyond the Unicode range become U+FFFD, so the four-byte branch never receives
        // more than 21 bits.
        if (cp > 0x10FFFF) cp = 0xFFFD;
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            // The reverse of the decoding: 0x416 splits into 0x10 and 0x16, giving D0 96.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace host
