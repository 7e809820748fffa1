#include "win/ModuleAttach.h"

#include "win/AtlModule.h"
#include "win/Resource.h"
#include "win/Startup.h"
#include "win/Window.h"

#include <atomic>

win::ModuleHandle m_ModuleInstance = nullptr;
std::uintptr_t m_GdiplusToken = 0;

namespace win {

namespace {
// Constant-initialised, so a section linked during another file's static
// initialisation is never lost to initialisation order.
constinit std::atomic<ResourceSection> g_section{nullptr};
} // namespace

ResourceSection linkResourceSection(ResourceSection section) { return g_section.exchange(section); }

ResourceSection linkedResourceSection() { return g_section.load(); }

} // namespace win

bool win::attachModule(win::ModuleHandle instance, win::AttachReason reason)
{
    switch (reason) {
    case win::AttachReason::ProcessAttach: {
        const win::ModuleHandle module = instance ? instance : win::pluginModule();
        // The resources are there before the entry point's own work, as the loader maps them first.
        if (const win::ResourceSection section = win::linkedResourceSection()) section(module);
        // The results are not examined: a failed start-up only shows later as missing controls or painting.
        win::defWindowProc(win::WindowHandle::None, 0, 0, 0);
        win::initCommonControlsEx(win::InitCommonControlsSize, win::IccBarClasses);
        win::atlModuleInit(module);
        m_ModuleInstance = module;
        m_GdiplusToken = win::startPainting();
        break;
    }
    case win::AttachReason::ProcessDetach:
        win::stopPainting(m_GdiplusToken);
        m_GdiplusToken = 0;
        win::atlModuleTerm();
        if (m_ModuleInstance) win::removeResources(m_ModuleInstance);
        break;
    case win::AttachReason::ThreadAttach:
    case win::AttachReason::ThreadDetach:
        break;
    }
    return true;
}

extern "C" bool DllMain(win::ModuleHandle instance, win::AttachReason reason, void*)
{
    return win::attachModule(instance, reason);
}
