#include "host/HostApp.h"

#include "host/CommandStack.h"
#include "host/Editor.h"
#include "host/Names.h"

#include <exception>

namespace host {

namespace {

std::wstring_view trim(std::wstring_view s)
{
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// An exception's text may hold line breaks; the error is one line.
std::wstring oneLine(std::wstring text)
{
    for (auto& c : text)
        if (c == L'\n' || c == L'\r') c = L' ';
    return text;
}

} // namespace

bool runCommandLine(std::wstring_view line, std::wstring& error)
{
    Editor& ed = editor();
    const std::wstring name(trim(line));
    if (name.empty()) return true;
    // Esc at the command prompt cancels nothing: scripts put a "^C" before a
    // command to make sure no prompt is left open.
    if (name == L"^C") {
        ed.print(L"\nCommand: *Cancel*");
        return true;
    }
    // A line of the input is named by its number; a command run by the program itself has none.
    const std::size_t lineNumber = ed.inputLinesRead();
    const std::wstring where = lineNumber > 0 ? L"line " + std::to_wstring(lineNumber) + L": " : std::wstring();
    ed.print(L"\nCommand: " + name);
    CommandStack* stack = commandStack();
    if (!stack || !stack->lookup(name)) {
        ed.print(L"\nUnknown command \"" + quoteText(name) + L"\".");
        error = where + L"unknown command \"" + quoteText(name) + L"\"";
        return false;
    }
    ed.clearInputError();
    try {
        stack->invoke(name);
    } catch (const std::exception& e) {
        error = where + L"command \"" + name + L"\" failed: " + oneLine(fromUtf8(e.what()));
        return false;
    } catch (...) {
        error = where + L"command \"" + name + L"\" failed";
        return false;
    }
    if (auto refused = ed.inputError()) {
        error = *refused;
        ed.clearInputError();
        return false;
    }
    return true;
}

bool runCommandLines(std::wstring& error)
{
    Editor& ed = editor();
    while (auto line = ed.nextInput()) {
        if (!runCommandLine(*line, error)) return false;
    }
    return true;
}

} // namespace host
