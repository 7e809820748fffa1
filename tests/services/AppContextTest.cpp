/*
 * Checks what a CAppContext sets up and what it leaves behind. Making one picks the message table
 * for the host's language, writes to the debug output, creates two brushes, works out the settings
 * path and installs the current settings record. Destroying it gives back the brushes and the
 * current-context pointer but keeps the record. The tests make contexts in various environments
 * and orders and then look at these globals, the files and the responder.
 */
#include "services/AppContext.h"

#include "ServicesTestSupport.h"

#include "engine/EngineMessages.h"
#include "win/DebugOutput.h"

#include <unistd.h>

namespace {

using AppContext = ServicesTest;

struct LocaleCase {
    std::int32_t locale;
    const wchar_t* message10;
};

class ContextLocale : public ServicesTest, public testing::WithParamInterface<LocaleCase> {};

TEST_P(ContextLocale, PicksTheTableOfTheHostsLanguage)
{
    // The host's locale is set before the context exists, because the context takes its language
    // from it.
    host::setProductLocaleId(GetParam().locale);
    CAppContext context;
    EXPECT_EQ(context.localeId(), GetParam().locale);
    EXPECT_EQ(getText(10), GetParam().message10);
}

// 1049 is Russian, 1033 American and 2057 British English; the last shows that English is not tied
// to one locale id.
INSTANTIATE_TEST_SUITE_P(Locales, ContextLocale,
                         testing::Values(LocaleCase{1049, L"Сообщение"}, LocaleCase{1033, L"Message"},
                                         LocaleCase{2057, L"Message"}));

// The host stand-in cannot hold the locale id 0, so the table is built for it directly.
TEST_F(AppContext, LocaleZeroBuildsTheEnglishTable)
{
    CAppContext context;
    // The constructor has already filled the table for the host's locale, so it is emptied before
    // being built again for locale 0.
    context.messages().clear();
    buildMessageTable(context, 0);
    EXPECT_EQ(getText(10), L"Message");
    EXPECT_EQ(getText(250), L"SEttings ABout _ SEttings ABout");
}

TEST_F(AppContext, WritesTheProcessorCountFirst)
{
    CAppContext context;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // output begins with the line.
    EXPECT_EQ(win::debugOutput().rfind(L"\nNum Threads: " + std::to_wstring(processors), 0), 0u) << win::debugOutput();
}

TEST_F(AppContext, SetsTheProcessWideValuesWhileItLives)
{
    // Taken before the context is made, so the checks count just its own two brushes.
    const std::size_t brushesBefore = win::liveBrushCount();
    {
        CAppContext context;
        EXPECT_EQ(m_CurrentAppContext, &context);
        EXPECT_EQ(m_PlaneTol.equalPoint(), 0.001);
        EXPECT_EQ(m_PlaneTol.equalVector(), 0.001);
        // Red 220, green 231, blue 231 and red 210, green 221, blue 221.
        EXPECT_EQ(win::brushColor(m_PaleBrush), win::rgb(220, 231, 231));
        EXPECT_EQ(win::brushColor(m_DarkBrush), win::rgb(210, 221, 221));
        EXPECT_EQ(win::liveBrushCount(), brushesBefore + 2);
        ASSERT_NE(m_CurrentSettings, nullptr);
    }
    EXPECT_EQ(m_CurrentAppContext, nullptr);
    EXPECT_EQ(m_PaleBrush, win::BrushHandle::None);
    EXPECT_EQ(m_DarkBrush, win::BrushHandle::None);
    EXPECT_EQ(win::liveBrushCount(), brushesBefore);
    // The settings record outlives the context.
    ASSERT_NE(m_CurrentSettings, nullptr);
    EXPECT_TRUE(m_CurrentSettings->equalsCurrent());
}

TEST_F(AppContext, AnEarlierContextDestroyedLateLeavesTheNewerOneCurrent)
{
    auto first = std::make_unique<CAppContext>();
    CAppContext second;
    const auto pale = m_PaleBrush;
    // The older context goes while the newer one is current. It must release its own brushes
    // without clearing the globals, which by now belong to the second.
    first.reset();
    EXPECT_EQ(m_CurrentAppContext, &second);
    EXPECT_EQ(m_PaleBrush, pale);
    EXPECT_TRUE(win::brushColor(m_PaleBrush).has_value());
}

TEST_F(AppContext, MakesTheSettingsFolderAndPath)
{
    CAppContext context;
    ASSERT_EQ(context.settingsPaths().size(), 1u);
    EXPECT_EQ(std::filesystem::path(win::toUtf8(context.settingsPaths()[0])), settingsFile());
    EXPECT_TRUE(std::filesystem::is_directory(appData.path() / "Kestrava"));
}

TEST_F(AppContext, FallsBackToTheUsersConfigurationFolder)
{
    // With APPDATA unset, the settings path must come from XDG_CONFIG_HOME.
    ScopedEnv noAppData("APPDATA", std::nullopt);
    ScopedEnv xdg("XDG_CONFIG_HOME", appData.path().string() + "/xdg");
    CAppContext context;
    ASSERT_EQ(context.settingsPaths().size(), 1u);
    EXPECT_EQ(std::filesystem::path(win::toUtf8(context.settingsPaths()[0])),
              appData.path() / "xdg" / "Kestrava" / "Settings.dat");
}

TEST_F(AppContext, NoApplicationDataFolderMeansNoSettingsFileAndNoPercentFolder)
{
    // If %APPDATA% stayed unexpanded, a folder of that name would be created relative to the
    // working directory. The test therefore works in an empty directory and later checks that it
    // is still empty.
    TempDir work;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    {
        ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
        CAppContext context;
        EXPECT_TRUE(context.settingsPaths().empty());
        ASSERT_NE(m_CurrentSettings, nullptr);
        EXPECT_TRUE(m_CurrentSettings->equalsCurrent());
        EXPECT_DOUBLE_EQ(m_CurrentSettings->m_custom_tol_value, 0.001);
        // Having no path to write to counts as success, and no warning box appears.
        EXPECT_TRUE(saveSettings(context, *m_CurrentSettings));
    }
    // The working directory belongs to the whole process, so it is put back for later tests.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
    EXPECT_TRUE(responder->messageBoxes().empty());
}

TEST_F(AppContext, ASecondContextInstallsOneFreshRecordFromTheFile)
{
    {
        CAppContext first;
        m_CurrentSettings->m_polyline_width = 2.5;
        m_CurrentSettings->m_favorite_layer_name = L"Контуры";
        ASSERT_TRUE(saveSettings(first, *m_CurrentSettings));
        // A change after the save is not in the file.
        m_CurrentSettings->m_spline_mode = 1;
    }
    // The pointer is kept for comparison and must not be dereferenced once the second context has
    // replaced the record.
    const CSettingsData* firstRecord = m_CurrentSettings.get();
    CAppContext second;
    ASSERT_NE(m_CurrentSettings, nullptr);
    EXPECT_NE(m_CurrentSettings.get(), firstRecord);
    EXPECT_EQ(m_CurrentSettings->m_polyline_width, 2.5);
    EXPECT_EQ(m_CurrentSettings->m_favorite_layer_name, L"Контуры");
    // The file was written while this was still 0, so 0 shows that the record was read afresh and
    // not carried over.
    EXPECT_EQ(m_CurrentSettings->m_spline_mode, 0);
    EXPECT_EQ(m_CurrentSettings->m_custom_tol_value, 0.001);
}

} // namespace

namespace {

// The engine reports through its own narrow functions; once a context has
// been made they reach the warning box and the debugger output.
TEST_F(AppContext, EngineWarningsReachTheWarningBox)
{
    {
        CAppContext context;
        // The engine passes just the text; the caption and the warning icon are added on the way
        // to the box.
        engineWarning(L"Error 33-456");
        engineDebugOutput("\nNot Closed");
    }
    const auto boxes = responder->messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const auto& box = boxes[0];
    EXPECT_EQ(box.text, L"Error 33-456");
    EXPECT_EQ(box.caption, L"Kestrava Message");
    EXPECT_EQ(box.style, 0x30u);
    EXPECT_NE(win::debugOutput().find(L"\nNot Closed"), std::wstring::npos);
}

} // namespace
