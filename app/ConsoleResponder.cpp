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

int ConsoleResponder::taskDialog(const win::TaskDialogRequest& request)
{
    std::wstring text = request.mainInstruction;
    if (!request.content.empty()) text += (text.empty() ? L"" : L"\n") + request.content;
    print(request.windowTitle, text);
    return win::IdClose;
}

std::optional<std::wstring> ConsoleResponder::saveFile(const win::SaveFileRequest& request)
{
    print(request.title, L"file name from the script");
    std::optional<std::wstring> answer = host::editor().nextInput();
    if (!answer || answer->empty() || *answer == L"^C") return std::nullopt;
    return answer;
}

bool ConsoleResponder::openLink(const std::wstring& address)
{
    print(L"link", address);
    return false;
}
