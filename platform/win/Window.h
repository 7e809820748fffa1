#pragma once
// Window handles. A handle is an opaque number; None is no window.
#include <cstdint>

namespace win {

enum class WindowHandle : std::uintptr_t { None = 0 };

// The CAD host's main window, which owns the plug-in's message boxes and
// common dialogs. The host program sets it; None until then.
void setHostMainWindow(WindowHandle window);
WindowHandle hostMainWindow();

} // namespace win
