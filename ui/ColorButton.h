#pragma once
// The settings dialog's colour button: an owner-drawn button showing the
// chosen colour that, when clicked, drops down a palette window with an
// "Automatic" item, forty named colours and a "More Colors..." item opening
// the colour dialog. The parent hears about the palette through WM_NOTIFY
// with a ColorButtonNotify record; it reads and writes m_Color directly.
//
// Everything runs on the thread of the button's window; the palette runs a
// message loop of its own with the mouse captured while it is open.
#include "win/AtlWindow.h"
#include "win/Brush.h"
#include "win/ControlMessages.h"
#include "win/Controls.h"
#include "win/Gdi.h"

#include <array>
#include <cstdint>
#include <string>

// The colour that stands for "no colour chosen": the button shows its
// default colour (COLOR_APPWORKSPACE) for it.
inline constexpr win::ColorRef AutomaticColor = 0xFF000000;

struct PaletteColor {
    const wchar_t* name; // the cell's tooltip
    win::ColorRef color;
};
// The forty colours in palette order: eight a row, left to right, top to bottom.
extern const std::array<PaletteColor, 40> PaletteColors;

inline constexpr std::uint32_t NotifyColorChanged = 0x8000;
inline constexpr std::uint32_t NotifyPaletteOpened = 0x8001;
inline constexpr std::uint32_t NotifyPaletteClosed = 0x8002;
inline constexpr std::uint32_t NotifyColorAccepted = 0x8003;
inline constexpr std::uint32_t NotifyColorRejected = 0x8004;

// lParam of the WM_NOTIFY the button sends its parent (wParam its id).
struct ColorButtonNotify {
    win::NotifyHeader header;
    std::int32_t colorValid = 1; // always 1
    win::ColorRef color = 0;     // the button's colour as it is when sent
};

// Hot indices besides the colours 0 to 39.
inline constexpr int PaletteNone = -1;
inline constexpr int PaletteMoreColors = -2;
inline constexpr int PaletteAutomatic = -3;

class CColorButton : public win::WindowImpl<CColorButton, win::ControlWinTraits> {
public:
    CColorButton();
    ~CColorButton() override;

    bool processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam, win::LParam lParam,
                              win::LResult& result, std::uint32_t mapPart) override;

    // An empty text takes its item off the palette.
    void setAutomaticText(const std::wstring& text) { m_AutomaticText = text; }
    void setMoreColorsText(const std::wstring& text) { m_MoreColorsText = text; }

    bool isPaletteOpen() const { return m_PaletteOpen; }

    win::ColorRef m_Color = AutomaticColor;
    win::ColorRef m_DefaultColor = 0; // COLOR_APPWORKSPACE, taken at construction

private:
    void drawButton(const win::DrawItemStruct& item);
    void onClicked();
    // True when a colour was chosen (m_Color then holds it, or kept it).
    bool showPalette();
    void layoutPalette();
    void paintPalette();
    int hitTest(win::Point client) const;
    void changeSelection(int index);
    // Key handling inside the palette's loop; true when the loop is to end.
    bool onKeyDown(std::uint32_t key);
    void drawItem(win::DcHandle dc, int index);
    void redrawItem(int index);
    void sendNotify(std::uint32_t code);
    void freeDrawingObjects();

    std::wstring m_AutomaticText = L"Automatic";
    std::wstring m_MoreColorsText = L"More Colors...";

    bool m_PaletteOpen = false;
    bool m_MouseOver = false;
    bool m_Chosen = false;

    win::ContainedWindow m_Palette{this, 1};
    win::WindowHandle m_Tooltip = win::WindowHandle::None;

    // Layout, in palette-window client coordinates.
    int m_Columns = 8;
    int m_Rows = 5;
    int m_ColorCount = 40;
    int m_CellWidth = 18;
    int m_CellHeight = 18;
    win::Rect m_Margins;
    win::Rect m_AutomaticRect;
    win::Rect m_GridRect;
    win::Rect m_MoreColorsRect;

    int m_HotIndex = PaletteNone;
    int m_InitialIndex = PaletteNone;
    win::ColorRef m_PickedColor = AutomaticColor;

    bool m_FlatMenus = false;
    win::FontHandle m_Font = win::FontHandle::None;
    win::PaletteHandle m_LogicalPalette = win::PaletteHandle::None;
    win::ColorRef m_MenuBackground = 0;
    win::ColorRef m_Highlight = 0;
    win::ColorRef m_SelectionBackground = 0;
    win::ColorRef m_InitialBackground = 0;
    win::ColorRef m_HighlightText = 0;
    win::ColorRef m_MenuText = 0;
};
