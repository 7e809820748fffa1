#include "win/ModuleAttach.h"

#include "win/Startup.h"

win::ModuleHandle m_ModuleInstance = nullptr;
std::uintptr_t m_GdiplusToken = 0;

extern "C" bool DllMain(win::ModuleHandle instance, win::AttachReason reason, void*)
{
    switch (reason) {
    case win::AttachReason::ProcessAttach:
        // The results are not examined: a failed start-up only shows later as missing controls or painting.
        win::initCommonControlsEx(win::InitCommonControlsSize, win::IccBarClasses);
        m_ModuleInstance = instance ? instance : win::pluginModule();
        m_GdiplusToken = win::startPainting();
        break;
    case win::AttachReason::ProcessDetach:
        win::stopPainting(m_GdiplusToken);
        m_GdiplusToken = 0;
        break;
    case win::AttachReason::ThreadAttach:
    case win::AttachReason::ThreadDetach:
        break;
    }
    return true;
}
