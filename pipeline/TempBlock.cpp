#include "pipeline/TempBlock.h"

#include "pipeline/RunFlags.h"

#include "services/MessageService.h"

#include "host/DocLock.h"
#include "host/Entity.h"
#include "host/SymbolTables.h"
#include "win/DebugOutput.h"

using host::ObjectId;
using host::ObjectPtr;
using host::OpenMode;

ObjectId m_TempBlockId;

namespace {

// Opened for read, made writable when it is not already.
bool makeWritable(host::DbObject& o) { return o.isWriteEnabled() || o.upgradeOpen() == host::eOk; }

// Runs use on the temporary block record, opened for read under the document
// lock. False when the record cannot be locked or opened, or use throws:
// the callers then answer their defaults.
template <class Use>
bool withTempBlock(Use&& use)
{
    try {
        host::DocLock lock;
        if (lock.lockStatus() != host::eOk) return false;
        ObjectPtr<host::BlockTableRecord> record(m_TempBlockId, OpenMode::kForRead);
        if (!record) return false;
        use(*record);
        return true;
    } catch (...) {
        return false;
    }
}

// Each live entity of the record that opens for read, in block order, until visit answers false.
template <class Visit>
void forEachEntity(const host::BlockTableRecord& record, Visit&& visit)
{
    for (ObjectId id : record.entityIds()) {
        ObjectPtr<host::Entity> entity(id, OpenMode::kForRead);
        if (entity && !visit(id, *entity)) return;
    }
}

} // namespace

ObjectId findBlockRecordByName(host::Database* db, const std::wstring& name)
{
    if (!db) return {};
    ObjectPtr<host::BlockTable> table(db->blockTableId(), OpenMode::kForRead);
    if (!table) return {};
    ObjectId id;
    if (table->getAt(name, id) != host::eOk) return {};
    return id;
}

int findOrCreateTempBlock(const std::wstring& name)
{
    try {
        host::Database* db = host::workingDatabase();
        const ObjectId found = findBlockRecordByName(db, name);
        // Never left on a record of an earlier drawing or run when no record can be had.
        m_TempBlockId = found;
        if (!found.isNull()) return ResultOk;
        host::DocLock lock(db);
        if (lock.lockStatus() != host::eOk) return ResultOk;
        // Owned here until the table takes it, so a refused or failed add frees it.
        auto record = std::make_unique<host::BlockTableRecord>();
        if (record->setName(name) != host::eOk) return ResultOk;
        ObjectPtr<host::BlockTable> table(db->blockTableId(), OpenMode::kForWrite);
        if (!table) return ResultOk;
        ObjectId id;
        if (table->add(record.get(), id) != host::eOk) return ResultOk;
        record.release()->close();
        m_TempBlockId = id;
    } catch (...) {
        showWarningMessage(L"Error #886-17-01");
    }
    return ResultOk;
}

int clearTempBlock(bool eraseRecord)
{
    int count = 0;
    try {
        if (m_TempBlockId.isNull() || !m_TempBlockId.isValid()) return 0;
        host::DocLock lock;
        if (lock.lockStatus() != host::eOk) {
            showWarningMessage(L"Open error #4208");
            return 0;
        }
        ObjectPtr<host::DbObject> record(m_TempBlockId, OpenMode::kForRead);
        if (!record) {
            showWarningMessage(L"Upgrade open error #4108");
            return 0;
        }
        if (!makeWritable(*record)) return 0;
        auto* block = host::BlockTableRecord::cast(record.get());
        if (!block) return 0;
        for (ObjectId id : block->entityIds()) {
            ObjectPtr<host::Entity> entity(id, OpenMode::kForRead, true);
            if (!entity) {
                showWarningMessage(L"Error 402-53");
                continue;
            }
            if (!makeWritable(*entity)) {
                showWarningMessage(L"Error 401-05");
                continue;
            }
            if (entity->isErased()) continue;
            entity->recordGraphicsModified();
            if (entity->erase() == host::eOk) ++count;
            else showWarningMessage(L"Error 400-0013");
        }
        // The id of an erased record stays valid: clearing it keeps a later
        // run that cannot make its record from working on this one.
        if (eraseRecord && block->erase() == host::eOk) m_TempBlockId = ObjectId();
        return count;
    } catch (...) {
        showWarningMessage(L"BTR Deletion error");
        return count;
    }
}

bool isTempBlockEmpty()
{
    bool empty = true;
    withTempBlock([&](const host::BlockTableRecord& record) { empty = record.isEmpty(); });
    return empty;
}

ObjectId findFirstTempEntityOfClass(const host::ClassDesc* cls)
{
    if (!cls) return {};
    ObjectId found;
    const bool walked = withTempBlock([&](const host::BlockTableRecord& record) {
        forEachEntity(record, [&](ObjectId id, const host::Entity& entity) {
            if (entity.isA() != cls) return true;
            found = id;
            return false;
        });
    });
    return walked ? found : ObjectId();
}

int collectTempBlockIds(const host::ClassDesc* cls, ObjectIdQueue& out, bool exclude)
{
    if (m_TempBlockId.isNull()) return ResultFailed;
    // Appended only once the walk is complete, so a failed walk leaves out as it was.
    ObjectIdQueue taken;
    const bool walked = withTempBlock([&](const host::BlockTableRecord& record) {
        forEachEntity(record, [&](ObjectId id, const host::Entity& entity) {
            if (!cls || (entity.isA() == cls) != exclude) taken.push_back(id);
            return true;
        });
    });
    if (!walked) return ResultFailed;
    out.insert(out.end(), taken.begin(), taken.end());
    return ResultOk;
}

int cloneObjectsById(const ObjectIdQueue& ids, ObjectCloneList& out)
{
    for (ObjectId id : ids) {
        if (!id.isValid()) continue;
        ObjectPtr<host::DbObject> object(id, OpenMode::kForRead);
        if (!object) continue;
        std::unique_ptr<host::DbObject> copy = object->clone();
        if (copy) out.push_back(std::move(copy));
    }
    return ResultOk;
}

void eraseEntity(ObjectId id)
{
    try {
        host::DocLock lock;
        if (lock.lockStatus() != host::eOk) return;
        if (!id.isValid()) {
            win::outputDebugString(L"\nInvalid ObjectId: " + std::to_wstring(id.serial()));
            showWarningMessage(L"ID IS NOT VALID");
            return;
        }
        // An erased entity opens too, so that it is recognised and left alone.
        ObjectPtr<host::Entity> entity(id, OpenMode::kForRead, true);
        if (!entity) {
            showWarningMessage(L"Error 402-26");
            return;
        }
        if (!entity->isWriteEnabled()) {
            const host::Status s = entity->upgradeOpen();
            if (s != host::eOk) {
                win::outputDebugString(L"\nUpgrade open error: " + std::to_wstring(static_cast<int>(s)));
                showWarningMessage(L"Error 401-01");
                return;
            }
        }
        if (entity->isErased()) return;
        entity->recordGraphicsModified();
        if (entity->erase() != host::eOk) showWarningMessage(L"Error 400-0014");
    } catch (...) {
        showWarningMessage(L"SSDell Error!");
    }
}

void eraseEntities(ObjectIdQueue& ids)
{
    for (ObjectId id : ids) eraseEntity(id);
    ids.clear();
}
