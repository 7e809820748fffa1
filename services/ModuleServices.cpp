/*
 * Answers questions about the module's own file and passes environment and web requests on to the
 * platform layer. The functions that return text report a failure as an empty string, which a
 * caller cannot tell from an empty result.
 */
#include "services/ModuleServices.h"

#include "services/MessageService.h"

#include "pipeline/RunFlags.h"
#include "win/Dialogs.h"
#include "win/ModuleAttach.h"

#include <cwchar>

std::wstring getModuleVersion()
{
    if (!win::getModuleFileName(m_ModuleInstance)) return std::wstring();
    const auto resource = win::getFileVersionInfo(m_ModuleInstance);
    if (!resource) return std::wstring();
    const auto translations = win::queryTranslations(*resource);
    if (!translations || translations->empty()) return std::wstring();
    const win::VersionTranslation first = translations->front();
    wchar_t query[64];
    // Language and code page form the block name with four upper-case hex digits each: 0x0409 and
    // 0x04B0 give "040904B0".
    std::swprintf(query, 64, L"\\StringFileInfo\\%04X%04X\\FileVersion", static_cast<unsigned>(first.language),
                  static_cast<unsigned>(first.codePage));
    return win::queryVersionString(*resource, query).value_or(std::wstring());
}

std::wstring getModuleFolder()
{
    const auto path = win::getModuleFileName(m_ModuleInstance);
    if (!path) return std::wstring();
    const std::size_t slash = path->find_last_of(L'/');
    if (slash == std::wstring::npos) return std::wstring();
    // The root keeps its slash: "/m.so" gives "/", while "/opt/m.so" gives "/opt".
    return path->substr(0, slash == 0 ? 1 : slash);
}

std::wstring expandEnvironmentString(const std::wstring& text)
{
    // The platform's own limit for environment strings; longer results fail there too.
    constexpr std::size_t Capacity = 32768;
    auto expanded = win::expandEnvironmentStrings(text, Capacity);
    if (!expanded) {
        showWarningMessage(L"Error 447-2-3");
        return std::wstring();
    }
    return *expanded;
}

int openUrl(const std::wstring& address)
{
    win::shellOpen(address);
    return ResultOk;
}
