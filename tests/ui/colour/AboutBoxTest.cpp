#include "ui/AboutBox.h"

#include "services/AppContext.h"
#include "services/SettingsData.h"

#include "host/Editor.h"
#include "host/Locale.h"
#include "win/Dialogs.h"
#include "win/ModuleAttach.h"
#include "win/RecordingResponder.h"
#include "win/Resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

const std::wstring Version = L"" KESTRAVA_EXPECTED_VERSION;

// The module loaded as the host loads it, a command's context in the host's
// language, and a responder that records the box.
class AboutBox : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrava-about-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        appData = pattern;
        if (const char* old = std::getenv("APPDATA"))
            oldAppData = old;
        setenv("APPDATA", appData.c_str(), 1);
        host::editor().reset();
        win::setResponder(responder);
        ASSERT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
    }
    void TearDown() override
    {
        context.reset();
        DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr);
        m_ModuleInstance = nullptr;
        win::setResponder(nullptr);
        host::resetProductLocaleId();
        host::editor().reset();
        m_CurrentSettings.reset();
        if (oldAppData)
            setenv("APPDATA", oldAppData->c_str(), 1);
        else
            unsetenv("APPDATA");
        std::error_code ec;
        std::filesystem::remove_all(appData, ec);
    }
    void startCommand(int locale)
    {
        host::setProductLocaleId(locale);
        context = std::make_unique<CAppContext>();
    }

    std::string appData;
    std::optional<std::string> oldAppData;
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
    std::unique_ptr<CAppContext> context;
};

struct LanguageCase {
    const char* name;
    int locale;
    std::wstring title;
    std::wstring instruction;
    std::wstring content;
};

class AboutBoxLanguage : public AboutBox, public testing::WithParamInterface<LanguageCase> {};

TEST_P(AboutBoxLanguage, ShowsTheTaskDialogWithTheVersionAndLinks)
{
    const auto& c = GetParam();
    startCommand(c.locale);
    const auto owner = static_cast<win::WindowHandle>(0x4242);
    showAboutBox(0, &owner);
    const auto boxes = responder->taskDialogs();
    ASSERT_EQ(boxes.size(), 1u);
    const auto& box = boxes[0];
    EXPECT_EQ(box.size, 160u);
    EXPECT_EQ(box.owner, owner);
    EXPECT_EQ(box.instance, m_ModuleInstance);
    EXPECT_EQ(box.flags, 9u);
    EXPECT_EQ(box.commonButtons, 0x20u);
    EXPECT_EQ(box.windowTitle, c.title);
    EXPECT_EQ(box.mainIcon, 128);
    EXPECT_EQ(box.mainInstruction, c.instruction);
    EXPECT_EQ(box.content, c.content);
    EXPECT_EQ(box.callback, &onTaskDialogLink);
    EXPECT_EQ(box.callbackData, reinterpret_cast<std::intptr_t>(context.get()));
    // The icon is the module's own.
    const auto icon = win::loadIcon(box.instance, win::ResourceName(box.mainIcon), 32);
    EXPECT_NE(icon, win::IconHandle::None);
    win::destroyIcon(icon);
    for (const auto& target : win::taskDialogLinkTargets(box.content))
        EXPECT_EQ(target.rfind(L"101*https://", 0), 0u) << std::string(target.begin(), target.end());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AboutBoxLanguage,
    testing::Values(
        LanguageCase{"English", 1033, L"About Program", L"Kestrava for BricsCAD",
                     L"Version: " + Version +
                         L"\nWebsite: <a href=\"101*https://kestrava.example/\">kestrava.example</a>"
                         L"\nFeedback: <a href=\"101*https://kestrava.example/contact/\">contact form</a>"
                         L"\n© 2025 <a href=\"101*https://developers.kestrava.example/\">Kestrava Developers</a>"},
        LanguageCase{"Russian", 1049, L"Информация О Программе", L"Kestrava для BricsCAD",
                     L"Версия: " + Version +
                         L"\nВебсайт: <a href=\"101*https://kestrava.example/ru/\">kestrava.example</a>"
                         L"\nОбратная связь: <a href=\"101*https://kestrava.example/ru/contact/\">контактная форма</a>"
                         L"\n© 2025 <a href=\"101*https://developers.kestrava.example/\">Kestrava Developers</a>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AboutBox, NoOwnerGivesNoWindow)
{
    startCommand(1033);
    showAboutBox(7, nullptr);
    ASSERT_EQ(responder->taskDialogs().size(), 1u);
    EXPECT_EQ(responder->taskDialogs()[0].owner, win::WindowHandle::None);
}

TEST_F(AboutBox, ALinkOpensItsAddressAndOthersOpenNothing)
{
    startCommand(1033);
    responder->clickLinksInNextTaskDialog({L"101*https://kestrava.example/contact/", L"7*https://elsewhere.example/"});
    showAboutBox(0, nullptr);
    ASSERT_EQ(responder->taskDialogs().size(), 1u);
    EXPECT_EQ(responder->openedLinks(), std::vector<std::wstring>{L"https://kestrava.example/contact/"});
    EXPECT_EQ(responder->linkClickResults(), (std::vector<std::int32_t>{0, 0}));
}

// Esc and the close box end the box as Close does: cancelling is allowed.
class CancellingResponder : public win::RecordingResponder {
public:
    int taskDialog(const win::TaskDialogRequest& request) override
    {
        RecordingResponder::taskDialog(request);
        return (request.flags & win::TdfAllowDialogCancellation) ? win::IdCancel : win::IdClose;
    }
};

TEST_F(AboutBox, EscapeIsAccepted)
{
    auto cancelling = std::make_shared<CancellingResponder>();
    win::setResponder(cancelling);
    startCommand(1033);
    showAboutBox(0, nullptr);
    ASSERT_EQ(cancelling->taskDialogs().size(), 1u);
    EXPECT_NE(cancelling->taskDialogs()[0].flags & win::TdfAllowDialogCancellation, 0u);
}

TEST_F(AboutBox, BetweenCommandsTheBoxStillOpens)
{
    showAboutBox(0, nullptr);
    ASSERT_EQ(responder->taskDialogs().size(), 1u);
    EXPECT_EQ(responder->taskDialogs()[0].content, L"\n\n\n");
}

} // namespace
