#include "services/SettingsFile.h"

#include "services/AppContext.h"
#include "services/ModuleServices.h"

#include "host/Editor.h"
#include "host/RegularFile.h"
#include "win/DebugOutput.h"
#include "win/Text.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

// put and take copy raw memory and never swap bytes, so a big-endian build has to stop here.
static_assert(std::endian::native == std::endian::little, "the settings file is written in the machine's byte order");

float SettingsFileMarker = 1.3f;

namespace {
constexpr char Signature[] = "serialization::archive";
// sizeof counts the terminating zero, which is not stored: 23 - 1 = 22.
constexpr std::uint64_t SignatureLength = sizeof(Signature) - 1;

// The type of v alone decides how many bytes are appended. Each write method fixes it through its
// parameter type, so changing a parameter type changes the file layout.
template <class T>
void put(std::vector<std::uint8_t>& out, T v)
{
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}
} // namespace

void SettingsOutArchive::writeU8(std::uint8_t v) { put(m_Bytes, v); }
void SettingsOutArchive::writeU16(std::uint16_t v) { put(m_Bytes, v); }
void SettingsOutArchive::writeU32(std::uint32_t v) { put(m_Bytes, v); }
void SettingsOutArchive::writeI32(std::int32_t v) { put(m_Bytes, v); }
void SettingsOutArchive::writeU64(std::uint64_t v) { put(m_Bytes, v); }
void SettingsOutArchive::writeF32(float v) { put(m_Bytes, v); }
void SettingsOutArchive::writeF64(double v) { put(m_Bytes, v); }

// The count is in UTF-16 units, not characters, so a character outside the basic plane counts as
// two. The default name has 8 units and takes 8 + 16 = 24 bytes.
void SettingsOutArchive::writeWideString(const std::wstring& text)
{
    const std::u16string units = win::toUtf16(text);
    writeU64(units.size());
    for (char16_t u : units) writeU16(u);
}

bool SettingsInArchive::take(void* out, std::size_t size)
{
    // m_Pos never passes the end, so the subtraction cannot wrap, whereas m_Pos + size could for a
    // huge size. On failure neither out nor m_Pos changes, so a field that could not be read keeps
    // its earlier value.
    if (!m_Ok || m_Bytes.size() - m_Pos < size) {
        m_Ok = false;
        return false;
    }
    std::memcpy(out, m_Bytes.data() + m_Pos, size);
    m_Pos += size;
    return true;
}

bool SettingsInArchive::readU8(std::uint8_t& v) { return take(&v, sizeof v); }
bool SettingsInArchive::readU16(std::uint16_t& v) { return take(&v, sizeof v); }
bool SettingsInArchive::readU32(std::uint32_t& v) { return take(&v, sizeof v); }
bool SettingsInArchive::readI32(std::int32_t& v) { return take(&v, sizeof v); }
bool SettingsInArchive::readU64(std::uint64_t& v) { return take(&v, sizeof v); }
bool SettingsInArchive::readF32(float& v) { return take(&v, sizeof v); }
bool SettingsInArchive::readF64(double& v) { return take(&v, sizeof v); }

bool SettingsInArchive::readWideString(std::wstring& text)
{
    // The test below halves the remainder instead of doubling count, because a count of 2^63
    // doubled would wrap to 0 and pass. With 9 bytes left, at most 4 units are accepted. On
    // failure text is left as it was.
    std::uint64_t count = 0;
    if (!readU64(count)) return false;
    // A damaged count must not make us allocate what the file cannot hold.
    if (count > (m_Bytes.size() - m_Pos) / 2) {
        m_Ok = false;
        return false;
    }
    std::u16string units(static_cast<std::size_t>(count), u'\0');
    // The check above has made sure that these bytes exist, so the result of each read needs no
    // test.
    for (char16_t& u : units) {
        std::uint16_t v = 0;
        readU16(v);
        u = static_cast<char16_t>(v);
    }
    text = win::fromUtf16(units);
    return m_Ok;
}

// The order and widths of these calls are the file format, and load must mirror them exactly. A
// change to either needs a new SettingsClassVersion, or old files would be read into the wrong
// fields.
void CSettingsData::save(SettingsOutArchive& ar) const
{
    ar.writeF32(SettingsFileMarker);
    ar.writeF64(m_custom_tol_value);
    ar.writeF64(m_polyline_width);
    ar.writeU8(m_color_mode);
    ar.writeU8(m_layer_mode);
    ar.writeU32(m_favorite_color_value);
    ar.writeI32(m_tol_mode);
    ar.writeI32(m_island_detection);
    ar.writeI32(m_combine_wipeout);
    ar.writeI32(m_optimize_boundary);
    ar.writeI32(m_output_kind);
    ar.writeWideString(m_favorite_layer_name);
    ar.writeI32(m_spline_mode);
    ar.writeI32(m_generate_wipeout);
}

void CSettingsData::load(SettingsInArchive& ar, std::uint32_t classVersion)
{
    m_wrong_version = false;
    if (classVersion != SettingsClassVersion) {
        m_wrong_version = true;
        return;
    }
    // The reads go untested here because the archive fails every read after the first failure;
    // decodeSettingsFile asks ok() once afterwards.
    ar.readF32(ar.m_Marker);
    ar.readF64(m_custom_tol_value);
    ar.readF64(m_polyline_width);
    ar.readU8(m_color_mode);
    ar.readU8(m_layer_mode);
    ar.readU32(m_favorite_color_value);
    ar.readI32(m_tol_mode);
    ar.readI32(m_island_detection);
    ar.readI32(m_combine_wipeout);
    ar.readI32(m_optimize_boundary);
    ar.readI32(m_output_kind);
    ar.readWideString(m_favorite_layer_name);
    ar.readI32(m_spline_mode);
    ar.readI32(m_generate_wipeout);
}

// The order of the writes matches the checks in decodeSettingsFile. A record with the default
// layer name gives 107 + 2 * 8 = 123 bytes.
std::vector<std::uint8_t> encodeSettingsFile(const CSettingsData& record)
{
    SettingsOutArchive ar;
    ar.writeU64(SignatureLength);
    for (std::uint64_t i = 0; i < SignatureLength; ++i) ar.writeU8(static_cast<std::uint8_t>(Signature[i]));
    ar.writeU16(SettingsArchiveLibraryVersion);
    ar.writeU8(4); // int
    ar.writeU8(4); // long, as in a Windows build
    ar.writeU8(4); // float
    ar.writeU8(8); // double
    ar.writeI32(1);
    ar.writeU8(0); // not tracked
    ar.writeU32(SettingsClassVersion);
    record.save(ar);
    return ar.bytes();
}

bool decodeSettingsFile(const std::vector<std::uint8_t>& bytes, CSettingsData& record, float& marker)
{
    SettingsInArchive ar(bytes);
    std::uint64_t length = 0;
    // The length is compared before the loop, so the loop is bounded by our own constant and not
    // by a number from the file.
    if (!ar.readU64(length) || length != SignatureLength) return false;
    for (std::uint64_t i = 0; i < SignatureLength; ++i) {
        std::uint8_t c = 0;
        if (!ar.readU8(c) || c != static_cast<std::uint8_t>(Signature[i])) return false;
    }
    std::uint16_t library = 0;
    if (!ar.readU16(library) || library != SettingsArchiveLibraryVersion) return false;
    std::uint8_t sizeInt = 0, sizeLong = 0, sizeFloat = 0, sizeDouble = 0;
    // Reveals the byte order of the writer: a 1 stored big-endian would be read here as 16777216.
    std::int32_t one = 0;
    ar.readU8(sizeInt);
    ar.readU8(sizeLong);
    ar.readU8(sizeFloat);
    ar.readU8(sizeDouble);
    ar.readI32(one);
    if (!ar.ok() || sizeInt != 4 || sizeLong != 4 || sizeFloat != 4 || sizeDouble != 8 || one != 1) return false;
    std::uint8_t tracking = 0;
    std::uint32_t classVersion = 0;
    ar.readU8(tracking);
    ar.readU32(classVersion);
    if (!ar.ok()) return false;
    // A foreign class version leaves the archive in good order, so this function still answers
    // true and the caller has to look at m_wrong_version.
    record.load(ar, classVersion);
    if (!ar.ok()) return false;
    if (!record.m_wrong_version) marker = ar.m_Marker;
    return true;
}

std::wstring getSettingsFolder()
{
    const std::wstring base = expandEnvironmentString(L"%APPDATA%");
    // Unset, the reference stays as written ("%APPDATA%", not absolute); a
    // relative folder would depend on where the host was started.
    if (base.empty() || base.front() != L'/') return std::wstring();
    return base + L"/" + SettingsFolderName;
}

namespace {
bool writeFileReplacing(const std::string& target, const std::vector<std::uint8_t>& bytes)
{
    // The temporary file lies in the target's folder because rename cannot move a file across file
    // systems. mkstemp replaces the X characters in place, so pattern holds the real name
    // afterwards.
    std::string pattern = target + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done; a call interrupted by
    // a signal is simply repeated.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno != EINTR) ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // The file is complete on disk before it takes the target's place.
    ok = ok && ::fsync(fd) == 0;
    // close stands left of && so that the descriptor is released even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(pattern.c_str(), target.c_str()) == 0;
    // Until the rename succeeds the target keeps its old content, so only the temporary file has
    // to go.
    if (!ok) std::remove(pattern.c_str());
    return ok;
}

// The settings path names a file of the user's folder, but whatever stands
// there is read only when it is a regular file: a FIFO or a device would block
// or never end (a note goes to the debugger output).
bool readWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes)
{
    std::string text, why;
    if (!host::readRegularFile(win::toUtf8(path), text, why)) {
        win::outputDebugString(L"\nSettings not read: <" + path + L">: " + win::fromUtf8(why));
        return false;
    }
    bytes.assign(text.begin(), text.end());
    return true;
}

void replaced(const wchar_t* field, const std::wstring& was, const std::wstring& now)
{
    win::outputDebugString(L"\nSettings value replaced: " + std::wstring(field) + L" <" + was + L"> by <" + now + L">");
}

std::wstring number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return win::fromUtf8(buffer);
}

// A file may hold what saving never writes (another program's file, a damaged
// one): the values every reader relies on are put right as saving puts them,
// and a mode no reader knows gets its default.
void correctLoadedValues(CSettingsData& r)
{
    const CSettingsData defaults;
    if (!std::isfinite(r.m_custom_tol_value) || r.m_custom_tol_value < MinCustomTolerance) {
        replaced(L"m_custom_tol_value", number(r.m_custom_tol_value), number(MinCustomTolerance));
        r.m_custom_tol_value = MinCustomTolerance;
    }
    if (!std::isfinite(r.m_polyline_width)) {
        replaced(L"m_polyline_width", number(r.m_polyline_width), number(defaults.m_polyline_width));
        r.m_polyline_width = defaults.m_polyline_width;
    }
    const auto mode = [](const wchar_t* field, auto& value, auto fallback, bool known) {
        if (known) return;
        replaced(field, std::to_wstring(value), std::to_wstring(fallback));
        value = fallback;
    };
    mode(L"m_color_mode", r.m_color_mode, defaults.m_color_mode, r.m_color_mode <= 2);
    mode(L"m_layer_mode", r.m_layer_mode, defaults.m_layer_mode, r.m_layer_mode <= 1);
    mode(L"m_tol_mode", r.m_tol_mode, defaults.m_tol_mode,
         r.m_tol_mode == CSettingsData::TolModeAutomatic || r.m_tol_mode == CSettingsData::TolModeCustom);
    mode(L"m_output_kind", r.m_output_kind, defaults.m_output_kind,
         r.m_output_kind == CSettingsData::OutputPolyline || r.m_output_kind == CSettingsData::OutputSolidShape);
    mode(L"m_spline_mode", r.m_spline_mode, defaults.m_spline_mode, r.m_spline_mode == 0 || r.m_spline_mode == 1);
    if (r.m_favorite_layer_name.size() > CSettingsData::MaxLayerNameLength) {
        replaced(L"m_favorite_layer_name", host::quoteText(r.m_favorite_layer_name), defaults.m_favorite_layer_name);
        r.m_favorite_layer_name = defaults.m_favorite_layer_name;
    }
}
} // namespace

bool saveSettings(CAppContext& context, const CSettingsData& record)
{
    CSettingsData copy(record);
    // The isfinite test is needed because a NaN compares false with everything and would pass the
    // second test. A tolerance of 0.00005 is stored as 0.0001.
    if (!std::isfinite(copy.m_custom_tol_value) || copy.m_custom_tol_value <= MinCustomTolerance)
        copy.m_custom_tol_value = MinCustomTolerance;
    if (!std::isfinite(copy.m_polyline_width)) copy.m_polyline_width = CSettingsData().m_polyline_width;
    const std::vector<std::uint8_t> bytes = encodeSettingsFile(copy);
    bool all = true;
    // One buffer serves every path, so the files are identical, and a failed path does not keep
    // the later ones from being written.
    for (const std::wstring& path : context.settingsPaths()) {
        if (!writeFileReplacing(win::toUtf8(path), bytes)) {
            win::outputDebugString(L"\nSettings not saved: <" + path + L">");
            all = false;
        }
    }
    return all;
}

void loadSettings(CAppContext& context)
{
    for (const std::wstring& path : context.settingsPaths()) {
        const std::filesystem::path p(win::toUtf8(path));
        std::error_code ec;
        const auto status = std::filesystem::status(p, ec);
        // No file yet is the first run; it needs no note.
        if (ec || !std::filesystem::exists(status)) continue;
        std::vector<std::uint8_t> bytes;
        if (!readWholeFile(path, bytes)) continue;
        float marker = SettingsFileMarker;
        // A record of its own, so that a file failing halfway never reaches the global one.
        CSettingsData loaded;
        if (!decodeSettingsFile(bytes, loaded, marker)) continue;
        if (loaded.m_wrong_version) {
            win::outputDebugString(L"\nWrong file Version");
            continue;
        }
        correctLoadedValues(loaded);
        if (!m_CurrentSettings) m_CurrentSettings = std::make_unique<CSettingsData>();
        CSettingsData::assign(*m_CurrentSettings, loaded);
        SettingsFileMarker = marker;
        return;
    }
}
