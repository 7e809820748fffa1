/*
 * Routes user-facing requests to one shared responder, held under a mutex, with the base class
 * giving the answers when none is set. Two helpers let a responder list the links in a dialog text
 * and click them through the dialog's callback.
 */
#include "win/Responder.h"

#include <mutex>

namespace win {

namespace {
std::mutex g_lock;
std::shared_ptr<Responder> g_responder;
} // namespace

int Responder::messageBox(const MessageBoxRequest&) { return IdOk; }

int Responder::taskDialog(const TaskDialogRequest& request)
{
    return (request.commonButtons & TdcbfCloseButton) ? IdClose : IdOk;
}

std::optional<std::wstring> Responder::saveFile(const SaveFileRequest&) { return std::nullopt; }

std::optional<ColorRef> Responder::chooseColor(ColorRequest&) { return std::nullopt; }

bool Responder::openLink(const std::wstring&) { return false; }

void setResponder(std::shared_ptr<Responder> responder)
{
    std::lock_guard guard(g_lock);
    g_responder = std::move(responder);
}

std::shared_ptr<Responder> currentResponder()
{
    static const std::shared_ptr<Responder> defaults = std::make_shared<Responder>();
    std::lock_guard guard(g_lock);
    // The caller gets its own reference, so a responder replaced during a call lives until that
    // call ends.
    return g_responder ? g_responder : defaults;
}

std::int32_t clickTaskDialogLink(const TaskDialogRequest& request, const std::wstring& target, WindowHandle dialogWindow)
{
    if (!request.callback) return 0;
    return request.callback(dialogWindow, TdnHyperlinkClicked, 0, reinterpret_cast<std::intptr_t>(target.c_str()),
                            request.callbackData);
}

std::vector<std::wstring> taskDialogLinkTargets(const std::wstring& text)
{
    std::vector<std::wstring> targets;
    const std::wstring open = L"<a href=\"";
    std::size_t pos = 0;
    // Only this exact spelling of the tag matches. Two anchors with targets "a" and "b" give a, b;
    // a target without its closing quote ends the scan.
    while ((pos = text.find(open, pos)) != std::wstring::npos) {
        const std::size_t start = pos + open.size();
        const std::size_t end = text.find(L'"', start);
        if (end == std::wstring::npos) break;
        targets.push_back(text.substr(start, end - start));
        pos = end + 1;
    }
    return targets;
}

} // namespace win
