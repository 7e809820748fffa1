#include "engine/BoundaryCore.h"

#include "engine/ClosedElements.h"
#include "engine/ConvexHull.h"
#include "engine/Division.h"
#include "engine/DuplicateElements.h"
#include "engine/EngineMessages.h"
#include "engine/FirstStages.h"
#include "engine/LastStages.h"
#include "engine/LoopTracing.h"
#include "engine/NodeGraph.h"
#include "pipeline/RunFlags.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// What one call holds. Every list owns what it holds, so any way out of the
// call (AbortCode or another exception) frees it; the graph goes before the
// lists its entries point into.
struct CoreState {
    ElementList working;     // W
    ElementList closed;      // C
    ElementList approximated; // A
    NodeMap map;             // M
    LoopChain chain;         // L
    ClosedLoopList traced;   // R
    EnclosingLoopIndex index; // the loops of R, by box

    ~CoreState()
    {
        index.clear();
        clearNodeMap(map);
    }
};

void step(const BoundaryCoreHooks& hooks, BoundaryCoreStep s, const CoreState& state)
{
    if (hooks.onStep) hooks.onStep(s, state.working, state.closed);
}

// Every element of every group, the groups from last to first, each in its
// own (ascending id) order. List nodes move; nothing is copied.
void takeWorkGroups(BoundaryCoreWork& work, ElementList& working)
{
    std::lock_guard<std::mutex> lock(work.workLock);
    while (!work.workGroups.empty()) {
        for (ElementPosition p : work.workGroups.back()) working.splice(working.end(), work.elements, p);
        work.workGroups.pop_back();
    }
}

// From here on the working list holds lines and arcs only.
void approximateCurves(ElementList& working, ElementList& approximated)
{
    for (auto it = working.begin(); it != working.end();) {
        const CVlcElement& e = **it;
        if (e.m_Type != ElementType::Spline && e.m_Type != ElementType::Ellipse) {
            ++it;
            continue;
        }
        if (getCurve(e) != nullptr) static_cast<void>(approximateElement(e, approximated));
        it = working.erase(it);
    }
    working.splice(working.end(), approximated);
}

// The elements stop referring to drawing objects: from here on closed
// tests and evaluations read the plane curves alone. An arc whose plane
// curve turns out closed is a circle and leaves the graph's list.
void closeArcs(ElementList& working, ElementList& closed)
{
    for (auto& e : working) e->m_Source.reset();
    for (auto& e : closed) e->m_Source.reset();
    for (auto it = working.begin(); it != working.end();) {
        auto next = std::next(it);
        if ((*it)->m_Type == ElementType::Arc && isElementClosed(**it)) {
            (*it)->m_Type = ElementType::Circle;
            closed.splice(closed.end(), working, it);
        }
        it = next;
    }
    for (auto& e : closed)
        if (e->m_Type == ElementType::Arc && isElementClosed(*e)) e->m_Type = ElementType::Circle;
}

// Loops of the closed elements first, then the traced ones; every element
// taken goes to consumedElements. The closed elements' loops are made into
// a list of their own first, so that a failure leaves closedLoops as it was.
void handOver(BoundaryCoreWork& work, CoreState& state)
{
    std::lock_guard<std::mutex> lock(work.resultLock);
    ClosedLoopList ofClosed;
    for (auto& e : state.closed) ofClosed.emplace_back(e.get());
    work.closedLoops.splice(work.closedLoops.end(), ofClosed);
    // The indexed loops stay where they are: the list nodes move.
    state.index.clear();
    work.closedLoops.splice(work.closedLoops.end(), state.traced);
    work.consumedElements.splice(work.consumedElements.end(), state.closed);
    work.consumedElements.splice(work.consumedElements.end(), state.working);
}

int run(BoundaryCoreWork& work, CoreState& state, const BoundaryCoreHooks& hooks)
{
    eraseThreadHulls();
    takeWorkGroups(work, state.working);
    step(hooks, BoundaryCoreStep::GroupsTaken, state);

    static_cast<void>(runFirstStages(state.working));
    step(hooks, BoundaryCoreStep::FirstStages, state);
    static_cast<void>(separateClosedElements(state.working, state.closed));
    static_cast<void>(removeDuplicateClosedElements(state.closed));
    step(hooks, BoundaryCoreStep::ClosedSeparated, state);
    static_cast<void>(runLastStages(state.working));
    step(hooks, BoundaryCoreStep::LastStages, state);

    approximateCurves(state.working, state.approximated);
    step(hooks, BoundaryCoreStep::CurvesApproximated, state);
    closeArcs(state.working, state.closed);
    step(hooks, BoundaryCoreStep::ArcsClosed, state);

    // A failed build has shown its warning and left the map empty.
    static_cast<void>(buildNodeGraph(state.map, state.working));
    step(hooks, BoundaryCoreStep::GraphBuilt, state);
    traceOuterLoops(state.map, state.chain, state.traced, state.index);
    step(hooks, BoundaryCoreStep::Traced, state);

    handOver(work, state);
    return ResultOk;
}

} // namespace

void traceOuterLoops(NodeMap& map, LoopChain& chain, ClosedLoopList& loops, EnclosingLoopIndex& index)
{
    while (!map.empty()) {
        // A failed walk or removal has shown its warning; the removal always
        // takes at least one node out (or empties the map), so the rounds end.
        static_cast<void>(traceLoops(map, chain));
        static_cast<void>(removeTracedNodes(map, chain));
        if (chain.size() >= 2) {
            loops.emplace_back(chain);
            // A walk that did not run clockwise encloses nothing.
            if (loops.back().m_Area < 0.0)
                loops.pop_back();
            else
                index.add(loops.back());
        } else {
            char line[64];
            std::snprintf(line, sizeof line, "\nCritical error 555-1. Bimap size: %d", static_cast<int>(chain.size()));
            engineDebugOutput(line);
        }
        chain.clear();
        static_cast<void>(dropEnclosedComponents(map, index));
        throwIfAborted();
    }
}

int runBoundaryCore(BoundaryCoreWork& work, const BoundaryCoreHooks& hooks)
{
    auto state = std::make_unique<CoreState>();
    try {
        return run(work, *state, hooks);
    } catch (int) {
        // Cancelled: nothing of this call survives, and no partial result
        // reaches the caller either.
        state.reset();
        std::lock_guard<std::mutex> lock(work.resultLock);
        work.closedLoops.clear();
        return ResultFailed;
    }
}
