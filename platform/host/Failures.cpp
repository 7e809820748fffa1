#include "host/Failures.h"

#include <map>
#include <mutex>

namespace host {
namespace {

struct Rule {
    bool active = false;
    int nth = 0; // 0: every call
    int calls = 0;
    bool throws = false;
    std::function<void()> action; // set: run instead of failing
};

std::mutex g_mutex;
std::map<std::string, Rule, std::less<>> g_rules;

} // namespace

namespace {

void setRule(std::string_view operation, int nth, bool throws, std::function<void()> action = {})
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Rule& r = g_rules[std::string(operation)];
    r.active = true;
    r.nth = nth < 0 ? 0 : nth;
    r.calls = 0;
    r.throws = throws;
    r.action = std::move(action);
}

} // namespace

void injectFailure(std::string_view operation, int nth) { setRule(operation, nth, false); }

void injectThrow(std::string_view operation, int nth) { setRule(operation, nth, true); }

void injectAction(std::string_view operation, int nth, std::function<void()> action)
{
    setRule(operation, nth, false, std::move(action));
}

void clearFailures()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_rules.clear();
}

int failureCallCount(std::string_view operation)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_rules.find(operation);
    return it == g_rules.end() ? 0 : it->second.calls;
}

bool shouldFail(std::string_view operation)
{
    bool throws = false;
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_rules.find(operation);
        if (it == g_rules.end()) {
            // Count calls of operations without a rule too, so tests can learn how often they happen.
            g_rules.emplace(std::string(operation), Rule{false, 0, 1, false, {}});
            return false;
        }
        Rule& r = it->second;
        ++r.calls;
        if (!r.active || (r.nth != 0 && r.calls != r.nth)) return false;
        throws = r.throws;
        action = r.action;
    }
    if (action) {
        // Outside the lock: the action may well call the host again.
        action();
        return false;
    }
    // Thrown outside the rules' lock: a catch-all may well ask again.
    if (throws) throw InjectedFailure(operation);
    return true;
}

} // namespace host
