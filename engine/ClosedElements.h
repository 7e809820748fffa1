#pragma once
// Closed elements and redundant copies in the working list.
//
// separateClosedElements takes the closed elements (full circles, closed
// splines and ellipses, closed drawing curves) out of the working list, so
// that they are handled apart from the open ones.
//
// removeRedundantElements drops every element that lies on top of one met
// earlier in the list: middle points within the tolerance of each other
// (inclusive, through a point grid) and end points within it in either
// direction (strictly). Point elements take no part. Of every group of
// matching elements the first in list order stays.
#include "engine/ElementList.h"
#include "engine/PointGrid.h"

// Payload of one redundancy record: the element's position in the list and
// whether an earlier element has found it on top of itself.
struct RedundancyPayload {
    ElementPosition position;
    bool redundant = false;
};
// A record: the element's middle point (in the grid's frame once the grid
// is built) and its payload.
using RedundancyRecord = BasicGridEntry<RedundancyPayload>;
using RedundancySet = BasicPointSet<RedundancyPayload>;

// Moves every closed element of working, keeping the order of both kinds,
// to the end of closed (entries move, elements are not copied). No abort
// test. Always ResultOk.
int separateClosedElements(ElementList& working, ElementList& closed);

// Destroys the redundant elements of list with the given tolerance. Tests
// m_AbortFlag after every record; when it is set, destroys the elements
// marked so far (in list order), keeps every other element and throws
// AbortCode. A list without non-point elements is left alone. Storage
// exhaustion reaches the caller as std::bad_alloc, with nothing removed.
void removeRedundantElements(ElementList& list, double tol);
