// TEMPORARY: stand-ins for the convex hulls and the hull-list pass until
// ConvexHull.cpp and HullPass.cpp land. Built only while ConvexHull.cpp is
// missing (engine/CMakeLists.txt), and then KESTRAVA_HULLS_PENDING is set so
// that the tests which need real hulls skip. No hull is ever made: the fix
// point stage finds its clusters and closes no gap. Delete this file when
// the hulls land.
#include "engine/ConvexHull.h"
#include "engine/HullPass.h"

#include "pipeline/RunFlags.h"

CVlcConvexHull* makeConvexHull(const FixPointList&)
{
    return nullptr;
}

void eraseThreadHulls() {}

void CVlcConvexHull::eraseHull() {}

int CVlcConvexHull::removeSmallHoles(double)
{
    return ResultOk;
}

int CVlcConvexHull::createEdgeElements(ElementList&) const
{
    return ResultOk;
}

int processHullList(HullList&, ElementList&, ElementList&, SplitMap&)
{
    return ResultFailed;
}

std::string CVlcConvexHull::validate() const
{
    return {};
}

HullMap* threadHulls()
{
    return nullptr;
}
