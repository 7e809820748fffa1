#pragma once
// Dialog templates: a dialog's frame and items in dialog units, made into a
// dialog window and its controls.
#include "win/Font.h"
#include "win/ModalDialog.h"
#include "win/Resource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

struct DialogItemTemplate {
    std::wstring className; // "Button", "Static", "Edit" or any registered class
    int id = 0;
    std::wstring text;
    std::uint32_t style = 0; // WS_CHILD is implied
    std::uint32_t exStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct DialogTemplate {
    int id = 0; // its resource id, 0 for none
    std::uint32_t style = WsPopup | WsCaption | WsSysMenu;
    std::uint32_t exStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::wstring title;
    int pointSize = 8; // with DS_SETFONT
    std::wstring typeface = L"MS Shell Dlg";
    std::vector<DialogItemTemplate> items;
};

// The base units of the dialog's font (its point size at 96 dpi; every face
// is measured as DejaVu Sans): cx its average letter width, cy its height.
Size dialogBaseUnits(const DialogTemplate& dialog);

// Where an item lies in the dialog's client area, in pixels: its position and
// its size are converted each on its own, as the platform does when it makes the item.
Rect dialogItemPixels(Size baseUnits, int x, int y, int cx, int cy);

// Makes the dialog and its items (in template order: the tab order), then
// runs it as dialogBoxIndirect does. The dialog lies at its position from the
// owner's client origin, or centred on the owner with DS_CENTER. -1 when the
// dialog or one of its items cannot be made (an unknown class).
LParam dialogBoxIndirectParam(const DialogTemplate& dialog, WindowHandle owner, DialogProc procedure,
                              LParam initParam = 0);

// A template as the bytes of a dialog resource (little-endian numbers,
// counted UTF-16 texts), and read back; nullopt for bytes that are cut short
// or carry more than a template.
std::vector<std::uint8_t> dialogTemplateBytes(const DialogTemplate& dialog);
std::optional<DialogTemplate> readDialogTemplate(const std::uint8_t* bytes, std::size_t size);

// Stores the template under the module as a dialog resource named by its
// id, in US English; false as addResource is, or for an id of 0.
bool addDialogResource(ModuleHandle module, const DialogTemplate& dialog);

// Finds the module's dialog resource of the id (US English) and runs it as
// dialogBoxIndirectParam does; -1 when the module has no such resource or
// its bytes are not a template.
LParam dialogBoxParam(ModuleHandle module, const ResourceName& id, WindowHandle owner, DialogProc procedure,
                      LParam initParam = 0);

// The resource id of the template a running dialog was made from; 0 for
// any other window.
int dialogTemplateId(WindowHandle dialog);

} // namespace win
