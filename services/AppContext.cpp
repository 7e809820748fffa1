#include "services/AppContext.h"

#include "services/MessageService.h"
#include "services/SettingsFile.h"

#include "engine/EngineMessages.h"

#include "host/Locale.h"
#include "win/DebugOutput.h"
#include "win/Text.h"

#include <algorithm>
#include <filesystem>
#include <thread>

CAppContext* m_CurrentAppContext = nullptr;
ge::Tol m_PlaneTol;
win::BrushHandle m_PaleBrush = win::BrushHandle::None;
win::BrushHandle m_DarkBrush = win::BrushHandle::None;

CAppContext::CAppContext()
{
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    win::outputDebugString(L"\nNum Threads: " + std::to_wstring(processors));

    m_CurrentAppContext = this;
    // The engine's warnings and diagnostic lines reach the user and the
    // debugger output from here on; the handlers need no context, so they stay.
    setEngineWarningHandler([](const std::wstring& text) { showWarningMessage(text); });
    setEngineDebugOutputHandler([](const std::string& line) { win::outputDebugString(win::fromUtf8(line)); });

    m_PlaneTol.setEqualPoint(0.001);
    m_PlaneTol.setEqualVector(0.001);

    m_OwnPaleBrush = win::createSolidBrush(PaleBrushColor);
    m_OwnDarkBrush = win::createSolidBrush(DarkBrushColor);
    m_PaleBrush = m_OwnPaleBrush;
    m_DarkBrush = m_OwnDarkBrush;

    m_LocaleId = host::productLocaleId();
    buildMessageTable(*this, m_LocaleId);

    const std::wstring folder = getSettingsFolder();
    if (!folder.empty()) {
        // A folder that cannot be made shows later as a save that fails; loading finds nothing.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(win::toUtf8(folder)), ec);
        m_SettingsPaths.push_back(folder + L"/" + SettingsFileName);
    }

    m_CurrentSettings = std::make_unique<CSettingsData>();
    loadSettings(*this);
}

CAppContext::~CAppContext()
{
    m_Messages.clear();
    win::deleteBrush(m_OwnPaleBrush);
    win::deleteBrush(m_OwnDarkBrush);
    if (m_PaleBrush == m_OwnPaleBrush) m_PaleBrush = win::BrushHandle::None;
    if (m_DarkBrush == m_OwnDarkBrush) m_DarkBrush = win::BrushHandle::None;
    m_SettingsPaths.clear();
    if (m_CurrentAppContext == this) m_CurrentAppContext = nullptr;
}
