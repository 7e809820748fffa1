#include "TerminalProgress.h"

#include "host/Editor.h"
#include "host/Names.h"

#include <unistd.h>

namespace {

constexpr int FirstItem = 1091;
constexpr int LastItem = 1093;

bool isProgressDialog(win::WindowHandle dialog)
{
    for (int id = FirstItem; id <= LastItem; ++id)
        if (win::getDlgItem(dialog, id) == win::WindowHandle::None) return false;
    return true;
}

} // namespace

TerminalProgress::TerminalProgress(std::FILE* out, std::function<void()> beforeFirstLine)
    : m_out(out), m_beforeFirstLine(std::move(beforeFirstLine))
{
}

bool TerminalProgress::install(win::HostHooks& hooks)
{
    if (!m_out || ::isatty(::fileno(m_out)) != 1) return false;
    hooks.modalStarted = [this](win::WindowHandle d) { dialogStarted(d); };
    hooks.modalEnded = [this](win::WindowHandle d) { dialogEnded(d); };
    hooks.textChanged = [this](win::WindowHandle w) { textChanged(w); };
    return true;
}

std::string TerminalProgress::currentLine() const
{
    std::wstring line;
    for (int id = FirstItem; id <= LastItem; ++id) {
        const std::wstring text = win::getWindowText(win::getDlgItem(m_dialog, id));
        if (text.empty()) continue;
        if (!line.empty()) line += L' ';
        line += text;
    }
    // Texts come from the message table; still, nothing reaches the terminal raw.
    return host::toUtf8(host::escapeControls(line));
}

void TerminalProgress::write(const std::string& line)
{
    // Back to the line's start, the texts, then the rest of the old line cleared.
    const std::string out = "\r" + line + "\x1b[K";
    std::fwrite(out.data(), 1, out.size(), m_out);
    std::fflush(m_out);
    m_lineShown = true;
    m_pending = false;
    m_lastLine = line;
    m_lastWrite = std::chrono::steady_clock::now();
}

void TerminalProgress::dialogStarted(win::WindowHandle dialog)
{
    if (!isProgressDialog(dialog)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_dialog = dialog;
    if (m_beforeFirstLine) m_beforeFirstLine();
    write(currentLine());
}

void TerminalProgress::textChanged(win::WindowHandle window)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_dialog == win::WindowHandle::None || win::getParent(window) != m_dialog) return;
    const int id = win::getDlgCtrlId(window);
    if (id < FirstItem || id > LastItem) return;
    const std::string line = currentLine();
    if (line == m_lastLine && m_lineShown) return;
    m_pending = true;
    if (std::chrono::steady_clock::now() - m_lastWrite >= MinInterval) write(line);
}

void TerminalProgress::dialogEnded(win::WindowHandle dialog)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (dialog != m_dialog) return;
    // The last texts, when the rate allows them.
    if (m_pending && std::chrono::steady_clock::now() - m_lastWrite >= MinInterval) write(currentLine());
    if (m_lineShown) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }
    m_lineShown = false;
    m_pending = false;
    m_lastLine.clear();
    m_dialog = win::WindowHandle::None;
}

void TerminalProgress::breakLine()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_lineShown) return;
    std::fputc('\n', m_out);
    std::fflush(m_out);
    // The next change starts the line again below what is printed now.
    m_lineShown = false;
    m_lastWrite = {};
}
