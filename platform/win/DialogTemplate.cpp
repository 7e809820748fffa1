/*
 * Turns dialog templates into bytes and back, and runs a template as a modal dialog with its
 * controls. A stored template goes through dialogTemplateBytes into a resource; dialogBoxParam
 * finds that resource, decodes it with readDialogTemplate and hands the result to
 * dialogBoxIndirectParam. The writer and the reader have no field tags, so both must keep exactly
 * the same field order. While a dialog runs, a map guarded by its own lock links its window to the
 * template's id.
 */
#include "win/DialogTemplate.h"

#include "win/ControlMessages.h"
#include "win/Controls.h"

#include <map>
#include <mutex>

namespace win {

namespace {
std::mutex g_idLock;
// Holds entries only for dialogs whose template id is not 0, from the moment their items are made
// until the modal run returns.
std::map<WindowHandle, int> g_templateIds;

// Shifting takes the low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
// Negative coordinates arrive cast to unsigned, so -1 is stored as FF FF FF FF and Reader::integer
// casts it back.
void putNumber(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The count is in 16-bit units, not bytes, and no terminator follows: "OK" becomes 02 00 00 00 4F
// 00 4B 00.
void putText(std::vector<std::uint8_t>& out, const std::wstring& text)
{
    putNumber(out, static_cast<std::uint32_t>(text.size()));
    for (const wchar_t c : text) {
        const auto unit = static_cast<std::uint16_t>(c);
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

// Reads through the bytes, failing for good at the first field cut short.
struct Reader {
    const std::uint8_t* bytes;
    std::size_t size;
    // Never passes size, since each read checks what is left before it advances; size - at
    // therefore cannot wrap around.
    std::size_t at = 0;
    // Once false it stays false, and every later read gives 0 or an empty text. A caller can read
    // a run of fields and test this once at the end.
    bool ok = true;

    std::uint32_t number()
    {
        if (!ok || size - at < 4) {
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t{bytes[at + i]} << (8 * i);
        at += 4;
        return value;
    }
    int integer() { return static_cast<int>(number()); }
    std::wstring text()
    {
        const std::uint32_t count = number();
        // Halving the remaining bytes avoids the overflow that doubling the count could cause:
        // with 5 bytes left, 2 units fit and a count of 3 fails. The test comes before reserve, so
        // a damaged count cannot ask for a huge buffer.
        if (!ok || (size - at) / 2 < count) {
            ok = false;
            return {};
        }
        std::wstring out;
        out.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i, at += 2)
            out.push_back(static_cast<wchar_t>(bytes[at] | (bytes[at + 1] << 8)));
        return out;
    }
};
} // namespace

// A template with empty title and typeface and no items takes 44 bytes: seven numbers, two text
// counts, the point size and the item count, 4 bytes each. Any change of order or field here needs
// the same change in readDialogTemplate, and in its smallest item size.
std::vector<std::uint8_t> dialogTemplateBytes(const DialogTemplate& dialog)
{
    std::vector<std::uint8_t> out;
    for (const std::uint32_t n : {static_cast<std::uint32_t>(dialog.id), dialog.style, dialog.exStyle,
                                  static_cast<std::uint32_t>(dialog.x), static_cast<std::uint32_t>(dialog.y),
                                  static_cast<std::uint32_t>(dialog.cx), static_cast<std::uint32_t>(dialog.cy)})
        putNumber(out, n);
    putText(out, dialog.title);
    putNumber(out, static_cast<std::uint32_t>(dialog.pointSize));
    putText(out, dialog.typeface);
    putNumber(out, static_cast<std::uint32_t>(dialog.items.size()));
    for (const auto& item : dialog.items) {
        putText(out, item.className);
        putNumber(out, static_cast<std::uint32_t>(item.id));
        putText(out, item.text);
        for (const std::uint32_t n : {item.style, item.exStyle, static_cast<std::uint32_t>(item.x),
                                      static_cast<std::uint32_t>(item.y), static_cast<std::uint32_t>(item.cx),
                                      static_cast<std::uint32_t>(item.cy)})
            putNumber(out, n);
    }
    return out;
}

std::optional<DialogTemplate> readDialogTemplate(const std::uint8_t* bytes, std::size_t size)
{
    if (bytes == nullptr)
        return std::nullopt;
    Reader in{bytes, size};
    DialogTemplate t;
    t.id = in.integer();
    t.style = in.number();
    t.exStyle = in.number();
    t.x = in.integer();
    t.y = in.integer();
    t.cx = in.integer();
    t.cy = in.integer();
    t.title = in.text();
    t.pointSize = in.integer();
    t.typeface = in.text();
    // The smallest item is two empty texts (8 bytes), the id (4) and six numbers (24), 36 in all.
    // With 100 bytes left, a count above 2 is therefore refused before any item is read.
    const std::uint32_t count = in.number();
    // Each item takes at least 36 bytes: a bound on the count before reserving.
    if (!in.ok || count > (size - in.at) / 36)
        return std::nullopt;
    // A cut-short item is still appended, but it ends the loop and the check below discards the
    // whole template.
    for (std::uint32_t i = 0; i < count && in.ok; ++i) {
        DialogItemTemplate item;
        item.className = in.text();
        item.id = in.integer();
        item.text = in.text();
        item.style = in.number();
        item.exStyle = in.number();
        item.x = in.integer();
        item.y = in.integer();
        item.cx = in.integer();
        item.cy = in.integer();
        t.items.push_back(std::move(item));
    }
    // Requiring the position to be exactly the end also rejects bytes left over after the last
    // item.
    if (!in.ok || in.at != size)
        return std::nullopt;
    return t;
}

bool addDialogResource(ModuleHandle module, const DialogTemplate& dialog)
{
    // An id of 0 stands for no resource, and dialogTemplateId uses the same value for windows
    // without a template.
    if (dialog.id == 0)
        return false;
    return addResource(module, RtDialog, dialog.id, dialogTemplateBytes(dialog));
}

LParam dialogBoxParam(ModuleHandle module, const ResourceName& id, WindowHandle owner, DialogProc procedure,
                      LParam initParam)
{
    const ResourceHandle found = findResourceEx(module, RtDialog, id, LangEnglishUs);
    if (found == ResourceHandle::None)
        return -1;
    const std::uint32_t size = sizeofResource(module, found);
    const auto* bytes = lockResource(loadResource(module, found));
    // Decoding copies the texts and items into a template of its own, so the modal run below does
    // not read the resource bytes again.
    auto dialog = readDialogTemplate(bytes, size);
    if (!dialog)
        return -1;
    return dialogBoxIndirectParam(*dialog, owner, std::move(procedure), initParam);
}

int dialogTemplateId(WindowHandle dialog)
{
    std::lock_guard guard(g_idLock);
    const auto it = g_templateIds.find(dialog);
    return it == g_templateIds.end() ? 0 : it->second;
}

// Measures with a temporary font that is deleted before returning. If the font cannot be made the
// units are 0 by 0, and every position and size converted with them becomes 0. The point size is
// used here whether or not the style has DS_SETFONT.
Size dialogBaseUnits(const DialogTemplate& dialog)
{
    const FontHandle font = createFont({heightForPoints(dialog.pointSize), FwNormal, false, dialog.typeface});
    const auto units = win::dialogBaseUnits(font);
    deleteFont(font);
    return units.value_or(Size{0, 0});
}

Rect dialogItemPixels(Size baseUnits, int x, int y, int cx, int cy)
{
    // One conversion for every edge: the rectangle's fields here are a position and a size.
    const Rect r = dialogUnitsToPixels(Rect{x, y, cx, cy}, baseUnits);
    // Adding the converted size to the converted position can differ from converting the far edge.
    // With a base width of 6, x = 1 and cx = 1 each round from 1.5 to 2, so the right edge is 4,
    // whereas converting the edge 2 directly would give 3.
    return Rect{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

LParam dialogBoxIndirectParam(const DialogTemplate& dialog, WindowHandle owner, DialogProc procedure, LParam initParam)
{
    registerControlClasses();
    const Size units = dialogBaseUnits(dialog);
    const Rect frame = dialogItemPixels(units, dialog.x, dialog.y, dialog.cx, dialog.cy);
    CreateWindowRequest request;
    request.text = dialog.title;
    request.style = dialog.style;
    request.width = frame.width();
    request.height = frame.height();
    // Stays at the screen's corner when there is no owner or its position cannot be found, so the
    // template's position then counts from there. An owner that is a child window is replaced by
    // its top-level window.
    Point origin{0, 0};
    if (owner != WindowHandle::None)
        if (auto o = clientToScreen(topLevelWindow(owner), {0, 0}))
            origin = *o;
    request.x = origin.x + frame.left;
    request.y = origin.y + frame.top;
    const bool centre = dialog.style & DsCenter;
    // With DS_SETFONT every item draws in the template's font, which lives as long as the dialog.
    const FontHandle font = (dialog.style & DsSetFont)
                                ? createFont({heightForPoints(dialog.pointSize), FwNormal, false, dialog.typeface})
                                : FontHandle::None;
    // Set by the callback only once all items exist. If an item fails it remains None, and the
    // erase at the end finds nothing to remove.
    WindowHandle made = WindowHandle::None;
    const LParam result = detail::runModalDialog(request, owner, std::move(procedure), initParam, [&](WindowHandle window) {
        for (const auto& item : dialog.items) {
            const Rect r = dialogItemPixels(units, item.x, item.y, item.cx, item.cy);
            CreateWindowRequest child;
            child.className = item.className;
            child.text = item.text;
            child.style = item.style | WsChild;
            child.x = r.left;
            child.y = r.top;
            child.width = r.width();
            child.height = r.height();
            child.parent = window;
            child.id = item.id;
            const WindowHandle control = createWindow(child);
            // The first item that cannot be made stops the callback, before the dialog is centred
            // or its id recorded.
            if (control == WindowHandle::None)
                return false;
            // Controls do not inherit a font from their parent, so each one is told separately.
            // The last argument, 0, asks for no immediate redraw.
            if (font != FontHandle::None)
                sendMessage(control, WmSetFont, static_cast<WParam>(font), 0);
        }
        if (centre)
            centerWindow(window);
        made = window;
        if (dialog.id != 0) {
            std::lock_guard guard(g_idLock);
            g_templateIds[window] = dialog.id;
        }
        return true;
    });
    // Must wait until the modal run has returned, because the controls draw with this handle while
    // the dialog is open.
    if (font != FontHandle::None)
        deleteFont(font);
    std::lock_guard guard(g_idLock);
    // Without this the map would keep an entry for every finished dialog, and dialogTemplateId
    // would go on answering for a window that is gone.
    g_templateIds.erase(made);
    return result;
}

} // namespace win
