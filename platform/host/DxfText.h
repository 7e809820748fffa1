#pragma once
// Group-code text helpers of the DXF reader and writer (internal to the host).
#include <cstdint>
#include <string>
#include <string_view>

namespace host::detail {

enum class DxfValueKind { String, Double, Integer, Handle };
DxfValueKind dxfValueKind(int code);

// Locale-free number parsing. Doubles accept "nan", "inf" and out-of-range
// values (which become infinite or zero); false only for text that is no number.
bool parseDxfDouble(std::string_view s, double& v);
bool parseDxfInt(std::string_view s, long long& v);
bool parseDxfHandle(std::string_view s, std::uint64_t& v);

// Locale-free writing: shortest text that reads back to the same double.
std::string formatDxfDouble(double v);
std::string formatHandle(std::uint64_t h);

// Text of files before AC1021: bytes of the drawing's code page with \U+XXXX escapes.
std::wstring decodeDxfText(std::string_view s, std::string_view codepage, bool utf8);
// Characters the code page (ANSI_1251 or ANSI_1252) holds become its bytes, others \U+XXXX.
std::string encodeDxfText(std::wstring_view s, bool utf8, std::string_view codepage = {});

// Versions compare as their AC numbers.
int dxfVersionNumber(std::string_view acadver);

} // namespace host::detail
