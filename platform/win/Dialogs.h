#pragma once
// The message box, the task dialog, the save-file dialog and opening a link.
// Each goes through the current responder (win/Responder.h) and never blocks
// on its own; all may be called from any thread.
#include "win/Responder.h"

#include <optional>
#include <string>

namespace win {

// The pressed button.
int messageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, std::uint32_t style);

// The pressed button.
int taskDialogIndirect(const TaskDialogRequest& request);

// The chosen path, or nothing when the dialog was cancelled. When the chosen
// file name has no extension and the request names a default extension, the
// extension is appended, as the platform's dialog does.
std::optional<std::wstring> getSaveFileName(const SaveFileRequest& request);

// Opens a web address through the responder. Only http and https addresses
// without blanks or control characters are passed on; anything else is
// refused, noted on the debugger output, and answers false.
bool shellOpen(const std::wstring& address);

} // namespace win
