// The plug-in module's own entry point. The window layer lives in the host
// program, but the loader looks DllMain up in the module's file, and the
// resources this module carries register through it.
#include "resources/ModuleResources.h"
#include "win/ModuleAttach.h"

extern "C" __attribute__((visibility("default"))) bool DllMain(win::ModuleHandle instance, win::AttachReason reason,
                                                              void* /*reserved*/)
{
    // The section is this module's own, linked again at every attach: a
    // module file that the loader keeps mapped across an unload does not run
    // its static objects a second time.
    if (reason == win::AttachReason::ProcessAttach) win::linkResourceSection(&resources::registerModuleResources);
    const bool done = win::attachModule(instance, reason);
    // Its code leaves with the module's file: nothing may call it afterwards.
    if (reason == win::AttachReason::ProcessDetach) win::linkResourceSection(nullptr);
    return done;
}
