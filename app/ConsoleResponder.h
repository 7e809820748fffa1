#pragma once
// Answers the plug-in's message boxes, task dialogs, file dialogs and link
// requests for the host program: boxes and dialogs are printed on standard
// error (caption and text) and answered with their default button; a save
// dialog takes the next script line as its answer (an empty line or the end
// of the script cancels it); links are printed, not opened. In a task dialog
// with links enabled, each link shows as its text and its address.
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

    // The line of a modal dialog that the host closed unanswered.
    void dialogClosed(const std::wstring& caption);

    // The text with every anchor <a href="target">text</a> written as
    // "text (address)", or as the address alone when the text is the address.
    // A target "N*address" (a link command number and its argument, as the
    // plug-in's texts carry) shows its address; other targets show as they
    // stand. An anchor that is not closed is left as it stands.
    static std::wstring linksAsText(const std::wstring& text);

    // Called before each print, under the responder's lock (the progress
    // line on a terminal ends itself there). Set before the responder is used.
    void setBeforePrint(std::function<void()> before) { m_beforePrint = std::move(before); }

private:
    void print(const std::wstring& caption, const std::wstring& text);

    std::FILE* m_out;
    std::function<void()> m_beforePrint;
    std::mutex m_mutex; // requests may come from stage workers
};
