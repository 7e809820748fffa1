#include "ui/EntryPoint.h"

#include "ui/CommandDispatcher.h"
#include "ui/SettingsDialog.h"

#include "host/CommandStack.h"
#include "host/DynamicLinker.h"
#include "host/Editor.h"
#include "host/Locale.h"
#include "host/Module.h"
#include "host/Names.h"
#include "host/Registry.h"
#include "win/DebugOutput.h"
#include "win/ModuleAttach.h"

#include <sys/stat.h>

#include <string>

const CommandRow CommandTable[3] = {
    {L"KESTRAVA", L"_KESTRAVA", &cmdBoundary},
    {L"KSVR", L"_KSVR", &cmdBoundary},
    {L"KSVR_CONFIG", L"_KSVR_CONFIG", &cmdConfig},
};

namespace {

host::CommandStack* registeredCommands()
{
    return dynamic_cast<host::CommandStack*>(host::systemRegistry().at(host::kRegisteredCommandsKey));
}

// Neither an error nor "not found": the file's status could be read.
bool fileStatusKnown(const std::wstring& path)
{
    struct stat st {};
    return ::stat(host::toUtf8(path).c_str(), &st) == 0;
}

std::wstring joinPath(const std::wstring& folder, std::wstring_view name)
{
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'/') path += L'/';
    path += name;
    return path;
}

} // namespace

void registerCommands()
{
    for (const CommandRow& row : CommandTable) {
        if (host::CommandStack* stack = registeredCommands())
            stack->addCommand(CommandGroup, row.globalName, row.localName, CommandFlags, row.function, nullptr, -1,
                              const_cast<void*>(static_cast<const void*>(m_ModuleInstance)));
    }

    const std::wstring hostFolder = host::folderOf(host::hostProgramPath());
    for (std::wstring_view name : OptionalHostModules) {
        const std::wstring path = joinPath(hostFolder, name);
        if (!fileStatusKnown(path)) continue;
        host::loadModule(path, false, true);
        win::outputDebugString(L"\nPath: <" + path + L">");
    }

    const std::wstring_view helpName =
        host::productLocaleId() == host::kLocaleRussian ? HelpFileRussian : HelpFileEnglish;
    const std::wstring helpFile = joinPath(host::folderOf(host::modulePath()), helpName);
    if (!fileStatusKnown(helpFile)) return;
    host::editor().setFunctionHelp(L"C:KSVR", helpFile, HelpTopic, 0);
    host::editor().setFunctionHelp(L"C:KESTRAVA", helpFile, HelpTopic, 0);
}

extern "C" __attribute__((visibility("default"))) int acrxEntryPoint(int message, void* appToken)
{
    if (message == host::kInitAppMessage) {
        if (auto* linker = dynamic_cast<host::DynamicLinker*>(host::systemRegistry().at(host::kDynamicLinkerKey))) {
            linker->unlockApplication(appToken);
            linker->registerAppMDIAware(appToken);
        }
        registerCommands();
        setSettingsDialog(&showSettingsDialog);
    } else if (message == host::kUnloadAppMessage) {
        if (host::CommandStack* stack = registeredCommands()) stack->removeGroup(CommandGroup);
        // Its code leaves with the module.
        setSettingsDialog(nullptr);
    }
    return 0;
}
