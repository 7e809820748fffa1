/*
 * Exercises message boxes, task dialogs, the save dialog and link opening without a real user. The
 * fixture installs a RecordingResponder as the process-wide responder; a test queues answers on
 * it, makes the request through the win functions and then reads back what was recorded. Answers
 * must be queued before the request that uses them. With no responder installed, requests fall
 * back to fixed defaults.
 */
#include "win/Dialogs.h"

#include "win/DebugOutput.h"
#include "win/RecordingResponder.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class Dialogs : public testing::Test {
protected:
    void SetUp() override
    {
        win::clearDebugOutput();
        win::setResponder(responder);
    }
    // The responder is process-wide, so it is removed here to keep later tests from being answered
    // by this one.
    void TearDown() override { win::setResponder(nullptr); }
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
};

TEST_F(Dialogs, MessageBoxIsRecordedAndAnswered)
{
    // One queued answer serves one box: the first call below returns IdCancel, and the second
    // finds the queue empty and gets the default IdOk.
    responder->answerMessageBox(win::IdCancel);
    const auto owner = static_cast<win::WindowHandle>(42);
    EXPECT_EQ(win::messageBox(owner, L"Error 33-456", L"Kestrava Message", win::MbIconWarning), win::IdCancel);
    EXPECT_EQ(win::messageBox(owner, L"note", L"c", win::MbIconInformation), win::IdOk);
    const auto boxes = responder->messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].text, L"Error 33-456");
    EXPECT_EQ(boxes[0].caption, L"Kestrava Message");
    EXPECT_EQ(boxes[0].style, 0x30u);
    EXPECT_EQ(boxes[1].style, 0x40u);
}

TEST_F(Dialogs, WithoutAResponderEveryRequestGetsItsDefault)
{
    win::setResponder(nullptr);
    EXPECT_EQ(win::messageBox(win::WindowHandle::None, L"t", L"c", win::MbIconWarning), win::IdOk);
    win::TaskDialogRequest td;
    // The default answer depends on the buttons offered; with just a close button it is IdClose,
    // not IdOk.
    td.commonButtons = win::TdcbfCloseButton;
    EXPECT_EQ(win::taskDialogIndirect(td), win::IdClose);
    EXPECT_FALSE(win::getSaveFileName(win::SaveFileRequest{}).has_value());
    EXPECT_FALSE(win::shellOpen(L"https://example.org"));
}

TEST_F(Dialogs, BoxesFromManyThreadsAreAllAnswered)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([] { win::messageBox(win::WindowHandle::None, L"w", L"c", win::MbIconWarning); });
    // This must not be an ASSERT: returning early would destroy threads that are still joinable,
    // which terminates the program.
    EXPECT_TRUE(responder->waitForMessageBoxes(6, std::chrono::seconds(10)));
    for (auto& t : threads) t.join();
    EXPECT_EQ(responder->messageBoxes().size(), 6u);
}

// The callback is a plain function without access to the fixture, so it leaves its findings in
// these globals.
std::vector<std::wstring> g_seenTargets;
std::intptr_t g_seenData = 0;

// For a link click lParam carries the address of a null-terminated wide string, which is copied at
// once. The odd result 7 can be recognised later in linkClickResults, which proves that the
// callback's return value is passed back.
std::int32_t recordLink(win::WindowHandle, std::uint32_t code, std::uintptr_t, std::intptr_t lParam, std::intptr_t data)
{
    if (code == win::TdnHyperlinkClicked) g_seenTargets.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
    g_seenData = data;
    return 7;
}

TEST_F(Dialogs, TaskDialogLinksReachTheCallback)
{
    // The globals keep their values between tests, so old targets would spoil the comparison.
    g_seenTargets.clear();
    win::TaskDialogRequest td;
    td.flags = win::TdfEnableHyperlinks | win::TdfAllowDialogCancellation;
    td.commonButtons = win::TdcbfCloseButton;
    td.content = L"Website: <a href=\"101*https://kestrava.example\">kestrava.example</a>\n<a href=\"7*x\">y</a>";
    td.callback = &recordLink;
    td.callbackData = 1234;
    responder->clickLinksInNextTaskDialog(win::taskDialogLinkTargets(td.content));
    EXPECT_EQ(win::taskDialogIndirect(td), win::IdClose);
    EXPECT_EQ(g_seenTargets, (std::vector<std::wstring>{L"101*https://kestrava.example", L"7*x"}));
    EXPECT_EQ(g_seenData, 1234);
    EXPECT_EQ(responder->linkClickResults(), (std::vector<std::int32_t>{7, 7}));
    ASSERT_EQ(responder->taskDialogs().size(), 1u);
    // The hyperlink flag 1 and the cancellation flag 8 together give 9.
    EXPECT_EQ(responder->taskDialogs()[0].flags, 9u);
}

TEST_F(Dialogs, SaveDialogAppendsTheDefaultExtension)
{
    win::SaveFileRequest r;
    r.title = L"Exporting a config file";
    r.defaultExtension = L"ini";
    r.filters = {{L"Config INI Files (*.ini)", L"*.ini"}};
    r.flags = win::OfnHideReadOnly | win::OfnOverwritePrompt;
    responder->answerSaveFile(L"/tmp/a/conf");
    responder->answerSaveFile(L"/tmp/a/conf.txt");
    // The dot belongs to the folder, not to the file name, so the extension must still be added;
    // conf.txt above already has one and stays as it is.
    responder->answerSaveFile(L"/tmp/a.d/conf");
    responder->answerSaveFile(std::nullopt);
    EXPECT_EQ(win::getSaveFileName(r), std::wstring(L"/tmp/a/conf.ini"));
    EXPECT_EQ(win::getSaveFileName(r), std::wstring(L"/tmp/a/conf.txt"));
    EXPECT_EQ(win::getSaveFileName(r), std::wstring(L"/tmp/a.d/conf.ini"));
    EXPECT_FALSE(win::getSaveFileName(r).has_value());
    ASSERT_EQ(responder->saveFileRequests().size(), 4u);
    EXPECT_EQ(responder->saveFileRequests()[0].flags, 6u);
    EXPECT_EQ(responder->saveFileRequests()[0].title, L"Exporting a config file");
}

struct LinkCase {
    const char* name;
    std::wstring address;
    bool passed;
};

class OpenLink : public Dialogs, public testing::WithParamInterface<LinkCase> {};

// An accepted address reaches the responder unchanged and leaves no debug text. A refused one
// never reaches it and is written to the debug output, between angle brackets so that blanks and
// line breaks show.
TEST_P(OpenLink, OnlyWebAddressesArePassedOn)
{
    const auto& c = GetParam();
    EXPECT_EQ(win::shellOpen(c.address), c.passed);
    if (c.passed) {
        EXPECT_EQ(responder->openedLinks(), std::vector<std::wstring>{c.address});
        EXPECT_EQ(win::debugOutput(), L"");
    } else {
        EXPECT_TRUE(responder->openedLinks().empty());
        EXPECT_EQ(win::debugOutput(), L"\nLink refused: <" + c.address + L">");
    }
}

// The scheme is compared without regard to case. Other schemes and plain paths are refused, and so
// are web addresses with nothing after the slashes or with a blank or line break inside.
INSTANTIATE_TEST_SUITE_P(Cases, OpenLink,
                         testing::Values(LinkCase{"Https", L"https://kestrava.example/ru/", true},
                                         LinkCase{"Http", L"http://kestrava.example", true},
                                         LinkCase{"UpperScheme", L"HTTPS://kestrava.example", true},
                                         LinkCase{"File", L"file:///etc/passwd", false},
                                         LinkCase{"Program", L"/usr/bin/xterm", false},
                                         LinkCase{"Script", L"javascript:alert(1)", false},
                                         LinkCase{"Ftp", L"ftp://kestrava.example", false},
                                         LinkCase{"SchemeOnly", L"https://", false},
                                         LinkCase{"Blank", L"https://a b", false},
                                         LinkCase{"Newline", L"https://a\nb", false},
                                         LinkCase{"Empty", L"", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskDialogLinkTargets, ReadsAnchorsInOrder)
{
    EXPECT_EQ(win::taskDialogLinkTargets(L"a <a href=\"101*x\">b</a> c <a href=\"2*y\">d</a>"),
              (std::vector<std::wstring>{L"101*x", L"2*y"}));
    EXPECT_TRUE(win::taskDialogLinkTargets(L"no links").empty());
    // An anchor whose quote is never closed yields no target, not a partial one.
    EXPECT_TRUE(win::taskDialogLinkTargets(L"<a href=\"cut").empty());
}

} // namespace
