#pragma once
// A push button drawn from an image strip over a copy of the background
// behind it. The strip holds five cells of equal width side by side:
// normal (0), hot (1), unused (2), disabled (3), pressed (4). It paints
// through the custom-draw notification its dialog reflects back to it.
#include "win/AtlWindow.h"
#include "win/Gdi.h"

#include <cstdint>

class CThemedButtonCtrl : public win::WindowImpl<CThemedButtonCtrl>, public win::CustomDraw<CThemedButtonCtrl> {
public:
    static constexpr int CellCount = 5;
    static constexpr int HotCell = 1;
    static constexpr int DisabledCell = 3;
    static constexpr int PressedCell = 4;
    static constexpr win::ColorRef DefaultNormalTextColor = win::rgb(255, 255, 255);
    static constexpr win::ColorRef DefaultPressedTextColor = win::rgb(148, 215, 255);
    static constexpr win::ColorRef DefaultHotTextColor = win::rgb(148, 215, 255);

    struct Margins {
        int left = 1;
        int top = 1;
        int right = 1;
        int bottom = 1;
    };

    CThemedButtonCtrl() = default;
    // Deletes the cached background brush; the strip and the font stay the dialog's.
    ~CThemedButtonCtrl() override;

    // Subclasses the dialog item; initialises too when asked (the dialogs do).
    bool attach(win::WindowHandle item, bool initialise = true);
    // The background source becomes the top-level window (see
    // topLevelBackgroundSource), the margins 1, 1, 1, 1, the normal cell 0
    // and the text colours the defaults.
    void initialize();

    void setBackgroundSource(win::WindowHandle source);
    win::WindowHandle backgroundSource() const { return m_BackgroundSource; }
    // A 32-bit bitmap with alpha; None draws no image.
    void setImageStrip(win::BitmapHandle strip) { m_ImageStrip = strip; }
    void setMargins(const Margins& margins) { m_Margins = margins; }
    Margins margins() const { return m_Margins; }
    // Sends WM_SETFONT, which keeps the font (the caller keeps owning it).
    void setFont(win::FontHandle font, bool redraw = false);
    win::BrushHandle backgroundBrush() const { return m_BackgroundBrush; }

    // The last window reached from the given one going to the parent while
    // a window has the child style and to the owner otherwise: for a dialog
    // item, the dialog's owner's top-level window (the host's main window).
    static win::WindowHandle topLevelBackgroundSource(win::WindowHandle window);
    // The cell drawn for the custom-draw item state: disabled 3, else
    // pressed 4, else hot 1, else the normal cell.
    int cellFor(std::uint32_t itemState) const;

    bool processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                              win::LParam lParam, win::LResult& result, std::uint32_t mapPart) override;

    // Custom-draw stages: the system draws nothing; the look is drawn at pre-erase.
    win::LResult onPrePaint(int, win::CustomDrawInfo*) { return win::CdrfSkipDefault; }
    win::LResult onPreErase(int, win::CustomDrawInfo* draw);

private:
    void dropBackground();
    void paint(const win::CustomDrawInfo& draw);

    win::WindowHandle m_BackgroundSource = win::WindowHandle::None;
    win::BrushHandle m_BackgroundBrush = win::BrushHandle::None;
    win::FontHandle m_Font = win::FontHandle::None;
    win::BitmapHandle m_ImageStrip = win::BitmapHandle::None;
    Margins m_Margins;
    int m_NormalCell = 0;
    win::ColorRef m_NormalTextColor = DefaultNormalTextColor;
    win::ColorRef m_PressedTextColor = DefaultPressedTextColor;
    win::ColorRef m_HotTextColor = DefaultHotTextColor;
};
