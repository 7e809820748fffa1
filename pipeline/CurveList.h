#pragma once
// A list of curves of the run: positions of m_Objects records, in order.
// Taking a curve from a list never touches its record.
//
// The list remembers what the plane functions learn of each curve (whether
// the host called it planar, its start, end and middle points), so that
// grouping asks the host once per curve, and it keeps a box tree of those
// points, built on first need, so that "every curve on this plane" is a
// query of the plane's thin slab instead of a walk of the whole list. Hence
// a curve must not change while it is in a list, except through the plane
// functions, which forget what they change.
#include "pipeline/DivData.h"

#include "ge/Plane.h"
#include "ge/Point3d.h"
#include "ge/Tol.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// The position of one m_Objects record.
using CurvePosition = SourceRecordSet::iterator;

class CurveSlabIndex;

class CurveList {
public:
    struct Entry {
        CurvePosition position;
        // Known from an earlier ask of the host: the curve is planar (or is
        // kept without one). Set through setPlanarChecked.
        bool planarChecked = false;
        // The start, end and middle points, once read.
        bool hasPoints = false;
        ge::Point3d points[3];
        // List order, also across pushes at the front.
        std::int64_t order = 0;
        // Slot in the box tree; npos when not in it.
        std::size_t slot = static_cast<std::size_t>(-1);
    };
    using iterator = std::list<Entry>::iterator;
    using const_iterator = std::list<Entry>::const_iterator;

    CurveList();
    ~CurveList();
    // Copies the positions and what is known of them, not the box tree.
    CurveList(const CurveList& other);
    CurveList& operator=(const CurveList& other);
    // Takes the entries, what is known of them and the box tree (whose
    // positions stay valid); `other` is left empty.
    CurveList(CurveList&& other) noexcept;
    CurveList& operator=(CurveList&& other) noexcept;

    void push_back(CurvePosition position);
    void push_front(CurvePosition position);
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    CurvePosition front() const { return m_entries.front().position; }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    void clear();
    // The positions in order.
    std::vector<CurvePosition> positions() const;

    // Removes one entry.
    iterator erase(iterator it);
    // Moves the entry of `from` to the end of this list, with what is known of it.
    void moveToBack(CurveList& from, iterator it);
    // Moves every entry of `from` to the end of this list.
    void appendAll(CurveList& from);

    void setPlanarChecked(iterator it);
    // No entry waits for the host's planarity answer.
    bool allPlanarChecked() const { return m_unchecked == 0; }

    // The start, end and middle points of the entry's curve (read once; see isCurveOnPlane).
    const ge::Point3d* points(Entry& entry);
    // Forget what is known of the entry's curve (after it changed).
    void forget(iterator it);
    void forgetAll();

    // The entries after `skip` (or all when skip is end()) whose three points
    // lie on the plane within tol, in list order. Answers as a walk testing
    // each would; from a size on, every query but the first after the list
    // changed asks the box tree instead. The first walks: in the common
    // drawing all curves share one plane, and that one query empties the
    // list, so a tree would be built for nothing.
    std::vector<iterator> entriesOnPlane(const ge::Plane& plane, const ge::Tol& tol, const_iterator skip);
    // Every entry after the first lies on the plane within tol (true for a
    // list of one; false for an invalid plane), as entriesOnPlane would find.
    // Stops at the first that does not.
    bool restOnPlane(const ge::Plane& plane, const ge::Tol& tol);

    // Lists of at least this many entries are searched through the box tree.
    static constexpr std::size_t kIndexedSize = 64;

private:
    void dropFromIndex(Entry& entry);
    void invalidateIndex();

    std::list<Entry> m_entries;
    std::int64_t m_frontOrder = 0, m_backOrder = 0;
    std::size_t m_unchecked = 0; // entries without planarChecked
    std::unique_ptr<CurveSlabIndex> m_index;
    bool m_walked = false; // a query walked the list since the tree was last dropped (or never built)
};
