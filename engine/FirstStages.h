#pragma once
// The first cleaning stages of an engine run, S-1 to S-7 (there is no S-2):
// invalid elements out, small elements to points, points on element ends
// out, flat arcs to lines, crossings split, open curves split at their
// leftmost point, small pieces to points once more. Every stage works in
// place on the working list; what a stage makes is gathered in a side list
// and appended after its walk. Cancellation throws AbortCode after the
// stage has released what it holds.
#include "engine/ElementList.h"
#include "engine/PointGrid.h"

#include <cstdint>
#include <list>
#include <set>
#include <utility>

// The list of plane points that replaces a small element.
using SmallElementPoints = std::list<ge::Point2d>;

// End kinds of the end set.
inline constexpr std::uint8_t kStartEnd = 1;
inline constexpr std::uint8_t kEndEnd = 2;
inline constexpr std::uint8_t kPointEnd = 4;

struct EndRecord {
    ElementPosition element;
    std::uint8_t kind = 0;
    bool marked = false;
};
using EndEntry = BasicGridEntry<EndRecord>;
using EndSet = BasicPointSet<EndRecord>;

// Orders reported ends by the element's id, then by end kind.
struct ReportedEndLess {
    bool operator()(const std::pair<ElementPosition, std::uint8_t>& a,
                    const std::pair<ElementPosition, std::uint8_t>& b) const
    {
        ElementComparator2 byId;
        if (byId(a.first, b.first)) return true;
        if (byId(b.first, a.first)) return false;
        return a.second < b.second;
    }
};
using ReportedEnds = std::set<std::pair<ElementPosition, std::uint8_t>, ReportedEndLess>;

// Runs S-1, S-3, S-4, S-5, S-6 and S-7 in this order; every stage runs,
// whatever the one before answered. AbortCode passes through. ResultOk.
int runFirstStages(ElementList& list);

// Empties points, then fills them with the points that replace the element
// (the first rule of its kind that applies decides); none means it stays.
// ResultOk.
int getSmallElementPoints(const CVlcElement& e, SmallElementPoints& points);

// S-3 and S-7: replaces every element that getSmallElementPoints turns into
// points by Point elements appended at the end of the list. Answers the
// number of points made. Cancelled: both lists are cleared, AbortCode thrown.
std::uint64_t replaceSmallElementsByPoints(ElementList& list);

// S-4: moves the Point elements behind the curves (for good) and destroys
// every Point element that lies within 3 x m_ElementalFuzz of an end of
// another element, or of an earlier Point element. Cancelled: the list is
// cleared, AbortCode thrown. ResultOk.
int removePointsAtEnds(ElementList& list);

// Moves the Point elements to the end of the list, clusters the element
// ends within radius (inclusive) and reports every end that an earlier,
// unmarked end of another element reached.
void collectCoincidentEnds(ElementList& list, double radius, ReportedEnds& reported);

// First half of S-5: every arc whose mid point lies within m_SubFuzz of its
// chord becomes a Line in its own place in the list. ResultOk.
int straightenFlatArcs(ElementList& list);

// S-6: splits every open arc, spline and elliptical arc at its leftmost
// point; the pieces go to the end of the list. Cancelled: the pieces made so
// far are destroyed, AbortCode thrown. ResultOk.
int splitAtLeftmostPoints(ElementList& list);

// True when the element was split at its leftmost point and its pieces were
// appended to pieces. An element without division points cannot be placed:
// false.
[[nodiscard]] bool splitAtLeftmostPoint(const CVlcElement& e, ElementList& pieces);
