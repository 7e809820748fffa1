#include "engine/ClosedElements.h"

#include "engine/ElementGeometry.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <deque>
#include <memory>

int separateClosedElements(ElementList& working, ElementList& closed)
{
    ElementList local;
    for (auto it = working.begin(); it != working.end();) {
        auto next = std::next(it);
        // Splicing keeps the element and every position that designates it.
        if (*it && isElementClosed(**it)) local.splice(local.end(), working, it);
        it = next;
    }
    closed.splice(closed.end(), local);
    return ResultOk;
}

namespace {

// Erases and destroys, in record order, every element marked redundant.
void eraseMarked(ElementList& list, const RedundancySet& records)
{
    for (const RedundancyRecord& r : records)
        if (r.payload.redundant) list.erase(r.payload.position);
}

// The ends of x ordered by distance from ref: the end nearer to ref first,
// so that a copy drawn the other way round is compared end for end.
void orderEndsFrom(std::deque<ge::Point2d>& ends, const ge::Point2d& ref)
{
    std::sort(ends.begin(), ends.end(), [&](const ge::Point2d& a, const ge::Point2d& b) {
        return a.distanceTo(ref) < b.distanceTo(ref);
    });
}

// Scratch end lists, kept across records: a deque allocates on creation.
struct EndScratch {
    std::deque<ge::Point2d> own, other;
};

// Marks the records whose elements lie on top of the one of records[i].
void markCopiesOf(const BasicPointGrid<RedundancyPayload>& grid, RedundancySet& records, std::size_t i, double tol,
                  RedundancySet& querySet, BasicGridResult<RedundancyPayload>& found, EndScratch& scratch)
{
    // The query set holds the record as it stands now, in the grid's frame.
    querySet.assign(1, records[i]);
    grid.query(0, tol, found);

    const ElementPosition own = records[i].payload.position;
    std::deque<ge::Point2d>& ownEnds = scratch.own;
    (void)collectElementEndPoints(**own, ownEnds);
    // A curve element always has two ends; without them nothing can match.
    if (ownEnds.empty()) return;

    std::deque<ge::Point2d>& ends = scratch.other;
    for (RedundancyRecord* x : found) {
        if (x->payload.position == own) continue;
        (void)collectElementEndPoints(**x->payload.position, ends);
        if (ends.empty()) continue;
        orderEndsFrom(ends, ownEnds.front());
        // Strict: ends exactly tol apart are different ends.
        if (ends.front().distanceTo(ownEnds.front()) < tol && ends.back().distanceTo(ownEnds.back()) < tol)
            x->payload.redundant = true;
    }
}

} // namespace

void removeRedundantElements(ElementList& list, double tol)
{
    const auto curves = std::count_if(list.begin(), list.end(),
                                      [](const auto& e) { return e && e->m_Type != ElementType::Point; });
    if (curves == 0) return;

    RedundancySet records;
    records.reserve(static_cast<std::size_t>(curves));
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it && (*it)->m_Type != ElementType::Point) records.push_back({getMidPoint(**it), {it, false}});

    bool aborted = false;
    {
        // The grid and the query structures live only while comparing, so
        // that they are gone before any element is destroyed.
        BasicPointGrid<RedundancyPayload> grid(records);
        RedundancySet querySet;
        grid.setQueryPoints(querySet);
        BasicGridResult<RedundancyPayload> found;
        EndScratch scratch;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // A marked record stands for nothing: the one that marked it has
            // already found its copies.
            if (!records[i].payload.redundant) markCopiesOf(grid, records, i, tol, querySet, found, scratch);
            if (m_AbortFlag.load() != 0) {
                aborted = true;
                break;
            }
        }
    }
    eraseMarked(list, records);
    if (aborted) throw static_cast<int>(AbortCode);
}
