#include "win/AtlModule.h"

#include <atomic>

namespace win {

namespace {
std::atomic<ModuleHandle> g_resourceInstance{nullptr};
} // namespace

bool atlModuleInit(ModuleHandle instance)
{
    if (!instance) return false;
    g_resourceInstance.store(instance);
    return true;
}

void atlModuleTerm() { g_resourceInstance.store(nullptr); }

ModuleHandle atlResourceInstance() { return g_resourceInstance.load(); }

} // namespace win
