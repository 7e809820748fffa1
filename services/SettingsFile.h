#pragma once
// The settings file: one binary archive of the settings record, laid out
// byte for byte as the serialization library's binary archive writes it in a
// 64-bit Windows build (library version 17, int and long of 4 bytes, sizes of
// 8 bytes, the layer name in UTF-16 code units), so that files move freely
// between builds. All numbers are little-endian.
//
//   0  u64 22, "serialization::archive", u16 17, u8 4 (int), u8 4 (long),
//      u8 4 (float), u8 8 (double), i32 1          archive header
//  40  u8 0 (tracking), u32 8 (class version)        class information
//  45  f32 marker, f64 tolerance, f64 width, u8 colour mode, u8 layer mode,
//      u32 colour, i32 tolerance mode, island detection, combine wipeout,
//      optimise boundary, output kind, u64 n, n x u16 layer name,
//      i32 spline mode, i32 generate wipeout         107 + 2n bytes in all
//
// Loading and saving run on the command thread, never while a stage runs.
#include "services/SettingsData.h"

#include <cstdint>
#include <string>
#include <vector>

class CAppContext;

// Written before every stored record; loading a file takes its value over.
extern float SettingsFileMarker;
// The smallest custom tolerance ever stored.
inline constexpr double MinCustomTolerance = 0.0001;
inline constexpr std::uint32_t SettingsClassVersion = 8;
inline constexpr std::uint16_t SettingsArchiveLibraryVersion = 17;
inline constexpr const wchar_t* SettingsFolderName = L"Kestrava";
inline constexpr const wchar_t* SettingsFileName = L"Settings.dat";

class SettingsOutArchive {
public:
    void writeU8(std::uint8_t v);
    void writeU16(std::uint16_t v);
    void writeU32(std::uint32_t v);
    void writeI32(std::int32_t v);
    void writeU64(std::uint64_t v);
    void writeF32(float v);
    void writeF64(double v);
    // Count of UTF-16 code units (u64), then the units.
    void writeWideString(const std::wstring& text);
    const std::vector<std::uint8_t>& bytes() const { return m_Bytes; }

private:
    std::vector<std::uint8_t> m_Bytes;
};

// Reads from a byte buffer. The first read past the end, and a length field
// larger than what is left, mark the archive failed (before anything is
// allocated); every later read then fails too.
class SettingsInArchive {
public:
    explicit SettingsInArchive(const std::vector<std::uint8_t>& bytes) : m_Bytes(bytes) {}
    bool readU8(std::uint8_t& v);
    bool readU16(std::uint16_t& v);
    bool readU32(std::uint32_t& v);
    bool readI32(std::int32_t& v);
    bool readU64(std::uint64_t& v);
    bool readF32(float& v);
    bool readF64(double& v);
    // An unpaired surrogate in the stored name becomes U+FFFD.
    bool readWideString(std::wstring& text);
    bool ok() const { return m_Ok; }

    // The marker that CSettingsData::load read; taken over only when the whole file loaded.
    float m_Marker = 0.0f;

private:
    bool take(void* out, std::size_t size);
    const std::vector<std::uint8_t>& m_Bytes;
    std::size_t m_Pos = 0;
    bool m_Ok = true;
};

// The whole file for a record: header, class information, the record as
// given (saveSettings adjusts its copy first).
std::vector<std::uint8_t> encodeSettingsFile(const CSettingsData& record);

// Reads a whole file into record (which should start as a default record).
// False when the file does not load: a wrong signature, a library version
// other than 17 (older versions have another header layout), other native
// sizes or byte order, a file that ends early or a length beyond its end;
// record may then hold part of the file. A class version other than 8 answers
// true with m_wrong_version set and nothing read. marker receives the stored
// marker only when the whole record was read.
bool decodeSettingsFile(const std::vector<std::uint8_t>& bytes, CSettingsData& record, float& marker);

// The settings folder in the user's application-data folder; "" when there
// is no application-data folder (or it is not an absolute path), so that no
// folder is ever made from an unexpanded "%APPDATA%".
std::wstring getSettingsFolder();

// Writes the record to every path of the context's list. The record's copy
// stores MinCustomTolerance in place of a custom tolerance at or below it or
// not finite, and the default width in place of a width that is not finite;
// the record itself is not changed. Each file is written beside its target
// and renamed over it, so a crash never leaves a half-written file. False
// when any path could not be written (a note goes to the debugger output).
bool saveSettings(CAppContext& context, const CSettingsData& record);

// Fills the global record from the first path that loads completely; the
// global record changes only then. A file with another class version writes
// "\nWrong file Version" to the debugger output and the next path is tried.
// Only a regular file (or a link to one) is read: anything else at a path
// (a folder, a FIFO, a device) writes "\nSettings not read: <path>: <why>"
// and the next path is tried. Values of a loaded file are put right as
// saving puts them: a custom tolerance below MinCustomTolerance or not
// finite becomes MinCustomTolerance, a width that is not finite the default
// width; a mode outside its codes, and a layer name longer than
// CSettingsData::MaxLayerNameLength, get their defaults. Each correction
// writes "\nSettings value replaced: <field> <was> by <now>".
void loadSettings(CAppContext& context);
