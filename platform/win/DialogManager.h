#pragma once
// The dialog keys and the order of a dialog's controls. Tab moves among the
// visible, enabled controls with the tab-stop style in creation order; a
// group runs from a control with the group style to the next one, and the
// arrow keys move within it; Esc is the Cancel command, Enter the default
// button's (or the focused push button's). A control keeps a key by
// answering WM_GETDLGCODE.
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace win {

// Handles the message when it is a dialog key for a window of the dialog
// (and dispatches the other messages for its windows); false when the
// message is not for the dialog, so the caller dispatches it.
bool isDialogMessage(WindowHandle dialog, const Message& message);

// The next (or previous) tab stop after from, wrapping; from None: the first
// (or last). None when the dialog has none.
WindowHandle nextDlgTabItem(WindowHandle dialog, WindowHandle from, bool previous);
// The next (or previous) visible, enabled control in from's group, wrapping.
WindowHandle nextDlgGroupItem(WindowHandle dialog, WindowHandle from, bool previous);
// The controls of from's group, in order (from included).
std::vector<WindowHandle> dlgGroupOf(WindowHandle dialog, WindowHandle from);

// Gives the control the focus as the dialog keys do: an edit control gets
// its whole text selected.
void gotoDlgItem(WindowHandle dialog, WindowHandle control);

} // namespace win
