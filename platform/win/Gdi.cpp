/*
 * Emulates the platform's drawing contexts, bitmaps, pens and palettes on top of cairo image
 * surfaces. A handle is a number looked up in one shared table of live objects, under one
 * recursive lock, and a lookup that fails makes the call return its failure value. A drawing call
 * finds its DC, builds a fresh cairo context from it (surface, clip, origin), paints and destroys
 * the context, so lasting state lives in the DC record alone; thin lines and pixel reads go
 * straight to the surface memory instead. Select calls store handles in the DC, and an object
 * still selected there cannot be deleted.
 */
#include "win/Gdi.h"

#include "win/Font.h"
#include "win/GdiInternal.h"
#include "win/Text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace win {

namespace {

struct BitmapData {
    cairo_surface_t* surface = nullptr;
    // The DC that holds this bitmap, or None. It mirrors that DC's bitmap field, so both must
    // change together; deleteBitmap and selectBitmap rely on it to refuse a bitmap in use.
    DcHandle selectedInto = DcHandle::None;
};

struct PenData {
    int style = PsSolid;
    // 0 and 1 both draw one-pixel lines; from 2 on strokeWithPen hands the line to cairo.
    int width = 0;
    ColorRef color = 0;
};

struct DcData {
    // Decides which calls apply: a window's DC ends through releaseSurfaceDC and takes no bitmap,
    // a memory DC ends through deleteDC.
    bool fromWindow = false;
    WindowHandle window = WindowHandle::None;
    cairo_surface_t* surface = nullptr; // a window's surface (referenced), or the memory DC's own 1 x 1
    // Added to logical coordinates to get surface coordinates: with an origin of (30, 20), logical
    // (5, 5) is surface pixel (35, 25).
    Point origin;
    Rect clip;                          // surface coordinates
    std::vector<Rect> excluded;         // parts of the clip left out (children, siblings above), surface coordinates
    // None means the DC's own 1 x 1 surface is in use; callers see that state as StockBitmap.
    BitmapHandle bitmap = BitmapHandle::None;
    BrushHandle brush = BrushHandle::None;
    PenHandle pen = PenHandle::None;
    FontHandle font = FontHandle::None;
    PaletteHandle palette = PaletteHandle::None;
    ColorRef textColor = 0x000000;
    ColorRef bkColor = 0xFFFFFF;
    int bkMode = Opaque;
    int fillMode = Alternate;
    // Where the next lineTo starts, in logical coordinates.
    Point position;
};

// The tables are maps because their entries do not move: a pointer from findDc or findBitmap stays
// good while other objects are added or erased, and dies only with its own entry. All kinds draw
// their ids from one counter, so a pen and a bitmap never share a number.
struct Objects {
    std::map<std::uintptr_t, DcData> dcs;
    std::map<std::uintptr_t, BitmapData> bitmaps;
    std::map<std::uintptr_t, PenData> pens;
    std::map<std::uintptr_t, std::vector<ColorRef>> palettes;
    std::uintptr_t next = 1;
};

// Never destroyed: what is still live at exit stays reachable, and no
// static destructor can run before the last use.
Objects& objects()
{
    static Objects* o = new Objects;
    return *o;
}

// Stock handles lie far above the ids counted up from 1, so findPen can tell them by range before
// it looks in the table.
constexpr std::uintptr_t StockPenBase = 0x7F000100;
// The 1 x 1 bitmap every memory DC starts with answers as this one handle.
constexpr auto StockBitmap = static_cast<BitmapHandle>(0x7F000300);
// Indexed by handle less StockPenBase, so 0x7F000101 gives entry 1, the solid black pen. The order
// must match the numbering that getStockPen uses from WhitePen to NullPen.
constexpr PenData StockPens[3] = {{PsSolid, 0, 0xFFFFFF}, {PsSolid, 0, 0x000000}, {PsNull, 0, 0}};

// The platform's classic three-dimensional colours, for frames and edges.
constexpr ColorRef Face = 0xF0F0F0;
constexpr ColorRef Light = 0xE3E3E3;
constexpr ColorRef Highlight = 0xFFFFFF;
constexpr ColorRef Shadow = 0xA0A0A0;
constexpr ColorRef DarkShadow = 0x696969;

// Takes no lock, so the caller must hold gdiLock for as long as it uses the pointer; erasing the
// DC ends it.
DcData* findDc(DcHandle dc)
{
    auto& o = objects();
    const auto it = o.dcs.find(static_cast<std::uintptr_t>(dc));
    return it == o.dcs.end() ? nullptr : &it->second;
}

BitmapData* findBitmap(BitmapHandle bitmap)
{
    auto& o = objects();
    const auto it = o.bitmaps.find(static_cast<std::uintptr_t>(bitmap));
    return it == o.bitmaps.end() ? nullptr : &it->second;
}

// Covers stock and created pens alike. The result is const because the stock entries are shared
// constants.
const PenData* findPen(PenHandle pen)
{
    const auto v = static_cast<std::uintptr_t>(pen);
    if (v >= StockPenBase && v < StockPenBase + 3) return &StockPens[v - StockPenBase];
    auto& o = objects();
    const auto it = o.pens.find(v);
    return it == o.pens.end() ? nullptr : &it->second;
}

// The surface that drawing goes to, borrowed from the DC or its bitmap. A memory DC with a bitmap
// draws into the bitmap; its own 1 x 1 surface stays alive underneath and comes back when the
// bitmap is selected out.
cairo_surface_t* surfaceOf(const DcData& d)
{
    if (d.bitmap != BitmapHandle::None)
        if (const BitmapData* b = findBitmap(d.bitmap)) return b->surface;
    return d.surface;
}

// A memory DC's clip is worked out from its current surface on each call, so it follows the
// selected bitmap without being stored. For a window's DC the surface size plays no part: the
// stored clip is the only bound.
Rect clipOf(const DcData& d)
{
    if (d.fromWindow) return d.clip;
    cairo_surface_t* s = surfaceOf(d);
    return Rect{0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
}

// The caller owns the context and must destroy it. Each call starts from cairo's defaults, so an
// operator, fill rule or transform set by one drawing call cannot leak into the next.
cairo_t* contextFor(const DcData& d)
{
    cairo_t* cr = cairo_create(surfaceOf(d));
    const Rect c = clipOf(d);
    if (d.excluded.empty()) {
        cairo_rectangle(cr, c.left, c.top, c.width(), c.height());
    } else {
        // The clip region as disjoint rectangles: the area less every excluded part.
        const cairo_rectangle_int_t area{c.left, c.top, std::max(0, c.width()), std::max(0, c.height())};
        // Subtracting in a region copes with excluded parts that overlap each other or reach
        // beyond the area. For an area of 10 x 10 less its top 10 x 4, one rectangle of 10 x 6 at
        // y = 4 is left. Sizes are held at 0 or more, so an inverted rectangle counts as empty.
        cairo_region_t* region = cairo_region_create_rectangle(&area);
        for (const Rect& e : d.excluded) {
            const cairo_rectangle_int_t cut{e.left, e.top, std::max(0, e.width()), std::max(0, e.height())};
            cairo_region_subtract_rectangle(region, &cut);
        }
        for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_region_destroy(region);
    }
    // An empty path clips everything away, as an empty region does.
    cairo_clip(cr);
    // Must follow the clip: the clip is in surface coordinates, while everything the caller draws
    // afterwards is in logical ones.
    cairo_translate(cr, d.origin.x, d.origin.y);
    // Without antialiasing a pixel is either painted or not, so shape edges leave no half-tinted
    // pixels.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    return cr;
}

// A ColorRef keeps red in the low byte and blue in the third: 0x0000FF is pure red, 0xFF0000 pure
// blue.
void setColor(cairo_t* cr, ColorRef color)
{
    cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
}

// A size of zero or less paints nothing, so border can pass on the height or width of a rectangle
// that has shrunk away.
void fillBox(cairo_t* cr, int x, int y, int w, int h, ColorRef color)
{
    if (w <= 0 || h <= 0) return;
    setColor(cr, color);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// The caller must hold gdiLock, as the counter is not atomic.
std::uintptr_t newId() { return objects().next++; }

// Calls f(pixel address) for a pixel in logical coordinates when it is inside the DC's area.
template <class F>
void withPixel(const DcData& d, int x, int y, F f)
{
    cairo_surface_t* s = surfaceOf(d);
    const Rect c = clipOf(d);
    const int sx = x + d.origin.x;
    const int sy = y + d.origin.y;
    if (sx < c.left || sy < c.top || sx >= c.right || sy >= c.bottom) return;
    for (const Rect& e : d.excluded)
        if (sx >= e.left && sy >= e.top && sx < e.right && sy < e.bottom) return;
    // Cairo may hold back drawing, so it is flushed before the memory is touched and told
    // afterwards that the memory changed; otherwise the two could see different pixels.
    cairo_surface_flush(s);
    auto* row = cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(sy) * cairo_image_surface_get_stride(s);
    f(reinterpret_cast<std::uint32_t*>(row) + sx);
    cairo_surface_mark_dirty(s);
}

// Turns a ColorRef into an ARGB pixel with full alpha by swapping red and blue: 0x112233 becomes
// 0xFF332211. At full alpha the premultiplied channels equal the plain ones.
std::uint32_t opaque(ColorRef c)
{
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A block of the DC's surface, copied out (logical coordinates); null when it
// is not wholly inside the surface.
cairo_surface_t* copyBlock(const DcData& d, int x, int y, int w, int h)
{
    cairo_surface_t* s = surfaceOf(d);
    const int sx = x + d.origin.x;
    const int sy = y + d.origin.y;
    const Rect c = clipOf(d);
    if (sx < c.left || sy < c.top || sx + w > c.right || sy + h > c.bottom) return nullptr;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    // SOURCE carries alpha over unchanged, and the negative offset puts the block's corner at (0,
    // 0) of the copy.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, -sx, -sy);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
}

} // namespace

namespace detail {

// Recursive, so a function that holds it can call another that takes it again on the same thread.
std::recursive_mutex& gdiLock()
{
    static std::recursive_mutex m;
    return m;
}

// Scans all live DCs, window and memory alike; no count of selections is kept, so nothing has to
// be updated when a DC goes away.
bool brushSelected(BrushHandle brush)
{
    std::lock_guard guard(gdiLock());
    for (const auto& [id, d] : objects().dcs)
        if (d.brush == brush) return true;
    return false;
}

// A new DC starts with the default GUI font, so that handle counts as selected for as long as one
// DC still has it.
bool fontSelected(FontHandle font)
{
    std::lock_guard guard(gdiLock());
    for (const auto& [id, d] : objects().dcs)
        if (d.font == font) return true;
    return false;
}

// The surface is borrowed: the table keeps its reference, and deleteBitmap drops it. No lock is
// taken here.
cairo_surface_t* bitmapSurface(BitmapHandle bitmap)
{
    BitmapData* b = findBitmap(bitmap);
    return b ? b->surface : nullptr;
}

// Takes over the caller's reference without adding one, so the caller must not destroy the surface
// afterwards; deleteBitmap does that.
BitmapHandle adoptBitmap(cairo_surface_t* surface)
{
    std::lock_guard guard(gdiLock());
    const auto id = newId();
    objects().bitmaps.emplace(id, BitmapData{surface, DcHandle::None});
    return static_cast<BitmapHandle>(id);
}

// The caller destroys the context. It holds its own reference to the surface, so it outlasts the
// lock taken here, but later changes to the DC's origin, clip or bitmap do not reach it.
cairo_t* dcContext(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    return d ? contextFor(*d) : nullptr;
}

// The surface is borrowed, not referenced. Either out pointer may be null, and both targets stay
// untouched when the DC is not live. The excluded parts are not reported, so a caller that paints
// through this surface sees only the plain clip.
cairo_surface_t* dcSurface(DcHandle dc, Point* origin, Rect* clip)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return nullptr;
    if (origin) *origin = d->origin;
    if (clip) *clip = clipOf(*d);
    return surfaceOf(*d);
}

// The DC takes a reference of its own, so the caller keeps and still releases its one. The clip
// must lie within the surface, because withPixel uses it as the only bound on memory access.
DcHandle createSurfaceDC(cairo_surface_t* surface, Point origin, Rect clip, WindowHandle window,
                         std::vector<Rect> excluded)
{
    std::lock_guard guard(gdiLock());
    DcData d;
    d.fromWindow = true;
    d.window = window;
    d.surface = cairo_surface_reference(surface);
    d.origin = origin;
    d.clip = clip;
    d.excluded = std::move(excluded);
    d.font = getStockFont(DefaultGuiFont);
    d.brush = getStockBrush(WhiteBrush);
    d.pen = getStockPen(BlackPen);
    const auto id = newId();
    objects().dcs.emplace(id, d);
    return static_cast<DcHandle>(id);
}

// The window must be the one the DC was made for, and a memory DC is refused. The surface is let
// go before the entry is erased, as erasing destroys the record that points to it.
bool releaseSurfaceDC(DcHandle dc, WindowHandle window)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d || !d->fromWindow || d->window != window) return false;
    cairo_surface_destroy(d->surface);
    objects().dcs.erase(static_cast<std::uintptr_t>(dc));
    return true;
}

} // namespace detail

using detail::gdiLock;

// The reference is only checked to be live; nothing is taken from it. The new DC has a 1 x 1
// surface, so larger drawing is clipped away until a bitmap is selected.
DcHandle createCompatibleDC(DcHandle reference)
{
    std::lock_guard guard(gdiLock());
    if (reference != DcHandle::None && !findDc(reference)) return DcHandle::None;
    DcData d;
    d.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    d.font = getStockFont(DefaultGuiFont);
    d.brush = getStockBrush(WhiteBrush);
    d.pen = getStockPen(BlackPen);
    const auto id = newId();
    objects().dcs.emplace(id, d);
    return static_cast<DcHandle>(id);
}

bool deleteDC(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d || d->fromWindow) return false;
    // The bitmap outlives the DC. Clearing its link lets it be deleted or selected elsewhere; left
    // set, it would name a dead DC and block both.
    if (BitmapData* b = findBitmap(d->bitmap)) b->selectedInto = DcHandle::None;
    cairo_surface_destroy(d->surface);
    objects().dcs.erase(static_cast<std::uintptr_t>(dc));
    return true;
}

// Pixels are rows from the top, premultiplied ARGB, exactly width times height of them. Without
// pixels the bitmap starts as all zero, which is fully transparent black.
BitmapHandle createBitmap32(int width, int height, const std::vector<std::uint32_t>* pixels)
{
    if (width <= 0 || height <= 0) return BitmapHandle::None;
    // Multiplied as size_t, since two large int sizes could overflow: 70000 x 70000 is 4.9
    // billion.
    if (pixels && pixels->size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return BitmapHandle::None;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure, such as too large a size, through the surface's status and not
    // through a null pointer.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return BitmapHandle::None;
    }
    if (pixels) {
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        // Copied row by row because the stride is in bytes and may be more than width times 4.
        for (int y = 0; y < height; ++y)
            std::copy_n(pixels->data() + static_cast<std::size_t>(y) * width, width,
                        reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride));
        cairo_surface_mark_dirty(s);
    }
    return detail::adoptBitmap(s);
}

// The reference is only checked: the result is a 32-bit ARGB bitmap whatever DC is named, with
// cleared contents.
BitmapHandle createCompatibleBitmap(DcHandle reference, int width, int height)
{
    {
        std::lock_guard guard(gdiLock());
        if (reference != DcHandle::None && !findDc(reference)) return BitmapHandle::None;
    }
    return createBitmap32(width, height);
}

bool deleteBitmap(BitmapHandle bitmap)
{
    std::lock_guard guard(gdiLock());
    // The stock bitmap has no table entry. Deleting it succeeds and frees nothing, so code that
    // deletes whatever selectBitmap returned still works.
    if (bitmap == StockBitmap) return true;
    BitmapData* b = findBitmap(bitmap);
    // A selected bitmap is refused, because its DC is still drawing into the surface.
    if (!b || b->selectedInto != DcHandle::None) return false;
    cairo_surface_destroy(b->surface);
    objects().bitmaps.erase(static_cast<std::uintptr_t>(bitmap));
    return true;
}

std::optional<Size> bitmapSize(BitmapHandle bitmap)
{
    std::lock_guard guard(gdiLock());
    BitmapData* b = findBitmap(bitmap);
    if (!b) return std::nullopt;
    return Size{cairo_image_surface_get_width(b->surface), cairo_image_surface_get_height(b->surface)};
}

// Gives the stored word as it is: premultiplied, with alpha on top and red above blue. getPixel
// instead divides the alpha out and answers in ColorRef order.
std::optional<std::uint32_t> bitmapPixel(BitmapHandle bitmap, int x, int y)
{
    std::lock_guard guard(gdiLock());
    BitmapData* b = findBitmap(bitmap);
    if (!b) return std::nullopt;
    cairo_surface_t* s = b->surface;
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
        return std::nullopt;
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

PenHandle getStockPen(int which)
{
    if (which < WhitePen || which > NullPen) return PenHandle::None;
    return static_cast<PenHandle>(StockPenBase + static_cast<std::uintptr_t>(which - WhitePen));
}

PenHandle createPen(int style, int width, ColorRef color)
{
    // Only solid and null styles exist, so strokeWithPen needs to tell apart nothing but these
    // two.
    if ((style != PsSolid && style != PsNull) || width < 0) return PenHandle::None;
    std::lock_guard guard(gdiLock());
    const auto id = newId();
    objects().pens.emplace(id, PenData{style, width, color & 0xFFFFFF});
    return static_cast<PenHandle>(id);
}

bool deletePen(PenHandle pen)
{
    std::lock_guard guard(gdiLock());
    const auto v = static_cast<std::uintptr_t>(pen);
    // Stock pens are not in the table, so they must be answered before the lookup, which would
    // report them as unknown. They also count as deleted while selected.
    if (v >= StockPenBase && v < StockPenBase + 3) return true;
    if (!objects().pens.count(v)) return false;
    for (const auto& [id, d] : objects().dcs)
        if (d.pen == pen) return false;
    objects().pens.erase(v);
    return true;
}

std::size_t livePenCount()
{
    std::lock_guard guard(gdiLock());
    return objects().pens.size();
}

// The entries are copied into the table. An empty list or another version is refused.
PaletteHandle createPalette(std::uint16_t version, const std::vector<ColorRef>& entries)
{
    if (version != PaletteVersion || entries.empty()) return PaletteHandle::None;
    std::lock_guard guard(gdiLock());
    const auto id = newId();
    objects().palettes.emplace(id, entries);
    return static_cast<PaletteHandle>(id);
}

bool deletePalette(PaletteHandle palette)
{
    std::lock_guard guard(gdiLock());
    const auto v = static_cast<std::uintptr_t>(palette);
    if (!objects().palettes.count(v)) return false;
    // As with pens, a palette that some DC still has is kept, so a DC never names a dead one.
    for (const auto& [id, d] : objects().dcs)
        if (d.palette == palette) return false;
    objects().palettes.erase(v);
    return true;
}

std::optional<std::vector<ColorRef>> paletteEntries(PaletteHandle palette)
{
    std::lock_guard guard(gdiLock());
    const auto it = objects().palettes.find(static_cast<std::uintptr_t>(palette));
    if (it == objects().palettes.end()) return std::nullopt;
    return it->second;
}

std::size_t livePaletteCount()
{
    std::lock_guard guard(gdiLock());
    return objects().palettes.size();
}

BitmapHandle selectBitmap(DcHandle dc, BitmapHandle bitmap)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d || d->fromWindow) return BitmapHandle::None; // a window's DC takes no bitmap
    // The answer must be fixed before the field changes. The DC's own surface is reported as
    // StockBitmap, and passing that back later restores it, which gives the usual select, draw,
    // select back sequence.
    const BitmapHandle previous = d->bitmap == BitmapHandle::None ? StockBitmap : d->bitmap;
    if (bitmap == StockBitmap) {
        // Back to the DC's own bitmap.
        if (BitmapData* old = findBitmap(d->bitmap)) old->selectedInto = DcHandle::None;
        d->bitmap = BitmapHandle::None;
        return previous;
    }
    BitmapData* b = findBitmap(bitmap);
    // A bitmap lives in one DC at a time.
    if (!b || (b->selectedInto != DcHandle::None && b->selectedInto != dc)) return BitmapHandle::None;
    // The old link is cleared before the new one is set. When the same bitmap is selected again,
    // old and b are one entry, and the other order would leave it marked free while the DC still
    // uses it.
    if (BitmapData* old = findBitmap(d->bitmap)) old->selectedInto = DcHandle::None;
    b->selectedInto = dc;
    d->bitmap = bitmap;
    return previous;
}

// Like the other select calls, it returns the former handle so the caller can put it back, and a
// handle that is not live leaves the DC unchanged.
BrushHandle selectBrush(DcHandle dc, BrushHandle brush)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d || !detail::brushLive(brush)) return BrushHandle::None;
    return std::exchange(d->brush, brush);
}

PenHandle selectPen(DcHandle dc, PenHandle pen)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d || !findPen(pen)) return PenHandle::None;
    return std::exchange(d->pen, pen);
}

FontHandle selectFont(DcHandle dc, FontHandle font)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d || !detail::fontLive(font)) return FontHandle::None;
    return std::exchange(d->font, font);
}

// A DC starts without a palette, so the first successful call returns None as well. None itself is
// not a live palette, so a DC gives one up only for another or when it is destroyed, and
// deletePalette refuses until then.
PaletteHandle selectPalette(DcHandle dc, PaletteHandle palette, bool)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d || !objects().palettes.count(static_cast<std::uintptr_t>(palette))) return PaletteHandle::None;
    return std::exchange(d->palette, palette);
}

// Colours are written directly as 32-bit pixels, so no palette entry is ever mapped and the count
// is 0.
int realizePalette(DcHandle) { return 0; }

BrushHandle currentBrush(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    return d ? d->brush : BrushHandle::None;
}

PenHandle currentPen(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    return d ? d->pen : PenHandle::None;
}

FontHandle currentFont(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    return d ? d->font : FontHandle::None;
}

BitmapHandle currentBitmap(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return BitmapHandle::None;
    // A window's DC has no bitmap and answers None; a memory DC on its own surface answers the
    // stock handle, the same one selectBitmap would return.
    if (d->bitmap == BitmapHandle::None && !d->fromWindow) return StockBitmap;
    return d->bitmap;
}

int getDeviceCaps(DcHandle dc, int index)
{
    std::lock_guard guard(gdiLock());
    if (!findDc(dc)) return 0;
    if (index == RasterCaps) return 0x0001 | 0x0008 | 0x0800; // bit blocks, scaling, stretching; no RcPalette
    return 0;
}

// The top byte is dropped, so a stored colour has 24 bits. The colour setters return the previous
// value, or ClrInvalid when the DC is not live.
ColorRef setTextColor(DcHandle dc, ColorRef color)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    return d ? std::exchange(d->textColor, color & 0xFFFFFF) : ClrInvalid;
}

ColorRef getTextColor(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    return d ? d->textColor : ClrInvalid;
}

ColorRef setBkColor(DcHandle dc, ColorRef color)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    return d ? std::exchange(d->bkColor, color & 0xFFFFFF) : ClrInvalid;
}

ColorRef getBkColor(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    return d ? d->bkColor : ClrInvalid;
}

int setBkMode(DcHandle dc, int mode)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    // 0 signals failure, for a dead DC or an unknown mode, and the mode in force is kept.
    if (!d || (mode != Transparent && mode != Opaque)) return 0;
    return std::exchange(d->bkMode, mode);
}

int getBkMode(DcHandle dc)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    return d ? d->bkMode : 0;
}

int setPolyFillMode(DcHandle dc, int mode)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d || (mode != Alternate && mode != Winding)) return 0;
    return std::exchange(d->fillMode, mode);
}

// ClrInvalid also comes back for a pixel outside the clip or inside an excluded part, as withPixel
// then never runs the callback.
ColorRef getPixel(DcHandle dc, int x, int y)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return ClrInvalid;
    ColorRef out = ClrInvalid;
    withPixel(*d, x, y, [&](std::uint32_t* p) {
        const std::uint32_t v = *p;
        const std::uint32_t a = v >> 24;
        auto channel = [&](int shift) -> std::uint32_t {
            const std::uint32_t c = (v >> shift) & 0xFF;
            // Divides the alpha out again, rounding to nearest. For 0x80402010 alpha is 128, so
            // red 64 becomes (64 * 255 + 64) / 128 = 128, green 64 and blue 32, and the answer is
            // 0x204080. Alpha 0 has no colour to recover and gives 0, which also avoids dividing
            // by zero.
            return a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
        };
        out = channel(16) | (channel(8) << 8) | (channel(0) << 16);
    });
    return out;
}

bool fillRect(DcHandle dc, const Rect& rect, BrushHandle brush)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return false;
    if (!detail::brushLive(brush)) return false;
    cairo_t* cr = contextFor(*d);
    // The null brush draws nothing, and that is no failure.
    if (detail::setBrushSource(cr, brush) && rect.width() > 0 && rect.height() > 0) {
        // SOURCE replaces the pixels, alpha included, rather than blending the brush over them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return true;
}

bool frameRect(DcHandle dc, const Rect& rect, BrushHandle brush)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return false;
    if (!detail::brushLive(brush)) return false;
    cairo_t* cr = contextFor(*d);
    if (detail::setBrushSource(cr, brush) && rect.width() > 0 && rect.height() > 0) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        // Under the even-odd rule the inner rectangle cuts a hole and leaves a frame one pixel
        // wide: 5 x 4 less 3 x 2 paints 14 pixels. With a side of 2 or less there is no inside, so
        // the whole rectangle is painted.
        if (rect.width() > 2 && rect.height() > 2)
            cairo_rectangle(cr, rect.left + 1, rect.top + 1, rect.width() - 2, rect.height() - 2);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return true;
}

// Fills with the brush selected into the DC. Only the plain pattern copy is offered; any other
// operation fails.
bool patBlt(DcHandle dc, int x, int y, int width, int height, std::uint32_t rop)
{
    if (rop != Patcopy) return false;
    BrushHandle brush;
    {
        std::lock_guard guard(gdiLock());
        const DcData* d = findDc(dc);
        if (!d) return false;
        brush = d->brush;
    }
    // A negative size runs the other way from the corner.
    const Rect r{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width), std::max(y, y + height)};
    return fillRect(dc, r, brush);
}

// Copies without scaling or blending, alpha included. The block is first copied out to a surface
// of its own, so source and destination may be the same DC and overlap.
bool bitBlt(DcHandle dest, int x, int y, int width, int height, DcHandle source, int sx, int sy, std::uint32_t rop)
{
    if (rop != Srccopy || width < 0 || height < 0) return false;
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dest);
    const DcData* s = findDc(source);
    if (!d || !s) return false;
    if (width == 0 || height == 0) return true;
    // The part of the source block outside its surface is left as it was in the destination.
    cairo_surface_t* ss = surfaceOf(*s);
    const Rect sc = clipOf(*s);
    const int bx = sx + s->origin.x;
    const int by = sy + s->origin.y;
    // The source block cut down to its surface. With sx = -2, width 10 and a source 5 wide,
    // columns 0 to 5 remain; bx is -2, so for x = 20 the copy starts at 22, where those pixels
    // would have landed in the full block.
    const Rect inside{std::max(bx, sc.left), std::max(by, sc.top), std::min(bx + width, sc.right),
                      std::min(by + height, sc.bottom)};
    if (inside.width() <= 0 || inside.height() <= 0) return true;
    // copyBlock expects logical coordinates and adds the origin itself, so it is taken off here.
    // After the cut above the block lies inside the clip, the condition for copyBlock to return a
    // surface.
    cairo_surface_t* block = copyBlock(*s, inside.left - s->origin.x, inside.top - s->origin.y, inside.width(), inside.height());
    (void)ss;
    cairo_t* cr = contextFor(*d);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const int dx = x + (inside.left - bx);
    const int dy = y + (inside.top - by);
    cairo_set_source_surface(cr, block, dx, dy);
    cairo_rectangle(cr, dx, dy, inside.width(), inside.height());
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(block);
    return true;
}

// Unlike bitBlt, it fails when the source block is not wholly inside its surface, and a negative
// or zero size is an error rather than a mirrored or empty copy.
bool alphaBlend(DcHandle dest, int x, int y, int width, int height, DcHandle source, int sx, int sy, int sourceWidth,
                int sourceHeight, BlendFunction blend)
{
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || blend.blendOp != AcSrcOver) return false;
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dest);
    const DcData* s = findDc(source);
    if (!d || !s) return false;
    cairo_surface_t* block = copyBlock(*s, sx, sy, sourceWidth, sourceHeight);
    if (!block) return false;
    if (blend.alphaFormat != AcSrcAlpha) {
        // Without per-pixel alpha the source counts as opaque.
        unsigned char* data = cairo_image_surface_get_data(block);
        const int stride = cairo_image_surface_get_stride(block);
        for (int r = 0; r < sourceHeight; ++r) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(r) * stride);
            // Done on the copy, so the source bitmap keeps its own alpha.
            for (int c = 0; c < sourceWidth; ++c) row[c] |= 0xFF000000u;
        }
        cairo_surface_mark_dirty(block);
    }
    cairo_t* cr = contextFor(*d);
    // The clip is set before the translation and scaling, so it is measured in the destination's
    // logical units. It matters because the paint below would otherwise cover the DC's whole area,
    // as the padded source has no end.
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // Maps source pixels to destination size: 10 columns drawn 20 wide scale by 2. NEAREST then
    // repeats or skips whole pixels instead of mixing neighbours, and PAD keeps samples at the rim
    // from reading transparent pixels outside the block.
    cairo_scale(cr, static_cast<double>(width) / sourceWidth, static_cast<double>(height) / sourceHeight);
    cairo_set_source_surface(cr, block, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The constant alpha multiplies whatever alpha the pixels have: 128 paints at about half
    // strength, 0 changes nothing.
    cairo_paint_with_alpha(cr, blend.sourceConstantAlpha / 255.0);
    cairo_destroy(cr);
    cairo_surface_destroy(block);
    return true;
}

namespace {

// One-pixel lines by Bresenham's steps, the end point excluded.
void plotLine(const DcData& d, Point a, Point b, ColorRef color)
{
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int stepX = a.x < b.x ? 1 : -1, stepY = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    Point p = a;
    while (!(p == b)) {
        withPixel(d, p.x, p.y, [&](std::uint32_t* px) { *px = opaque(color); });
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.x += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            p.y += stepY;
        }
    }
}

// Shared by rectangle, polygon and lineTo. A null pen or fewer than two points draws nothing.
void strokeWithPen(const DcData& d, const std::vector<Point>& points, bool closed)
{
    const PenData* pen = findPen(d.pen);
    if (!pen || pen->style == PsNull || points.size() < 2) return;
    if (pen->width <= 1) {
        // Each segment leaves out its end, which is where the next one starts, so joints are
        // plotted once. An open path therefore lacks its last pixel, while a closed one is
        // completed by the segment back to the first point.
        for (std::size_t i = 0; i + 1 < points.size(); ++i) plotLine(d, points[i], points[i + 1], pen->color);
        if (closed) plotLine(d, points.back(), points.front(), pen->color);
        return;
    }
    cairo_t* cr = contextFor(d);
    setColor(cr, pen->color);
    cairo_set_line_width(cr, pen->width);
    // The half moves the path from pixel corners to pixel centres, so a wide line is centred on
    // the pixels named by the points.
    cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    if (closed) cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_destroy(cr);
}

} // namespace

// The brush fills first and the pen goes over its rim. Nothing is drawn for an empty or inverted
// rectangle, yet the call succeeds.
bool rectangle(DcHandle dc, int left, int top, int right, int bottom)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return false;
    cairo_t* cr = contextFor(*d);
    if (detail::setBrushSource(cr, d->brush) && right > left && bottom > top) {
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Right and bottom are exclusive, so the outline runs one pixel inside them: for (0, 0, 10, 5)
    // the corners are (0, 0), (9, 0), (9, 4) and (0, 4).
    if (right - left >= 1 && bottom - top >= 1)
        strokeWithPen(*d, {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}}, true);
    return true;
}

bool polygon(DcHandle dc, const std::vector<Point>& points)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d || points.size() < 2) return false;
    cairo_t* cr = contextFor(*d);
    if (detail::setBrushSource(cr, d->brush)) {
        // The fill mode matters where the outline crosses itself: even-odd leaves areas enclosed
        // twice empty, winding fills those that are circled in one direction.
        cairo_set_fill_rule(cr, d->fillMode == Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_move_to(cr, points[0].x, points[0].y);
        for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // The polygon is always closed, even when the last point does not repeat the first.
    strokeWithPen(*d, points, true);
    return true;
}

bool moveTo(DcHandle dc, int x, int y)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d) return false;
    d->position = {x, y};
    return true;
}

bool lineTo(DcHandle dc, int x, int y)
{
    std::lock_guard guard(gdiLock());
    DcData* d = findDc(dc);
    if (!d) return false;
    // Draws from the old position, so it must come before the update. The end pixel is left out
    // and becomes the first pixel of the next lineTo. The position moves even when the pen draws
    // nothing.
    strokeWithPen(*d, {d->position, {x, y}}, false);
    d->position = {x, y};
    return true;
}

namespace {

// A doubled ampersand becomes one and a single one disappears, also at the end of the text: "Save
// && &Exit" gives "Save & Exit". Stepping over the second of a pair keeps it from being read as
// the start of another prefix.
std::wstring withoutPrefixes(const std::wstring& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&') {
                out += L'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// Width in whole pixels, rounded from cairo's advance, so trailing blanks count, which they would
// not in the ink extents.
int advance(cairo_scaled_font_t* font, const std::wstring& text)
{
    if (text.empty()) return 0;
    const std::string utf8 = toUtf8(text);
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(font, utf8.c_str(), &e);
    return static_cast<int>(std::lround(e.x_advance));
}

// Always returns at least one line, even for empty text. Expects text whose prefixes are already
// removed, as they would add to the measured widths.
std::vector<std::wstring> splitLines(cairo_scaled_font_t* font, const std::wstring& text, std::uint32_t flags, int width)
{
    std::vector<std::wstring> lines;
    if (flags & DtSingleLine) {
        std::wstring one;
        // Line breaks are dropped without a blank in their place: "ab\ncd" becomes "abcd".
        for (wchar_t c : text)
            if (c != L'\r' && c != L'\n') one += c;
        lines.push_back(one);
        return lines;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(L'\n', start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // Lets both line endings work: the search is for the newline, and a carriage return just
        // before it is taken off.
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (flags & DtWordBreak) {
            // Greedy wrapping at blanks; a word wider than the line stays whole.
            std::wstring current;
            std::size_t i = 0;
            // The test includes the end position, so an empty line passes once and still yields
            // one empty line. A blank at the end adds an empty word and so stays in the line,
            // while blanks at its start vanish because current is still empty.
            while (i <= line.size()) {
                const std::size_t blank = std::min(line.find(L' ', i), line.size());
                const std::wstring word = line.substr(i, blank - i);
                const std::wstring candidate = current.empty() ? word : current + L' ' + word;
                // The whole candidate is measured each time instead of adding up word widths. A
                // word goes to a new line only if current already holds something, which is what
                // leaves an overlong word whole.
                if (!current.empty() && advance(font, candidate) > width) {
                    lines.push_back(current);
                    current = word;
                } else {
                    current = candidate;
                }
                i = blank + 1;
            }
            lines.push_back(current);
        } else {
            lines.push_back(line);
        }
        if (end == std::wstring::npos) break;
        // Text that ends in a newline gets one more, empty line, and that line counts towards the
        // height drawText returns.
        start = end + 1;
    }
    return lines;
}

} // namespace

// Returns the height of all lines in pixels, or 0 when the DC or its font is not available. The
// order is to strip prefixes, split, then either measure or draw, so DtCalcRect and the real
// drawing agree on the line breaks for the same rectangle width.
int drawText(DcHandle dc, const std::wstring& text, Rect& rect, std::uint32_t flags)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return 0;
    cairo_scaled_font_t* font = detail::scaledFont(d->font);
    if (!font) return 0;
    const std::wstring shown = (flags & DtNoPrefix) ? text : withoutPrefixes(text);
    const TextMetrics metrics = *detail::fontMetrics(d->font);
    const int ascent = metrics.ascent;
    const int lineHeight = metrics.height;
    const std::vector<std::wstring> lines = splitLines(font, shown, flags, rect.width());
    const int total = lineHeight * static_cast<int>(lines.size());
    // Only the right and bottom edges are rewritten, and nothing is drawn. The right edge may move
    // either way, as it follows the widest line and not the width passed in.
    if (flags & DtCalcRect) {
        int widest = 0;
        for (const auto& l : lines) widest = std::max(widest, advance(font, l));
        rect.right = rect.left + widest;
        rect.bottom = rect.top + total;
        return total;
    }
    int y = rect.top;
    // Vertical placement applies to single-line text only; several lines start at the top whatever
    // the flags say. A 15 pixel line centred in 20 pixels starts 2 below the top.
    if (flags & DtSingleLine) {
        if (flags & DtVCenter)
            y = rect.top + (rect.height() - lineHeight) / 2;
        else if (flags & DtBottom)
            y = rect.bottom - lineHeight;
    }
    cairo_t* cr = contextFor(*d);
    cairo_set_scaled_font(cr, font);
    for (const auto& line : lines) {
        const int w = advance(font, line);
        int x = rect.left;
        if (flags & DtCenter)
            x = rect.left + (rect.width() - w) / 2;
        else if (flags & DtRight)
            x = rect.right - w;
        // The background covers just the measured width of the line, not the whole rectangle, and
        // must be painted before the glyphs.
        if (d->bkMode == Opaque) fillBox(cr, x, y, w, lineHeight, d->bkColor);
        if (!line.empty()) {
            setColor(cr, d->textColor);
            // Cairo places text by its baseline, so the ascent is added to the top of the line.
            cairo_move_to(cr, x, y + ascent);
            cairo_show_text(cr, toUtf8(line).c_str());
        }
        y += lineHeight;
    }
    cairo_destroy(cr);
    return total;
}

bool textOut(DcHandle dc, int x, int y, const std::wstring& text)
{
    // The rectangle only supplies the corner: with these flags text is neither wrapped nor
    // aligned, so its size has no effect. The huge extent still leaves room in an int for ordinary
    // coordinates to be added.
    Rect r{x, y, x + 0x3FFFFFFF, y + 0x3FFFFFFF};
    return drawText(dc, text, r, DtSingleLine | DtNoPrefix) > 0 || text.empty();
}

std::optional<Size> getTextExtent(DcHandle dc, const std::wstring& text)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return std::nullopt;
    return measureText(d->font, text);
}

namespace {

// One border: the top and left lines in one colour, the bottom and right in another.
void border(cairo_t* cr, const Rect& r, std::uint32_t sides, ColorRef topLeft, ColorRef bottomRight)
{
    if (sides & BfLeft) fillBox(cr, r.left, r.top, 1, r.height(), topLeft);
    if (sides & BfTop) fillBox(cr, r.left, r.top, r.width(), 1, topLeft);
    if (sides & BfRight) fillBox(cr, r.right - 1, r.top, 1, r.height(), bottomRight);
    if (sides & BfBottom) fillBox(cr, r.left, r.bottom - 1, r.width(), 1, bottomRight);
}

// Moves in only the sides that were drawn, so a later border touches the edge where one is
// missing.
Rect shrink(Rect r, std::uint32_t sides)
{
    if (sides & BfLeft) ++r.left;
    if (sides & BfTop) ++r.top;
    if (sides & BfRight) --r.right;
    if (sides & BfBottom) --r.bottom;
    return r;
}

} // namespace

// Draws up to two nested one-pixel borders, the outer one first and the inner one inside what is
// left. For a 10 x 10 rectangle with both borders and all sides, r ends as (2, 2) to (8, 8).
bool drawEdge(DcHandle dc, Rect& rect, std::uint32_t edge, std::uint32_t flags)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return false;
    cairo_t* cr = contextFor(*d);
    Rect r = rect;
    const std::uint32_t sides = flags & BfRect;
    if (edge & (BdrRaisedOuter | BdrSunkenOuter)) {
        // If raised and sunken bits are both set, raised wins; the inner border below does the
        // same.
        if (edge & BdrRaisedOuter)
            border(cr, r, sides, Light, DarkShadow);
        else
            border(cr, r, sides, Shadow, Highlight);
        r = shrink(r, sides);
    }
    if (edge & (BdrRaisedInner | BdrSunkenInner)) {
        if (edge & BdrRaisedInner)
            border(cr, r, sides, Highlight, Shadow);
        else
            border(cr, r, sides, DarkShadow, Light);
        r = shrink(r, sides);
    }
    cairo_destroy(cr);
    // The caller's rectangle changes only on request, and then becomes the space inside the
    // borders.
    if (flags & BfAdjust) rect = r;
    return true;
}

bool drawFrameControl(DcHandle dc, Rect& rect, std::uint32_t type, std::uint32_t state)
{
    // Only push buttons are drawn; any other type or state fails before anything is painted.
    if (type != DfcButton || !(state & DfcsButtonPush)) return false;
    {
        std::lock_guard guard(gdiLock());
        const DcData* d = findDc(dc);
        if (!d) return false;
        cairo_t* cr = contextFor(*d);
        fillBox(cr, rect.left, rect.top, rect.width(), rect.height(), Face);
        cairo_destroy(cr);
    }
    Rect r = rect;
    if (state & DfcsPushed) {
        // A pushed button shows a flat shadow frame.
        std::lock_guard guard(gdiLock());
        cairo_t* cr = contextFor(*findDc(dc));
        border(cr, r, BfRect, DarkShadow, DarkShadow);
        border(cr, shrink(r, BfRect), BfRect, Shadow, Shadow);
        cairo_destroy(cr);
        r = shrink(shrink(r, BfRect), BfRect);
    } else {
        // BfAdjust makes drawEdge shrink r, which is then handed to the caller below if it asked
        // for the inner area.
        drawEdge(dc, r, EdgeRaised, BfRect | BfAdjust);
    }
    if (state & DfcsAdjustRect) rect = r;
    return true;
}

// Inverts pixels instead of painting them, so a second call with the same rectangle restores what
// was there: a - (a - c) is c again. Alpha is left alone. An empty rectangle succeeds without
// drawing.
bool drawFocusRect(DcHandle dc, const Rect& rect)
{
    std::lock_guard guard(gdiLock());
    const DcData* d = findDc(dc);
    if (!d) return false;
    if (rect.width() <= 0 || rect.height() <= 0) return true;
    auto invert = [&](int x, int y) {
        withPixel(*d, x, y, [](std::uint32_t* p) {
            const std::uint32_t a = *p >> 24;
            // Inverting a premultiplied colour: each channel becomes alpha less itself.
            const std::uint32_t r = a - ((*p >> 16) & 0xFF), g = a - ((*p >> 8) & 0xFF), b = a - (*p & 0xFF);
            *p = (a << 24) | (r << 16) | (g << 8) | b;
        });
    };
    // Every other pixel of the border, walked round clockwise from the top-left corner.
    std::vector<Point> ring;
    // The four runs meet without repeating a corner. For 4 x 3 they add 4, 2, 3 and 1 points, 10
    // in all, of which every second one is inverted, so 5.
    for (int x = rect.left; x < rect.right; ++x) ring.push_back({x, rect.top});
    for (int y = rect.top + 1; y < rect.bottom; ++y) ring.push_back({rect.right - 1, y});
    // A rectangle one pixel high or wide has no separate far side. Walking it again would list the
    // same pixels twice, and a pixel inverted twice would show no mark.
    if (rect.height() > 1)
        for (int x = rect.right - 2; x >= rect.left; --x) ring.push_back({x, rect.bottom - 1});
    if (rect.width() > 1)
        for (int y = rect.bottom - 2; y > rect.top; --y) ring.push_back({rect.left, y});
    for (std::size_t i = 0; i < ring.size(); i += 2) invert(ring[i].x, ring[i].y);
    return true;
}

std::size_t liveDcCount()
{
    std::lock_guard guard(gdiLock());
    return objects().dcs.size();
}

std::size_t liveBitmapCount()
{
    std::lock_guard guard(gdiLock());
    return objects().bitmaps.size();
}

} // namespace win
