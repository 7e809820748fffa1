/*
 * Keeps registered commands in one list and runs them by name. The mutex guards each access to the
 * list, and look-ups hand out copies, so no caller holds a reference into it. Running a command
 * sets up the editor's pick-first set and active flags around the call.
 */
#include "host/CommandStack.h"

#include "host/Editor.h"
#include "host/EditorKeywords.h"
#include "host/Names.h"

#include <algorithm>

namespace host {

bool CommandStack::addCommand(std::wstring_view group, std::wstring_view globalName, std::wstring_view localName,
                              int flags, CommandFunction function, void* uiContext, int functionCode,
                              void* resourceHandle)
{
    if (group.empty() || globalName.empty() || localName.empty() || !function) return false;
    std::lock_guard lock(m_mutex);
    for (const auto& c : m_commands) {
        if (!namesEqual(c.group, group)) continue;
        // Names clash only within a group; another group may reuse them.
        if (namesEqual(c.globalName, globalName) || namesEqual(c.localName, localName)) return false;
    }
    m_commands.push_back(Command{std::wstring(group), std::wstring(globalName), std::wstring(localName), flags,
                                 function, uiContext, functionCode, resourceHandle});
    return true;
}

bool CommandStack::removeGroup(std::wstring_view group)
{
    std::lock_guard lock(m_mutex);
    const auto removed = std::erase_if(m_commands, [&](const Command& c) { return namesEqual(c.group, group); });
    return removed > 0;
}

std::optional<Command> CommandStack::lookup(std::wstring_view name) const
{
    if (name.empty()) return std::nullopt;
    std::wstring_view bare = name;
    if (bare.front() == L'_') bare.remove_prefix(1);
    std::lock_guard lock(m_mutex);
    // Walking backwards lets the newest command win when several groups share a name.
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
        if (namesEqual(it->localName, name) || namesEqual(it->globalName, name)) return *it;
        // Typing "_LINE" also finds the global name "LINE". The size test skips this when no
        // underscore was removed.
        if (bare.size() != name.size() && namesEqual(it->globalName, bare)) return *it;
    }
    return std::nullopt;
}

std::vector<Command> CommandStack::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

bool CommandStack::invoke(std::wstring_view name)
{
    // The lock is already released when the function runs, so a command may itself add, remove or
    // invoke commands.
    const std::optional<Command> command = lookup(name);
    if (!command) return false;
    Editor& ed = editor();
    if (!(command->flags & kCmdUsePickSet)) ed.ssSetFirst(nullptr, nullptr);
    // Saved so that a nested command gives the outer command its flags back.
    const int outer = ed.activeCommandFlags();
    ed.setActiveCommandFlags(command->flags);
    // The flags are put back on every path, so a throwing command leaves no trace.
    struct Restore {
        Editor& ed;
        int flags;
        ~Restore() { ed.setActiveCommandFlags(flags); }
    } restore{ed, outer};
    command->function();
    return true;
}

} // namespace host
