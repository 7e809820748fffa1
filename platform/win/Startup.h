#pragma once
// Process-wide start-up of the window services: the common-control classes
// and the painting library. Safe to call from any thread.
#include <cstdint>

namespace win {

// Size of the common-controls initialisation record, and the bar classes.
inline constexpr std::uint32_t InitCommonControlsSize = 8;
inline constexpr std::uint32_t IccBarClasses = 0x4;

// Registers the given control classes (the bar classes: the tooltip,
// win/Controls.h); false (and nothing registered) when the record size is
// not InitCommonControlsSize.
bool initCommonControlsEx(std::uint32_t recordSize, std::uint32_t classes);
// The classes registered so far.
std::uint32_t commonControlClasses();

// Starts the painting library; the token (never 0) is handed back at shutdown.
std::uintptr_t startPainting();
// Stops one start; a token that is 0 or not live is ignored.
void stopPainting(std::uintptr_t token);
// True while at least one start has not been stopped.
bool paintingStarted();

} // namespace win
