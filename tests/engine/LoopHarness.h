#pragma once
// Test harness: turns lines and arcs that already meet only at their ends,
// plus closed elements (circles), into the kept outer loops: closed arcs
// become circles, then the loop core (findOuterLoops) runs, with the graph
// and the enclosure index checked after every round. Tolerances are
// derived from the input's lengths by the working-tolerance derivation.
//
// runCoreHarness takes any lines, arcs and circles (crossing, with gaps)
// through the whole engine core (runBoundaryCore: every preparation stage
// first), then the island pass.
#include "AllocationFailure.h"
#include "engine/BoundaryCore.h"
#include "engine/ClosedLoop.h"
#include "engine/LoopCore.h"
#include "ExactGeometry.h"
#include "engine/Tolerances.h"
#include "ge/CircArc2d.h"
#include "pipeline/RunFlags.h"
#include "services/SettingsData.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct HarnessCurve {
    enum class Kind { Line, Arc, Circle };
    Kind kind = Kind::Line;
    std::vector<ge::Point2d> points; // Line: ends; Arc: start, a point on it, end; Circle: centre
    double radius = 0.0;

    static HarnessCurve line(ge::Point2d a, ge::Point2d b) { return {Kind::Line, {a, b}, 0.0}; }
    static HarnessCurve arc(ge::Point2d a, ge::Point2d m, ge::Point2d b) { return {Kind::Arc, {a, m, b}, 0.0}; }
    static HarnessCurve circle(ge::Point2d c, double r) { return {Kind::Circle, {c}, r}; }
};

// The four lines of an axis-aligned rectangle, counter-clockwise from (x0, y0).
inline std::vector<HarnessCurve> rectangle(double x0, double y0, double x1, double y1)
{
    return {HarnessCurve::line({x0, y0}, {x1, y0}), HarnessCurve::line({x1, y0}, {x1, y1}),
            HarnessCurve::line({x1, y1}, {x0, y1}), HarnessCurve::line({x0, y1}, {x0, y0})};
}

inline std::vector<HarnessCurve> joined(std::initializer_list<std::vector<HarnessCurve>> parts)
{
    std::vector<HarnessCurve> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct HarnessOptions {
    // Called after every round of the tracing loop with the round's number.
    std::function<void(int)> afterTrace;
    // Test the enclosure against the plain loop list instead of the index.
    bool linearEnclosure = false;
    // Raise m_AbortFlag just before the tracing (or the removal of the
    // traced nodes) of the round with this number, so that the engine step
    // itself meets the abort; -1: never.
    int abortBeforeTraceOfRound = -1;
    int abortBeforeRemovalOfRound = -1;
    // Make the allocation after this many in the loop core fail
    // (AllocationFailure.h); -1: none.
    long failAllocationAfter = -1;
};

struct HarnessRun {
    int status = ResultOk;
    ElementList open;   // the working list the graph refers to
    ElementList closed; // the closed elements
    std::map<std::uint32_t, int> inputOf; // element id -> position in the input
    ClosedLoopList loops;                 // every loop, sorted by the island pass
    std::deque<ClosedLoopPosition> kept;  // the leaders, largest first
    int rounds = 0;
    std::string graphError;       // first failed graph or index validation
    // What the engine steps left when the abort reached the harness (before
    // the harness releases them, as the core does).
    std::size_t mapSizeAtAbort = 0;
    std::size_t chainSizeAtAbort = 0;
    bool allocationFailed = false; // the armed allocation failure fired

    // The input positions of a loop's elements (chain and merged, or its
    // closed element), ascending.
    std::vector<int> inputsOf(const CVlcClosedLoop& loop) const
    {
        std::vector<int> inputs;
        for (const ChainEntry& step : loop.m_Chain.get<ByOrder>()) inputs.push_back(inputOf.at((*step.m_Element)->m_Id));
        for (ElementPosition p : loop.m_MergedElements) inputs.push_back(inputOf.at((*p)->m_Id));
        if (loop.m_SourceElement) inputs.push_back(inputOf.at(loop.m_SourceElement->m_Id));
        std::sort(inputs.begin(), inputs.end());
        return inputs;
    }
};

inline double harnessCurveLength(const HarnessCurve& c)
{
    switch (c.kind) {
    case HarnessCurve::Kind::Line: return c.points[0].distanceTo(c.points[1]);
    case HarnessCurve::Kind::Arc: {
        ge::CircArc2d arc(c.points[0], c.points[1], c.points[2]);
        const ge::Interval iv = arc.getInterval();
        return arc.length(iv.lowerBound(), iv.upperBound());
    }
    case HarnessCurve::Kind::Circle: return 2.0 * 3.141592653589793 * c.radius;
    }
    return 0.0;
}

inline std::unique_ptr<HarnessRun> runLoopHarness(const std::vector<HarnessCurve>& curves,
                                                  const HarnessOptions& options = {})
{
    auto run = std::make_unique<HarnessRun>();
    std::vector<double> lengths;
    for (const HarnessCurve& c : curves) lengths.push_back(harnessCurveLength(c));
    ToleranceResult tolerances;
    if (computeTolerancesFromLengths(tolerances, lengths, CSettingsData()) != ResultOk) run->graphError = "no usable lengths";
    m_FineTol = ge::Tol(1e-8, 1e-8);

    for (std::size_t i = 0; i < curves.size(); ++i) {
        const HarnessCurve& c = curves[i];
        std::unique_ptr<CVlcElement> e;
        if (c.kind == HarnessCurve::Kind::Circle)
            e = std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c.points[0], c.radius),
                                              ElementType::Circle);
        else
            e = std::make_unique<CVlcElement>(c.points);
        run->inputOf[e->m_Id] = static_cast<int>(i);
        (c.kind == HarnessCurve::Kind::Circle ? run->closed : run->open).push_back(std::move(e));
    }
    // Arcs whose plane curve is closed are circles.
    for (auto it = run->open.begin(); it != run->open.end();) {
        auto next = std::next(it);
        if ((*it)->m_Type == ElementType::Arc && isElementClosed(**it)) {
            (*it)->m_Type = ElementType::Circle;
            run->closed.splice(run->closed.end(), run->open, it);
        }
        it = next;
    }

    auto note = [&run](const std::string& error) {
        if (run->graphError.empty() && !error.empty()) run->graphError = error;
    };
    LoopCoreHooks hooks;
    hooks.linearEnclosure = options.linearEnclosure;
    // The whole graph and index are checked after every round: this costs
    // far more than the run itself, so it stays out of the engine.
    hooks.onStep = [&](LoopCoreStep step, int round, const OuterLoops& state) {
        switch (step) {
        case LoopCoreStep::GraphBuilt: note(validateNodeMap(state.map)); break;
        case LoopCoreStep::BeforeTrace:
            if (options.abortBeforeTraceOfRound == round) m_AbortFlag = 1;
            break;
        case LoopCoreStep::BeforeRemoval:
            if (options.abortBeforeRemovalOfRound == round) m_AbortFlag = 1;
            break;
        case LoopCoreStep::AfterRound:
            note(validateNodeMap(state.map));
            note(state.index.validate());
            if (options.afterTrace) options.afterTrace(round);
            run->rounds = round + 1;
            break;
        }
    };
    OuterLoops result;
    try {
        if (options.failAllocationAfter >= 0) failAllocationAfter(options.failAllocationAfter);
        run->status = findOuterLoops(run->open, run->closed, result, hooks);
        run->allocationFailed = disarmAllocationFailure();
    } catch (int) {
        run->allocationFailed = disarmAllocationFailure();
        run->mapSizeAtAbort = result.map.size();
        run->chainSizeAtAbort = result.chain.size();
        clearNodeMap(result.map);
        result.chain.clear();
        run->status = ResultFailed;
        return run;
    }
    run->loops.splice(run->loops.end(), result.loops);
    run->kept = std::move(result.kept);
    for (const CVlcClosedLoop& loop : run->loops) note(exact::innerPointError(loop));
    return run;
}

// A kept loop as the tests compare it: its input elements and its area.
struct LoopSummary {
    std::vector<int> inputs;
    double area = 0.0;
};

inline std::vector<LoopSummary> keptSummaries(const HarnessRun& run)
{
    std::vector<LoopSummary> out;
    for (ClosedLoopPosition p : run.kept) out.push_back({run.inputsOf(*p), p->m_Area});
    return out;
}

// Moves every point of the input; with reverse, every line and arc runs the
// other way.
inline std::vector<HarnessCurve> transformCurves(const std::vector<HarnessCurve>& curves,
                                                 const std::function<ge::Point2d(const ge::Point2d&)>& f,
                                                 bool reverse)
{
    std::vector<HarnessCurve> out;
    for (HarnessCurve c : curves) {
        for (ge::Point2d& p : c.points) p = f(p);
        if (reverse && c.kind != HarnessCurve::Kind::Circle) std::reverse(c.points.begin(), c.points.end());
        out.push_back(c);
    }
    return out;
}

struct CoreHarnessOptions {
    // Above 0: the working tolerances of a custom main tolerance of this
    // value (setWorkingTolerances's scheme); else derived from the lengths.
    double mainFuzz = 0.0;
    BoundaryCoreHooks hooks;
};

// The run work object's members the core reads and fills, and what came out.
struct CoreHarnessRun {
    int status = ResultOk;
    WorkGroupList groups;
    std::mutex workLock;
    ElementList elements;
    ClosedLoopList loops; // m_ClosedLoops, in the core's order until islands sort it
    ElementList consumed;
    std::mutex resultLock;
    std::deque<ClosedLoopPosition> kept; // the island pass's leaders, largest first
    std::size_t loopsMade = 0;           // loops the core handed over
    // Those loops in the core's order: (of a closed element, area).
    std::vector<std::pair<bool, double>> handedOver;
    std::string error;                   // first failed check

    BoundaryCoreWork work() { return {groups, workLock, elements, loops, consumed, resultLock}; }
};

// Working tolerances as a custom main tolerance gives them: sub 1/10, the
// elemental fuzz 1e-5 (below sub), division 7 x, polygons 6 x.
inline void setCoreHarnessTolerances(double mainFuzz)
{
    m_MainFuzz = mainFuzz;
    m_SubFuzz = mainFuzz / 10.0;
    m_ElementalFuzz = std::min(1e-5, m_SubFuzz * 0.1);
    m_DivCurveLength = 7.0 * mainFuzz;
    m_DivPolygonLength = 6.0 * mainFuzz;
    m_ArcMergeFuzz = std::min(mainFuzz, 0.015);
    m_GridMargin = 2.0 * m_DivCurveLength;
    m_ElementalTol = ge::Tol(m_ElementalFuzz, m_ElementalFuzz);
    m_FineTol = ge::Tol(1e-8, 1e-8);
}

// The elements of the curves, in one work group, as processing builds them.
inline void buildCoreHarnessInput(const std::vector<HarnessCurve>& curves, CoreHarnessRun& run, double mainFuzz)
{
    if (mainFuzz > 0.0) {
        setCoreHarnessTolerances(mainFuzz);
    } else {
        std::vector<double> lengths;
        for (const HarnessCurve& c : curves) lengths.push_back(harnessCurveLength(c));
        ToleranceResult tolerances;
        if (computeTolerancesFromLengths(tolerances, lengths, CSettingsData()) != ResultOk)
            run.error = "no usable lengths";
        m_FineTol = ge::Tol(1e-8, 1e-8);
    }
    WorkGroup group;
    for (const HarnessCurve& c : curves) {
        if (c.kind == HarnessCurve::Kind::Circle)
            run.elements.push_back(std::make_unique<CVlcElement>(std::make_unique<ge::CircArc2d>(c.points[0], c.radius),
                                                                 ElementType::Circle));
        else
            run.elements.push_back(std::make_unique<CVlcElement>(c.points));
        group.insert(std::prev(run.elements.end()));
    }
    if (!group.empty()) run.groups.push_back(std::move(group));
}

inline std::unique_ptr<CoreHarnessRun> runCoreHarness(const std::vector<HarnessCurve>& curves,
                                                      const CoreHarnessOptions& options = {})
{
    auto run = std::make_unique<CoreHarnessRun>();
    buildCoreHarnessInput(curves, *run, options.mainFuzz);
    BoundaryCoreWork work = run->work();
    run->status = runBoundaryCore(work, options.hooks);
    run->loopsMade = run->loops.size();
    for (const CVlcClosedLoop& loop : run->loops) run->handedOver.emplace_back(loop.m_SourceElement != nullptr, loop.m_Area);
    if (run->status != ResultOk) return run;
    if (!run->groups.empty()) run->error = "work groups left";
    if (!run->elements.empty()) run->error = "elements left in the work object";
    for (const auto& e : run->consumed)
        if (e->m_Source) run->error = "a consumed element keeps its source link";
    for (const CVlcClosedLoop& loop : run->loops) {
        const std::string inner = exact::innerPointError(loop);
        if (run->error.empty() && !inner.empty()) run->error = inner;
    }
    if (!run->loops.empty() && detectIslands(run->loops, run->kept) != ResultOk) run->error = "islands failed";
    return run;
}

// The kept loops' areas, largest first.
inline std::vector<double> keptAreas(const CoreHarnessRun& run)
{
    std::vector<double> areas;
    for (ClosedLoopPosition p : run.kept) areas.push_back(p->m_Area);
    return areas;
}
