#pragma once
// The host's system registry: process-wide services looked up by key. It holds
// the dynamic linker under kDynamicLinkerKey and the command stack under
// kRegisteredCommandsKey; callers check what they find with dynamic_cast.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace host {

inline constexpr const wchar_t* kDynamicLinkerKey = L"DynamicLinker";
inline constexpr const wchar_t* kRegisteredCommandsKey = L"ACAD_REGISTERED_COMMANDS";

// Base of everything the registry holds.
class RegistryEntry {
public:
    virtual ~RegistryEntry() = default;
    virtual const wchar_t* className() const = 0;
};

class SystemRegistry {
public:
    SystemRegistry();
    // The entry under `key` (exact, case-sensitive as on the host), or null.
    RegistryEntry* at(std::wstring_view key) const;
    // Puts `entry` under `key`, replacing what was there; a null entry removes the key.
    void put(std::wstring_view key, std::unique_ptr<RegistryEntry> entry);
    // Back to a fresh host: an empty dynamic linker and an empty command stack.
    void reset();

private:
    mutable std::mutex m_mutex;
    std::map<std::wstring, std::unique_ptr<RegistryEntry>, std::less<>> m_entries;
};

SystemRegistry& systemRegistry();

class DynamicLinker;
class CommandStack;
// Shortcuts for the two standard entries; null when a test took them away.
DynamicLinker* dynamicLinker();
CommandStack* commandStack();

} // namespace host
