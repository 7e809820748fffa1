#pragma once
// Loading the plug-in module: a shared library with the exported entry point
//     extern "C" int acrxEntryPoint(int message, void* appToken);
// which receives kInitAppMessage once it is loaded and kUnloadAppMessage before
// it is unloaded, and answers 0 for success. The module finds the host's
// services (editor, registry, database) in the host program, which exports them.
// A module file that also exports
//     extern "C" bool DllMain(void* instance, std::uint32_t reason, void* reserved);
// has it called with reason 1 (attach) before the first message and 0 (detach)
// after the last. Its `instance` is null: no handle of the loader means anything
// to the module, which takes its own instance handle from the window layer.
//
// Also the two paths the module asks the host for: the host program's file and
// the module's own file; tests set both.
#include "host/DynamicLinker.h"

#include <string>

namespace host {

constexpr int kInitAppMessage = 1;
constexpr int kUnloadAppMessage = 2;
inline constexpr const char* kEntryPointName = "acrxEntryPoint";
using EntryPointFunction = int (*)(int message, void* appToken);

class PluginModule {
public:
    PluginModule() = default;
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;
    // Unloads the module when it is still loaded.
    ~PluginModule();

    // Opens the library file at `path` (a bare file name is one in the current
    // folder: the library search path is never used), records the load with the
    // dynamic linker, makes its path the module path and sends kInitAppMessage.
    // On failure (no such file, not a library, no entry point, an entry that
    // answers non-zero or throws) nothing stays loaded and `error` says why.
    bool load(const std::wstring& path, std::wstring& error);
    // Sends kUnloadAppMessage and closes the library; nothing when not loaded.
    // Returns the entry point's answer (0 when not loaded).
    int unload();

    bool isLoaded() const { return m_handle != nullptr; }
    const std::wstring& path() const { return m_path; }
    AppToken token() const { return m_handle; }

private:
    void* m_handle = nullptr;
    EntryPointFunction m_entry = nullptr;
    std::wstring m_path;
};

// The host program's file: the value set by a test, else the running executable.
std::wstring hostProgramPath();
void setHostProgramPath(std::wstring path); // empty: back to the executable
// The plug-in module's file: the value set by a test, else the module loaded
// last by PluginModule, else empty.
std::wstring modulePath();
void setModulePath(std::wstring path);
// The folder of a file path (everything before its last "/", "/" for a file at the root); empty without one.
std::wstring folderOf(const std::wstring& path);

} // namespace host
