/*
 * Copies and compares settings records and answers questions about the process-wide record, even
 * while none is installed. The copy constructor, assign and storedFieldsEqual each list the fields
 * by hand, as save and load do, so a field added to the class and left out of one of them is
 * silently lost there. currentOrDefaults is the single place that decides between the installed
 * record and the defaults.
 */
#include "services/SettingsData.h"

std::unique_ptr<CSettingsData> m_CurrentSettings;

namespace {
// Stands in for the global record before the first command has installed one.
const CSettingsData& currentOrDefaults()
{
    // Built on the first call and kept until the program ends, so the returned reference never
    // dangles in the default case. In the other case it holds only as long as m_CurrentSettings
    // keeps its record.
    static const CSettingsData defaults;
    return m_CurrentSettings ? *m_CurrentSettings : defaults;
}
} // namespace

CSettingsData::CSettingsData(const CSettingsData& o)
    : m_custom_tol_value(o.m_custom_tol_value),
      m_polyline_width(o.m_polyline_width),
      m_color_mode(o.m_color_mode),
      m_layer_mode(o.m_layer_mode),
      m_favorite_color_value(o.m_favorite_color_value),
      m_tol_mode(o.m_tol_mode),
      m_island_detection(o.m_island_detection),
      m_combine_wipeout(o.m_combine_wipeout),
      m_optimize_boundary(o.m_optimize_boundary),
      m_output_kind(o.m_output_kind),
      m_favorite_layer_name(o.m_favorite_layer_name),
      m_spline_mode(o.m_spline_mode),
      m_generate_wipeout(o.m_generate_wipeout),
      m_wrong_version(false)
{
}

CSettingsData& CSettingsData::assign(CSettingsData& d, const CSettingsData& s)
{
    if (&d == &s) return d;
    d.m_custom_tol_value = s.m_custom_tol_value;
    d.m_polyline_width = s.m_polyline_width;
    d.m_color_mode = s.m_color_mode;
    d.m_layer_mode = s.m_layer_mode;
    d.m_favorite_color_value = s.m_favorite_color_value;
    d.m_tol_mode = s.m_tol_mode;
    d.m_island_detection = s.m_island_detection;
    d.m_combine_wipeout = s.m_combine_wipeout;
    d.m_optimize_boundary = s.m_optimize_boundary;
    d.m_output_kind = s.m_output_kind;
    d.m_favorite_layer_name = s.m_favorite_layer_name;
    d.m_spline_mode = s.m_spline_mode;
    d.m_generate_wipeout = s.m_generate_wipeout;
    d.m_wrong_version = s.m_wrong_version;
    return d;
}

// m_wrong_version is left out: it tells how a load went and is not a choice of the user.
bool CSettingsData::storedFieldsEqual(const CSettingsData& o) const
{
    return m_custom_tol_value == o.m_custom_tol_value && m_polyline_width == o.m_polyline_width &&
           m_color_mode == o.m_color_mode && m_layer_mode == o.m_layer_mode &&
           m_favorite_color_value == o.m_favorite_color_value && m_tol_mode == o.m_tol_mode &&
           m_island_detection == o.m_island_detection && m_combine_wipeout == o.m_combine_wipeout &&
           m_optimize_boundary == o.m_optimize_boundary && m_output_kind == o.m_output_kind &&
           m_favorite_layer_name == o.m_favorite_layer_name && m_spline_mode == o.m_spline_mode &&
           m_generate_wipeout == o.m_generate_wipeout;
}

bool CSettingsData::equalsCurrent() const { return storedFieldsEqual(currentOrDefaults()); }

host::Color CSettingsData::getFavoriteColor() const
{
    // The default 255 is 0x0000FF and gives red 255, green 0, blue 0; 0x00332211 gives red 0x11,
    // green 0x22, blue 0x33. The top byte is ignored.
    const std::uint32_t v = currentOrDefaults().m_favorite_color_value;
    return host::Color::fromRGB(static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
                                static_cast<std::uint8_t>((v >> 16) & 0xFF));
}
