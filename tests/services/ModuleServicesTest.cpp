/*
 * Checks the answers about a module's version and folder, the expansion of environment variables
 * and the opening of links. The module under test is passed through the global pointer
 * m_ModuleInstance, so a module test sets it before calling getModuleVersion or getModuleFolder.
 * The remaining tests read the recording responder of the shared fixture, which keeps the message
 * boxes and links that the calls produced.
 */
#include "services/ModuleServices.h"

#include "ServicesTestSupport.h"

#include "pipeline/RunFlags.h"
#include "win/ModuleAttach.h"

namespace {

class ModuleServices : public ServicesTest {
protected:
    void TearDown() override
    {
        // Tests point this global at locals or test parameters, so it is cleared here before it
        // can be followed into an object that is gone.
        m_ModuleInstance = nullptr;
        ServicesTest::TearDown();
    }
};

TEST_F(ModuleServices, VersionOfThePluginIsTheProjectVersion)
{
    m_ModuleInstance = win::pluginModule();
    EXPECT_EQ(getModuleVersion(), std::wstring(L"" KESTRAVA_EXPECTED_VERSION));
}

struct VersionCase {
    const char* name;
    win::Module module;
    std::wstring expected;
};

class ModuleVersion : public ModuleServices, public testing::WithParamInterface<VersionCase> {};

TEST_P(ModuleVersion, ComesFromTheFirstTranslation)
{
    m_ModuleInstance = &GetParam().module;
    EXPECT_EQ(getModuleVersion(), GetParam().expected);
}

win::VersionResource resource(std::vector<win::VersionTranslation> translations,
                              std::map<std::wstring, std::wstring> strings)
{
    return win::VersionResource{std::move(translations), std::move(strings)};
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleVersion,
    testing::Values(
        VersionCase{"NoResource", {L"/opt/k.so", std::nullopt}, L""},
        VersionCase{"NoTranslationList",
                    {L"/opt/k.so", resource({}, {{L"\\StringFileInfo\\040904B0\\FileVersion", L"1.0"}})},
                    L""},
        VersionCase{"NoFileVersion",
                    {L"/opt/k.so", resource({{0x0409, 0x04B0}}, {{L"\\StringFileInfo\\040904B0\\ProductName", L"K"}})},
                    L""},
        VersionCase{"NoPath", {L"", resource({{0x0409, 0x04B0}}, {{L"\\StringFileInfo\\040904B0\\FileVersion", L"1"}})},
                    L""},
        VersionCase{"FirstTranslationUpperHex",
                    {L"/opt/k.so",
                     resource({{0x0419, 0x04E3}, {0x0409, 0x04B0}},
                              {{L"\\StringFileInfo\\041904E3\\FileVersion", L"2.1.0.7"},
                               {L"\\StringFileInfo\\040904B0\\FileVersion", L"9.9"}})},
                    L"2.1.0.7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleServices, FolderIsThePathWithoutTheFileName)
{
    const win::Module module{L"/opt/host/plug-ins/Kestrava.so", std::nullopt};
    m_ModuleInstance = &module;
    EXPECT_EQ(getModuleFolder(), L"/opt/host/plug-ins");
    const win::Module atRoot{L"/Kestrava.so", std::nullopt};
    m_ModuleInstance = &atRoot;
    // A file directly below the root keeps the slash, as cutting it off would leave an empty
    // folder.
    EXPECT_EQ(getModuleFolder(), L"/");
    const win::Module nameless{L"", std::nullopt};
    m_ModuleInstance = &nameless;
    EXPECT_EQ(getModuleFolder(), L"");
}

TEST_F(ModuleServices, ExpansionReplacesVariables)
{
    ScopedEnv v("KESTRAVA_TEST_VAR", "value");
    EXPECT_EQ(expandEnvironmentString(L"%APPDATA%/x/%KESTRAVA_TEST_VAR%"),
              win::fromUtf8(appData.path().string()) + L"/x/value");
    EXPECT_TRUE(responder->messageBoxes().empty());
}

TEST_F(ModuleServices, FailedExpansionShowsItsCodeAndAnswersNothing)
{
    // One value of 40000 characters is what makes the expansion fail; the result is then empty,
    // not a shortened text.
    ScopedEnv v("KESTRAVA_TEST_LONG", std::string(40000, 'x'));
    EXPECT_EQ(expandEnvironmentString(L"%KESTRAVA_TEST_LONG%"), L"");
    const auto boxes = responder->messageBoxes();
    // Stops the test here if there is no box, since boxes[0] is read next.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Error 447-2-3");
    EXPECT_EQ(boxes[0].style, 0x30u);
}

TEST_F(ModuleServices, OpenUrlAnswersOkWhateverTheShellDoes)
{
    EXPECT_EQ(openUrl(L"https://kestrava.example/"), ResultOk);
    responder->setOpenLinkResult(false);
    EXPECT_EQ(openUrl(L"http://kestrava.example/"), ResultOk);
    EXPECT_EQ(openUrl(L"mailto:someone@kestrava.example"), ResultOk);
    // The http link is recorded although the responder reports failure for it, while the mailto
    // link never reaches the responder and still gets ResultOk.
    EXPECT_EQ(responder->openedLinks(),
              (std::vector<std::wstring>{L"https://kestrava.example/", L"http://kestrava.example/"}));
}

} // namespace
