#pragma once
// The progress dialog's lines on a terminal: while a dialog with the status
// caption, status line and elapsed-time line (items 1091 to 1093) is open,
// their texts are shown on one line of the output, rewritten in place when
// one of them changes, at most ten times a second; the line is ended by a
// line break when the dialog closes. Installed only when the output is a
// terminal; otherwise nothing is written.
//
// The window layer's hooks call it on the dialog's thread; breakLine may be
// called from any thread (a box printed while the line is open starts on a
// line of its own).
#include "win/HostHooks.h"
#include "win/Window.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

class TerminalProgress {
public:
    // beforeFirstLine runs when a dialog's line is about to start (the host
    // program ends its half-written command line there).
    explicit TerminalProgress(std::FILE* out, std::function<void()> beforeFirstLine = {});

    // Sets its bodies into the window layer's host hooks when the output is
    // a terminal (isatty); answers whether it did. The caller sets the hooks;
    // the object must outlive them.
    bool install(win::HostHooks& hooks);

    // Ends the shown line, if any, so that other output starts on a fresh line.
    void breakLine();

    // The hook bodies (public for the host program's wiring).
    void dialogStarted(win::WindowHandle dialog);
    void textChanged(win::WindowHandle window);
    void dialogEnded(win::WindowHandle dialog);

    // The minimum time between two rewrites.
    static constexpr std::chrono::milliseconds MinInterval{100};

private:
    std::string currentLine() const;
    void write(const std::string& line);

    std::FILE* m_out;
    std::function<void()> m_beforeFirstLine;
    std::mutex m_lock;
    win::WindowHandle m_dialog = win::WindowHandle::None;
    bool m_lineShown = false;
    bool m_pending = false;
    std::string m_lastLine;
    std::chrono::steady_clock::time_point m_lastWrite{};
};
