/*
 * Builds fonts from two DejaVu files, whatever face name is asked for, and measures text with
 * them. A description becomes a cairo scaled font with metrics computed from the face's own table,
 * kept in a map behind a numeric handle; the dialog code then derives its base units from a
 * measured alphabet. The font maps are used under gdiLock, and since functions here call one
 * another while holding it, that lock has to be recursive.
 */
#include "win/Font.h"

#include "win/GdiInternal.h"
#include "win/Text.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>

namespace win {

namespace {

constexpr const char* RegularFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* BoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The file is chosen by weight alone: 500 uses the regular face, 600 and 700 the bold one.
constexpr int BoldFrom = 600;
// Stands in for a requested height of 0. Negative heights give the em size, positive ones the
// whole cell from ascent to descent.
constexpr int DefaultHeight = -13;
constexpr int StockFontHeight = -11;

// One face per file, loaded once and kept for the process.
struct Face {
    FT_Face ft = nullptr;
    // Stays null when the file could not be loaded; makeFont tests this field to tell whether the
    // face can be used.
    cairo_font_face_t* cairo = nullptr;
    int unitsPerEm = 2048;
    int winAscent = 0;
    int winDescent = 0;
};

struct Faces {
    FT_Library library = nullptr;
    Face regular;
    Face bold;
};

// The cairo face uses the FreeType face without owning it, so the FreeType face must not be freed
// while any font made from it is in use.
bool load(FT_Library library, const char* file, Face& face)
{
    if (FT_New_Face(library, file, 0, &face.ft) != 0) return false;
    face.cairo = cairo_ft_font_face_create_for_ft_face(face.ft, 0);
    face.unitsPerEm = face.ft->units_per_EM;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.ft, FT_SFNT_OS2))) {
        face.winAscent = os2->usWinAscent;
        face.winDescent = os2->usWinDescent;
    } else {
        face.winAscent = face.ft->ascender;
        // FreeType gives the descender as a negative number below the baseline, while the OS/2
        // field is positive; the sign is turned so that both paths store a positive descent.
        face.winDescent = -face.ft->descender;
    }
    return true;
}

// The static initialiser runs once even with several threads. Load failures are not reported here:
// the pointer returned is never null, but a face that failed has no cairo face, and makeFont then
// refuses the font.
Faces* faces()
{
    static Faces* f = [] {
        auto* out = new Faces;
        if (FT_Init_FreeType(&out->library) != 0) return out;
        load(out->library, RegularFile, out->regular);
        load(out->library, BoldFile, out->bold);
        return out;
    }();
    return f;
}

// Copies share the scaled font without counting references. The copy in the map is the one that
// owns it, and deleteFont releases it.
struct FontData {
    LogFont description;
    cairo_scaled_font_t* scaled = nullptr;
    TextMetrics metrics;
};

struct Fonts {
    std::map<std::uintptr_t, FontData> live;
    std::map<std::uintptr_t, FontData> stock;
    // Only ever goes up, so 0 is never given out and the handle of a deleted font does not come to
    // mean a newer one.
    std::uintptr_t next = 1;
};

// Never destroyed: what is still live at exit stays reachable, and no
// static destructor can run before the last use.
Fonts& fonts()
{
    static Fonts* f = new Fonts;
    return *f;
}

constexpr std::uintptr_t StockBase = 0x7F000200;

// Take a face with 2000 units per em, ascent 1800 and descent 500. Height -10 gives an em of 10,
// ascent 9, descent 3 (2.5 rounded), height 12 and internal leading 2. Height 23 is the whole
// cell: the em is 23 * 2000 / 2300 = 20, with ascent 18, descent 5 and leading 3.
bool makeFont(const LogFont& description, FontData& out)
{
    const Face& face = description.weight >= BoldFrom ? faces()->bold : faces()->regular;
    if (!face.cairo) return false;
    const int height = description.height == 0 ? DefaultHeight : description.height;
    const double cell = face.winAscent + face.winDescent;
    double em = 0;
    TextMetrics m;
    if (height < 0) {
        em = -height;
        m.ascent = static_cast<int>(std::lround(em * face.winAscent / face.unitsPerEm));
        m.descent = static_cast<int>(std::lround(em * face.winDescent / face.unitsPerEm));
        m.height = m.ascent + m.descent;
        // The requested height is negative here, so the addition subtracts the em from the cell
        // height.
        m.internalLeading = m.height + height;
    } else {
        em = height * face.unitsPerEm / cell;
        m.height = height;
        m.ascent = static_cast<int>(std::lround(height * face.winAscent / cell));
        // Taken as the remainder, not rounded on its own, so ascent and descent add up to exactly
        // the requested height.
        m.descent = height - m.ascent;
        m.internalLeading = height - static_cast<int>(std::lround(em));
    }
    m.weight = description.weight;
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, em, em);
    cairo_matrix_init_identity(&identity);
    // Fixed rendering settings, whatever the machine's font configuration says.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    out.scaled = cairo_scaled_font_create(face.cairo, &size, &identity, options);
    cairo_font_options_destroy(options);
    // cairo reports failure through the object's status, not with a null pointer, and even a
    // failed object is given back with destroy.
    if (cairo_scaled_font_status(out.scaled) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(out.scaled);
        out.scaled = nullptr;
        return false;
    }
    out.description = description;
    out.metrics = m;
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(out.scaled, "x", &e);
    // Here the average width is the advance of "x"; dialogBaseUnits measures the alphabet instead,
    // so the two can differ.
    out.metrics.aveCharWidth = static_cast<int>(std::lround(e.x_advance));
    return true;
}

// Call with gdiLock held. The pointer stays good while other fonts are added, because map nodes do
// not move, but not after the font itself is deleted.
FontData* findFont(FontHandle font)
{
    Fonts& f = fonts();
    const auto v = static_cast<std::uintptr_t>(font);
    if (v == StockBase + DefaultGuiFont) {
        auto it = f.stock.find(v);
        // The stock font is made at its first use. A failure stores nothing, so the next call
        // tries again.
        if (it == f.stock.end()) {
            FontData data;
            LogFont d;
            d.height = StockFontHeight;
            d.faceName = L"MS Shell Dlg";
            if (!makeFont(d, data)) return nullptr;
            it = f.stock.emplace(v, data).first;
        }
        return &it->second;
    }
    const auto it = f.live.find(v);
    return it == f.live.end() ? nullptr : &it->second;
}

} // namespace

namespace detail {

// No extra reference is taken for the caller, so the result must not be used once deleteFont has
// removed the font.
cairo_scaled_font_t* scaledFont(FontHandle font)
{
    std::lock_guard guard(gdiLock());
    FontData* f = findFont(font);
    return f ? f->scaled : nullptr;
}

bool fontLive(FontHandle font) { return scaledFont(font) != nullptr; }

std::optional<TextMetrics> fontMetrics(FontHandle font)
{
    std::lock_guard guard(gdiLock());
    FontData* f = findFont(font);
    if (!f) return std::nullopt;
    return f->metrics;
}

} // namespace detail

using detail::gdiLock;

// At 96 dpi, 8 points give (768 + 36) / 72 = 11, returned as -11 so that makeFont reads it as an
// em size. Negative points come back positive and so mean a cell height.
int heightForPoints(int points)
{
    // Rounded to the nearest pixel, as the platform's MulDiv does.
    const int magnitude = (std::abs(points) * ScreenDpi + 36) / 72;
    return points >= 0 ? -magnitude : magnitude;
}

FontHandle createFont(const LogFont& font)
{
    if (font.weight < 0) return FontHandle::None;
    std::lock_guard guard(gdiLock());
    FontData data;
    if (!makeFont(font, data)) return FontHandle::None;
    Fonts& f = fonts();
    const auto id = f.next++;
    f.live.emplace(id, data);
    return static_cast<FontHandle>(id);
}

// Only computes the handle, without a lock or a font; findFont makes the font when something first
// needs it.
FontHandle getStockFont(int which)
{
    if (which != DefaultGuiFont) return FontHandle::None;
    return static_cast<FontHandle>(StockBase + static_cast<std::uintptr_t>(which));
}

bool deleteFont(FontHandle font)
{
    std::lock_guard guard(gdiLock());
    // Deleting the stock font reports success but leaves it in place.
    if (font == getStockFont(DefaultGuiFont)) return true;
    Fonts& f = fonts();
    const auto it = f.live.find(static_cast<std::uintptr_t>(font));
    if (it == f.live.end()) return false;
    // A font selected into a DC is refused, as on the platform.
    if (detail::fontSelected(font)) return false;
    cairo_scaled_font_destroy(it->second.scaled);
    f.live.erase(it);
    return true;
}

// Returns the description as it was given to createFont: a height of 0 stays 0 even though the
// default height was used.
std::optional<LogFont> fontDescription(FontHandle font)
{
    std::lock_guard guard(gdiLock());
    FontData* f = findFont(font);
    if (!f) return std::nullopt;
    return f->description;
}

// Counts fonts from createFont that are not yet deleted; the stock font is in the other map and is
// left out.
std::size_t liveFontCount()
{
    std::lock_guard guard(gdiLock());
    return fonts().live.size();
}

std::optional<TextMetrics> getTextMetrics(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    const FontHandle font = currentFont(dc);
    if (font == FontHandle::None) return std::nullopt;
    // Takes gdiLock a second time on this thread, so the lock cannot become a plain mutex without
    // changing this call.
    return detail::fontMetrics(font);
}

std::optional<Size> measureText(FontHandle font, const std::wstring& text)
{
    std::lock_guard guard(gdiLock());
    FontData* f = findFont(font);
    if (!f) return std::nullopt;
    int width = 0;
    if (!text.empty()) {
        cairo_text_extents_t e;
        cairo_scaled_font_text_extents(f->scaled, toUtf8(text).c_str(), &e);
        // Uses the advance, not the inked extent, so blanks at the end count towards the width.
        // Empty text is 0 wide but still has the font's height.
        width = static_cast<int>(std::lround(e.x_advance));
    }
    return Size{width, f->metrics.height};
}

std::optional<Size> dialogBaseUnits(FontHandle font)
{
    const auto letters = measureText(font, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    if (!letters) return std::nullopt;
    // Dividing the width of 52 letters by 26 gives twice the average, and adding 1 before halving
    // rounds it. A width of 338 gives 13, then 14 / 2 = 7 for an exact average of 6.5.
    return Size{(letters->cx / 26 + 1) / 2, letters->cy};
}

namespace {
// a·b/c rounded half away from zero, as the platform's MulDiv; c is never 0 here.
int mulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = product < 0 ? -product : product;
    const long long divisor = c < 0 ? -static_cast<long long>(c) : c;
    const long long quotient = (magnitude + divisor / 2) / divisor;
    return static_cast<int>(negative ? -quotient : quotient);
}
} // namespace

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height. With a 6 by 13 base, 50 by 14 units become 75 by 23 pixels.
Rect dialogUnitsToPixels(const Rect& units, Size baseUnits)
{
    return Rect{mulDiv(units.left, baseUnits.cx, 4), mulDiv(units.top, baseUnits.cy, 8),
                mulDiv(units.right, baseUnits.cx, 4), mulDiv(units.bottom, baseUnits.cy, 8)};
}

} // namespace win
