#include "win/HostHooks.h"

#include <mutex>

namespace win {

namespace {

std::mutex g_lock;
HostHooks g_hooks;

// A copy, so a hook runs without the lock and may replace the hooks.
HostHooks hooks()
{
    std::lock_guard guard(g_lock);
    return g_hooks;
}

} // namespace

void setHostHooks(HostHooks h)
{
    std::lock_guard guard(g_lock);
    g_hooks = std::move(h);
}

namespace detail {

void noteModalStarted(WindowHandle dialog)
{
    if (auto h = hooks(); h.modalStarted)
        h.modalStarted(dialog);
}

void noteModalEnded(WindowHandle dialog)
{
    if (auto h = hooks(); h.modalEnded)
        h.modalEnded(dialog);
}

void noteTextChanged(WindowHandle window)
{
    if (auto h = hooks(); h.textChanged)
        h.textChanged(window);
}

} // namespace detail

} // namespace win
