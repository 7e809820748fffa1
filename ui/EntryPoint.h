#pragma once
// How the module comes alive in the host and leaves it. Host's main thread.
//
// acrxEntryPoint (exported, extern "C"): message 1 unlocks the application
// with its token and declares it aware of multiple documents (through the
// dynamic linker found under "DynamicLinker", when it is one), then calls
// registerCommands, and hands the settings dialog (showSettingsDialog) to the
// command dispatcher for the SEttings keyword; message 2 removes the command
// group and takes the dialog back; any other message does nothing. Answers
// 0 for every message; nothing at load is reported.
#include <string_view>

inline constexpr std::wstring_view CommandGroup = L"VLCR_KESTRAVA";
// Uses the pick-first set and leaves it in place, redraws; modal.
inline constexpr int CommandFlags = 6;

struct CommandRow {
    std::wstring_view localName;
    std::wstring_view globalName;
    void (*function)();
};
// The three commands, in the order they are added.
extern const CommandRow CommandTable[3];

// The optional host modules, loaded from the host program's folder in this order.
inline constexpr std::wstring_view OptionalHostModules[] = {L"AcWipeout.arx", L"acISMui.arx"};

inline constexpr std::wstring_view HelpFileRussian = L"Kestrava-RU.chm";
inline constexpr std::wstring_view HelpFileEnglish = L"Kestrava-EN.chm";
inline constexpr std::wstring_view HelpTopic = L"help_index";

// Adds the three commands (no UI context, function code -1, the module's
// instance as resource handle) to the command stack under
// "ACAD_REGISTERED_COMMANDS"; loads each optional host module that exists
// beside the host program, as a command and without a message, writing
// "\nPath: <path>" to the debugger output; attaches the help file of the
// host's language, when it exists beside the module, to C:KSVR then
// C:KESTRAVA. Results of the host calls are not examined.
void registerCommands();
