#pragma once
// The host's main window: a top-level window on the command thread, active
// while the program runs, so that the dialogs a command opens are owned by
// it, and given to the host editor (the owner of the plug-in's boxes).
// Made and destroyed on the command thread.
#include "win/Window.h"

class MainWindow {
public:
    MainWindow();
    // Takes it back from the editor, then destroys it.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // None when it could not be made (the program then runs without one).
    win::WindowHandle handle() const { return m_handle; }

private:
    win::WindowHandle m_handle = win::WindowHandle::None;
};
