#pragma once
// Duplicate closed elements: of closed elements drawn over one another
// (same start, same running sense, within m_ElementalFuzz) the first in the
// list stays and the later ones are destroyed.
//
// Each closed element is sampled at 0, 1/5, ..., 4/5 of its parameter
// interval; an element Y is a copy of an earlier kept element X when the
// grid queries of X's samples (radius m_ElementalFuzz, inclusive) find
// samples of Y exactly as many times as X has samples. A sample of Y found
// from two samples of X counts twice. Open elements of the list are never
// sampled and never removed.
#include "engine/ElementList.h"

#include <cstdint>

// Answers the number of elements removed (0 for a list without closed
// elements). Tests m_AbortFlag after every element's samples; when it is
// set, throws AbortCode with nothing removed. Storage exhaustion reaches
// the caller as std::bad_alloc, with nothing removed.
std::uint64_t removeDuplicateClosedElements(ElementList& list);
