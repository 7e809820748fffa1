#pragma once
// The GDI+ the plug-in draws its pictures with: bitmaps, graphics on a DC or
// a bitmap, brushes (solid and linear gradients with a preset blend), pens
// and text, on Cairo. Colours are 0xAARRGGBB with straight alpha. Every call
// answers a status; before the painting library is started (win/Startup.h)
// each one answers GdiplusNotInitialized and does nothing.
//
// Lines and outlines are drawn with coordinates at pixel centres, so a
// one-pixel line at a whole coordinate covers exactly one row or column of
// pixels when smoothing is off; fills cover the area from edge to edge.
#include "win/Font.h"
#include "win/Gdi.h"
#include "win/Resource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace win::gdiplus {

enum class Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    WrongState = 8,
    UnknownImageFormat = 13,
    GdiplusNotInitialized = 18,
};

using Argb = std::uint32_t;
constexpr Argb argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return (static_cast<Argb>(a) << 24) | (static_cast<Argb>(r) << 16) | (static_cast<Argb>(g) << 8) | b;
}

struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
};

class Bitmap {
public:
    // A 32-bit bitmap with alpha, transparent; InvalidParameter for an empty or negative size.
    Bitmap(int width, int height);
    // Reads a PNG picture from the stream's start.
    explicit Bitmap(Stream& stream);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    Status lastStatus() const { return status_; }
    int width() const;
    int height() const;
    // A copy of part of the bitmap; null when the part is not inside it.
    std::unique_ptr<Bitmap> clone(int x, int y, int width, int height) const;
    // A GDI bitmap of the picture over the background colour (0: kept as it is, alpha included).
    Status getHBitmap(Argb background, BitmapHandle* out) const;
    Status getPixel(int x, int y, Argb* out) const;
    Status setPixel(int x, int y, Argb color);
    // The picture as a PNG file.
    Status savePng(std::vector<std::uint8_t>& out) const;

    cairo_surface_t* surface() const { return surface_; }

private:
    Bitmap() = default;
    cairo_surface_t* surface_ = nullptr;
    Status status_ = Status::Ok;
};

class Brush {
public:
    virtual ~Brush() = default;
    Status lastStatus() const { return status_; }
    // Sets the brush as the context's source.
    virtual void apply(cairo_t* cr) const = 0;

protected:
    Status status_ = Status::Ok;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(Argb color);
    void apply(cairo_t* cr) const override;
    Argb color() const { return color_; }

private:
    Argb color_;
};

enum class LinearGradientMode { Horizontal = 0, Vertical = 1 };

// Repeats beyond its rectangle, as the platform's default tiling does.
class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(const RectF& rect, Argb from, Argb to, LinearGradientMode mode);
    // The preset blend: colours at positions from 0 to 1, first at 0 and last at 1.
    Status setInterpolationColors(const Argb* colors, const float* positions, int count);
    void apply(cairo_t* cr) const override;
    // The colour at a position from 0 to 1 along the gradient (straight alpha).
    Argb colorAt(double t) const;

private:
    RectF rect_;
    LinearGradientMode mode_;
    std::vector<Argb> colors_;
    std::vector<float> positions_;
};

class Pen {
public:
    Pen(Argb color, float width = 1.0f);
    Status lastStatus() const { return status_; }
    Argb color() const { return color_; }
    float width() const { return width_; }

private:
    Argb color_;
    float width_;
    Status status_ = Status::Ok;
};

enum class FontStyle { Regular = 0, Bold = 1 };
class Font {
public:
    // A size in pixels (the character height).
    Font(float emPixels, FontStyle style);
    // The GDI font's face and size.
    explicit Font(FontHandle gdiFont);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    Status lastStatus() const { return status_; }
    FontHandle handle() const { return font_; }

private:
    FontHandle font_ = FontHandle::None;
    bool owned_ = false;
    Status status_ = Status::Ok;
};

enum class StringAlignment { Near = 0, Center = 1, Far = 2 };
struct StringFormat {
    StringAlignment alignment = StringAlignment::Near;     // across
    StringAlignment lineAlignment = StringAlignment::Near; // down
};

enum class SmoothingMode { Default = 0, HighSpeed = 1, HighQuality = 2, None = 3, AntiAlias = 4 };
enum class TextRenderingHint { SystemDefault = 0, SingleBitPerPixel = 2, AntiAlias = 4 };

class Graphics {
public:
    explicit Graphics(DcHandle dc);
    explicit Graphics(Bitmap& bitmap);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status lastStatus() const { return status_; }
    Status setSmoothingMode(SmoothingMode mode);
    Status setTextRenderingHint(TextRenderingHint hint);
    Status clear(Argb color);
    Status fillRectangle(const Brush& brush, const RectF& rect);
    Status drawRectangle(const Pen& pen, const RectF& rect);
    Status drawLine(const Pen& pen, float x1, float y1, float x2, float y2);
    // The whole image into the rectangle, scaled (bilinear).
    Status drawImage(const Bitmap& image, const RectF& dest);
    // A part of the image into the rectangle.
    Status drawImage(const Bitmap& image, const RectF& dest, float sx, float sy, float sw, float sh);
    Status drawString(const std::wstring& text, const Font& font, const RectF& layout, const StringFormat& format,
                      const Brush& brush);

private:
    Status begin() const;
    cairo_t* cr_ = nullptr;
    bool smooth_ = false;
    bool smoothText_ = true;
    Status status_ = Status::Ok;
};

// Live bitmaps, for leak tests.
std::size_t liveBitmapCount();

} // namespace win::gdiplus
