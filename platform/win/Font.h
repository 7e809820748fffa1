#pragma once
// Fonts. Every face is DejaVu Sans (its bold file from weight 600), read
// from its file through FreeType with fixed hinting and antialiasing, so the
// metrics do not depend on the machine's font settings. The screen is 96 dpi.
#include "win/Gdi.h"

#include <optional>
#include <string>

namespace win {

inline constexpr int FwNormal = 400;
inline constexpr int FwBold = 700;
inline constexpr int ScreenDpi = 96;

struct LogFont {
    // Negative: the character height (the em) in pixels; positive: the cell
    // height (ascent plus descent); 0: the default of 13 pixels of character height.
    int height = 0;
    int weight = FwNormal;
    bool italic = false;
    std::wstring faceName; // kept, never looked up
};

// The height that asks for a size in points (10 points: -13).
int heightForPoints(int points);

// None for a negative weight.
FontHandle createFont(const LogFont& font);
bool deleteFont(FontHandle font);
std::optional<LogFont> fontDescription(FontHandle font);
std::size_t liveFontCount();

struct TextMetrics {
    int height = 0;          // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0; // height less the character height
    int aveCharWidth = 0;    // the advance of "x"
    int weight = 0;
};
// Of the font selected into the DC (the default GUI font when none is).
std::optional<TextMetrics> getTextMetrics(DcHandle dc);
// Advance width of the text in the font; nothing for a font that is not live.
std::optional<Size> measureText(FontHandle font, const std::wstring& text);

// A dialog's base units from its font: cx the average width of "A" to "Z"
// and "a" to "z" (the 52 letters' width / 26, plus 1, halved), cy the font's height.
std::optional<Size> dialogBaseUnits(FontHandle font);
// Dialog units to pixels: x * cx / 4 and y * cy / 8 for each edge, rounded
// half away from zero as the platform's MulDiv.
Rect dialogUnitsToPixels(const Rect& units, Size baseUnits);

} // namespace win
