#pragma once
// The progress dialog of a boundary run (template 206). Its start handler
// launches the stage runner, a thread that runs the three stages one after
// another, each on its worker, and reports each stage by a posted status;
// two display threads show the animation and the elapsed time. Close and
// Cancel raise the abort flag while the run works and end the dialog once
// the runner has stopped: 333 when the run was cancelled, 2 otherwise.
//
// Threads: every update of the window from another thread is a posted
// message; the dialog's thread waits for the runner while it keeps
// dispatching, so a warning box that a stage raises can never deadlock the
// run. The runner joins the display threads; the destructor joins a runner
// that was never waited for: no thread is ever detached. All sleeps and
// timing are on the window layer's clock (win/Clock.h).
#include "ui/GResource.h"
#include "ui/ThemedLabelCtrl.h"

#include "win/AtlWindow.h"
#include "win/GdiPlus.h"
#include "win/MessageQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The progress protocol: posted to the dialog, never sent.
inline constexpr std::uint32_t WM_PROGRESS_FRAME = win::WmUser;      // paint the current frame
inline constexpr std::uint32_t WM_PROGRESS_STATUS = win::WmUser + 1; // lParam: message id of the status line
// The elapsed-time line's text and colour changed (they wait under a lock;
// the message carries nothing, so nothing leaks if the dialog ends first).
inline constexpr std::uint32_t WM_PROGRESS_ELAPSED = win::WmUser + 2;

// Status message ids.
inline constexpr int StatusPreparation = 115;
inline constexpr int StatusProcessing = 120;
inline constexpr int StatusCompleted = 130;
inline constexpr int StatusGenerating = 140;

// Dialog results.
inline constexpr int DialogCancelled = 333;
inline constexpr int DialogDone = 2;

// Elapsed-time line colours: while running, and once the runner has lowered its flag.
inline constexpr win::ColorRef ElapsedRunningColor = 0xFFFF7F;
inline constexpr win::ColorRef ElapsedDoneColor = 0x7FFFFF;

// The warning the runner shows when a stage cannot be started (its starter
// throws or does not answer ResultOk); the later stages are then skipped.
inline constexpr const wchar_t* RunnerErrorText = L"Runner Error #1310";

// How the runner starts each stage and waits for it. The default table starts
// the pipeline's workers (pipeline/StageWorkers.h) and joins the worker
// threads of the current work object (m_CurrentDivData); a test may give
// stand-ins. A start that does not answer ResultOk skips the later stages
// (the stage flag may be left from an earlier run) after a warning.
struct StageTable {
    struct Stage {
        std::function<int()> start;
        std::function<void()> wait;
    };
    Stage collect, process, output;
    static StageTable pipeline();
};

// "<label> mm:ss.hh" from nanoseconds of elapsed time: whole seconds
// s = floor(x), hundredths floor((x - s) * 100), minutes (s / 60) mod 60
// (hours are not shown). Negative or non-finite time shows 00:00.00.
std::wstring formatElapsed(const std::wstring& label, std::int64_t nanoseconds);

class CDataDialog : public win::DialogImpl<CDataDialog> {
public:
    static constexpr int IDD = 206;

    // Loads frames 130 to 139 from m_ModuleInstance ("PNG_DATA"); a frame
    // that fails to load stays empty and is skipped when drawn.
    explicit CDataDialog(StageTable stages = StageTable::pipeline());
    // Joins a runner that was never waited for; frees the font, pictures and frames.
    ~CDataDialog() override;

    bool processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                              win::LParam lParam, win::LResult& result, std::uint32_t mapPart) override;

    // Dialog thread: the erase and the frame paint (public for the benchmark).
    void eraseBackground(win::DcHandle dc);
    void drawFrame();

    // For tests: the running flag and the current frame position.
    bool running() const { return m_Running.load(); }
    int currentFrame() const { return m_CurrentFrame.load(); }
    // Dialog thread: the elapsed-time line's text colour.
    win::ColorRef elapsedColor() const { return m_ElapsedLine.textColor(); }
    // The frame area in client coordinates.
    win::Rect frameArea() const { return m_FrameRect; }
    static constexpr int FrameCount = 10;

private:
    bool OnInitDialog();
    void OnClose(bool& handled);
    void OnCancel();
    void OnDestroy();

    void paintBackgroundPicture(int width, int height);
    // Waits for the runner while dispatching; false when it was already waited for.
    void waitForRunner();
    // Dispatches what is queued for the dialog (and its items) now.
    void drainPosted();
    void postToDialog(std::uint32_t message, win::LParam lParam = 0);
    void setElapsed(const std::wstring& text, win::ColorRef color);
    void showElapsed();

    void runnerBody();
    void animationBody();
    void elapsedBody();
    bool sleepRound();

    StageTable m_Stages;
    std::array<GResource, FrameCount> m_Frames;
    std::atomic<int> m_CurrentFrame{0};
    std::atomic<int> m_Position{0};

    std::unique_ptr<win::Thread> m_Runner;
    bool m_RunnerWaited = false;
    bool m_InWait = false;
    bool m_Ended = false;

    win::FontHandle m_BoldFont = win::FontHandle::None;
    win::Rect m_FrameRect{};
    win::gdiplus::RectF m_FrameRectF{};
    std::unique_ptr<win::gdiplus::Bitmap> m_Picture;
    std::unique_ptr<win::gdiplus::Bitmap> m_FrameBackground;
    // The picture as a bitmap of the platform, made once, for the erase.
    win::BitmapHandle m_PictureBitmap = win::BitmapHandle::None;

    CThemedLabelCtrl m_StatusCaption;
    CThemedLabelCtrl m_StatusLine;
    CThemedLabelCtrl m_ElapsedLine;

    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_Closing{false};
    // A frame or elapsed-time message is posted and not yet handled.
    std::atomic<bool> m_FramePosted{false};
    std::atomic<bool> m_ElapsedPosted{false};
    std::atomic<win::WindowHandle> m_Window{win::WindowHandle::None};
    // Interrupts the display threads' sleeps.
    win::Signal m_Stop;

    std::mutex m_ElapsedLock;
    std::wstring m_ElapsedText;
    win::ColorRef m_ElapsedColor = ElapsedRunningColor;
};
