#include "host/DxfText.h"


#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>

#include <iconv.h>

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
// A trailing '\r' is dropped as well, so values from files with CRLF line ends still parse to
// their last character.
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

// Fails on empty text, on overflow and on leftovers such as the ".5" of "12.5".
bool parseDxfInt(std::string_view s, long long& v)
{
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// Bare hexadecimal in either case: "1F" gives 31, while "0x1F" fails because parsing stops at the
// 'x'.
bool parseDxfHandle(std::string_view s, std::uint64_t& v)
{
    s = trim(s);
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return ec == std::errc() && ptr == s.data() + s.size();
}

std::string formatDxfDouble(double v)
{
    // Special values return early, since the ".0" added below would turn "inf" into "inf.0".
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Also catches negative zero, which loses its sign here.
    if (v == 0.0) return "0.0";
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // whatever the locale.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ptr);
    // Keeps whole numbers recognisable as reals: 5 becomes "5.0", while "1e+30" stays as it is.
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
// Bytes a code page leaves undefined stand for the control characters of
// the same number (as Windows reads them), so that they come back as they were.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
const char16_t kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                              0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A byte that cannot be decoded is kept as U+DC80 + (byte - 0x80): it is
// written back as the byte it was.
constexpr wchar_t kRawByte = 0xDC00;
bool isRawByte(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

enum class Page { Latin, Cyrillic, Utf8, DoubleByte };
struct CodePage {
    Page page = Page::Latin;
    const char* iconvName = nullptr;
};

CodePage codePageOf(std::string_view cp)
{
    std::string up;
    for (char c : cp) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (up.find("UTF-8") != std::string::npos || up.find("UTF8") != std::string::npos) return {Page::Utf8, nullptr};
    std::size_t k = up.size();
    while (k > 0 && std::isdigit(static_cast<unsigned char>(up[k - 1]))) --k;
    const std::string number = up.substr(k);
    if (number == "1251") return {Page::Cyrillic, nullptr};
    if (number == "932") return {Page::DoubleByte, "CP932"};
    if (number == "936") return {Page::DoubleByte, "CP936"};
    if (number == "949") return {Page::DoubleByte, "CP949"};
    if (number == "950") return {Page::DoubleByte, "CP950"};
    return {Page::Latin, nullptr};
}

// Unassigned bytes give 0xFFFD. Cyrillic letters are contiguous, so 0xE0 becomes 0x0410 + 0x20 =
// 0x0430.
wchar_t byteChar(unsigned char c, bool cyrillic)
{
    if (c < 0x80) return c;
    if (cyrillic) return c >= 0xC0 ? static_cast<wchar_t>(0x0410 + (c - 0xC0)) : static_cast<wchar_t>(kCp1251[c - 0x80]);
    if (c < 0xA0) return static_cast<wchar_t>(kCp1252[c - 0x80]);
    return c;
}

// Converters of one thread, opened once per direction and code page.
class Converters {
public:
    ~Converters()
    {
        for (auto& [key, cd] : m_open)
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    iconv_t get(const char* to, const char* from)
    {
        const std::string key = std::string(to) + "<" + from;
        auto it = m_open.find(key);
        if (it == m_open.end()) it = m_open.emplace(key, iconv_open(to, from)).first;
        return it->second;
    }

private:
    std::unordered_map<std::string, iconv_t> m_open;
};

iconv_t converter(const char* to, const char* from)
{
    thread_local Converters c;
    return c.get(to, from);
}

// UTF-32 (the platform's wchar_t) by iconv's name of it.
constexpr const char* kWide = "UTF-32LE";

void decodeDoubleByte(std::string_view s, const char* name, std::wstring& out)
{
    iconv_t cd = converter(kWide, name);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char c : s) {
            const auto u = static_cast<unsigned char>(c);
            out.push_back(u < 0x80 ? u : static_cast<wchar_t>(kRawByte + u));
        }
        return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u < 0x80) {
            out.push_back(u);
            ++i;
            continue;
        }
        // One character (one or two bytes) at a time.
        bool done = false;
        for (std::size_t len = 1; len <= 2 && i + len <= s.size() && !done; ++len) {
            char* in = const_cast<char*>(s.data() + i);
            std::size_t inLeft = len;
            char32_t wide[2];
            char* o = reinterpret_cast<char*>(wide);
            std::size_t outLeft = sizeof wide;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
                outLeft < sizeof wide) {
                out.push_back(static_cast<wchar_t>(wide[0]));
                i += len;
                done = true;
            }
        }
        if (!done) {
            out.push_back(static_cast<wchar_t>(kRawByte + u));
            ++i;
        }
    }
}

// The code page's bytes of c; false when it has none.
bool encodeDoubleByte(wchar_t c, const char* name, std::string& out)
{
    iconv_t cd = converter(name, kWide);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char32_t wide = static_cast<char32_t>(c);
    char* in = reinterpret_cast<char*>(&wide);
    std::size_t inLeft = sizeof wide;
    char buf[8];
    char* o = buf;
    std::size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return false;
    char* flushOut = o;
    iconv(cd, nullptr, nullptr, &flushOut, &outLeft);
    out.append(buf, static_cast<std::size_t>(flushOut - buf));
    return true;
}

// UTF-8, with the bytes of a malformed sequence kept one by one.
void decodeUtf8(std::string_view s, std::wstring& out)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
        char32_t cp = len == 4 ? (b0 & 7u) : len == 3 ? (b0 & 15u) : (b0 & 31u);
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3Fu);
        }
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok) {
            out.push_back(static_cast<wchar_t>(cp));
            i += static_cast<std::size_t>(len);
        } else {
            out.push_back(static_cast<wchar_t>(kRawByte + b0));
            ++i;
        }
    }
}

void encodeUtf8(std::wstring_view s, std::string& out)
{
    for (wchar_t c : s) {
        auto u = static_cast<char32_t>(c);
        if (isRawByte(c)) {
            out.push_back(static_cast<char>(u - kRawByte));
            continue;
        }
        if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) u = 0xFFFD;
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (u >> 18)));
            out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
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
    out.reserve(s.size());
    const CodePage cp = utf8 ? CodePage{Page::Utf8, nullptr} : codePageOf(codepage);
    bool ascii = true;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    if (ascii) out.assign(s.begin(), s.end());
    else if (cp.page == Page::Utf8) decodeUtf8(s, out);
    else if (cp.page == Page::DoubleByte) decodeDoubleByte(s, cp.iconvName, out);
    else
        for (char c : s) out.push_back(byteChar(static_cast<unsigned char>(c), cp.page == Page::Cyrillic));
    if (out.find(L'\\') == std::wstring::npos) return out;
    // \U+XXXX escapes.
    std::wstring r;
    r.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == L'\\' && i + 6 < out.size() && (out[i + 1] == L'U' || out[i + 1] == L'u') &&
            out[i + 2] == L'+') {
            int v = 0;
            bool ok = true;
            for (int k = 0; ok && k < 4; ++k) {
                const wchar_t ch = out[i + 3 + static_cast<std::size_t>(k)];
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
    std::string out;
    const CodePage cp = utf8 ? CodePage{Page::Utf8, nullptr} : codePageOf(codepage);
    if (cp.page == Page::Utf8) {
        encodeUtf8(s, out);
        return out;
    }
    // Only the code pages named are written as their bytes; any other keeps ASCII with escapes.
    const bool cyr = cp.page == Page::Cyrillic;
    const bool latin = cp.page == Page::Latin && codepage.find("1252") != std::string_view::npos;
    for (wchar_t c : s) {
        const unsigned u = static_cast<unsigned>(c);
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (isRawByte(c)) {
            out.push_back(static_cast<char>(u - kRawByte));
            continue;
        }
        if (cp.page == Page::DoubleByte && encodeDoubleByte(c, cp.iconvName, out)) continue;
        int byte = -1;
        if (cyr || latin)
            for (int b = 0x80; b < 0x100; ++b)
                if (static_cast<unsigned>(byteChar(static_cast<unsigned char>(b), cyr)) == u) { byte = b; break; }
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\U+%04X", u > 0xFFFF ? 0xFFFDu : u);
            out += buf;
        }
    }
    return out;
}

// Skips two characters and reads the rest: "AC1015" gives 1015. Zero means the text was not
// recognised.
int dxfVersionNumber(std::string_view v)
{
    long long n = 0;
    if (v.size() > 2 && (v[0] == 'A' || v[0] == 'a') && parseDxfInt(v.substr(2), n)) return static_cast<int>(n);
    return 0;
}

} // namespace host::detail
