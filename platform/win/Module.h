#pragma once
// Module services: which file a module was loaded from, its version
// resource, the user's application-data folder and environment expansion.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace win {

struct VersionTranslation {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
};

// A module's version resource: the translation list and the string values,
// keyed by their full query path ("\StringFileInfo\040904B0\FileVersion").
struct VersionResource {
    std::vector<VersionTranslation> translations;
    std::map<std::wstring, std::wstring> strings;
};

// A loaded module: the file it came from and its version resource, if any.
struct Module {
    std::wstring fileName;
    std::optional<VersionResource> versionResource;
};

// Instance handle of a module. Null stands for the program's own file.
using ModuleHandle = const Module*;

// The plug-in module built into this program: the file that holds its code,
// with a version resource (US English, Unicode) whose FileVersion is the
// project's version at build time.
ModuleHandle pluginModule();

// The version string this build carries ("0.1.0" and the like).
std::wstring builtFileVersion();

// The full path of the module's file; nothing when it cannot be found.
// Null answers the running program's own file.
std::optional<std::wstring> getModuleFileName(ModuleHandle module);

// The version resource of the module: the version resource (type 16, id 1,
// US English) registered under it in the resource store (win/Resource.h),
// else the one its file carries (Module::versionResource); nothing when it
// has neither or the registered bytes cannot be read.
std::optional<VersionResource> getFileVersionInfo(ModuleHandle module);

// A version resource in the platform's byte layout (VS_VERSIONINFO: 16-bit
// lengths, UTF-16 keys, 32-bit alignment; a fixed-information block, then
// StringFileInfo with one table per language and code page, then VarFileInfo
// with the translation list), and read back. Query paths name a table by its
// eight upper-case hexadecimal digits. Reading answers nothing for bytes cut
// short, a block longer than its parent, or a wrong signature.
std::vector<std::uint8_t> versionResourceBytes(const VersionResource& resource);
std::optional<VersionResource> readVersionResource(const std::uint8_t* bytes, std::size_t size);

// The translation list ("\VarFileInfo\Translation"); nothing when absent.
std::optional<std::vector<VersionTranslation>> queryTranslations(const VersionResource& resource);
// A string value by its full query path; nothing when absent.
std::optional<std::wstring> queryVersionString(const VersionResource& resource, const std::wstring& path);

// The environment variable's value; nothing when it is not set. APPDATA
// always answers the application-data folder, as it does on the platform
// the plug-in was made for.
std::optional<std::wstring> getEnvironmentVariable(const std::wstring& name);

// The user's application-data folder: APPDATA when the environment sets it
// (non-empty), else XDG_CONFIG_HOME, else the .config folder in HOME;
// nothing when none of these is set.
std::optional<std::wstring> applicationDataFolder();

// Replaces every "%NAME%" by the variable's value, left to right; a name that is not set
// stays as written with both percent signs, and so does a lone "%". Nothing when the result, with its
// terminator, would not fit in capacity characters.
std::optional<std::wstring> expandEnvironmentStrings(const std::wstring& text, std::size_t capacity);

} // namespace win
