#include "ui/CommandDispatcher.h"

#include "pipeline/DivData.h"
#include "ui/AboutBox.h"
#include "ui/DataDialog.h"

#include "services/AppContext.h"
#include "services/ConfigFile.h"
#include "services/ModuleServices.h"
#include "services/SettingsData.h"
#include "services/SettingsFile.h"

#include "host/Editor.h"
#include "win/Clock.h"
#include "win/Window.h"

#include <chrono>
#include <cstdint>
#include <memory>

int RunMode = RunModeBoundary;

namespace {

SelectionDialog g_settingsDialog = nullptr;

void aboutFromPrompt(win::WindowHandle owner)
{
    showAboutBox(0, &owner);
}

void printBanner()
{
    std::int16_t echo = 0;
    if (host::editor().getVar(L"CMDECHO", echo) != host::kRtNorm || echo < 1) return;
    const std::wstring version = getModuleVersion();
    host::editor().printf(L"\n%s v. %s started...", getText(BannerProductMessage).c_str(), version.c_str());
    host::editor().printf(L"\n%s", getText(BannerNoticeMessage).c_str());
}

// A set the work object still holds open would outlive the command.
void freeOpenSets(CDivData& work)
{
    for (host::SelectionSetName* set : {&work.m_ImpliedSelection, &work.m_Selection}) {
        if (*set == host::SelectionSetName{}) continue;
        host::editor().ssFree(*set);
        *set = host::SelectionSetName{};
    }
}

// Steps 7 to 9: the settings saved, the open sets freed, the work object
// destroyed, then the context; also when a step before them threw.
void finish(std::unique_ptr<CAppContext>& context, std::unique_ptr<CDivData>& work)
{
    // The sets, the work object and the context go even when saving throws.
    struct Release {
        std::unique_ptr<CAppContext>& context;
        std::unique_ptr<CDivData>& work;
        ~Release()
        {
            if (work) freeOpenSets(*work);
            work.reset();
            context.reset();
        }
    } release{context, work};
    if (context && m_CurrentSettings) saveSettings(*context, *m_CurrentSettings);
}

void runBoundaryBranch(CDivData& work)
{
    if (!work.hasImpliedSelection()) {
        const SelectionDialogs previous = setSelectionDialogs({g_settingsDialog, &aboutFromPrompt});
        int selected = 0;
        try {
            selected = work.selectObjects();
        } catch (...) {
            setSelectionDialogs(previous);
            throw;
        }
        setSelectionDialogs(previous);
        if (selected != ResultOk) return;
    }
    // The stages run inside the dialog.
    auto dialog = std::make_unique<CDataDialog>();
    const win::LParam result = dialog->doModal(win::getActiveWindow());
    if (result != DialogCancelled) win::sleepFor(std::chrono::milliseconds(PostRunDelayMs));
    dialog.reset();
    host::editor().ssSetFirst(nullptr, nullptr);
}

} // namespace

SelectionDialog setSettingsDialog(SelectionDialog dialog)
{
    const SelectionDialog previous = g_settingsDialog;
    g_settingsDialog = dialog;
    return previous;
}

void runCommand(const int* mode)
{
    std::unique_ptr<CAppContext> context;
    std::unique_ptr<CDivData> work;
    try {
        context = std::make_unique<CAppContext>();
        printBanner();
        work = std::make_unique<CDivData>();
        RunMode = (*mode == CommandModeConfig) ? RunModeConfig : RunModeBoundary;
        if (RunMode == RunModeBoundary) runBoundaryBranch(*work);
        if (RunMode == RunModeConfig) runConfigMode(*context);
    } catch (...) {
        // Release what the command holds, then let the host report the failure.
        try {
            finish(context, work);
        } catch (...) {
            // The first failure is the one the host reports.
        }
        throw;
    }
    finish(context, work);
}

void cmdBoundary()
{
    const int mode = CommandModeBoundary;
    runCommand(&mode);
}

void cmdConfig()
{
    const int mode = CommandModeConfig;
    runCommand(&mode);
}
