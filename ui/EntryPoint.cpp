// The module's entry point: the host sends message 1 once the module is
// loaded and message 2 before it unloads it.
#include "ui/BoundaryCommand.h"

#include "host/CommandStack.h"
#include "host/Module.h"

extern "C" __attribute__((visibility("default"))) int acrxEntryPoint(int message, void* /*appToken*/)
{
    host::CommandStack* stack = host::commandStack();
    if (!stack) return 0;
    if (message == host::kInitAppMessage) {
        stack->addCommand(BoundaryCommandGroup, BoundaryCommandGlobalName, BoundaryCommandName, BoundaryCommandFlags,
                          cmdBoundary);
    } else if (message == host::kUnloadAppMessage) {
        stack->removeGroup(BoundaryCommandGroup);
    }
    return 0;
}
