#include "ui/EditEx.h"

#include "win/System.h"

CEditEx::CEditEx()
    : m_TextColor(win::getSysColor(win::ColorWindowText)), m_BackgroundBrush(win::getStockBrush(win::NullBrush))
{
}

CEditEx::~CEditEx() { dropBrush(); }

void CEditEx::dropBrush()
{
    // Deleting the stock null brush would do nothing; it is simply let go.
    if (m_BackgroundBrush != win::getStockBrush(win::NullBrush))
        win::deleteBrush(m_BackgroundBrush);
    m_BackgroundBrush = win::getStockBrush(win::NullBrush);
}

void CEditEx::setBackgroundColor(win::ColorRef color)
{
    dropBrush();
    m_BackgroundColor = color;
    m_BackgroundBrush = win::createSolidBrush(color);
}

bool CEditEx::processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                                   win::LParam lParam, win::LResult& result, std::uint32_t mapPart)
{
    if (mapPart != 0)
        return false;
    if (message == win::OcmBase + win::WmCtlColorEdit) {
        const auto dc = static_cast<win::DcHandle>(wParam);
        // Never coloured: keep the ground the system gave the first request.
        if (m_BackgroundColor == win::ClrInvalid)
            setBackgroundColor(win::getBkColor(dc));
        win::setTextColor(dc, m_TextColor);
        win::setBkColor(dc, m_BackgroundColor);
        result = static_cast<win::LResult>(m_BackgroundBrush);
        return true;
    }
    return win::defaultReflectionHandler(window, message, wParam, lParam, result);
}
