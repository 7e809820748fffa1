#include "pipeline/Selection.h"

#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"

#include "PipelineTestSupport.h"

#include "services/AppContext.h"
#include "services/SettingsData.h"

#include "engine/Element.h"
#include "host/Curves.h"
#include "host/Editor.h"
#include "host/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the dialogs were asked for, in order, with their owners and the
// keyword callback installed while they ran.
struct DialogLog {
    std::vector<std::wstring> opened;
    std::vector<win::WindowHandle> owners;
    std::vector<host::KeywordCallback> callbacks;
};
DialogLog g_log;

void settingsDialog(win::WindowHandle owner)
{
    g_log.opened.push_back(L"settings");
    g_log.owners.push_back(owner);
    g_log.callbacks.push_back(host::editor().keywordCallback());
}
void aboutBox(win::WindowHandle owner)
{
    g_log.opened.push_back(L"about");
    g_log.owners.push_back(owner);
    g_log.callbacks.push_back(host::editor().keywordCallback());
}

host::ResultBuffer* sentinelCallback(const wchar_t*) { return nullptr; }

void* const MainWindow = reinterpret_cast<void*>(std::uintptr_t{0x5150});

// A drawing with three lines in model space, the host's editor and a
// command's context in the host's language.
class SelectionTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrava-select-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        appData = pattern;
        if (const char* old = std::getenv("APPDATA"))
            oldAppData = old;
        setenv("APPDATA", appData.c_str(), 1);
        host::editor().reset();
        host::editor().setMainWindow(MainWindow);
        host::editor().setKeywordCallback(&sentinelCallback);
        previousDialogs = setSelectionDialogs({&settingsDialog, &aboutBox});
        g_log = {};
        for (int i = 0; i < 3; ++i)
            lines.push_back(appendLine(db.modelSpaceId(), i));
    }
    void TearDown() override
    {
        work.reset();
        context.reset();
        setSelectionDialogs(previousDialogs);
        host::editor().reset();
        host::resetProductLocaleId();
        m_CurrentSettings.reset();
        if (oldAppData)
            setenv("APPDATA", oldAppData->c_str(), 1);
        else
            unsetenv("APPDATA");
        std::error_code ec;
        std::filesystem::remove_all(appData, ec);
        PipelineTest::TearDown();
    }
    void startCommand(int locale)
    {
        host::setProductLocaleId(locale);
        context = std::make_unique<CAppContext>();
        work = std::make_unique<CDivData>();
    }
    static int count(const std::wstring& text, const std::wstring& part)
    {
        int n = 0;
        for (auto at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
            ++n;
        return n;
    }

    std::string appData;
    std::optional<std::string> oldAppData;
    SelectionDialogs previousDialogs;
    std::vector<host::ObjectId> lines;
    std::unique_ptr<CAppContext> context;
    std::unique_ptr<CDivData> work;
};

struct PromptCase {
    const char* name;
    int locale;
    std::vector<std::wstring> answers;
    int result;
    std::vector<std::wstring> opened;
    int prompts; // how many times the prompt asked
};

class SelectionPrompt : public SelectionTest, public testing::WithParamInterface<PromptCase> {};

TEST_P(SelectionPrompt, AnswersOpenDialogsAndAskAgain)
{
    const auto& c = GetParam();
    startCommand(c.locale);
    for (const auto& a : c.answers)
        host::editor().pushInput(a);
    EXPECT_EQ(work->selectObjects(), c.result);
    EXPECT_EQ(g_log.opened, c.opened);
    for (const auto owner : g_log.owners)
        EXPECT_EQ(owner, static_cast<win::WindowHandle>(reinterpret_cast<std::uintptr_t>(MainWindow)));
    for (const auto callback : g_log.callbacks)
        EXPECT_EQ(callback, &selectionKeywordCallback);
    const std::wstring prompt =
        c.locale == 1049 ? L"Выберите объекты [НАстройки/ИНформация]:" : L"Select objects or [SEttings/ABout]:";
    EXPECT_EQ(count(host::editor().output(), prompt), c.prompts) << host::editor().output();
    // The callback found at the start is back, whatever the answer.
    EXPECT_EQ(host::editor().keywordCallback(), &sentinelCallback);
    std::int32_t length = 0;
    if (c.result == ResultOk) {
        ASSERT_EQ(host::editor().ssLength(work->m_Selection, length), host::kRtNorm);
        EXPECT_EQ(host::editor().setContents(work->m_Selection), lines);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionPrompt,
    testing::Values(PromptCase{"Objects", 1033, {L"ALL", L""}, ResultOk, {}, 2},
                    PromptCase{"SettingsThenObjects", 1033, {L"SE", L"ALL", L""}, ResultOk, {L"settings"}, 3},
                    PromptCase{"SettingsInFull", 1033, {L"settings", L""}, ResultFailed, {L"settings"}, 2},
                    PromptCase{"SettingsInCapitals", 1033, {L"SETTINGS", L"^C"}, ResultFailed, {L"settings"}, 2},
                    PromptCase{"SettingsByItsGlobalName", 1033, {L"_SEttings", L""}, ResultFailed, {L"settings"}, 2},
                    PromptCase{"AboutThenObjects", 1033, {L"AB", L"ALL", L""}, ResultOk, {L"about"}, 3},
                    PromptCase{"BothThenObjects", 1033, {L"SE", L"ab", L"ALL", L""}, ResultOk,
                               {L"settings", L"about"}, 4},
                    PromptCase{"RussianSettings", 1049, {L"НА", L"ALL", L""}, ResultOk, {L"settings"}, 3},
                    PromptCase{"RussianAbout", 1049, {L"ИН", L""}, ResultFailed, {L"about"}, 2},
                    PromptCase{"RussianGlobalKeyword", 1049, {L"_AB", L""}, ResultFailed, {L"about"}, 2},
                    PromptCase{"UnknownKeyword", 1033, {L"XY", L"ALL", L""}, ResultFailed, {}, 1},
                    PromptCase{"EnglishKeywordInARussianHost", 1049, {L"SE", L""}, ResultFailed, {}, 1},
                    PromptCase{"EnterAtOnce", 1033, {L""}, ResultFailed, {}, 1},
                    PromptCase{"Escape", 1033, {L"^C"}, ResultFailed, {}, 1},
                    PromptCase{"EndOfInput", 1033, {}, ResultFailed, {}, 1},
                    PromptCase{"EscapeAfterObjects", 1033, {L"ALL", L"^C"}, ResultFailed, {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionTest, WithoutContextTheModeAndPromptsAreStillPassed)
{
    // Between commands there are no texts: the prompt is empty, the host still asks.
    work = std::make_unique<CDivData>();
    host::editor().pushInput(L"ALL");
    host::editor().pushInput(L"");
    EXPECT_EQ(work->selectObjects(), ResultOk);
    EXPECT_EQ(host::editor().keywordCallback(), &sentinelCallback);
}

TEST_F(SelectionTest, ClearsWhatAnEarlierSelectionLeft)
{
    startCommand(1033);
    work->m_Elements.push_back(std::make_unique<CVlcElement>(std::vector<ge::Point2d>{{0, 0}, {1, 0}}));
    work->m_Objects.insert(SourceRecord{lines[0], new host::Line({0, 0, 0}, {2, 0, 0})});
    LoopChain chain;
    work->m_ClosedLoops.emplace_back(chain);
    work->m_KeptLoops.emplace_back(chain);
    host::editor().pushInput(L"");
    EXPECT_EQ(work->selectObjects(), ResultFailed);
    EXPECT_TRUE(work->m_Elements.empty());
    EXPECT_TRUE(work->m_Objects.empty());
    EXPECT_TRUE(work->m_ClosedLoops.empty());
    EXPECT_TRUE(work->m_KeptLoops.empty());
}

TEST_F(SelectionTest, KeywordCallbackActsOnTheGlobalKeywordsWithoutRegardToCase)
{
    startCommand(1049);
    struct Row {
        const wchar_t* keyword;
        std::vector<std::wstring> opened;
    };
    const Row rows[] = {{L"SEttings", {L"settings"}}, {L"settings", {L"settings"}}, {L"SETTINGS", {L"settings"}},
                        {L"ABout", {L"about"}},        {L"about", {L"about"}},       {L"НАстройки", {}},
                        {L"SE", {}},                   {L"", {}},                    {nullptr, {}}};
    for (const auto& r : rows) {
        g_log = {};
        EXPECT_EQ(selectionKeywordCallback(r.keyword), nullptr);
        EXPECT_EQ(g_log.opened, r.opened) << (r.keyword ? std::string(r.keyword, r.keyword + std::wcslen(r.keyword)) : "null");
    }
}

TEST_F(SelectionTest, KeywordsWithoutDialogsHandedInDoNothing)
{
    setSelectionDialogs({});
    EXPECT_EQ(selectionKeywordCallback(L"SEttings"), nullptr);
    EXPECT_EQ(selectionKeywordCallback(L"ABout"), nullptr);
    EXPECT_TRUE(g_log.opened.empty());
}

TEST_F(SelectionTest, ImpliedSelectionCountsOnlyASetWithObjects)
{
    host::editor().setPickFirst({lines[0], lines[2]});
    startCommand(1033);
    EXPECT_TRUE(work->hasImpliedSelection());

    // No pick-first set: never obtained.
    work.reset();
    host::editor().setPickFirst({});
    work = std::make_unique<CDivData>();
    EXPECT_FALSE(work->hasImpliedSelection());

    // A set freed, or a name that was never a set.
    host::editor().setPickFirst({lines[1]});
    work.reset();
    work = std::make_unique<CDivData>();
    ASSERT_TRUE(work->hasImpliedSelection());
    host::editor().ssFree(work->m_ImpliedSelection);
    EXPECT_FALSE(work->hasImpliedSelection());
    work->m_ImpliedSelection = {0, 0};
    EXPECT_FALSE(work->hasImpliedSelection());
    work->m_ImpliedSelection = {12345, 0};
    EXPECT_FALSE(work->hasImpliedSelection());
}

} // namespace
