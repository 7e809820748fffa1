#include "services/ConfigFile.h"

#include "services/AppContext.h"
#include "services/SettingsData.h"

#include "host/Editor.h"
#include "host/RegularFile.h"
#include "win/DebugOutput.h"
#include "win/Dialogs.h"
#include "win/Text.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <locale.h> // newlocale, strtod_l: conversion in the "C" locale whatever the global one
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

namespace {

win::WindowHandle hostMainWindow()
{
    return static_cast<win::WindowHandle>(reinterpret_cast<std::uintptr_t>(host::editor().mainWindow()));
}

// importConfig reads a whole number above zero as on, so both texts survive a round trip.
std::wstring flag(bool on) { return on ? L"1" : L"0"; }

} // namespace

std::wstring formatDouble(double value)
{
    // These texts do not come back on import: parseDecimal refuses numbers that are not finite, so
    // the importing side keeps its own value.
    if (std::isnan(value)) return L"nan";
    if (std::isinf(value)) return value < 0 ? L"-inf" : L"inf";
    // to_chars is exact and ignores the locale, so a Russian host still writes ".".
    char buffer[400];
    // A double has at most 309 digits before the point, so with sign, point and ten decimals it
    // needs 321 characters and fits the buffer.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 10);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
    // to_chars rounds at the tenth decimal, and this cuts that digit without rounding again.
    // 0.12345678919 becomes "0.1234567892" and then "0.123456789"; 1e-10 becomes "0.0000000001"
    // and ends as "0".
    text.pop_back();
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The point stops the zero trimming, so whole numbers keep their own zeros: "100.000000000"
    // shrinks to "100." and then to "100".
    if (!text.empty() && text.back() == '.') text.pop_back();
    return std::wstring(text.begin(), text.end());
}

std::wstring buildConfigText(const CAppContext& context, const CSettingsData& r)
{
    // Lines are collected without breaks and joined at the end; an empty entry between sections
    // becomes a blank line.
    std::vector<std::wstring> lines;
    const auto header = [&](std::int32_t id) { lines.push_back(L"[" + getMessageText(context, id) + L"]"); };
    const auto line = [&](std::int32_t id, const std::wstring& value) {
        lines.push_back(getMessageText(context, id) + L" = " + value);
    };

    header(15100);
    // Both keys are left out for another mode value, so an import of this text finds neither and
    // keeps the mode it already has.
    if (r.m_tol_mode == CSettingsData::TolModeAutomatic || r.m_tol_mode == CSettingsData::TolModeCustom) {
        line(15101, flag(r.m_tol_mode == CSettingsData::TolModeAutomatic));
        line(15102, flag(r.m_tol_mode == CSettingsData::TolModeCustom));
    }
    line(15103, formatDouble(r.m_custom_tol_value));
    lines.emplace_back();

    header(15200);
    // Switches count as on only above zero, the same test as in switchValue, so a stored -1 is
    // written as 0.
    line(15202, flag(r.m_optimize_boundary > 0));
    if (r.m_output_kind == CSettingsData::OutputSolidShape || r.m_output_kind == CSettingsData::OutputPolyline) {
        line(15203, flag(r.m_output_kind == CSettingsData::OutputSolidShape));
        line(15204, flag(r.m_output_kind == CSettingsData::OutputPolyline));
    }
    line(15206, formatDouble(r.m_polyline_width));
    line(15220, flag(r.m_generate_wipeout > 0));
    line(15221, flag(r.m_combine_wipeout > 0));
    lines.emplace_back();

    header(15300);
    if (r.m_spline_mode == 0 || r.m_spline_mode == 1) {
        line(15301, flag(r.m_spline_mode == 0));
        line(15302, flag(r.m_spline_mode == 1));
    }
    lines.emplace_back();

    header(15400);
    // The key order differs from the mode numbers: 15401 stands for 0, 15402 for 2 and 15403 for
    // 1. importConfig uses the same pairs, so both places must change together.
    if (r.m_color_mode <= 2) {
        line(15401, flag(r.m_color_mode == 0));
        line(15402, flag(r.m_color_mode == 2));
        line(15403, flag(r.m_color_mode == 1));
    }
    line(15404, std::to_wstring(r.m_favorite_color_value));
    lines.emplace_back();

    header(15500);
    if (r.m_layer_mode <= 1) {
        line(15501, flag(r.m_layer_mode == 0));
        line(15502, flag(r.m_layer_mode == 1));
    }
    line(15503, r.m_favorite_layer_name);

    std::wstring text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += L"\r\n";
        text += lines[i];
    }
    return text;
}

void exportConfig(CAppContext& context)
{
    if (!m_CurrentSettings) return;
    // The text is built before the dialog opens, so the file holds the settings as they were at
    // this point.
    const std::wstring text = buildConfigText(context, *m_CurrentSettings);

    win::SaveFileRequest request;
    request.owner = hostMainWindow();
    request.title = getMessageText(context, 12000);
    if (context.isRussian())
        request.filters = {{L"Файлы конфигурации (*.ini)", L"*.ini"}, {L"Все Файлы (*.*)", L"*.*"}};
    else
        request.filters = {{L"Config INI Files (*.ini)", L"*.ini"}, {L"All files (*.*)", L"*.*"}};
    request.defaultExtension = L"ini";
    request.flags = win::OfnHideReadOnly | win::OfnOverwritePrompt;
    const auto path = win::getSaveFileName(request);
    // A cancel has to leave before the stream is opened, because opening with trunc empties an
    // existing file at once.
    if (!path) return;

    // The line breaks are already CRLF, so the bytes go out unchanged.
    std::ofstream out(win::toUtf8(*path), std::ios::binary | std::ios::trunc);
    if (!out) return;
    const std::string bytes = win::toUtf8(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

using Ini = CSimpleIniTempl<UChar, SI_NoCase<UChar>, SI_ConvertW<UChar>>;

// Accepts one optional sign and then decimal digits up to the end of the text: "+5" gives 5, while
// "", "+", " 5", "5a" and "+-5" give nothing.
std::optional<std::int64_t> parseInteger(const std::wstring& text)
{
    std::string digits;
    for (wchar_t c : text) {
        // Tested before the narrowing cast, which would keep just the low byte: U+0135 would turn
        // into the digit 5.
        if (c >= 0x80) return std::nullopt;
        digits += static_cast<char>(c);
    }
    std::size_t start = 0;
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no plus, and no minus for an
    // unsigned type.
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        start = 1;
    }
    if (start == digits.size() || digits[start] < '0' || digits[start] > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data() + start, digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // Keeping the magnitude within int64 means the negation below cannot overflow, and
    // parseUnsigned relies on this when it negates the result. It also means that
    // -9223372036854775808 is refused.
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

std::optional<std::int32_t> parseWhole(const std::wstring& text)
{
    const auto v = parseInteger(text);
    // The range is checked before the value is narrowed, so "2147483648" gives nothing instead of
    // wrapping to a negative number.
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

// An unsigned number may carry a minus sign; it wraps around as C's unsigned conversions do. The magnitude must fit.
std::optional<std::uint32_t> parseUnsigned(const std::wstring& text)
{
    const auto v = parseInteger(text);
    if (!v) return std::nullopt;
    const std::uint64_t magnitude = *v < 0 ? static_cast<std::uint64_t>(-*v) : static_cast<std::uint64_t>(*v);
    if (magnitude > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto m = static_cast<std::uint32_t>(magnitude);
    // "-1" has magnitude 1 and gives 0 - 1 = 4294967295.
    return *v < 0 ? static_cast<std::uint32_t>(0u - m) : m;
}

// Only finite numbers are taken: a tolerance or width that is not finite would break every later step.
std::optional<double> parseDecimal(const std::wstring& text)
{
    std::string digits;
    for (wchar_t c : text) {
        if (c >= 0x80) return std::nullopt;
        digits += static_cast<char>(c);
    }
    std::size_t start = 0;
    if (!digits.empty() && digits[0] == '+') start = 1;
    // A minus after the skipped plus must be refused here, since from_chars would read the rest of
    // "+-1" as -1.
    if (start == digits.size() || (start == 1 && digits[1] == '-')) return std::nullopt;
    const char* first = digits.data() + start;
    const char* last = digits.data() + digits.size();
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be used, so "1,5" and "2 mm" fail. This comes before the range test
    // because from_chars moves end past a number even when its value does not fit, and "1e999x"
    // has to fail as well.
    if (end != last) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Well-formed but beyond a double's range: a number too small to hold
        // ("1e-400") is still a number and rounds to zero; one too large is not finite.
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
        // The locale object is created once, on first need, and kept. If that failed, numbers
        // outside the range are refused from then on.
        if (!classic) return std::nullopt;
        // The string's closing zero byte makes strtod_l stop where from_chars did. "1e-400" yields
        // 0, and "1e400" yields infinity, which the finite test below turns away.
        value = strtod_l(first, nullptr, classic);
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    // from_chars also reads "inf" and "nan" without an error, so they are stopped here.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Brings a stored or imported number to a plain switch: 7 gives 1, while 0 and -3 give 0.
std::int32_t switchValue(std::int32_t v) { return v > 0 ? 1 : 0; }

} // namespace

void importConfig(CAppContext& context, const std::wstring& path)
{
    if (!m_CurrentSettings) return;
    const std::filesystem::path file(win::toUtf8(path));
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return;

    // Only a regular file is read: a FIFO would block the command, a device never end.
    std::string bytes, why;
    if (!host::readRegularFile(file.string(), bytes, why)) {
        win::outputDebugString(L"\nConfiguration not read: <" + path + L">: " + win::fromUtf8(why));
        return;
    }
    Ini ini(true, false, false);
    if (ini.LoadData(bytes.data(), bytes.size()) < 0) return;

    CSettingsData work(*m_CurrentSettings);
    work.m_island_detection = switchValue(work.m_island_detection);
    work.m_combine_wipeout = switchValue(work.m_combine_wipeout);
    work.m_optimize_boundary = switchValue(work.m_optimize_boundary);
    work.m_generate_wipeout = switchValue(work.m_generate_wipeout);

    const std::wstring absent = getMessageText(context, 15090);
    const auto value = [&](std::int32_t section, std::int32_t key) -> std::wstring {
        const std::u16string s = win::toUtf16(getMessageText(context, section));
        const std::u16string k = win::toUtf16(getMessageText(context, key));
        const UChar* v = ini.GetValue(s.c_str(), k.c_str(), nullptr);
        return v ? win::fromUtf16(v) : absent;
    };
    // The value is outside text of any length: the note quotes its start only.
    const auto note = [](int number, const std::wstring& text) {
        win::outputDebugString(L"\nValue" + std::to_wstring(number) + L" = <" + host::quoteText(text) + L">");
    };
    // Looks a key up; calls apply with the converted value, or notes a value that does not convert.
    const auto whole = [&](int number, std::int32_t section, std::int32_t key, auto apply) {
        const std::wstring text = value(section, key);
        if (win::equalsNoCase(text, absent)) return;
        if (const auto v = parseWhole(text))
            apply(*v);
        else
            note(number, text);
    };
    const auto decimal = [&](int number, std::int32_t section, std::int32_t key, double& field) {
        const std::wstring text = value(section, key);
        if (win::equalsNoCase(text, absent)) return;
        if (const auto v = parseDecimal(text))
            field = *v;
        else
            note(number, text);
    };

    whole(1, 15100, 15101, [&](std::int32_t v) { if (v > 0) work.m_tol_mode = CSettingsData::TolModeAutomatic; });
    whole(2, 15100, 15102, [&](std::int32_t v) { if (v > 0) work.m_tol_mode = CSettingsData::TolModeCustom; });
    decimal(3, 15100, 15103, work.m_custom_tol_value);
    whole(4, 15200, 15201, [&](std::int32_t v) { work.m_island_detection = switchValue(v); });
    whole(5, 15200, 15202, [&](std::int32_t v) { work.m_optimize_boundary = switchValue(v); });
    whole(6, 15200, 15203, [&](std::int32_t v) { if (v > 0) work.m_output_kind = CSettingsData::OutputSolidShape; });
    whole(7, 15200, 15204, [&](std::int32_t v) { if (v > 0) work.m_output_kind = CSettingsData::OutputPolyline; });
    decimal(9, 15200, 15206, work.m_polyline_width);
    whole(10, 15200, 15220, [&](std::int32_t v) { work.m_generate_wipeout = switchValue(v); });
    whole(11, 15200, 15221, [&](std::int32_t v) { work.m_combine_wipeout = switchValue(v); });
    whole(12, 15300, 15301, [&](std::int32_t v) { if (v > 0) work.m_spline_mode = 0; });
    whole(13, 15300, 15302, [&](std::int32_t v) { if (v > 0) work.m_spline_mode = 1; });
    whole(14, 15400, 15401, [&](std::int32_t v) { if (v > 0) work.m_color_mode = 0; });
    whole(15, 15400, 15402, [&](std::int32_t v) { if (v > 0) work.m_color_mode = 2; });
    whole(16, 15400, 15403, [&](std::int32_t v) { if (v > 0) work.m_color_mode = 1; });
    {
        const std::wstring text = value(15400, 15404);
        if (!win::equalsNoCase(text, absent)) {
            if (const auto v = parseUnsigned(text))
                work.m_favorite_color_value = *v;
            else
                note(17, text);
        }
    }
    whole(18, 15500, 15501, [&](std::int32_t v) { if (v > 0) work.m_layer_mode = 0; });
    whole(19, 15500, 15502, [&](std::int32_t v) { if (v > 0) work.m_layer_mode = 1; });
    {
        const std::wstring text = value(15500, 15503);
        if (!win::equalsNoCase(text, absent)) {
            // No layer of such a name can exist, and the name would grow every settings file.
            if (text.size() <= CSettingsData::MaxLayerNameLength)
                work.m_favorite_layer_name = text;
            else
                note(20, text);
        }
    }

    // The thirteen stored fields only; the record's own wrong-version flag stays.
    const bool wrongVersion = m_CurrentSettings->m_wrong_version;
    CSettingsData::assign(*m_CurrentSettings, work);
    m_CurrentSettings->m_wrong_version = wrongVersion;
}

void promptImportConfig(CAppContext& context)
{
    wchar_t* answer = nullptr;
    const int status = host::editor().getFullString(true, getMessageText(context, 13000), answer);
    if (status == host::kRtNorm && answer) importConfig(context, answer);
    // The string is handed back to the host whatever the status was, and only after importConfig
    // has finished with its own copy of the path.
    host::Editor::releaseString(answer);
}

void runConfigMode(CAppContext& context)
{
    const std::wstring importKeyword = getMessageText(context, 12100);
    const std::wstring exportKeyword = getMessageText(context, 12110);
    const std::wstring keywords = getMessageText(context, 12120);
    const std::wstring prompt = getMessageText(context, 12200);

    host::Editor& editor = host::editor();
    // The keyword list applies to the next prompt, so this call has to come right before getKword.
    // With arbitrary input allowed, an unknown word arrives as a normal answer and matches neither
    // test below.
    editor.initGet(host::kInitArbitrary, keywords);
    std::wstring answer;
    const int status = editor.getKword(prompt, answer);
    // The host's answer buffer holds 511 characters.
    if (answer.size() > 511) answer.resize(511);
    if (status == host::kRtNone) {
        promptImportConfig(context);
    } else if (status == host::kRtNorm) {
        // The fixed English spelling also works in a Russian run, where message 12100 is "ИМпорт".
        if (win::equalsNoCase(answer, importKeyword) || win::equalsNoCase(answer, L"IMport")) promptImportConfig(context);
        if (win::equalsNoCase(answer, exportKeyword) || win::equalsNoCase(answer, L"EXport")) exportConfig(context);
    }
}
