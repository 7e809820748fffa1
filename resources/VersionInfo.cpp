#include "resources/ModuleResources.h"

#include "win/Text.h"

#ifndef KESTRAVA_FILE_VERSION
#error "KESTRAVA_FILE_VERSION must be defined by the build"
#endif

namespace resources {

win::VersionResource versionResource()
{
    win::VersionResource r;
    r.translations.push_back({0x0409, 0x04B0});
    const std::wstring table = L"\\StringFileInfo\\040904B0\\";
    const std::wstring version = win::fromUtf8(KESTRAVA_FILE_VERSION);
    r.strings[table + L"FileDescription"] = L"Kestrava closed-boundary plug-in";
    r.strings[table + L"FileVersion"] = version;
    r.strings[table + L"InternalName"] = L"Kestrava";
    r.strings[table + L"ProductName"] = L"Kestrava";
    r.strings[table + L"ProductVersion"] = version;
    return r;
}

} // namespace resources
