#pragma once
// Every user-facing request (message box, task dialog, save-file dialog,
// colour dialog, opening a link) goes to one process-wide responder that the host program
// or a test sets. The responder records or shows the request and answers it;
// it never blocks waiting for a person unless the host program's own
// responder chooses to. Without a responder set, each request is answered
// at once with its default: OK, Close, a cancelled dialog, a link not opened.
// Requests may come from any thread.
#include "win/Brush.h"
#include "win/Module.h"
#include "win/Window.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win {

// Message-box styles and the answers of boxes and task dialogs.
inline constexpr std::uint32_t MbOk = 0x0;
inline constexpr std::uint32_t MbIconWarning = 0x30;
inline constexpr std::uint32_t MbIconInformation = 0x40;
inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdClose = 8;

struct MessageBoxRequest {
    WindowHandle owner = WindowHandle::None;
    std::wstring text;
    std::wstring caption;
    std::uint32_t style = MbOk;
};

// Task dialogs: flags, common buttons and the notification of a link click.
inline constexpr std::uint32_t TdfEnableHyperlinks = 0x1;
inline constexpr std::uint32_t TdfAllowDialogCancellation = 0x8;
inline constexpr std::uint32_t TdcbfCloseButton = 0x20;
inline constexpr std::uint32_t TdnHyperlinkClicked = 3;

// For a link click, lParam is the address of the link target, a
// zero-terminated wide string that lives for the duration of the call.
using TaskDialogCallback = std::int32_t (*)(WindowHandle window, std::uint32_t notification, std::uintptr_t wParam,
                                            std::intptr_t lParam, std::intptr_t referenceData);

// The size a task dialog request must state (its structure's on the platform).
inline constexpr std::uint32_t TaskDialogRequestSize = 160;

struct TaskDialogRequest {
    std::uint32_t size = TaskDialogRequestSize; // any other size fails the request
    WindowHandle owner = WindowHandle::None;
    ModuleHandle instance = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t commonButtons = 0;
    std::wstring windowTitle;
    int mainIcon = 0; // resource id in instance
    std::wstring mainInstruction;
    std::wstring content;
    TaskDialogCallback callback = nullptr;
    std::intptr_t callbackData = 0;
};

// Save-file dialogs.
inline constexpr std::uint32_t OfnOverwritePrompt = 0x2;
inline constexpr std::uint32_t OfnHideReadOnly = 0x4;

struct FileFilter {
    std::wstring description;
    std::wstring pattern;
    bool operator==(const FileFilter&) const = default;
};

struct SaveFileRequest {
    WindowHandle owner = WindowHandle::None;
    std::wstring title;
    std::vector<FileFilter> filters;
    std::wstring defaultExtension;
    std::wstring fileName; // initial file name, empty for none
    std::uint32_t flags = 0;
};

// Colour dialogs, by the platform's flags.
inline constexpr std::uint32_t CcRgbInit = 0x1;
inline constexpr std::uint32_t CcFullOpen = 0x2;
inline constexpr std::uint32_t CcPreventFullOpen = 0x4;
inline constexpr std::uint32_t CcShowHelp = 0x8;
inline constexpr std::uint32_t CcEnableHook = 0x10;
inline constexpr std::uint32_t CcSolidColor = 0x80;
inline constexpr std::uint32_t CcAnyColor = 0x100;

struct ColorRequest {
    WindowHandle owner = WindowHandle::None;
    std::uint32_t flags = 0;
    ColorRef initial = 0; // meaningful with CcRgbInit
    // The 16 custom colours; the responder may change them, and the caller's
    // array takes the changes whether the dialog is confirmed or cancelled.
    std::array<ColorRef, 16> customColors{};
};

// An answer that keeps a message box or task dialog open: the box then runs
// a modal loop on its thread (sends, posts and timers are handled) until
// answerHeldBox gives its button.
inline constexpr int HoldOpen = -1;

class Responder {
public:
    virtual ~Responder() = default;
    // The pressed button.
    virtual int messageBox(const MessageBoxRequest& request);
    // The pressed button. A responder may click links first through clickTaskDialogLink.
    virtual int taskDialog(const TaskDialogRequest& request);
    // The chosen path, or nothing when the dialog was cancelled.
    virtual std::optional<std::wstring> saveFile(const SaveFileRequest& request);
    // The chosen colour, or nothing when the dialog was cancelled (the default).
    virtual std::optional<ColorRef> chooseColor(ColorRequest& request);
    // Only http and https addresses reach the responder. True when it opened the address.
    virtual bool openLink(const std::wstring& address);
};

// Null restores the default answers. The previous responder stays alive for
// calls already running on other threads.
void setResponder(std::shared_ptr<Responder> responder);
std::shared_ptr<Responder> currentResponder();

// Runs the dialog's callback as a click on the link with the given target;
// answers the callback's result, 0 when the dialog has no callback.
std::int32_t clickTaskDialogLink(const TaskDialogRequest& request, const std::wstring& target,
                                 WindowHandle dialogWindow = WindowHandle::None);

// The targets of the HTML-style anchors (<a href="...">) in a task dialog text, in order.
std::vector<std::wstring> taskDialogLinkTargets(const std::wstring& text);

} // namespace win
