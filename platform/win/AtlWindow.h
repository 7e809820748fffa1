#pragma once
// The class layer the plug-in's windows and dialogs are written in: a
// derived class gives a message map (processWindowMessage, part 0 for its
// own window, other parts for contained windows, chaining by calling another
// map), and what it leaves unhandled gets the default processing: the
// procedure the window had before (subclassing), defWindowProc, or the
// dialog manager's.
#include "win/AtlModule.h"
#include "win/ControlMessages.h"
#include "win/DialogTemplate.h"
#include "win/MessageQueue.h"
#include "win/ModalDialog.h"
#include "win/Window.h"

#include <cstdint>
#include <string>
#include <functional>
#include <typeinfo>
#include <utility>

namespace win {

namespace detail {
// The object a window being made on this thread belongs to.
inline thread_local std::function<WindowProc(WindowHandle)> t_pendingWindowImpl;
} // namespace detail

template <std::uint32_t Style, std::uint32_t ExStyle = 0>
struct WinTraits {
    static constexpr std::uint32_t style(std::uint32_t extra = 0) { return Style | extra; }
    static constexpr std::uint32_t exStyle(std::uint32_t extra = 0) { return ExStyle | extra; }
};
using ControlWinTraits = WinTraits<WsChild | WsVisible | WsClipChildren | WsClipSiblings>;

class MessageMap {
public:
    virtual ~MessageMap() = default;
    // True when handled, with the answer in result.
    virtual bool processWindowMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam,
                                      LResult& result, std::uint32_t mapPart) = 0;
};

// Sends WM_COMMAND, WM_NOTIFY, WM_DRAWITEM and WM_CTLCOLOR* back to the
// child they come from, at OcmBase; the child's answer is the parent's.
// False when the message has no child (a menu command, a dead window).
bool reflectNotifications(std::uint32_t message, WParam wParam, LParam lParam, LResult& result);
// A reflected message the child does not handle gets the default processing
// of the message it came from.
bool defaultReflectionHandler(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam,
                              LResult& result);

// A window of a derived class T: made by create, or an existing window taken
// over by subclassWindow (its previous procedure then does the default
// processing). After WM_NCDESTROY the object lets go of the handle and
// onFinalMessage runs.
template <class T, class Traits = ControlWinTraits>
class WindowImpl : public MessageMap {
public:
    WindowImpl() = default;
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;
    ~WindowImpl() override
    {
        if (handle_ != WindowHandle::None && isWindow(handle_))
            setWindowProc(handle_, previous_);
    }

    WindowHandle handle() const { return handle_; }

    // The class is registered on first use, named after T. The map sees
    // the window's messages from WM_NCCREATE on.
    WindowHandle create(WindowHandle parent, Rect rect, const std::wstring& text = L"", std::uint32_t style = 0,
                        int id = 0)
    {
        static const std::wstring name = [] {
            const std::string raw = std::string("KestravaImpl:") + typeid(T).name();
            std::wstring wide(raw.begin(), raw.end());
            registerClass({wide, [](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) -> LResult {
                               // The first message of a window being made takes its object.
                               if (auto attach = std::exchange(detail::t_pendingWindowImpl, nullptr))
                                   return attach(w)(w, m, wp, lp);
                               return win::defWindowProc(w, m, wp, lp);
                           }});
            return wide;
        }();
        if (handle_ != WindowHandle::None)
            return WindowHandle::None;
        CreateWindowRequest request;
        request.className = name;
        request.text = text;
        request.style = Traits::style(style);
        request.x = rect.left;
        request.y = rect.top;
        request.width = rect.width();
        request.height = rect.height();
        request.parent = parent;
        request.id = id;
        detail::t_pendingWindowImpl = [this](WindowHandle w) { return attach(w); };
        const WindowHandle window = createWindow(request);
        detail::t_pendingWindowImpl = nullptr;
        return window;
    }

    bool subclassWindow(WindowHandle window)
    {
        if (handle_ != WindowHandle::None || !isWindow(window))
            return false;
        attach(window);
        return true;
    }

    // Gives the window its previous procedure back.
    WindowHandle unsubclassWindow()
    {
        const WindowHandle window = handle_;
        if (window != WindowHandle::None)
            setWindowProc(window, previous_);
        handle_ = WindowHandle::None;
        previous_ = nullptr;
        return window;
    }

    LResult defWindowProc(std::uint32_t message, WParam wParam, LParam lParam)
    {
        return callWindowProc(previous_, handle_, message, wParam, lParam);
    }

    virtual void onFinalMessage(WindowHandle) {}

private:
    WindowProc attach(WindowHandle window)
    {
        handle_ = window;
        WindowProc procedure = [this](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) {
            return windowProc(w, m, wp, lp);
        };
        previous_ = setWindowProc(window, procedure);
        return procedure;
    }

    LResult windowProc(WindowHandle w, std::uint32_t m, WParam wp, LParam lp)
    {
        LResult result = 0;
        const WindowProc previous = previous_; // the map may unsubclass
        if (!processWindowMessage(w, m, wp, lp, result, 0))
            result = callWindowProc(previous, w, m, wp, lp);
        if (m == WmNcDestroy) {
            handle_ = WindowHandle::None;
            previous_ = nullptr;
            onFinalMessage(w);
        }
        return result;
    }

    WindowHandle handle_ = WindowHandle::None;
    WindowProc previous_;
};

// A modal dialog of a derived class T, from a template.
template <class T>
class DialogImpl : public MessageMap {
public:
    WindowHandle handle() const { return handle_; }

    // From the dialog resource T::IDD of the class layer's module
    // (win/AtlModule.h); -1 while the module is not started or has no such template.
    LParam doModal(WindowHandle owner = WindowHandle::None, LParam initParam = 0)
    {
        const LParam result = dialogBoxParam(
            atlResourceInstance(), ResourceName(T::IDD), owner,
            [this](WindowHandle d, std::uint32_t m, WParam wp, LParam lp) -> LResult { return dialogProc(d, m, wp, lp); },
            initParam);
        handle_ = WindowHandle::None;
        return result;
    }

    // The handle lives for the run only.
    LParam doModal(const DialogTemplate& dialog, WindowHandle owner = WindowHandle::None, LParam initParam = 0)
    {
        const LParam result = dialogBoxIndirectParam(
            dialog, owner,
            [this](WindowHandle d, std::uint32_t m, WParam wp, LParam lp) -> LResult { return dialogProc(d, m, wp, lp); },
            initParam);
        handle_ = WindowHandle::None;
        return result;
    }

    bool endDialog(LParam result) { return win::endDialog(handle_, result); }

    WindowHandle getDlgItem(int id) const { return win::getDlgItem(handle_, id); }

private:
    LResult dialogProc(WindowHandle d, std::uint32_t m, WParam wp, LParam lp)
    {
        handle_ = d;
        LResult result = 0;
        if (!processWindowMessage(d, m, wp, lp, result, 0))
            return 0;
        if (m == WmInitDialog || (m >= WmCtlColorMsgBox && m <= WmCtlColorStatic))
            return result;
        setDialogMessageResult(d, result);
        return 1;
    }

    WindowHandle handle_ = WindowHandle::None;
};

// A window whose messages go to part mapPart of another object's map; what
// that part leaves goes to the window's previous procedure.
class ContainedWindow {
public:
    ContainedWindow(MessageMap* owner, std::uint32_t mapPart) : owner_(owner), mapPart_(mapPart) {}
    ContainedWindow(const ContainedWindow&) = delete;
    ContainedWindow& operator=(const ContainedWindow&) = delete;
    ~ContainedWindow() { unsubclassWindow(); }

    WindowHandle handle() const { return handle_; }

    bool subclassWindow(WindowHandle window)
    {
        if (handle_ != WindowHandle::None || !isWindow(window))
            return false;
        handle_ = window;
        previous_ = setWindowProc(window, [this](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) {
            LResult result = 0;
            const WindowProc previous = previous_;
            if (!owner_->processWindowMessage(w, m, wp, lp, result, mapPart_))
                result = callWindowProc(previous, w, m, wp, lp);
            if (m == WmNcDestroy) {
                handle_ = WindowHandle::None;
                previous_ = nullptr;
            }
            return result;
        });
        return true;
    }

    WindowHandle unsubclassWindow()
    {
        const WindowHandle window = handle_;
        if (window != WindowHandle::None && isWindow(window))
            setWindowProc(window, previous_);
        handle_ = WindowHandle::None;
        previous_ = nullptr;
        return window;
    }

    LResult defWindowProc(std::uint32_t message, WParam wParam, LParam lParam)
    {
        return callWindowProc(previous_, handle_, message, wParam, lParam);
    }

private:
    MessageMap* owner_;
    std::uint32_t mapPart_;
    WindowHandle handle_ = WindowHandle::None;
    WindowProc previous_;
};

// Custom draw for a map: NM_CUSTOMDRAW, as the parent gets it or reflected to
// the child, goes by stage to T's handlers, which answer the CDRF_* flags.
template <class T>
class CustomDraw {
public:
    bool processCustomDraw(std::uint32_t message, LParam lParam, LResult& result)
    {
        if ((message != WmNotify && message != OcmBase + WmNotify) || lParam == 0)
            return false;
        auto* draw = reinterpret_cast<CustomDrawInfo*>(lParam);
        if (draw->header.code != NmCustomDraw)
            return false;
        T* self = static_cast<T*>(this);
        const int id = static_cast<int>(draw->header.idFrom);
        switch (draw->drawStage) {
        case CddsPrePaint:
            result = self->onPrePaint(id, draw);
            break;
        case CddsPostPaint:
            result = self->onPostPaint(id, draw);
            break;
        case CddsPreErase:
            result = self->onPreErase(id, draw);
            break;
        case CddsPostErase:
            result = self->onPostErase(id, draw);
            break;
        case CddsItem | CddsPrePaint:
            result = self->onItemPrePaint(id, draw);
            break;
        default:
            result = CdrfDoDefault;
            break;
        }
        return true;
    }

    LResult onPrePaint(int, CustomDrawInfo*) { return CdrfDoDefault; }
    LResult onPostPaint(int, CustomDrawInfo*) { return CdrfDoDefault; }
    LResult onPreErase(int, CustomDrawInfo*) { return CdrfDoDefault; }
    LResult onPostErase(int, CustomDrawInfo*) { return CdrfDoDefault; }
    LResult onItemPrePaint(int, CustomDrawInfo*) { return CdrfDoDefault; }
};

// Thin wrappers over a control's handle.
class StaticControl {
public:
    explicit StaticControl(WindowHandle window = WindowHandle::None) : window_(window) {}
    WindowHandle handle() const { return window_; }
    bool setText(const std::wstring& text) const { return setWindowText(window_, text); }
    std::wstring text() const { return getWindowText(window_); }

protected:
    WindowHandle window_;
};

class ButtonControl : public StaticControl {
public:
    using StaticControl::StaticControl;
    int check() const { return static_cast<int>(sendMessage(window_, BmGetCheck)); }
    void setCheck(int state) const { sendMessage(window_, BmSetCheck, static_cast<WParam>(state)); }
    void click() const { sendMessage(window_, BmClick); }
};

class EditControl : public StaticControl {
public:
    using StaticControl::StaticControl;
    void setSel(int start, int end) const
    {
        sendMessage(window_, EmSetSel, static_cast<WParam>(static_cast<LParam>(start)), end);
    }
    void replaceSel(const std::wstring& text) const
    {
        sendMessage(window_, EmReplaceSel, 0, reinterpret_cast<LParam>(text.c_str()));
    }
};

} // namespace win
