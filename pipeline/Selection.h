#pragma once
// The selection prompt of a boundary command: "Select objects or
// [SEttings/ABout]:" with two keywords that open the settings dialog and the
// about box, after which the same prompt asks again. The work object's
// selectObjects and hasImpliedSelection (pipeline/DivData.h) are built here.
//
// The dialogs live above the pipeline, so the module's commands hand them
// in through setSelectionDialogs before a prompt runs; a dialog not handed in
// leaves its keyword doing nothing but asking again.
//
// Threads: the host's command thread only.
#include "host/Editor.h"
#include "win/Window.h"

// The global keywords the callback acts on, whatever the language of the
// local ones the user types.
inline constexpr const wchar_t* SettingsGlobalKeyword = L"SEttings";
inline constexpr const wchar_t* AboutGlobalKeyword = L"ABout";

// Each opens its dialog owned by the window and returns when it has closed.
using SelectionDialog = void (*)(win::WindowHandle owner);
struct SelectionDialogs {
    SelectionDialog settings = nullptr; // the settings dialog, resource 204, modal
    SelectionDialog about = nullptr;    // the about box
};
// Answers the dialogs handed in before.
SelectionDialogs setSelectionDialogs(SelectionDialogs dialogs);

// The host calls it for a keyword typed at the selection prompt, with the
// keyword's global name. "SEttings" opens the settings dialog, then "ABout"
// the about box (each compared without regard to case), both owned by the
// host's main window; anything else does nothing. Always null: the prompt goes on.
host::ResultBuffer* selectionKeywordCallback(const wchar_t* keyword);
