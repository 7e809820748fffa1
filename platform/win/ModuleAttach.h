#pragma once
// The module's entry point. The host stand-in calls it with ProcessAttach
// when it loads the module, before any other call into the module, and with
// ProcessDetach when it unloads it, after the last one; both on the thread
// that loads and unloads modules.
#include "win/Module.h"

#include <cstdint>

namespace win {
enum class AttachReason : std::uint32_t { ProcessDetach = 0, ProcessAttach = 1, ThreadAttach = 2, ThreadDetach = 3 };
}

// The module's instance handle: the resource handle of its commands,
// dialogs and images and the base of its own folder. Null until attach.
extern win::ModuleHandle m_ModuleInstance;
// The painting library's start-up token; 0 while it is not started.
extern std::uintptr_t m_GdiplusToken;

// Process attach: registers the bar control classes, keeps the instance in
// m_ModuleInstance (a null instance stands for this module, win::pluginModule())
// and starts the painting library. Process detach: stops it. Thread attach
// and detach do nothing. Answers true for every reason. Unmangled, so that
// the host stand-in can find it in the loaded module by name and call it
// with the reason as a number (0 to 3) without knowing these types.
extern "C" bool DllMain(win::ModuleHandle instance, win::AttachReason reason, void* reserved);
