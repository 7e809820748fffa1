/*
 * Stores and answers the texts of an application context and shows single texts in message boxes.
 * An entry goes in through addMessage and has its placeholders filled right afterwards, because
 * the fill works on the highest id; lookups then hand out copies. Lookups without a context
 * argument go through the current context. The link callback splits the target of a clicked link
 * and passes its address to openUrl.
 */
#include "services/MessageService.h"

#include "services/AppContext.h"
#include "services/ModuleServices.h"

#include "host/Editor.h"
#include "win/DebugOutput.h"
#include "win/Dialogs.h"

#include <algorithm>
#include <charconv>
#include <vector>

void addMessage(CAppContext& owner, std::int32_t id, std::wstring& text)
{
    // try_emplace leaves text alone when the id is taken and moves from it otherwise; the clear
    // makes it empty in both cases.
    owner.messages().try_emplace(id, std::move(text));
    text.clear();
}

std::wstring getMessageText(const CAppContext& owner, std::int32_t id)
{
    const auto it = owner.messages().find(id);
    return it == owner.messages().end() ? std::wstring() : it->second;
}

std::wstring getText(std::int32_t id)
{
    const CAppContext* context = m_CurrentAppContext;
    return context ? getMessageText(*context, id) : std::wstring();
}

void fillMessagePlaceholder(CAppContext& owner, int placeholder, const PlaceholderFill& replacement)
{
    MessageTable& table = owner.messages();
    if (table.empty()) return;
    // A message id is looked up in the current context, not in owner, so the two must be the same
    // for the fill to find its text.
    const std::wstring text = std::holds_alternative<std::int32_t>(replacement)
                                  ? getText(std::get<std::int32_t>(replacement))
                                  : std::get<std::wstring>(replacement);
    if (text.empty()) return;
    // "$d1" also matches the front of "$d10", so an entry must stay below ten placeholders.
    const std::wstring mark = L"$d" + std::to_wstring(placeholder);
    std::wstring& entry = table.rbegin()->second;
    // Scans past each replacement, so a replacement that holds the mark is not filled again.
    for (std::size_t pos = entry.find(mark); pos != std::wstring::npos; pos = entry.find(mark, pos + text.size()))
        entry.replace(pos, mark.size(), text);
}

std::wstring messageBoxCaption()
{
    if (!m_CurrentAppContext) return std::wstring(ProductName) + L" Message";
    return getText(1050) + L" " + getText(10);
}

namespace {
win::WindowHandle hostMainWindow()
{
    return static_cast<win::WindowHandle>(reinterpret_cast<std::uintptr_t>(host::editor().mainWindow()));
}
} // namespace

void showWarningMessage(std::wstring text)
{
    win::messageBox(hostMainWindow(), text, messageBoxCaption(), win::MbOk | win::MbIconWarning);
}

void showInfoMessage(std::wstring text)
{
    win::messageBox(hostMainWindow(), text, messageBoxCaption(), win::MbOk | win::MbIconInformation);
}

std::int32_t onTaskDialogLink(win::WindowHandle, std::uint32_t notification, std::uintptr_t, std::intptr_t lParam,
                              std::intptr_t)
{
    if (notification != win::TdnHyperlinkClicked || lParam == 0) return 0;
    const std::wstring target = reinterpret_cast<const wchar_t*>(lParam);
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t star = target.find(L'*', start);
        // "101*a*b" gives "101", "a" and "b"; only the second part is opened and the third is
        // ignored.
        parts.push_back(target.substr(start, star == std::wstring::npos ? std::wstring::npos : star - start));
        if (star == std::wstring::npos) break;
        start = star + 1;
    }
    if (parts.size() < 2) return 0;
    // The first part is a whole decimal number; anything else counts as an unknown number.
    const std::string digits(parts[0].begin(), parts[0].end());
    int code = -1;
    // Narrowing to digits keeps one byte per character, so without this test a wide character
    // could pass for a digit.
    const bool ascii = std::all_of(parts[0].begin(), parts[0].end(), [](wchar_t c) { return c < 0x80; });
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    // "101x" and numbers too large for an int do not count as whole, and go to the debugger
    // output.
    const bool whole = ascii && ec == std::errc() && end == digits.data() + digits.size();
    if (whole && code == 101)
        openUrl(parts[1]);
    else
        win::outputDebugString(L"\nString: <" + target + L">");
    return 0;
}
