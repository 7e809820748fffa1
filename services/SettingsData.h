#pragma once
// The user's choices for the plug-in: how the working tolerance is obtained,
// what a found boundary becomes, its width, colour and layer, and how
// splines are processed. One process-wide record lives behind
// m_CurrentSettings; it has no lock and is changed only on the command
// thread while no stage worker runs.
#include "host/Color.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class SettingsOutArchive;
class SettingsInArchive;

class CSettingsData {
public:
    // Codes as they stand in the settings and configuration files.
    static constexpr std::int32_t TolModeAutomatic = 10;
    static constexpr std::int32_t TolModeCustom = 1;
    static constexpr std::int32_t OutputPolyline = 2;
    static constexpr std::int32_t OutputSolidShape = 11;
    // The longest layer name the host accepts; a longer favourite layer name is never taken.
    static constexpr std::size_t MaxLayerNameLength = 255;

    CSettingsData() = default;
    // Copies the thirteen stored fields; the copy's m_wrong_version is false.
    CSettingsData(const CSettingsData& other);
    CSettingsData& operator=(const CSettingsData&) = delete;

    // Copies all fourteen fields, m_wrong_version included; answers destination.
    static CSettingsData& assign(CSettingsData& destination, const CSettingsData& source);

    // True when the thirteen stored fields equal those of the global record
    // (the defaults while no global record exists). Floats compare exactly,
    // so a NaN never equals anything; the layer name compares case-sensitively.
    bool equalsCurrent() const;

    // The favourite colour of the global record (the defaults while none
    // exists), whichever record this is: red, green, blue from the lowest three bytes.
    host::Color getFavoriteColor() const;
    std::wstring getFavoriteLayerName() const { return m_favorite_layer_name; }

    // Storage in the settings file (services/SettingsFile.h, linked with the
    // services library): the marker, then the thirteen stored fields in order.
    void save(SettingsOutArchive& archive) const;
    // Clears m_wrong_version; for class version 8 reads the marker (into the
    // archive) and the thirteen fields, for any other version sets
    // m_wrong_version and reads nothing more.
    void load(SettingsInArchive& archive, std::uint32_t classVersion);

    double m_custom_tol_value = 0.001;
    double m_polyline_width = 0.1;
    std::uint8_t m_color_mode = 1;
    std::uint8_t m_layer_mode = 1;
    std::uint32_t m_favorite_color_value = 255;
    std::int32_t m_tol_mode = TolModeAutomatic;
    std::int32_t m_island_detection = 0;
    std::int32_t m_combine_wipeout = 1;
    std::int32_t m_optimize_boundary = 1;
    std::int32_t m_output_kind = OutputPolyline;
    std::wstring m_favorite_layer_name = L"Kestrava";
    std::int32_t m_spline_mode = 0;
    std::int32_t m_generate_wipeout = 0;
    bool m_wrong_version = false;

private:
    bool storedFieldsEqual(const CSettingsData& other) const;
};

// The process-wide record; null until the first command's context installs one.
extern std::unique_ptr<CSettingsData> m_CurrentSettings;
