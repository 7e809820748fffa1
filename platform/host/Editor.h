#pragma once
// The host's editor: the command line (prompts, keywords, output), selection
// sets with the pick-first set, system variables, function help and the main
// window handle. One process-wide editor, reached through host::editor().
//
// Answers to prompts come from an input queue: the host program fills it from
// its script, tests fill it directly. An empty line is Enter, a line "^C" is
// Esc, and the end of the input at an open prompt is Esc. An answer that the
// open prompt does not accept cancels that prompt (and every later prompt,
// without reading more input) and is reported through inputError(), so that a
// script with a wrong line stops instead of feeding its remaining lines to the
// wrong prompts.
//
// Threads: every call may come from any thread (the pipeline's workers read and
// free selection sets, print, and read variables). Prompts and selection prompts
// are meant for the command thread; the keyword callback and the output listener
// are called without the editor's lock held, so they may use the editor again.
#include "host/EntityName.h"
#include "host/ObjectId.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Result codes of prompts, selections and variable access.
constexpr int kRtNorm = 5100;     // answered
constexpr int kRtNone = 5000;     // Enter alone at a keyword prompt
constexpr int kRtError = -5001;   // unknown set or variable, bad mode, nothing selected, no pick-first set
constexpr int kRtCancel = -5002;  // Esc, end of input, or an answer the prompt refused
constexpr int kRtKeyword = -5005; // the keyword callback ended a selection prompt

// Flags of initGet.
constexpr int kInitNoNull = 1;      // Enter alone is refused
constexpr int kInitArbitrary = 128; // any text is accepted as it is

// A selection-set name: two 64-bit integers like an entity name (EntityName.h).
// {0, 0} names no set.
using SelectionSetName = std::array<std::int64_t, 2>;

// Opaque result of a keyword callback; null means "go on with the same prompt".
struct ResultBuffer;
using KeywordCallback = ResultBuffer* (*)(const wchar_t* globalKeyword);

// The prompt pair of a selection with custom prompts ("$" mode).
struct SelectionPrompts {
    std::wstring add;
    std::wstring remove;
};

struct FunctionHelp {
    std::wstring function;
    std::wstring helpFile;
    std::wstring topic;
    int command = 0;
};

// Opaque handle of a window of the window layer.
using WindowHandle = void*;

class Editor {
public:
    Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Back to the state of a freshly started host: no input, no output, no sets,
    // no pick-first set, no callback, CMDECHO 1, no help, no main window.
    void reset();

    // --- input -------------------------------------------------------------
    void pushInput(std::wstring line);
    // Asked for more lines once the queue is empty; nullopt ends the input.
    void setInputSource(std::function<std::optional<std::wstring>()> source);
    // Next answer line (a trailing "\r" dropped), or nullopt at the end of the input.
    // Also used by other answerers of the host program (file dialogs).
    std::optional<std::wstring> nextInput();
    bool hasPendingInput() const;
    // Number of lines taken by nextInput() since the last reset.
    std::size_t inputLinesRead() const;
    // The message of the first refused answer since the last clearInputError().
    std::optional<std::wstring> inputError() const;
    void clearInputError();

    // --- command-line output ----------------------------------------------
    // Only the newest kOutputTail characters of the output are kept, so that a
    // long script does not make the editor grow; the listener sees everything.
    static constexpr std::size_t kOutputTail = std::size_t{1} << 16;
    void print(std::wstring_view text);
    // printf-style; "%s" and "%c" take wide strings and characters, as on the host.
    void printf(const wchar_t* format, ...);
    // The newest kOutputTail characters (or fewer) printed since the last reset or takeOutput.
    std::wstring output() const;
    std::wstring takeOutput();
    // Receives every printed text as it is printed, in order (the host program writes it
    // to stdout). It may use the editor, printing included.
    void setOutputListener(std::function<void(std::wstring_view)> listener);

    // --- selection sets ---------------------------------------------------
    // Modes: "_I" (or "I") gives a set with the pick-first set, kRtError when there
    // is none. "_:$:K" and its parts (":$" custom prompts, ":K" keyword callback; the
    // leading "_" is optional; "" or "_" is a plain prompt) ask for objects: an
    // answer "ALL" adds every entity of model space, a keyword of `keywords` (with
    // ":K") calls the keyword callback with its global name and asks again, Enter
    // ends the selection: kRtNorm with a new set, or kRtError when nothing was
    // selected. Esc gives kRtCancel and no set. Other modes answer kRtError.
    int ssGet(std::wstring_view mode, const SelectionPrompts* prompts, std::wstring_view keywords, SelectionSetName& set);
    // kRtError for a name that is not an open set.
    int ssLength(const SelectionSetName& set, std::int32_t& length) const;
    // The entity name at `index` (getObjectId turns it into an id); kRtError for an
    // unknown set or an index outside 0 .. length-1.
    int ssName(const SelectionSetName& set, std::int32_t index, EntityName& entity) const;
    int ssFree(const SelectionSetName& set);
    // The pick-first set becomes the contents of `pickSet`; both null clears it.
    // kRtError when `pickSet` is not an open set (the pick-first set is kept).
    int ssSetFirst(const SelectionSetName* pickSet, const SelectionSetName* gripSet);
    void setPickFirst(std::vector<ObjectId> ids);
    std::vector<ObjectId> pickFirst() const;
    std::size_t openSetCount() const;
    std::vector<ObjectId> setContents(const SelectionSetName& set) const;

    KeywordCallback keywordCallback() const;
    void setKeywordCallback(KeywordCallback callback);

    // Where "ALL" takes model space's entities from; by default (or after a null
    // source) the model space of the working database, erased entities left out.
    void setModelSpaceSource(std::function<std::vector<ObjectId>()> source);

    // Flags of the command that runs (set by the command stack; -1 outside commands).
    // "_I" clears the pick-first set it takes inside a command that uses the
    // pick-first set (2) without the redraw flag (4).
    void setActiveCommandFlags(int flags);
    int activeCommandFlags() const;

    // --- prompts ----------------------------------------------------------
    // Keywords and flags for the next getKword or getFullString (used once).
    // kRtError (and nothing set) for a malformed keyword list.
    int initGet(int flags, std::wstring_view keywords);
    // kRtNorm with the global keyword (or, with kInitArbitrary, the text as typed),
    // kRtNone for Enter, kRtCancel for Esc, end of input or a refused answer.
    int getKword(std::wstring_view prompt, std::wstring& answer);
    // kRtNorm with a string to be released with releaseString (Enter gives an empty
    // string), kRtCancel for Esc or end of input (`answer` stays null). One answer is
    // one line: with blanks allowed it is the line exactly as typed (leading and
    // trailing blanks kept, only a line end's "\r" dropped); without, the line with
    // the blanks around it dropped.
    int getFullString(bool blanksAllowed, std::wstring_view prompt, wchar_t*& answer);
    static void releaseString(wchar_t*& text);

    // --- system variables -------------------------------------------------
    // kRtError for an unknown variable. Names compare without regard to case.
    int getVar(std::wstring_view name, std::int16_t& value) const;
    int setVar(std::wstring_view name, std::int16_t value);

    // --- help and window --------------------------------------------------
    int setFunctionHelp(std::wstring_view function, std::wstring_view helpFile, std::wstring_view topic, int command);
    std::vector<FunctionHelp> functionHelp() const;
    WindowHandle mainWindow() const;
    void setMainWindow(WindowHandle window);

private:
    struct Pending {
        int flags = 0;
        std::wstring keywords;
    };
    enum class Answer { Line, Enter, Cancel };
    // Prints the prompt and reads one answer (`line` trimmed, `typed` as typed);
    // Cancel for Esc, end of input or a pending error.
    Answer ask(std::wstring_view prompt, std::wstring& line, std::wstring* typed = nullptr);
    void refuse(std::wstring_view prompt, std::wstring_view line);
    SelectionSetName addSet(std::vector<ObjectId> ids);
    void emit(std::wstring_view text);

    mutable std::mutex m_mutex;
    mutable std::recursive_mutex m_outputMutex;
    std::vector<std::wstring> m_queue;
    std::size_t m_queueHead = 0;
    std::function<std::optional<std::wstring>()> m_source;
    std::size_t m_linesRead = 0;
    std::optional<std::wstring> m_inputError;
    std::wstring m_output;
    std::function<void(std::wstring_view)> m_listener;
    std::map<std::int64_t, std::vector<ObjectId>> m_sets;
    std::int64_t m_nextSet = 1;
    std::vector<ObjectId> m_pickFirst;
    KeywordCallback m_callback = nullptr;
    std::function<std::vector<ObjectId>()> m_modelSpace;
    int m_commandFlags = -1;
    std::optional<Pending> m_pending;
    std::map<std::wstring, std::int16_t> m_vars;
    std::vector<FunctionHelp> m_help;
    WindowHandle m_mainWindow = nullptr;
};

Editor& editor();

// Outside text (a script line, a name read from a drawing) in a form that is
// safe to show on a terminal: each control character (U+0000 to U+001F,
// U+007F to U+009F) becomes "\xHH", so no escape sequence of a terminal is
// ever sent raw. With keepLineBreaks, "\n" and "\t" stay as they are.
std::wstring escapeControls(std::wstring_view text, bool keepLineBreaks = false);

// An excerpt of outside text for a one-line message: its first `limit`
// characters, with "..." after a cut, escaped as above (line breaks too).
inline constexpr std::size_t kQuoteLimit = 200;
std::wstring quoteText(std::wstring_view text, std::size_t limit = kQuoteLimit);

} // namespace host
