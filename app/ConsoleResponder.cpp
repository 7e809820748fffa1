#include "ConsoleResponder.h"

#include "host/Editor.h"
#include "host/Names.h"

void ConsoleResponder::print(const std::wstring& caption, const std::wstring& text)
{
    std::lock_guard lock(m_mutex);
    if (m_beforePrint) m_beforePrint();
    // Texts of boxes may quote names from the drawing: no control character reaches the terminal raw.
    const std::string line =
        "[" + host::toUtf8(host::escapeControls(caption)) + "] " + host::toUtf8(host::escapeControls(text, true)) + "\n";
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
}

int ConsoleResponder::messageBox(const win::MessageBoxRequest& request)
{
    print(request.caption, request.text);
    return win::IdOk;
}

namespace {

// The address a link target opens: "101*https://..." -> "https://...".
std::wstring linkAddress(const std::wstring& target)
{
    const auto star = target.find(L'*');
    if (star == 0 || star == std::wstring::npos) return target;
    for (std::size_t i = 0; i < star; ++i)
        if (target[i] < L'0' || target[i] > L'9') return target;
    return target.substr(star + 1);
}

} // namespace

std::wstring ConsoleResponder::linksAsText(const std::wstring& text)
{
    static const std::wstring open = L"<a href=\"";
    static const std::wstring close = L"</a>";
    std::wstring out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(open, from);
        if (at == std::wstring::npos) break;
        const std::size_t targetStart = at + open.size();
        const std::size_t targetEnd = text.find(L'"', targetStart);
        if (targetEnd == std::wstring::npos || targetEnd + 1 >= text.size() || text[targetEnd + 1] != L'>') break;
        const std::size_t labelStart = targetEnd + 2;
        const std::size_t labelEnd = text.find(close, labelStart);
        if (labelEnd == std::wstring::npos) break;
        const std::wstring address = linkAddress(text.substr(targetStart, targetEnd - targetStart));
        const std::wstring label = text.substr(labelStart, labelEnd - labelStart);
        out.append(text, from, at - from);
        out += label == address ? address : label + L" (" + address + L")";
        from = labelEnd + close.size();
    }
    out.append(text, from, std::wstring::npos);
    return out;
}

void ConsoleResponder::dialogClosed(const std::wstring& caption)
{
    print(caption, L"dialog closed as by Esc");
}

int ConsoleResponder::taskDialog(const win::TaskDialogRequest& request)
{
    std::wstring text = request.mainInstruction;
    if (!request.content.empty()) text += (text.empty() ? L"" : L"\n") + request.content;
    // Only a dialog with links enabled shows anchors as links; others show the markup.
    if (request.flags & win::TdfEnableHyperlinks) text = linksAsText(text);
    print(request.windowTitle, text);
    return win::IdClose;
}

std::optional<std::wstring> ConsoleResponder::saveFile(const win::SaveFileRequest& request)
{
    print(request.title, L"file name from the script");
    std::optional<std::wstring> answer = host::editor().nextInput();
    // Esc in the script ("^C") cancels as well.
    if (!answer || answer->empty() || *answer == L"^C") return std::nullopt;
    return answer;
}

bool ConsoleResponder::openLink(const std::wstring& address)
{
    print(L"link", address);
    return false;
}
