// A fixture plug-in for the host program's tests. Its KESTRAVA command walks
// the same path as the real boundary command: banner when CMDECHO is on, the
// pick-first set or a selection prompt with the SEttings and ABout keywords
// (answered by the keyword callback, after which the prompt asks again), and
// then one new line in model space for the selection. KASK asks a keyword
// question that takes no arbitrary input. KBOX shows a message box whose
// caption and text quote the next script line, as a box quoting a name from
// the drawing would. KMODAL opens modal dialogs as the plug-in's dialogs do
// (one that waits for a user, one without a template, and one from the
// progress dialog's template that ends by itself) and prints how each ended.
// KLINKS shows task dialogs with links, enabled and not.
#include "host/CommandStack.h"
#include "host/Curves.h"
#include "host/Database.h"
#include "host/DynamicLinker.h"
#include "host/Editor.h"
#include "host/Registry.h"
#include "host/SymbolTables.h"
#include "win/ControlMessages.h"
#include "win/DialogTemplate.h"
#include "win/Dialogs.h"
#include "win/Messages.h"
#include "win/Responder.h"

#include <string>

namespace {

host::ResultBuffer* keywordCallback(const wchar_t* keyword)
{
    host::editor().printf(L"\n%s dialog", keyword);
    return nullptr;
}

void cmdBoundary()
{
    host::Editor& ed = host::editor();
    std::int16_t echo = 0;
    if (ed.getVar(L"CMDECHO", echo) == host::kRtNorm && echo >= 1) ed.print(L"\nFixture v. 1 started...");
    host::SelectionSetName set{};
    if (ed.ssGet(L"_I", nullptr, L"", set) != host::kRtNorm) {
        const host::KeywordCallback previous = ed.keywordCallback();
        ed.setKeywordCallback(keywordCallback);
        const host::SelectionPrompts prompts{L"Select objects or [SEttings/ABout]:", L""};
        const int status = ed.ssGet(L"_:$:K", &prompts, L"SEttings ABout _ SEttings ABout", set);
        ed.setKeywordCallback(previous);
        if (status != host::kRtNorm) {
            ed.print(L"\nnothing selected");
            return;
        }
    }
    std::int32_t length = 0;
    ed.ssLength(set, length);
    ed.printf(L"\nselected %d", static_cast<int>(length));
    ed.ssFree(set);
    if (host::Database* db = host::workingDatabase()) {
        host::ObjectPtr<host::BlockTableRecord> space(db->modelSpaceId(), host::OpenMode::kForWrite);
        if (space) {
            auto* line = new host::Line(ge::Point3d(0, 0, 0), ge::Point3d(10, 10, 0));
            host::ObjectId id;
            if (space->appendEntity(line, id) == host::eOk) line->close(); // appended open for write
            else delete line;
        }
    }
    ed.ssSetFirst(nullptr, nullptr);
}

void cmdAsk()
{
    host::editor().initGet(0, L"Yes No");
    std::wstring answer;
    if (host::editor().getKword(L"\nContinue? [Yes/No]: ", answer) == host::kRtNorm)
        host::editor().print(L"\nanswer " + answer);
}

// Raises a warning box as a stage would, then asks for a file as the export does.
void cmdDialogs()
{
    const int button = win::messageBox(win::WindowHandle::None, L"Error 33-456", L"Fixture Message", 0x30);
    host::editor().printf(L"\nbox answered %d", button);
    win::SaveFileRequest request;
    request.title = L"Exporting a config file";
    request.filters = {{L"Config files (*.ini)", L"*.ini"}};
    request.defaultExtension = L"ini";
    const std::optional<std::wstring> path = win::getSaveFileName(request);
    host::editor().print(path ? L"\nsave to " + *path : std::wstring(L"\nsave cancelled"));
}

void cmdBox()
{
    wchar_t* text = nullptr;
    if (host::editor().getFullString(true, L"\nBox text: ", text) != host::kRtNorm) return;
    const std::wstring quoted = text;
    host::Editor::releaseString(text);
    win::messageBox(win::WindowHandle::None, L"Layer " + quoted + L"\nnot found", L"Box " + quoted, 0x30);
}

constexpr std::uint32_t FirstHop = win::WmUser + 1;
constexpr std::uint32_t SecondHop = win::WmUser + 2;

// Ends with 2 on IDCANCEL. With endsItself it also ends with 7 two posted
// messages after its start, as a dialog that ends when its work is done:
// an IDCANCEL posted when it started arrives before that.
win::DialogProc fixtureProcedure(bool endsItself)
{
    return [endsItself](win::WindowHandle dialog, std::uint32_t message, win::WParam wParam, win::LParam) -> win::LResult {
        if (message == win::WmInitDialog) {
            if (endsItself) win::postMessage(dialog, FirstHop);
            return 1;
        }
        if (message == FirstHop) {
            win::postMessage(dialog, SecondHop);
            return 1;
        }
        if (message == SecondHop) {
            win::endDialog(dialog, 7);
            return 1;
        }
        if (message == win::WmCommand && win::loWord(wParam) == win::IdCancel) {
            win::endDialog(dialog, 2);
            return 1;
        }
        return 0;
    };
}

win::DialogTemplate fixtureTemplate(int id, const std::wstring& title, bool cancelEnabled)
{
    win::DialogTemplate dialog;
    dialog.id = id;
    dialog.cx = 120;
    dialog.cy = 60;
    dialog.title = title;
    win::DialogItemTemplate cancel;
    cancel.className = L"Button";
    cancel.id = win::IdCancel;
    cancel.text = L"Cancel";
    cancel.style = win::WsVisible | win::WsTabStop | win::BsPushButton | (cancelEnabled ? 0 : win::WsDisabled);
    cancel.x = 60;
    cancel.y = 40;
    cancel.cx = 50;
    cancel.cy = 14;
    dialog.items.push_back(cancel);
    return dialog;
}

void cmdModal()
{
    const win::WindowHandle owner = win::getActiveWindow();
    const win::LParam settings =
        win::dialogBoxIndirectParam(fixtureTemplate(204, L"Fixture Settings", true), owner, fixtureProcedure(false));
    host::editor().printf(L"\nmodal 204 ended %d", static_cast<int>(settings));
    const win::LParam disabled =
        win::dialogBoxIndirectParam(fixtureTemplate(300, L"Fixture Locked", false), owner, fixtureProcedure(false));
    host::editor().printf(L"\nmodal 300 ended %d", static_cast<int>(disabled));
    win::CreateWindowRequest frame;
    frame.text = L"Fixture Plain";
    frame.style = win::WsPopup | win::WsCaption;
    frame.width = 200;
    frame.height = 100;
    const win::LParam plain = win::dialogBoxIndirect(frame, owner, fixtureProcedure(false));
    host::editor().printf(L"\nmodal plain ended %d", static_cast<int>(plain));
    const win::LParam progress =
        win::dialogBoxIndirectParam(fixtureTemplate(206, L"Fixture Progress", true), owner, fixtureProcedure(true));
    host::editor().printf(L"\nmodal 206 ended %d", static_cast<int>(progress));
}

void cmdLinks()
{
    win::TaskDialogRequest request;
    request.flags = win::TdfEnableHyperlinks | win::TdfAllowDialogCancellation;
    request.commonButtons = win::TdcbfCloseButton;
    request.windowTitle = L"Fixture Links";
    request.mainInstruction = L"Fixture <a href=\"101*https://fixture.example/\">home</a>";
    request.content = L"Site: <a href=\"https://fixture.example/a\">https://fixture.example/a</a>\n"
                      L"Mail <a href=\"7*mailto:x@fixture.example\">us</a> or "
                      L"<a href=\"x*y\">odd</a>, then <a href=\"open\">cut";
    const int button = win::taskDialogIndirect(request);
    request.flags = win::TdfAllowDialogCancellation;
    request.windowTitle = L"Fixture Plain Links";
    request.content = L"Raw <a href=\"101*https://fixture.example/\">home</a>";
    win::taskDialogIndirect(request);
    host::editor().printf(L"\nlinks answered %d", button);
}

} // namespace

extern "C" int acrxEntryPoint(int message, void* appToken)
{
    auto* stack = dynamic_cast<host::CommandStack*>(host::systemRegistry().at(host::kRegisteredCommandsKey));
    if (message == 1) {
        if (auto* linker = dynamic_cast<host::DynamicLinker*>(host::systemRegistry().at(host::kDynamicLinkerKey))) {
            linker->unlockApplication(appToken);
            linker->registerAppMDIAware(appToken);
        }
        if (stack) {
            stack->addCommand(L"FIXTURE", L"_KESTRAVA", L"KESTRAVA", 6, cmdBoundary);
            stack->addCommand(L"FIXTURE", L"_KASK", L"KASK", 0, cmdAsk);
            stack->addCommand(L"FIXTURE", L"_KDIALOGS", L"KDIALOGS", 0, cmdDialogs);
            stack->addCommand(L"FIXTURE", L"_KBOX", L"KBOX", 0, cmdBox);
            stack->addCommand(L"FIXTURE", L"_KMODAL", L"KMODAL", 0, cmdModal);
            stack->addCommand(L"FIXTURE", L"_KLINKS", L"KLINKS", 0, cmdLinks);
        }
    } else if (message == 2) {
        if (stack) stack->removeGroup(L"FIXTURE");
        host::editor().print(L"\nunloaded");
    }
    return 0;
}
