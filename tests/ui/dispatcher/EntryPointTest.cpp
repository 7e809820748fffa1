// The module's entry: the command table, the optional host modules beside
// the host program, the help file of the host's language beside the module.
#include "DispatcherFixture.h"

#include "ui/CommandDispatcher.h"
#include "ui/EntryPoint.h"
#include "ui/SettingsDialog.h"

#include "host/CommandStack.h"
#include "host/DynamicLinker.h"
#include "host/Locale.h"
#include "host/Module.h"
#include "host/Names.h"
#include "win/Text.h"

#include <fstream>

// The C linkage must match the definition, or the test does not link. The tests pass the address
// of a local as the token, which serves only to identify the application.
extern "C" int acrxEntryPoint(int message, void* appToken);

namespace {

using namespace dispatcher_test;

// Puts two sibling folders into the fixture's temporary folder, one posing as the host program's
// and one as the module's, so that a test can tell which of them the entry point searches. The
// program and library files named in the paths are not created; the tests need only their folders.
class EntryPoint : public DispatcherTest {
protected:
    void SetUp() override
    {
        // The base goes first because appData, from which both paths are built, is set there.
        DispatcherTest::SetUp();
        programFolder = appData + "/program";
        moduleFolder = appData + "/module";
        ASSERT_EQ(::mkdir(programFolder.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(moduleFolder.c_str(), 0700), 0);
        host::setHostProgramPath(win::fromUtf8(programFolder + "/kestrava"));
        host::setModulePath(win::fromUtf8(moduleFolder + "/libkestrava_plugin.so"));
    }
    void TearDown() override
    {
        // Paths and locale are process-wide. Left in place, they would point the next test into a
        // folder that the base TearDown deletes.
        host::setHostProgramPath(L"");
        host::setModulePath(L"");
        host::resetProductLocaleId();
        setSettingsDialog(nullptr); // tests that load without unloading leave it
        DispatcherTest::TearDown();
    }
    // The temporary stream is closed at the end of the statement, so the file is on disk when
    // touch returns. Its one byte is no real module or help file: the tests depend on presence,
    // not content.
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }

    std::string programFolder;
    std::string moduleFolder;
};

TEST_F(EntryPoint, LoadingAddsTheThreeCommandsAndUnloadingRemovesThemAtOnce)
{
    int token = 0;
    EXPECT_EQ(acrxEntryPoint(host::kInitAppMessage, &token), 0);
    host::DynamicLinker* linker = host::dynamicLinker();
    ASSERT_NE(linker, nullptr);
    EXPECT_TRUE(linker->isApplicationUnlocked(&token));
    EXPECT_TRUE(linker->isApplicationMDIAware(&token));

    struct Row {
        const wchar_t* local;
        const wchar_t* global;
        void (*function)();
    };
    // Compared by index below, so the order of registration counts too. The first two names share
    // one function.
    const Row rows[] = {
        {L"KESTRAVA", L"_KESTRAVA", &cmdBoundary},
        {L"KSVR", L"_KSVR", &cmdBoundary},
        {L"KSVR_CONFIG", L"_KSVR_CONFIG", &cmdConfig},
    };
    const std::vector<host::Command> commands = host::commandStack()->commands();
    ASSERT_EQ(commands.size(), std::size(rows));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(host::toUtf8(rows[i].local));
        const host::Command& c = commands[i];
        EXPECT_EQ(c.localName, rows[i].local);
        EXPECT_EQ(c.globalName, rows[i].global);
        EXPECT_EQ(c.function, rows[i].function);
        EXPECT_EQ(c.group, L"VLCR_KESTRAVA");
        EXPECT_EQ(c.flags, 6);
        EXPECT_EQ(c.uiContext, nullptr);
        EXPECT_EQ(c.functionCode, -1);
        EXPECT_EQ(c.resourceHandle, static_cast<const void*>(m_ModuleInstance));
        // Without this the comparison above would also pass if both handles were null.
        EXPECT_NE(c.resourceHandle, nullptr);
    }
    // The SEttings keyword gets the settings dialog.
    const SelectionDialog handed = setSettingsDialog(nullptr);
    EXPECT_EQ(handed, &showSettingsDialog);
    // The setter hands back the previous value, so reading the dialog also cleared it. Putting it
    // back gives the unload something to remove; otherwise the last check of this test would pass
    // whatever the unload did.
    setSettingsDialog(handed);
    EXPECT_EQ(acrxEntryPoint(7, &token), 0); // any other message: nothing
    EXPECT_EQ(host::commandStack()->commands().size(), 3u);
    EXPECT_EQ(acrxEntryPoint(host::kUnloadAppMessage, &token), 0);
    EXPECT_TRUE(host::commandStack()->commands().empty());
    EXPECT_FALSE(host::commandStack()->lookup(L"KSVR_CONFIG"));
    // Unloaded, the module's dialog is no longer reachable.
    EXPECT_EQ(setSettingsDialog(nullptr), nullptr);
}

// What stands under "DynamicLinker" is checked before it is used as one;
// the commands register all the same.
TEST_F(EntryPoint, AnotherObjectUnderTheLinkersKeyIsNotUsedAsTheLinker)
{
    // Answers with the linker's name but does not derive from host::DynamicLinker, so a check of
    // the name alone would be fooled by it.
    struct NotALinker : host::RegistryEntry {
        const wchar_t* className() const override { return L"DynamicLinker"; }
    };
    host::systemRegistry().put(host::kDynamicLinkerKey, std::make_unique<NotALinker>());
    int token = 0;
    EXPECT_EQ(acrxEntryPoint(host::kInitAppMessage, &token), 0);
    EXPECT_EQ(host::commandStack()->commands().size(), 3u);
    // Without a command stack neither message fails.
    host::systemRegistry().put(host::kRegisteredCommandsKey, nullptr);
    EXPECT_EQ(acrxEntryPoint(host::kUnloadAppMessage, &token), 0);
    EXPECT_EQ(acrxEntryPoint(host::kInitAppMessage, &token), 0);
}

// Goes through the four combinations of the two files. For each it loads the module and compares
// the linker's requests and the debug output with a list built in the expected order,
// AcWipeout.arx before acISMui.arx.
TEST_F(EntryPoint, TheOptionalHostModulesPresentBesideTheProgramAreLoadedInOrder)
{
    struct Case {
        bool wipeout;
        bool ism;
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    const std::string wipeout = programFolder + "/AcWipeout.arx";
    const std::string ism = programFolder + "/acISMui.arx";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wipeout) + std::to_string(c.ism));
        // The rounds load without unloading, so this reset is what drops the commands and load
        // requests of the round before.
        host::systemRegistry().reset();
        win::clearDebugOutput();
        ::unlink(wipeout.c_str());
        ::unlink(ism.c_str());
        if (c.wipeout) touch(wipeout);
        if (c.ism) touch(ism);
        // A module beside the plug-in, not the program, is not taken.
        touch(moduleFolder + "/AcWipeout.arx");
        int token = 0;
        ASSERT_EQ(acrxEntryPoint(host::kInitAppMessage, &token), 0);
        std::vector<std::string> expected;
        if (c.wipeout) expected.push_back(wipeout);
        if (c.ism) expected.push_back(ism);
        const std::vector<host::ModuleLoadRequest> requests = host::dynamicLinker()->loadRequests();
        // Fatal, because the loop below indexes requests by the size of expected.
        ASSERT_EQ(requests.size(), expected.size());
        std::wstring lines;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(host::toUtf8(requests[i].path), expected[i]);
            EXPECT_FALSE(requests[i].printMessage);
            EXPECT_TRUE(requests[i].asCommand);
            // With both files present this becomes two adjoining lines, searched for as one
            // string, so the check covers their order and that nothing is printed between them.
            lines += L"\nPath: <" + win::fromUtf8(expected[i]) + L">";
        }
        const std::wstring debug = win::debugOutput();
        // An empty string is found in any text, so the round without files needs a check of its
        // own: no path line at all.
        if (expected.empty()) EXPECT_EQ(debug.find(L"\nPath: <"), std::wstring::npos);
        else EXPECT_NE(debug.find(lines), std::wstring::npos) << host::toUtf8(debug);
        EXPECT_EQ(host::commandStack()->commands().size(), 3u);
    }
}

TEST_F(EntryPoint, TheHelpFileOfTheHostsLanguageIsAttachedWhenItLiesBesideTheModule)
{
    const std::string russian = moduleFolder + "/Kestrava-RU.chm";
    const std::string english = moduleFolder + "/Kestrava-EN.chm";
    struct Case {
        int locale;
        bool ru;
        bool en;
        const std::string* chosen; // null: no help
    };
    // Locale 1049 takes the RU file, while 1033 and 1036 take the EN one. There is no falling back
    // to the other language: 1049 with only the EN file present gets no help, and neither does
    // 1033 with only the RU file.
    const Case cases[] = {
        {1049, true, true, &russian}, {1049, false, true, nullptr}, {1049, true, false, &russian},
        {1033, true, true, &english}, {1033, true, false, nullptr}, {1036, false, true, &english},
        {1033, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.locale) + " ru " + std::to_string(c.ru) + " en " + std::to_string(c.en));
        // The help entries are kept in the editor. Without the reset, a round that expects none
        // would still see those of the round before.
        host::editor().reset();
        host::systemRegistry().reset();
        ::unlink(russian.c_str());
        ::unlink(english.c_str());
        if (c.ru) touch(russian);
        if (c.en) touch(english);
        // The program's folder holds both; only the module's counts.
        touch(programFolder + "/Kestrava-RU.chm");
        touch(programFolder + "/Kestrava-EN.chm");
        // Set before the load, since the help file is chosen while the module handles the init
        // message.
        host::setProductLocaleId(c.locale);
        int token = 0;
        ASSERT_EQ(acrxEntryPoint(host::kInitAppMessage, &token), 0);
        const std::vector<host::FunctionHelp> help = host::editor().functionHelp();
        if (!c.chosen) {
            EXPECT_TRUE(help.empty());
            continue;
        }
        // One entry for each name of the boundary command and none for KSVR_CONFIG. KSVR comes
        // first here, unlike in the command table.
        ASSERT_EQ(help.size(), 2u);
        const wchar_t* functions[] = {L"C:KSVR", L"C:KESTRAVA"};
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(help[i].function, functions[i]);
            EXPECT_EQ(host::toUtf8(help[i].helpFile), *c.chosen);
            EXPECT_EQ(help[i].topic, L"help_index");
            EXPECT_EQ(help[i].command, 0);
        }
    }
}

} // namespace
