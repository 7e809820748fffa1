#include "win/RecordingResponder.h"

namespace win {

int RecordingResponder::messageBox(const MessageBoxRequest& request)
{
    // The base answer, IdOk (1), stands when nothing is queued. With only IdCancel (2) queued, the
    // first call returns 2 and the next returns 1.
    int answer = Responder::messageBox(request);
    {
        std::lock_guard guard(m_lock);
        m_messageBoxes.push_back(request);
        if (!m_messageBoxAnswers.empty()) {
            answer = m_messageBoxAnswers.front();
            m_messageBoxAnswers.pop_front();
        }
    }
    m_changed.notify_all();
    return answer;
}

int RecordingResponder::taskDialog(const TaskDialogRequest& request)
{
    std::vector<std::wstring> clicks;
    {
        std::lock_guard guard(m_lock);
        // Recorded before its links are clicked, so another thread can see the dialog in
        // taskDialogs() while linkClickResults() still lacks its results.
        m_taskDialogs.push_back(request);
        if (!m_linkClicks.empty()) {
            // One queued list serves one dialog; the next dialog takes the next list, or clicks
            // nothing.
            clicks = std::move(m_linkClicks.front());
            m_linkClicks.pop_front();
        }
    }
    // The callback may come back to this responder (opening a link), so no lock is held.
    for (const std::wstring& target : clicks) {
        const std::int32_t r = clickTaskDialogLink(request, target);
        std::lock_guard guard(m_lock);
        m_linkResults.push_back(r);
    }
    m_changed.notify_all();
    return Responder::taskDialog(request);
}

std::optional<std::wstring> RecordingResponder::saveFile(const SaveFileRequest& request)
{
    // An empty queue and a queued nullopt both end as a cancelled dialog.
    std::optional<std::wstring> answer;
    {
        std::lock_guard guard(m_lock);
        m_saveFiles.push_back(request);
        if (!m_saveFileAnswers.empty()) {
            answer = std::move(m_saveFileAnswers.front());
            m_saveFileAnswers.pop_front();
        }
    }
    m_changed.notify_all();
    return answer;
}

bool RecordingResponder::openLink(const std::wstring& address)
{
    bool result;
    {
        std::lock_guard guard(m_lock);
        m_openedLinks.push_back(address);
        result = m_openLinkResult;
    }
    m_changed.notify_all();
    return result;
}

void RecordingResponder::answerMessageBox(int button)
{
    std::lock_guard guard(m_lock);
    m_messageBoxAnswers.push_back(button);
}

void RecordingResponder::answerSaveFile(std::optional<std::wstring> path)
{
    std::lock_guard guard(m_lock);
    m_saveFileAnswers.push_back(std::move(path));
}

void RecordingResponder::clickLinksInNextTaskDialog(std::vector<std::wstring> targets)
{
    std::lock_guard guard(m_lock);
    m_linkClicks.push_back(std::move(targets));
}

void RecordingResponder::setOpenLinkResult(bool opened)
{
    std::lock_guard guard(m_lock);
    m_openLinkResult = opened;
}

std::vector<MessageBoxRequest> RecordingResponder::messageBoxes() const
{
    std::lock_guard guard(m_lock);
    return m_messageBoxes;
}

std::vector<TaskDialogRequest> RecordingResponder::taskDialogs() const
{
    std::lock_guard guard(m_lock);
    return m_taskDialogs;
}

std::vector<SaveFileRequest> RecordingResponder::saveFileRequests() const
{
    std::lock_guard guard(m_lock);
    return m_saveFiles;
}

std::vector<std::wstring> RecordingResponder::openedLinks() const
{
    std::lock_guard guard(m_lock);
    return m_openedLinks;
}

std::vector<std::int32_t> RecordingResponder::linkClickResults() const
{
    std::lock_guard guard(m_lock);
    return m_linkResults;
}

bool RecordingResponder::waitForMessageBoxes(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    // Waiting releases m_lock, so messageBox can record meanwhile. Boxes already recorded count
    // too, so count is a total, not a number of new ones; on time-out the condition is tested once
    // more for the result.
    return m_changed.wait_for(guard, timeout, [&] { return m_messageBoxes.size() >= count; });
}

std::optional<ColorRef> RecordingResponder::chooseColor(ColorRequest& request)
{
    std::optional<ColorRef> answer;
    {
        std::lock_guard guard(m_lock);
        m_colorRequests.push_back(request);
        if (!m_colorAnswers.empty()) {
            answer = m_colorAnswers.front().first;
            if (m_colorAnswers.front().second)
                request.customColors = *m_colorAnswers.front().second;
            m_colorAnswers.pop_front();
        }
    }
    m_changed.notify_all();
    return answer;
}

void RecordingResponder::answerColor(std::optional<ColorRef> color, std::optional<std::array<ColorRef, 16>> customColors)
{
    std::lock_guard guard(m_lock);
    m_colorAnswers.emplace_back(color, customColors);
}

std::vector<ColorRequest> RecordingResponder::colorRequests() const
{
    std::lock_guard guard(m_lock);
    return m_colorRequests;
}

} // namespace win
