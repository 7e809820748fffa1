#pragma once
// The core of a modal dialog: a window of the dialog class whose dialog
// procedure sees every message first, run in a nested message loop while
// its owner is disabled, until the procedure ends it with a result.
#include "win/MessageQueue.h"
#include "win/Window.h"

#include <functional>

namespace win {

// The platform's dialog class.
inline constexpr const wchar_t* DialogClassName = L"#32770";

// Nonzero when the procedure handled the message; 0 leaves it to the
// dialog's default processing, where WM_CLOSE posts WM_COMMAND with
// IdCancel (from win/Responder.h's numbers: 2) and everything else goes to
// defWindowProc. For WM_INITDIALOG and the WM_CTLCOLOR* messages the value is
// the answer itself (WM_INITDIALOG: nonzero gives the focus to the control in
// wParam, the first tab stop); for the others a handled message answers what
// setDialogMessageResult stored, 0 unless set.
using DialogProc = std::function<LResult(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam)>;

// Makes the dialog (the request's class is ignored; a popup owned by the
// top-level window of owner), sends it WM_INITDIALOG with initParam, shows
// it and runs its loop on the calling thread, where the dialog keys work
// (win/DialogManager.h). The owner is disabled for the run and enabled again
// before the dialog is destroyed. Answers the result given to endDialog; 0
// when WM_QUIT ended the loop (the quit is posted again for the loops
// outside) or the dialog was destroyed without endDialog; -1 when the dialog
// could not be made.
LParam dialogBoxIndirect(const CreateWindowRequest& frame, WindowHandle owner, DialogProc procedure,
                         LParam initParam = 0);

// Ends a running modal dialog once the message being handled returns.
// False when the window is not a running modal dialog.
bool endDialog(WindowHandle dialog, LParam result);

// The answer of the message a dialog procedure is handling.
bool setDialogMessageResult(WindowHandle dialog, LResult result);

// Default processing of a dialog's message.
LResult defDialogProc(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam);

namespace detail {
// The modal run, with a step that fills the new dialog before WM_INITDIALOG
// (false fails the dialog: -1).
LParam runModalDialog(const CreateWindowRequest& frame, WindowHandle owner, DialogProc procedure, LParam initParam,
                      const std::function<bool(WindowHandle dialog)>& populate);
} // namespace detail

} // namespace win
