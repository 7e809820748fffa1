#pragma once
// The engine's main operation: takes the elements of every work group,
// cleans them in the preparation stages, replaces splines and ellipses by
// lines and arcs, builds the node graph, traces one outer loop per
// connected part, and hands the loops and the used elements back.
//
// The engine knows nothing of the run work object that owns these lists;
// the pipeline passes a view of its members (see pipeline's
// runBoundaryCore(CDivData&)).
#include "engine/ElementList.h"
#include "engine/Islands.h"
#include "engine/WorkGroups.h"

#include <functional>
#include <mutex>

struct BoundaryCoreWork {
    WorkGroupList& workGroups;
    std::mutex& workLock;        // guards workGroups and elements while they drain
    ElementList& elements;
    ClosedLoopList& closedLoops; // guarded by resultLock with consumed
    ElementList& consumedElements;
    std::mutex& resultLock;
};

// The named steps of a call, for tests that cancel or look between them.
enum class BoundaryCoreStep {
    GroupsTaken,         // the groups drained into the working list
    FirstStages,         // S-1 to S-7 done
    ClosedSeparated,     // closed elements apart, duplicates among them gone
    LastStages,          // S-8 to S-10+ done
    CurvesApproximated,  // splines and ellipses replaced by lines and arcs
    ArcsClosed,          // source links dropped, closed arcs made circles
    GraphBuilt,          // the node graph stands
    Traced,              // every loop traced, before the hand-over
};

struct BoundaryCoreHooks {
    // Called after each step with the working and the closed list; may set
    // m_AbortFlag, which the next step (or the core itself) meets.
    std::function<void(BoundaryCoreStep, const ElementList& working, const ElementList& closed)> onStep;
};

// ResultOk when it ran to the end; ResultFailed when AbortCode reached it
// (the elements it took are destroyed and closedLoops emptied, loops of
// earlier calls included). Exceptions other than integers pass on, with
// every element taken and every loop of this call freed. Takes workLock
// only while the groups drain, resultLock only while the results are
// handed over.
int runBoundaryCore(BoundaryCoreWork& work, const BoundaryCoreHooks& hooks = {});

// The tracing rounds over a built graph: while the map is not empty, one
// walk from its first node, its nodes taken out, a loop made of every walk
// of two steps or more and kept in loops (and index) unless its area is
// negative, then the parts that a kept loop encloses dropped. A shorter
// walk writes "\nCritical error 555-1. Bimap size: %d". Ends with the map
// empty. Throws AbortCode after a round when m_AbortFlag is set.
void traceOuterLoops(NodeMap& map, LoopChain& chain, ClosedLoopList& loops, EnclosingLoopIndex& index);
