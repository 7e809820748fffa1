#include "host/Module.h"

#include "host/Names.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace host {

namespace {

std::mutex g_pathMutex;
std::wstring g_programPath;
std::wstring g_modulePath;
std::wstring g_loadedModulePath;

// The module file's own entry point, when it has one: called with reason 1
// (process attach) before the first entry message and 0 (detach) after the last.
using AttachFunction = bool (*)(void* instance, std::uint32_t reason, void* reserved);
constexpr const char* kAttachEntryName = "DllMain";
constexpr std::uint32_t kProcessDetach = 0;
constexpr std::uint32_t kProcessAttach = 1;

void callAttach(void* handle, std::uint32_t reason)
{
    auto attach = reinterpret_cast<AttachFunction>(::dlsym(handle, kAttachEntryName));
    if (!attach) return;
    try {
        attach(nullptr, reason, nullptr); // no instance: the module knows its own handle (Module.h)
    } catch (...) {
        // The module's attach answer is never examined, as on the host.
    }
}

std::wstring runningExecutable()
{
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return std::wstring();
    return fromUtf8(std::string_view(buffer.data(), static_cast<size_t>(n)));
}

} // namespace

PluginModule::~PluginModule()
{
    unload();
}

bool PluginModule::load(const std::wstring& path, std::wstring& error)
{
    error.clear();
    if (m_handle) {
        error = L"a module is already loaded: " + m_path;
        return false;
    }
    // dlopen searches the library path for a bare file name; the host loads a
    // module only from the file it names, so such a name is taken in the current folder.
    std::string file = toUtf8(path);
    if (file.find('/') == std::string::npos) file.insert(0, "./");
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = L"cannot load module " + path + L": " + fromUtf8(why ? why : "unknown error");
        return false;
    }
    auto entry = reinterpret_cast<EntryPointFunction>(::dlsym(handle, kEntryPointName));
    if (!entry) {
        ::dlclose(handle);
        error = L"module " + path + L" has no entry point " + fromUtf8(kEntryPointName);
        return false;
    }
    callAttach(handle, kProcessAttach);
    if (DynamicLinker* linker = dynamicLinker()) linker->loadModule(path, false, false);
    {
        std::lock_guard lock(g_pathMutex);
        g_loadedModulePath = path;
    }
    int answer = 0;
    try {
        answer = entry(kInitAppMessage, handle);
    } catch (...) {
        answer = -1;
    }
    if (answer != 0) {
        // A module that refuses to start is not kept, as the host does.
        callAttach(handle, kProcessDetach);
        ::dlclose(handle);
        std::lock_guard lock(g_pathMutex);
        g_loadedModulePath.clear();
        error = L"module " + path + L" refused to start (entry point answered " + std::to_wstring(answer) + L")";
        return false;
    }
    m_handle = handle;
    m_entry = entry;
    m_path = path;
    return true;
}

int PluginModule::unload()
{
    if (!m_handle) return 0;
    int answer = 0;
    try {
        answer = m_entry(kUnloadAppMessage, m_handle);
    } catch (...) {
        answer = -1;
    }
    callAttach(m_handle, kProcessDetach);
    ::dlclose(m_handle);
    m_handle = nullptr;
    m_entry = nullptr;
    std::lock_guard lock(g_pathMutex);
    if (g_loadedModulePath == m_path) g_loadedModulePath.clear();
    m_path.clear();
    return answer;
}

std::wstring hostProgramPath()
{
    {
        std::lock_guard lock(g_pathMutex);
        if (!g_programPath.empty()) return g_programPath;
    }
    return runningExecutable();
}

void setHostProgramPath(std::wstring path)
{
    std::lock_guard lock(g_pathMutex);
    g_programPath = std::move(path);
}

std::wstring modulePath()
{
    std::lock_guard lock(g_pathMutex);
    return g_modulePath.empty() ? g_loadedModulePath : g_modulePath;
}

void setModulePath(std::wstring path)
{
    std::lock_guard lock(g_pathMutex);
    g_modulePath = std::move(path);
}

std::wstring folderOf(const std::wstring& path)
{
    const auto slash = path.find_last_of(L'/');
    if (slash == std::wstring::npos) return std::wstring();
    return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

} // namespace host
