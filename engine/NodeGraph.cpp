#include "engine/NodeGraph.h"

#include "engine/EngineMessages.h"
#include "engine/PointGrid.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// The lines' formats take an int (%d): the value is passed as one.
std::string formatLine(const char* format, int value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

CVlcBoundaryNode probeFor(ElementPosition element)
{
    CVlcBoundaryNode probe;
    probe.m_Element = element;
    return probe;
}

} // namespace

NodeMap::Slot* NodeMap::firstSlot()
{
    while (m_First < m_Slots.size() && !m_Slots[m_First].present) ++m_First;
    return m_Slots.data() + m_First;
}

NodeSet& NodeMap::at(std::int32_t key)
{
    if (!has(key)) throw std::out_of_range("no node with this key");
    return slotAt(key)->value.second;
}

const NodeSet& NodeMap::at(std::int32_t key) const
{
    if (!has(key)) throw std::out_of_range("no node with this key");
    return slotAt(key)->value.second;
}

NodeSet& NodeMap::operator[](std::int32_t key)
{
    if (key < 0) throw std::out_of_range("negative node key");
    reserveKeys(key + 1);
    Slot& slot = *slotAt(key);
    if (!slot.present) {
        slot.present = true;
        ++m_Count;
        m_First = std::min(m_First, static_cast<std::size_t>(key));
    }
    return slot.value.second;
}

NodeMap::iterator NodeMap::erase(const_iterator position)
{
    Slot* slot = m_Slots.data() + (position.m_At - m_Slots.data());
    NodeSet& node = slot->value.second;
    node.clear();
    node.shrink_to_fit();
    slot->present = false;
    --m_Count;
    return iterator(slot + 1, endSlot());
}

NodeMap::size_type NodeMap::erase(std::int32_t key)
{
    if (!has(key)) return 0;
    erase(const_iterator(slotAt(key), endSlot()));
    return 1;
}

void NodeMap::clear() noexcept
{
    m_Slots.clear();
    m_Slots.shrink_to_fit();
    m_Count = 0;
    m_First = 0;
}

void NodeMap::reserveKeys(std::int32_t keys)
{
    const auto wanted = static_cast<std::size_t>(std::max<std::int32_t>(keys, 0));
    if (wanted <= m_Slots.size()) return;
    if (wanted > m_Slots.capacity()) m_Slots.reserve(std::max(wanted, 2 * m_Slots.capacity()));
    while (m_Slots.size() < wanted) m_Slots.emplace_back(static_cast<std::int32_t>(m_Slots.size()));
}

NodeSet::const_iterator findEntryFor(const NodeSet& node, const CVlcBoundaryNode& entry)
{
    return node.find(probeFor(entry.m_Element));
}

ge::Point3d getReferencePoint(const CVlcBoundaryNode& entry, std::int16_t end)
{
    if (end == 0) {
        const ge::Point2d p = getStartPoint(**entry.m_Element);
        return {p.x, p.y, 0.0};
    }
    if (end == 1) {
        const ge::Point2d p = getEndPoint(**entry.m_Element);
        return {p.x, p.y, 0.0};
    }
    return ge::Point3d::kOrigin;
}

ge::Point3d getReferenceExitPoint(const CVlcBoundaryNode& entry)
{
    if (entry.m_FarEnd == 0) return getReferencePoint(entry, 1);
    if (entry.m_FarEnd == 1) return getReferencePoint(entry, 0);
    return ge::Point3d::kOrigin;
}

ge::Vector3d getReferenceDirection(const CVlcBoundaryNode& entry, std::int16_t end)
{
    if (end != 0 && end != 1) return {};
    const CVlcElement& e = **entry.m_Element;
    if (!e.m_Curve) return {};
    const ge::Point3d p = getReferencePoint(entry, end);
    if (e.m_Type == ElementType::Line) return getReferencePoint(entry, static_cast<std::int16_t>(1 - end)) - p;
    const ge::Interval iv = getInterval(e);
    const double param = iv.lowerBound() + (end == 0 ? 0.25 : 0.75) * iv.length();
    const ge::Point2d q = pointAtParam(e, param);
    return ge::Point3d(q.x, q.y, 0.0) - p;
}

int buildNodeGraph(NodeMap& map, ElementList& list)
{
    std::vector<ElementEnd> ends;
    std::vector<std::pair<ge::Point2d, std::size_t>> sorted;
    try {
        ends.reserve(2 * list.size());
        sorted.reserve(2 * list.size());
        // 1. Two records per element whose end points are usable.
        std::deque<ge::Point2d> points;
        for (auto it = list.begin(); it != list.end(); ++it) {
            const int collected = collectElementEndPoints(**it, points);
            // An empty list (an element without geometry) or a non-finite
            // end must never reach the grid.
            if (collected != ResultOk || points.empty() || !points.front().isFinite() || !points.back().isFinite()) {
                engineDebugOutput(formatLine("\n--- Element Type: %d", static_cast<int>((*it)->m_Type)));
                continue;
            }
            sorted.emplace_back(points.front(), ends.size());
            ends.push_back({-1, it, 0});
            sorted.emplace_back(points.back(), ends.size());
            ends.push_back({-1, it, 1});
        }
        // 2. x, then y; stable, so that equal points keep the list order.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.first.x < b.first.x || (a.first.x == b.first.x && a.first.y < b.first.y);
        });
        // The payload is the position in sorted order: the keys are given
        // in that order, so the records they go to lie close together.
        PointSet pointSet;
        pointSet.reserve(sorted.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) pointSet.push_back({sorted[i].first, i});
        // 3. and 4. Keys, first come first served.
        if (!pointSet.empty()) {
            std::vector<std::int32_t> keyAt(pointSet.size(), -1);
            PointGrid grid(pointSet);
            PointSet querySet(1);
            grid.setQueryPoints(querySet);
            GridResult found;
            std::int32_t key = 0;
            if (grid.status() != ResultOk) {
                clearNodeMap(map);
                return ResultFailed;
            }
            for (std::size_t i = 0; i < pointSet.size(); ++i) {
                if (keyAt[i] == -1) {
                    querySet[0].point = pointSet[i].point;
                    grid.query(0, m_ElementalFuzz, found);
                    for (GridEntry* hit : found)
                        if (keyAt[hit->payload] == -1) keyAt[hit->payload] = key;
                    ++key;
                }
                throwIfAborted();
            }
            for (std::size_t i = 0; i < sorted.size(); ++i) ends[sorted[i].second].m_Key = keyAt[i];
        }
        // 5. Pair the two records of every element (records 2i and 2i + 1).
        // Elements come in list order, mostly in ascending id: the end of
        // the node is the first place to try.
        std::int32_t keys = 0;
        for (const ElementEnd& e : ends) keys = std::max(keys, e.m_Key + 1);
        map.reserveKeys(keys);
        auto enter = [&map](std::int32_t key, const CVlcBoundaryNode& entry) {
            NodeSet& node = map[key];
            node.insert(node.end(), entry);
        };
        for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
            const ElementEnd& start = ends[i];
            const ElementEnd& end = ends[i + 1];
            if (start.m_Key == end.m_Key || start.m_Key < 0 || end.m_Key < 0) {
                engineDebugOutput("\nCriticalNode Error1!");
                throwIfAborted();
                continue;
            }
            enter(start.m_Key, {NodeRef(start.m_Key), end.m_Key, start.m_Element, 1});
            throwIfAborted();
            enter(end.m_Key, {NodeRef(end.m_Key), start.m_Key, end.m_Element, 0});
            throwIfAborted();
        }
    } catch (int) {
        clearNodeMap(map);
        throw;
    } catch (...) {
        clearNodeMap(map);
        return ResultFailed;
    }
    // 6.
    if (removeSelfLoops(map) != ResultOk) return ResultFailed;
    return pruneDeadEnds(map);
}

int removeSelfLoops(NodeMap& map)
{
    try {
        for (auto& [key, node] : map) {
            for (auto it = node.begin(); it != node.end();) {
                if (it->m_FarKey == key)
                    it = node.erase(it);
                else
                    ++it;
            }
            throwIfAborted();
        }
    } catch (int) {
        clearNodeMap(map);
        throw;
    }
    return ResultOk;
}

int pruneDeadEndChain(NodeMap& map, NodeMap::iterator start, std::vector<std::int32_t>& emptied)
{
    NodeMap::iterator n = start;
    while (true) {
        NodeSet& node = n->second;
        if (node.empty()) {
            emptied.push_back(n->first);
            return ResultOk;
        }
        if (node.size() >= 2) return ResultOk;
        const CVlcBoundaryNode e = *node.begin();
        NodeMap::iterator far = map.find(e.m_FarKey);
        if (far == map.end()) {
            // The entry dangles: its twin cannot exist. Drop it so that the
            // chain ends here instead of repeating the warning.
            engineWarning(L"Internal Error #116-1");
            node.clear();
            emptied.push_back(n->first);
            return ResultOk;
        }
        if (far == n) {
            // A self loop left in the graph: the entry is its own twin.
            node.clear();
            emptied.push_back(n->first);
            return ResultOk;
        }
        auto twin = findEntryFor(far->second, e);
        if (twin == far->second.end()) {
            engineDebugOutput(formatLine("\nNode size: <%d>", static_cast<int>(far->second.size())));
            engineWarning(L"Internal Error #115-1");
            return ResultOk;
        }
        node.clear();
        emptied.push_back(n->first);
        far->second.erase(twin);
        n = far;
    }
}

namespace {

int pruneFrom(NodeMap& map, std::vector<std::int32_t>& keys, bool allNodes)
{
    try {
        if (map.empty()) return ResultOk;
        std::vector<std::int32_t> emptied;
        if (allNodes) {
            for (auto it = map.begin(); it != map.end(); ++it) {
                pruneDeadEndChain(map, it, emptied);
                throwIfAborted();
            }
        } else {
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            for (std::int32_t key : keys) {
                auto it = map.find(key);
                if (it != map.end()) pruneDeadEndChain(map, it, emptied);
                throwIfAborted();
            }
        }
        // Nodes are erased only now, so the walk above stayed valid.
        for (std::int32_t key : emptied) map.erase(key);
    } catch (int) {
        clearNodeMap(map);
        throw;
    } catch (...) {
        // Half a chain may be gone: what is left is no graph any more.
        engineWarning(L"Internal Error #122");
        clearNodeMap(map);
        return ResultFailed;
    }
    return ResultOk;
}

} // namespace

int pruneDeadEnds(NodeMap& map)
{
    std::vector<std::int32_t> none;
    return pruneFrom(map, none, true);
}

int pruneDeadEndsAt(NodeMap& map, std::vector<std::int32_t> keys)
{
    return pruneFrom(map, keys, false);
}

bool removeComponent(NodeMap& map)
{
    if (map.empty()) return false;
    // A node is erased when it is visited, so "not visited yet" is "still in
    // the map": no set of visited keys is needed. A key may be queued twice;
    // the second time its node is gone and nothing happens.
    std::deque<std::int32_t> queue{map.begin()->first};
    while (!queue.empty()) {
        auto it = map.find(queue.front());
        queue.pop_front();
        if (it == map.end()) continue;
        for (const CVlcBoundaryNode& e : it->second)
            if (map.count(e.m_FarKey)) queue.push_back(e.m_FarKey);
        map.erase(it);
        if (map.empty()) queue.clear();
    }
    return true;
}

int clearNodeMap(NodeMap& map)
{
    map.clear();
    return ResultOk;
}

void destroyNodeMap(std::unique_ptr<NodeMap>& map)
{
    if (!map) return;
    clearNodeMap(*map);
    map.reset();
}

std::string validateNodeMap(const NodeMap& map, bool requireDegreeTwo)
{
    std::map<std::uint32_t, int> entriesPerElement;
    for (const auto& [key, node] : map) {
        const std::string at = " at node " + std::to_string(key);
        if (requireDegreeTwo && node.size() < 2) return "node with fewer than two entries" + at;
        for (const CVlcBoundaryNode& e : node) {
            if (!e.m_NodeRef || *e.m_NodeRef != key) return "entry does not name its own node" + at;
            if (e.m_FarKey == key) return "self loop" + at;
            if (e.m_FarEnd != 0 && e.m_FarEnd != 1) return "far end neither 0 nor 1" + at;
            auto far = map.find(e.m_FarKey);
            if (far == map.end()) return "far key names no node" + at;
            auto twin = findEntryFor(far->second, e);
            if (twin == far->second.end()) return "entry without twin" + at;
            if (twin->m_FarKey != key || twin->m_FarEnd != 1 - e.m_FarEnd || twin->m_Element != e.m_Element)
                return "twins not symmetric" + at;
            ++entriesPerElement[(*e.m_Element)->m_Id];
        }
    }
    for (const auto& [id, count] : entriesPerElement)
        if (count != 2) return "element " + std::to_string(id) + " has " + std::to_string(count) + " entries";
    return {};
}
