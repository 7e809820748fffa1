/*
 * Keeps the brushes a process creates in one table behind a lock, and turns a brush handle into a
 * colour or a cairo source. The handle's number alone tells its kind: system colour brushes and
 * stock brushes are recognised by value and have no table entry, and whatever is left is looked
 * up. Creating a brush adds an entry; deleting it takes the entry out first and then frees its
 * bitmap. Where both locks are held together, the GDI lock is taken before the table's.
 */
#include "win/Brush.h"

#include "win/GdiInternal.h"
#include "win/System.h"

#include <map>
#include <mutex>

namespace win {

namespace {
// A solid brush has its colour; a pattern brush owns a copy of its bitmap.
struct BrushData {
    ColorRef color = 0;
    cairo_surface_t* pattern = nullptr;
};

struct Registry {
    std::mutex lock;
    std::map<std::uintptr_t, BrushData> brushes;
    std::uintptr_t next = 1;
};

// Never destroyed: what is still live at exit stays reachable, and no
// static destructor can run before the last use.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// Stock brushes have fixed handles outside the registry's range.
constexpr std::uintptr_t StockBase = 0x7F000000;
constexpr int StockCount = 6;
constexpr ColorRef StockColors[StockCount] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0};

int stockIndex(BrushHandle brush)
{
    const auto v = static_cast<std::uintptr_t>(brush);
    // The range is half open: 0x7F000005 gives 5, while 0x7F000006 gives -1 and is looked up like
    // any other handle.
    if (v < StockBase || v >= StockBase + StockCount) return -1;
    return static_cast<int>(v - StockBase);
}

BrushHandle add(BrushData data)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Numbers start at 1, which leaves 0 for None, and only grow, so a deleted brush's handle is
    // not found again instead of naming a newer brush.
    const std::uintptr_t id = r.next++;
    r.brushes.emplace(id, data);
    return static_cast<BrushHandle>(id);
}
} // namespace

// The unused top byte is dropped here, so 0xFF0000FF is stored, and later reported, as 0x0000FF.
BrushHandle createSolidBrush(ColorRef color) { return add(BrushData{color & 0xFFFFFF, nullptr}); }

BrushHandle createPatternBrush(BitmapHandle bitmap)
{
    std::lock_guard gdi(detail::gdiLock());
    cairo_surface_t* source = detail::bitmapSurface(bitmap);
    if (!source) return BrushHandle::None;
    const int w = cairo_image_surface_get_width(source);
    const int h = cairo_image_surface_get_height(source);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    // The source operator replaces the pixels, alpha included, where the default one would blend
    // them into the new surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return add(BrushData{0, copy});
}

BrushHandle getStockBrush(int which)
{
    if (which < 0 || which >= StockCount) return BrushHandle::None;
    return static_cast<BrushHandle>(StockBase + static_cast<std::uintptr_t>(which));
}

bool deleteBrush(BrushHandle brush)
{
    // Stock and system brushes outlive every delete: the call reports success and leaves them
    // usable.
    if (stockIndex(brush) >= 0 || detail::sysColorBrushIndex(brush) >= 0) return true;
    // A brush selected into a DC is refused, as on the platform.
    if (detail::brushSelected(brush)) return false;
    Registry& r = registry();
    cairo_surface_t* pattern = nullptr;
    {
        std::lock_guard guard(r.lock);
        const auto it = r.brushes.find(static_cast<std::uintptr_t>(brush));
        if (it == r.brushes.end()) return false;
        pattern = it->second.pattern;
        r.brushes.erase(it);
    }
    if (pattern) {
        // The table's lock is released by now. createPatternBrush takes it while holding the GDI
        // lock, so taking the two the other way round here could deadlock.
        std::lock_guard gdi(detail::gdiLock());
        cairo_surface_destroy(pattern);
    }
    return true;
}

std::optional<ColorRef> brushColor(BrushHandle brush)
{
    if (const int sys = detail::sysColorBrushIndex(brush); sys >= 0) return getSysColor(sys);
    const int stock = stockIndex(brush);
    if (stock >= 0) {
        if (stock == NullBrush) return std::nullopt;
        return StockColors[stock];
    }
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto it = r.brushes.find(static_cast<std::uintptr_t>(brush));
    // A pattern brush has no single colour, so it gets the same empty answer as a dead handle.
    if (it == r.brushes.end() || it->second.pattern) return std::nullopt;
    return it->second.color;
}

std::size_t liveBrushCount()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.brushes.size();
}

namespace detail {

bool brushLive(BrushHandle brush)
{
    if (stockIndex(brush) >= 0 || sysColorBrushIndex(brush) >= 0) return true;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.brushes.count(static_cast<std::uintptr_t>(brush)) == 1;
}

bool setBrushSource(cairo_t* cr, BrushHandle brush)
{
    const int stock = stockIndex(brush);
    ColorRef color = 0;
    if (const int sys = sysColorBrushIndex(brush); sys >= 0) {
        color = getSysColor(sys);
    } else if (stock >= 0) {
        if (stock == NullBrush) return false;
        color = StockColors[stock];
    } else {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        const auto it = r.brushes.find(static_cast<std::uintptr_t>(brush));
        if (it == r.brushes.end()) return false;
        if (it->second.pattern) {
            // The pattern repeats from the DC's origin, where the context's origin lies.
            cairo_pattern_t* p = cairo_pattern_create_for_surface(it->second.pattern);
            cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
            cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
            cairo_set_source(cr, p);
            // The context holds its own reference to the pattern, and the pattern one to the
            // surface, so the source outlasts a later deleteBrush.
            cairo_pattern_destroy(p);
            return true;
        }
        color = it->second.color;
    }
    // Red comes from the lowest byte: 0x0080FF gives red 1.0, green 128 / 255 and blue 0.
    cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
    return true;
}

} // namespace detail

} // namespace win
