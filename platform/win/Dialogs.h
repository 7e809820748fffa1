#pragma once
// The message box, the task dialog, the save-file dialog and opening a link.
// Each goes through the current responder (win/Responder.h) and never blocks
// on its own; all may be called from any thread.
#include "win/Responder.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace win {

// The owner rule: while a box is open its owner's top-level window is
// disabled, and, as on the platform, disabling a window of another thread
// sends that thread WM_ENABLE and waits until it is handled; so a box owned
// by a thread that waits without dispatching does not open.

// The pressed button; 0 when WM_QUIT ended a held box (the quit is posted again).
int messageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, std::uint32_t style);

// The pressed button; 0 when the request's size is not TaskDialogRequestSize
// (nothing is shown) or WM_QUIT ended a held dialog.
int taskDialogIndirect(const TaskDialogRequest& request);

// Answers the oldest box held open (HoldOpen); false when none is.
bool answerHeldBox(int button);
// How many boxes are held open now.
std::size_t heldBoxCount();
// True once at least count boxes are held open; false after the time-out.
bool waitForHeldBoxes(std::size_t count, std::chrono::milliseconds timeout);

// The chosen path, or nothing when the dialog was cancelled. When the chosen
// file name has no extension and the request names a default extension, the
// extension is appended, as the platform's dialog does.
std::optional<std::wstring> getSaveFileName(const SaveFileRequest& request);

// Opens a web address through the responder. Only http and https addresses
// without blanks or control characters are passed on; anything else is
// refused, noted on the debugger output, and answers false.
bool shellOpen(const std::wstring& address);

} // namespace win
