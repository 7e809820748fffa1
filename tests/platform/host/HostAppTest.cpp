/*
 * Drives the command processor from scripted input: queued lines are taken either as commands or
 * as answers to the prompts those commands open, and the tests compare recorded answers, echoed
 * output and error text. The editor, registry and command stack are reached through global
 * accessors, so the fixture resets the first two around each test and registers its commands
 * again. A failure comes back as false plus a message, which names a script line only if the
 * command was read from the queue.
 */
#include "host/CommandStack.h"
#include "host/Editor.h"
#include "host/HostApp.h"
#include "host/Registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Gets one entry per finished cmdAsk, so its size tells how often the command ran and its contents
// how each prompt ended.
std::vector<std::wstring> g_modes;

// A command with a keyword prompt, the way the configuration command asks.
void cmdAsk()
{
    // The capitals mark the short form, so "ex" answers EXport and "im" answers IMport.
    host::editor().initGet(128, L"IMport EXport _ IMport EXport");
    std::wstring answer;
    const int status = host::editor().getKword(L"\nMode [IMport/EXport] <IMport>: ", answer);
    // Any status other than a keyword or a plain Enter is recorded as a cancel.
    g_modes.push_back(status == host::kRtNorm ? answer : status == host::kRtNone ? L"<enter>" : L"<cancel>");
}

class HostAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        host::systemRegistry().reset();
        host::editor().reset();
        g_modes.clear();
        host::commandStack()->addCommand(L"G", L"_ASK", L"ASK", 0, cmdAsk);
        host::commandStack()->addCommand(L"G", L"_BOOM", L"BOOM", 0, [] { throw std::runtime_error("disk on fire"); });
    }
    void TearDown() override
    {
        host::systemRegistry().reset();
        host::editor().reset();
    }
    static void feed(std::initializer_list<const wchar_t*> lines)
    {
        for (auto* l : lines) host::editor().pushInput(l);
    }
};

TEST_F(HostAppTest, ScriptLinesAreCommandsAndAnswers)
{
    // The first empty line meets the command prompt and does nothing; the second meets the prompt
    // of "_ask" and counts as Enter. Names are matched without regard to case or surrounding
    // blanks, and the underscore form works too.
    feed({L"ASK", L"ex", L"", L"  _ask  ", L"", L"ask", L"^C", L"ASK"});
    std::wstring error;
    EXPECT_TRUE(host::runCommandLines(error)) << testing::PrintToString(error);
    // The last ASK meets the end of the script at its prompt: Esc.
    EXPECT_EQ(g_modes, (std::vector<std::wstring>{L"EXport", L"<enter>", L"<cancel>", L"<cancel>"}));
    const std::wstring out = host::editor().output();
    EXPECT_NE(out.find(L"\nCommand: ASK\nMode [IMport/EXport] <IMport>: ex"), std::wstring::npos)
        << testing::PrintToString(out);
}

// Esc at the command prompt cancels nothing and is no command.
TEST_F(HostAppTest, EscAtTheCommandPromptDoesNothing)
{
    // Both ^C lines arrive while no command is running, the second one padded with blanks, so
    // neither adds an entry to g_modes.
    feed({L"^C", L"ASK", L"ex", L" ^C ", L"ASK", L"im"});
    std::wstring error;
    EXPECT_TRUE(host::runCommandLines(error)) << testing::PrintToString(error);
    EXPECT_EQ(g_modes, (std::vector<std::wstring>{L"EXport", L"IMport"}));
    const std::wstring out = host::editor().output();
    EXPECT_EQ(out.find(L"Unknown command"), std::wstring::npos) << testing::PrintToString(out);
    EXPECT_NE(out.find(L"\nCommand: *Cancel*\nCommand: ASK"), std::wstring::npos) << testing::PrintToString(out);
}

TEST_F(HostAppTest, UnknownCommandStopsTheScriptNamingItsLine)
{
    feed({L"ASK", L"im", L"NOSUCH", L"ASK", L"ex"});
    std::wstring error;
    EXPECT_FALSE(host::runCommandLines(error));
    // Answers count as lines: ASK is 1, "im" is 2, so NOSUCH is 3.
    EXPECT_EQ(error, L"line 3: unknown command \"NOSUCH\"");
    EXPECT_EQ(g_modes.size(), 1u);
    // The lines after the failing one stay queued instead of being run or dropped.
    EXPECT_TRUE(host::editor().hasPendingInput());
}

TEST_F(HostAppTest, RefusedAnswerStopsTheScript)
{
    host::commandStack()->addCommand(L"G", L"_STRICT", L"STRICT", 0, [] {
        host::editor().initGet(0, L"Yes No");
        std::wstring answer;
        host::editor().getKword(L"\nSure? [Yes/No]: ", answer);
        // A command that asks again after a failed prompt must not eat the script.
        host::editor().initGet(0, L"Yes No");
        host::editor().getKword(L"\nSure? [Yes/No]: ", answer);
    });
    feed({L"STRICT", L"maybe", L"ASK", L"ex"});
    std::wstring error;
    EXPECT_FALSE(host::runCommandLines(error));
    // The message quotes the prompt without its leading line break and trailing blank.
    EXPECT_EQ(error, L"line 2: \"maybe\" is not accepted at the prompt \"Sure? [Yes/No]:\"");
    // Stays empty only if the second prompt's failure also keeps the queued ASK from running as a
    // command.
    EXPECT_TRUE(g_modes.empty());
    EXPECT_FALSE(host::editor().inputError()); // reported once, then cleared
}

TEST_F(HostAppTest, ExceptionLeavingACommandIsAnError)
{
    std::wstring error;
    // The lower-case name finds BOOM, and the message repeats it as typed.
    EXPECT_FALSE(host::runCommandLine(L"boom", error));
    // Not read from the input: no line number to name.
    EXPECT_EQ(error, L"command \"boom\" failed: disk on fire");
    feed({L"BOOM"});
    EXPECT_FALSE(host::runCommandLines(error));
    EXPECT_EQ(error, L"line 1: command \"BOOM\" failed: disk on fire");
    EXPECT_TRUE(host::runCommandLine(L"   ", error)); // an empty command line does nothing
}

TEST_F(HostAppTest, ExceptionTextWithLineBreaksGivesOneErrorLine)
{
    host::commandStack()->addCommand(L"G", L"_BREAK", L"BREAK", 0, [] { throw std::runtime_error("first\nsecond\r\n"); });
    std::wstring error;
    EXPECT_FALSE(host::runCommandLine(L"BREAK", error));
    EXPECT_EQ(error.find_first_of(L"\r\n"), std::wstring::npos) << testing::PrintToString(error);
    // The inner line break becomes a single blank, so the message stays readable on one line.
    EXPECT_NE(error.find(L"first second"), std::wstring::npos) << testing::PrintToString(error);
}

} // namespace
