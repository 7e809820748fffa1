// A plug-in module for the loading tests: on initialisation it unlocks itself,
// declares itself aware of multiple documents and registers one command; on
// unload it removes its command group. Every message is echoed on the command
// line so the tests see the order.
#include "host/CommandStack.h"
#include "host/DynamicLinker.h"
#include "host/Editor.h"
#include "host/Registry.h"

#ifndef TEST_MODULE_REFUSES
namespace {

void cmdHello()
{
    host::editor().print(L"\nhello from the test module");
}

} // namespace
#endif

#include <cstdint>

// The module file's entry point: the host calls it on attach (1) before the
// first message and on detach (0) after the last.
extern "C" bool DllMain(void* /*instance*/, std::uint32_t reason, void* /*reserved*/)
{
    host::editor().printf(L"\nattach %d", static_cast<int>(reason));
    return true;
}

extern "C" int acrxEntryPoint(int message, void* appToken)
{
    host::editor().printf(L"\nmessage %d", message);
#ifdef TEST_MODULE_REFUSES
    (void)appToken;
    return 3;
#else
    if (message == 1) {
        auto* linker = dynamic_cast<host::DynamicLinker*>(host::systemRegistry().at(host::kDynamicLinkerKey));
        if (linker) {
            linker->unlockApplication(appToken);
            linker->registerAppMDIAware(appToken);
        }
        auto* stack = dynamic_cast<host::CommandStack*>(host::systemRegistry().at(host::kRegisteredCommandsKey));
        if (stack) stack->addCommand(L"TEST_MODULE", L"_TESTHELLO", L"TESTHELLO", 6, cmdHello);
    } else if (message == 2) {
        if (auto* stack = host::commandStack()) stack->removeGroup(L"TEST_MODULE");
    }
    return 0;
#endif
}
