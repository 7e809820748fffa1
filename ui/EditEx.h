#pragma once
// A one-line edit in colours of its own, answered to the colour request its
// dialog reflects back to it. A disabled or read-only edit asks for the
// static colours instead and is drawn in the system's.
#include "win/AtlWindow.h"
#include "win/Gdi.h"

#include <cstdint>

class CEditEx : public win::WindowImpl<CEditEx> {
public:
    // Text in the system's window-text colour; no background colour yet
    // (ClrInvalid) and the stock null brush.
    CEditEx();
    // Deletes the background brush when it made one.
    ~CEditEx() override;

    bool attach(win::WindowHandle item) { return subclassWindow(item); }

    void setTextColor(win::ColorRef color) { m_TextColor = color; }
    win::ColorRef textColor() const { return m_TextColor; }
    // Replaces the brush with a solid one of the colour.
    void setBackgroundColor(win::ColorRef color);
    // ClrInvalid until set or taken from the first colour request.
    win::ColorRef backgroundColor() const { return m_BackgroundColor; }
    win::BrushHandle backgroundBrush() const { return m_BackgroundBrush; }

    bool processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                              win::LParam lParam, win::LResult& result, std::uint32_t mapPart) override;

private:
    void dropBrush();

    win::ColorRef m_TextColor;
    win::ColorRef m_BackgroundColor = win::ClrInvalid;
    win::BrushHandle m_BackgroundBrush;
};
