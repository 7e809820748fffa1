#pragma once
// A check box or radio button whose ground is a copy of the background
// behind it; the box and the text are the system's. It answers the colour
// request its dialog reflects back to it.
#include "win/AtlWindow.h"
#include "win/Gdi.h"

#include <cstdint>

class CThemedCheckboxCtrl : public win::WindowImpl<CThemedCheckboxCtrl> {
public:
    static constexpr win::ColorRef TextColor = win::rgb(0, 0, 0);
    static constexpr win::ColorRef DisabledTextColor = win::rgb(40, 40, 40);

    CThemedCheckboxCtrl() = default;
    // Deletes the cached background brush.
    ~CThemedCheckboxCtrl() override;

    // Subclasses the dialog item; initialises too when asked (the dialogs do).
    bool attach(win::WindowHandle item, bool initialise = true);
    // The background source becomes the top-level window, found as the
    // themed button finds it (CThemedButtonCtrl::topLevelBackgroundSource).
    void initialize();

    void setBackgroundSource(win::WindowHandle source);
    win::WindowHandle backgroundSource() const { return m_BackgroundSource; }
    win::BrushHandle backgroundBrush() const { return m_BackgroundBrush; }

    bool processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                              win::LParam lParam, win::LResult& result, std::uint32_t mapPart) override;

private:
    void dropBackground();

    win::WindowHandle m_BackgroundSource = win::WindowHandle::None;
    win::BrushHandle m_BackgroundBrush = win::BrushHandle::None;
};
