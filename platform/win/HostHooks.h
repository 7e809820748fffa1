#pragma once
// Notices for the host program: a modal dialog starts or ends, a window's
// text changes. Each runs on the thread where it happened, with no lock of
// the layer held.
#include "win/Window.h"

#include <functional>

namespace win {

struct HostHooks {
    std::function<void(WindowHandle dialog)> modalStarted; // shown, before its loop runs
    std::function<void(WindowHandle dialog)> modalEnded;   // its loop ended, before it is destroyed
    std::function<void(WindowHandle window)> textChanged;  // after the new text is stored
};

// Replaces the hooks; empty hooks (the default) do nothing.
void setHostHooks(HostHooks hooks);

namespace detail {
void noteModalStarted(WindowHandle dialog);
void noteModalEnded(WindowHandle dialog);
void noteTextChanged(WindowHandle window);
} // namespace detail

} // namespace win
