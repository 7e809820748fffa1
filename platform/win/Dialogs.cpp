/*
 * Turns dialog and link calls into requests to the current responder and passes its answer back.
 * The message box and task dialog are plain forwarding, while the save dialog may complete the
 * file name and a link is checked before the responder sees it.
 */
#include "win/Dialogs.h"

#include "win/DebugOutput.h"
#include "win/Text.h"

#include <filesystem>

namespace win {

int messageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, std::uint32_t style)
{
    MessageBoxRequest request{owner, text, caption, style};
    return currentResponder()->messageBox(request);
}

int taskDialogIndirect(const TaskDialogRequest& request) { return currentResponder()->taskDialog(request); }

std::optional<std::wstring> getSaveFileName(const SaveFileRequest& request)
{
    auto answer = currentResponder()->saveFile(request);
    if (!answer || answer->empty()) return std::nullopt;
    if (!request.defaultExtension.empty()) {
        const std::filesystem::path p(toUtf8(*answer));
        // With default extension "dxf", "plan" becomes "plan.dxf", but "plan.v2" stays, since
        // ".v2" already counts as an extension. The dot is added here, so the request gives the
        // extension without one.
        if (!p.has_extension() && p.has_filename()) *answer += L"." + request.defaultExtension;
    }
    return answer;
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
