/*
 * Keeps an ordered list of curve positions and answers which of them lie on a plane. Each entry
 * caches its three points on first use, and the exact test is always made on those points; the box
 * tree only narrows down which entries to test. The tree holds iterators into the list and each
 * entry holds its slot number, so both sides must change together. Removing an entry only kills
 * its slot, while adding or forgetting one drops the tree and resets m_walked. The next query on a
 * large list then walks, and the one after it builds a new tree.
 */
#include "pipeline/CurveList.h"

#include "pipeline/Planes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {
// Marks both an entry without a slot (the same value as the default of Entry::slot) and a node
// without children.
constexpr std::size_t npos = static_cast<std::size_t>(-1);
}

// A box tree over the three points of each entry, built once over a list and
// thinned as entries leave it (their slots die; new entries drop the tree).
// A node's box is that of every slot below it, live or not.
class CurveSlabIndex {
public:
    struct Slot {
        CurveList::iterator entry;
        double lo[3], hi[3];
        bool alive = true;
    };

    // Renumbers the slots: after the sort, a leaf's begin and end index m_slots directly and
    // m_order is no longer needed. Whoever stored slot numbers before this call has to read them
    // again from the finished tree.
    explicit CurveSlabIndex(std::vector<Slot> slots) : m_slots(std::move(slots))
    {
        m_order.resize(m_slots.size());
        for (std::size_t i = 0; i < m_order.size(); ++i) m_order[i] = i;
        if (!m_order.empty()) build(0, m_order.size());
        // Slots in leaf order, so that a leaf reads one stretch of memory.
        std::vector<Slot> sorted;
        sorted.reserve(m_slots.size());
        for (std::size_t i : m_order) sorted.push_back(m_slots[i]);
        m_slots.swap(sorted);
        m_order.clear();
    }

    std::size_t size() const { return m_slots.size(); }

    // The boxes above the slot are not shrunk. They can then only be too large, which costs a few
    // extra visits but never loses a live slot.
    void kill(std::size_t slot) { m_slots[slot].alive = false; }
    const Slot& slot(std::size_t i) const { return m_slots[i]; }

    // Live slots whose box may meet the slab |n . p - d| <= reach.
    void query(const ge::Vector3d& n, double d, double reach, std::vector<std::size_t>& out) const
    {
        // The list may be large and still give no slots, when no entry had a finite box; there is
        // then no root to start from.
        if (m_nodes.empty()) return;
        std::vector<std::size_t> stack{0};
        while (!stack.empty()) {
            const Node& node = m_nodes[stack.back()];
            stack.pop_back();
            if (!meets(node.lo, node.hi, n, d, reach)) continue;
            // build sets both children or neither, so testing the left one is enough to tell a
            // leaf.
            if (node.left == npos) {
                for (std::size_t i = node.begin; i < node.end; ++i) {
                    const Slot& s = m_slots[i];
                    if (s.alive && meets(s.lo, s.hi, n, d, reach)) out.push_back(i);
                }
                continue;
            }
            stack.push_back(node.left);
            stack.push_back(node.right);
        }
    }

private:
    struct Node {
        double lo[3], hi[3];
        std::size_t begin = 0, end = 0;      // leaf range of m_order
        std::size_t left = npos, right = npos;
    };
    static constexpr std::size_t kLeafSize = 8;

    // The range of n . p over the box against the slab, with room for the
    // rounding of the products (the exact test is made afterwards).
    static bool meets(const double* lo, const double* hi, const ge::Vector3d& n, double d, double reach)
    {
        const double nv[3] = {n.x, n.y, n.z};
        // Over a box, n . p spans centre - half to centre + half. With n = (0,0,1) and z from 2 to
        // 6, centre is 4 and half is 2: a plane at d = 5 is 1 away and meets the box, one at d = 7
        // is 3 away and does not.
        double centre = 0.0, half = 0.0, size = std::fabs(d);
        for (int k = 0; k < 3; ++k) {
            const double c = 0.5 * (lo[k] + hi[k]), h = 0.5 * (hi[k] - lo[k]);
            centre += nv[k] * c;
            half += std::fabs(nv[k]) * h;
            size += std::fabs(c) + h;
        }
        // The allowance grows with the size of the coordinates, as rounding does. A box let
        // through needlessly is sorted out by the exact test, but one refused wrongly would lose a
        // curve.
        const double slack = reach + 1e-12 * size;
        return std::fabs(centre - d) <= half + slack;
    }

    std::size_t build(std::size_t begin, std::size_t end)
    {
        const std::size_t id = m_nodes.size();
        // The place is taken before the children are built, so the root is node 0, where query
        // starts. The values are gathered in a local and stored last, because the recursive calls
        // grow m_nodes and would invalidate a reference into it.
        m_nodes.push_back(Node{});
        Node node;
        node.begin = begin;
        node.end = end;
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = std::numeric_limits<double>::infinity();
            node.hi[k] = -std::numeric_limits<double>::infinity();
        }
        for (std::size_t i = begin; i < end; ++i) {
            const Slot& s = m_slots[m_order[i]];
            for (int k = 0; k < 3; ++k) {
                node.lo[k] = std::min(node.lo[k], s.lo[k]);
                node.hi[k] = std::max(node.hi[k], s.hi[k]);
            }
        }
        if (end - begin > kLeafSize) {
            // Split at the median of the box centres along the widest axis.
            int axis = 0;
            for (int k = 1; k < 3; ++k)
                if (node.hi[k] - node.lo[k] > node.hi[axis] - node.lo[axis]) axis = k;
            // Splitting by count, not by position, leaves both halves non-empty even when all
            // boxes coincide, so the recursion ends. A range of 9 slots becomes leaves of 4 and 5.
            const std::size_t mid = begin + (end - begin) / 2;
            // This is twice the centre; only the comparison matters, so the halving is left out.
            const auto centre = [&](std::size_t i) { return m_slots[i].lo[axis] + m_slots[i].hi[axis]; };
            std::nth_element(m_order.begin() + static_cast<std::ptrdiff_t>(begin),
                             m_order.begin() + static_cast<std::ptrdiff_t>(mid),
                             m_order.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](std::size_t a, std::size_t b) { return centre(a) < centre(b); });
            node.left = build(begin, mid);
            node.right = build(mid, end);
        }
        m_nodes[id] = node;
        return id;
    }

    std::vector<Slot> m_slots;
    std::vector<std::size_t> m_order; // slots in leaf order while building
    std::vector<Node> m_nodes;
};

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// CurveSlabIndex, which the header only declares.
CurveList::CurveList() = default;
CurveList::~CurveList() = default;

CurveList::CurveList(const CurveList& other)
    : m_entries(other.m_entries), m_frontOrder(other.m_frontOrder), m_backOrder(other.m_backOrder),
      m_unchecked(other.m_unchecked)
{
    // The copied slot numbers belong to the other list's tree. Left in place, they would kill
    // unrelated slots once this list has a tree of its own.
    for (Entry& e : m_entries) e.slot = npos;
}

CurveList& CurveList::operator=(const CurveList& other)
{
    if (this == &other) return *this;
    m_index.reset();
    m_walked = false;
    m_entries = other.m_entries;
    m_frontOrder = other.m_frontOrder;
    m_backOrder = other.m_backOrder;
    m_unchecked = other.m_unchecked;
    for (Entry& e : m_entries) e.slot = npos;
    return *this;
}

// Moving a std::list keeps the iterators to its elements valid, so the tree can move along with
// the entries it points to.
CurveList::CurveList(CurveList&& other) noexcept
    : m_entries(std::move(other.m_entries)), m_frontOrder(other.m_frontOrder), m_backOrder(other.m_backOrder),
      m_unchecked(other.m_unchecked), m_index(std::move(other.m_index)), m_walked(other.m_walked)
{
    other.m_entries.clear();
    other.m_unchecked = 0;
    other.m_walked = false;
}

CurveList& CurveList::operator=(CurveList&& other) noexcept
{
    if (this == &other) return *this;
    m_index = std::move(other.m_index);
    m_entries = std::move(other.m_entries);
    m_frontOrder = other.m_frontOrder;
    m_backOrder = other.m_backOrder;
    m_unchecked = other.m_unchecked;
    m_walked = other.m_walked;
    other.m_entries.clear();
    other.m_unchecked = 0;
    other.m_walked = false;
    return *this;
}

void CurveList::invalidateIndex()
{
    m_walked = false;
    // Without a tree every entry already has npos, so the pass over the list is saved when many
    // entries are pushed in a row.
    if (!m_index) return;
    m_index.reset();
    for (Entry& e : m_entries) e.slot = npos;
}

void CurveList::dropFromIndex(Entry& entry)
{
    if (m_index && entry.slot != npos) m_index->kill(entry.slot);
    entry.slot = npos;
}

void CurveList::push_back(CurvePosition position)
{
    invalidateIndex();
    Entry e;
    e.position = position;
    // Back numbers count up from 1 and front numbers down from -1, so order rises along the list
    // without renumbering. Two pushes at the back and one at the front read -1, 1, 2.
    e.order = ++m_backOrder;
    m_entries.push_back(e);
    ++m_unchecked;
}

void CurveList::push_front(CurvePosition position)
{
    invalidateIndex();
    Entry e;
    e.position = position;
    e.order = --m_frontOrder;
    m_entries.push_front(e);
    ++m_unchecked;
}

void CurveList::clear()
{
    m_index.reset();
    m_walked = false;
    m_entries.clear();
    m_unchecked = 0;
}

std::vector<CurvePosition> CurveList::positions() const
{
    std::vector<CurvePosition> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries) out.push_back(e.position);
    return out;
}

CurveList::iterator CurveList::erase(iterator it)
{
    // Has to come before the erase: a slot left alive would let a later query follow an iterator
    // to a destroyed entry.
    dropFromIndex(*it);
    if (!it->planarChecked) --m_unchecked;
    return m_entries.erase(it);
}

void CurveList::setPlanarChecked(iterator it)
{
    // Keeps m_unchecked exact when the same entry is marked twice; a second decrement would make
    // allPlanarChecked answer wrongly.
    if (it->planarChecked) return;
    it->planarChecked = true;
    --m_unchecked;
}

void CurveList::moveToBack(CurveList& from, iterator it)
{
    // The source only loses a slot and keeps its tree, so a list being emptied entry by entry can
    // go on being queried cheaply. The receiving list drops its own tree, which has no slot for
    // the newcomer.
    from.dropFromIndex(*it);
    invalidateIndex();
    it->order = ++m_backOrder;
    if (!it->planarChecked) {
        --from.m_unchecked;
        ++m_unchecked;
    }
    // Splicing relinks the node without copying it, so the iterator stays valid and from now on
    // belongs to this list.
    m_entries.splice(m_entries.end(), from.m_entries, it);
}

void CurveList::appendAll(CurveList& from)
{
    // Splicing a whole list into itself is not allowed, and the count below would be doubled and
    // then zeroed.
    if (&from == this) return;
    from.m_index.reset();
    invalidateIndex();
    for (Entry& e : from.m_entries) {
        e.slot = npos;
        e.order = ++m_backOrder;
    }
    m_entries.splice(m_entries.end(), from.m_entries);
    m_unchecked += from.m_unchecked;
    from.m_unchecked = 0;
}

const ge::Point3d* CurveList::points(Entry& entry)
{
    if (!entry.hasPoints) {
        const host::DbObject* o = entry.position->m_Object;
        // The origin is the starting value: an object that is not a curve keeps it for both end
        // points.
        entry.points[0] = entry.points[1] = entry.points[2] = ge::Point3d::kOrigin;
        if (const auto* curve = host::Curve::cast(o)) getCurveEndPoints(curve, entry.points[0], entry.points[1]);
        getCurveMidPoint(o, entry.points[2]);
        entry.hasPoints = true;
    }
    return entry.points;
}

void CurveList::forget(iterator it)
{
    // Counted up only when the entry was checked before; an unchecked one is already in
    // m_unchecked.
    if (it->planarChecked) ++m_unchecked;
    it->planarChecked = false;
    it->hasPoints = false;
    // Its points were in the tree: it has to be built again.
    invalidateIndex();
}

void CurveList::forgetAll()
{
    invalidateIndex();
    for (Entry& e : m_entries) e.planarChecked = e.hasPoints = false;
    m_unchecked = m_entries.size();
}

// Only the skip entry itself is left out; entries standing before it are returned as well.
std::vector<CurveList::iterator> CurveList::entriesOnPlane(const ge::Plane& plane, const ge::Tol& tol,
                                                          const_iterator skip)
{
    std::vector<iterator> out;
    if (!plane.isValid()) return out;
    const auto onPlane = [&](Entry& e) {
        const ge::Point3d* p = points(e);
        return plane.isOn(p[0], tol) && plane.isOn(p[1], tol) && plane.isOn(p[2], tol);
    };
    // With 100 entries the first query walks and sets m_walked, the second builds the tree and
    // later ones use it. Once removals bring the list below 64, queries walk again even if a tree
    // exists.
    if (m_entries.size() < kIndexedSize || (!m_index && !m_walked)) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it != skip && onPlane(*it)) out.push_back(it);
        m_walked = m_entries.size() >= kIndexedSize;
        return out;
    }
    if (!m_index) {
        std::vector<CurveSlabIndex::Slot> slots;
        slots.reserve(m_entries.size());
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            const ge::Point3d* p = points(*it);
            CurveSlabIndex::Slot s;
            s.entry = it;
            const double xyz[3][3] = {{p[0].x, p[0].y, p[0].z}, {p[1].x, p[1].y, p[1].z}, {p[2].x, p[2].y, p[2].z}};
            for (int k = 0; k < 3; ++k) {
                s.lo[k] = std::min({xyz[0][k], xyz[1][k], xyz[2][k]});
                s.hi[k] = std::max({xyz[0][k], xyz[1][k], xyz[2][k]});
            }
            // A point that is not finite lies on no plane; its box would only
            // spoil the boxes above it.
            bool finite = true;
            for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(s.lo[k]) && std::isfinite(s.hi[k]);
            // The entry keeps npos, so dropFromIndex later passes over it.
            if (!finite) continue;
            it->slot = slots.size();
            slots.push_back(s);
        }
        m_index = std::make_unique<CurveSlabIndex>(std::move(slots));
        // The constructor has reordered the slots, so the numbers given while collecting are
        // stale. Without this pass, removing one entry would kill the slot of another.
        for (std::size_t i = 0; i < m_index->size(); ++i) m_index->slot(i).entry->slot = i;
    }
    const ge::Vector3d n = plane.normal();
    const ge::Point3d o = plane.pointOnPlane();
    const double d = n.x * o.x + n.y * o.y + n.z * o.z;
    std::vector<std::size_t> found;
    m_index->query(n, d, tol.equalPoint(), found);
    for (std::size_t s : found) {
        iterator it = m_index->slot(s).entry;
        // A box can meet the slab although the points do not lie on the plane, for instance when
        // they lie on either side of it, so each candidate is tested exactly.
        if (it != skip && onPlane(*it)) out.push_back(it);
    }
    // The tree yields slots in leaf order; the order numbers restore the list order that the walk
    // gives.
    std::sort(out.begin(), out.end(), [](iterator a, iterator b) { return a->order < b->order; });
    return out;
}

bool CurveList::restOnPlane(const ge::Plane& plane, const ge::Tol& tol)
{
    if (!plane.isValid()) return false;
    // Also protects the loop below, since stepping past the beginning of an empty list is
    // undefined.
    if (m_entries.empty()) return true;
    for (auto it = std::next(m_entries.begin()); it != m_entries.end(); ++it) {
        const ge::Point3d* p = points(*it);
        if (!(plane.isOn(p[0], tol) && plane.isOn(p[1], tol) && plane.isOn(p[2], tol))) return false;
    }
    return true;
}
