#pragma once
// The host's dynamic linker, found in the system registry under
// kDynamicLinkerKey. It records what applications ask of it: unlocking
// (so they may be unloaded), awareness of multiple documents, and module
// loads. The stand-in runs no code of other host modules: a load request is
// recorded and succeeds when the file exists. The plug-in module itself is
// loaded by PluginModule (Module.h).
#include "host/Registry.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Identifies a loaded application (the token its entry point receives).
using AppToken = void*;

struct ModuleLoadRequest {
    std::wstring path;
    bool printMessage = false;
    bool asCommand = false;
};

class DynamicLinker : public RegistryEntry {
public:
    const wchar_t* className() const override { return L"DynamicLinker"; }

    // False for a null token.
    bool unlockApplication(AppToken app);
    bool isApplicationUnlocked(AppToken app) const;
    bool registerAppMDIAware(AppToken app);
    bool isApplicationMDIAware(AppToken app) const;

    // Recorded in every case; true when `path` names an existing file.
    bool loadModule(std::wstring_view path, bool printMessage, bool asCommand);
    std::vector<ModuleLoadRequest> loadRequests() const;

private:
    mutable std::mutex m_mutex;
    std::set<AppToken> m_unlocked;
    std::set<AppToken> m_mdiAware;
    std::vector<ModuleLoadRequest> m_requests;
};

// Module load through the registry's dynamic linker; false when there is none.
bool loadModule(std::wstring_view path, bool printMessage, bool asCommand);

} // namespace host
