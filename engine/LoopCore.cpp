/*
 * Each round walks one chain out of the shared graph, removes its nodes, keeps the chain as a loop
 * if it qualifies and prunes what the kept loops enclose. Closed elements' loops join only after
 * the graph is empty, just before the island pass. Failures empty the containers, while an abort,
 * thrown as an int, passes through untouched.
 */
#include "engine/LoopCore.h"

#include "pipeline/RunFlags.h"

namespace {

// The index points into loops, so it is emptied first; rounds keeps its count.
void fail(OuterLoops& out)
{
    clearNodeMap(out.map);
    out.chain.clear();
    out.index.clear();
    out.loops.clear();
    out.kept.clear();
}

int run(ElementList& open, ElementList& closed, OuterLoops& out, const LoopCoreHooks& hooks)
{
    auto step = [&hooks, &out](LoopCoreStep s, int round) {
        if (hooks.onStep) hooks.onStep(s, round, out);
    };
    if (buildNodeGraph(out.map, open) != ResultOk) {
        fail(out);
        return ResultFailed;
    }
    step(LoopCoreStep::GraphBuilt, -1);
    while (!out.map.empty()) {
        step(LoopCoreStep::BeforeTrace, out.rounds);
        if (traceLoops(out.map, out.chain) != ResultOk) {
            fail(out);
            return ResultFailed;
        }
        step(LoopCoreStep::BeforeRemoval, out.rounds);
        if (removeTracedNodes(out.map, out.chain) != ResultOk) {
            fail(out);
            return ResultFailed;
        }
        // A chain of one step makes no loop. A negative area is popped before the index could
        // store its address; 0.0 stays.
        if (out.chain.size() >= 2) {
            out.loops.emplace_back(out.chain);
            if (out.loops.back().m_Area < 0.0)
                out.loops.pop_back();
            else
                out.index.add(out.loops.back());
        }
        out.chain.clear();
        // Until the run ends, loops holds the traced loops alone.
        if (hooks.linearEnclosure)
            dropEnclosedComponents(out.map, out.loops);
        else
            dropEnclosedComponents(out.map, out.index);
        step(LoopCoreStep::AfterRound, out.rounds);
        ++out.rounds;
        throwIfAborted();
    }
    // The loops of the closed elements come first.
    ClosedLoopList ofClosed;
    for (auto& e : closed) ofClosed.emplace_back(e.get());
    // Splicing relinks list nodes, so the index's pointers stay valid. In front, closed loops
    // precede traced ones of equal area in the stable sort.
    out.loops.splice(out.loops.begin(), ofClosed);
    // No loops at all is a valid result, but detectIslands would answer ResultFailed for it.
    if (!out.loops.empty() && detectIslands(out.loops, out.kept) != ResultOk) {
        fail(out);
        return ResultFailed;
    }
    return ResultOk;
}

} // namespace

int findOuterLoops(ElementList& open, ElementList& closed, OuterLoops& out, const LoopCoreHooks& hooks)
{
    try {
        return run(open, closed, out, hooks);
    } catch (int) {
        throw;
    } catch (...) {
        // A step that does not report its own failure (the loops, the
        // islands) ran out of memory.
        fail(out);
        return ResultFailed;
    }
}
