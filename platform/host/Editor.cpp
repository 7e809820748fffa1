#include "host/Editor.h"

#include "host/EditorKeywords.h"
#include "host/Names.h"
#include "host/Database.h"
#include "host/SymbolTables.h"

#include <cstdarg>
#include <cwchar>
#include <set>

namespace host {

namespace {

// Second half of every selection-set name; entity names carry a database address there.
constexpr std::int64_t kSetTag = 0x5353;

// The result views the caller's characters and is valid only as long as they are. Text made of
// blanks alone gives an empty view, which ask treats as Enter.
std::wstring_view trim(std::wstring_view s)
{
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Every key of m_vars is built here, so storing and looking up follow one spelling rule and blanks
// around a name do not matter.
std::wstring varKey(std::wstring_view name)
{
    return foldName(trim(name));
}

// Every entity of the working database's model space, erased ones left out.
std::vector<ObjectId> workingModelSpace()
{
    Database* db = workingDatabase();
    // Without a working database, or when its model space cannot be opened, ALL finds nothing
    // instead of failing.
    if (!db) return {};
    ObjectPtr<BlockTableRecord> space(db->modelSpaceId(), OpenMode::kForRead);
    if (space.openStatus() != eOk) return {};
    return space->entityIds(true);
}

// A name made by addSet is never null: its serial starts at 1 and its second half is kSetTag.
bool isNullName(const SelectionSetName& name)
{
    return name[0] == 0 && name[1] == 0;
}

// The host's "%s" takes a wide string; the C library's wide printf wants "%ls".
std::wstring hostFormatToC(const wchar_t* format)
{
    // "%-5s" becomes "%-5ls" and "%c" becomes "%lc", while "%hs" and "%ls" keep the size they
    // already name.
    std::wstring out;
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        // Both signs are copied together; otherwise the second one in "%%s" would be taken for the
        // start of a conversion.
        if (p[1] == L'%') { out += *++p; continue; }
        bool sized = false;
        // p[1] is tested first because wcschr also finds the terminating zero, which would carry
        // the loop past the end of the format.
        while (p[1] && std::wcschr(L"-+ #0123456789.*hlLqjzt", p[1])) {
            if (p[1] == L'h' || p[1] == L'l') sized = true;
            out += *++p;
        }
        if ((p[1] == L's' || p[1] == L'c') && !sized) out += L'l';
    }
    return out;
}

// The buffer grows from 256 to 1024, 4096 and so on up to 4194304 characters. If the last attempt
// fails too, the result is empty.
std::wstring formatV(const wchar_t* format, va_list args)
{
    const std::wstring cformat = hostFormatToC(format);
    std::vector<wchar_t> buffer(256);
    // vswprintf reports a short buffer only as failure, so grow until it fits (or a cap).
    while (buffer.size() <= (1u << 22)) {
        va_list copy;
        // vswprintf uses up the list it is given, so each attempt needs its own copy. The caller
        // still owns args and ends it.
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), cformat.c_str(), copy);
        va_end(copy);
        if (n >= 0) return std::wstring(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 4);
    }
    return std::wstring();
}

} // namespace

Editor::Editor()
{
    reset();
}

void Editor::reset()
{
    {
        // This lock ends before the output lock is taken. A listener runs under the output lock
        // and may call a method that needs m_mutex, so waiting for output while holding m_mutex
        // could deadlock.
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_queueHead = 0;
        m_source = nullptr;
        m_linesRead = 0;
        m_inputError.reset();
        m_sets.clear();
        m_nextSet = 1;
        m_pickFirst.clear();
        m_callback = nullptr;
        m_modelSpace = nullptr;
        // A negative value stands for no flags. ssGet checks the sign before the bits, since -1
        // has every bit set.
        m_commandFlags = -1;
        m_pending.reset();
        m_vars.clear();
        // This fixes which variables exist: setVar changes entries but never adds one, so other
        // names give kRtError.
        m_vars[varKey(L"CMDECHO")] = 1;
        m_help.clear();
        m_mainWindow = nullptr;
    }
    std::lock_guard out(m_outputMutex);
    m_output.clear();
    m_listener = nullptr;
}

// --- input -------------------------------------------------------------------

void Editor::pushInput(std::wstring line)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(line));
}

// The source is asked only when the queue is empty. An empty optional from it means that no line
// is left, which ask turns into Cancel.
void Editor::setInputSource(std::function<std::optional<std::wstring>()> source)
{
    std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

std::optional<std::wstring> Editor::nextInput()
{
    std::unique_lock lock(m_mutex);
    std::optional<std::wstring> line;
    if (m_queueHead < m_queue.size()) {
        // Moving an index avoids shifting the remaining lines. The storage is emptied once the
        // last line has been taken.
        line = std::move(m_queue[m_queueHead++]);
        if (m_queueHead == m_queue.size()) {
            m_queue.clear();
            m_queueHead = 0;
        }
    } else if (m_source) {
        // The source runs from a copy and without the lock, so it may push input or even replace
        // itself without deadlock.
        auto source = m_source;
        lock.unlock();
        line = source();
        lock.lock();
    }
    if (!line) return std::nullopt;
    ++m_linesRead;
    if (!line->empty() && line->back() == L'\r') line->pop_back();
    return line;
}

// Looks at the queue alone; lines a source could still supply do not count.
bool Editor::hasPendingInput() const
{
    std::lock_guard lock(m_mutex);
    return m_queueHead < m_queue.size();
}

std::size_t Editor::inputLinesRead() const
{
    std::lock_guard lock(m_mutex);
    return m_linesRead;
}

std::optional<std::wstring> Editor::inputError() const
{
    std::lock_guard lock(m_mutex);
    return m_inputError;
}

// While the error stands, ask cancels without reading a line, so this must come before further
// prompts can be answered. The line count goes on.
void Editor::clearInputError()
{
    std::lock_guard lock(m_mutex);
    m_inputError.reset();
}

// line receives the answer without outer blanks, typed the same answer with them. Cancel covers a
// standing error, the end of input and the two characters ^C; in the first two cases both strings
// stay unchanged.
Editor::Answer Editor::ask(std::wstring_view prompt, std::wstring& line, std::wstring* typed)
{
    print(prompt);
    {
        // After a refused answer every prompt of the command gives up at once,
        // so the remaining script lines are not fed to the wrong prompts.
        std::lock_guard lock(m_mutex);
        if (m_inputError) return Answer::Cancel;
    }
    auto next = nextInput();
    if (!next) return Answer::Cancel;
    print(*next);
    line = std::wstring(trim(*next));
    if (typed) *typed = *next;
    if (line == L"^C") return Answer::Cancel;
    return line.empty() ? Answer::Enter : Answer::Line;
}

void Editor::refuse(std::wstring_view prompt, std::wstring_view line)
{
    std::lock_guard lock(m_mutex);
    if (m_inputError) return;
    std::wstring message = L"line ";
    message += std::to_wstring(m_linesRead);
    message += L": \"";
    message += quoteText(line);
    message += L"\" is not accepted at the prompt \"";
    // The error is reported as one line, so a prompt's own line breaks become blanks.
    std::wstring shown(trim(prompt));
    for (wchar_t& c : shown)
        if (c == L'\n' || c == L'\r') c = L' ';
    message += escapeControls(shown);
    message += L"\"";
    m_inputError = std::move(message);
}

// --- output ------------------------------------------------------------------

void Editor::emit(std::wstring_view text)
{
    // One lock for buffer and listener keeps the order of texts from several threads;
    // it is recursive, so a listener may print in turn.
    std::lock_guard lock(m_outputMutex);
    if (text.size() >= kOutputTail) {
        m_output.assign(text.substr(text.size() - kOutputTail));
    } else {
        m_output.append(text);
        // Trimmed in steps of kOutputTail, so each character is moved about once.
        if (m_output.size() >= 2 * kOutputTail) m_output.erase(0, m_output.size() - kOutputTail);
    }
    if (m_listener) m_listener(text);
}

// Empty text stops here, so it never reaches the listener.
void Editor::print(std::wstring_view text)
{
    if (!text.empty()) emit(text);
}

void Editor::printf(const wchar_t* format, ...)
{
    if (!format) return;
    va_list args;
    va_start(args, format);
    const std::wstring text = formatV(format, args);
    va_end(args);
    print(text);
}

std::wstring Editor::output() const
{
    std::lock_guard lock(m_outputMutex);
    const std::size_t from = m_output.size() > kOutputTail ? m_output.size() - kOutputTail : 0;
    return m_output.substr(from);
}

std::wstring Editor::takeOutput()
{
    std::lock_guard lock(m_outputMutex);
    const std::size_t from = m_output.size() > kOutputTail ? m_output.size() - kOutputTail : 0;
    std::wstring out = m_output.substr(from);
    m_output.clear();
    m_output.shrink_to_fit();
    return out;
}

void Editor::setOutputListener(std::function<void(std::wstring_view)> listener)
{
    std::lock_guard lock(m_outputMutex);
    m_listener = std::move(listener);
}

// --- selection sets ----------------------------------------------------------

SelectionSetName Editor::addSet(std::vector<ObjectId> ids)
{
    std::lock_guard lock(m_mutex);
    // Serials only grow between resets, so the name of a freed set is not given to a later one.
    // The first name is {1, kSetTag}.
    const std::int64_t serial = m_nextSet++;
    m_sets.emplace(serial, std::move(ids));
    return SelectionSetName{serial, kSetTag};
}

int Editor::ssGet(std::wstring_view mode, const SelectionPrompts* prompts, std::wstring_view keywords, SelectionSetName& set)
{
    std::wstring_view m = mode;
    if (!m.empty() && m.front() == L'_') m.remove_prefix(1);

    if (namesEqual(m, L"I")) {
        std::vector<ObjectId> ids;
        {
            std::lock_guard lock(m_mutex);
            if (m_pickFirst.empty()) return kRtError;
            ids = m_pickFirst;
            // The selection is used up when bit 2 is set and bit 4 is not: flags of 2 or 3 clear
            // it, 6 keeps it.
            if (m_commandFlags >= 0 && (m_commandFlags & 2) && !(m_commandFlags & 4)) m_pickFirst.clear();
        }
        set = addSet(std::move(ids));
        return kRtNorm;
    }

    bool customPrompts = false;
    bool callbackMode = false;
    while (!m.empty()) {
        // Each option takes two characters, so ":$:K" shrinks to ":K" and then to nothing. A lone
        // colon is an error.
        if (m.front() != L':' || m.size() < 2) return kRtError;
        const wchar_t option = m[1];
        if (option == L'$') customPrompts = true;
        else if (option == L'K' || option == L'k') callbackMode = true;
        else return kRtError;
        m.remove_prefix(2);
    }
    if (customPrompts && !prompts) return kRtError;
    // Parsed even without the K option, so a malformed list fails before anything is prompted.
    std::optional<KeywordList> list = KeywordList::parse(keywords);
    if (!list) return kRtError;

    const std::wstring prompt = L"\n" + (customPrompts ? prompts->add : std::wstring(L"Select objects: "));
    std::vector<ObjectId> selected;
    // seen filters duplicates, while selected keeps the order in which the objects were first
    // found.
    std::set<ObjectId> seen;
    for (;;) {
        std::wstring line;
        const Answer answer = ask(prompt, line);
        if (answer == Answer::Cancel) return kRtCancel;
        if (answer == Answer::Enter) {
            // Enter with nothing selected creates no set, so there is no name for the caller to
            // free.
            if (selected.empty()) return kRtError;
            set = addSet(std::move(selected));
            return kRtNorm;
        }
        if (callbackMode) {
            if (auto global = list->match(line)) {
                KeywordCallback callback = keywordCallback();
                if (callback) {
                    // A non-null return ends the call and drops the objects gathered so far; null
                    // prompts again. With no callback installed, the line goes on to be tried as
                    // ALL.
                    if (callback(global->c_str()) != nullptr) return kRtKeyword;
                    continue;
                }
            }
        }
        std::wstring_view word = line;
        if (!word.empty() && word.front() == L'_') word.remove_prefix(1);
        if (namesEqual(word, L"ALL")) {
            std::function<std::vector<ObjectId>()> source;
            {
                std::lock_guard lock(m_mutex);
                // Copied under the lock and called outside it, so the source may use the editor
                // itself.
                source = m_modelSpace;
            }
            if (!source) source = workingModelSpace;
            std::size_t found = 0;
            for (const auto& id : source()) {
                // Duplicates count as found: a second ALL over 5 entities prints "5 found" again
                // but adds none.
                ++found;
                if (seen.insert(id).second) selected.push_back(id);
            }
            printf(L"\n%d found", static_cast<int>(found));
            continue;
        }
        refuse(prompt, line);
        return kRtCancel;
    }
}

int Editor::ssLength(const SelectionSetName& set, std::int32_t& length) const
{
    std::lock_guard lock(m_mutex);
    // The tag is checked first, so an entity name is not mistaken for a set whose serial happens
    // to equal its first half.
    if (set[1] != kSetTag) return kRtError;
    auto it = m_sets.find(set[0]);
    if (it == m_sets.end()) return kRtError;
    length = static_cast<std::int32_t>(it->second.size());
    return kRtNorm;
}

// index counts from 0, so a set of 3 accepts 0 to 2. The sign is tested before the cast, which
// would turn a negative index into a huge one.
int Editor::ssName(const SelectionSetName& set, std::int32_t index, EntityName& entity) const
{
    std::lock_guard lock(m_mutex);
    if (set[1] != kSetTag) return kRtError;
    auto it = m_sets.find(set[0]);
    if (it == m_sets.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.size()) return kRtError;
    return getEntityName(entity, it->second[static_cast<std::size_t>(index)]) == eOk ? kRtNorm : kRtError;
}

// Freeing a name twice gives kRtError the second time. The pick-first selection is a copy and
// outlives the set it came from.
int Editor::ssFree(const SelectionSetName& set)
{
    std::lock_guard lock(m_mutex);
    if (set[1] != kSetTag) return kRtError;
    return m_sets.erase(set[0]) ? kRtNorm : kRtError;
}

int Editor::ssSetFirst(const SelectionSetName* pickSet, const SelectionSetName* gripSet)
{
    (void)gripSet; // grips are not shown by this host
    std::lock_guard lock(m_mutex);
    // A null pointer and a name of two zeros both clear the selection; an unknown set leaves it as
    // it was.
    if (!pickSet || isNullName(*pickSet)) {
        m_pickFirst.clear();
        return kRtNorm;
    }
    if ((*pickSet)[1] != kSetTag) return kRtError;
    auto it = m_sets.find((*pickSet)[0]);
    if (it == m_sets.end()) return kRtError;
    m_pickFirst = it->second;
    return kRtNorm;
}

void Editor::setPickFirst(std::vector<ObjectId> ids)
{
    std::lock_guard lock(m_mutex);
    m_pickFirst = std::move(ids);
}

std::vector<ObjectId> Editor::pickFirst() const
{
    std::lock_guard lock(m_mutex);
    return m_pickFirst;
}

std::size_t Editor::openSetCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sets.size();
}

// An unknown name gives an empty list, the same as a set without members; ssLength tells the two
// apart.
std::vector<ObjectId> Editor::setContents(const SelectionSetName& set) const
{
    std::lock_guard lock(m_mutex);
    if (set[1] != kSetTag) return {};
    auto it = m_sets.find(set[0]);
    return it == m_sets.end() ? std::vector<ObjectId>() : it->second;
}

KeywordCallback Editor::keywordCallback() const
{
    std::lock_guard lock(m_mutex);
    return m_callback;
}

void Editor::setKeywordCallback(KeywordCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = callback;
}

void Editor::setModelSpaceSource(std::function<std::vector<ObjectId>()> source)
{
    std::lock_guard lock(m_mutex);
    m_modelSpace = std::move(source);
}

void Editor::setActiveCommandFlags(int flags)
{
    std::lock_guard lock(m_mutex);
    m_commandFlags = flags;
}

int Editor::activeCommandFlags() const
{
    std::lock_guard lock(m_mutex);
    return m_commandFlags;
}

// --- prompts -----------------------------------------------------------------

int Editor::initGet(int flags, std::wstring_view keywords)
{
    // A malformed list is rejected before m_pending is touched, so an earlier request stays in
    // force.
    if (!KeywordList::parse(keywords)) return kRtError;
    std::lock_guard lock(m_mutex);
    m_pending = Pending{flags, std::wstring(keywords)};
    return kRtNorm;
}

int Editor::getKword(std::wstring_view prompt, std::wstring& answer)
{
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending) pending = *m_pending;
        // Taken before the prompt is shown, so the request is spent even if the answer is
        // cancelled or refused.
        m_pending.reset();
    }
    const KeywordList list = KeywordList::parse(pending.keywords).value_or(KeywordList());
    std::wstring line;
    switch (ask(prompt, line)) {
    case Answer::Cancel:
        return kRtCancel;
    case Answer::Enter:
        // Leaving the switch here leads to refuse, so an Enter that is not allowed stores an error
        // with an empty answer.
        if (pending.flags & kInitNoNull) break;
        answer.clear();
        return kRtNone;
    case Answer::Line:
        // Keywords come before arbitrary input: a match returns the list's global form, and other
        // text is returned as entered, without outer blanks.
        if (auto global = list.match(line)) {
            answer = *global;
            return kRtNorm;
        }
        if (pending.flags & kInitArbitrary) {
            answer = line;
            return kRtNorm;
        }
        break;
    }
    refuse(prompt, line);
    return kRtCancel;
}

// On success the caller owns answer and must hand it to releaseString; on Cancel it is null. Enter
// succeeds with an empty string. For " a b ", blanksAllowed keeps all the blanks, and without it
// the answer is "a b".
int Editor::getFullString(bool blanksAllowed, std::wstring_view prompt, wchar_t*& answer)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.reset();
    }
    answer = nullptr;
    std::wstring line, typed;
    if (ask(prompt, line, &typed) == Answer::Cancel) return kRtCancel;
    // With blanks allowed the answer is the line as typed (a path may begin or
    // end with a blank); without, blanks around it end the input as Enter would.
    if (blanksAllowed) line = std::move(typed);
    answer = new wchar_t[line.size() + 1];
    // The extra character copies the terminating zero along.
    std::wmemcpy(answer, line.c_str(), line.size() + 1);
    return kRtNorm;
}

// Pairs with the new[] in getFullString. Nulling the pointer makes a second call harmless, since
// delete[] accepts null.
void Editor::releaseString(wchar_t*& text)
{
    delete[] text;
    text = nullptr;
}

// --- system variables, help, window -----------------------------------------

int Editor::getVar(std::wstring_view name, std::int16_t& value) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_vars.find(varKey(name));
    if (it == m_vars.end()) return kRtError;
    value = it->second;
    return kRtNorm;
}

int Editor::setVar(std::wstring_view name, std::int16_t value)
{
    std::lock_guard lock(m_mutex);
    auto it = m_vars.find(varKey(name));
    if (it == m_vars.end()) return kRtError;
    it->second = value;
    return kRtNorm;
}

int Editor::setFunctionHelp(std::wstring_view function, std::wstring_view helpFile, std::wstring_view topic, int command)
{
    std::lock_guard lock(m_mutex);
    for (auto& h : m_help) {
        // One entry per function: a new registration replaces the old one in place and keeps its
        // position in the list.
        if (namesEqual(h.function, function)) {
            h = FunctionHelp{std::wstring(function), std::wstring(helpFile), std::wstring(topic), command};
            return kRtNorm;
        }
    }
    m_help.push_back(FunctionHelp{std::wstring(function), std::wstring(helpFile), std::wstring(topic), command});
    return kRtNorm;
}

std::vector<FunctionHelp> Editor::functionHelp() const
{
    std::lock_guard lock(m_mutex);
    return m_help;
}

// Null after a reset until setMainWindow is called.
WindowHandle Editor::mainWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_mainWindow;
}

void Editor::setMainWindow(WindowHandle window)
{
    std::lock_guard lock(m_mutex);
    m_mainWindow = window;
}

Editor& editor()
{
    // Built on first use, and the language guarantees a single construction even when several
    // threads arrive together.
    static Editor instance;
    return instance;
}

std::wstring escapeControls(std::wstring_view text, bool keepLineBreaks)
{
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const bool control = (c >= 0 && c < 0x20) || (c >= 0x7F && c <= 0x9F);
        if (!control || (keepLineBreaks && (c == L'\n' || c == L'\t'))) {
            out += c;
            continue;
        }
        const unsigned v = static_cast<unsigned>(c);
        out += L"\\x";
        out += kHex[(v >> 4) & 0xF];
        out += kHex[v & 0xF];
    }
    return out;
}

std::wstring quoteText(std::wstring_view text, std::size_t limit)
{
    if (text.size() <= limit) return escapeControls(text);
    return escapeControls(text.substr(0, limit)) + L"...";
}

} // namespace host
