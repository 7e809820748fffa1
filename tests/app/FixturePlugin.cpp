// A fixture plug-in for the host program's tests. Its KESTRAVA command walks
// the same path as the real boundary command: banner when CMDECHO is on, the
// pick-first set or a selection prompt with the SEttings and ABout keywords
// (answered by the keyword callback, after which the prompt asks again), and
// then one new line in model space for the selection. KASK asks a keyword
// question that takes no arbitrary input. KBOX shows a message box whose
// caption and text quote the next script line, as a box quoting a name from
// the drawing would.
#include "host/CommandStack.h"
#include "host/Curves.h"
#include "host/Database.h"
#include "host/DynamicLinker.h"
#include "host/Editor.h"
#include "host/Registry.h"
#include "host/SymbolTables.h"
#include "win/Dialogs.h"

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
        }
    } else if (message == 2) {
        if (stack) stack->removeGroup(L"FIXTURE");
        host::editor().print(L"\nunloaded");
    }
    return 0;
}
