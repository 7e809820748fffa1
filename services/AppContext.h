#pragma once
// The context of one command run. Building it, in this order: writes
// "\nNum Threads: <n>" to the debugger output, becomes m_CurrentAppContext,
// sets m_PlaneTol to 0.001 / 0.001, creates m_PaleBrush and m_DarkBrush,
// reads the host's locale id, builds the message table in that language,
// fills the settings-file path list (creating the settings folder), and
// installs a fresh default settings record loaded from the settings file
// (the previous record is released).
//
// Destroying it frees the table, deletes its brushes and frees the path list;
// m_CurrentAppContext and the brush globals no longer refer to it. The
// settings record outlives it.
//
// Made and destroyed on the command thread; while it exists other threads
// only read it and the globals below.
#include "services/MessageService.h"

#include "ge/Tol.h"
#include "win/Brush.h"

#include <cstdint>
#include <string>
#include <vector>

class CAppContext {
public:
    CAppContext();
    ~CAppContext();
    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    const MessageTable& messages() const { return m_Messages; }
    MessageTable& messages() { return m_Messages; }
    std::int32_t localeId() const { return m_LocaleId; }
    bool isRussian() const { return m_LocaleId == 1049; }

    // Where saving writes and loading reads, in order. Empty when there is
    // no application-data folder.
    const std::vector<std::wstring>& settingsPaths() const { return m_SettingsPaths; }
    std::vector<std::wstring>& settingsPaths() { return m_SettingsPaths; }

private:
    MessageTable m_Messages;
    std::int32_t m_LocaleId = 0;
    std::vector<std::wstring> m_SettingsPaths;
    win::BrushHandle m_OwnPaleBrush = win::BrushHandle::None;
    win::BrushHandle m_OwnDarkBrush = win::BrushHandle::None;
};

// The context of the running command; null between commands.
extern CAppContext* m_CurrentAppContext;
// Equal-point and equal-vector tolerance 0.001 for planes and projection.
extern ge::Tol m_PlaneTol;
// Dialog backgrounds: 0xE7E7DC and 0xDDDDD2. None between commands.
extern win::BrushHandle m_PaleBrush;
extern win::BrushHandle m_DarkBrush;

inline constexpr win::ColorRef PaleBrushColor = 0xE7E7DC;
inline constexpr win::ColorRef DarkBrushColor = 0xDDDDD2;
