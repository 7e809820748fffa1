#pragma once
// The node graph: how the open elements of the core's working list meet.
//
// End points within m_ElementalFuzz of one another form one node; a node
// holds one entry per element that ends there, saying through which node
// the element leaves. Nodes are keyed 0, 1, 2, ... in the order of their
// points sorted by x, then y, so the first node of the map is the leftmost
// (lowest among equal x). The map and its nodes are contiguous storage
// (NodeMap, NodeSet below), built with one allocation per stage; the map's
// slots and the build's temporary arrays reuse storage the thread kept from
// its last build (RecycledVectors, engine/PointGrid.h). The graph
// refers to elements by their positions in the working ElementList, which
// must not change while the graph lives; it never owns elements.
//
// Once built (and after every operation below):
// - every element in the graph has exactly two entries (its twins): one in
//   the node of its start (far key = the node of its end, m_FarEnd 1), one
//   in the node of its end (far key = the node of its start, m_FarEnd 0);
// - no entry's far key is its own node's key, every far key names a node
//   that is in the map;
// - every node has at least two entries (dead ends are pruned).
// validateNodeMap checks exactly this.
//
// Concurrency: a graph belongs to one core run on one thread; no locks.
// Every loop polls m_AbortFlag as documented and throws AbortCode.
#include "engine/ElementList.h"
#include "ge/Point3d.h"
#include "ge/Vector3d.h"

#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The key of the node that owns an entry; empty when the entry has none.
using NodeRef = std::optional<std::int32_t>;

// One element end taken at a node.
// Built from (owning node, far key, element, far end); the fields are laid
// out so that an entry takes 24 bytes.
struct CVlcBoundaryNode {
    CVlcBoundaryNode() = default;
    CVlcBoundaryNode(NodeRef nodeRef, std::int32_t farKey, ElementPosition element, std::int16_t farEnd)
        : m_NodeRef(nodeRef), m_FarKey(farKey), m_FarEnd(farEnd), m_Element(element)
    {
    }

    NodeRef m_NodeRef;            // the owning node
    std::int32_t m_FarKey = -1;   // the node at the element's other end
    std::int16_t m_FarEnd = 0;    // which end lies at the far node: 0 start, 1 end
    ElementPosition m_Element{};  // the element in the working list
};

// A node's entries in ascending element id (compared as signed 32-bit);
// at most one entry per element.
struct IterSetNodeComp {
    bool operator()(const CVlcBoundaryNode& a, const CVlcBoundaryNode& b) const
    {
        return static_cast<std::int32_t>((*a.m_Element)->m_Id) < static_cast<std::int32_t>((*b.m_Element)->m_Id);
    }
};

// A node's entries: a sorted vector (the set interface), with room for four
// entries inside, so that a node of a plain crossing allocates nothing.
// Inserting or erasing an entry moves the node's other entries: iterators
// into a node do not outlive a change to it.
using NodeSet = boost::container::flat_set<CVlcBoundaryNode, IterSetNodeComp,
                                           boost::container::small_vector<CVlcBoundaryNode, 4>>;

// The nodes by key, in ascending key order: the map interface the engine
// uses, over one vector indexed by key (the keys are 0, 1, 2, ... as
// buildNodeGraph gives them; negative keys are never nodes). A node is
// found, added or erased in constant time; erasing a node leaves every
// iterator to another node valid; adding a node beyond the highest key so
// far may move every node (as a vector grows).
class NodeMap {
public:
    using key_type = std::int32_t;
    using mapped_type = NodeSet;
    using value_type = std::pair<const std::int32_t, NodeSet>;
    using size_type = std::size_t;

private:
    struct Slot {
        value_type value;
        bool present = false;
        explicit Slot(std::int32_t key) : value(key, NodeSet()) {}
    };

    template <bool Const>
    class Iter {
        using SlotPtr = std::conditional_t<Const, const Slot*, Slot*>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = NodeMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;

        Iter() = default;
        template <bool C = Const, typename = std::enable_if_t<C>>
        Iter(const Iter<false>& other) : m_At(other.m_At), m_End(other.m_End)
        {
        }
        reference operator*() const { return m_At->value; }
        pointer operator->() const { return &m_At->value; }
        Iter& operator++()
        {
            ++m_At;
            skipAbsent();
            return *this;
        }
        Iter operator++(int)
        {
            Iter before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iter& a, const Iter& b) { return a.m_At == b.m_At; }

    private:
        friend class NodeMap;
        template <bool>
        friend class Iter;
        Iter(SlotPtr at, SlotPtr end) : m_At(at), m_End(end) { skipAbsent(); }
        void skipAbsent()
        {
            while (m_At != m_End && !m_At->present) ++m_At;
        }
        SlotPtr m_At = nullptr;
        SlotPtr m_End = nullptr;
    };

public:
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    NodeMap() = default;
    NodeMap(const NodeMap&) = default;
    NodeMap(NodeMap&&) noexcept = default;
    NodeMap& operator=(const NodeMap&) = default;
    NodeMap& operator=(NodeMap&&) noexcept = default;
    // The slot storage goes back to the thread (RecycledVectors) for the
    // next map built on it.
    ~NodeMap();

    bool empty() const { return m_Count == 0; }
    size_type size() const { return m_Count; }

    // The first node (the lowest key); end() for an empty map.
    iterator begin() { return iterator(firstSlot(), endSlot()); }
    iterator end() { return iterator(endSlot(), endSlot()); }
    const_iterator begin() const { return const_iterator(firstSlot(), endSlot()); }
    const_iterator end() const { return const_iterator(endSlot(), endSlot()); }

    iterator find(std::int32_t key) { return has(key) ? iterator(slotAt(key), endSlot()) : end(); }
    const_iterator find(std::int32_t key) const { return has(key) ? const_iterator(slotAt(key), endSlot()) : end(); }
    size_type count(std::int32_t key) const { return has(key) ? 1 : 0; }
    // Throws std::out_of_range for a key that is no node.
    NodeSet& at(std::int32_t key);
    const NodeSet& at(std::int32_t key) const;
    // The node, added (empty) when missing. Throws std::out_of_range for a
    // negative key.
    NodeSet& operator[](std::int32_t key);

    // Erases the node; answers the next one (found by a search over the
    // slots that follow: erase by key where the next one is not needed).
    iterator erase(const_iterator position);
    iterator erase(iterator position) { return erase(const_iterator(position)); }
    size_type erase(std::int32_t key);
    void clear() noexcept;
    // Room for the keys 0 .. keys - 1 (none of them a node yet).
    void reserveKeys(std::int32_t keys);
    // Makes key (below the keys reserved) a node holding entries, which must
    // be in the node order already. For building.
    void adoptNode(std::int32_t key, NodeSet::sequence_type&& entries);

private:
    bool has(std::int32_t key) const
    {
        return key >= 0 && static_cast<std::size_t>(key) < m_Slots.size() && m_Slots[static_cast<std::size_t>(key)].present;
    }
    Slot* slotAt(std::int32_t key) { return m_Slots.data() + key; }
    const Slot* slotAt(std::int32_t key) const { return m_Slots.data() + key; }
    Slot* endSlot() { return m_Slots.data() + m_Slots.size(); }
    const Slot* endSlot() const { return m_Slots.data() + m_Slots.size(); }
    // The first present slot; moves the hint on past erased ones (so even
    // the const form writes: one thread at a time, as for the whole graph).
    Slot* firstSlot() { return m_Slots.data() + firstIndex(); }
    const Slot* firstSlot() const { return m_Slots.data() + firstIndex(); }
    std::size_t firstIndex() const;
    void eraseSlot(Slot& slot) noexcept;

    std::vector<Slot> m_Slots;
    std::size_t m_Count = 0;
    mutable std::size_t m_First = 0; // no slot below it is present
};

// Fills map (expected empty) from the open elements of list. An element
// whose end points cannot be collected, come back empty or are not finite
// writes "\n--- Element Type: %d" and stays out; one whose two ends fall in
// one node writes "\nCriticalNode Error1!" and stays out. Ends are keyed
// first come first served: in x-then-y order, each unclaimed end claims
// every unclaimed end within m_ElementalFuzz (inclusive) of itself, no
// chaining beyond. Then removeSelfLoops and pruneDeadEnds. ResultOk;
// ResultFailed with map emptied when memory runs out. Throws AbortCode
// (after clearing map) when m_AbortFlag is set.
[[nodiscard]] int buildNodeGraph(NodeMap& map, ElementList& list);

// End 0: the element's start point, end 1: its end point (z = 0); the
// origin for any other value.
ge::Point3d getReferencePoint(const CVlcBoundaryNode& entry, std::int16_t end);
// The element's point at the owning node (the end opposite m_FarEnd); the
// origin when m_FarEnd is neither 0 nor 1.
ge::Point3d getReferenceExitPoint(const CVlcBoundaryNode& entry);
// The direction from the element's point at end into the element, not
// normalised: a Line, the other end minus that point; other kinds, the
// curve point at 1/4 (end 0) or 3/4 (end 1) of the parameter interval minus
// that point. The zero vector for an end other than 0 or 1 or an element
// without curve.
ge::Vector3d getReferenceDirection(const CVlcBoundaryNode& entry, std::int16_t end);

// Erases every entry whose far key is its own node's key. ResultOk. On
// AbortCode the map is cleared and the code thrown on.
[[nodiscard]] int removeSelfLoops(NodeMap& map);
// Removes every dangling chain from its free end back to the first node
// with two or more other entries; isolated paths vanish; emptied nodes are
// erased after the full pass. ResultOk. On AbortCode the map is cleared
// and the code thrown on; another exception (memory) shows "Internal Error
// #122" and answers ResultFailed with the map emptied.
[[nodiscard]] int pruneDeadEnds(NodeMap& map);
// pruneDeadEnds restricted to the chains that start at the given nodes:
// the same result as the full pass when every other node already has two
// or more entries (as after a removal from a pruned graph), at a cost that
// does not grow with the rest of the map. The keys in any order, repeats
// allowed.
[[nodiscard]] int pruneDeadEndsAt(NodeMap& map, std::vector<std::int32_t> keys);
// One dangling chain from node start: while the node has one entry, empty
// it, erase the twin from the far node and go on there; a node left with no
// entries goes to emptied. A missing twin writes "\nNode size: <%d>" and
// shows "Internal Error #115-1" (the chain stays); a far key naming no node
// shows "Internal Error #116-1" and drops the dangling entry. ResultOk.
int pruneDeadEndChain(NodeMap& map, NodeMap::iterator start, std::vector<std::int32_t>& emptied);

// Removes the connected part of the graph that contains the first node.
// False for an empty map.
bool removeComponent(NodeMap& map);
// Empties every node and erases it. ResultOk.
int clearNodeMap(NodeMap& map);
// clearNodeMap, then frees the map.
void destroyNodeMap(std::unique_ptr<NodeMap>& map);

// The entry of the node for the same element (by element id), or end().
NodeSet::const_iterator findEntryFor(const NodeSet& node, const CVlcBoundaryNode& entry);

// The invariants above. With requireDegreeTwo false, nodes with fewer than
// two entries pass (a graph not pruned yet). Empty when they hold, else
// the first violation found.
std::string validateNodeMap(const NodeMap& map, bool requireDegreeTwo = true);
