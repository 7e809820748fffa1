#pragma once
// The body of the plug-in's three commands. KESTRAVA and KSVR run the
// boundary branch: the selection prompt (skipped when the pick-first set
// holds objects), the progress dialog owned by the active window, 150 ms on
// the window layer's clock after a run that was not cancelled, and the
// pick-first set cleared. KSVR_CONFIG runs the configuration dialogue on the
// command line instead. Both print the start banner when CMDECHO is 1 or
// more, and save the settings at the end.
//
// The settings, the work object (layers relocked, temporary block erased)
// and the context are released on every path: an exception is let through
// only after that, so the host reports the command as failed. No selection
// set stays open after a command.
//
// Command thread only.
#include "pipeline/Selection.h"

// The branch of the last command: 100 boundary, 120 configuration.
inline constexpr int RunModeBoundary = 100;
inline constexpr int RunModeConfig = 120;
extern int RunMode;

// The modes handed to runCommand.
inline constexpr int CommandModeBoundary = 100;
inline constexpr int CommandModeConfig = 180;

// The banner's message ids: the product name and the maker's notice line.
inline constexpr int BannerProductMessage = 1050;
inline constexpr int BannerNoticeMessage = 1057;

// The progress dialog's template.
inline constexpr int ProgressDialogTemplate = 206;
// The pause after a run that was not cancelled.
inline constexpr int PostRunDelayMs = 150;

// Runs one command; only CommandModeBoundary and CommandModeConfig are passed.
void runCommand(const int* mode);
void cmdBoundary();
void cmdConfig();

// The dialog the SEttings keyword opens; the module entry hands in the
// settings dialog at load and takes it back at unload (null, the default:
// the keyword only asks again). Answers the dialog handed in before.
SelectionDialog setSettingsDialog(SelectionDialog dialog);
