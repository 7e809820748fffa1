#pragma once
// CDivData: the work object of one boundary command run. It holds what the
// run collects and produces, lifts the layer locks and provides the
// temporary block record while it lives, and undoes both when destroyed.
//
// Threads: made and destroyed on the host's command thread; each stage runs
// on its own worker, never two at a time. m_WorkLock and m_ResultLock are
// taken only by the engine core.
#include "pipeline/ObjectIdQueue.h"

#include "engine/ElementList.h"
#include "engine/Islands.h"
#include "engine/Tolerances.h"
#include "engine/WorkGroups.h"

#include "ge/Plane.h"
#include "host/DbObject.h"
#include "host/Editor.h"
#include "host/ObjectId.h"

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>
#include <boost/thread/thread.hpp>

#include <list>
#include <mutex>
#include <string>

// One collected drawing object. m_Object is owned by the work object that
// holds the record (deleted by resetLists); it is a raw pointer so that a
// refused second insertion of the same object never frees the one held.
struct SourceRecord {
    host::ObjectId m_SourceId; // the selected drawing object it comes from
    host::DbObject* m_Object = nullptr;
};

namespace source_index {
struct BySourceId {};
struct ByObject {};
} // namespace source_index

// Walked by source id ascending (equal ids in insertion order); each object
// pointer at most once: inserting a held pointer again is refused.
using SourceRecordSet = boost::multi_index_container<
    SourceRecord,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_non_unique<boost::multi_index::tag<source_index::BySourceId>,
                                               boost::multi_index::member<SourceRecord, host::ObjectId,
                                                                          &SourceRecord::m_SourceId>>,
        boost::multi_index::ordered_unique<boost::multi_index::tag<source_index::ByObject>,
                                           boost::multi_index::member<SourceRecord, host::DbObject*,
                                                                      &SourceRecord::m_Object>>>>;

class CDivData {
public:
    // Takes the temporary block record, becomes m_CurrentDivData, clears the
    // abort flag, takes the pick-first set (m_ImpliedSelection stays {0, 0}
    // without one), enters the exploded class names once per process and
    // unlocks every locked layer. Command thread. When a step throws, what
    // was done is undone (the pick-first set taken is freed as well) and the
    // exception goes on.
    CDivData();
    // Joins a worker that still runs (raising m_AbortFlag first), then
    // destroys the loops, clears and erases the temporary block record, frees
    // the elements and collected objects, and relocks the layers. Every step
    // runs even when an earlier one failed. m_CurrentDivData is left as it is.
    // Command thread.
    ~CDivData();
    CDivData(const CDivData&) = delete;
    CDivData& operator=(const CDivData&) = delete;

    // Deletes the object of every record of m_Objects and empties it. ResultOk.
    int resetLists();

    // The stages; each is built with its stage.
    int selectObjects();
    bool hasImpliedSelection() const;
    int collectObjects();
    int processObjects();
    int createOutput();

    ClosedLoopList m_ClosedLoops;
    ClosedLoopList m_KeptLoops;
    boost::thread m_ProcessThread;
    boost::thread m_OutputThread;
    boost::thread m_CollectThread;
    SourceRecordSet m_Objects;
    host::SelectionSetName m_Selection{};
    host::SelectionSetName m_ImpliedSelection{};
    ToleranceResult m_ToleranceResult;
    WorkGroupList m_WorkGroups;
    std::mutex m_WorkLock;
    std::mutex m_ResultLock;
    host::ObjectId m_OwnerBlockId;
    host::ObjectId m_OutputLayerId;
    ge::Plane m_WorkPlane;
    ElementList m_Elements;
    ElementList m_ConsumedElements;
    ObjectIdQueue m_LockedLayers;

private:
    // The destructor's steps; also undoes a constructor that failed part way.
    void release() noexcept;
    void joinRunningWorkers() noexcept;
};

// The work object of the running command; set by its constructor and not
// cleared by its destructor.
extern CDivData* m_CurrentDivData;
// Class names of entities that collection always explodes, entered once.
extern std::list<std::wstring> m_ExplodedClassNames;
// A copy of the running work object's m_WorkPlane for the output transform.
extern ge::Plane m_OutputPlane;
