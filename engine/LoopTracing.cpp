#include "engine/LoopTracing.h"

#include "engine/EngineMessages.h"
#include "pipeline/RunFlags.h"

#include <cstdio>

namespace {

constexpr int kNoStep = -111;

// The entry's direction at its near end, when it has one; a zero direction
// would give no meaningful angle and must never become a map key.
bool nearDirection(const CVlcBoundaryNode& e, ge::Vector3d& d)
{
    if (e.m_FarEnd != 0 && e.m_FarEnd != 1) return false;
    d = getReferenceDirection(e, static_cast<std::int16_t>(1 - e.m_FarEnd));
    return d.lengthSqrd() > 0.0 && std::isfinite(d.lengthSqrd());
}

void collectCandidates(const NodeSet& node, const ge::Vector3d& reference, TmpNodeMap& candidates)
{
    for (const CVlcBoundaryNode& e : node) {
        ge::Vector3d d;
        if (!nearDirection(e, d)) continue;
        const double angle = reference.angleTo(d, ge::Vector3d::kZAxis);
        if (!std::isfinite(angle)) continue;
        candidates.emplace(angle, e);
    }
}

} // namespace

int findStartPair(const NodeMap& map, std::optional<ChainEntry>& first, std::optional<ChainEntry>& second)
{
    first.reset();
    second.reset();
    if (map.empty()) {
        engineWarning(L"Internal Error #107");
        return ResultOk;
    }
    const NodeSet& start = map.begin()->second;
    TmpNodeMap candidates;
    collectCandidates(start, ge::Vector3d(-1.0, 0.0, 0.0), candidates);
    if (candidates.empty()) {
        engineWarning(L"Internal Error #119-1");
        return ResultOk;
    }
    const CVlcBoundaryNode& leaving = std::prev(candidates.end())->second;
    const CVlcBoundaryNode& arriving = candidates.begin()->second;
    auto far = map.find(arriving.m_FarKey);
    if (far == map.end()) {
        engineWarning(L"Internal Error #131-1");
        return ResultOk;
    }
    auto twin = findEntryFor(far->second, arriving);
    if (twin == far->second.end()) {
        engineWarning(L"Internal Error #138-1");
        return ResultOk;
    }
    first = ChainEntry::fromNode(*twin, 0.0);
    second = ChainEntry::fromNode(leaving, 1.0);
    return ResultOk;
}

int findNextStep(const NodeMap& map, const ChainEntry& current, ChainEntry& next)
{
    auto arrival = map.find(current.m_FarKey);
    if (arrival == map.end()) {
        char text[64];
        std::snprintf(text, sizeof text, "\nErr TrueNode: %i", static_cast<int>(current.m_FarKey));
        engineDebugOutput(text);
        engineWarning(L"Internal Error #108");
        return kNoStep;
    }
    const ge::Vector3d back = getReferenceDirection(current.asNode(), current.m_FarEnd);
    if (!(back.lengthSqrd() > 0.0)) return kNoStep;
    TmpNodeMap candidates;
    collectCandidates(arrival->second, back, candidates);
    // The largest angle is the leftmost turn; the way back (angle 0, or
    // just below 2 pi through rounding) is never taken.
    if (candidates.empty()) return kNoStep;
    auto chosen = std::prev(candidates.end());
    if (chosen->second.m_Element == current.m_Element) {
        // A walk with no candidate left but the way back ends here.
        if (chosen == candidates.begin()) return kNoStep;
        --chosen;
    }
    next = ChainEntry::fromNode(chosen->second, 0.0);
    return ResultOk;
}

int traceLoops(const NodeMap& map, LoopChain& chain)
{
    chain.clear();
    try {
        std::optional<ChainEntry> first, second;
        findStartPair(map, first, second);
        if (!first || !second) return ResultOk;
        chain.insert(*first);
        if (!chain.insert(*second).second) return ResultOk;
        ChainEntry current = *second;
        double order = 2.0;
        auto& byElement = chain.get<ByElement>();
        while (true) {
            ChainEntry next;
            const bool moved = findNextStep(map, current, next) == ResultOk;
            if (!moved) {
                // No way on: the walk ends with the chain as it stands.
                throwIfAborted();
                break;
            }
            next.m_Order = order;
            if (chain.insert(next).second) {
                current = next;
                order += 1.0;
                throwIfAborted();
                continue;
            }
            throwIfAborted();
            const ChainEntry met = *byElement.find(next.elementId());
            if (met.m_Order != 0.0) {
                // A bridge: everything up to its first crossing is cut.
                auto& byOrder = chain.get<ByOrder>();
                byOrder.erase(byOrder.begin(), byOrder.upper_bound(met.m_Order));
            }
            break;
        }
    } catch (int) {
        chain.clear();
        throw;
    } catch (...) {
        chain.clear();
        return ResultFailed;
    }
    return ResultOk;
}

int removeTracedNodes(NodeMap& map, const LoopChain& chain)
{
    try {
        std::vector<std::int32_t> touched;
        auto emptyNode = [&map, &touched](NodeMap::iterator n) {
            touched.push_back(n->first);
            NodeSet& node = n->second;
            while (!node.empty()) {
                const CVlcBoundaryNode e = *node.begin();
                auto far = map.find(e.m_FarKey);
                if (far == map.end()) {
                    // The twin's node is gone; the entry is erased all the
                    // same so that the node empties.
                    engineWarning(L"Internal Error #334");
                } else if (far != n) {
                    auto twin = findEntryFor(far->second, e);
                    if (twin == far->second.end())
                        engineWarning(L"Internal Error #335");
                    else
                        far->second.erase(twin);
                    touched.push_back(far->first);
                }
                node.erase(node.begin());
            }
        };
        if (chain.empty()) {
            engineWarning(L"Internal Error #338");
            // Nothing was walked; the first node goes, or the caller's
            // tracing loop would never end.
            if (!map.empty()) emptyNode(map.begin());
        }
        for (const ChainEntry& step : chain.get<ByOrder>()) {
            auto n = step.m_NodeRef ? map.find(*step.m_NodeRef) : map.end();
            if (n == map.end())
                engineDebugOutput("\nNode Error 112");
            else
                emptyNode(n);
            throwIfAborted();
        }
        return pruneDeadEndsAt(map, std::move(touched));
    } catch (int) {
        clearNodeMap(map);
        throw;
    } catch (...) {
        // Twins may be left without their partners: no graph any more.
        engineWarning(L"Internal Error #336");
        clearNodeMap(map);
        return ResultFailed;
    }
}
