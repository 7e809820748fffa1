#include "host/Failures.h"

#include <atomic>
#include <iterator>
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

// The host's own operations are asked on every open, transform and length:
// each has a slot whose call count and "has a rule" flag are read without
// the lock, so that a call with no rule set costs one atomic increment. Their
// rules stay in g_rules; other names are counted there as before.
constexpr std::string_view kKnown[] = {
    op::kOpen,      op::kUpgradeOpen,     op::kDocLock,        op::kAppend,          op::kDeepClone,
    op::kExplode,   op::kProjection,      op::kTransform,      op::kSplit,           op::kSplineData,
    op::kDistAtParam, op::kAddLayer,      op::kAddBlock,       op::kErase,           op::kGroupDictionary,
    op::kWipeoutImageDef, op::kClipBoundary, op::kDictionarySetAt};
constexpr int kKnownCount = static_cast<int>(std::size(kKnown));

struct Slot {
    std::atomic<bool> ruled{false};
    std::atomic<int> calls{0};
};
Slot g_slots[kKnownCount];

int knownIndex(std::string_view operation)
{
    // The callers pass the op constants themselves: their text is one object.
    for (int k = 0; k < kKnownCount; ++k)
        if (kKnown[k].data() == operation.data() && kKnown[k].size() == operation.size()) return k;
    for (int k = 0; k < kKnownCount; ++k)
        if (kKnown[k] == operation) return k;
    return -1;
}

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
    if (const int k = knownIndex(operation); k >= 0) {
        g_slots[k].calls.store(0);
        g_slots[k].ruled.store(true, std::memory_order_release);
    }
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
    for (Slot& slot : g_slots) {
        slot.ruled.store(false, std::memory_order_release);
        slot.calls.store(0);
    }
}

int failureCallCount(std::string_view operation)
{
    if (const int k = knownIndex(operation); k >= 0) return g_slots[k].calls.load();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_rules.find(operation);
    return it == g_rules.end() ? 0 : it->second.calls;
}

bool shouldFail(std::string_view operation)
{
    const int k = knownIndex(operation);
    if (k >= 0 && !g_slots[k].ruled.load(std::memory_order_acquire)) {
        g_slots[k].calls.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    bool throws = false;
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_rules.find(operation);
        int calls = 0;
        if (k >= 0) {
            calls = g_slots[k].calls.fetch_add(1) + 1;
            if (it == g_rules.end()) return false;
        } else {
            if (it == g_rules.end()) {
                // Count calls of operations without a rule too, so tests can learn how often they happen.
                g_rules.emplace(std::string(operation), Rule{false, 0, 1, false, {}});
                return false;
            }
            calls = ++it->second.calls;
        }
        Rule& r = it->second;
        if (!r.active || (r.nth != 0 && calls != r.nth)) return false;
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
