#pragma once
// A responder for tests: it records every request and answers from scripted
// queues, falling back to the default answers when a queue is empty. A task
// dialog may be scripted to have links clicked (through its callback) before
// it closes. Safe to use from several threads; waiting for a request ends
// after a time-out so that a test never hangs.
#include "win/Responder.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace win {

class RecordingResponder : public Responder {
public:
    int messageBox(const MessageBoxRequest& request) override;
    int taskDialog(const TaskDialogRequest& request) override;
    std::optional<std::wstring> saveFile(const SaveFileRequest& request) override;
    bool openLink(const std::wstring& address) override;
    std::optional<ColorRef> chooseColor(ColorRequest& request) override;

    // Scripted answers, used in order.
    void answerMessageBox(int button);
    void answerSaveFile(std::optional<std::wstring> path);
    void clickLinksInNextTaskDialog(std::vector<std::wstring> targets);
    // What openLink answers (true by default).
    void setOpenLinkResult(bool opened);
    // The colour the next colour dialog answers (nothing: cancelled) and, when
    // given, the custom colours it leaves.
    void answerColor(std::optional<ColorRef> color, std::optional<std::array<ColorRef, 16>> customColors = {});

    std::vector<MessageBoxRequest> messageBoxes() const;
    std::vector<TaskDialogRequest> taskDialogs() const;
    std::vector<SaveFileRequest> saveFileRequests() const;
    std::vector<std::wstring> openedLinks() const;
    // The colour requests as they arrived (custom colours before any change).
    std::vector<ColorRequest> colorRequests() const;
    // Callback results of the scripted link clicks, in order.
    std::vector<std::int32_t> linkClickResults() const;

    // True once at least count message boxes have been asked for.
    bool waitForMessageBoxes(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<MessageBoxRequest> m_messageBoxes;
    std::vector<TaskDialogRequest> m_taskDialogs;
    std::vector<SaveFileRequest> m_saveFiles;
    std::vector<std::wstring> m_openedLinks;
    std::vector<std::int32_t> m_linkResults;
    std::deque<int> m_messageBoxAnswers;
    std::deque<std::optional<std::wstring>> m_saveFileAnswers;
    std::deque<std::vector<std::wstring>> m_linkClicks;
    bool m_openLinkResult = true;
    std::vector<ColorRequest> m_colorRequests;
    std::deque<std::pair<std::optional<ColorRef>, std::optional<std::array<ColorRef, 16>>>> m_colorAnswers;
};

} // namespace win
