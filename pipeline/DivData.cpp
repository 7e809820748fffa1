#include "pipeline/DivData.h"

#include "pipeline/LayerLocks.h"
#include "pipeline/RunFlags.h"
#include "pipeline/TempBlock.h"

#include "win/DebugOutput.h"

#include <boost/chrono/duration.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <vector>

CDivData* m_CurrentDivData = nullptr;
std::list<std::wstring> m_ExplodedClassNames;
ge::Plane m_OutputPlane;

namespace {

// Runs one cleanup step; a failure must not keep the later steps (above all
// the relocking of the layers) from running.
template <class Step>
void runCleanupStep(const wchar_t* name, Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
        try {
            win::outputDebugString(std::wstring(L"\nRun cleanup step failed: ") + name);
        } catch (...) {
        }
    }
}

// Empties the list, deleting its elements in the order of their addresses.
// A large run's elements lie scattered through the heap in list order (the
// core splits and moves them); deleted in address order the allocator walks
// its memory forwards: nearly twice as fast on 100,000 random segments.
void freeInAddressOrder(ElementList& elements)
{
    std::vector<CVlcElement*> owned;
    try {
        owned.reserve(elements.size());
    } catch (...) {
        clearElementList(elements);
        return;
    }
    for (auto& e : elements) owned.push_back(e.release());
    clearElementList(elements);
    std::sort(owned.begin(), owned.end(), std::less<CVlcElement*>());
    for (CVlcElement* e : owned) delete e;
}

} // namespace

CDivData::CDivData()
{
    // Members start empty, the ids null, the plane the world XY plane and
    // the thread objects empty.
    try {
        findOrCreateTempBlock(TempBlockName);

        m_CurrentDivData = this;
        m_AbortFlag = 0;

        // Without a pick-first set the host answers an error and the set stays empty.
        host::SelectionSetName implied{};
        if (host::editor().ssGet(L"_I", nullptr, L"", implied) == host::kRtNorm) m_ImpliedSelection = implied;

        if (m_ExplodedClassNames.empty()) {
            static constexpr std::array<const wchar_t*, 7> names = {
                L"AeccDbLotLine", L"AeccDbFeatureLine", L"AeccDbAlignment", L"AeccDbSurfaceTin",
                L"AcmPartList",   L"AmgStdPart",        L"AcDbZombieEntity"};
            for (const wchar_t* name : names) m_ExplodedClassNames.emplace_back(name);
        }

        collectLockedLayers(m_LockedLayers);
        setLayersLocked(m_LockedLayers, false);
    } catch (...) {
        // No destructor runs for an object that was never made: undo what was
        // done (layers relocked, block record erased, the pick-first set it
        // took freed, since nobody else can reach it) and leave no pointer to it.
        runCleanupStep(L"pick-first set", [this] {
            if (m_ImpliedSelection == host::SelectionSetName{}) return;
            host::editor().ssFree(m_ImpliedSelection);
            m_ImpliedSelection = host::SelectionSetName{};
        });
        release();
        if (m_CurrentDivData == this) m_CurrentDivData = nullptr;
        throw;
    }
}

CDivData::~CDivData()
{
    release();
}

void CDivData::joinRunningWorkers() noexcept
{
    boost::thread* workers[] = {&m_CollectThread, &m_ProcessThread, &m_OutputThread};
    for (boost::thread* worker : workers) {
        if (!worker->joinable()) continue;
        try {
            // A worker that has ended is only joined; one that still runs is
            // asked to stop, since it uses this object.
            if (worker->try_join_for(boost::chrono::milliseconds(0))) continue;
            m_AbortFlag = 1;
            worker->join();
        } catch (...) {
            // join throws only when interrupted; never leave the worker behind.
            try {
                worker->join();
            } catch (...) {
            }
        }
    }
}

void CDivData::release() noexcept
{
    joinRunningWorkers();
    runCleanupStep(L"loops", [this] { m_ClosedLoops.clear(); });
    runCleanupStep(L"temporary block", [] { clearTempBlock(true); });
    runCleanupStep(L"elements", [this] {
        // The groups hold positions into the element lists: drop them first.
        m_WorkGroups.clear();
        freeInAddressOrder(m_Elements);
        // Elements a stage left here when another exception ended it.
        freeInAddressOrder(m_ConsumedElements);
    });
    runCleanupStep(L"layers", [this] { setLayersLocked(m_LockedLayers, true); });
    runCleanupStep(L"members", [this] {
        m_KeptLoops.clear();
        // Objects a stage left when it unwound.
        resetLists();
        m_LockedLayers.clear();
    });
}

int CDivData::resetLists()
{
    for (const SourceRecord& record : m_Objects) delete record.m_Object;
    m_Objects.clear();
    return ResultOk;
}
