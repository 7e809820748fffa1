#include "engine/NodeGraph.h"

#include "engine/EngineMessages.h"
#include "engine/PointGrid.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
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
    // The set's comparison reads nothing but the element's id, so the other fields can keep their
    // defaults.
    CVlcBoundaryNode probe;
    probe.m_Element = element;
    return probe;
}

} // namespace

std::size_t NodeMap::firstIndex() const
{
    while (m_First < m_Slots.size() && !m_Slots[m_First].present) ++m_First;
    return m_First;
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

void NodeMap::eraseSlot(Slot& slot) noexcept
{
    NodeSet& node = slot.value.second;
    node.clear();
    node.shrink_to_fit();
    slot.present = false;
    --m_Count;
}

NodeMap::iterator NodeMap::erase(const_iterator position)
{
    Slot* slot = m_Slots.data() + (position.m_At - m_Slots.data());
    eraseSlot(*slot);
    return iterator(slot + 1, endSlot());
}

NodeMap::size_type NodeMap::erase(std::int32_t key)
{
    if (!has(key)) return 0;
    // No next node to find: that search would cross every erased slot
    // beyond this one.
    eraseSlot(*slotAt(key));
    return 1;
}

void NodeMap::clear() noexcept
{
    RecycledVectors<Slot>::give(m_Slots);
    m_Slots.shrink_to_fit();
    m_Count = 0;
    m_First = 0;
}

NodeMap::~NodeMap()
{
    RecycledVectors<Slot>::give(m_Slots);
}

void NodeMap::adoptNode(std::int32_t key, NodeSet::sequence_type&& entries)
{
    Slot& slot = *slotAt(key);
    slot.value.second.adopt_sequence(boost::container::ordered_unique_range, std::move(entries));
    if (!slot.present) {
        slot.present = true;
        ++m_Count;
        m_First = std::min(m_First, static_cast<std::size_t>(key));
    }
}

void NodeMap::reserveKeys(std::int32_t keys)
{
    const auto wanted = static_cast<std::size_t>(std::max<std::int32_t>(keys, 0));
    if (wanted <= m_Slots.size()) return;
    if (m_Slots.capacity() == 0) m_Slots = RecycledVectors<Slot>::take();
    if (wanted > m_Slots.capacity()) m_Slots.reserve(std::max(wanted, 2 * m_Slots.capacity()));
    while (m_Slots.size() < wanted) m_Slots.emplace_back(static_cast<std::int32_t>(m_Slots.size()));
}

NodeSet::const_iterator findEntryFor(const NodeSet& node, const CVlcBoundaryNode& entry)
{
    // The same position first: no element need be read. An entry for the
    // element is the node's only one with its id, so the search by id
    // below finds the same entry when there is one.
    for (auto it = node.begin(); it != node.end(); ++it)
        if (it->m_Element == entry.m_Element) return it;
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
    // m_FarEnd names the end at the other node, so the owning node holds the opposite one: far end
    // 1 means the element starts here.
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
    // For an interval from 2 to 6, end 0 samples at 2 + 0.25 * 4 = 3 and end 1 at 2 + 0.75 * 4 =
    // 5, so both directions point from their end into the curve.
    const double param = iv.lowerBound() + (end == 0 ? 0.25 : 0.75) * iv.length();
    const ge::Point2d q = pointAtParam(e, param);
    return ge::Point3d(q.x, q.y, 0.0) - p;
}

namespace {

// What the build carries with each end through the sort and the grid, so
// that later passes read it in sorted order instead of going back to
// arrays by element (one cache miss each on large drawings).
struct EndPayload {
    ElementPosition element;
    std::uint32_t end = 0; // 2j: element j's start, 2j + 1: its end
    std::int32_t id = 0;   // signed, as the node order compares
};
using EndEntry = BasicGridEntry<EndPayload>;
using EndSet = BasicPointSet<EndPayload>;

// x, then y.
template <typename Entry>
bool endLess(const Entry& a, const Entry& b)
{
    return a.point.x < b.point.x || (a.point.x == b.point.x && a.point.y < b.point.y);
}

// Runs this short are sorted by insertion (stable).
constexpr std::size_t kShortRun = 32;
// Bucketing nests no deeper (points crowding towards one value, as in a
// geometric series, would otherwise nest once per few points).
constexpr int kMaxBucketDepth = 16;

template <typename Entry>
void insertionSort(Entry* first, Entry* last)
{
    for (Entry* i = first + 1; i < last; ++i) {
        const Entry v = *i;
        Entry* j = i;
        for (; j > first && endLess(v, *(j - 1)); --j) *j = *(j - 1);
        *j = v;
    }
}

// Sorts [first, last) by endLess, stably, with buffer (room for as many
// entries) as scratch: a counting sort over buckets of x (of y when every
// x is equal; the bucket number never falls as the value grows, and equal
// values share a bucket), then each crowded bucket the same way. The
// result is that of one stable sort; the work is about linear whatever the
// layout (lattices put thousands of ends on one x).
template <typename Entry>
void sortRun(Entry* first, Entry* last, Entry* buffer, std::vector<std::uint32_t>& end, int depth)
{
    const auto n = static_cast<std::size_t>(last - first);
    if (n <= kShortRun) {
        insertionSort(first, last);
        return;
    }
    if (depth >= kMaxBucketDepth || n >= std::numeric_limits<std::uint32_t>::max()) {
        std::stable_sort(first, last, endLess<Entry>);
        return;
    }
    double loX = first->point.x, hiX = loX, loY = first->point.y, hiY = loY;
    for (const Entry* e = first; e != last; ++e) {
        loX = std::min(loX, e->point.x);
        hiX = std::max(hiX, e->point.x);
        loY = std::min(loY, e->point.y);
        hiY = std::max(hiY, e->point.y);
    }
    const bool byX = hiX > loX;
    if (!byX && !(hiY > loY)) return; // one point: already in order
    const double lo = byX ? loX : loY;
    const double width = byX ? hiX - loX : hiY - loY;
    const std::size_t buckets = n / 2 + 1;
    const double top = static_cast<double>(buckets - 1);
    const double scale = top / width;
    if (!std::isfinite(width) || !std::isfinite(scale)) {
        std::stable_sort(first, last, endLess<Entry>);
        return;
    }
    auto bucketOf = [&](const Entry& e) -> std::size_t {
        const double t = ((byX ? e.point.x : e.point.y) - lo) * scale;
        if (!(t > 0.0)) return 0;
        return t < top ? static_cast<std::size_t>(t) : buckets - 1;
    };
    // end[b] counts, then (after placing) marks the end of bucket b.
    end.assign(buckets + 1, 0);
    for (const Entry* e = first; e != last; ++e) ++end[bucketOf(*e) + 1];
    for (std::size_t b = 0; b < buckets; ++b) end[b + 1] += end[b];
    for (const Entry* e = first; e != last; ++e) buffer[end[bucketOf(*e)]++] = *e;
    std::copy(buffer, buffer + n, first);
    // The crowded buckets, each with a count table of its own.
    std::vector<std::uint32_t> inner;
    std::uint32_t from = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::uint32_t to = end[b];
        if (to - from > 1) sortRun(first + from, first + to, buffer + from, inner, depth + 1);
        from = to;
    }
}

void sortEnds(EndSet& ends, EndSet& buffer, std::vector<std::uint32_t>& end)
{
    if (ends.size() < 2) return;
    buffer.resize(ends.size());
    sortRun(ends.data(), ends.data() + ends.size(), buffer.data(), end, 0);
}

} // namespace

int buildNodeGraph(NodeMap& map, ElementList& list)
{
    try {
        // Every array of the build reuses the storage of the thread's last
        // build (the pages are already there); all go back however the
        // build ends.
        RecycledVector<EndEntry> pointsKept, bufferKept;
        RecycledVector<std::int32_t> keyAtKept, keyOfEndKept, farKeyAtKept;
        RecycledVector<std::uint32_t> countsKept, gatheredKept;
        RecycledVector<std::size_t> endKept;
        // 1. Two ends per element whose end points are usable, in list
        // order: end 2j is element j's start, 2j + 1 its end. The points go
        // to the set the grid is built over.
        if (list.size() > std::numeric_limits<std::uint32_t>::max() / 2) throw std::bad_alloc();
        EndSet& pointSet = pointsKept.v;
        pointSet.reserve(2 * list.size());
        std::uint32_t elements = 0;
        std::deque<ge::Point2d> points;
        for (auto it = list.begin(); it != list.end(); ++it) {
            const int collected = collectElementEndPoints(**it, points);
            // An empty list (an element without geometry) or a non-finite
            // end must never reach the grid.
            if (collected != ResultOk || points.empty() || !points.front().isFinite() || !points.back().isFinite()) {
                engineDebugOutput(formatLine("\n--- Element Type: %d", static_cast<int>((*it)->m_Type)));
                continue;
            }
            const auto id = static_cast<std::int32_t>((*it)->m_Id);
            pointSet.push_back({points.front(), {it, 2 * elements, id}});
            pointSet.push_back({points.back(), {it, 2 * elements + 1, id}});
            ++elements;
        }
        // 2. x, then y; stable, so that equal points keep the list order.
        sortEnds(pointSet, bufferKept.v, countsKept.v);
        RecycledVectors<EndEntry>::give(bufferKept.v);
        RecycledVectors<std::uint32_t>::give(countsKept.v);
        // 3. and 4. Keys, first come first served, given in sorted order.
        const std::size_t n = pointSet.size();
        std::vector<std::int32_t>& keyAt = keyAtKept.v; // by sorted position
        keyAt.assign(n, -1);
        std::int32_t keys = 0;
        if (n > 0) {
            BasicPointGrid<EndPayload> grid(pointSet);
            if (grid.status() != ResultOk) {
                clearNodeMap(map);
                return ResultFailed;
            }
            EndSet querySet(1);
            grid.setQueryPoints(querySet);
            BasicGridResult<EndPayload> found;
            for (std::size_t i = 0; i < n; ++i) {
                if (keyAt[i] == -1) {
                    querySet[0].point = pointSet[i].point;
                    grid.query(0, m_ElementalFuzz, found);
                    for (EndEntry* hit : found) {
                        std::int32_t& k = keyAt[static_cast<std::size_t>(hit - pointSet.data())];
                        if (k == -1) k = keys;
                    }
                    ++keys;
                }
                throwIfAborted();
            }
        }
        std::vector<std::int32_t>& keyOfEnd = keyOfEndKept.v;
        keyOfEnd.resize(n);
        for (std::size_t i = 0; i < n; ++i) keyOfEnd[pointSet[i].payload.end] = keyAt[i];
        // 5. An element whose two ends fall in one node stays out (the
        // lines in list order).
        for (std::size_t j = 0; j < elements; ++j) {
            // (No key at all: the tolerance is not usable.)
            if (keyOfEnd[2 * j] == keyOfEnd[2 * j + 1] || keyOfEnd[2 * j] < 0 || keyOfEnd[2 * j + 1] < 0) {
                engineDebugOutput("\nCriticalNode Error1!");
                throwIfAborted();
            }
        }
        // The node at the other end of each end, in sorted order: an end
        // takes part when its element's two keys are distinct and given.
        std::vector<std::int32_t>& farKeyAt = farKeyAtKept.v;
        farKeyAt.resize(n);
        for (std::size_t i = 0; i < n; ++i) farKeyAt[i] = keyOfEnd[pointSet[i].payload.end ^ 1u];
        auto usable = [&](std::size_t i) { return keyAt[i] >= 0 && farKeyAt[i] >= 0 && keyAt[i] != farKeyAt[i]; };
        // Every node gathers its entries (visiting the ends in sorted order,
        // which keeps the writes close together), then takes them in
        // ascending element id as one sorted run.
        std::vector<std::size_t>& end = endKept.v;
        end.assign(static_cast<std::size_t>(keys) + 1, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (usable(i)) ++end[static_cast<std::size_t>(keyAt[i]) + 1];
        for (std::size_t k = 0; k < static_cast<std::size_t>(keys); ++k) end[k + 1] += end[k];
        // The ends' sorted positions alone, by node.
        std::vector<std::uint32_t>& gathered = gatheredKept.v;
        gathered.resize(end.back());
        for (std::size_t i = 0; i < n; ++i)
            if (usable(i)) gathered[end[static_cast<std::size_t>(keyAt[i])]++] = static_cast<std::uint32_t>(i);
        map.reserveKeys(keys);
        std::size_t first = 0;
        // Ascending id; for one id, list order.
        auto byId = [&pointSet](std::uint32_t x, std::uint32_t y) {
            const EndPayload& a = pointSet[x].payload;
            const EndPayload& b = pointSet[y].payload;
            return a.id < b.id || (a.id == b.id && a.end < b.end);
        };
        auto sameId = [&pointSet](std::uint32_t x, std::uint32_t y) {
            return pointSet[x].payload.id == pointSet[y].payload.id;
        };
        for (std::size_t k = 0; k < static_cast<std::size_t>(keys); ++k) {
            std::uint32_t* from = gathered.data() + first;
            std::uint32_t* to = gathered.data() + end[k];
            first = end[k];
            if (from == to) continue;
            std::sort(from, to, byId);
            // Of entries for one id the first in list order stays.
            to = std::unique(from, to, sameId);
            // A fresh run per node: a run whose heap storage went to an
            // earlier (crowded) node keeps no room of its own after the move,
            // and would allocate every later node's entries on the heap.
            NodeSet::sequence_type run;
            for (const std::uint32_t* g = from; g != to; ++g) {
                const EndPayload& e = pointSet[*g].payload;
                // At the start (end 0) the far node holds the element's end (1).
                const auto farEnd = static_cast<std::int16_t>(e.end % 2 == 0 ? 1 : 0);
                run.push_back({NodeRef(static_cast<std::int32_t>(k)), farKeyAt[*g], e.element, farEnd});
            }
            map.adoptNode(static_cast<std::int32_t>(k), std::move(run));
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
                // No twin has to be looked up: both ends lie in this node, and its set holds at
                // most one entry per element.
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
    // the map": no set of visited keys is needed. A key may be pending twice;
    // the second time its node is gone and nothing happens. The order of
    // visits does not change what is removed: a stack in storage the thread
    // keeps serves.
    RecycledVector<std::int32_t> pendingKept;
    std::vector<std::int32_t>& pending = pendingKept.v;
    pending.push_back(map.begin()->first);
    while (!pending.empty()) {
        auto it = map.find(pending.back());
        pending.pop_back();
        if (it == map.end()) continue;
        // Pushed unchecked: a far node already gone is skipped when its key
        // comes up, which reads the graph once per node instead of once per
        // entry.
        for (const CVlcBoundaryNode& e : it->second) pending.push_back(e.m_FarKey);
        map.erase(it->first);
        if (map.empty()) pending.clear();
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

// Checks run from local to paired, and each relies on the ones before it: the far end must be 0 or
// 1 before 1 minus it is compared, and the far node must exist before its twin is sought. The
// first violation is returned.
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
            // Seen from the twin, near and far swap. An entry at node 0 with far key 3 and far end
            // 1 needs a twin at node 3 with far key 0 and far end 0, for the same list position
            // and not merely the same id.
            if (twin->m_FarKey != key || twin->m_FarEnd != 1 - e.m_FarEnd || twin->m_Element != e.m_Element)
                return "twins not symmetric" + at;
            ++entriesPerElement[(*e.m_Element)->m_Id];
        }
    }
    // The twin checks look at one pair at a time. Two elements sharing an id between separate
    // pairs of nodes would pass them, but show up here with 4 entries.
    for (const auto& [id, count] : entriesPerElement)
        if (count != 2) return "element " + std::to_string(id) + " has " + std::to_string(count) + " entries";
    return {};
}
