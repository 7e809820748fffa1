/*
 * Converts wide strings to and from UTF-8 and UTF-16 and compares them without regard to case.
 * Each wchar_t is treated as one whole code point, so it must be 32 bits wide to hold characters
 * above U+FFFF. Both encoders test values with isScalar and substitute ReplacementCharacter, while
 * the decoders replace malformed input and carry on.
 */
#include "win/Text.h"

namespace win {

namespace {
bool isScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

void appendUtf8(std::string& out, char32_t c)
{
    if (!isScalar(c)) c = ReplacementCharacter;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte holds the top bits and each following byte six more: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
} // namespace

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) appendUtf8(out, static_cast<char32_t>(w));
    return out;
}

std::wstring fromUtf8(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out += static_cast<wchar_t>(b0);
            ++i;
            continue;
        }
        int len = 0;
        char32_t c = 0;
        char32_t min = 0;
        // C0 and C1 could only start overlong forms, and F5 upward would exceed U+10FFFF. Those
        // bytes, like a stray continuation byte, leave len at 0. min is the smallest value that
        // needs this length.
        if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; c = b0 & 0x1F; min = 0x80; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; c = b0 & 0x0F; min = 0x800; }
        else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; c = b0 & 0x07; min = 0x10000; }
        if (len == 0) {
            out += static_cast<wchar_t>(ReplacementCharacter);
            ++i;
            continue;
        }
        // A sequence cut short or broken by a non-continuation byte yields one
        // replacement character and resumes at the offending byte.
        int k = 1;
        for (; k < len && i + k < n; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) break;
            c = (c << 6) | (b & 0x3F);
        }
        // Rejects cut, overlong and surrogate sequences. E0 80 80 is complete but decodes to 0,
        // below 0x800, so its three bytes give one replacement; E2 82 41 stops at k = 2, and 41 is
        // then read as A.
        if (k < len || c < min || !isScalar(c)) {
            out += static_cast<wchar_t>(ReplacementCharacter);
            i += static_cast<std::size_t>(k);
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

std::u16string toUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        if (!isScalar(c)) c = ReplacementCharacter;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // The remaining 20 bits split into two halves of ten: U+1F600 leaves 0xF600, giving
            // D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::wstring fromUtf16(std::u16string_view units)
{
    std::wstring out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        // A high surrogate consumes the next unit only if that is a low one; D800 0041 therefore
        // gives a replacement followed by A.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += static_cast<wchar_t>(ReplacementCharacter);
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

wchar_t foldCase(wchar_t c)
{
    if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
    // 0xD7 is the multiplication sign; adding 32 would make it equal to the division sign, 0xF7.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<wchar_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F) return static_cast<wchar_t>(c + 32);
    // These Cyrillic capitals lie 80 below their small forms, not 32: U+0401 folds to U+0451.
    if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 80);
    return c;
}

bool equalsNoCase(std::wstring_view a, std::wstring_view b)
{
    // Folding maps one character to one character, so strings of different length cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

} // namespace win
