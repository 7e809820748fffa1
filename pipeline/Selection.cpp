/*
 * Runs the selection prompt and reports whether it gave any objects. selectObjects empties the
 * work object's earlier results, installs selectionKeywordCallback for the length of the prompt
 * and fills m_Selection. The callback can reach the dialogs only through g_dialogs, so
 * setSelectionDialogs has to run before the prompt. hasImpliedSelection looks at a separate set,
 * m_ImpliedSelection, and asks the user nothing.
 */
#include "pipeline/Selection.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"

#include "engine/ElementList.h"
#include "services/MessageService.h"

#include "host/Names.h"

#include <string>
#include <string_view>

namespace {

SelectionDialogs g_dialogs;

// Changes the first occurrence only and leaves text without the placeholder as it is. With
// "[$d1/$d2]" and "$d1", at is 1 and three characters give way to by.
void replaceFirst(std::wstring& text, std::wstring_view placeholder, const std::wstring& by)
{
    const auto at = text.find(placeholder);
    if (at != std::wstring::npos)
        text.replace(at, placeholder.size(), by);
}

win::WindowHandle hostMainWindow()
{
    return static_cast<win::WindowHandle>(reinterpret_cast<std::uintptr_t>(host::editor().mainWindow()));
}

// Puts the callback found at the start back, however the prompt ends.
class KeywordCallbackScope {
public:
    // The old callback is read in the initialiser, before the body installs the new one; in the
    // other order the scope would save and restore its own callback.
    explicit KeywordCallbackScope(host::KeywordCallback callback) : m_previous(host::editor().keywordCallback())
    {
        host::editor().setKeywordCallback(callback);
    }
    ~KeywordCallbackScope() { host::editor().setKeywordCallback(m_previous); }
    KeywordCallbackScope(const KeywordCallbackScope&) = delete;
    KeywordCallbackScope& operator=(const KeywordCallbackScope&) = delete;

private:
    host::KeywordCallback m_previous;
};

} // namespace

SelectionDialogs setSelectionDialogs(SelectionDialogs dialogs)
{
    const SelectionDialogs previous = g_dialogs;
    g_dialogs = dialogs;
    return previous;
}

host::ResultBuffer* selectionKeywordCallback(const wchar_t* keyword)
{
    // A null keyword becomes an empty view, because building a wstring_view from a null pointer is
    // undefined.
    const std::wstring_view text = keyword ? std::wstring_view(keyword) : std::wstring_view();
    if (host::namesEqual(text, SettingsGlobalKeyword) && g_dialogs.settings)
        g_dialogs.settings(hostMainWindow());
    if (host::namesEqual(text, AboutGlobalKeyword) && g_dialogs.about)
        g_dialogs.about(hostMainWindow());
    return nullptr;
}

int CDivData::selectObjects()
{
    // 1. What an earlier selection of this work object left.
    clearElementList(m_Elements);
    resetLists();
    m_ClosedLoops.clear();
    m_KeptLoops.clear();

    // 2. Our callback while the prompt runs.
    KeywordCallbackScope scope(&selectionKeywordCallback);

    // 3.-4. The prompt and the keyword list.
    std::wstring prompt = getText(0);
    replaceFirst(prompt, L"$d1", getText(200));
    replaceFirst(prompt, L"$d2", getText(205));
    const std::wstring keywords = getText(250);

    // 5.-6.
    const host::SelectionPrompts prompts{prompt, L""};
    // Failure stands unless the prompt ends normally and the set's length can be read and is above
    // zero.
    int result = ResultFailed;
    if (host::editor().ssGet(L"_:$:K", &prompts, keywords, m_Selection) == host::kRtNorm) {
        std::int32_t length = 0;
        if (host::editor().ssLength(m_Selection, length) == host::kRtNorm && length > 0)
            result = ResultOk;
    }
    // 7. The scope puts the previous callback back.
    return result;
}

bool CDivData::hasImpliedSelection() const
{
    std::int32_t length = 0;
    if (host::editor().ssLength(m_ImpliedSelection, length) != host::kRtNorm)
        return false; // never obtained, or freed
    return length != 0;
}
