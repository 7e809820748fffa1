/*
 * Exercises the two ways the host deals with module files. loadModule only checks that a file is
 * there and records the request, while PluginModule maps the file, runs its entry points and takes
 * it out again on unload. The test modules echo each call to the editor, so the expected output
 * strings also fix the order of attach, messages and detach. Registry, editor and module paths are
 * shared by the whole process, which is why the fixture resets them around each test.
 */
#include "host/CommandStack.h"
#include "host/DynamicLinker.h"
#include "host/Editor.h"
#include "host/Module.h"
#include "host/Names.h"
#include "host/Registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

class ModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        host::systemRegistry().reset();
        host::editor().reset();
        host::setModulePath(L"");
        host::setHostProgramPath(L"");
    }
    // Clears up after the test as well, so that tests outside this fixture do not find its
    // commands, output or paths.
    void TearDown() override { SetUp(); }
};

TEST_F(ModuleTest, LinkerRecordsUnlockAndMdiAwareness)
{
    host::DynamicLinker* linker = host::dynamicLinker();
    ASSERT_NE(linker, nullptr);
    // Only the addresses serve as application tokens; the values are never used. The second one
    // shows that unlocking one application leaves another locked.
    int app = 0, other = 0;
    EXPECT_TRUE(linker->unlockApplication(&app));
    EXPECT_TRUE(linker->registerAppMDIAware(&app));
    EXPECT_TRUE(linker->isApplicationUnlocked(&app));
    EXPECT_TRUE(linker->isApplicationMDIAware(&app));
    EXPECT_FALSE(linker->isApplicationUnlocked(&other));
    EXPECT_FALSE(linker->isApplicationMDIAware(&other));
    EXPECT_FALSE(linker->unlockApplication(nullptr));
    EXPECT_FALSE(linker->registerAppMDIAware(nullptr));
}

TEST_F(ModuleTest, LoadRequestsAreRecordedAndSucceedForExistingFiles)
{
    const std::string folder = testing::TempDir() + "kestrava_modules_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder);
    const std::string present = folder + "AcWipeout.arx";
    // Plain text is enough, since recording a request does not look inside the file.
    std::ofstream(present) << "not a real module";
    const std::wstring presentW = host::fromUtf8(present);
    const std::wstring missingW = host::fromUtf8(folder + "acISMui.arx");
    // A file left by an earlier run under the same process id would turn the expected failure into
    // a success.
    std::remove((folder + "acISMui.arx").c_str());

    EXPECT_TRUE(host::loadModule(presentW, false, true));
    EXPECT_FALSE(host::loadModule(missingW, true, false));
    EXPECT_FALSE(host::loadModule(host::fromUtf8(folder), false, true)); // a folder is no module
    const auto requests = host::dynamicLinker()->loadRequests();
    // Requests that failed are recorded too: the existing file, the missing one and the folder
    // make three.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, presentW);
    EXPECT_FALSE(requests[0].printMessage);
    // The first two requests pass opposite flags, so swapping the two parameters would show up
    // here.
    EXPECT_TRUE(requests[0].asCommand);
    EXPECT_EQ(requests[1].path, missingW);
    EXPECT_TRUE(requests[1].printMessage);
    std::remove(present.c_str());
    // remove() deletes a folder only when it is empty, hence the file goes first.
    std::filesystem::remove(folder);
}

// Other host modules are only recorded: even a real module file runs no code.
TEST_F(ModuleTest, LoadingAnotherModuleRunsNothingOfIt)
{
    // An earlier test may have left the file mapped (a library with unique symbols stays).
    void* resident = ::dlopen(KESTRAVA_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
    const std::wstring path = host::fromUtf8(KESTRAVA_TEST_MODULE);
    EXPECT_TRUE(host::loadModule(path, false, true));
    EXPECT_EQ(host::editor().output(), L""); // neither its attach entry nor its entry point ran
    EXPECT_FALSE(host::commandStack()->lookup(L"TESTHELLO"));
    EXPECT_EQ(host::modulePath(), L"");
    // RTLD_NOLOAD hands out a counted reference if the library is already mapped, so it has to be
    // given back. Only when it was not mapped beforehand can its absence now prove anything.
    if (resident) {
        ::dlclose(resident);
    } else {
        EXPECT_EQ(::dlopen(KESTRAVA_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr); // not in the process
    }
}

TEST_F(ModuleTest, PluginStartsWithInitAndLeavesWithUnload)
{
    const std::wstring path = host::fromUtf8(KESTRAVA_TEST_MODULE);
    std::wstring error;
    {
        host::PluginModule module;
        ASSERT_TRUE(module.load(path, error)) << testing::PrintToString(error);
        EXPECT_TRUE(module.isLoaded());
        EXPECT_EQ(module.path(), path);
        EXPECT_EQ(host::modulePath(), path);
        // The module reached the host's own registry and editor: the services are shared.
        EXPECT_TRUE(host::dynamicLinker()->isApplicationUnlocked(module.token()));
        EXPECT_TRUE(host::dynamicLinker()->isApplicationMDIAware(module.token()));
        // Compared whole, and before the command runs, since the command prints to the same
        // output. Attach has to come before message 1.
        EXPECT_EQ(host::editor().output(), L"\nattach 1\nmessage 1");
        // The command was registered in capitals, so this also shows that names are matched
        // without regard to case.
        ASSERT_TRUE(host::commandStack()->invoke(L"testhello"));
        EXPECT_NE(host::editor().output().find(L"hello from the test module"), std::wstring::npos);
        const auto requests = host::dynamicLinker()->loadRequests();
        // PluginModule::load records a request of its own. The count is one because the fixture
        // began with a fresh registry.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, path);
        // A second load through the same object is refused.
        EXPECT_FALSE(module.load(path, error));
        EXPECT_FALSE(error.empty());
    }
    // Leaving scope unloads: message 2, and the module removed its group.
    EXPECT_NE(host::editor().output().find(L"\nmessage 2"), std::wstring::npos);
    EXPECT_FALSE(host::commandStack()->lookup(L"TESTHELLO"));
    EXPECT_EQ(host::modulePath(), L"");
}

TEST_F(ModuleTest, ExplicitUnloadSendsTheMessageOnce)
{
    host::PluginModule module;
    std::wstring error;
    ASSERT_TRUE(module.load(host::fromUtf8(KESTRAVA_TEST_MODULE), error));
    EXPECT_EQ(module.unload(), 0);
    EXPECT_FALSE(module.isLoaded());
    // Unloading twice is allowed: the second call returns 0 and, as the exact output below shows,
    // sends neither message 2 nor the detach again.
    EXPECT_EQ(module.unload(), 0);
    EXPECT_EQ(host::editor().output(), L"\nattach 1\nmessage 1\nmessage 2\nattach 0");
}

// The file of the C maths library this test program runs with: a library without the entry point.
std::wstring mathLibraryFile()
{
    Dl_info info{};
    // cos is overloaded in C++; the typed pointer selects the double version, whose address dladdr
    // can then trace to its file.
    double (*cosine)(double) = &::cos;
    if (::dladdr(reinterpret_cast<void*>(cosine), &info) == 0 || !info.dli_fname) return L"";
    // The name dladdr gives may be relative or a link, so it is resolved to the absolute path of
    // the real file.
    return host::fromUtf8(std::filesystem::canonical(info.dli_fname).string());
}

TEST_F(ModuleTest, FailedLoadsKeepNothing)
{
    struct Case {
        std::wstring path;
        const wchar_t* says;
    };
    const std::string junk = testing::TempDir() + "kestrava_junk_" + std::to_string(::getpid()) + ".so";
    std::ofstream(junk) << "no library";
    const std::vector<Case> cases = {
        {L"/no/such/folder/libkestrava_plugin.so", L"cannot load"},
        {host::fromUtf8(junk), L"cannot load"},
        {mathLibraryFile(), L"no entry point"},                          // a library without the entry
        {L"libm.so.6", L"cannot load"},                                  // a bare name is never searched for
        {host::fromUtf8(KESTRAVA_TEST_MODULE_REFUSING), L"refused to start"},
    };
    for (const auto& c : cases) {
        // A new module and error text for each case, so nothing from one failure can satisfy the
        // checks of the next.
        host::PluginModule module;
        std::wstring error;
        EXPECT_FALSE(module.load(c.path, error)) << testing::PrintToString(c.path);
        EXPECT_FALSE(module.isLoaded());
        EXPECT_NE(error.find(c.says), std::wstring::npos) << testing::PrintToString(error);
        EXPECT_EQ(error.find(L'\n'), std::wstring::npos);
        // This matters most for the refusing module, which gets as far as message 1 before it
        // fails: its path must not remain set.
        EXPECT_EQ(host::modulePath(), L"");
    }
    std::remove(junk.c_str());
}

// A bare file name is a file in the current folder, as any other relative path.
TEST_F(ModuleTest, BareFileNameLoadsFromTheCurrentFolder)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("kestrava_bare_module_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KESTRAVA_TEST_MODULE, folder / "bare_module.so",
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    host::PluginModule module;
    std::wstring error;
    const bool loaded = module.load(L"bare_module.so", error);
    // The current folder belongs to the whole process, so it is restored before any check. The
    // load result is held in a variable for that reason.
    std::filesystem::current_path(before);
    EXPECT_TRUE(loaded) << testing::PrintToString(error);
    EXPECT_TRUE(host::commandStack()->lookup(L"TESTHELLO"));
    // Unloaded explicitly, because the folder with the mapped file is deleted next, before the
    // module object goes out of scope.
    module.unload();
    std::filesystem::remove_all(folder);
}

TEST_F(ModuleTest, RefusedModuleIsDetachedAgainBeforeItIsClosed)
{
    host::PluginModule module;
    std::wstring error;
    EXPECT_FALSE(module.load(host::fromUtf8(KESTRAVA_TEST_MODULE_REFUSING), error));
    // The refusing module answers message 1 with 3, not 0. It is then detached without message 2,
    // unlike a module that had started and is unloaded.
    EXPECT_EQ(host::editor().output(), L"\nattach 1\nmessage 1\nattach 0");
}

TEST_F(ModuleTest, PathsAreTheProgramsUnlessATestSetsThem)
{
    // The fixture set an empty path, which makes the host fall back to the running program. The
    // check below therefore depends on the test binary being named host_tests.
    const std::wstring program = host::hostProgramPath();
    EXPECT_EQ(program.substr(program.find_last_of(L'/') + 1), L"host_tests");
    host::setHostProgramPath(L"/opt/cad/bricscad");
    EXPECT_EQ(host::hostProgramPath(), L"/opt/cad/bricscad");
    host::setModulePath(L"/opt/cad/plugins/Kestrava22BX64.brx");
    EXPECT_EQ(host::modulePath(), L"/opt/cad/plugins/Kestrava22BX64.brx");
}

// Works on the text alone and needs no fixture. The root keeps its slash, a name without a folder
// gives an empty string, and a trailing slash counts as an empty last element, so only the slash
// is dropped.
TEST(FolderOf, DropsTheLastPathElement)
{
    EXPECT_EQ(host::folderOf(L"/opt/cad/bricscad"), L"/opt/cad");
    EXPECT_EQ(host::folderOf(L"/bricscad"), L"/");
    EXPECT_EQ(host::folderOf(L"bricscad"), L"");
    EXPECT_EQ(host::folderOf(L"/opt/cad/"), L"/opt/cad");
}

} // namespace
