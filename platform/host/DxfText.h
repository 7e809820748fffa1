#pragma once
// Group-code text helpers of the DXF reader and writer (internal to the host).
#include <cstdint>
#include <string>
#include <string_view>

namespace host::detail {

// Unknown: a code no DXF group-code range holds.
enum class DxfValueKind { String, Double, Integer, Handle, Unknown };
DxfValueKind dxfValueKind(int code);
// Whether an integer fits the range of its group code (16, 32 or 64 bits).
bool dxfIntegerInRange(int code, long long v);

// Locale-free number parsing; blanks around the number are allowed. Doubles
// are finite: false for "nan", "inf", a value beyond the double range and
// text that is no number; a value too small to hold becomes zero (its sign kept).
bool parseDxfDouble(std::string_view s, double& v);
bool parseDxfInt(std::string_view s, long long& v);
bool parseDxfHandle(std::string_view s, std::uint64_t& v);

// Locale-free writing: shortest text that reads back to the same double.
std::string formatDxfDouble(double v);
std::string formatHandle(std::uint64_t h);

// Text of files before AC1021: bytes of the drawing's code page ($DWGCODEPAGE:
// ANSI_1252, ANSI_1251, the double-byte ANSI_932, 936, 949 and 950, or UTF-8)
// with \U+XXXX escapes; utf8 (AC1021 and later) reads UTF-8 whatever the code
// page. A byte that cannot be decoded becomes U+DC80 + (byte - 0x80), which
// encodeDxfText writes back as that byte, so undecodable text round-trips.
std::wstring decodeDxfText(std::string_view s, std::string_view codepage, bool utf8);
// Characters the code page holds become its bytes, others \U+XXXX.
std::string encodeDxfText(std::wstring_view s, bool utf8, std::string_view codepage = {});

// Versions compare as their AC numbers.
int dxfVersionNumber(std::string_view acadver);

} // namespace host::detail
