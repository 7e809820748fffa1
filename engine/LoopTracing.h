#pragma once
// Loop tracing: a walk over the node graph from its first (leftmost) node,
// always taking the leftmost branch, until it meets an element it has
// already used. Started at the leftmost node of a connected part, the walk
// runs clockwise round the outside of that part.
//
// Angles are counter-clockwise angles about +Z from a reference direction
// to a candidate direction, in [0, 2 pi).
//
// Concurrency: runs inside one core run on one thread; no locks. Polls
// m_AbortFlag after every round of the walk and every step removed.
#include "engine/NodeGraph.h"

#include <boost/multi_index/mem_fun.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include <map>

// One step of a walk: the node entry by which the walk leaves a node
// (m_NodeRef the node left from), and the step's position in the walk.
struct ChainEntry {
    NodeRef m_NodeRef;
    std::int32_t m_FarKey = -1;
    ElementPosition m_Element{};
    std::int16_t m_FarEnd = 0;
    // 0 for the first step, then 1, 2, ... Double, so that orders stay
    // distinct however long the walk.
    double m_Order = 0.0;

    std::int32_t elementId() const { return static_cast<std::int32_t>((*m_Element)->m_Id); }
    CVlcBoundaryNode asNode() const { return {m_NodeRef, m_FarKey, m_Element, m_FarEnd}; }
    static ChainEntry fromNode(const CVlcBoundaryNode& n, double order)
    {
        return {n.m_NodeRef, n.m_FarKey, n.m_Element, n.m_FarEnd, order};
    }
};

struct ByOrder {};
struct ByElement {};

// The chain of one walk: iterated in walk order; an element can be in it
// only once (a second insertion for the same element id fails).
using LoopChain = boost::multi_index_container<
    ChainEntry,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_unique<boost::multi_index::tag<ByOrder>,
                                           boost::multi_index::member<ChainEntry, double, &ChainEntry::m_Order>>,
        boost::multi_index::ordered_unique<
            boost::multi_index::tag<ByElement>,
            boost::multi_index::const_mem_fun<ChainEntry, std::int32_t, &ChainEntry::elementId>>>>;

// The candidates of one step, by ascending angle; equal angles keep their
// insertion order (ascending element id).
using TmpNodeMap = std::multimap<double, CVlcBoundaryNode>;

// The first two steps of a walk from the first node S of the map: the
// candidates at S are measured from (-1, 0, 0); second = the last candidate
// (largest angle, ties to the highest id), first = the twin of the first
// candidate (smallest angle, ties to the lowest id). A candidate whose
// direction has zero length (or whose m_FarEnd is neither 0 nor 1) is left
// out. Failures show "Internal Error #107" (empty map), "#119-1" (S has no
// usable entries), "#131-1" (far node missing) or "#138-1" (twin missing)
// and leave both outs empty. ResultOk.
int findStartPair(const NodeMap& map, std::optional<ChainEntry>& first, std::optional<ChainEntry>& second);

// The step after current: at the node N where current's element ends, the
// candidate with the largest angle from the way back (ties to the highest
// id), skipping the way back itself. Zero-length directions are left out.
// ResultOk with next set; -111 with next untouched when N is missing
// ("\nErr TrueNode: %i", "Internal Error #108") or no candidate is left.
[[nodiscard]] int findNextStep(const NodeMap& map, const ChainEntry& current, ChainEntry& next);

// Empties chain and fills it with one walk from the first node of the map.
// When the walk meets again an element other than the one it arrived at S
// on (a bridge), the steps up to and including that element's first
// crossing are cut. A walk that cannot go on ends with the chain as it
// stands. ResultOk; ResultFailed with the chain emptied when memory runs
// out. On AbortCode the chain is emptied and the code thrown on.
[[nodiscard]] int traceLoops(const NodeMap& map, LoopChain& chain);

// Takes out of the graph every node the walk left from (all their entries
// and the twins), then prunes what is left dangling. An empty chain shows
// "Internal Error #338" and takes out the first node instead, so that the
// caller's tracing loop always makes progress. ResultOk. On AbortCode the
// map is cleared and the code thrown on; another exception (memory) shows
// "Internal Error #336" and answers ResultFailed with the map emptied.
[[nodiscard]] int removeTracedNodes(NodeMap& map, const LoopChain& chain);
