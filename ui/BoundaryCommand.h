#pragma once
// The boundary command KESTRAVA as the module provides it for now: on the
// pick-first set only. Its body makes the run's application context and
// work object, runs the progress dialog modally (owned by the active window;
// its stage runner runs the three stages), waits 150 ms after a run that was
// not cancelled, clears the pick-first set, saves the settings and destroys
// both. Without a pick-first set no dialog opens and the set is left as it
// is; the settings are saved all the same. Runs on the host's command thread, which holds no document lock
// while it waits for a worker.
//
// Nothing leaves it: the work object and the context are destroyed and the
// settings saved on every path, exceptions included (a failure writes
// "\nKESTRAVA command failed" to the debugger output).
#include <string_view>

inline constexpr std::wstring_view BoundaryCommandGroup = L"VLCR_KESTRAVA";
inline constexpr std::wstring_view BoundaryCommandName = L"KESTRAVA";
inline constexpr std::wstring_view BoundaryCommandGlobalName = L"_KESTRAVA";
// Modal, uses the pick-first set and leaves it in place, redraws.
inline constexpr int BoundaryCommandFlags = 6;

void cmdBoundary();
