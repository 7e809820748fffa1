#include "ui/BoundaryCommand.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"
#include "pipeline/StageWorkers.h"

#include "services/AppContext.h"
#include "services/SettingsData.h"
#include "services/SettingsFile.h"

#include "host/Editor.h"
#include "win/DebugOutput.h"

#include <memory>

namespace {

bool hasPickFirstObjects(const CDivData& work)
{
    if (work.m_ImpliedSelection == host::SelectionSetName{}) return false;
    std::int32_t length = 0;
    return host::editor().ssLength(work.m_ImpliedSelection, length) == host::kRtNorm && length > 0;
}

void joinWorker(boost::thread& worker)
{
    if (worker.joinable()) worker.join();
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

void runStages()
{
    CDivData* work = m_CurrentDivData;
    if (!work) return;
    if (startCollectWorker() != ResultOk) return;
    joinWorker(work->m_CollectThread);
    if (m_StageFlag.load() != 1) return;
    if (startProcessWorker() != ResultOk) return;
    joinWorker(work->m_ProcessThread);
    if (m_StageFlag.load() != 2) return;
    if (startOutputWorker() != ResultOk) return;
    joinWorker(work->m_OutputThread);
}

void cmdBoundary()
{
    try {
        CommandScope scope;
        scope.m_Context = std::make_unique<CAppContext>();
        scope.m_Work = std::make_unique<CDivData>();
        if (hasPickFirstObjects(*scope.m_Work)) {
            runStages();
            host::editor().ssSetFirst(nullptr, nullptr);
        }
    } catch (...) {
        win::outputDebugString(L"\nKESTRAVA command failed");
    }
}
