#pragma once
// The module's entry point. The host stand-in calls it with ProcessAttach
// when it loads the module, before any other call into the module, and with
// ProcessDetach when it unloads it, after the last one; both on the thread
// that loads and unloads modules.
#include "win/Module.h"

#include <cstdint>

namespace win {
enum class AttachReason : std::uint32_t { ProcessDetach = 0, ProcessAttach = 1, ThreadAttach = 2, ThreadDetach = 3 };

// A module's resource section: what its build links in (dialog templates,
// pictures, icons, the version resource), registered under its instance.
// The platform's loader maps a module's resources before the entry point
// runs; here the entry point registers the section at attach and withdraws
// every resource of the instance at detach.
using ResourceSection = bool (*)(ModuleHandle instance);
// Called by a static object of the linked resources while the program or
// module starts, before any entry point runs; a build links one section.
// Answers the section linked before (null at first).
ResourceSection linkResourceSection(ResourceSection section);
ResourceSection linkedResourceSection();
} // namespace win

// The module's instance handle: the resource handle of its commands,
// dialogs and images and the base of its own folder. Null until attach.
extern win::ModuleHandle m_ModuleInstance;
// The painting library's start-up token; 0 while it is not started.
extern std::uintptr_t m_GdiplusToken;

// Process attach: registers the linked resource section under the instance
// (a null instance stands for this module, win::pluginModule()), calls the
// default window procedure once with no window and message 0, registers the
// bar control classes, starts the class layer's module with the instance,
// keeps the instance in m_ModuleInstance and starts the painting library.
// Process detach: stops the painting library, ends the class layer's module
// and withdraws the instance's resources. Thread attach and detach do
// nothing. Answers true for every reason. Unmangled, so that the host
// stand-in can find it in the loaded module by name and call it with the
// reason as a number (0 to 3) without knowing these types.
namespace win {
bool attachModule(ModuleHandle instance, AttachReason reason);
} // namespace win
// The same, under the name the loader looks for. A module that takes the
// window layer from its program exports its own DllMain, which calls
// win::attachModule: the loader looks the name up in the module's file.
extern "C" bool DllMain(win::ModuleHandle instance, win::AttachReason reason, void* reserved);
