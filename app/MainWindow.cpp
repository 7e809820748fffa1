#include "MainWindow.h"

#include "host/Editor.h"

#include <cstdint>

namespace {
constexpr const wchar_t* ClassName = L"KestravaHostMainWindow";
}

MainWindow::MainWindow()
{
    if (!win::isClassRegistered(ClassName)) win::registerClass({ClassName, nullptr});
    win::CreateWindowRequest request;
    request.className = ClassName;
    request.text = L"Kestrava";
    request.style = win::WsOverlapped | win::WsCaption | win::WsVisible;
    request.width = 800;
    request.height = 600;
    m_handle = win::createWindow(request);
    if (m_handle == win::WindowHandle::None) return;
    win::setActiveWindow(m_handle);
    host::editor().setMainWindow(reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_handle)));
}

MainWindow::~MainWindow()
{
    if (m_handle == win::WindowHandle::None) return;
    host::editor().setMainWindow(nullptr);
    win::destroyWindow(m_handle);
}
