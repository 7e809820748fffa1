#pragma once
// A static text drawn over a copy of the background behind it, so that it
// shows on the dialogs' gradient and two-tone grounds.
#include "win/AtlWindow.h"
#include "win/Gdi.h"

#include <cstdint>

class CThemedLabelCtrl : public win::WindowImpl<CThemedLabelCtrl> {
public:
    // Single line, no prefix processing.
    static constexpr std::uint32_t DefaultDrawFlags = win::DtSingleLine | win::DtNoPrefix;

    CThemedLabelCtrl() = default;
    // Deletes the cached background brush.
    ~CThemedLabelCtrl() override;

    // Subclasses the dialog item and initialises at once (see initialize).
    // False when the window is dead or the object already has one.
    bool attach(win::WindowHandle item);

    // The background source becomes the topmost ancestor by parent links
    // (the window itself when it has no parent), the font the parent's (None
    // when it has none), the text black and the flags DefaultDrawFlags.
    void initialize();

    // The window whose image is copied under the label; the cached copy is dropped.
    void setBackgroundSource(win::WindowHandle source);
    win::WindowHandle backgroundSource() const { return m_BackgroundSource; }
    // Sends WM_SETFONT, which keeps the font (the caller keeps owning it).
    void setFont(win::FontHandle font, bool redraw = false);
    win::FontHandle font() const { return m_Font; }
    void setTextColor(win::ColorRef color) { m_TextColor = color; }
    win::ColorRef textColor() const { return m_TextColor; }
    void setDrawFlags(std::uint32_t flags) { m_DrawFlags = flags; }
    std::uint32_t drawFlags() const { return m_DrawFlags; }
    // The cached background brush, None until the first paint and after a move or resize.
    win::BrushHandle backgroundBrush() const { return m_BackgroundBrush; }

    bool processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                              win::LParam lParam, win::LResult& result, std::uint32_t mapPart) override;

private:
    void dropBackground();
    void paint(win::DcHandle dc);

    win::WindowHandle m_BackgroundSource = win::WindowHandle::None;
    win::BrushHandle m_BackgroundBrush = win::BrushHandle::None;
    win::FontHandle m_Font = win::FontHandle::None;
    win::ColorRef m_TextColor = win::rgb(0, 0, 0);
    std::uint32_t m_DrawFlags = DefaultDrawFlags;
};
