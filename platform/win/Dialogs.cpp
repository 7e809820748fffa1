/*
 * Passes message boxes, task dialogs, save-file and colour dialogs and links to the current
 * responder, keeping the owner's top-level window disabled while a dialog is answered. A message
 * box or task dialog answered with HoldOpen is queued, and its thread dispatches messages until
 * answerHeldBox supplies a button or the wait ends otherwise. The queue and the buttons are
 * guarded by one lock, and a condition variable tells waitForHeldBoxes when a box joins the queue.
 */
#include "win/Dialogs.h"

#include "win/DebugOutput.h"
#include "win/Text.h"

#include "win/MessageQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

namespace win {

namespace {

// Shared ownership matters: the waiting thread may drop its queue entry, for instance after a
// quit, while answerHeldBox is still about to signal it.
struct Held {
    Signal answered;
    int button = 0; // under g_heldLock, set before answered
};

std::mutex g_heldLock;
// Notified only when a box is added. An answer lowers the count, which can never satisfy a wait
// for at least a given number.
std::condition_variable g_heldChanged;
// Oldest first. An answered box remains here until its own thread wakes and removes it, so the
// readers below skip entries already signalled.
std::deque<std::shared_ptr<Held>> g_held;

// Disables the owner's top-level window for the box's run; from another
// thread this waits for the owner's thread, as the platform does.
class OwnerDisabled {
public:
    explicit OwnerDisabled(WindowHandle owner)
        : top_(isWindow(owner) ? topLevelWindow(owner) : WindowHandle::None)
    {
        // A window that is already disabled is left alone and not enabled afterwards. With two
        // nested boxes on one owner, the inner one changes nothing and the owner stays disabled
        // until the outer one ends.
        if (top_ != WindowHandle::None && isWindowEnabled(top_)) {
            enableWindow(top_, false);
            disabled_ = true;
        }
    }
    ~OwnerDisabled()
    {
        // The owner may have been destroyed while the box was open.
        if (disabled_ && isWindow(top_))
            enableWindow(top_, true);
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

private:
    WindowHandle top_;
    bool disabled_ = false;
};

// A held answer waits, dispatching, for answerHeldBox.
int settle(int answer)
{
    if (answer != HoldOpen)
        return answer;
    auto held = std::make_shared<Held>();
    {
        std::lock_guard guard(g_heldLock);
        g_held.push_back(held);
    }
    g_heldChanged.notify_all();
    WaitResult result;
    // The hour is only the length of one wait, not a limit: a time-out starts the next one, and
    // any other result leaves the loop.
    do
        result = waitDispatching(held->answered, std::chrono::hours(1));
    while (result == WaitResult::TimedOut);
    // The entry is removed after a quit as well as after an answer; otherwise it would count as
    // held forever and take an answer meant for another box.
    std::lock_guard guard(g_heldLock);
    std::erase(g_held, held);
    return result == WaitResult::Signalled ? held->button : 0;
}

} // namespace

int messageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, std::uint32_t style)
{
    MessageBoxRequest request{owner, text, caption, style};
    // Lives until settle has returned, so the owner stays disabled for as long as the box is held
    // open, not just during the responder's call.
    OwnerDisabled disabled(owner);
    return settle(currentResponder()->messageBox(request));
}

int taskDialogIndirect(const TaskDialogRequest& request)
{
    // Tested before the owner is touched, so a refused request has no effect on any window.
    if (request.size != TaskDialogRequestSize)
        return 0;
    OwnerDisabled disabled(request.owner);
    return settle(currentResponder()->taskDialog(request));
}

bool answerHeldBox(int button)
{
    std::shared_ptr<Held> held;
    {
        std::lock_guard guard(g_heldLock);
        for (const auto& h : g_held)
            if (!h->answered.isSet()) {
                held = h;
                break;
            }
        if (!held)
            return false;
        held->button = button;
    }
    held->answered.set();
    return true;
}

std::size_t heldBoxCount()
{
    std::lock_guard guard(g_heldLock);
    return static_cast<std::size_t>(
        std::count_if(g_held.begin(), g_held.end(), [](const auto& h) { return !h->answered.isSet(); }));
}

bool waitForHeldBoxes(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(g_heldLock);
    // The condition is tested before waiting, so a count already reached, or a count of 0, returns
    // true at once.
    return g_heldChanged.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(g_held.begin(), g_held.end(),
                                                      [](const auto& h) { return !h->answered.isSet(); })) >= count;
    });
}

std::optional<std::wstring> getSaveFileName(const SaveFileRequest& request)
{
    OwnerDisabled disabled(request.owner);
    auto answer = currentResponder()->saveFile(request);
    // An empty path is treated like a cancelled dialog.
    if (!answer || answer->empty()) return std::nullopt;
    if (!request.defaultExtension.empty()) {
        const std::filesystem::path p(toUtf8(*answer));
        // With the default extension "txt", "report" becomes "report.txt" and "report.md" is kept.
        // A name that only begins with a dot, such as ".profile", has no extension by the
        // library's rule and gets one; a path ending in a separator has no file name and is left
        // alone.
        if (!p.has_extension() && p.has_filename()) *answer += L"." + request.defaultExtension;
    }
    return answer;
}

bool chooseColor(ChooseColor& request)
{
    ColorRequest forward;
    forward.owner = request.owner;
    forward.flags = request.flags;
    // Without CcRgbInit the caller's rgbResult is not taken as an initial colour, and the
    // responder sees 0.
    forward.initial = (request.flags & CcRgbInit) ? request.rgbResult : 0;
    if (request.customColors)
        std::copy_n(request.customColors, forward.customColors.size(), forward.customColors.begin());
    std::optional<ColorRef> answer;
    {
        OwnerDisabled disabled(request.owner);
        answer = currentResponder()->chooseColor(forward);
    }
    // Done before the cancel test, so changes to the custom colours are kept even when no colour
    // is chosen.
    if (request.customColors)
        std::copy(forward.customColors.begin(), forward.customColors.end(), request.customColors);
    if (!answer)
        return false;
    // Keeps the three colour bytes and clears the top one: 0x01FF8040 becomes 0xFF8040.
    request.rgbResult = *answer & 0xFFFFFF;
    return true;
}

ColorDialog::ColorDialog(ColorRef initial, std::uint32_t flags, WindowHandle parent)
{
    cc.owner = parent;
    cc.flags = flags | CcEnableHook;
    cc.customColors = customColors();
    // A colour of 0, which is black, cannot be told from the default argument, so it does not set
    // the initial-colour flag.
    if (initial != 0) {
        cc.rgbResult = initial;
        cc.flags |= CcRgbInit;
    }
}

int ColorDialog::doModal(WindowHandle owner)
{
    // The new owner is stored, so it also applies to later calls that name none.
    if (owner != WindowHandle::None)
        cc.owner = owner;
    return chooseColor(cc) ? IdOk : IdCancel;
}

ColorRef* ColorDialog::customColors()
{
    // Shared by every dialog of the process, as the class layer keeps them.
    static ColorRef colors[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                  0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    return colors;
}

namespace {
bool startsWithNoCase(const std::wstring& s, std::wstring_view prefix)
{
    return s.size() >= prefix.size() && equalsNoCase(std::wstring_view(s).substr(0, prefix.size()), prefix);
}

bool isWebAddress(const std::wstring& address)
{
    std::size_t rest = 0;
    if (startsWithNoCase(address, L"https://"))
        rest = 8;
    else if (startsWithNoCase(address, L"http://"))
        rest = 7;
    else
        return false;
    if (address.size() == rest) return false;
    for (wchar_t c : address)
        if (c <= L' ' || c == 0x7F) return false;
    return true;
}
} // namespace

bool shellOpen(const std::wstring& address)
{
    // Other schemes (file:, javascript:, programs) could start anything on the machine.
    if (!isWebAddress(address)) {
        outputDebugString(L"\nLink refused: <" + address + L">");
        return false;
    }
    return currentResponder()->openLink(address);
}

} // namespace win
