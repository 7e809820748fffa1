#include "host/Curves.h"
#include "host/Database.h"
#include "host/EntityName.h"
#include "host/Editor.h"
#include "host/SymbolTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace {

using host::editor;

// TearDown runs even after a failed ASSERT, so a test that breaks off halfway does not hand its
// queued lines or its input error to the next one.
class EditorTest : public testing::Test {
protected:
    void SetUp() override { editor().reset(); }
    void TearDown() override { editor().reset(); }

    // Queues the lines in order, and the prompts take them from the front. A line is what the user
    // typed before Enter, so an empty string is Enter alone.
    static void feed(std::initializer_list<const wchar_t*> lines)
    {
        for (auto* l : lines) editor().pushInput(l);
    }
    // Counts matches that do not overlap, since the search goes on behind the last one: "aaa"
    // holds "aa" once. part must not be empty, or the position would never move.
    static size_t count(const std::wstring& text, const std::wstring& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }
};

// --- keyword prompts ---------------------------------------------------------

struct KwordCase {
    const wchar_t* input; // nullptr: the input has ended
    // 128 lets an answer that is no keyword through as typed; 0 refuses it.
    int flags;
    int status;
    // nullptr: the string is not checked in this case.
    const wchar_t* answer;
    bool refused;
};

// Takes its parameters through WithParamInterface, because EditorTest already derives from
// testing::Test and TestWithParam would bring in a second one.
class KwordPrompt : public EditorTest, public testing::WithParamInterface<KwordCase> {};

TEST_P(KwordPrompt, AnswersWithTheHostStatus)
{
    const auto& c = GetParam();
    if (c.input) editor().pushInput(c.input);
    ASSERT_EQ(editor().initGet(c.flags, L"IMport EXport _ IMport EXport"), host::kRtNorm);
    // No case expects this value, so the cases with an empty answer show that the string was
    // really written.
    std::wstring answer = L"untouched";
    EXPECT_EQ(editor().getKword(L"\nSelect config mode [IMport/EXport] <IMport>: ", answer), c.status);
    if (c.answer) {
        EXPECT_EQ(answer, c.answer);
    }
    EXPECT_EQ(editor().inputError().has_value(), c.refused);
}

// An answer fits a keyword when it is a prefix that covers the capitals: im covers IM and ex
// covers EX, but e is too short. So e comes back as typed under 128 and is refused under 0. Enter
// gives kRtNone with an empty answer, unless kInitNoNull turns it into a refusal.
INSTANTIATE_TEST_SUITE_P(Editor, KwordPrompt, testing::Values(
    KwordCase{L"", 128, host::kRtNone, L"", false},
    KwordCase{L"im", 128, host::kRtNorm, L"IMport", false},
    KwordCase{L"EXPORT", 128, host::kRtNorm, L"EXport", false},
    KwordCase{L"  ex  ", 128, host::kRtNorm, L"EXport", false},
    KwordCase{L"_ex", 128, host::kRtNorm, L"EXport", false},
    KwordCase{L"e", 128, host::kRtNorm, L"e", false},          // arbitrary input comes back as typed
    KwordCase{L"other text", 128, host::kRtNorm, L"other text", false},
    KwordCase{L"^C", 128, host::kRtCancel, nullptr, false},
    KwordCase{nullptr, 128, host::kRtCancel, nullptr, false},   // end of the script is Esc
    KwordCase{L"e", 0, host::kRtCancel, nullptr, true},         // without arbitrary input the answer is refused
    KwordCase{L"", host::kInitNoNull, host::kRtCancel, nullptr, true},
    KwordCase{L"IM\r", 0, host::kRtNorm, L"IMport", false}));  // a script with CRLF line ends

TEST_F(EditorTest, KeywordPromptPrintsPromptAndEchoesTheAnswer)
{
    feed({L"ex"});
    editor().initGet(128, L"IMport EXport _ IMport EXport");
    std::wstring answer;
    editor().getKword(L"\nSelect config mode [IMport/EXport] <IMport>: ", answer);
    // The echo is the typed ex, not the keyword EXport it stands for, and it follows the prompt on
    // the same line.
    EXPECT_EQ(editor().output(), L"\nSelect config mode [IMport/EXport] <IMport>: ex");
}

TEST_F(EditorTest, RussianLocalKeywordGivesTheGlobalOne)
{
    feed({L"\u044D\u043A"}); // эк
    // Local and global names pair up by position: эк fits the second local name, so the second
    // global name is the answer.
    editor().initGet(128, L"\u0418\u041C\u043F\u043E\u0440\u0442 \u042D\u041A\u0441\u043F\u043E\u0440\u0442 _ IMport EXport");
    std::wstring answer;
    EXPECT_EQ(editor().getKword(L"\n?", answer), host::kRtNorm);
    EXPECT_EQ(answer, L"EXport");
}

TEST_F(EditorTest, InitGetAppliesToTheNextPromptOnly)
{
    feed({L"im", L"im"});
    editor().initGet(0, L"IMport EXport");
    std::wstring answer;
    EXPECT_EQ(editor().getKword(L"\n1: ", answer), host::kRtNorm);
    // The second prompt has no keywords: "im" is refused.
    EXPECT_EQ(editor().getKword(L"\n2: ", answer), host::kRtCancel);
    EXPECT_TRUE(editor().inputError());
}

TEST_F(EditorTest, MalformedKeywordListIsRefusedByInitGet)
{
    // Two local names stand against one global name and cannot be paired. The refusal comes from
    // initGet itself, before a prompt runs.
    EXPECT_EQ(editor().initGet(0, L"A B _ C"), host::kRtError);
}

TEST_F(EditorTest, RefusedAnswerCancelsLaterPromptsWithoutReadingInput)
{
    // nonsense is read and refused, the second prompt cancels at once and leaves im in the queue,
    // and after clearInputError the third prompt reads it. initGet is repeated each time because
    // its keywords hold for one prompt only.
    feed({L"nonsense", L"im"});
    editor().initGet(0, L"IMport EXport");
    std::wstring answer;
    EXPECT_EQ(editor().getKword(L"\nMode: ", answer), host::kRtCancel);
    const auto error = editor().inputError();
    ASSERT_TRUE(error);
    // The message has to give the input line, the answer and the prompt, so that the place in a
    // script can be found from it alone.
    EXPECT_NE(error->find(L"line 1"), std::wstring::npos) << testing::PrintToString(*error);
    EXPECT_NE(error->find(L"nonsense"), std::wstring::npos);
    EXPECT_NE(error->find(L"Mode:"), std::wstring::npos);
    editor().initGet(0, L"IMport EXport");
    EXPECT_EQ(editor().getKword(L"\nMode: ", answer), host::kRtCancel);
    EXPECT_TRUE(editor().hasPendingInput()); // "im" was not consumed
    editor().clearInputError();
    editor().initGet(0, L"IMport EXport");
    EXPECT_EQ(editor().getKword(L"\nMode: ", answer), host::kRtNorm);
    EXPECT_EQ(answer, L"IMport");
}

// The host program reports a refused answer as one line, also for a prompt of several lines.
TEST_F(EditorTest, RefusedAnswerIsReportedOnOneLine)
{
    feed({L"maybe"});
    editor().initGet(0, L"Yes No");
    std::wstring answer;
    EXPECT_EQ(editor().getKword(L"\nThe file exists.\r\nReplace it? [Yes/No]: ", answer), host::kRtCancel);
    const auto error = editor().inputError();
    ASSERT_TRUE(error);
    // The CR and the LF inside the prompt each become a blank, which gives the two blanks after
    // "exists."; the newline in front and the blank at the end are dropped.
    EXPECT_EQ(*error, L"line 1: \"maybe\" is not accepted at the prompt \"The file exists.  Replace it? [Yes/No]:\"");
}

// --- full-string prompts -----------------------------------------------------

TEST_F(EditorTest, FullStringKeepsBlanksAndIsReleased)
{
    // Four prompts meet three lines: a path, Enter, Esc, and then the end of the input, which
    // cancels like Esc.
    feed({L"/tmp/my config/\u0444.ini", L"", L"^C"});
    wchar_t* text = nullptr;
    ASSERT_EQ(editor().getFullString(true, L"\nEnter a full path of the config file (*.ini):", text), host::kRtNorm);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"/tmp/my config/\u0444.ini");
    // The caller owns the string and gives it back through releaseString, which also sets the
    // pointer to null.
    host::Editor::releaseString(text);
    EXPECT_EQ(text, nullptr);

    ASSERT_EQ(editor().getFullString(true, L"\n?", text), host::kRtNorm); // Enter: an empty string
    // Enter gives a string that is empty but not null, so a caller can tell it from Esc, which
    // gives a null pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"");
    host::Editor::releaseString(text);

    EXPECT_EQ(editor().getFullString(true, L"\n?", text), host::kRtCancel);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(editor().getFullString(true, L"\n?", text), host::kRtCancel); // input ended
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(editor().inputError());
}

struct FullStringCase {
    const wchar_t* input;
    bool blanksAllowed;
    int status;
    const wchar_t* answer; // nullptr: no string
};

class FullStringPrompt : public EditorTest, public testing::WithParamInterface<FullStringCase> {};

// A path is used as typed: the blanks around it belong to it when blanks are allowed.
TEST_P(FullStringPrompt, GivesTheLineAsTypedWhenBlanksAreAllowed)
{
    const auto& c = GetParam();
    editor().pushInput(c.input);
    wchar_t* text = nullptr;
    EXPECT_EQ(editor().getFullString(c.blanksAllowed, L"\nPath: ", text), c.status);
    if (c.answer) {
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring(text), c.answer);
    } else {
        EXPECT_EQ(text, nullptr);
    }
    // Reached with a null pointer in the cancelled case as well.
    host::Editor::releaseString(text);
    EXPECT_FALSE(editor().inputError());
}

// The flag decides only about blanks at the ends: without it "  /tmp/a b.ini  " loses the outer
// ones and keeps the one inside the name. With it two blanks alone are an answer. ^C still means
// Esc when blanks stand around it.
INSTANTIATE_TEST_SUITE_P(Editor, FullStringPrompt, testing::Values(
    FullStringCase{L"  /tmp/a b.ini  ", true, host::kRtNorm, L"  /tmp/a b.ini  "},
    FullStringCase{L"\t/tmp/x.ini\r", true, host::kRtNorm, L"\t/tmp/x.ini"},     // only the line end's CR goes
    FullStringCase{L"  ", true, host::kRtNorm, L"  "},
    FullStringCase{L"  /tmp/a b.ini  ", false, host::kRtNorm, L"/tmp/a b.ini"},
    FullStringCase{L" ^C ", true, host::kRtCancel, nullptr}));

// --- input -------------------------------------------------------------------

TEST_F(EditorTest, InputSourceIsAskedOnceTheQueueIsEmpty)
{
    int pulled = 0;
    // Gives "source 1" and "source 2", then nullopt for the end of the input.
    editor().setInputSource([&]() -> std::optional<std::wstring> {
        if (pulled == 2) return std::nullopt;
        return L"source " + std::to_wstring(++pulled);
    });
    feed({L"queued"});
    EXPECT_EQ(editor().nextInput(), std::optional<std::wstring>(L"queued"));
    EXPECT_EQ(editor().nextInput(), std::optional<std::wstring>(L"source 1"));
    EXPECT_EQ(editor().nextInput(), std::optional<std::wstring>(L"source 2"));
    EXPECT_EQ(editor().nextInput(), std::nullopt);
    // One queued line and two from the source; the call that found the end is not counted.
    EXPECT_EQ(editor().inputLinesRead(), 3u);
}

// --- output and variables ----------------------------------------------------

TEST_F(EditorTest, PrintfTakesWideStringsAsTheHostDoes)
{
    std::wstring heard;
    editor().setOutputListener([&](std::wstring_view t) { heard += t; });
    const std::wstring name = L"Kestrava";
    // Standard C wants %ls for a wide string in a wide printf; the editor has to take it with
    // plain %s.
    editor().printf(L"\n%s v. %s started...", name.c_str(), L"1.2.0.7");
    editor().printf(L" %d%% %c %5.2f", 42, L'\u0416', 3.14159);
    // %5.2f pads 3.14 to five characters, which together with the blank in the format makes two
    // blanks.
    const std::wstring expected = L"\nKestrava v. 1.2.0.7 started... 42% \u0416  3.14";
    EXPECT_EQ(editor().output(), expected);
    EXPECT_EQ(heard, expected);
    // takeOutput hands the text over and empties the store, while output only looks at it.
    EXPECT_EQ(editor().takeOutput(), expected);
    EXPECT_EQ(editor().output(), L"");
}

// The listener runs under the output lock; a listener that prints must not deadlock.
TEST_F(EditorTest, OutputListenerMayPrint)
{
    std::wstring heard;
    editor().setOutputListener([&](std::wstring_view t) {
        heard += t;
        // Answers "ping" alone: the inner print calls the listener again with "pong", and an
        // unconditional reply would never end.
        if (t == L"ping") editor().print(L"pong");
    });
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // Printing runs on a thread of its own, so a deadlock shows as a timeout after 10 seconds
    // instead of hanging the test run.
    std::thread printer([&] {
        editor().print(L"ping");
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The printer is stuck on the output lock for good; nothing can be cleaned up.
        ADD_FAILURE() << "print from the output listener deadlocked";
        // A stuck thread cannot be joined, and destroying it while joinable would call
        // std::terminate, so the process ends here. _Exit need not flush streams, so the failure
        // message is flushed first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    printer.join();
    EXPECT_EQ(heard, L"pingpong");
    // The stored order shows that "ping" was appended before the listener was called; otherwise
    // the reply would come first.
    EXPECT_EQ(editor().output(), L"pingpong");
}

TEST_F(EditorTest, PrintfOfALongText)
{
    const std::wstring longText(5000, L'x');
    editor().printf(L"<%s>", longText.c_str());
    // 5002 characters have to arrive uncut, so the formatted length must not be bounded by a small
    // buffer.
    EXPECT_EQ(editor().output(), L"<" + longText + L">");
}

// A long script must not make the editor grow: the output keeps its newest part
// only, while the listener still hears every text.
TEST_F(EditorTest, OutputKeepsABoundedTail)
{
    constexpr std::size_t tail = host::Editor::kOutputTail;
    std::size_t heard = 0;
    editor().setOutputListener([&](std::wstring_view t) { heard += t.size(); });
    std::wstring all;
    for (int i = 0; all.size() < 5 * tail; ++i) {
        const std::wstring line = L"\nCommand: line " + std::to_wstring(i);
        editor().print(line);
        all += line;
    }
    EXPECT_EQ(heard, all.size());
    EXPECT_EQ(editor().output(), all.substr(all.size() - tail));
    // One text longer than the tail leaves its own end.
    const std::wstring huge = std::wstring(tail, L'a') + std::wstring(10, L'b');
    editor().print(huge);
    EXPECT_EQ(editor().output(), huge.substr(huge.size() - tail));
    EXPECT_EQ(editor().takeOutput(), huge.substr(huge.size() - tail));
    EXPECT_EQ(editor().output(), L"");
    editor().print(L"after");
    EXPECT_EQ(editor().output(), L"after");
}

struct EscapeCase {
    std::wstring text;
    std::wstring escaped;      // line breaks escaped too
    std::wstring keepingLines; // line breaks and tabs kept
};

TEST(EscapeControls, ShowsControlCharactersAsHexEscapes)
{
    const std::vector<EscapeCase> cases = {
        {L"plain text", L"plain text", L"plain text"},
        {L"", L"", L""},
        {L"\x1b[2J\x1b]0;title\x07", L"\\x1b[2J\\x1b]0;title\\x07", L"\\x1b[2J\\x1b]0;title\\x07"},
        {std::wstring(L"a\0b", 3), L"a\\x00b", L"a\\x00b"},
        {L"\v\f\b\r", L"\\x0b\\x0c\\x08\\x0d", L"\\x0b\\x0c\\x08\\x0d"},
        {L"one\ntwo\tthree", L"one\\x0atwo\\x09three", L"one\ntwo\tthree"},
        {L"\x7f\x80\x9b\x9f", L"\\x7f\\x80\\x9b\\x9f", L"\\x7f\\x80\\x9b\\x9f"},
        // Printable text outside ASCII stays as it is.
        {L"\xa0\u0416\U0001F600\\", L"\xa0\u0416\U0001F600\\", L"\xa0\u0416\U0001F600\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::escapeControls(c.text), c.escaped) << testing::PrintToString(c.text);
        EXPECT_EQ(host::escapeControls(c.text, true), c.keepingLines) << testing::PrintToString(c.text);
    }
}

TEST(QuoteText, CutsAfterTheLimitAndEscapes)
{
    EXPECT_EQ(host::kQuoteLimit, 200u);
    EXPECT_EQ(host::quoteText(std::wstring(200, L'x')), std::wstring(200, L'x'));
    EXPECT_EQ(host::quoteText(std::wstring(201, L'x')), std::wstring(200, L'x') + L"...");
    EXPECT_EQ(host::quoteText(std::wstring(10000000, L'y')), std::wstring(200, L'y') + L"...");
    // The limit counts the text's characters, not the escapes they become.
    EXPECT_EQ(host::quoteText(std::wstring(300, L'\x1b')), [] {
        std::wstring s;
        for (int i = 0; i < 200; ++i) s += L"\\x1b";
        return s + L"...";
    }());
    EXPECT_EQ(host::quoteText(L"a\nb", 2), L"a\\x0a...");
}

// A refused script line is quoted safely: escaped, and at most 200 characters of it.
TEST_F(EditorTest, RefusedAnswerQuotesTheLineSafely)
{
    const std::wstring line = L"\x1b[31m" + std::wstring(1000, L'z');
    editor().pushInput(line);
    editor().initGet(0, L"Yes No");
    std::wstring answer;
    EXPECT_EQ(editor().getKword(L"\nGo on?\x1b[0m [Yes/No]: ", answer), host::kRtCancel);
    const auto error = editor().inputError();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, L"line 1: \"\\x1b[31m" + std::wstring(195, L'z') +
                          L"...\" is not accepted at the prompt \"Go on?\\x1b[0m [Yes/No]:\"");
}

TEST_F(EditorTest, CmdechoStartsAtOneAndUnknownVariablesFail)
{
    // -7 shows whether getVar wrote something: it is replaced by the real value, and after an
    // unknown name it has to be still there.
    std::int16_t value = -7;
    ASSERT_EQ(editor().getVar(L"CMDECHO", value), host::kRtNorm);
    EXPECT_EQ(value, 1);
    // Variable names are matched without regard to case, here and in the CmdEcho query after it.
    EXPECT_EQ(editor().setVar(L"cmdecho", 0), host::kRtNorm);
    ASSERT_EQ(editor().getVar(L"CmdEcho", value), host::kRtNorm);
    EXPECT_EQ(value, 0);
    value = -7;
    EXPECT_EQ(editor().getVar(L"NOSUCHVAR", value), host::kRtError);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(editor().setVar(L"NOSUCHVAR", 1), host::kRtError);
    editor().reset();
    ASSERT_EQ(editor().getVar(L"CMDECHO", value), host::kRtNorm);
    EXPECT_EQ(value, 1);
}

TEST_F(EditorTest, FunctionHelpIsRecordedAndReplaced)
{
    EXPECT_EQ(editor().setFunctionHelp(L"C:KSVR", L"/m/Kestrava-EN.chm", L"help_index", 0), host::kRtNorm);
    editor().setFunctionHelp(L"C:KESTRAVA", L"/m/Kestrava-EN.chm", L"help_index", 0);
    // c:ksvr differs from the first name in case only, so it replaces that entry in place: two
    // entries remain, with the new help file at index 0.
    editor().setFunctionHelp(L"c:ksvr", L"/m/Kestrava-RU.chm", L"help_index", 0);
    const auto help = editor().functionHelp();
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].helpFile, L"/m/Kestrava-RU.chm");
    EXPECT_EQ(help[1].function, L"C:KESTRAVA");
    EXPECT_EQ(help[1].topic, L"help_index");
}

TEST_F(EditorTest, MainWindowAndKeywordCallbackAreKept)
{
    // The test needs only some address to hand over and compare, so a local int does for the
    // window.
    int window = 0;
    EXPECT_EQ(editor().mainWindow(), nullptr);
    editor().setMainWindow(&window);
    EXPECT_EQ(editor().mainWindow(), &window);
    EXPECT_EQ(editor().keywordCallback(), nullptr);
    // A lambda without captures converts to a plain function pointer, which can be compared
    // afterwards.
    host::KeywordCallback cb = [](const wchar_t*) -> host::ResultBuffer* { return nullptr; };
    editor().setKeywordCallback(cb);
    EXPECT_EQ(editor().keywordCallback(), cb);
}

// --- selection sets ----------------------------------------------------------

class SelectionTest : public EditorTest {
protected:
    // The base set-up resets the editor first, so that the source set here stays. ALL then selects
    // these four objects, as the source returns ids when it is asked. The keyword list and the
    // stop flag are static and outlive a test, so they are cleared by hand.
    void SetUp() override
    {
        EditorTest::SetUp();
        // Real objects of a live database, so entity names convert back to ids.
        ids = {db.blockTableId(), db.layerTableId(), db.modelSpaceId(), db.paperSpaceId()};
        editor().setModelSpaceSource([this] { return ids; });
        s_keywords.clear();
        s_stop = false;
    }
    void TearDown() override
    {
        // Besides the reset, the callback is taken out explicitly, so that recordKeyword does not
        // run in a later test.
        EditorTest::TearDown();
        editor().setKeywordCallback(nullptr);
    }

    // Static, because a plain function pointer carries no object; for the same reason it records
    // into static members. The printed mark shows where in the output it ran. Null lets the prompt
    // ask again. With s_stop set it returns the address of token, which is no real ResultBuffer
    // and serves only as a non-null answer.
    static host::ResultBuffer* recordKeyword(const wchar_t* keyword)
    {
        s_keywords.push_back(keyword);
        editor().print(L"\n[callback " + std::wstring(keyword) + L"]");
        static int token;
        return s_stop ? reinterpret_cast<host::ResultBuffer*>(&token) : nullptr;
    }

    // The :K part of the mode lets keywords reach the callback; KeywordsNeedTheCallbackMode leaves
    // it out to show the difference.
    int selectWithKeywords(host::SelectionSetName& set)
    {
        const host::SelectionPrompts prompts{L"Select objects or [SEttings/ABout]:", L""};
        return editor().ssGet(L"_:$:K", &prompts, L"SEttings ABout _ SEttings ABout", set);
    }

    // Reads a set as a command would: the length first, then each name by index from 0, converted
    // back to an id. length starts at -1, so if ssLength fails without writing it, the loop does
    // not run and the result is empty.
    std::vector<host::ObjectId> namesToIds(const host::SelectionSetName& set)
    {
        std::vector<host::ObjectId> out;
        std::int32_t length = -1;
        EXPECT_EQ(editor().ssLength(set, length), host::kRtNorm);
        for (std::int32_t i = 0; i < length; ++i) {
            host::EntityName name{};
            EXPECT_EQ(editor().ssName(set, i, name), host::kRtNorm);
            host::ObjectId id;
            EXPECT_EQ(host::getObjectId(id, name), host::eOk);
            out.push_back(id);
        }
        return out;
    }

    host::Database db;
    std::vector<host::ObjectId> ids;
    static inline std::vector<std::wstring> s_keywords;
    static inline bool s_stop = false;
};

TEST_F(SelectionTest, ImpliedSelectionTakesThePickFirstSet)
{
    host::SelectionSetName set{};
    // The failed call opens no set, so the caller has nothing to free.
    EXPECT_EQ(editor().ssGet(L"_I", nullptr, L"", set), host::kRtError); // no pick-first set
    EXPECT_EQ(editor().openSetCount(), 0u);

    editor().setPickFirst({ids[2], ids[0]});
    ASSERT_EQ(editor().ssGet(L"_I", nullptr, L"", set), host::kRtNorm);
    // The order of picking is kept: ids[2] comes before ids[0].
    EXPECT_EQ(namesToIds(set), (std::vector<host::ObjectId>{ids[2], ids[0]}));
    // Outside a command taking the set leaves it in place.
    EXPECT_EQ(editor().pickFirst().size(), 2u);
    EXPECT_EQ(editor().ssFree(set), host::kRtNorm);
    EXPECT_EQ(editor().openSetCount(), 0u);
}

TEST_F(SelectionTest, KeywordCallbackRunsAndThePromptAsksAgain)
{
    editor().setKeywordCallback(recordKeyword);
    // Two keywords, then ALL, then Enter to finish. Each line is read at a prompt of its own,
    // hence the four prompts counted below. The "4 found" are the four objects of the fixture.
    feed({L"settings", L"ab", L"ALL", L""});
    host::SelectionSetName set{};
    ASSERT_EQ(selectWithKeywords(set), host::kRtNorm);
    EXPECT_EQ(s_keywords, (std::vector<std::wstring>{L"SEttings", L"ABout"}));
    EXPECT_EQ(namesToIds(set), ids);
    const std::wstring out = editor().output();
    EXPECT_EQ(count(out, L"\nSelect objects or [SEttings/ABout]:"), 4u) << testing::PrintToString(out);
    // Fixes the order: the callback's text, then the prompt again on a new line, then the next
    // answer as typed.
    EXPECT_NE(out.find(L"[callback SEttings]\nSelect objects or [SEttings/ABout]:ab\n[callback ABout]"), std::wstring::npos)
        << testing::PrintToString(out);
    EXPECT_NE(out.find(L"\n4 found"), std::wstring::npos);
    editor().ssFree(set);
}

// A Russian host shows Russian local keywords; the callback still gets the global ones.
TEST_F(SelectionTest, RussianLocalKeywordsReachTheCallbackAsGlobalOnes)
{
    editor().setKeywordCallback(recordKeyword);
    // на is just the capitals of the first local name, ОПРО is a longer prefix of the second, and
    // _se turns to the global names. So the callback hears SEttings, ABout and SEttings again.
    feed({L"\u043D\u0430", L"\u041E\u041F\u0420\u041E", L"_se", L"ALL", L""}); // на, ОПРО, _se
    const host::SelectionPrompts prompts{L"\u0412\u044B\u0431\u0435\u0440\u0438\u0442\u0435 [\u041D\u0410\u0441\u0442\u0440\u043E\u0439\u043A\u0438/\u041E\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0435]:", L""};
    host::SelectionSetName set{};
    ASSERT_EQ(editor().ssGet(L"_:$:K", &prompts,
                             L"\u041D\u0410\u0441\u0442\u0440\u043E\u0439\u043A\u0438 \u041E\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0435 _ SEttings ABout",
                             set),
              host::kRtNorm);
    EXPECT_EQ(s_keywords, (std::vector<std::wstring>{L"SEttings", L"ABout", L"SEttings"}));
    EXPECT_EQ(namesToIds(set), ids);
    editor().ssFree(set);
}

TEST_F(SelectionTest, AllTwiceSelectsEveryEntityOnce)
{
    // Both spellings mean the same, and the second one adds nothing, as an object enters the set
    // only once. With null prompts the editor shows its own "Select objects: ".
    feed({L"all", L"_ALL", L""});
    host::SelectionSetName set{};
    ASSERT_EQ(editor().ssGet(L"", nullptr, L"", set), host::kRtNorm);
    EXPECT_EQ(namesToIds(set), ids);
    EXPECT_NE(editor().output().find(L"\nSelect objects: "), std::wstring::npos);
    editor().ssFree(set);
}

struct EndCase {
    std::vector<const wchar_t*> input;
    int status;
    bool refused;
};

class SelectionEnd : public SelectionTest, public testing::WithParamInterface<EndCase> {};

// set is not freed here, so an open count of 0 shows that the editor itself dropped what had been
// selected and the caller owes it nothing after a failure.
TEST_P(SelectionEnd, LeavesNoSetBehind)
{
    editor().setKeywordCallback(recordKeyword);
    for (auto* l : GetParam().input) editor().pushInput(l);
    host::SelectionSetName set{};
    EXPECT_EQ(selectWithKeywords(set), GetParam().status);
    EXPECT_EQ(editor().openSetCount(), 0u);
    EXPECT_EQ(editor().inputError().has_value(), GetParam().refused);
}

// Enter with an empty selection is kRtError, while Esc and the end of the script are kRtCancel,
// also when ALL had already found four objects. An answer that is neither ALL nor a keyword
// cancels too, but leaves an input error.
INSTANTIATE_TEST_SUITE_P(Editor, SelectionEnd, testing::Values(
    EndCase{{L""}, host::kRtError, false},                 // Enter with nothing selected
    EndCase{{L"SE", L""}, host::kRtError, false},          // a keyword selects nothing
    EndCase{{L"ALL", L"^C"}, host::kRtCancel, false},      // Esc drops what was selected
    EndCase{{L"ALL"}, host::kRtCancel, false},             // the script ends at the prompt
    EndCase{{L"window"}, host::kRtCancel, true},           // not an answer this prompt takes
    EndCase{{L"s"}, host::kRtCancel, true}));              // too short for "SEttings"

TEST_F(EditorTest, AllTakesTheWorkingDrawingsModelSpaceWithoutErasedEntities)
{
    // No model space source is set here, so ALL has to look in the working database.
    host::Database db;
    std::vector<host::ObjectId> lines;
    {
        // The scope ends before a line is opened again and before the selection, so the block
        // record is no longer open for write by then.
        host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForWrite);
        ASSERT_TRUE(space);
        for (int i = 0; i < 3; ++i) {
            host::ObjectId id;
            auto* line = new host::Line(ge::Point3d(i, 0, 0), ge::Point3d(i, 1, 0));
            ASSERT_EQ(space->appendEntity(line, id), host::eOk);
            line->close(); // appended entities are left open for write
            lines.push_back(id);
        }
    }
    {
        host::ObjectPtr<host::Line> middle(lines[1], host::OpenMode::kForWrite);
        ASSERT_TRUE(middle);
        ASSERT_EQ(middle->erase(), host::eOk);
    }
    host::setWorkingDatabase(&db);
    feed({L"ALL", L""});
    host::SelectionSetName set{};
    const host::SelectionPrompts prompts{L"Pick:", L""};
    ASSERT_EQ(editor().ssGet(L"_:$", &prompts, L"", set), host::kRtNorm);
    // db is local to this test, so the global pointer is taken back before the database goes away.
    host::setWorkingDatabase(nullptr);
    // Of three lines the middle one is erased, which leaves the first and the last in their order.
    EXPECT_EQ(editor().setContents(set), (std::vector<host::ObjectId>{lines[0], lines[2]}));
    EXPECT_NE(editor().output().find(L"\n2 found"), std::wstring::npos);
    editor().ssFree(set);
}

TEST_F(SelectionTest, CallbackAnsweringSomethingEndsTheSelection)
{
    editor().setKeywordCallback(recordKeyword);
    // The callback now answers with a non-null pointer, which ends the prompt with kRtKeyword.
    // What ALL had selected is dropped with the set, and the last, empty line stays unread.
    s_stop = true;
    feed({L"ALL", L"ab", L""});
    host::SelectionSetName set{};
    EXPECT_EQ(selectWithKeywords(set), host::kRtKeyword);
    EXPECT_EQ(editor().openSetCount(), 0u);
    EXPECT_TRUE(editor().hasPendingInput());
}

TEST_F(SelectionTest, KeywordsNeedTheCallbackMode)
{
    editor().setKeywordCallback(recordKeyword);
    feed({L"SE"});
    const host::SelectionPrompts prompts{L"Pick:", L""};
    host::SelectionSetName set{};
    // Without :K in the mode, SE is refused although it fits SEttings in the list.
    EXPECT_EQ(editor().ssGet(L"_:$", &prompts, L"SEttings ABout", set), host::kRtCancel);
    EXPECT_TRUE(s_keywords.empty());
    EXPECT_TRUE(editor().inputError());
}

TEST_F(SelectionTest, BadModesAreErrors)
{
    host::SelectionSetName set{};
    // These calls fail before a prompt is shown. The first has a mode that is accepted elsewhere
    // but no prompts to go with it; the last has both, but its keyword list sets two local names
    // against one global name.
    EXPECT_EQ(editor().ssGet(L"_:$:K", nullptr, L"", set), host::kRtError); // prompts missing
    EXPECT_EQ(editor().ssGet(L"_X", nullptr, L"", set), host::kRtError);
    EXPECT_EQ(editor().ssGet(L"_:Q", nullptr, L"", set), host::kRtError);
    const host::SelectionPrompts prompts{L"Pick:", L""};
    EXPECT_EQ(editor().ssGet(L"_:$:K", &prompts, L"A B _ C", set), host::kRtError);
    EXPECT_EQ(editor().output(), L""); // no prompt was shown
}

TEST_F(SelectionTest, UnknownSetsAndIndexesAreErrors)
{
    editor().setPickFirst({ids[0]});
    host::SelectionSetName set{};
    ASSERT_EQ(editor().ssGet(L"I", nullptr, L"", set), host::kRtNorm);
    host::EntityName name{};
    // The set holds one object, so 0 is its only index: 1 is just past the end and -1 lies before
    // the start.
    EXPECT_EQ(editor().ssName(set, 1, name), host::kRtError);
    EXPECT_EQ(editor().ssName(set, -1, name), host::kRtError);
    std::int32_t length = -1;
    // A name that ssGet has not filled belongs to no set. The failed query leaves length at -1.
    const host::SelectionSetName never{};
    EXPECT_EQ(editor().ssLength(never, length), host::kRtError);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(editor().ssFree(set), host::kRtNorm);
    // A name is dead once its set is freed: freeing it again, asking for its length and reading a
    // member are errors.
    EXPECT_EQ(editor().ssFree(set), host::kRtError);
    EXPECT_EQ(editor().ssLength(set, length), host::kRtError);
    EXPECT_EQ(editor().ssName(set, 0, name), host::kRtError);
}

TEST_F(SelectionTest, SetFirstReplacesAndClearsThePickFirstSet)
{
    editor().setPickFirst({ids[0], ids[1], ids[2]});
    host::SelectionSetName set{};
    ASSERT_EQ(editor().ssGet(L"_I", nullptr, L"", set), host::kRtNorm);
    // The open set is independent of the pick-first set: changing that to ids[3] leaves its three
    // objects alone, and ssSetFirst can put them back.
    editor().setPickFirst({ids[3]});
    EXPECT_EQ(editor().ssSetFirst(&set, nullptr), host::kRtNorm);
    EXPECT_EQ(editor().pickFirst(), (std::vector<host::ObjectId>{ids[0], ids[1], ids[2]}));
    // An unknown set is refused and the pick-first set keeps its three objects, while a null
    // pointer clears it.
    const host::SelectionSetName unknown{999, 999};
    EXPECT_EQ(editor().ssSetFirst(&unknown, nullptr), host::kRtError);
    EXPECT_EQ(editor().pickFirst().size(), 3u);
    EXPECT_EQ(editor().ssSetFirst(nullptr, nullptr), host::kRtNorm);
    EXPECT_TRUE(editor().pickFirst().empty());
    // The set itself stays open until it is freed.
    std::int32_t length = 0;
    EXPECT_EQ(editor().ssLength(set, length), host::kRtNorm);
    EXPECT_EQ(length, 3);
    editor().ssFree(set);
}

TEST_F(SelectionTest, WorkersReadSetsAndPrintWhileTheCommandThreadSelects)
{
    // The pipeline's workers read and free sets and print from their own threads.
    editor().setPickFirst(ids);
    // The workers only count their failures here, and the checks run once in the test's own thread
    // after the join.
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int k = 0; k < 50; ++k) {
                host::SelectionSetName set{};
                // Each round opens a set of its own from the shared pick-first set, so freeing it
                // must not disturb the sets of the other threads.
                if (editor().ssGet(L"_I", nullptr, L"", set) != host::kRtNorm) { ++failures; continue; }
                std::int32_t length = 0;
                if (editor().ssLength(set, length) != host::kRtNorm || length != 4) ++failures;
                host::EntityName name{};
                if (editor().ssName(set, 3, name) != host::kRtNorm) ++failures;
                if (editor().ssFree(set) != host::kRtNorm) ++failures;
                editor().printf(L"<%d>", t);
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(editor().openSetCount(), 0u);
    // t is a single digit, so a print adds 3 characters, and 4 threads with 50 rounds each give
    // 600. A lost or repeated print would change the size; the order in which the threads print is
    // left open.
    EXPECT_EQ(editor().output().size(), 4u * 50u * 3u);
}

} // namespace
