#pragma once
// Every text the plug-in shows, by integer message id, in the run's language,
// and the boxes that show single texts to the user.
//
// The table belongs to the application context and is written only while the
// context is built, on the command thread; afterwards every thread reads it
// without a lock. Between commands there is no table: getText answers "" and
// the boxes still show their text, so the engine can warn outside a command.
#include "win/Responder.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>

class CAppContext;

using MessageTable = std::map<std::int32_t, std::wstring>;

// Texts this system fills into the tables.
inline constexpr const wchar_t* ProductName = L"Kestrava";
inline constexpr const wchar_t* HostProductName = L"BricsCAD";
inline constexpr const wchar_t* MakerName = L"Kestrava Developers";
inline constexpr const wchar_t* MakerNoticeYear = L"2025";
inline constexpr const wchar_t* ProductWebHost = L"kestrava.example";
inline constexpr const wchar_t* MakerWebHost = L"developers.kestrava.example";

// Stores text under id unless the id is already present (the first add wins).
// The caller's string is left empty either way.
void addMessage(CAppContext& owner, std::int32_t id, std::wstring& text);

// A copy of the text under id; "" when the id is absent.
std::wstring getMessageText(const CAppContext& owner, std::int32_t id);

// getMessageText on the current context; "" when no context is current.
std::wstring getText(std::int32_t id);

// Replaces every "$d<n>" in the entry with the highest id by the replacement:
// the text of a message (fetched through the current context) or a string as
// it stands. An empty replacement text leaves the placeholder in place.
using PlaceholderFill = std::variant<std::int32_t, std::wstring>;
void fillMessagePlaceholder(CAppContext& owner, int placeholder, const PlaceholderFill& replacement);

// Adds the entries of one language in ascending id order with their fills,
// upper-cases message 1040, and adds message 15503 last. Russian for locale
// id 1049, English for every other id. The owner must be the current context.
void buildMessageTable(CAppContext& owner, std::int32_t localeId);

// "<product> <message 10>": "Kestrava Message" or "Kestrava Сообщение";
// the English caption when no context is current.
std::wstring messageBoxCaption();

// A modal box owned by the host's main window with the warning icon (style
// 0x30) or the information icon (0x40) and an OK button; returns when it is
// closed. Any thread may call them.
void showWarningMessage(std::wstring text);
void showInfoMessage(std::wstring text);

// The about box's task-dialog callback. For a link click (notification 3) the
// target (lParam, a zero-terminated wide string) is split at every "*"; with
// two parts or more, a first part of 101 opens the second part with openUrl,
// and any other first part (a number or not) writes "\nString: <target>" to
// the debugger output. Fewer parts do nothing. Always answers 0.
std::int32_t onTaskDialogLink(win::WindowHandle window, std::uint32_t notification, std::uintptr_t wParam,
                              std::intptr_t lParam, std::intptr_t referenceData);
