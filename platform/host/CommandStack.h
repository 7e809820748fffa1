#pragma once
// The host's command stack: commands in named groups, each with a global name
// (by convention with a leading underscore) and a local name, flags and the
// function that runs it. Found in the system registry under
// kRegisteredCommandsKey.
#include "host/Registry.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using CommandFunction = void (*)();

// Command flags.
constexpr int kCmdModal = 0;
constexpr int kCmdTransparent = 1;
// The command may use the pick-first set; without it the set is cleared when the command starts.
constexpr int kCmdUsePickSet = 2;
// With kCmdUsePickSet: taking the pick-first set ("_I") leaves it in place.
constexpr int kCmdRedraw = 4;

struct Command {
    std::wstring group;
    std::wstring globalName;
    std::wstring localName;
    int flags = 0;
    CommandFunction function = nullptr;
    void* uiContext = nullptr;
    int functionCode = -1;
    void* resourceHandle = nullptr;
};

class CommandStack : public RegistryEntry {
public:
    const wchar_t* className() const override { return L"CommandStack"; }

    // False (nothing added) when a name is empty, the function is null, or the
    // group already holds a command of the same local or global name.
    bool addCommand(std::wstring_view group, std::wstring_view globalName, std::wstring_view localName, int flags,
                    CommandFunction function, void* uiContext = nullptr, int functionCode = -1,
                    void* resourceHandle = nullptr);
    // Removes every command of the group; false when the group holds none.
    bool removeGroup(std::wstring_view group);

    // Case-insensitive look-up by local or global name; a typed name with a leading
    // underscore also finds the global name without it. The group added last is
    // searched first, as the host's stack does.
    std::optional<Command> lookup(std::wstring_view name) const;
    std::vector<Command> commands() const;

    // Runs the command named `name` on the calling thread: the pick-first set is
    // cleared first unless the command uses it, and the editor knows the running
    // command's flags until it returns. False when no command has that name.
    bool invoke(std::wstring_view name);

private:
    mutable std::mutex m_mutex;
    std::vector<Command> m_commands; // in the order added
};

} // namespace host
