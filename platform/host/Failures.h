#pragma once
// Failure injection: a test makes a named host operation fail, on every call
// or only on its Nth call counted from the moment the rule was set. The
// operation then answers eFailed (the document lock: eLockViolation) and
// changes nothing. A throwing rule makes the operation throw InjectedFailure
// instead, also before it changes anything, so that callers' catch-all paths
// can be tested. Process-wide and thread-safe.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace host {

namespace op {
inline constexpr std::string_view kOpen = "open";                   // openObject and the scoped pointers
inline constexpr std::string_view kUpgradeOpen = "upgradeOpen";
inline constexpr std::string_view kDocLock = "docLock";
inline constexpr std::string_view kAppend = "append";               // BlockTableRecord::appendEntity
inline constexpr std::string_view kDeepClone = "deepClone";
inline constexpr std::string_view kExplode = "explode";             // Entity::explode and explodeToOwnerSpace
inline constexpr std::string_view kProjection = "projection";       // Curve::getOrthoProjectedCurve
inline constexpr std::string_view kTransform = "transform";         // Entity::transformBy
inline constexpr std::string_view kSplit = "split";                 // Curve::getSplitCurves
inline constexpr std::string_view kSplineData = "splineData";       // Spline::getNurbsData
inline constexpr std::string_view kDistAtParam = "distAtParam";     // Curve::getDistAtParam
inline constexpr std::string_view kAddLayer = "addLayer";           // LayerTable::add
inline constexpr std::string_view kAddBlock = "addBlock";           // BlockTable::add
inline constexpr std::string_view kErase = "erase";                 // DbObject::erase (erasing and unerasing)
inline constexpr std::string_view kGroupDictionary = "groupDictionary"; // Database::getGroupDictionary
inline constexpr std::string_view kWipeoutImageDef = "wipeoutImageDef"; // Wipeout::createImageDefinition
inline constexpr std::string_view kClipBoundary = "clipBoundary";   // Wipeout::setClipBoundary
inline constexpr std::string_view kDictionarySetAt = "dictionarySetAt"; // Dictionary::setAt
} // namespace op

// What a throwing rule throws; what() names the operation.
class InjectedFailure : public std::runtime_error {
public:
    explicit InjectedFailure(std::string_view operation)
        : std::runtime_error("injected failure: " + std::string(operation)) {}
};

// Every call of the operation fails (nth = 0), or only its nth call (1 = the next one).
void injectFailure(std::string_view operation, int nth = 0);
// The same, but the chosen calls throw InjectedFailure instead of answering a status.
void injectThrow(std::string_view operation, int nth = 0);
// At the nth call of the operation (1 = the next one; 0: every call) runs
// action, outside the rules' lock, and the call then goes on as usual: a
// test makes something happen at a chosen moment of the code under test
// (raise a flag, change the drawing). Replaces the operation's rule.
void injectAction(std::string_view operation, int nth, std::function<void()> action);
// Removes every rule and every call count.
void clearFailures();
// Calls of the operation since its rule was set (or since clearFailures).
int failureCallCount(std::string_view operation);

// Counts one call of the operation and answers whether it must fail (or
// throws InjectedFailure under a throwing rule). Used by the host's own code.
bool shouldFail(std::string_view operation);

// Clears the rules when it is made and again when it ends: one per test.
class ScopedFailures {
public:
    ScopedFailures() { clearFailures(); }
    ~ScopedFailures() { clearFailures(); }
    ScopedFailures(const ScopedFailures&) = delete;
    ScopedFailures& operator=(const ScopedFailures&) = delete;
    void fail(std::string_view operation, int nth = 0) { injectFailure(operation, nth); }
    void throwOn(std::string_view operation, int nth = 0) { injectThrow(operation, nth); }
    void act(std::string_view operation, int nth, std::function<void()> action)
    {
        injectAction(operation, nth, std::move(action));
    }
    void actOn(std::string_view operation, int nth, std::function<void()> action)
    {
        injectAction(operation, nth, std::move(action));
    }
};

} // namespace host
