#pragma once
// Device contexts and the drawing objects selected into them, drawn with
// Cairo. A bitmap is a 32-bit image with alpha (premultiplied, as the blend
// expects); the drawing calls paint opaque colours into it. Handles are
// opaque numbers, never reused; every kind keeps a live count for leak tests.
// Stock objects are shared, never counted, and deleting one does nothing.
#include "win/Brush.h"
#include "win/Window.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

enum class DcHandle : std::uintptr_t { None = 0 };
enum class BitmapHandle : std::uintptr_t { None = 0 };
enum class PenHandle : std::uintptr_t { None = 0 };
enum class FontHandle : std::uintptr_t { None = 0 };
enum class PaletteHandle : std::uintptr_t { None = 0 };

// The colour answered for a point outside the DC's surface.
inline constexpr ColorRef ClrInvalid = 0xFFFFFFFF;

struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

// ---- Memory DCs and bitmaps ----

// A memory DC with a 1 x 1 bitmap of its own until another one is selected;
// that bitmap is a stock object: selecting it back puts the DC's own one back.
// The reference DC is only checked (None, or a live DC).
DcHandle createCompatibleDC(DcHandle reference);
// False for a DC that is not live, or one got from a window (release that one).
// liveDcCount counts window DCs not yet released too.
bool deleteDC(DcHandle dc);

// A top-down 32-bit bitmap, cleared to transparent black; None for an empty
// or negative size. The pixels, when given, are premultiplied 0xAARRGGBB,
// row after row (width x height of them).
BitmapHandle createBitmap32(int width, int height, const std::vector<std::uint32_t>* pixels = nullptr);
// The same, the reference DC only checked.
BitmapHandle createCompatibleBitmap(DcHandle reference, int width, int height);
// False when not live or selected into a DC.
bool deleteBitmap(BitmapHandle bitmap);
std::optional<Size> bitmapSize(BitmapHandle bitmap);
// The stored (premultiplied) 0xAARRGGBB value; nothing outside the bitmap.
std::optional<std::uint32_t> bitmapPixel(BitmapHandle bitmap, int x, int y);

// ---- Brushes (the solid ones are in win/Brush.h) ----

// A brush repeating a copy of the bitmap from the DC's origin; the bitmap
// may be deleted afterwards.
BrushHandle createPatternBrush(BitmapHandle bitmap);
// Stock objects, by the platform's numbers.
inline constexpr int WhiteBrush = 0;
inline constexpr int LtGrayBrush = 1;
inline constexpr int GrayBrush = 2;
inline constexpr int DkGrayBrush = 3;
inline constexpr int BlackBrush = 4;
inline constexpr int NullBrush = 5;
inline constexpr int WhitePen = 6;
inline constexpr int BlackPen = 7;
inline constexpr int NullPen = 8;
inline constexpr int DefaultGuiFont = 17;
BrushHandle getStockBrush(int which);
PenHandle getStockPen(int which);
FontHandle getStockFont(int which);

// ---- Pens ----
inline constexpr int PsSolid = 0;
inline constexpr int PsNull = 5;
// None for an unknown style or a negative width (0 draws one pixel wide).
PenHandle createPen(int style, int width, ColorRef color);
bool deletePen(PenHandle pen);
std::size_t livePenCount();

// ---- Logical palettes (the DCs are never palette devices) ----
inline constexpr std::uint16_t PaletteVersion = 0x300;
// None for another version or no entries.
PaletteHandle createPalette(std::uint16_t version, const std::vector<ColorRef>& entries);
bool deletePalette(PaletteHandle palette);
std::optional<std::vector<ColorRef>> paletteEntries(PaletteHandle palette);
std::size_t livePaletteCount();

// ---- Selection: each answers the object it replaced, None when the DC or the object is not live ----
BitmapHandle selectBitmap(DcHandle dc, BitmapHandle bitmap);
BrushHandle selectBrush(DcHandle dc, BrushHandle brush);
PenHandle selectPen(DcHandle dc, PenHandle pen);
FontHandle selectFont(DcHandle dc, FontHandle font);
PaletteHandle selectPalette(DcHandle dc, PaletteHandle palette, bool forceBackground);
// Entries mapped into the system palette: none, as no DC is a palette device.
int realizePalette(DcHandle dc);
BrushHandle currentBrush(DcHandle dc);
PenHandle currentPen(DcHandle dc);
FontHandle currentFont(DcHandle dc);
BitmapHandle currentBitmap(DcHandle dc);

inline constexpr int RasterCaps = 38;
inline constexpr int RcPalette = 0x0100;
int getDeviceCaps(DcHandle dc, int index);

// ---- Attributes ----
inline constexpr int Transparent = 1;
inline constexpr int Opaque = 2;
inline constexpr int Alternate = 1;
inline constexpr int Winding = 2;
// Each answers the previous value, ClrInvalid or 0 for a DC that is not live.
ColorRef setTextColor(DcHandle dc, ColorRef color);
ColorRef getTextColor(DcHandle dc);
ColorRef setBkColor(DcHandle dc, ColorRef color);
ColorRef getBkColor(DcHandle dc);
int setBkMode(DcHandle dc, int mode);
int getBkMode(DcHandle dc);
int setPolyFillMode(DcHandle dc, int mode);

// ---- Drawing ----
// The colour of a pixel, alpha dropped; ClrInvalid outside the surface.
ColorRef getPixel(DcHandle dc, int x, int y);
bool fillRect(DcHandle dc, const Rect& rect, BrushHandle brush);
// A one-pixel border inside the rectangle.
bool frameRect(DcHandle dc, const Rect& rect, BrushHandle brush);

inline constexpr std::uint32_t Srccopy = 0x00CC0020;
inline constexpr std::uint32_t Patcopy = 0x00F00021;
// Fills with the selected brush; PATCOPY only.
bool patBlt(DcHandle dc, int x, int y, int width, int height, std::uint32_t rop);
// Copies the source block as it is, alpha included; SRCCOPY only.
bool bitBlt(DcHandle dest, int x, int y, int width, int height, DcHandle source, int sx, int sy, std::uint32_t rop);

inline constexpr std::uint8_t AcSrcOver = 0;
inline constexpr std::uint8_t AcSrcAlpha = 1;
struct BlendFunction {
    std::uint8_t blendOp = AcSrcOver;
    std::uint8_t blendFlags = 0;
    std::uint8_t sourceConstantAlpha = 255;
    std::uint8_t alphaFormat = 0; // AcSrcAlpha: the source's own (premultiplied) alpha counts
};
// Source-over blend of the source block, stretched to the destination
// block by nearest pixel. Refused (false) for an empty or negative size, a
// source block outside the source's bitmap, or another operation.
bool alphaBlend(DcHandle dest, int x, int y, int width, int height, DcHandle source, int sx, int sy, int sourceWidth,
                int sourceHeight, BlendFunction blend);

// Outline with the pen, inside filled with the brush (right and bottom
// edges excluded, as on the platform).
bool rectangle(DcHandle dc, int left, int top, int right, int bottom);
// Filled with the brush by the fill mode, outlined with the pen.
bool polygon(DcHandle dc, const std::vector<Point>& points);
bool moveTo(DcHandle dc, int x, int y);
// A line with the pen from the current position, the end point excluded.
bool lineTo(DcHandle dc, int x, int y);

// ---- Text ----
inline constexpr std::uint32_t DtLeft = 0x0000;
inline constexpr std::uint32_t DtCenter = 0x0001;
inline constexpr std::uint32_t DtRight = 0x0002;
inline constexpr std::uint32_t DtVCenter = 0x0004;
inline constexpr std::uint32_t DtBottom = 0x0008;
inline constexpr std::uint32_t DtWordBreak = 0x0010;
inline constexpr std::uint32_t DtSingleLine = 0x0020;
inline constexpr std::uint32_t DtCalcRect = 0x0400;
inline constexpr std::uint32_t DtNoPrefix = 0x0800;
// Draws the text in the selected font and the text colour (the ground in
// the background colour when opaque). Without DtNoPrefix an "&" is dropped
// ("&&" gives one). DtCalcRect draws nothing and sets the rectangle's right
// and bottom to the text's extent. Answers the text's height, 0 on failure.
int drawText(DcHandle dc, const std::wstring& text, Rect& rect, std::uint32_t flags);
bool textOut(DcHandle dc, int x, int y, const std::wstring& text);
std::optional<Size> getTextExtent(DcHandle dc, const std::wstring& text);

// ---- Frames, edges, focus ----
inline constexpr std::uint32_t DfcButton = 4;
inline constexpr std::uint32_t DfcsButtonPush = 0x0010;
inline constexpr std::uint32_t DfcsInactive = 0x0100;
inline constexpr std::uint32_t DfcsPushed = 0x0200;
inline constexpr std::uint32_t DfcsAdjustRect = 0x2000;
// A push-button frame (the only kind the layer draws); DfcsAdjustRect moves
// the rectangle inside the frame. False for another kind.
bool drawFrameControl(DcHandle dc, Rect& rect, std::uint32_t type, std::uint32_t state);

inline constexpr std::uint32_t BdrRaisedOuter = 0x1;
inline constexpr std::uint32_t BdrSunkenOuter = 0x2;
inline constexpr std::uint32_t BdrRaisedInner = 0x4;
inline constexpr std::uint32_t BdrSunkenInner = 0x8;
inline constexpr std::uint32_t EdgeRaised = BdrRaisedOuter | BdrRaisedInner;
inline constexpr std::uint32_t EdgeSunken = BdrSunkenOuter | BdrSunkenInner;
inline constexpr std::uint32_t EdgeEtched = BdrSunkenOuter | BdrRaisedInner;
inline constexpr std::uint32_t BfLeft = 0x1;
inline constexpr std::uint32_t BfTop = 0x2;
inline constexpr std::uint32_t BfRight = 0x4;
inline constexpr std::uint32_t BfBottom = 0x8;
inline constexpr std::uint32_t BfRect = 0xF;
inline constexpr std::uint32_t BfAdjust = 0x2000;
bool drawEdge(DcHandle dc, Rect& rect, std::uint32_t edge, std::uint32_t flags);
// A dotted one-pixel frame that inverts what is under it.
bool drawFocusRect(DcHandle dc, const Rect& rect);

std::size_t liveDcCount();
std::size_t liveBitmapCount();

} // namespace win
