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

#include <mutex>

struct BoundaryCoreWork {
    WorkGroupList& workGroups;
    std::mutex& workLock;        // guards workGroups and elements while they drain
    ElementList& elements;
    ClosedLoopList& closedLoops; // guarded by resultLock with consumed
    ElementList& consumedElements;
    std::mutex& resultLock;
};

// ResultOk when it ran to the end; ResultFailed when AbortCode reached it
// (the elements it took are destroyed and closedLoops emptied, loops of
// earlier calls included). Exceptions other than integers pass on.
int runBoundaryCore(BoundaryCoreWork& work);
