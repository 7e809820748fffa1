// The three commands' body: the banner, the boundary and configuration
// branches, and what is released on every path, exceptions included.
#include "DispatcherFixture.h"

#include "ui/CommandDispatcher.h"
#include "ui/EntryPoint.h"

#include "services/ConfigFile.h"
#include "services/MessageService.h"

#include "host/CommandStack.h"
#include "host/Failures.h"
#include "host/HostApp.h"
#include "host/Module.h"
#include "host/Names.h"
#include "win/ControlMessages.h"
#include "win/DebugOutput.h"
#include "win/HostHooks.h"
#include "win/MessageQueue.h"
#include "win/Messages.h"
#include "win/Responder.h"
#include "win/Text.h"

#include "kit/DialogKit.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <stdexcept>

extern "C" int acrxEntryPoint(int message, void* appToken);

namespace {

using namespace dispatcher_test;

const std::wstring SelectPrompt = L"Select objects or [SEttings/ABout]:";
const std::wstring ConfigPrompt = L"\nSelect config mode [IMport/EXport] <IMport>: ";

class CommandDispatcher : public DispatcherTest {
protected:
    void SetUp() override
    {
        DispatcherTest::SetUp();
        ASSERT_EQ(acrxEntryPoint(host::kInitAppMessage, this), 0);
        // Counts the progress dialogs (206 has item 1092) the commands open.
        // Any other dialog is closed as by Esc unless a test drives it, so
        // that no test waits for a user.
        win::HostHooks hooks;
        hooks.modalStarted = [this](win::WindowHandle d) {
            if (win::getDlgItem(d, 1092) != win::WindowHandle::None) ++progressDialogs;
            else if (escapeOtherDialogs) win::postMessage(d, win::WmCommand, win::IdCancel, 0);
        };
        win::setHostHooks(hooks);
    }
    void TearDown() override
    {
        win::setHostHooks({});
        acrxEntryPoint(host::kUnloadAppMessage, this);
        setSettingsDialog(nullptr);
        DispatcherTest::TearDown();
    }
    // Runs one command line as the host's prompt does.
    bool run(const std::wstring& line, std::wstring& error) { return host::runCommandLine(line, error); }
    bool run(const std::wstring& line)
    {
        std::wstring error;
        const bool done = run(line, error);
        EXPECT_TRUE(error.empty()) << host::toUtf8(error);
        return done;
    }
    static std::wstring expectedBanner()
    {
        CAppContext context; // the message table of the host's language
        return L"\nKestrava v. " + win::fromUtf8(KESTRAVA_EXPECTED_VERSION) + L" started...\n" + getText(1057);
    }

    int progressDialogs = 0;
    std::atomic<bool> escapeOtherDialogs{true};
};

// The banner is the first thing the command prints, before its prompt, and
// only when CMDECHO is 1 or more.
TEST_F(CommandDispatcher, TheBannerLeadsWhenCmdEchoIsOneOrMore)
{
    const std::wstring banner = expectedBanner();
    EXPECT_NE(banner.find(L"Developed by"), std::wstring::npos); // the notice line is there at all
    struct Case {
        const wchar_t* command;
        std::int16_t echo;
        bool banner;
        const std::wstring& prompt;
    };
    const Case cases[] = {
        {L"KESTRAVA", 0, false, SelectPrompt}, {L"KESTRAVA", 1, true, SelectPrompt},
        {L"KSVR", 2, true, SelectPrompt},      {L"_KSVR", -1, false, SelectPrompt},
        {L"KSVR_CONFIG", 0, false, ConfigPrompt}, {L"KSVR_CONFIG", 1, true, ConfigPrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::toUtf8(c.command) + " CMDECHO " + std::to_string(c.echo));
        ASSERT_EQ(host::editor().setVar(L"CMDECHO", c.echo), host::kRtNorm);
        host::editor().takeOutput();
        host::editor().pushInput(L"^C"); // Esc at the prompt
        EXPECT_TRUE(run(c.command));
        const std::wstring out = host::editor().takeOutput();
        if (c.banner) {
            // After the host's echo of the command line, nothing of the command comes before it.
            const std::size_t at = out.find(banner);
            ASSERT_NE(at, std::wstring::npos) << host::toUtf8(out);
            EXPECT_EQ(out.substr(0, at), std::wstring(L"\nCommand: ") + c.command);
            EXPECT_NE(out.find(c.prompt, at + banner.size()), std::wstring::npos) << host::toUtf8(out);
        } else {
            EXPECT_EQ(out.find(L"started..."), std::wstring::npos) << host::toUtf8(out);
            EXPECT_NE(out.find(c.prompt), std::wstring::npos) << host::toUtf8(out);
        }
    }
}

// With objects picked first there is no prompt: the dialog opens at once,
// adds the outline, and the pick-first set is empty afterwards.
TEST_F(CommandDispatcher, APickFirstSetSkipsThePromptAndIsClearedAfterTheRun)
{
    const host::ObjectId locked = addLayer(L"SHAPES", true);
    const std::vector<host::ObjectId> ids = addSquare(0, locked);
    for (const wchar_t* command : {L"KESTRAVA", L"KSVR"}) {
        SCOPED_TRACE(host::toUtf8(command));
        const std::size_t before = modelSpaceSize();
        const int dialogsBefore = progressDialogs;
        host::editor().setPickFirst(ids);
        host::editor().takeOutput();
        EXPECT_TRUE(run(command));
        EXPECT_EQ(host::editor().takeOutput().find(SelectPrompt), std::wstring::npos);
        EXPECT_EQ(progressDialogs, dialogsBefore + 1);
        EXPECT_EQ(modelSpaceSize(), before + 1);
        EXPECT_TRUE(host::editor().pickFirst().empty());
        EXPECT_EQ(host::editor().openSetCount(), 0u);
        EXPECT_TRUE(layerLocked(locked));
        EXPECT_FALSE(tempBlockExists());
        EXPECT_EQ(RunMode, RunModeBoundary);
        EXPECT_EQ(m_CurrentAppContext, nullptr);
    }
}

// Without a pick-first set the prompt asks; objects chosen there run the
// dialog; an empty answer or Esc ends quietly with the settings saved.
TEST_F(CommandDispatcher, ThePromptsAnswerDecidesWhetherTheDialogRuns)
{
    const host::ObjectId locked = addLayer(L"SHAPES", true);
    addSquare(0, locked);
    struct Case {
        std::vector<std::wstring> answers;
        bool runs;
    };
    const Case cases[] = {
        {{L"ALL", L""}, true},
        {{L""}, false},   // Enter: nothing selected
        {{L"^C"}, false}, // Esc
        {{}, false},      // the input ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.empty() ? std::string("no input") : host::toUtf8(c.answers[0]));
        ::unlink(settingsFile().c_str());
        const std::size_t before = modelSpaceSize();
        const int dialogsBefore = progressDialogs;
        for (const std::wstring& a : c.answers) host::editor().pushInput(a);
        EXPECT_TRUE(run(L"KESTRAVA"));
        EXPECT_EQ(progressDialogs, dialogsBefore + (c.runs ? 1 : 0));
        EXPECT_EQ(modelSpaceSize(), before + (c.runs ? 1 : 0));
        EXPECT_TRUE(exists(settingsFile()));
        EXPECT_TRUE(layerLocked(locked));
        EXPECT_FALSE(tempBlockExists());
        EXPECT_EQ(host::editor().openSetCount(), 0u);
        EXPECT_FALSE(host::editor().hasPendingInput());
    }
}

// The keywords reach the dialogs the module hands in: the settings dialog
// through its hook, the about box; the prompt then asks again.
TEST_F(CommandDispatcher, TheKeywordsOpenTheHandedInDialogsAndThePromptAsksAgain)
{
    static int settingsOpened = 0;
    settingsOpened = 0;
    host::editor().pushInput(L"SE");
    host::editor().pushInput(L"AB");
    host::editor().pushInput(L"");
    // Without a settings dialog the keyword only asks again.
    setSettingsDialog(nullptr);
    host::editor().takeOutput();
    EXPECT_TRUE(run(L"KSVR"));
    std::wstring out = host::editor().takeOutput();
    std::size_t prompts = 0;
    for (std::size_t at = out.find(SelectPrompt); at != std::wstring::npos; at = out.find(SelectPrompt, at + 1)) ++prompts;
    EXPECT_EQ(prompts, 3u);
    EXPECT_EQ(responder->taskDialogs().size(), 1u); // the about box

    setSettingsDialog([](win::WindowHandle) { ++settingsOpened; });
    host::editor().pushInput(L"settings");
    host::editor().pushInput(L"");
    EXPECT_TRUE(run(L"KSVR"));
    EXPECT_EQ(settingsOpened, 1);
    // The previous dialogs are back once the command ended.
    const SelectionDialogs now = setSelectionDialogs({});
    EXPECT_EQ(now.settings, nullptr);
    EXPECT_EQ(now.about, nullptr);
}

// The settings dialog the module's entry handed in opens from template 204
// at the keyword, owned by the host's main window, and Esc closes it through
// its cancel path; the same prompt then asks again and the command ends
// without a run.
TEST_F(CommandDispatcher, TheSettingsKeywordOpensTheSettingsDialog)
{
    escapeOtherDialogs = false;
    const std::wstring caption = L"Program Settings"; // message 1052
    for (const wchar_t* answer : {L"SE", L"SETTINGS"}) {
        SCOPED_TRACE(host::toUtf8(answer));
        host::editor().pushInput(answer);
        host::editor().pushInput(L"");
        host::editor().takeOutput();
        win::clearDebugOutput();
        bool done = false;
        std::wstring error;
        std::wstring out;
        win::WindowHandle owner = win::WindowHandle::None;
        {
            winkit::UiThread ui([&] {
                // The host's main window on the command thread, as the host program has it.
                if (!win::isClassRegistered(L"DispatcherTestMain")) win::registerClass({L"DispatcherTestMain", nullptr});
                win::CreateWindowRequest request;
                request.className = L"DispatcherTestMain";
                request.style = win::WsOverlapped | win::WsCaption | win::WsVisible;
                owner = win::createWindow(request);
                host::editor().setMainWindow(reinterpret_cast<void*>(static_cast<std::uintptr_t>(owner)));
                done = run(L"KSVR", error);
                out = host::editor().takeOutput();
                host::editor().setMainWindow(nullptr);
                win::destroyWindow(owner);
            });
            const win::WindowHandle dialog = ui.waitForWindow(winkit::WindowMatch::byTemplate(204));
            ASSERT_NE(dialog, win::WindowHandle::None) << ui.dump();
            EXPECT_EQ(ui.text(dialog), caption);
            EXPECT_TRUE(ui.run([&] { EXPECT_EQ(win::getParent(dialog), owner); }));
            EXPECT_TRUE(ui.escape());
            ASSERT_TRUE(ui.finish()) << ui.dump();
        }
        EXPECT_TRUE(done) << host::toUtf8(error);
        std::size_t prompts = 0;
        for (std::size_t at = out.find(SelectPrompt); at != std::wstring::npos; at = out.find(SelectPrompt, at + 1))
            ++prompts;
        EXPECT_EQ(prompts, 2u) << host::toUtf8(out);
        EXPECT_NE(win::debugOutput().find(L"\n--OnCancel-START--"), std::wstring::npos);
        EXPECT_EQ(progressDialogs, 0);
        EXPECT_EQ(host::editor().openSetCount(), 0u);
        EXPECT_FALSE(host::editor().hasPendingInput());
    }
}

// KSVR_CONFIG: the configuration prompt, never the progress dialog; the
// pick-first set is kept and no set stays open; layers unlocked during the
// command and relocked after it.
TEST_F(CommandDispatcher, TheConfigurationCommandKeepsThePickFirstSetAndRelocksLayers)
{
    const host::ObjectId locked = addLayer(L"SHAPES", true);
    const std::vector<host::ObjectId> ids = addSquare(0, locked);
    host::editor().setPickFirst(ids);
    const std::string exported = appData + "/out.ini";
    bool unlockedDuring = false;
    // The save dialog comes while the command runs: the layer is unlocked then.
    struct Probe : win::RecordingResponder {
        std::function<void()> during;
        std::optional<std::wstring> saveFile(const win::SaveFileRequest& request) override
        {
            if (during) during();
            return win::RecordingResponder::saveFile(request);
        }
    };
    auto probe = std::make_shared<Probe>();
    probe->during = [&] { unlockedDuring = !layerLocked(locked); };
    probe->answerSaveFile(win::fromUtf8(exported));
    win::setResponder(probe);
    host::editor().pushInput(L"EX");
    EXPECT_TRUE(run(L"KSVR_CONFIG"));
    EXPECT_EQ(RunMode, RunModeConfig);
    EXPECT_EQ(progressDialogs, 0);
    EXPECT_EQ(probe->saveFileRequests().size(), 1u);
    EXPECT_TRUE(exists(exported));
    EXPECT_TRUE(unlockedDuring);
    EXPECT_TRUE(layerLocked(locked));
    EXPECT_EQ(host::editor().pickFirst(), ids);
    EXPECT_EQ(host::editor().openSetCount(), 0u);
    EXPECT_FALSE(tempBlockExists());
    EXPECT_TRUE(exists(settingsFile()));
    // The mode stays until the next boundary command.
    host::editor().setPickFirst({});
    host::editor().pushInput(L"^C");
    EXPECT_TRUE(run(L"KESTRAVA"));
    EXPECT_EQ(RunMode, RunModeBoundary);
}

// An imported configuration is stored in the settings file at once.
TEST_F(CommandDispatcher, AnImportedConfigurationIsSavedByTheCommand)
{
    const std::string ini = appData + "/in.ini";
    {
        CAppContext context;
        CSettingsData record(*m_CurrentSettings);
        record.m_polyline_width = 2.5;
        const std::string bytes = host::toUtf8(buildConfigText(context, record));
        std::ofstream(ini, std::ios::binary) << bytes;
    }
    ::unlink(settingsFile().c_str());
    host::editor().pushInput(L"IM");
    host::editor().pushInput(win::fromUtf8(ini));
    EXPECT_TRUE(run(L"KSVR_CONFIG"));
    ASSERT_TRUE(exists(settingsFile()));
    m_CurrentSettings.reset();
    CAppContext reread; // loads the settings file
    ASSERT_TRUE(m_CurrentSettings);
    EXPECT_EQ(m_CurrentSettings->m_polyline_width, 2.5);
}

// A failure that throws on the command thread still saves the settings,
// frees the sets, relocks the layers and erases the temporary block; the
// host then reports the command as failed.
TEST_F(CommandDispatcher, AnExceptionOnAnyPathReleasesEverythingAndReachesTheHost)
{
    const host::ObjectId locked = addLayer(L"SHAPES", true);
    const std::vector<host::ObjectId> ids = addSquare(0, locked);
    struct ThrowingResponder : win::RecordingResponder {
        int taskDialog(const win::TaskDialogRequest&) override { throw std::runtime_error("about box broke"); }
        std::optional<std::wstring> saveFile(const win::SaveFileRequest&) override
        {
            throw std::runtime_error("save dialog broke");
        }
    };
    struct Case {
        const char* path;
        const wchar_t* command;
        std::vector<std::wstring> answers;
        bool pickFirst;
        bool throwingSettings;
    };
    const Case cases[] = {
        {"the settings dialog at the prompt", L"KESTRAVA", {L"SE"}, false, true},
        {"the about box at the prompt", L"KSVR", {L"AB"}, false, false},
        {"the export's save dialog", L"KSVR_CONFIG", {L"EX"}, false, false},
        {"the export with a pick-first set", L"KSVR_CONFIG", {L"EX"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        win::setResponder(std::make_shared<ThrowingResponder>());
        const SelectionDialog broken = [](win::WindowHandle) { throw std::runtime_error("dialog broke"); };
        setSettingsDialog(c.throwingSettings ? broken : nullptr);
        host::editor().setPickFirst(c.pickFirst ? ids : std::vector<host::ObjectId>{});
        ::unlink(settingsFile().c_str());
        for (const std::wstring& a : c.answers) host::editor().pushInput(a);
        std::wstring error;
        EXPECT_FALSE(run(c.command, error));
        EXPECT_NE(error.find(L"failed"), std::wstring::npos) << host::toUtf8(error);
        EXPECT_TRUE(exists(settingsFile()));
        EXPECT_TRUE(layerLocked(locked));
        EXPECT_FALSE(tempBlockExists());
        EXPECT_EQ(host::editor().openSetCount(), 0u);
        EXPECT_EQ(m_CurrentAppContext, nullptr);
        const SelectionDialogs left = setSelectionDialogs({});
        EXPECT_EQ(left.settings, nullptr);
        EXPECT_EQ(left.about, nullptr);
        host::editor().clearInputError();
        while (host::editor().hasPendingInput()) host::editor().nextInput();
    }
}

// The work object cannot be made: its constructor throws part way, while it
// reads the layers or after it has unlocked one of two. It undoes its own
// steps; the command then saves the settings, shows no prompt and no dialog,
// adds nothing, leaves no set open (the pick-first set it took included),
// leaves no pointer to the object that never was, and the host reports the
// command as failed.
TEST_F(CommandDispatcher, AWorkObjectThatCannotBeMadeLeavesNothingBehind)
{
    const host::ObjectId first = addLayer(L"SHAPES", true);
    const host::ObjectId second = addLayer(L"MORE", true);
    std::vector<host::ObjectId> ids = addSquare(0, first);
    const std::vector<host::ObjectId> more = addSquare(20, second);
    ids.insert(ids.end(), more.begin(), more.end());
    enum class Point { ReadingTheLayers, AfterTheFirstUnlock };
    struct Case {
        const char* name;
        const wchar_t* command;
        bool pickFirst;
        Point point;
    };
    const Case cases[] = {
        {"boundary, pick-first, reading the layers", L"KESTRAVA", true, Point::ReadingTheLayers},
        {"boundary, pick-first, after the first unlock", L"KSVR", true, Point::AfterTheFirstUnlock},
        {"boundary, prompt, reading the layers", L"KESTRAVA", false, Point::ReadingTheLayers},
        {"boundary, prompt, after the first unlock", L"KESTRAVA", false, Point::AfterTheFirstUnlock},
        {"configuration, pick-first, after the first unlock", L"KSVR_CONFIG", true, Point::AfterTheFirstUnlock},
        {"configuration, reading the layers", L"KSVR_CONFIG", false, Point::ReadingTheLayers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ScopedFailures failures;
        ::unlink(settingsFile().c_str());
        host::editor().setPickFirst(c.pickFirst ? ids : std::vector<host::ObjectId>{});
        host::editor().pushInput(L"^C"); // would end a prompt, were one shown
        const std::size_t before = modelSpaceSize();
        m_CurrentDivData = nullptr;
        std::atomic<bool> thrown{false};
        if (c.point == Point::ReadingTheLayers) {
            // The constructor publishes itself, then lists the layers: its first opening after that.
            failures.act(host::op::kOpen, 0, [&] {
                if (m_CurrentDivData && !thrown.exchange(true)) throw std::runtime_error("layer table broke");
            });
        } else {
            // The second layer is made writable only after the first was unlocked.
            failures.act(host::op::kUpgradeOpen, 0, [&] {
                if (!thrown && !layerLocked(first) && !thrown.exchange(true))
                    throw std::runtime_error("layer broke");
            });
        }
        host::editor().takeOutput();
        std::wstring error;
        EXPECT_FALSE(run(c.command, error));
        host::clearFailures(); // the checks below open the drawing
        EXPECT_TRUE(thrown);
        EXPECT_NE(error.find(L"failed"), std::wstring::npos) << host::toUtf8(error);
        const std::wstring out = host::editor().takeOutput();
        EXPECT_EQ(out.find(SelectPrompt), std::wstring::npos) << host::toUtf8(out);
        EXPECT_EQ(out.find(ConfigPrompt), std::wstring::npos) << host::toUtf8(out);
        EXPECT_EQ(progressDialogs, 0);
        EXPECT_EQ(modelSpaceSize(), before);
        EXPECT_TRUE(exists(settingsFile()));
        EXPECT_TRUE(layerLocked(first));
        EXPECT_TRUE(layerLocked(second));
        EXPECT_FALSE(tempBlockExists());
        EXPECT_EQ(host::editor().openSetCount(), 0u);
        EXPECT_EQ(m_CurrentDivData, nullptr);
        EXPECT_EQ(m_CurrentAppContext, nullptr);
        host::editor().clearInputError();
        while (host::editor().hasPendingInput()) host::editor().nextInput();
    }
}

} // namespace
