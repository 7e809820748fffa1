#pragma once
// The debugger output: fixed diagnostic lines that never reach the user.
// Everything written is kept for tests to read (the most recent 1 MiB of
// characters); it is also copied to standard error, as UTF-8, when the
// environment variable KESTRAVA_DEBUG_OUTPUT is "1" at the first write or the
// host program asks for it. Safe to call from any thread.
#include <string>
#include <string_view>

namespace win {

void outputDebugString(std::wstring_view text);

// Everything written since the last clear (at most the newest 1 MiB of characters).
std::wstring debugOutput();
void clearDebugOutput();

void setDebugOutputToStderr(bool on);

} // namespace win
