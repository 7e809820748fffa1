/*
 * Keeps process-wide services in a mutex-guarded map that owns them and hands out bare pointers,
 * so a pointer from at() holds only until put() or reset() drops its entry.
 */
#include "host/Registry.h"

#include "host/CommandStack.h"
#include "host/DynamicLinker.h"

namespace host {

SystemRegistry::SystemRegistry()
{
    reset();
}

RegistryEntry* SystemRegistry::at(std::wstring_view key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.get();
}

void SystemRegistry::put(std::wstring_view key, std::unique_ptr<RegistryEntry> entry)
{
    // Declared before the lock, so the replaced entry is destroyed after the mutex is released and
    // its destructor may call the registry again.
    std::unique_ptr<RegistryEntry> old;
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        old = std::move(it->second);
        m_entries.erase(it);
    }
    if (entry) m_entries.emplace(std::wstring(key), std::move(entry));
}

void SystemRegistry::reset()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_entries.emplace(kDynamicLinkerKey, std::make_unique<DynamicLinker>());
    m_entries.emplace(kRegisteredCommandsKey, std::make_unique<CommandStack>());
}

SystemRegistry& systemRegistry()
{
    // Built on first use, with both standard entries already in place.
    static SystemRegistry instance;
    return instance;
}

DynamicLinker* dynamicLinker()
{
    return dynamic_cast<DynamicLinker*>(systemRegistry().at(kDynamicLinkerKey));
}

CommandStack* commandStack()
{
    return dynamic_cast<CommandStack*>(systemRegistry().at(kRegisteredCommandsKey));
}

} // namespace host
