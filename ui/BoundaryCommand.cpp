#include "ui/BoundaryCommand.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"
#include "ui/DataDialog.h"

#include "services/AppContext.h"
#include "services/SettingsData.h"
#include "services/SettingsFile.h"

#include "host/Editor.h"
#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/Window.h"

#include <chrono>
#include <memory>

namespace {

constexpr int PostRunDelayMs = 150;

bool hasPickFirstObjects(const CDivData& work)
{
    if (work.m_ImpliedSelection == host::SelectionSetName{}) return false;
    std::int32_t length = 0;
    return host::editor().ssLength(work.m_ImpliedSelection, length) == host::kRtNorm && length > 0;
}

// Saves the settings and destroys the work object, then the context, however the command ends.
class CommandScope {
public:
    ~CommandScope()
    {
        try {
            if (m_Context && m_CurrentSettings) saveSettings(*m_Context, *m_CurrentSettings);
        } catch (...) {
            win::outputDebugString(L"\nKESTRAVA command failed");
        }
        m_Work.reset();
        m_Context.reset();
    }
    std::unique_ptr<CAppContext> m_Context;
    std::unique_ptr<CDivData> m_Work;
};

} // namespace

void cmdBoundary()
{
    try {
        CommandScope scope;
        scope.m_Context = std::make_unique<CAppContext>();
        scope.m_Work = std::make_unique<CDivData>();
        if (hasPickFirstObjects(*scope.m_Work)) {
            // The stages run inside the dialog, owned by the window active now.
            auto dialog = std::make_unique<CDataDialog>();
            const win::LParam result = dialog->doModal(win::getActiveWindow());
            // A normal end leaves the host a moment before the next command.
            if (result != DialogCancelled) win::sleepFor(std::chrono::milliseconds(PostRunDelayMs));
            dialog.reset();
            host::editor().ssSetFirst(nullptr, nullptr);
        }
    } catch (...) {
        win::outputDebugString(L"\nKESTRAVA command failed");
    }
}
