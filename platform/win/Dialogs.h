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

// The colour dialog, as the platform's structure carries it: rgbResult the
// initial colour with CcRgbInit, the chosen one after OK; customColors points
// at the caller's 16 colours, which the dialog may change (null: none shown).
struct ChooseColor {
    WindowHandle owner = WindowHandle::None;
    ColorRef rgbResult = 0;
    ColorRef* customColors = nullptr;
    std::uint32_t flags = 0;
};
// True for OK (rgbResult then holds the colour); false when cancelled.
bool chooseColor(ChooseColor& request);

// The class layer's colour dialog: the hook flag always, the initial-colour
// flag with a colour that is not 0; the custom colours are one process-wide
// set of 16 (white at first) unless the caller points customColors at its own.
class ColorDialog {
public:
    explicit ColorDialog(ColorRef initial = 0, std::uint32_t flags = 0, WindowHandle parent = WindowHandle::None);
    // IdOk or IdCancel; an owner given here replaces the constructor's.
    int doModal(WindowHandle owner = WindowHandle::None);
    ColorRef color() const { return cc.rgbResult; }
    static ColorRef* customColors();

    ChooseColor cc;
};

// Opens a web address through the responder. Only http and https addresses
// without blanks or control characters are passed on; anything else is
// refused, noted on the debugger output, and answers false.
bool shellOpen(const std::wstring& address);

} // namespace win
