#include "engine/DuplicateElements.h"

#include "engine/ElementGeometry.h"
#include "engine/PointGrid.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

#include <algorithm>
#include <list>
#include <map>
#include <set>

namespace {

using SampleSet = BasicPointSet<ElementPosition>;
using SampleGrid = BasicPointGrid<ElementPosition>;
using SampleResult = BasicGridResult<ElementPosition>;
using Matches = std::multimap<ElementPosition, BasicGridEntry<ElementPosition>*, ElementComparator2>;
using RemovalSet = std::set<ElementPosition, ElementComparator2>;

constexpr int kSampleSteps = 5;

// The samples of every closed element, five each, consecutive, in list order.
SampleSet sampleClosedElements(ElementList& list, std::size_t closedCount)
{
    SampleSet samples;
    samples.reserve(closedCount * kSampleSteps);
    std::list<ge::Point2d> points;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!isElementClosed(**it)) continue;
        points.clear();
        (void)sampleElementByCount(**it, kSampleSteps, points);
        // The upper bound repeats the lower one on a closed curve.
        if (!points.empty()) points.pop_back();
        for (const ge::Point2d& p : points) samples.push_back({p, it});
    }
    return samples;
}

// Collects which samples of other elements lie near the run's samples, and
// puts into removal every element found as often as the run has samples.
void findCopiesOfRun(const SampleGrid& grid, SampleSet& querySet, const SampleSet& samples, std::size_t begin,
                     std::size_t end, SampleResult& found, Matches& matches, RemovalSet& removal)
{
    const ElementPosition own = samples[begin].payload;
    for (std::size_t s = begin; s < end; ++s) {
        querySet.assign(1, samples[s]);
        grid.query(0, m_ElementalFuzz, found);
        for (BasicGridEntry<ElementPosition>* hit : found)
            if (hit->payload != own) matches.emplace(hit->payload, hit);
    }
    const std::size_t runSize = end - begin;
    while (!matches.empty()) {
        const ElementPosition y = matches.begin()->first;
        const auto range = matches.equal_range(y);
        // Repeats count: a sample of y near two samples of the run counts twice.
        if (static_cast<std::size_t>(std::distance(range.first, range.second)) == runSize) removal.insert(y);
        matches.erase(range.first, range.second);
    }
}

} // namespace

std::uint64_t removeDuplicateClosedElements(ElementList& list)
{
    if (list.empty()) return 0;
    const auto closedCount = static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const auto& e) { return isElementClosed(*e); }));
    if (closedCount == 0) return 0;

    RemovalSet removal;
    {
        SampleSet samples = sampleClosedElements(list, closedCount);
        SampleGrid grid(samples);
        SampleSet querySet;
        grid.setQueryPoints(querySet);
        SampleResult found;
        Matches matches;
        for (std::size_t begin = 0; begin < samples.size();) {
            std::size_t end = begin + 1;
            while (end < samples.size() && samples[end].payload == samples[begin].payload) ++end;
            // A copy already found is skipped: the earlier element that
            // found it stays in its place.
            if (removal.count(samples[begin].payload) == 0)
                findCopiesOfRun(grid, querySet, samples, begin, end, found, matches, removal);
            throwIfAborted();
            begin = end;
        }
    }
    for (const ElementPosition& p : removal) list.erase(p);
    return removal.size();
}
