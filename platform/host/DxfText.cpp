#include "host/DxfText.h"

#include "host/Names.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>

namespace host::detail {

namespace {
DxfValueKind kindOf(int code)
{
    if (code < 0 || code > 1071 || (code >= 103 && code <= 104) || (code >= 106 && code <= 109) ||
        (code >= 150 && code <= 159) || (code >= 180 && code <= 209) || (code >= 240 && code <= 269) ||
        (code >= 482 && code <= 998))
        return DxfValueKind::Unknown;
    if (code == 5 || code == 105 || (code >= 320 && code <= 369) || (code >= 390 && code <= 399) ||
        (code >= 480 && code <= 481) || code == 1005)
        return DxfValueKind::Handle;
    if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
        (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059))
        return DxfValueKind::Double;
    if ((code >= 60 && code <= 79) || (code >= 90 && code <= 99) || (code >= 160 && code <= 179) ||
        (code >= 270 && code <= 299) || (code >= 370 && code <= 389) || (code >= 400 && code <= 409) ||
        (code >= 420 && code <= 429) || (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071))
        return DxfValueKind::Integer;
    return DxfValueKind::String;
}
} // namespace

DxfValueKind dxfValueKind(int code)
{
    // A table: every pair of a drawing asks.
    static const auto table = [] {
        std::array<DxfValueKind, 1072> t{};
        for (int c = 0; c < 1072; ++c) t[static_cast<std::size_t>(c)] = kindOf(c);
        return t;
    }();
    return code >= 0 && code < 1072 ? table[static_cast<std::size_t>(code)] : DxfValueKind::Unknown;
}

bool dxfIntegerInRange(int code, long long v)
{
    if ((code >= 90 && code <= 99) || (code >= 420 && code <= 429) || (code >= 440 && code <= 459) || code == 1071)
        return v >= INT32_MIN && v <= INT32_MAX;
    if (code >= 160 && code <= 169) return true;
    return v >= INT16_MIN && v <= INT16_MAX;
}

namespace {
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}
} // namespace

bool parseDxfDouble(std::string_view s, double& v)
{
    s = trim(s);
    // Digits (or the point) must follow the one sign: no second sign, no "nan" or "inf".
    std::size_t lead = 0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    else if (!s.empty() && s.front() == '-') lead = 1;
    if (s.size() <= lead || !(std::isdigit(static_cast<unsigned char>(s[lead])) || s[lead] == '.')) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    double r = 0;
    auto [ptr, ec] = std::from_chars(b, e, r, std::chars_format::general);
    if (ptr != e) return false;
    if (ec == std::errc::result_out_of_range) {
        // Out of range by its magnitude: digits before the point plus the
        // exponent. Beyond the largest double it is no number of ours; below
        // the smallest it is zero.
        const auto epos = s.find_first_of("eE");
        const std::string_view mant = s.substr(lead, epos == std::string_view::npos ? std::string_view::npos : epos - lead);
        long long ex = 0;
        if (epos != std::string_view::npos && !parseDxfInt(s.substr(epos + 1), ex)) return false;
        long long intDigits = 0;
        bool seen = false;
        for (char c : mant) {
            if (c == '.') break;
            if (c != '0') seen = true;
            if (seen) ++intDigits;
        }
        if (intDigits + ex > 0) return false;
        v = lead ? -0.0 : 0.0;
        return true;
    }
    if (ec != std::errc() || !std::isfinite(r)) return false;
    v = r;
    return true;
}

bool parseDxfInt(std::string_view s, long long& v)
{
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && ptr == s.data() + s.size();
}

bool parseDxfHandle(std::string_view s, std::uint64_t& v)
{
    s = trim(s);
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return ec == std::errc() && ptr == s.data() + s.size();
}

std::string formatDxfDouble(double v)
{
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (v == 0.0) return "0.0";
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ptr);
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

std::string formatHandle(std::uint64_t h)
{
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, h, 16);
    std::string s(buf, ptr);
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

namespace {
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
const char16_t kCp1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                              0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

wchar_t byteChar(unsigned char c, bool cyrillic)
{
    if (c < 0x80) return c;
    if (cyrillic) return c >= 0xC0 ? static_cast<wchar_t>(0x0410 + (c - 0xC0)) : static_cast<wchar_t>(kCp1251[c - 0x80]);
    if (c < 0xA0) return static_cast<wchar_t>(kCp1252[c - 0x80]);
    return c;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::wstring decodeDxfText(std::string_view s, std::string_view codepage, bool utf8)
{
    std::wstring out;
    if (utf8) {
        out = fromUtf8(s);
    } else {
        const bool cyr = codepage.find("1251") != std::string_view::npos;
        out.reserve(s.size());
        for (char c : s) out.push_back(byteChar(static_cast<unsigned char>(c), cyr));
    }
    // \U+XXXX escapes.
    std::wstring r;
    r.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == L'\\' && i + 6 < out.size() && (out[i + 1] == L'U' || out[i + 1] == L'u') &&
            out[i + 2] == L'+') {
            int v = 0;
            bool ok = true;
            for (int k = 0; ok && k < 4; ++k) {
                const wchar_t ch = out[i + 3 + k];
                const int d = ch < 128 ? hexDigit(static_cast<char>(ch)) : -1;
                if (d < 0) ok = false;
                else v = v * 16 + d;
            }
            if (ok) {
                r.push_back(static_cast<wchar_t>(v));
                i += 6;
                continue;
            }
        }
        r.push_back(out[i]);
    }
    return r;
}

std::string encodeDxfText(std::wstring_view s, bool utf8, std::string_view codepage)
{
    if (utf8) return toUtf8(s);
    const bool cyr = codepage.find("1251") != std::string_view::npos;
    const bool latin = codepage.find("1252") != std::string_view::npos;
    std::string out;
    for (wchar_t c : s) {
        const unsigned u = static_cast<unsigned>(c);
        int byte = -1;
        if (u >= 0x80 && (cyr || latin))
            for (int b = 0x80; b < 0x100; ++b)
                if (static_cast<unsigned>(byteChar(static_cast<unsigned char>(b), cyr)) == u) { byte = b; break; }
        if (u < 0x80) out.push_back(static_cast<char>(u));
        else if (byte >= 0) out.push_back(static_cast<char>(byte));
        else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\U+%04X", u > 0xFFFF ? 0xFFFDu : u);
            out += buf;
        }
    }
    return out;
}

int dxfVersionNumber(std::string_view v)
{
    long long n = 0;
    if (v.size() > 2 && (v[0] == 'A' || v[0] == 'a') && parseDxfInt(v.substr(2), n)) return static_cast<int>(n);
    return 0;
}

} // namespace host::detail
