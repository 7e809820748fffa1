#include "ui/ThemedCheckboxCtrl.h"

#include "ui/ThemedButtonCtrl.h"
#include "ui/ThemedDrawing.h"

CThemedCheckboxCtrl::~CThemedCheckboxCtrl() { dropBackground(); }

bool CThemedCheckboxCtrl::attach(win::WindowHandle item, bool initialise)
{
    if (!subclassWindow(item))
        return false;
    if (initialise)
        initialize();
    return true;
}

void CThemedCheckboxCtrl::initialize() { setBackgroundSource(CThemedButtonCtrl::topLevelBackgroundSource(handle())); }

void CThemedCheckboxCtrl::setBackgroundSource(win::WindowHandle source)
{
    m_BackgroundSource = source;
    dropBackground();
}

void CThemedCheckboxCtrl::dropBackground()
{ releaseBackgroundBrush(m_BackgroundBrush); }

bool CThemedCheckboxCtrl::processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                                               win::LParam, win::LResult& result, std::uint32_t mapPart)
{
    if (mapPart != 0)
        return false;
    switch (message) {
    case win::WmCreate:
        initialize();
        return false;
    case win::WmMove:
    case win::WmSize:
        dropBackground();
        result = 1;
        return true;
    case win::OcmBase + win::WmCtlColorStatic: {
        if (m_BackgroundBrush == win::BrushHandle::None)
            m_BackgroundBrush = snapshotParentBackground(window, m_BackgroundSource);
        const auto dc = static_cast<win::DcHandle>(wParam);
        win::setBkMode(dc, win::Transparent);
        win::setTextColor(dc, win::isWindowEnabled(window) ? TextColor : DisabledTextColor);
        result = static_cast<win::LResult>(m_BackgroundBrush);
        return true;
    }
    default:
        return false;
    }
}
