/*
 * Adapts a work object to the engine core's overload of the same name.
 */
#include "pipeline/BoundaryCoreRun.h"

#include "engine/BoundaryCore.h"

int runBoundaryCore(CDivData& data)
{
    BoundaryCoreWork work{data.m_WorkGroups,  data.m_WorkLock,         data.m_Elements,
                          data.m_ClosedLoops, data.m_ConsumedElements, data.m_ResultLock};
    // The argument's type picks the overload; passing data would recurse without end.
    return runBoundaryCore(work);
}
