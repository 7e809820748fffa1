/*
 * Draws rectangles, lines, images and text through Cairo onto a DC or a 32-bit bitmap, and
 * converts bitmaps to and from PNG data and GDI handles. Constructors report failure through a
 * status, and Graphics refuses a brush, pen or font whose status is not Ok. A drawing call checks
 * its arguments, takes the GDI lock, saves the Cairo state, sets the source and restores the
 * state, so no setting leaks into the next call. Callers pass straight-alpha colours, while
 * surfaces hold premultiplied pixels. Painting must be started before an object is built, and most
 * operations check this again.
 */
#include "win/GdiPlus.h"

#include "win/GdiInternal.h"
#include "win/Startup.h"
#include "win/Text.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace win::gdiplus {

namespace {

// Counts the Bitmap objects that hold a surface. Both constructors raise it as their last step and
// the destructor lowers it only for a non-null surface, so failed bitmaps never count.
std::atomic<std::size_t> g_bitmaps{0};

bool started() { return paintingStarted(); }

// Adding 127 before dividing by 255 rounds to nearest: 0x80FF0000 has alpha 128, so red becomes
// (255 * 128 + 127) / 255 = 128 and the result is 0x80800000. Alpha 0 gives 0 whatever the colour
// was.
std::uint32_t premultiplied(Argb c)
{
    const std::uint32_t a = c >> 24;
    auto m = [&](int shift) { return (((c >> shift) & 0xFF) * a + 127) / 255; };
    return (a << 24) | (m(16) << 16) | (m(8) << 8) | m(0);
}

// Undoes premultiplied() as far as rounding allows. At low alpha the colour is coarse: 0x01C80000
// is stored as 0x01010000 and comes back as 0x01FF0000. Alpha 0 is answered first because it keeps
// no colour and would divide by zero; the cap covers a channel larger than its alpha.
Argb straight(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    if (a == 0) return 0;
    auto u = [&](int shift) { return std::min<std::uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a); };
    return (a << 24) | (u(16) << 16) | (u(8) << 8) | u(0);
}

// The stride is in bytes, so the row offset is added before the cast and x after it. Nothing is
// range-checked here: callers keep x and y inside, flush before access and mark the surface dirty
// after writing.
std::uint32_t* pixelAt(cairo_surface_t* s, int x, int y)
{
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s)) +
           x;
}

// Cairo expects straight channels from 0 to 1 and premultiplies them itself; a premultiplied
// colour passed here would have its alpha applied twice.
void setStraight(cairo_t* cr, Argb c)
{
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          (c >> 24) / 255.0);
}

// Cairo asks for exact byte counts, so a short read is an error and a truncated picture fails to
// load.
cairo_status_t readStream(void* closure, unsigned char* data, unsigned int length)
{
    auto* stream = static_cast<Stream*>(closure);
    return stream->read(data, length) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_READ_ERROR;
}

// Cairo delivers the PNG in successive pieces, so each call appends to the vector.
cairo_status_t writeVector(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::size_t liveBitmapCount() { return g_bitmaps.load(); }

Bitmap::Bitmap(int width, int height)
{
    if (!started()) {
        status_ = Status::GdiplusNotInitialized;
        return;
    }
    if (width <= 0 || height <= 0) {
        status_ = Status::InvalidParameter;
        return;
    }
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo answers a failed creation with an error surface, not null. Dropping it and storing
    // null lets the other methods test the pointer alone.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        status_ = Status::OutOfMemory;
        return;
    }
    ++g_bitmaps;
}

Bitmap::Bitmap(Stream& stream)
{
    if (!started()) {
        status_ = Status::GdiplusNotInitialized;
        return;
    }
    // Decoding starts at the beginning wherever the stream stood. When the resource step fails,
    // the stream is not even moved.
    if (resourceStepFails(ResourceStep::Decode) || !stream.seek(0)) {
        status_ = Status::UnknownImageFormat;
        return;
    }
    // The whole picture is decoded during this call, so the stream is not needed afterwards.
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readStream, &stream);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        status_ = Status::UnknownImageFormat;
        return;
    }
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        // Pictures without alpha come as 24-bit surfaces; keep every bitmap 32-bit.
        cairo_surface_t* argb32 = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                                              cairo_image_surface_get_height(s));
        // Cairo treats a source without alpha as opaque, so painting it over the new transparent
        // surface gives every pixel alpha 255.
        cairo_t* cr = cairo_create(argb32);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = argb32;
    }
    cairo_surface_flush(s);
    surface_ = s;
    ++g_bitmaps;
}

Bitmap::~Bitmap()
{
    if (surface_) {
        cairo_surface_destroy(surface_);
        --g_bitmaps;
    }
}

int Bitmap::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int Bitmap::height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

// The block must lie wholly inside the picture; it is refused, not trimmed. With a width of 10, x
// = 8 and w = 3 give null because 11 > 10. The result has pixels of its own.
std::unique_ptr<Bitmap> Bitmap::clone(int x, int y, int w, int h) const
{
    if (!started() || !surface_ || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width() || y + h > height())
        return nullptr;
    auto out = std::unique_ptr<Bitmap>(new Bitmap(w, h));
    if (out->lastStatus() != Status::Ok) return nullptr;
    cairo_t* cr = cairo_create(out->surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The negative offset brings source pixel (x, y) to 0, 0 of the copy.
    cairo_set_source_surface(cr, surface_, -x, -y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out->surface_);
    return out;
}

// Flattens the picture onto the background into a new GDI bitmap, which the caller must delete. A
// background with alpha 0 leaves the picture's own alpha in place.
Status Bitmap::getHBitmap(Argb background, BitmapHandle* out) const
{
    if (!started()) return Status::GdiplusNotInitialized;
    if (!surface_ || !out) return Status::InvalidParameter;
    const int w = width(), h = height();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    cairo_surface_flush(surface_);
    const std::uint32_t ground = premultiplied(background);
    const std::uint32_t groundAlpha = ground >> 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = *pixelAt(surface_, x, y);
            // The share of the ground that shows through. Pixel 0x80800000 over opaque white has
            // keep = 127: red is 128 + 127 = 255, green and blue are 0 + 127, alpha is 255, giving
            // 0xFFFF7F7F. No sum passes 255, because a premultiplied channel is at most its alpha
            // and the ground adds at most keep.
            const std::uint32_t keep = 255 - (p >> 24);
            // The picture over the ground (both premultiplied): p + ground * (1 - alpha).
            auto over = [&](int shift) {
                return ((p >> shift) & 0xFF) + (((ground >> shift) & 0xFF) * keep + 127) / 255;
            };
            const std::uint32_t a = (p >> 24) + (groundAlpha * keep + 127) / 255;
            pixels[static_cast<std::size_t>(y) * w + x] = (a << 24) | (over(16) << 16) | (over(8) << 8) | over(0);
        }
    *out = createBitmap32(w, h, &pixels);
    return *out == BitmapHandle::None ? Status::OutOfMemory : Status::Ok;
}

Status Bitmap::getPixel(int x, int y, Argb* out) const
{
    if (!started()) return Status::GdiplusNotInitialized;
    if (!surface_ || !out || x < 0 || y < 0 || x >= width() || y >= height()) return Status::InvalidParameter;
    cairo_surface_flush(surface_);
    *out = straight(*pixelAt(surface_, x, y));
    return Status::Ok;
}

// Replaces the pixel, alpha included, without blending. Reading it back may give a slightly
// different colour when alpha is below 255.
Status Bitmap::setPixel(int x, int y, Argb color)
{
    if (!started()) return Status::GdiplusNotInitialized;
    if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return Status::InvalidParameter;
    cairo_surface_flush(surface_);
    *pixelAt(surface_, x, y) = premultiplied(color);
    // Tells Cairo that the pixels changed behind its back, so it does not go on using anything it
    // cached from them.
    cairo_surface_mark_dirty(surface_);
    return Status::Ok;
}

Status Bitmap::savePng(std::vector<std::uint8_t>& out) const
{
    if (!started()) return Status::GdiplusNotInitialized;
    if (!surface_) return Status::InvalidParameter;
    // Cleared only after the checks, so a refused call leaves the caller's data alone. A write
    // that fails midway can leave part of a PNG in it.
    out.clear();
    return cairo_surface_write_to_png_stream(surface_, writeVector, &out) == CAIRO_STATUS_SUCCESS ? Status::Ok
                                                                                                   : Status::GenericError;
}

SolidBrush::SolidBrush(Argb color) : color_(color)
{
    if (!started()) status_ = Status::GdiplusNotInitialized;
}

void SolidBrush::apply(cairo_t* cr) const { setStraight(cr, color_); }

// Starts with two stops, from at 0 and to at 1. The size must be positive because apply() divides
// by the extent along the gradient.
LinearGradientBrush::LinearGradientBrush(const RectF& rect, Argb from, Argb to, LinearGradientMode mode)
    : rect_(rect), mode_(mode), colors_{from, to}, positions_{0.0f, 1.0f}
{
    if (!started())
        status_ = Status::GdiplusNotInitialized;
    else if (rect.width <= 0 || rect.height <= 0)
        status_ = Status::InvalidParameter;
}

// Stops must begin at exactly 0, end at exactly 1 and never go back. Equal neighbours are allowed
// and make a sharp colour change. The arrays are copied, and a refused call keeps the earlier
// stops.
Status LinearGradientBrush::setInterpolationColors(const Argb* colors, const float* positions, int count)
{
    if (!started()) return Status::GdiplusNotInitialized;
    if (!colors || !positions || count < 2 || positions[0] != 0.0f || positions[count - 1] != 1.0f)
        return Status::InvalidParameter;
    for (int i = 1; i < count; ++i)
        if (positions[i] < positions[i - 1]) return Status::InvalidParameter;
    colors_.assign(colors, colors + count);
    positions_.assign(positions, positions + count);
    return Status::Ok;
}

Argb LinearGradientBrush::colorAt(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    // Finds the segment holding t; the bound keeps k + 1 a valid index, which relies on there
    // being at least two stops. With positions 0, 0.5, 0.5, 1, t = 0.5 stays in the first segment
    // and t = 0.6 skips the empty one.
    std::size_t k = 0;
    while (k + 2 < positions_.size() && t > positions_[k + 1]) ++k;
    const double span = positions_[k + 1] - positions_[k];
    // An empty segment, as with positions 0, 0, 1 at t = 0, takes its first colour instead of
    // dividing by zero. From 0xFF000000 to 0xFFFFFFFF, u = 0.25 gives 63.75, rounded to 64, hence
    // 0xFF404040.
    const double u = span > 0 ? (t - positions_[k]) / span : 0.0;
    const Argb a = colors_[k], b = colors_[k + 1];
    // Each channel of the straight colours, mixed and rounded.
    auto mix = [&](int shift) -> Argb {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        return static_cast<Argb>(std::lround(ca + (cb - ca) * u));
    };
    return (mix(24) << 24) | (mix(16) << 16) | (mix(8) << 8) | mix(0);
}

void LinearGradientBrush::apply(cairo_t* cr) const
{
    // One pixel per step along the gradient, each taken at its centre and
    // mixed in straight alpha, then used as a repeating strip.
    const bool across = mode_ == LinearGradientMode::Horizontal;
    const double extent = across ? rect_.width : rect_.height;
    // An extent below half a pixel rounds to 0, so at least one step is kept.
    const int steps = std::max(1, static_cast<int>(std::lround(extent)));
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, across ? steps : 1, across ? 1 : steps);
    cairo_surface_flush(strip);
    for (int i = 0; i < steps; ++i) {
        // With 4 steps the samples fall at 0.125, 0.375, 0.625 and 0.875. Mixing comes before
        // premultiplying, so the stops blend as straight colours.
        const std::uint32_t p = premultiplied(colorAt((i + 0.5) / steps));
        *pixelAt(strip, across ? i : 0, across ? 0 : i) = p;
    }
    cairo_surface_mark_dirty(strip);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(strip);
    cairo_matrix_t m;
    // A pattern matrix maps drawing coordinates to strip coordinates, the reverse of placing the
    // strip. An extent of 10.4 has 10 steps, so the scale of about 0.96 fits them to it exactly.
    // For x = 20 and width 10, point 25 reads step 5 and point 30 wraps to step 0.
    const double scale = steps / extent;
    if (across)
        cairo_matrix_init(&m, scale, 0, 0, 1, -rect_.x * scale, -rect_.y);
    else
        cairo_matrix_init(&m, 1, 0, 0, scale, -rect_.x, -rect_.y * scale);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // Nearest keeps each step a flat colour; smoothing would mix the last step with the first
    // where the strip repeats.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern);
    // The context keeps the pattern and the pattern keeps the strip, so both references can be
    // dropped here.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(strip);
}

// Width 0 is valid; the drawing calls widen any pen below 1 to one pixel.
Pen::Pen(Argb color, float width) : color_(color), width_(width)
{
    if (!started())
        status_ = Status::GdiplusNotInitialized;
    else if (width < 0)
        status_ = Status::InvalidParameter;
}

Font::Font(float emPixels, FontStyle style)
{
    if (!started()) {
        status_ = Status::GdiplusNotInitialized;
        return;
    }
    if (emPixels <= 0) {
        status_ = Status::InvalidParameter;
        return;
    }
    // By the platform's convention a negative height asks for the em size, not the cell height.
    // 12.5 rounds to 13 and is passed as -13.
    font_ = createFont({-static_cast<int>(std::lround(emPixels)), style == FontStyle::Bold ? FwBold : FwNormal, false,
                        L"DejaVu Sans"});
    owned_ = font_ != FontHandle::None;
    if (!owned_) status_ = Status::GenericError;
}

// Wraps a handle that stays the caller's to delete. It may die later, so drawString looks it up
// again.
Font::Font(FontHandle gdiFont) : font_(gdiFont)
{
    if (!started())
        status_ = Status::GdiplusNotInitialized;
    else if (!detail::fontLive(gdiFont))
        status_ = Status::InvalidParameter;
}

Font::~Font()
{
    if (owned_) deleteFont(font_);
}

Graphics::Graphics(DcHandle dc)
{
    if (!started()) {
        status_ = Status::GdiplusNotInitialized;
        return;
    }
    cr_ = detail::dcContext(dc);
    if (!cr_) status_ = Status::InvalidParameter;
}

Graphics::Graphics(Bitmap& bitmap)
{
    if (!started()) {
        status_ = Status::GdiplusNotInitialized;
        return;
    }
    if (!bitmap.surface()) {
        status_ = Status::InvalidParameter;
        return;
    }
    // The context holds its own reference to the surface, so the pixels outlive the Bitmap if that
    // is destroyed first.
    cr_ = cairo_create(bitmap.surface());
}

Graphics::~Graphics()
{
    if (cr_) {
        // The last flush touches a surface that DC drawing may share, so it needs the same lock as
        // the drawing calls.
        std::lock_guard guard(detail::gdiLock());
        cairo_surface_flush(cairo_get_target(cr_));
        cairo_destroy(cr_);
    }
}

// Every public operation passes through here first. Without a context it answers the constructor's
// error, or InvalidParameter if none was recorded, so callers can rely on cr_ after Ok.
Status Graphics::begin() const
{
    if (!started()) return Status::GdiplusNotInitialized;
    if (!cr_) return status_ == Status::Ok ? Status::InvalidParameter : status_;
    return Status::Ok;
}

// Only remembered here; the rectangle and line calls apply it each time they draw. Images and text
// do not use it.
Status Graphics::setSmoothingMode(SmoothingMode mode)
{
    if (const Status s = begin(); s != Status::Ok) return s;
    smooth_ = mode == SmoothingMode::AntiAlias || mode == SmoothingMode::HighQuality;
    return Status::Ok;
}

Status Graphics::setTextRenderingHint(TextRenderingHint hint)
{
    if (const Status s = begin(); s != Status::Ok) return s;
    smoothText_ = hint != TextRenderingHint::SingleBitPerPixel;
    return Status::Ok;
}

Status Graphics::clear(Argb color)
{
    if (const Status s = begin(); s != Status::Ok) return s;
    std::lock_guard guard(detail::gdiLock());
    cairo_save(cr_);
    // SOURCE overwrites the pixels, so a translucent colour replaces what was there instead of
    // blending. The context's clip still limits the area.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    setStraight(cr_, color);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return Status::Ok;
}

// A zero width or height is accepted and paints nothing; a negative one is refused.
Status Graphics::fillRectangle(const Brush& brush, const RectF& rect)
{
    if (const Status s = begin(); s != Status::Ok) return s;
    if (brush.lastStatus() != Status::Ok) return Status::InvalidParameter;
    if (rect.width < 0 || rect.height < 0) return Status::InvalidParameter;
    std::lock_guard guard(detail::gdiLock());
    cairo_save(cr_);
    cairo_set_antialias(cr_, smooth_ ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    brush.apply(cr_);
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    return Status::Ok;
}

Status Graphics::drawRectangle(const Pen& pen, const RectF& rect)
{
    if (const Status s = begin(); s != Status::Ok) return s;
    if (pen.lastStatus() != Status::Ok || rect.width < 0 || rect.height < 0) return Status::InvalidParameter;
    std::lock_guard guard(detail::gdiLock());
    cairo_save(cr_);
    cairo_set_antialias(cr_, smooth_ ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    setStraight(cr_, pen.color());
    cairo_set_line_width(cr_, std::max(1.0f, pen.width()));
    // Half a pixel moves the line onto pixel centres, so a one-pixel pen fills whole pixels. At x
    // = 2 with width 5 the sides cover columns 2 and 7, one column beyond what fillRectangle would
    // fill.
    cairo_rectangle(cr_, rect.x + 0.5, rect.y + 0.5, rect.width, rect.height);
    cairo_stroke(cr_);
    cairo_restore(cr_);
    return Status::Ok;
}

Status Graphics::drawLine(const Pen& pen, float x1, float y1, float x2, float y2)
{
    if (const Status s = begin(); s != Status::Ok) return s;
    if (pen.lastStatus() != Status::Ok) return Status::InvalidParameter;
    std::lock_guard guard(detail::gdiLock());
    cairo_save(cr_);
    cairo_set_antialias(cr_, smooth_ ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    setStraight(cr_, pen.color());
    cairo_set_line_width(cr_, std::max(1.0f, pen.width()));
    // Butt caps stop the line at its end points. From x = 2 to 6 it runs from 2.5 to 6.5, covering
    // half of each end pixel when smoothed.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr_, x1 + 0.5, y1 + 0.5);
    cairo_line_to(cr_, x2 + 0.5, y2 + 0.5);
    cairo_stroke(cr_);
    cairo_restore(cr_);
    return Status::Ok;
}

// An image without a surface has size 0 and is refused by the overload below.
Status Graphics::drawImage(const Bitmap& image, const RectF& dest)
{
    return drawImage(image, dest, 0, 0, static_cast<float>(image.width()), static_cast<float>(image.height()));
}

Status Graphics::drawImage(const Bitmap& image, const RectF& dest, float sx, float sy, float sw, float sh)
{
    if (const Status s = begin(); s != Status::Ok) return s;
    if (!image.surface() || sw <= 0 || sh <= 0 || dest.width <= 0 || dest.height <= 0) return Status::InvalidParameter;
    std::lock_guard guard(detail::gdiLock());
    // The part alone, so that scaling never reaches the pixels beside it.
    const int px = static_cast<int>(std::floor(sx)), py = static_cast<int>(std::floor(sy));
    // Widens a fractional part to whole pixels: sx = 1.5 and sw = 2 give px = 1 and pw = 4 - 1 =
    // 3.
    const int pw = static_cast<int>(std::ceil(sx + sw)) - px, ph = static_cast<int>(std::ceil(sy + sh)) - py;
    if (px < 0 || py < 0 || px + pw > image.width() || py + ph > image.height()) return Status::InvalidParameter;
    cairo_surface_t* part = cairo_surface_create_for_rectangle(image.surface(), px, py, pw, ph);
    cairo_save(cr_);
    // The clip is set before the scaling because dest is in unscaled coordinates. It also bounds
    // the paint, which padding would otherwise spread over the whole target.
    cairo_rectangle(cr_, dest.x, dest.y, dest.width, dest.height);
    cairo_clip(cr_);
    cairo_translate(cr_, dest.x, dest.y);
    cairo_scale(cr_, dest.width / sw, dest.height / sh);
    // Shifts the part by the fraction cut off by rounding, -0.5 for sx = 1.5, so that sx itself
    // lands on the left edge of dest. Filter and extend belong to the source pattern, so they must
    // be set after it.
    cairo_set_source_surface(cr_, part, px - sx, py - sy);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(part);
    return Status::Ok;
}

Status Graphics::drawString(const std::wstring& text, const Font& font, const RectF& layout, const StringFormat& format,
                            const Brush& brush)
{
    if (const Status s = begin(); s != Status::Ok) return s;
    if (font.lastStatus() != Status::Ok || brush.lastStatus() != Status::Ok) return Status::InvalidParameter;
    std::lock_guard guard(detail::gdiLock());
    cairo_scaled_font_t* scaled = detail::scaledFont(font.handle());
    const auto metrics = detail::fontMetrics(font.handle());
    if (!scaled || !metrics) return Status::InvalidParameter;
    const std::string utf8 = toUtf8(text);
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(scaled, utf8.c_str(), &e);
    // With start 10, room 100 and size 40, Center gives 40 and Far gives 70. Text larger than the
    // room starts before the layout under both, and the clip cuts the overhang.
    auto place = [](StringAlignment a, double start, double room, double size) {
        if (a == StringAlignment::Center) return start + (room - size) / 2;
        if (a == StringAlignment::Far) return start + room - size;
        return start;
    };
    const double x = place(format.alignment, layout.x, layout.width, e.x_advance);
    const double top = place(format.lineAlignment, layout.y, layout.height, metrics->height);
    cairo_save(cr_);
    cairo_rectangle(cr_, layout.x, layout.y, layout.width, layout.height);
    cairo_clip(cr_);
    cairo_set_scaled_font(cr_, scaled);
    cairo_font_options_t* options = cairo_font_options_create();
    // Starts from the font's own options so that only antialiasing changes. This must follow
    // cairo_set_scaled_font, which replaces the context's font options.
    cairo_scaled_font_get_font_options(scaled, options);
    cairo_font_options_set_antialias(options, smoothText_ ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    brush.apply(cr_);
    // Cairo places text by its baseline, so the ascent is added to the top. Rounding starts the
    // text on a whole pixel: top 10.3 with ascent 12 gives 22.
    cairo_move_to(cr_, std::round(x), std::round(top) + metrics->ascent);
    cairo_show_text(cr_, utf8.c_str());
    cairo_restore(cr_);
    return Status::Ok;
}

} // namespace win::gdiplus
