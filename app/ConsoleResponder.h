#pragma once
// Answers the plug-in's message boxes, task dialogs, file dialogs and link
// requests for the host program: boxes and dialogs are printed on standard
// error (caption and text) and answered with their default button; a save
// dialog takes the next script line as its answer (an empty line or the end
// of the script cancels it); links are printed, not opened.
#include "win/Responder.h"

#include <cstdio>
#include <functional>
#include <mutex>

class ConsoleResponder : public win::Responder {
public:
    explicit ConsoleResponder(std::FILE* out = stderr) : m_out(out) {}

    int messageBox(const win::MessageBoxRequest& request) override;
    int taskDialog(const win::TaskDialogRequest& request) override;
    std::optional<std::wstring> saveFile(const win::SaveFileRequest& request) override;
    bool openLink(const std::wstring& address) override;

    // Called before each print, under the responder's lock (the progress
    // line on a terminal ends itself there). Set before the responder is used.
    void setBeforePrint(std::function<void()> before) { m_beforePrint = std::move(before); }

private:
    void print(const std::wstring& caption, const std::wstring& text);

    std::FILE* m_out;
    std::function<void()> m_beforePrint;
    std::mutex m_mutex; // requests may come from stage workers
};
