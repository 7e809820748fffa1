/*
 * Gathers the about box's texts by number, puts the module's version into the first content line
 * and passes everything to a task dialog in one request. The current application context travels
 * with the request as callback data for onTaskDialogLink. The strings are locals of showAboutBox,
 * so they outlive the call that shows the box.
 */
#include "ui/AboutBox.h"

#include "services/AppContext.h"
#include "services/MessageService.h"
#include "services/ModuleServices.h"
#include "win/Dialogs.h"
#include "win/ModuleAttach.h"

namespace {

constexpr int AboutIconId = 128;

// The first "$d1" only: a version never holds the placeholder itself.
std::wstring withVersion(std::wstring text, const std::wstring& version)
{
    // A text without the placeholder comes back unchanged; with version "2.5", "v$d1" becomes
    // "v2.5".
    const auto at = text.find(L"$d1");
    if (at != std::wstring::npos)
        text.replace(at, 3, version);
    return text;
}

} // namespace

void showAboutBox(int, const win::WindowHandle* owner)
{
    const std::wstring title = getText(1054);
    const std::wstring instruction = getText(3000);
    std::wstring content = withVersion(getText(3005), getModuleVersion());
    content += L"\n" + getText(3010);
    content += L"\n" + getText(3015);
    content += L"\n" + getText(3020);

    win::TaskDialogRequest request;
    request.size = win::TaskDialogRequestSize;
    request.owner = owner ? *owner : win::WindowHandle::None;
    request.instance = m_ModuleInstance;
    request.flags = win::TdfEnableHyperlinks | win::TdfAllowDialogCancellation;
    request.commonButtons = win::TdcbfCloseButton;
    request.windowTitle = title;
    request.mainIcon = AboutIconId;
    request.mainInstruction = instruction;
    request.content = content;
    request.callback = &onTaskDialogLink;
    request.callbackData = reinterpret_cast<std::intptr_t>(m_CurrentAppContext);
    win::taskDialogIndirect(request); // the button pressed is not used, nor a failure
}
