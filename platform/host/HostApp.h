#pragma once
// The host's command prompt: command lines read from the editor's input are
// looked up in the command stack and run, with the answers to their prompts
// read from the same input, as a CAD script runs.
#include <string>
#include <string_view>

namespace host {

// Runs one line typed at the command prompt. An empty line and a line "^C" (Esc)
// do nothing. False with a one-line `error` for an unknown command, an answer one
// of its prompts refused, or an exception that left the command.
bool runCommandLine(std::wstring_view line, std::wstring& error);

// Runs command lines from the editor's input until it ends; stops at the first
// failing line (false, with `error` naming its line number).
bool runCommandLines(std::wstring& error);

} // namespace host
