/*
 * Keeps the host's main window handle in an atomic, readable without a lock; None until set.
 */
#include "win/Window.h"

#include <atomic>

namespace win {

namespace {
std::atomic<std::uintptr_t> g_mainWindow{0};
}

void setHostMainWindow(WindowHandle window) { g_mainWindow.store(static_cast<std::uintptr_t>(window)); }
WindowHandle hostMainWindow() { return static_cast<WindowHandle>(g_mainWindow.load()); }

} // namespace win
