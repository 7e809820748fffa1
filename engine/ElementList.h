#pragma once
// ElementList: the engine's working list of owned elements. A position
// (iterator) stays valid while other entries are inserted or erased and
// while its entry is moved to another list with splice; such positions are
// the element references the engine stores everywhere. Erasing an entry
// destroys its element.
#include "engine/Element.h"

#include <cstdint>
#include <list>
#include <memory>

using ElementList = std::list<std::unique_ptr<CVlcElement>>;
using ElementPosition = ElementList::iterator;

// Orders positions by the id of their elements (compared as signed 32-bit
// integers), smaller first. An ordered set with it holds each element once.
struct ElementComparator2 {
    bool operator()(const ElementList::const_iterator& a, const ElementList::const_iterator& b) const
    {
        return static_cast<std::int32_t>((*a)->m_Id) < static_cast<std::int32_t>((*b)->m_Id);
    }
};

// Destroys every element and empties the list. Tests no abort flag (it runs
// inside abort handlers). ResultOk.
int clearElementList(ElementList& list);

// Destroys every element that is not a Point and whose length is not above
// m_ElementalFuzz. An empty list is left alone.
void removeShortElements(ElementList& list);

// Destroys every element whose m_Invalid flag is set. ResultFailed for an
// empty list, else ResultOk. Tests m_AbortFlag after every entry and throws
// AbortCode when it is set (what was removed so far stays removed).
[[nodiscard]] int removeInvalidElements(ElementList& list);

// Moves every element of the given kind, in order, to the end of target;
// positions held elsewhere stay valid and now designate target. ResultFailed
// for an empty source, else ResultOk. Tests m_AbortFlag after every visited
// entry; when it is set, clears target (clearElementList) and throws AbortCode.
[[nodiscard]] int moveElementsOfType(ElementList& source, ElementType type, ElementList& target);
