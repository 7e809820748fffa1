#pragma once
// The engine core run on a work object: the engine sees only the members it
// drains and fills (work groups, elements, loops, consumed elements and
// their two locks).
#include "pipeline/DivData.h"

// runBoundaryCore over the work object's members; its answer.
int runBoundaryCore(CDivData& data);
