#include "win/Module.h"

#include "win/Resource.h"
#include "win/Text.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>

#ifndef KESTRAVA_FILE_VERSION
#error "KESTRAVA_FILE_VERSION must be defined by the build"
#endif

namespace win {

namespace {
std::optional<std::wstring> programFile()
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return fromUtf8(p.string());
}

// The file that holds this code: a shared object's own path, or the program
// itself when the code is linked into it (its link-map entry has no name).
std::optional<std::wstring> fileOfThisCode()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&fileOfThisCode), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        !map)
        return std::nullopt;
    if (!map->l_name || !*map->l_name) return programFile();
    std::error_code ec;
    // Resolves symbolic links and makes a relative load path absolute; if that fails, the loader's
    // name is used as it stands.
    const std::filesystem::path p = std::filesystem::weakly_canonical(map->l_name, ec);
    return fromUtf8(ec ? std::string(map->l_name) : p.string());
}

std::optional<std::wstring> environment(const char* name)
{
    const char* v = std::getenv(name);
    // An empty variable counts as unset here, so the folder search moves on to its next candidate.
    // getEnvironmentVariable, by contrast, returns other variables even when empty.
    if (!v || !*v) return std::nullopt;
    return fromUtf8(v);
}
} // namespace

std::wstring builtFileVersion() { return fromUtf8(KESTRAVA_FILE_VERSION); }

ModuleHandle pluginModule()
{
    // Built once, even with concurrent first calls, and kept until the program ends, so callers
    // may hold on to the handle.
    static const Module module = [] {
        Module m;
        // An empty name records that the file was not found; getModuleFileName turns it back into
        // nullopt.
        m.fileName = fileOfThisCode().value_or(std::wstring());
        VersionResource r;
        // These two numbers, written as hex digits in a row, form the "040904B0" part of the
        // string paths below. Change them together, or a path built from queryTranslations finds
        // nothing.
        r.translations.push_back({0x0409, 0x04B0});
        r.strings[L"\\StringFileInfo\\040904B0\\FileVersion"] = builtFileVersion();
        r.strings[L"\\StringFileInfo\\040904B0\\ProductName"] = L"Kestrava";
        m.versionResource = std::move(r);
        return m;
    }();
    return &module;
}

std::optional<std::wstring> getModuleFileName(ModuleHandle module)
{
    if (!module) return programFile();
    if (module->fileName.empty()) return std::nullopt;
    return module->fileName;
}

std::optional<VersionResource> getFileVersionInfo(ModuleHandle module)
{
    if (!module) return std::nullopt;
    // The version resource is read as any other: found, loaded and locked.
    const ResourceHandle found = findResourceEx(module, ResourceName(RtVersion), ResourceName(VersionResourceId), LangEnglishUs);
    if (found == ResourceHandle::None) return module->versionResource;
    const std::uint32_t size = sizeofResource(module, found);
    const std::uint8_t* bytes = lockResource(loadResource(module, found));
    if (!bytes || size == 0) return std::nullopt;
    return readVersionResource(bytes, size);
}

std::optional<std::vector<VersionTranslation>> queryTranslations(const VersionResource& resource)
{
    if (resource.translations.empty()) return std::nullopt;
    return resource.translations;
}

std::optional<std::wstring> queryVersionString(const VersionResource& resource, const std::wstring& path)
{
    const auto it = resource.strings.find(path);
    if (it == resource.strings.end()) return std::nullopt;
    return it->second;
}

std::optional<std::wstring> applicationDataFolder()
{
    if (auto v = environment("APPDATA")) return v;
    if (auto v = environment("XDG_CONFIG_HOME")) return v;
    // Only HOME gets a suffix: "/home/a" gives "/home/a/.config", while the two variables above
    // are used as they are.
    if (auto v = environment("HOME")) return *v + L"/.config";
    return std::nullopt;
}

std::optional<std::wstring> getEnvironmentVariable(const std::wstring& name)
{
    // This name matches in any case; other names go to getenv exactly as spelled.
    if (equalsNoCase(name, L"APPDATA")) return applicationDataFolder();
    const std::string narrow = toUtf8(name);
    const char* v = std::getenv(narrow.c_str());
    if (!v) return std::nullopt;
    return fromUtf8(v);
}

// Copies plain text and replaces each %NAME% pair from left to right, without expanding inserted
// values again. With HOME set to "/u", "%HOME%/x%" gives "/u/x%": the last percent sign has no
// partner and is kept. "%%" encloses an empty name and also stays as written.
std::optional<std::wstring> expandEnvironmentStrings(const std::wstring& text, std::size_t capacity)
{
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(L'%', i);
        if (open == std::wstring::npos) {
            out.append(text, i, std::wstring::npos);
            break;
        }
        out.append(text, i, open - i);
        const std::size_t close = text.find(L'%', open + 1);
        if (close == std::wstring::npos) {
            out.append(text, open, std::wstring::npos);
            break;
        }
        const std::wstring name = text.substr(open + 1, close - open - 1);
        const auto value = name.empty() ? std::nullopt : getEnvironmentVariable(name);
        // An unknown name stays as written, percent signs included.
        if (value)
            out += *value;
        else
            out.append(text, open, close - open + 1);
        i = close + 1;
    }
    // The capacity includes room for a terminator, so a three-character result needs at least 4.
    if (out.size() + 1 > capacity) return std::nullopt;
    return out;
}

} // namespace win
