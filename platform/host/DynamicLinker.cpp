/*
 * Keeps two sets of application tokens and a log of module load requests behind one mutex, and
 * hands the log out only as a copy, so a caller never holds a container that another thread is
 * changing.
 */
#include "host/DynamicLinker.h"

#include "host/Names.h"

#include <sys/stat.h>

namespace host {

bool DynamicLinker::unlockApplication(AppToken app)
{
    if (!app) return false;
    std::lock_guard lock(m_mutex);
    // Repeating the call for a token leaves one entry and still returns true.
    m_unlocked.insert(app);
    return true;
}

bool DynamicLinker::isApplicationUnlocked(AppToken app) const
{
    std::lock_guard lock(m_mutex);
    return m_unlocked.count(app) > 0;
}

bool DynamicLinker::registerAppMDIAware(AppToken app)
{
    if (!app) return false;
    std::lock_guard lock(m_mutex);
    m_mdiAware.insert(app);
    return true;
}

bool DynamicLinker::isApplicationMDIAware(AppToken app) const
{
    std::lock_guard lock(m_mutex);
    return m_mdiAware.count(app) > 0;
}

bool DynamicLinker::loadModule(std::wstring_view path, bool printMessage, bool asCommand)
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(ModuleLoadRequest{std::wstring(path), printMessage, asCommand});
    }
    struct stat st {};
    // S_ISREG turns down a directory, though the request stays in the log.
    return !path.empty() && ::stat(toUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<ModuleLoadRequest> DynamicLinker::loadRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool loadModule(std::wstring_view path, bool printMessage, bool asCommand)
{
    DynamicLinker* linker = dynamicLinker();
    return linker && linker->loadModule(path, printMessage, asCommand);
}

} // namespace host
