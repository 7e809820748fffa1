/*
 * Stores a drawing's objects in one owning vector and hands out ObjectIds, each a database pointer
 * plus a serial that is the object's vector index plus one. Objects enter through
 * addObjectWithHandle, which also assigns the handle used for lookup, and ids are turned back into
 * pointers by objectAt. A process-wide set of live databases lets an id be checked after its
 * database is gone. m_mutex guards the object store and current settings and isn't recursive, so
 * code holding it must not call objectAt, addObject or another locking member.
 */
#include "host/Database.h"

#include "host/Dictionary.h"
#include "host/DxfSource.h"
#include "host/Entity.h"
#include "host/Failures.h"
#include "host/SymbolTables.h"

#include <atomic>
#include <mutex>
#include <set>

namespace host {

namespace detail {
std::mutex& liveDatabasesMutex();
std::set<const Database*>& liveDatabases();

// Compares the pointer value only and never dereferences it, so db may point to a database already
// destroyed.
bool isLiveDatabase(const Database* db)
{
    std::lock_guard<std::mutex> lock(liveDatabasesMutex());
    return liveDatabases().count(db) != 0;
}
} // namespace detail

const ObjectId ObjectId::kNull{};

bool ObjectId::isValid() const
{
    // The order matters: contains() dereferences m_db, so the liveness test has to come first.
    return !isNull() && detail::isLiveDatabase(m_db) && m_db->contains(*this);
}

// Linear scan returning the first match; value is left untouched when the key is absent.
bool IdMapping::lookup(ObjectId key, ObjectId& value) const
{
    for (const auto& [k, v] : m_pairs)
        if (k == key) {
            value = v;
            return true;
        }
    return false;
}

namespace {
std::atomic<Database*> g_working{nullptr};

void registerLive(const Database* db)
{
    std::lock_guard<std::mutex> lock(detail::liveDatabasesMutex());
    detail::liveDatabases().insert(db);
}
} // namespace

Database* workingDatabase() { return g_working.load(); }
void setWorkingDatabase(Database* db) { g_working.store(db); }

Database::Database()
{
    registerLive(this);
    createDefaults();
}

// Registers the database but creates no tables or records; setStandardIds supplies the standard
// ids later.
Database::Database(EmptyTag) { registerLive(this); }

Database::~Database()
{
    {
        std::lock_guard<std::mutex> lock(detail::liveDatabasesMutex());
        detail::liveDatabases().erase(this);
    }
    Database* self = this;
    // Clears the working database only if it is still this one. The exchange needs a modifiable
    // variable for the expected value, hence the local copy of this.
    g_working.compare_exchange_strong(self, nullptr);
}

// Tables come before their records because each record needs its owner's id. On a new database the
// serials run block table 1, layer table 2, named objects 3, model space 4, paper space 5, layer
// "0" 6, group dictionary 7.
void Database::createDefaults()
{
    m_blockTable = addObject(std::make_unique<BlockTable>(), ObjectId());
    m_layerTable = addObject(std::make_unique<LayerTable>(), ObjectId());
    m_namedObjects = addObject(std::make_unique<Dictionary>(), ObjectId());
    auto* blocks = static_cast<BlockTable*>(objectAt(m_blockTable));
    auto* layers = static_cast<LayerTable*>(objectAt(m_layerTable));
    auto* nod = static_cast<Dictionary*>(objectAt(m_namedObjects));

    auto ms = std::make_unique<BlockTableRecord>();
    ms->setName(L"*Model_Space");
    m_modelSpace = addObject(std::move(ms), m_blockTable);
    blocks->appendRecordId(m_modelSpace);
    auto ps = std::make_unique<BlockTableRecord>();
    ps->setName(L"*Paper_Space");
    m_paperSpace = addObject(std::move(ps), m_blockTable);
    blocks->appendRecordId(m_paperSpace);

    auto layer0 = std::make_unique<LayerTableRecord>();
    layer0->setName(L"0");
    m_clayer = addObject(std::move(layer0), m_layerTable);
    layers->appendRecordId(m_clayer);

    const ObjectId groups = addObject(std::make_unique<Dictionary>(), m_namedObjects);
    nod->appendEntry(L"ACAD_GROUP", groups);
}

// Leaves m_clayer alone, so after resetForLoad the current layer stays null until setClayer is
// called.
void Database::setStandardIds(ObjectId blockTable, ObjectId layerTable, ObjectId namedObjects, ObjectId modelSpace,
                              ObjectId paperSpace)
{
    m_blockTable = blockTable;
    m_layerTable = layerTable;
    m_namedObjects = namedObjects;
    m_modelSpace = modelSpace;
    m_paperSpace = paperSpace;
}

void Database::setDxfSource(std::unique_ptr<detail::DxfSource> src) { m_dxf = std::move(src); }

// Creates the group dictionary on first demand if the named objects dictionary lacks it, so even a
// caller that only wants to read can add an object. Returns a null id when there is no named
// objects dictionary.
ObjectId Database::groupDictionaryId()
{
    auto* nod = Dictionary::cast(objectAt(m_namedObjects));
    if (!nod) return ObjectId();
    ObjectId id;
    if (nod->getAt(L"ACAD_GROUP", id) == eOk) return id;
    id = addObject(std::make_unique<Dictionary>(), m_namedObjects);
    nod->appendEntry(L"ACAD_GROUP", id);
    nod->setModified(true);
    return id;
}

Status Database::getGroupDictionary(Dictionary*& dict, OpenMode mode)
{
    dict = nullptr;
    if (shouldFail(op::kGroupDictionary)) return eFailed;
    const ObjectId id = groupDictionaryId();
    if (id.isNull()) return eKeyNotFound;
    return openObject(dict, id, mode);
}

ObjectId Database::clayer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clayer;
}

Status Database::setClayer(ObjectId layerId)
{
    // Checked before locking, since objectAt takes the same mutex.
    if (!LayerTableRecord::cast(objectAt(layerId))) return eInvalidInput;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clayer = layerId;
    return eOk;
}

Color Database::cecolor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cecolor;
}

void Database::setCecolor(const Color& color)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cecolor = color;
}

ObjectId Database::addObject(std::unique_ptr<DbObject> obj, ObjectId ownerId)
{
    return addObjectWithHandle(std::move(obj), ownerId, 0);
}

// Takes ownership; an object that already belongs to a database is refused with a null id and
// destroyed with the argument.
ObjectId Database::addObjectWithHandle(std::unique_ptr<DbObject> obj, ObjectId ownerId, std::uint64_t handle)
{
    if (!obj || obj->m_db) return ObjectId();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keeps m_nextHandle above every handle in use. With it at 10, a request for 25 is kept and
    // moves it to 26; a second request for 25 is taken, so that object gets 26 and the counter
    // becomes 27.
    if (handle == 0 || m_byHandle.count(handle)) handle = m_nextHandle++;
    else if (handle >= m_nextHandle) m_nextHandle = handle + 1;
    DbObject* o = obj.get();
    m_objects.push_back(std::move(obj));
    o->m_db = this;
    // Read after the push, so the first object gets serial 1 and 0 is never assigned.
    o->m_serial = m_objects.size();
    o->m_handle = handle;
    o->m_owner = ownerId;
    m_byHandle.emplace(handle, o->m_serial);
    return ObjectId(this, o->m_serial);
}

// Destroys every object and restarts serials at 1. Pointers and ids obtained earlier must be
// dropped, because an old id would resolve to whichever new object takes its serial.
void Database::resetForLoad()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objects.clear();
    m_byHandle.clear();
    m_nextHandle = 1;
    m_blockTable = m_layerTable = m_namedObjects = m_modelSpace = m_paperSpace = m_clayer = ObjectId();
    m_cecolor = Color();
    m_dxf.reset();
}

// n counts objects still to be added, not the final total.
void Database::reserveObjects(std::size_t n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objects.reserve(m_objects.size() + n);
    m_byHandle.reserve(m_byHandle.size() + n);
}

// Changes only the object's owner field; neither owner's list of entries is updated. An id that
// doesn't resolve is ignored.
void Database::setOwner(ObjectId id, ObjectId owner)
{
    if (DbObject* o = objectAt(id)) o->m_owner = owner;
}

DbObject* Database::objectAt(ObjectId id) const
{
    // Rejects ids from other databases, whose serials could otherwise match an unrelated object
    // here.
    if (id.database() != this) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t s = id.serial();
    if (s == 0 || s > m_objects.size()) return nullptr;
    return m_objects[s - 1].get();
}

std::vector<ObjectId> Database::allObjectIds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ObjectId> ids;
    ids.reserve(m_objects.size());
    // Erased objects are listed too, as nothing is filtered. The const_cast is there because
    // ObjectId holds a non-const database pointer.
    for (std::size_t i = 0; i < m_objects.size(); ++i) ids.emplace_back(const_cast<Database*>(this), i + 1);
    return ids;
}

std::size_t Database::objectCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objects.size();
}

ObjectId Database::idFromHandle(std::uint64_t handle) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_byHandle.find(handle);
    if (it == m_byHandle.end()) return ObjectId();
    return ObjectId(const_cast<Database*>(this), it->second);
}

void Database::raiseHandleSeed(std::uint64_t seed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only ever raises the seed; lowering it could hand out handles already in use.
    if (seed > m_nextHandle) m_nextHandle = seed;
}

Status Database::deepCloneObjects(const std::vector<ObjectId>& ids, ObjectId ownerBlockId, IdMapping& mapping,
                                  bool /*deferTranslation: the clones refer to nothing that needs translating*/)
{
    if (shouldFail(op::kDeepClone)) return eFailed;
    auto* owner = BlockTableRecord::cast(objectAt(ownerBlockId));
    if (!owner || owner->isErased()) return eInvalidInput;
    // All sources are resolved before anything is cloned, so one bad id in the list returns an
    // error with the owner block and mapping unchanged. The raw pointers survive the additions
    // below because growing m_objects moves the owning pointers, not the objects.
    std::vector<const Entity*> sources;
    for (ObjectId id : ids) {
        const auto* e = Entity::cast(objectAt(id));
        if (!e) return id.isNull() ? eNullObjectId : eInvalidInput;
        sources.push_back(e);
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::unique_ptr<Entity> copy = sources[i]->clone();
        const ObjectId cloneId = addObject(std::move(copy), ownerBlockId);
        owner->appendEntityId(cloneId);
        mapping.assign(ids[i], cloneId);
    }
    owner->setModified(true);
    return eOk;
}

} // namespace host
