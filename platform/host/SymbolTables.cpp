#include "host/SymbolTables.h"

#include "host/Database.h"
#include "host/Entity.h"
#include "host/Failures.h"
#include "host/Names.h"

#include <algorithm>

namespace host {

HOST_DEFINE_CLASS(SymbolTableRecord, L"AcDbSymbolTableRecord", DbObject)
HOST_DEFINE_CLASS(SymbolTable, L"AcDbSymbolTable", DbObject)
HOST_DEFINE_CLASS(LayerTableRecord, L"AcDbLayerTableRecord", SymbolTableRecord)
HOST_DEFINE_CLASS(LayerTable, L"AcDbLayerTable", SymbolTable)
HOST_DEFINE_CLASS(BlockTableRecord, L"AcDbBlockTableRecord", SymbolTableRecord)
HOST_DEFINE_CLASS(BlockTable, L"AcDbBlockTable", SymbolTable)

Status SymbolTableRecord::setName(const std::wstring& name)
{
    if (name.empty()) return eInvalidInput;
    if (!isWriteEnabled()) return eNotOpenForWrite;
    m_name = name;
    markModified();
    return eOk;
}

// Scans in table order and stops at the first match. With an erased "A" ahead of a live "A",
// asking for "a" gives the live one by default, but the erased one when getErased is true.
Status SymbolTable::getAt(const std::wstring& name, ObjectId& id, bool getErased) const
{
    id = ObjectId();
    Database* db = database();
    if (!db) return eKeyNotFound;
    for (ObjectId rid : m_records) {
        const auto* rec = SymbolTableRecord::cast(db->objectAt(rid));
        if (!rec || (rec->isErased() && !getErased)) continue;
        if (namesEqual(rec->getName(), name)) {
            id = rid;
            return eOk;
        }
    }
    return eKeyNotFound;
}

bool SymbolTable::has(const std::wstring& name) const
{
    ObjectId id;
    return getAt(name, id) == eOk;
}

Status SymbolTable::add(SymbolTableRecord* record, ObjectId& id)
{
    id = ObjectId();
    if (!record) return eInvalidInput;
    Database* db = database();
    if (!db) return eNotInDatabase;
    if (!isWriteEnabled()) return eNotOpenForWrite;
    if (record->database()) return eAlreadyInDb;
    // recordClass is virtual, so this one body serves layer and block tables while each refuses
    // the other's records.
    if (!record->isKindOf(recordClass())) return eNotThatKindOfClass;
    if (record->getName().empty()) return eInvalidInput;
    // has() skips erased records, so the name of an erased record can be used again; its old id
    // stays in m_records.
    if (has(record->getName())) return eDuplicateRecordName;
    id = db->addObject(std::unique_ptr<DbObject>(record), objectId());
    leaveOpenForWrite(*record);
    m_records.push_back(id);
    markModified();
    return eOk;
}

std::vector<ObjectId> SymbolTable::recordIds(bool skipErased) const
{
    std::vector<ObjectId> out;
    Database* db = database();
    for (ObjectId rid : m_records) {
        const DbObject* o = db ? db->objectAt(rid) : nullptr;
        if (!o || (skipErased && o->isErased())) continue;
        out.push_back(rid);
    }
    return out;
}

Status LayerTable::add(SymbolTableRecord* record, ObjectId& id)
{
    // Tested ahead of the base checks, so while the rule fires even a null record gets eFailed.
    // The id is reset here because the base method, which normally does that, is not reached.
    if (shouldFail(op::kAddLayer)) {
        id = ObjectId();
        return eFailed;
    }
    return SymbolTable::add(record, id);
}

Status BlockTable::add(SymbolTableRecord* record, ObjectId& id)
{
    if (shouldFail(op::kAddBlock)) {
        id = ObjectId();
        return eFailed;
    }
    return SymbolTable::add(record, id);
}

Status BlockTableRecord::appendEntity(Entity* entity, ObjectId& id)
{
    id = ObjectId();
    if (!entity) return eInvalidInput;
    Database* db = database();
    if (!db) return eNotInDatabase;
    if (!isWriteEnabled()) return eNotOpenForWrite;
    if (entity->database()) return eAlreadyInDb;
    // Unlike the layer table, the failure rule is consulted only after the argument checks, so an
    // invalid call keeps its own error code.
    if (shouldFail(op::kAppend)) return eFailed;
    // An entity that never got the defaults of a drawing gets those of the one it joins.
    if (entity->layerId().isNull() || entity->layerId().database() != db) entity->setDatabaseDefaults(db);
    id = db->addObject(std::unique_ptr<DbObject>(entity), objectId());
    leaveOpenForWrite(*entity);
    m_entities.push_back(id);
    if (getName() == L"*Paper_Space") entity->setPaperSpace(true);
    markModified();
    return eOk;
}

std::vector<ObjectId> BlockTableRecord::entityIds(bool skipErased) const
{
    std::vector<ObjectId> out;
    Database* db = database();
    std::size_t first = 0;
    if (skipErased && db) {
        // Held while the prefix grows, so an unerase in between is never lost.
        std::lock_guard<std::mutex> lock(m_erasedPrefix.mutex);
        first = std::min(m_erasedPrefix.count, m_entities.size());
        while (first < m_entities.size()) {
            const DbObject* o = db->objectAt(m_entities[first]);
            if (o && !o->isErased()) break;
            ++first;
        }
        m_erasedPrefix.count = first;
    }
    out.reserve(m_entities.size() - first);
    for (std::size_t i = first; i < m_entities.size(); ++i) {
        const ObjectId eid = m_entities[i];
        const DbObject* o = db ? db->objectAt(eid) : nullptr;
        if (!o || (skipErased && o->isErased())) continue;
        out.push_back(eid);
    }
    return out;
}

void BlockTableRecord::entityUnerased()
{
    std::lock_guard<std::mutex> lock(m_erasedPrefix.mutex);
    m_erasedPrefix.count = 0;
}

bool BlockTableRecord::isLayout() const
{
    const std::wstring& n = getName();
    // "*Paper_Space" is 12 characters long and is compared as a prefix, so "*PAPER_SPACE0" counts
    // as a layout too; the model space name must match in full.
    return namesEqual(n, L"*Model_Space") || (n.size() >= 12 && namesEqual(n.substr(0, 12), L"*Paper_Space"));
}

} // namespace host
