#include "win/DebugOutput.h"

#include "win/Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace win {

namespace {
// A long-running host must not grow without bound; tests read far less.
constexpr std::size_t MaxKept = std::size_t{1} << 20;

struct Sink {
    std::mutex lock;
    std::wstring text;
    bool toStderr = false;
    bool envRead = false;
};

Sink& sink()
{
    static Sink s;
    return s;
}
} // namespace

void outputDebugString(std::wstring_view text)
{
    Sink& s = sink();
    std::lock_guard guard(s.lock);
    if (!s.envRead) {
        s.envRead = true;
        const char* v = std::getenv("KESTRAVA_DEBUG_OUTPUT");
        if (v && std::strcmp(v, "1") == 0) s.toStderr = true;
    }
    s.text.append(text);
    // Trimmed only once it holds twice the limit, so that a long run does not
    // move a whole megabyte on every line; readers see the newest MaxKept.
    if (s.text.size() > 2 * MaxKept) s.text.erase(0, s.text.size() - MaxKept);
    if (s.toStderr) {
        const std::string bytes = toUtf8(text);
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    }
}

std::wstring debugOutput()
{
    Sink& s = sink();
    std::lock_guard guard(s.lock);
    if (s.text.size() > MaxKept) return s.text.substr(s.text.size() - MaxKept);
    return s.text;
}

void clearDebugOutput()
{
    Sink& s = sink();
    std::lock_guard guard(s.lock);
    s.text.clear();
}

void setDebugOutputToStderr(bool on)
{
    Sink& s = sink();
    std::lock_guard guard(s.lock);
    // Counts the environment as read, otherwise a later first write could switch the copy on
    // against this explicit choice.
    s.envRead = true;
    s.toStderr = on;
}

} // namespace win
