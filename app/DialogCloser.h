#pragma once
// Modal dialogs in a host with no one to answer them. Every modal dialog but
// the progress dialog (template 206, which ends by itself when its run has
// ended) has its caption printed on standard error and is closed as by Esc:
// IDCANCEL reaches it as its first message, so neither a script nor a plain
// run waits for a user, and the prompt that opened it asks again. A dialog
// that ignores IDCANCEL is not ended otherwise (Esc would not end it either).
// Message boxes and task dialogs are no modal dialogs of the window layer:
// the responder answers them.
#include "ConsoleResponder.h"

#include "win/HostHooks.h"
#include "win/Window.h"

class DialogCloser {
public:
    // The progress dialog's template: it shows a run, it asks nothing.
    static constexpr int ProgressDialogTemplate = 206;

    // Prints through the console, so its lines keep the console's order and lock.
    explicit DialogCloser(ConsoleResponder& console) : m_console(console) {}

    // Makes the hooks' modalStarted call dialogStarted after what they call already.
    // The closer must outlive the hooks.
    void addTo(win::HostHooks& hooks);

    // The dialog's thread: it is shown and its loop has not run yet.
    void dialogStarted(win::WindowHandle dialog);

private:
    ConsoleResponder& m_console;
};
