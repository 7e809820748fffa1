#include "ui/DataDialog.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"
#include "pipeline/StageWorkers.h"
#include "resources/ResourceIds.h"
#include "services/AppContext.h"
#include "services/MessageService.h"

#include "win/Clock.h"
#include "win/DebugOutput.h"
#include "win/Font.h"
#include "win/Gdi.h"
#include "win/ModuleAttach.h"
#include "win/Paint.h"
#include "win/Responder.h"

#include <cmath>
#include <cstdio>

namespace {

using win::gdiplus::argb;

constexpr auto RoundPeriod = std::chrono::milliseconds(25);
constexpr auto RunnerEndDelay = std::chrono::milliseconds(200);
constexpr auto AnimationEndDelay = std::chrono::milliseconds(50);
constexpr int BandHeight = 25;
constexpr int StatusCaptionText = 20;
constexpr int ElapsedLabelText = 150;
constexpr int CaptionText = 1040;

void joinIfRunning(boost::thread& worker)
{
    if (worker.joinable()) worker.join();
}

StageTable::Stage pipelineStage(int (*start)(), boost::thread CDivData::*slot)
{
    return {start, [slot] {
                if (CDivData* work = m_CurrentDivData) joinIfRunning(work->*slot);
            }};
}

} // namespace

StageTable StageTable::pipeline()
{
    return {pipelineStage(&startCollectWorker, &CDivData::m_CollectThread),
            pipelineStage(&startProcessWorker, &CDivData::m_ProcessThread),
            pipelineStage(&startOutputWorker, &CDivData::m_OutputThread)};
}

std::wstring formatElapsed(const std::wstring& label, std::int64_t nanoseconds)
{
    double x = static_cast<double>(nanoseconds) / 1e9;
    if (!std::isfinite(x) || x < 0) x = 0;
    const double whole = std::floor(x);
    const auto s = static_cast<long long>(whole);
    const int h = static_cast<int>(std::floor((x - whole) * 100));
    const int m = static_cast<int>((s / 60) % 60);
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L" %02i:%02i.%02i", m, static_cast<int>(s % 60), h);
    return label + buffer;
}

CDataDialog::CDataDialog(StageTable stages) : m_Stages(std::move(stages))
{
    for (int i = 0; i < FrameCount; ++i)
        m_Frames[static_cast<std::size_t>(i)].load(resources::IdbFrameFirst + i, resources::PngType, m_ModuleInstance);
}

CDataDialog::~CDataDialog()
{
    // A runner still held here was never waited for: it ends at its next
    // round once the flag is up, and is joined by its thread object.
    if (m_Runner && !m_RunnerWaited) {
        if (m_Running.load()) m_AbortFlag = 1;
        m_Stop.set();
    }
    m_Runner.reset();
    if (m_BoldFont != win::FontHandle::None) win::deleteFont(m_BoldFont);
    if (m_PictureBitmap != win::BitmapHandle::None) win::deleteBitmap(m_PictureBitmap);
}

bool CDataDialog::processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                                       win::LParam lParam, win::LResult& result, std::uint32_t mapPart)
{
    if (mapPart != 0) return false;
    switch (message) {
    case win::WmInitDialog:
        m_Window = window;
        result = OnInitDialog() ? 1 : 0;
        return true;
    case win::WmEraseBkgnd:
        eraseBackground(static_cast<win::DcHandle>(wParam));
        result = 1;
        return true;
    case win::WmDestroy:
        OnDestroy();
        return false;
    case win::WmClose: {
        bool handled = false;
        OnClose(handled);
        return handled;
    }
    case WM_PROGRESS_FRAME:
        m_FramePosted = false;
        drawFrame();
        return false;
    case WM_PROGRESS_STATUS:
        win::setWindowText(m_StatusLine.handle(), getText(static_cast<std::int32_t>(lParam)));
        return true;
    case WM_PROGRESS_ELAPSED:
        m_ElapsedPosted = false;
        showElapsed();
        return true;
    case win::WmCommand:
        if ((wParam & 0xFFFF) == static_cast<win::WParam>(win::IdCancel)) {
            OnCancel();
            return true;
        }
        break;
    default:
        break;
    }
    return win::reflectNotifications(message, wParam, lParam, result);
}

bool CDataDialog::OnInitDialog()
{
    const win::WindowHandle dialog = handle();
    m_Closing = false;
    win::setWindowText(dialog, getText(CaptionText));

    const auto font = static_cast<win::FontHandle>(static_cast<std::uintptr_t>(win::sendMessage(dialog, win::WmGetFont)));
    win::LogFont bold = win::fontDescription(font).value_or(win::LogFont{});
    bold.weight += 700;
    m_BoldFont = win::createFont(bold);

    if (const auto area = win::getWindowRect(getDlgItem(resources::IdcFrameArea))) {
        const auto topLeft = win::screenToClient(dialog, {area->left, area->top}).value_or(win::Point{});
        m_FrameRect = {topLeft.x, topLeft.y, topLeft.x + area->width(), topLeft.y + area->height()};
        m_FrameRectF = {float(m_FrameRect.left), float(m_FrameRect.top), float(m_FrameRect.width()),
                        float(m_FrameRect.height())};
    }

    m_StatusCaption.attach(getDlgItem(resources::IdcStatusCaption));
    m_StatusCaption.setFont(m_BoldFont);
    m_StatusCaption.setTextColor(win::rgb(255, 255, 255));
    win::setWindowText(m_StatusCaption.handle(), getText(StatusCaptionText));
    m_StatusLine.attach(getDlgItem(resources::IdcStatusLine));
    m_StatusLine.setTextColor(win::rgb(255, 255, 255));
    win::setWindowText(m_StatusLine.handle(), getText(StatusPreparation));
    m_ElapsedLine.attach(getDlgItem(resources::IdcElapsedLine));
    m_ElapsedLine.setTextColor(win::rgb(255, 255, 255));

    const win::Rect client = win::getClientRect(dialog).value_or(win::Rect{});
    paintBackgroundPicture(client.width(), client.height());
    if (m_Picture) {
        m_FrameBackground = m_Picture->clone(m_FrameRect.left, m_FrameRect.top, m_FrameRect.width(),
                                             m_FrameRect.height());
        const win::DcHandle dc = win::getDC(dialog);
        {
            win::gdiplus::Graphics onDialog(dc);
            onDialog.drawImage(*m_Picture, {0, 0, float(client.width()), float(client.height())});
        }
        win::releaseDC(dialog, dc);
    }
    // The labels painted their texts before the picture existed: their
    // copies of the ground under them are taken again from the picture.
    for (CThemedLabelCtrl* label : {&m_StatusCaption, &m_StatusLine, &m_ElapsedLine}) {
        label->setBackgroundSource(label->backgroundSource());
        win::redrawWindow(label->handle(), nullptr, win::RdwInvalidate | win::RdwErase | win::RdwUpdateNow);
    }

    // Raised here as well as in the runner: a Close before the runner is
    // under way must still stop the run rather than sit it out.
    m_Running = true;
    try {
        m_Runner = std::make_unique<win::Thread>([this] { runnerBody(); });
    } catch (...) {
        // No runner: the dialog closes at once with 2.
        m_Running = false;
        m_Runner.reset();
        m_RunnerWaited = true;
        win::postMessage(dialog, win::WmClose);
    }
    return true;
}

void CDataDialog::paintBackgroundPicture(int width, int height)
{
    namespace gp = win::gdiplus;
    if (width <= 0 || height <= 0) return;
    auto picture = std::make_unique<gp::Bitmap>(width, height);
    if (picture->lastStatus() != gp::Status::Ok) return;
    {
        gp::Graphics g(*picture);
        g.setSmoothingMode(gp::SmoothingMode::AntiAlias);
        g.setTextRenderingHint(gp::TextRenderingHint::AntiAlias);
        const float w = float(width), h = float(height);
        gp::LinearGradientBrush ground({0, 0, w, h}, argb(255, 9, 74, 116), argb(255, 5, 111, 90),
                                       gp::LinearGradientMode::Horizontal);
        const gp::Argb colors[] = {argb(255, 9, 74, 116), argb(255, 32, 121, 140), argb(255, 5, 111, 90)};
        const float positions[] = {0.0f, 0.5f, 1.0f};
        ground.setInterpolationColors(colors, positions, 3);
        g.fillRectangle(ground, {0, 0, w, h});

        g.setSmoothingMode(gp::SmoothingMode::None);
        const gp::RectF band{0, 0, w, float(BandHeight)};
        gp::LinearGradientBrush shine(band, argb(220, 145, 202, 195), argb(0, 255, 255, 255),
                                      gp::LinearGradientMode::Vertical);
        g.fillRectangle(shine, band);

        // The bevel, one pixel wide, with smoothing still off.
        const float l = 0, t = 0;
        g.drawRectangle(gp::Pen(argb(255, 0, 0, 0)), {l, t, w - 1, h - 1});
        const gp::Pen light(argb(255, 135, 192, 185));
        g.drawLine(light, l + 1, t + 1, l + 1, t + h - 2);
        g.drawLine(light, l + 1, t + 1, l + w - 2, t + 1);
        const gp::Pen dark(argb(255, 109, 165, 168));
        g.drawLine(dark, l + w - 2, t + 2, l + w - 2, t + h - 2);
        g.drawLine(dark, l + 2, t + h - 2, l + w - 2, t + h - 2);
        g.setSmoothingMode(gp::SmoothingMode::AntiAlias);
    }
    picture->getHBitmap(0, &m_PictureBitmap);
    m_Picture = std::move(picture);
}

void CDataDialog::eraseBackground(win::DcHandle dc)
{
    const win::Rect client = win::getClientRect(handle()).value_or(win::Rect{});
    win::fillRect(dc, client, m_PaleBrush);
    if (m_PictureBitmap == win::BitmapHandle::None) return;
    const win::DcHandle memory = win::createCompatibleDC(dc);
    const win::BitmapHandle old = win::selectBitmap(memory, m_PictureBitmap);
    win::bitBlt(dc, 0, 0, client.width(), client.height(), memory, 0, 0, win::Srccopy);
    win::selectBitmap(memory, old);
    win::deleteDC(memory);
}

void CDataDialog::drawFrame()
{
    namespace gp = win::gdiplus;
    const int w = m_FrameRect.width(), h = m_FrameRect.height();
    if (w <= 0 || h <= 0) return;
    const win::DcHandle dc = win::getDC(handle());
    if (dc == win::DcHandle::None) return;
    const win::DcHandle memory = win::createCompatibleDC(dc);
    const win::BitmapHandle buffer = win::createCompatibleBitmap(dc, w, h);
    const win::BitmapHandle old = win::selectBitmap(memory, buffer);
    {
        gp::Graphics g(memory);
        if (m_FrameBackground) g.drawImage(*m_FrameBackground, {0, 0, float(w), float(h)});
        const int index = m_CurrentFrame.load();
        const gp::Bitmap* frame =
            index >= 0 && index < FrameCount ? m_Frames[static_cast<std::size_t>(index)].bitmap() : nullptr;
        // A frame that failed to load has no size to scale by: it is not drawn.
        if (frame && frame->width() > 0 && frame->height() > 0) {
            const float drawnHeight = float(w) * float(frame->height()) / float(frame->width());
            g.drawImage(*frame, {0, 0, float(w), drawnHeight});
        }
    }
    win::bitBlt(dc, m_FrameRect.left, m_FrameRect.top, w, h, memory, 0, 0, win::Srccopy);
    win::selectBitmap(memory, old);
    win::deleteBitmap(buffer);
    win::deleteDC(memory);
    win::releaseDC(handle(), dc);
}

void CDataDialog::waitForRunner()
{
    if (m_RunnerWaited || !m_Runner) {
        m_RunnerWaited = true;
        return;
    }
    m_InWait = true;
    for (;;) {
        const win::WaitResult r = win::joinDispatching(*m_Runner, std::chrono::hours(1));
        if (r == win::WaitResult::Signalled) break;
        if (r == win::WaitResult::Quit) {
            // The loops are ending: the runner only posts, so a plain wait is safe now.
            if (m_Running.load()) m_AbortFlag = 1;
            while (!m_Runner->finished().wait(std::chrono::hours(1))) {
            }
            m_InWait = false;
            m_RunnerWaited = true;
            return;
        }
    }
    // What the runner and its display threads posted before they ended
    // (the last status, the elapsed line's last colour, the runner's own
    // WM_CLOSE) is still handled before the dialog ends.
    drainPosted();
    m_InWait = false;
    m_RunnerWaited = true;
}

void CDataDialog::drainPosted()
{
    // Bounded: a timer of another window of the thread could keep coming.
    win::Message message;
    for (int i = 0; i < 10000 && win::peekMessage(message, handle(), 0, 0, win::PmRemove); ++i) {
        if (message.message == win::WmQuit) {
            win::postQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        win::translateMessage(message);
        win::dispatchMessage(message);
    }
}

void CDataDialog::OnClose(bool& handled)
{
    win::outputDebugString(L"--D OnClose---");
    // A close that arrives while a handler waits for the runner has no further effect.
    if (m_InWait || m_Ended) {
        handled = true;
        return;
    }
    if (m_Running.load()) m_AbortFlag = 1;
    waitForRunner();
    m_Closing = true;
    handled = false; // the default processing turns it into IDCANCEL
}

void CDataDialog::OnCancel()
{
    win::outputDebugString(L"\n--D OnCancel---");
    if (m_InWait || m_Ended) return;
    if (!m_Closing.load()) {
        if (m_Running.load()) m_AbortFlag = 1;
        // Whatever the flag: the runner may have lowered it and not yet ended.
        waitForRunner();
    }
    m_Ended = true;
    endDialog(m_AbortFlag.load() != 0 ? DialogCancelled : DialogDone);
}

void CDataDialog::OnDestroy()
{
    win::outputDebugString(L"\n--D OnDestroy---");
    m_Picture.reset();
    m_FrameBackground.reset();
    if (m_PictureBitmap != win::BitmapHandle::None) win::deleteBitmap(m_PictureBitmap);
    m_PictureBitmap = win::BitmapHandle::None;
}

void CDataDialog::postToDialog(std::uint32_t message, win::LParam lParam)
{
    win::postMessage(m_Window.load(), message, 0, lParam);
}

void CDataDialog::setElapsed(const std::wstring& text, win::ColorRef color)
{
    {
        std::lock_guard<std::mutex> lock(m_ElapsedLock);
        m_ElapsedText = text;
        m_ElapsedColor = color;
    }
    // One message waits at most: it shows whatever the value is by then.
    if (!m_ElapsedPosted.exchange(true)) postToDialog(WM_PROGRESS_ELAPSED);
}

void CDataDialog::showElapsed()
{
    std::wstring text;
    win::ColorRef color;
    {
        std::lock_guard<std::mutex> lock(m_ElapsedLock);
        text = m_ElapsedText;
        color = m_ElapsedColor;
    }
    const bool recolour = color != m_ElapsedLine.textColor();
    m_ElapsedLine.setTextColor(color);
    if (win::getWindowText(m_ElapsedLine.handle()) != text) win::setWindowText(m_ElapsedLine.handle(), text); // redraws
    else if (recolour)
        win::redrawWindow(m_ElapsedLine.handle(), nullptr, win::RdwInvalidate | win::RdwErase | win::RdwUpdateNow);
}

bool CDataDialog::sleepRound()
{
    return !win::sleepUntilOrSignal(win::clockNow() + RoundPeriod, m_Stop);
}

void CDataDialog::runnerBody()
{
    m_Running = true;
    try {
        // Declared before the stages: however the runner leaves, the
        // display threads are joined before it ends.
        std::unique_ptr<win::Thread> elapsed, animation;
        struct JoinDisplay {
            CDataDialog& dialog;
            std::unique_ptr<win::Thread>& animation;
            std::unique_ptr<win::Thread>& elapsed;
            ~JoinDisplay()
            {
                dialog.m_Running = false;
                animation.reset();
                elapsed.reset();
            }
        } join{*this, animation, elapsed};
        elapsed = std::make_unique<win::Thread>([this] { elapsedBody(); });
        animation = std::make_unique<win::Thread>([this] { animationBody(); });

        try {
            // A stage that cannot start is told to the user; the later ones are skipped.
            const auto stage = [](const StageTable::Stage& s) {
                if (!s.start) return false;
                if (s.start() != ResultOk) {
                    showWarningMessage(RunnerErrorText);
                    return false;
                }
                if (s.wait) s.wait();
                return true;
            };
            postToDialog(WM_PROGRESS_STATUS, StatusPreparation);
            if (stage(m_Stages.collect) && m_StageFlag.load() == 1) {
                postToDialog(WM_PROGRESS_STATUS, StatusProcessing);
                if (stage(m_Stages.process) && m_StageFlag.load() == 2) {
                    postToDialog(WM_PROGRESS_STATUS, StatusGenerating);
                    if (stage(m_Stages.output)) postToDialog(WM_PROGRESS_STATUS, StatusCompleted);
                }
            }
        } catch (...) {
            showWarningMessage(RunnerErrorText);
        }
        win::sleepUntilOrSignal(win::clockNow() + RunnerEndDelay, m_Stop);
        m_Running = false;
        animation.reset();
        elapsed.reset();
    } catch (...) {
        win::outputDebugString(L"\nRunner failed");
    }
    m_Running = false;
    postToDialog(win::WmClose);
}

void CDataDialog::animationBody()
{
    try {
        for (;;) {
            if (m_AbortFlag.load() != 0) return;
            int position = m_Position.load();
            if (position >= FrameCount) position = 0;
            m_CurrentFrame = position;
            // A dialog thread that falls behind gets one frame to paint,
            // not a queue of them in front of the user's input.
            if (!m_FramePosted.exchange(true)) postToDialog(WM_PROGRESS_FRAME);
            m_Position = position + 1;
            if (!m_Running.load()) break;
            if (!sleepRound()) return;
        }
        win::sleepUntilOrSignal(win::clockNow() + AnimationEndDelay, m_Stop);
    } catch (...) {
        win::outputDebugString(L"\nAnimation failed");
    }
}

void CDataDialog::elapsedBody()
{
    try {
        const std::wstring label = getText(ElapsedLabelText);
        std::wstring shown = formatElapsed(label, 0);
        setElapsed(shown, ElapsedRunningColor);
        const win::ClockTime start = win::clockNow();
        for (;;) {
            if (m_AbortFlag.load() != 0) return;
            if (!m_Running.load()) {
                setElapsed(shown, ElapsedDoneColor);
                return;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(win::clockNow() - start).count();
            std::wstring text = formatElapsed(label, ns);
            if (text != shown) {
                shown = std::move(text);
                setElapsed(shown, ElapsedRunningColor);
            }
            if (!sleepRound()) return;
        }
    } catch (...) {
        win::outputDebugString(L"\nElapsed time failed");
    }
}
