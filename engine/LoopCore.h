#pragma once
// The loop core: from open elements that already meet only at their ends,
// and closed elements, to the kept outer loops. Node graph, then tracing
// rounds until the graph is empty (a walk of negative area is dropped; after
// every trace the parts that a loop traced before encloses are dropped
// untraced), then the closed loops (those of the closed elements first) and
// the island pass.
//
// Concurrency: one run on one thread; polls m_AbortFlag through its steps.
#include "engine/Islands.h"
#include "engine/LoopTracing.h"
#include "engine/NodeGraph.h"

#include <deque>
#include <functional>

// What a run holds while it works and what it answers. The graph refers to
// the open list's elements, the loops to both lists': neither may change
// while this lives.
struct OuterLoops {
    NodeMap map;
    LoopChain chain;
    EnclosingLoopIndex index; // the traced loops kept so far, for the enclosure test
    ClosedLoopList loops;     // every loop; after the run sorted by the island pass
    std::deque<ClosedLoopPosition> kept; // the leaders, largest first
    int rounds = 0;                      // tracing rounds completed
};

enum class LoopCoreStep {
    GraphBuilt,    // round -1
    BeforeTrace,   // of the round
    BeforeRemoval, // the round's walk is in chain
    AfterRound,    // the round's loop is in loops, the graph pruned
};

struct LoopCoreHooks {
    // Called at each step with the round's number and the state; may set
    // m_AbortFlag (the next step meets it). Empty: not called.
    std::function<void(LoopCoreStep, int round, const OuterLoops&)> onStep;
    // Test the enclosure against the plain loop list instead of the index.
    bool linearEnclosure = false;
};

// Fills out (expected fresh) from the open and closed lists. ResultOk;
// ResultFailed when a step fails (it has shown why), with map and chain
// emptied and no loops kept. AbortCode propagates with out as the steps
// left it, for the caller to release.
[[nodiscard]] int findOuterLoops(ElementList& open, ElementList& closed, OuterLoops& out,
                                 const LoopCoreHooks& hooks = {});
