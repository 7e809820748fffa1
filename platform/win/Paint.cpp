#include "win/Paint.h"

#include "win/GdiInternal.h"
#include "win/MessageQueue.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace win {

namespace {

struct Update {
    Rect rect;
    bool erase = false;
};

struct Surfaces {
    std::map<WindowHandle, cairo_surface_t*> byWindow; // top-level windows
    std::map<WindowHandle, Update> updates;
};

// Never destroyed: what is still live at exit stays reachable, and no
// static destructor can run before the last use.
Surfaces& surfaces()
{
    static Surfaces* s = new Surfaces;
    return *s;
}

Rect intersect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.width() <= 0 || r.height() <= 0) return Rect{};
    return r;
}

Rect unite(const Rect& a, const Rect& b)
{
    if (a.width() <= 0 || a.height() <= 0) return b;
    if (b.width() <= 0 || b.height() <= 0) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

Rect offset(Rect r, Point by) { return Rect{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

// With the lock held: the top-level window's surface, made or resized to its window.
cairo_surface_t* surfaceFor(WindowHandle top)
{
    Surfaces& s = surfaces();
    // Surfaces of windows that have ended go first.
    for (auto it = s.byWindow.begin(); it != s.byWindow.end();) {
        if (!isWindow(it->first)) {
            cairo_surface_destroy(it->second);
            it = s.byWindow.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(s.updates, [](const auto& kv) { return !isWindow(kv.first); });
    const auto rect = getWindowRect(top);
    if (!rect) return nullptr;
    const int w = std::max(1, rect->width()), h = std::max(1, rect->height());
    cairo_surface_t*& surface = s.byWindow[top];
    if (surface && cairo_image_surface_get_width(surface) == w && cairo_image_surface_get_height(surface) == h)
        return surface;
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (surface) {
        // A resized window keeps what it showed, from its top-left corner.
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    surface = fresh;
    return surface;
}

// The window's client origin and its visible client area, in its top-level window's coordinates.
bool placement(WindowHandle window, Point& origin, Rect& clip)
{
    const WindowHandle top = topLevelWindow(window);
    const auto o = mapWindowPoint(window, top, Point{0, 0});
    const auto client = getClientRect(window);
    if (!o || !client) return false;
    origin = *o;
    clip = offset(*client, origin);
    for (WindowHandle w = window; w != top && w != WindowHandle::None;) {
        w = getParent(w);
        if (w == WindowHandle::None) break;
        const auto po = mapWindowPoint(w, top, Point{0, 0});
        const auto pc = getClientRect(w);
        if (!po || !pc) return false;
        clip = intersect(clip, offset(*pc, *po));
        if (w == top) break;
    }
    return true;
}

// Where a window lies in its top-level window's coordinates; nothing when
// it is hidden itself (its ancestors are those of the window clipped by it).
std::optional<Rect> shownRect(WindowHandle window, WindowHandle top)
{
    if (!(windowStyle(window) & WsVisible)) return std::nullopt;
    const auto o = mapWindowPoint(window, top, Point{0, 0});
    const auto client = getClientRect(window);
    if (!o || !client) return std::nullopt;
    return offset(*client, *o);
}

// What a DC of the window leaves out, as the platform's clipping styles
// say: its visible children with WS_CLIPCHILDREN, and, for the window and
// each ancestor below the top that has WS_CLIPSIBLINGS, the visible
// siblings above it (made before it: the first made lies on top).
std::vector<Rect> excludedParts(WindowHandle window, WindowHandle top)
{
    std::vector<Rect> out;
    if (windowStyle(window) & WsClipChildren)
        for (WindowHandle child : childWindows(window))
            if (const auto r = shownRect(child, top)) out.push_back(*r);
    for (WindowHandle w = window; w != top && (windowStyle(w) & WsChild);) {
        const WindowHandle parent = getParent(w);
        if (parent == WindowHandle::None) break;
        if (windowStyle(w) & WsClipSiblings)
            for (WindowHandle sibling : childWindows(parent)) {
                if (sibling == w) break;
                if (const auto r = shownRect(sibling, top)) out.push_back(*r);
            }
        w = parent;
    }
    return out;
}

DcHandle dcFor(WindowHandle window, const Rect* within)
{
    std::lock_guard guard(detail::gdiLock());
    if (!isWindow(window)) return DcHandle::None;
    const WindowHandle top = topLevelWindow(window);
    cairo_surface_t* surface = surfaceFor(top);
    Point origin;
    Rect clip;
    if (!surface || !placement(window, origin, clip)) return DcHandle::None;
    if (within) clip = intersect(clip, offset(*within, origin));
    return detail::createSurfaceDC(surface, origin, clip, window, excludedParts(window, top));
}

} // namespace

DcHandle getDC(WindowHandle window) { return dcFor(window, nullptr); }

bool releaseDC(WindowHandle window, DcHandle dc) { return detail::releaseSurfaceDC(dc, window); }

bool invalidateRect(WindowHandle window, const Rect* rect, bool erase)
{
    const auto client = getClientRect(window);
    if (!client) return false;
    {
        std::lock_guard guard(detail::gdiLock());
        Update& u = surfaces().updates[window];
        // A window validated by other means (the default WM_PAINT) starts afresh.
        if (!needsPaint(window)) u = Update{};
        u.rect = unite(u.rect, intersect(rect ? *rect : *client, *client));
        u.erase = u.erase || erase;
    }
    return invalidateWindow(window);
}

bool validateRect(WindowHandle window)
{
    {
        std::lock_guard guard(detail::gdiLock());
        surfaces().updates.erase(window);
    }
    return validateWindow(window);
}

std::optional<Rect> getUpdateRect(WindowHandle window)
{
    if (!needsPaint(window)) return std::nullopt;
    std::lock_guard guard(detail::gdiLock());
    const auto it = surfaces().updates.find(window);
    if (it != surfaces().updates.end()) return it->second.rect;
    return getClientRect(window);
}

DcHandle beginPaint(WindowHandle window, PaintStruct& paint)
{
    Update u;
    const bool pending = needsPaint(window);
    {
        std::lock_guard guard(detail::gdiLock());
        const auto it = surfaces().updates.find(window);
        if (pending && it != surfaces().updates.end())
            u = it->second;
        else if (pending)
            u.rect = getClientRect(window).value_or(Rect{});
        surfaces().updates.erase(window);
    }
    validateWindow(window);
    paint = PaintStruct{};
    paint.paint = u.rect;
    paint.dc = dcFor(window, &u.rect);
    if (paint.dc == DcHandle::None) return DcHandle::None;
    paint.erase = u.erase && sendMessage(window, WmEraseBkgnd, static_cast<WParam>(paint.dc), 0) == 0;
    return paint.dc;
}

bool endPaint(WindowHandle window, const PaintStruct& paint) { return releaseDC(window, paint.dc); }

bool updateWindow(WindowHandle window)
{
    if (!isWindow(window)) return false;
    if (needsPaint(window)) sendMessage(window, WmPaint, 0, 0);
    return true;
}

bool redrawWindow(WindowHandle window, const Rect* rect, std::uint32_t flags)
{
    if (!isWindow(window)) return false;
    std::vector<WindowHandle> windows{window};
    if (flags & RdwAllChildren)
        for (std::size_t i = 0; i < windows.size(); ++i)
            for (WindowHandle child : childWindows(windows[i])) windows.push_back(child);
    if (flags & RdwInvalidate)
        for (std::size_t i = 0; i < windows.size(); ++i)
            invalidateRect(windows[i], i == 0 ? rect : nullptr, (flags & RdwErase) != 0);
    if (flags & RdwUpdateNow)
        for (WindowHandle w : windows) updateWindow(w);
    return true;
}

std::optional<std::uint32_t> windowPixel(WindowHandle window, int x, int y)
{
    std::lock_guard guard(detail::gdiLock());
    if (!isWindow(window)) return std::nullopt;
    const auto it = surfaces().byWindow.find(topLevelWindow(window));
    Point origin;
    Rect clip;
    if (it == surfaces().byWindow.end() || !placement(window, origin, clip)) return std::nullopt;
    const int sx = x + origin.x, sy = y + origin.y;
    cairo_surface_t* s = it->second;
    if (sx < clip.left || sy < clip.top || sx >= clip.right || sy >= clip.bottom ||
        sx >= cairo_image_surface_get_width(s) || sy >= cairo_image_surface_get_height(s))
        return std::nullopt;
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(sy) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[sx];
}

bool saveWindowPng(WindowHandle window, std::vector<std::uint8_t>& png)
{
    std::lock_guard guard(detail::gdiLock());
    if (!isWindow(window)) return false;
    cairo_surface_t* s = surfaceFor(topLevelWindow(window));
    Point origin;
    Rect clip;
    if (!s || !placement(window, origin, clip) || clip.width() <= 0 || clip.height() <= 0) return false;
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, clip.width(), clip.height());
    cairo_t* cr = cairo_create(part);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, -clip.left, -clip.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    png.clear();
    const auto status = cairo_surface_write_to_png_stream(
        part,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(part);
    return status == CAIRO_STATUS_SUCCESS;
}

std::size_t liveSurfaceCount()
{
    std::lock_guard guard(detail::gdiLock());
    return surfaces().byWindow.size();
}

void detail::forgetPaint(const std::vector<WindowHandle>& windows)
{
    std::lock_guard guard(detail::gdiLock());
    Surfaces& s = surfaces();
    for (const WindowHandle w : windows) {
        if (const auto it = s.byWindow.find(w); it != s.byWindow.end()) {
            cairo_surface_destroy(it->second); // a DC still open on it keeps its own reference
            s.byWindow.erase(it);
        }
        s.updates.erase(w);
    }
}

} // namespace win
