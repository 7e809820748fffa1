#include "pipeline/Collection.h"

#include "pipeline/RunFlags.h"
#include "pipeline/TempBlock.h"

#include "services/MessageService.h"

#include "host/BlockReference.h"
#include "host/Curves.h"
#include "host/DocLock.h"
#include "host/Entity.h"
#include "host/EntityName.h"
#include "host/Names.h"
#include "host/SymbolTables.h"
#include "win/DebugOutput.h"

#include "ge/Matrix3d.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string_view>

using host::DbObject;
using host::ObjectId;
using host::ObjectPtr;
using host::OpenMode;

void deleteIfNotResident(DbObject* object)
{
    if (object && !isResident(object)) delete object;
}

void CollectedList::push_back(DbObject* object)
{
    if (!object) return;
    try {
        m_objects.push_back(object);
    } catch (...) {
        deleteIfNotResident(object);
        throw;
    }
}

std::deque<DbObject*> CollectedList::release()
{
    std::deque<DbObject*> out;
    out.swap(m_objects);
    return out;
}

void CollectedList::clear()
{
    for (DbObject* o : m_objects) deleteIfNotResident(o);
    m_objects.clear();
}

namespace {

// Inserts a record; the object is deleted when the set cannot take it (it
// never holds a fresh object already, but a failed insert must not leak).
void insertRecord(SourceRecordSet& objects, ObjectId sourceId, DbObject* object)
{
    if (!object) return;
    bool inserted = false;
    try {
        inserted = objects.insert(SourceRecord{sourceId, object}).second;
    } catch (...) {
        deleteIfNotResident(object);
        throw;
    }
    if (!inserted) deleteIfNotResident(object);
}

// Hands the objects of a list over to the caller one at a time, so that an
// exception part way leaves the rest owned by the list.
template <class Take>
void drain(CollectedList& list, Take&& take)
{
    std::deque<DbObject*> items = list.release();
    while (!items.empty()) {
        DbObject* o = items.front();
        items.pop_front();
        try {
            take(o);
        } catch (...) {
            for (DbObject* rest : items) deleteIfNotResident(rest);
            throw;
        }
    }
}

bool isExactly(const DbObject* o, const host::ClassDesc* cls) { return o && o->isA() == cls; }

// Moves a collected entity (outside the drawing) by m; one that cannot be
// moved would sit in the wrong place, so it is dropped.
void insertTransformed(SourceRecordSet& objects, ObjectId sourceId, DbObject* object, const ge::Matrix3d& m)
{
    auto* entity = host::Entity::cast(object);
    if (!entity || entity->transformBy(m) != host::eOk) {
        deleteIfNotResident(object);
        return;
    }
    insertRecord(objects, sourceId, object);
}

} // namespace

int classifyEntity(const DbObject* object)
{
    if (!host::Entity::cast(object)) return ClassifyNone;
    const host::ClassDesc* cls = object->isA();
    if (cls == host::Line::desc() || cls == host::Arc::desc() || cls == host::Circle::desc() ||
        cls == host::Ellipse::desc())
        return ClassifyKeep;
    if (cls == host::Polyline2d::desc() || cls == host::Polyline3d::desc() || cls == host::Polyline::desc() ||
        cls == host::Spline::desc())
        return ClassifyExplode;
    // Classes the stand-in carries without a class of its own are known by their exact host name.
    static constexpr std::array<std::wstring_view, 4> carried = {L"AcDbRegion", L"AcDbMline", L"AcDbTable",
                                                                 L"AcDbMPolygon"};
    const std::wstring& name = object->className();
    for (std::wstring_view c : carried)
        if (name == c) return ClassifyExplode;
    for (const std::wstring& exploded : m_ExplodedClassNames)
        if (host::namesEqual(name, exploded)) return ClassifyExplode;
    return ClassifyNone;
}

int filterAndExplode(DbObject* object, CollectedList& out)
{
    // The objects outside the drawing in the queue are owned by it until they
    // are handed on; the one being looked at stays first until it is.
    std::deque<DbObject*> pending;
    bool queued = false;
    try {
        pending.push_back(object);
        queued = true;
        while (!pending.empty()) {
            DbObject* e = pending.front();
            int kind = classifyEntity(e);
            host::EntityList pieces;
            if (kind == ClassifyExplode) {
                const host::Status s = static_cast<const host::Entity*>(e)->explode(pieces);
                if (s == host::eNotApplicable) kind = ClassifyKeep;
            }
            for (auto& piece : pieces) {
                if (!piece) continue;
                pending.push_back(nullptr);
                pending.back() = piece.release();
            }
            pending.pop_front();
            if (kind == ClassifyKeep && static_cast<const host::Entity*>(e)->visibility() == host::Visibility::kVisible)
                out.push_back(e);
            else
                deleteIfNotResident(e);
        }
    } catch (...) {
        for (DbObject* o : pending) deleteIfNotResident(o);
        if (!queued) deleteIfNotResident(object);
        throw;
    }
    return ResultOk;
}

int cloneResidentEntities(DbObject* object, CollectedList& out)
{
    CollectedList found;
    filterAndExplode(object, found);
    CollectedList copies;
    drain(found, [&](DbObject* o) {
        if (!isResident(o)) {
            copies.push_back(o);
            return;
        }
        std::unique_ptr<DbObject> copy = o->clone();
        if (copy) copies.push_back(copy.release());
    });
    drain(copies, [&](DbObject* o) { out.push_back(o); });
    return ResultOk;
}

bool blockRefersToItself(ObjectId blockId)
{
    // Depth-first over the blocks placed by references: a block met again
    // while it is still being walked closes a cycle.
    enum class State { Walking, Done };
    std::map<ObjectId, State> state;
    struct Frame {
        ObjectId block;
        std::vector<ObjectId> placed; // blocks its references place, in entity order
        std::size_t next = 0;
    };
    const auto placedBlocks = [](ObjectId block) {
        std::vector<ObjectId> out;
        ObjectPtr<host::BlockTableRecord> record(block, OpenMode::kForRead);
        if (!record) return out;
        for (ObjectId id : record->entityIds()) {
            ObjectPtr<host::DbObject> e(id, OpenMode::kForRead);
            if (isExactly(e.get(), host::BlockReference::desc()))
                out.push_back(static_cast<const host::BlockReference*>(e.get())->blockTableRecord());
        }
        return out;
    };
    std::vector<Frame> stack;
    state[blockId] = State::Walking;
    stack.push_back(Frame{blockId, placedBlocks(blockId)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.placed.size()) {
            state[top.block] = State::Done;
            stack.pop_back();
            continue;
        }
        const ObjectId child = top.placed[top.next++];
        auto it = state.find(child);
        if (it != state.end()) {
            if (it->second == State::Walking) return true;
            continue;
        }
        state[child] = State::Walking;
        stack.push_back(Frame{child, placedBlocks(child)});
    }
    return false;
}

namespace {

// True when the entity is erased now (an id that does not open counts as not erased).
bool isErasedNow(ObjectId id)
{
    ObjectPtr<DbObject> o(id, OpenMode::kForRead, true);
    return o && o->isErased();
}

// eraseEntity for each id; answers how many are erased afterwards.
int eraseCounted(ObjectIdQueue& ids)
{
    int erased = 0;
    for (ObjectId id : ids) {
        eraseEntity(id);
        if (isErasedNow(id)) ++erased;
    }
    ids.clear();
    return erased;
}

// Explodes the references of the temporary block into it, level by level,
// copying the other entities out into copies as they appear.
void explodeLevels(ObjectCloneList& copies)
{
    // A reference whose erase was refused stays in the record: it is never exploded twice.
    std::set<ObjectId> exploded;
    while (!isTempBlockEmpty()) {
        throwIfAborted();
        int erased = 0;
        // Every reference present is exploded in one round, in block order.
        // The pieces land at the end of the record in that same order, so the
        // copies come out as one reference a round would give them, with one
        // walk of the record per level instead of per reference.
        ObjectIdQueue refs;
        collectTempBlockIds(host::BlockReference::desc(), refs, false);
        for (ObjectId id : refs) {
            if (!exploded.insert(id).second) continue;
            {
                ObjectPtr<host::BlockReference> ref(id, OpenMode::kForRead);
                if (ref) ref->explodeToOwnerSpace();
            }
            eraseEntity(id);
            if (isErasedNow(id)) ++erased;
        }
        ObjectIdQueue others;
        collectTempBlockIds(host::BlockReference::desc(), others, true);
        cloneObjectsById(others, copies);
        erased += eraseCounted(others);
        if (erased == 0) break;
    }
}

} // namespace

int explodeThroughTempBlock(ObjectId refId, CollectedList& out)
{
    host::DocLock lock;
    if (lock.lockStatus() != host::eOk) return 0;
    ObjectId blockId;
    {
        ObjectPtr<DbObject> ref(refId, OpenMode::kForRead);
        if (!isExactly(ref.get(), host::BlockReference::desc())) return 0;
        blockId = static_cast<const host::BlockReference*>(ref.get())->blockTableRecord();
    }
    if (m_TempBlockId.isNull() || !m_TempBlockId.isValid()) return 0;
    clearTempBlock(false);

    ObjectCloneList copies;
    try {
        // A block that places itself would be exploded for ever; like a failed
        // deep clone it contributes nothing.
        host::IdMapping mapping;
        if (!blockRefersToItself(blockId) &&
            m_TempBlockId.database()->deepCloneObjects({refId}, m_TempBlockId, mapping, false) == host::eOk)
            explodeLevels(copies);
    } catch (int) {
        clearTempBlock(false);
        throw;
    }
    // Left empty for the next reference (the loop also ends when erases are refused).
    clearTempBlock(false);

    const int count = static_cast<int>(copies.size());
    while (!copies.empty()) {
        DbObject* o = copies.front().release();
        copies.pop_front();
        filterAndExplode(o, out);
    }
    return count;
}

int gatherBlockReferences(const ObjectIdQueue& refs, SourceRecordSet& objects)
{
    int total = 0;
    for (ObjectId refId : refs) {
        ObjectPtr<host::BlockReference> ref(refId, OpenMode::kForRead);
        ObjectPtr<host::BlockTableRecord> record;
        if (ref) record.open(ref->blockTableRecord(), OpenMode::kForRead);
        if (record && record->isFromExternalReference()) {
            // Only a uniformly scaled external reference keeps its curves' kinds under its transform.
            if (ref->scaleFactors().isProportional()) {
                const ge::Matrix3d m = ref->blockTransform();
                for (ObjectId cid : record->entityIds()) {
                    ObjectPtr<host::Entity> c(cid, OpenMode::kForRead);
                    if (!c) continue;
                    CollectedList found;
                    if (!isExactly(c.get(), host::BlockReference::desc())) {
                        cloneResidentEntities(c.get(), found);
                    } else {
                        c.close();
                        total += explodeThroughTempBlock(cid, found);
                    }
                    drain(found, [&](DbObject* o) { insertTransformed(objects, cid, o, m); });
                }
            }
        } else if (record) {
            // Exploded in the reference's own space: the pieces are where it shows them.
            record.close();
            ref.close();
            CollectedList found;
            total += explodeThroughTempBlock(refId, found);
            drain(found, [&](DbObject* o) { insertRecord(objects, refId, o); });
        }
        record.close();
        ref.close();
        throwIfAborted();
    }
    return total;
}

int collectFromSelectionSet(const host::SelectionSetName& set, SourceRecordSet& objects)
{
    try {
        ObjectIdQueue refs, entities;
        std::int32_t length = 0;
        if (host::editor().ssLength(set, length) != host::kRtNorm) length = 0;
        for (std::int32_t i = 0; i < length; ++i) {
            host::EntityName name{};
            ObjectId id;
            if (host::editor().ssName(set, i, name) == host::kRtNorm && host::getObjectId(id, name) == host::eOk) {
                ObjectPtr<DbObject> o(id, OpenMode::kForRead);
                if (o) (isExactly(o.get(), host::BlockReference::desc()) ? refs : entities).push_back(id);
            }
            throwIfAborted();
        }
        for (ObjectId id : entities) {
            ObjectPtr<DbObject> entity(id, OpenMode::kForRead);
            if (!entity) continue;
            if (classifyEntity(entity.get()) == ClassifyKeep) {
                // A curve kept as it is, the common case: what the general
                // path below gives it, a copy when visible, without its queues.
                if (static_cast<const host::Entity*>(entity.get())->visibility() == host::Visibility::kVisible) {
                    std::unique_ptr<DbObject> copy = entity->clone();
                    if (copy) insertRecord(objects, id, copy.release());
                }
                continue;
            }
            CollectedList found;
            filterAndExplode(entity.get(), found);
            drain(found, [&](DbObject* o) {
                if (!host::Entity::cast(o)) {
                    deleteIfNotResident(o);
                } else if (isResident(o)) {
                    CollectedList copies;
                    cloneResidentEntities(o, copies);
                    drain(copies, [&](DbObject* c) { insertRecord(objects, id, c); });
                } else {
                    insertRecord(objects, id, o);
                }
            });
        }
        gatherBlockReferences(refs, objects);
    } catch (int code) {
        if (code != AbortCode) throw;
        for (const SourceRecord& record : objects) delete record.m_Object;
        objects.clear();
    }
    return ResultOk;
}

int CDivData::collectObjects()
{
    m_StageFlag = 0;
    host::Editor& ed = host::editor();
    std::int32_t implied = 0;
    if (ed.ssLength(m_ImpliedSelection, implied) == host::kRtNorm && implied > 0) {
        m_Selection = m_ImpliedSelection;
        m_ImpliedSelection = {};
    }
    try {
        host::EntityName first{};
        ObjectId firstId;
        if (ed.ssName(m_Selection, 0, first) == host::kRtNorm && host::getObjectId(firstId, first) == host::eOk) {
            ObjectPtr<host::Entity> entity(firstId, OpenMode::kForRead);
            if (entity) m_OwnerBlockId = entity->blockId();
        }
        collectFromSelectionSet(m_Selection, m_Objects);
    } catch (...) {
        // Nothing else may leave the worker: the run ends with nothing collected.
        resetLists();
        try {
            win::outputDebugString(L"\nCollection stopped by an exception");
            showWarningMessage(L"Error #C-100");
        } catch (...) {
        }
    }
    ed.ssFree(m_Selection);
    m_Selection = {};
    if (!m_Objects.empty()) m_StageFlag = 1;
    return ResultOk;
}
