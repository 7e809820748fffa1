#pragma once
// An in-memory drawing database: the block table (with *Model_Space and
// *Paper_Space), the layer table (with layer "0"), the named-objects
// dictionary with the group dictionary, the current layer and entity colour,
// and every object by id. Ids rise in creation order; objects loaded from a
// drawing are created in the order of the file.
//
// Thread safety: the object table is guarded internally, so objects may be
// opened and closed from any thread. The data of an object is not guarded:
// writers hold the document lock (DocLock) as the host requires.
#include "host/Color.h"
#include "host/DbObject.h"
#include "host/ObjectId.h"
#include "host/Status.h"
#include "host/DxfSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {

class Dictionary;
namespace detail { struct DxfSource; }

// Pairs of (original id, clone id) filled by a deep clone.
class IdMapping {
public:
    void assign(ObjectId key, ObjectId value) { m_pairs.emplace_back(key, value); }
    bool lookup(ObjectId key, ObjectId& value) const;
    const std::vector<std::pair<ObjectId, ObjectId>>& pairs() const { return m_pairs; }

private:
    std::vector<std::pair<ObjectId, ObjectId>> m_pairs;
};

class Database {
public:
    // A new drawing with the default tables and dictionaries.
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    ObjectId blockTableId() const { return m_blockTable; }
    ObjectId layerTableId() const { return m_layerTable; }
    ObjectId namedObjectsDictionaryId() const { return m_namedObjects; }
    ObjectId modelSpaceId() const { return m_modelSpace; }
    ObjectId paperSpaceId() const { return m_paperSpace; }
    // The ACAD_GROUP dictionary (created in the named-objects dictionary when missing).
    ObjectId groupDictionaryId();
    // Opens the group dictionary; fails under the failure rule "groupDictionary".
    Status getGroupDictionary(Dictionary*& dict, OpenMode mode);

    // Current layer (a layer table record) and current entity colour, given to new entities.
    ObjectId clayer() const;
    Status setClayer(ObjectId layerId);
    Color cecolor() const;
    void setCecolor(const Color& color);

    // Takes a new object (not in any database) into the database with the given owner; answers its id.
    ObjectId addObject(std::unique_ptr<DbObject> obj, ObjectId ownerId);
    // The object of an id of this database without opening it (null for unknown ids).
    DbObject* objectAt(ObjectId id) const;
    bool contains(ObjectId id) const { return objectAt(id) != nullptr; }
    // Ids of every object, erased ones included, in creation order.
    std::vector<ObjectId> allObjectIds() const;
    std::size_t objectCount() const;
    // The object with this DXF handle (null id when none).
    ObjectId idFromHandle(std::uint64_t handle) const;
    // The next handle to give out; raised by the DXF reader above every handle of the file.
    std::uint64_t handleSeed() const { return m_nextHandle.load(); }
    void raiseHandleSeed(std::uint64_t seed);

    // Deep clone: copies of the entities are appended to the block record
    // ownerBlockId (ids of this database, the owner must exist); every pair
    // goes to mapping. Fails (nothing changed) for an unknown id or owner,
    // and under the failure rule "deepClone".
    Status deepCloneObjects(const std::vector<ObjectId>& ids, ObjectId ownerBlockId, IdMapping& mapping,
                            bool deferTranslation = false);

    // The recursive mutex behind the document lock (use DocLock).
    std::recursive_mutex& documentMutex() { return m_docMutex; }

    // What the DXF reader keeps for the writer (null for a new drawing).
    detail::DxfSource* dxfSource() const { return m_dxf.get(); }
    void setDxfSource(std::unique_ptr<detail::DxfSource> src);

    // Used by the DXF reader to build a database from scratch: an empty one
    // without default records, to be filled and then completed by finishLoad.
    struct EmptyTag {};
    explicit Database(EmptyTag);
    // Takes an object in under a given handle (a handle in use, or 0, gets a fresh one).
    ObjectId addObjectWithHandle(std::unique_ptr<DbObject> obj, ObjectId ownerId, std::uint64_t handle);
    void setOwner(ObjectId id, ObjectId owner);
    // Drops every object, for the DXF reader: only for a new database none of whose ids is in use.
    void resetForLoad();
    // Room for n more objects (the reader knows roughly how many a file holds).
    void reserveObjects(std::size_t n);
    void setStandardIds(ObjectId blockTable, ObjectId layerTable, ObjectId namedObjects, ObjectId modelSpace,
                        ObjectId paperSpace);

private:
    friend class DbObject;
    friend Status openObject(DbObject*& obj, ObjectId id, OpenMode mode, bool openErased);
    void createDefaults();

    mutable std::mutex m_mutex; // guards m_objects, m_byHandle and open counts
    std::vector<std::unique_ptr<DbObject>> m_objects; // index serial - 1
    std::unordered_map<std::uint64_t, std::uint64_t> m_byHandle; // handle -> serial
    std::atomic<std::uint64_t> m_nextHandle{1};
    std::recursive_mutex m_docMutex;

    ObjectId m_blockTable, m_layerTable, m_namedObjects, m_modelSpace, m_paperSpace;
    ObjectId m_clayer;
    Color m_cecolor;
    std::unique_ptr<detail::DxfSource> m_dxf;
};

// The host's working database (the drawing of the active document); null when none.
Database* workingDatabase();
void setWorkingDatabase(Database* db);

} // namespace host
