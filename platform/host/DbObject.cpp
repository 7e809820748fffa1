#include "host/DbObject.h"

#include "host/Database.h"
#include "host/Failures.h"
#include "host/SymbolTables.h"

#include <mutex>

namespace host {

const ClassDesc* DbObject::desc()
{
    static const ClassDesc d(L"AcDbObject", nullptr);
    return &d;
}

DbObject::~DbObject() = default;

// The copy counts as modified but shares the source's DXF record.
DbObject::DbObject(const DbObject& o) : m_modified(true), m_dxf(o.m_dxf) {}

ObjectId DbObject::objectId() const { return m_db ? ObjectId(m_db, m_serial) : ObjectId(); }

bool DbObject::isReadEnabled() const { return !m_db || m_readers.load() > 0 || m_writer.load(); }
bool DbObject::isWriteEnabled() const { return !m_db || m_writer.load(); }

Status DbObject::upgradeOpen()
{
    if (shouldFail(op::kUpgradeOpen)) return eFailed;
    if (!m_db) return eOk;
    std::lock_guard<std::mutex> lock(m_db->m_mutex);
    if (m_writer) return eOk;
    const int readers = m_readers.load();
    if (readers == 0) return eFailed;
    if (readers > 1) return eHadMultipleReaders;
    // The caller's own read becomes the write, so one close still ends it.
    m_readers = 0;
    m_writer = true;
    return eOk;
}

Status DbObject::downgradeOpen()
{
    if (!m_db) return eOk;
    std::lock_guard<std::mutex> lock(m_db->m_mutex);
    if (!m_writer) return m_readers > 0 ? eOk : eFailed;
    m_writer = false;
    m_readers = 1;
    return eOk;
}

Status DbObject::close()
{
    if (!m_db) return eOk;
    std::lock_guard<std::mutex> lock(m_db->m_mutex);
    if (m_writer) m_writer = false;
    else if (m_readers > 0) --m_readers;
    return eOk;
}

Status DbObject::erase(bool erasing)
{
    if (!m_db) return eNotInDatabase;
    if (!m_writer) return eNotOpenForWrite;
    if (shouldFail(op::kErase)) return eFailed;
    if (m_erased == erasing) return erasing ? eWasErased : eOk;
    m_erased = erasing;
    markModified();
    // The owner's walks skip a leading run of erased entities; tell it one is back.
    if (!erasing)
        if (auto* owner = BlockTableRecord::cast(m_db->objectAt(m_owner))) owner->entityUnerased();
    return eOk;
}

Status openObject(DbObject*& obj, ObjectId id, OpenMode mode, bool openErased)
{
    obj = nullptr;
    if (id.isNull()) return eNullObjectId;
    if (shouldFail(op::kOpen)) return eFailed;
    Database* db = id.database();
    std::lock_guard<std::mutex> lock(db->m_mutex);
    const std::uint64_t s = id.serial();
    // Serials start at 1, so serial 5 sits in slot 4.
    if (s == 0 || s > db->m_objects.size() || !db->m_objects[s - 1]) return eUnknownHandle;
    DbObject* o = db->m_objects[s - 1].get();
    if (o->m_erased && !openErased) return eWasErased;
    if (o->m_writer) return eWasOpenForWrite;
    if (mode == OpenMode::kForWrite) {
        if (o->m_readers > 0) return eWasOpenForRead;
        o->m_writer = true;
    } else {
        ++o->m_readers;
    }
    obj = o;
    return eOk;
}

} // namespace host
