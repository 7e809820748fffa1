#pragma once
// Symbol tables and their records: the block table with its block records
// (each holding entities in the order they were appended) and the layer
// table with its layers. Names are looked up without regard to case
// (Cyrillic included); walks skip erased records unless asked not to.
#include "host/Color.h"
#include "host/DbObject.h"
#include "host/Status.h"

#include "ge/Point3d.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class Entity;

class SymbolTableRecord : public DbObject {
    HOST_DECLARE_CLASS(SymbolTableRecord)
public:
    const std::wstring& getName() const { return m_name; }
    // The record must be write-enabled; an empty name is refused (eInvalidInput).
    Status setName(const std::wstring& name);

protected:
    SymbolTableRecord() = default;
    SymbolTableRecord(const SymbolTableRecord&) = default;

private:
    std::wstring m_name;
};

class SymbolTable : public DbObject {
    HOST_DECLARE_CLASS(SymbolTable)
public:
    // The first record of that name (erased ones skipped unless getErased); eKeyNotFound when none.
    Status getAt(const std::wstring& name, ObjectId& id, bool getErased = false) const;
    bool has(const std::wstring& name) const;
    // Adds a new record (not in a database) and takes ownership of it. The
    // table must be open for write (eNotOpenForWrite); the record must be of
    // the table's record class (eWrongObjectType as eNotThatKindOfClass),
    // have a name (eInvalidInput) that no live record has (eDuplicateRecordName).
    // On failure the caller keeps the record; on success the record is left
    // open for write (the caller closes it).
    virtual Status add(SymbolTableRecord* record, ObjectId& id);
    // Record ids in table order.
    std::vector<ObjectId> recordIds(bool skipErased = true) const;

    // Used by the DXF reader and the database: enters an id without checks.
    void appendRecordId(ObjectId id) { m_records.push_back(id); }

protected:
    SymbolTable() = default;
    SymbolTable(const SymbolTable&) = default;
    virtual const ClassDesc* recordClass() const = 0;

private:
    std::vector<ObjectId> m_records;
};

class LayerTableRecord : public SymbolTableRecord {
    HOST_DECLARE_CLASS(LayerTableRecord)
    HOST_CLONEABLE(LayerTableRecord)
public:
    LayerTableRecord() = default;

    // A new layer is on, thawed, unlocked, visible, colour 7, linetype "Continuous".
    bool isOff() const { return m_off; }
    bool isFrozen() const { return m_frozen; }
    bool isLocked() const { return m_locked; }
    bool isHidden() const { return m_hidden; }
    void setIsOff(bool v) { m_off = v; markModified(); }
    void setIsFrozen(bool v) { m_frozen = v; markModified(); }
    void setIsLocked(bool v) { m_locked = v; markModified(); }
    void setIsHidden(bool v) { m_hidden = v; markModified(); }
    Color color() const { return m_color; }
    void setColor(const Color& c) { m_color = c; markModified(); }
    const std::wstring& linetype() const { return m_linetype; }
    void setLinetype(const std::wstring& lt) { m_linetype = lt; markModified(); }

private:
    bool m_off = false, m_frozen = false, m_locked = false, m_hidden = false;
    Color m_color = Color::fromIndex(7);
    std::wstring m_linetype = L"Continuous";
};

class LayerTable : public SymbolTable {
    HOST_DECLARE_CLASS(LayerTable)
    HOST_CLONEABLE(LayerTable)
public:
    LayerTable() = default;
    // As SymbolTable::add; also fails (eFailed) under the failure rule "addLayer".
    Status add(SymbolTableRecord* record, ObjectId& id) override;

protected:
    const ClassDesc* recordClass() const override { return LayerTableRecord::desc(); }
};

class BlockTableRecord : public SymbolTableRecord {
    HOST_DECLARE_CLASS(BlockTableRecord)
    HOST_CLONEABLE(BlockTableRecord)
public:
    BlockTableRecord() = default;

    // Appends a new entity (not in a database) and takes ownership of it;
    // the record must be write-enabled and resident. An entity without a
    // layer of this database gets the database defaults (current layer and colour). Fails with eNotOpenForWrite, eNotInDatabase,
    // eAlreadyInDb, or eFailed under the failure rule "append"; on failure
    // the caller keeps the entity. The appended entity is left open for
    // write, as the host leaves it: the caller closes it.
    Status appendEntity(Entity* entity, ObjectId& id);
    // Entities in the order they were appended. A walk that skips erased
    // entities starts after the leading run of entries it already found
    // erased, so a record that is filled and emptied over and over (the
    // pipeline's temporary block) is walked in time of what it still holds.
    std::vector<ObjectId> entityIds(bool skipErased = true) const;
    bool isEmpty() const { return entityIds(true).empty(); }

    bool isFromExternalReference() const { return m_xref; }
    void setIsFromExternalReference(bool v) { m_xref = v; markModified(); }
    const std::wstring& pathName() const { return m_path; }
    void setPathName(const std::wstring& p) { m_path = p; markModified(); }
    // Model and paper space blocks.
    bool isLayout() const;
    bool isAnonymous() const { return !getName().empty() && getName()[0] == L'*' && !isLayout(); }
    ge::Point3d origin() const { return m_origin; }
    void setOrigin(const ge::Point3d& p) { m_origin = p; markModified(); }

    // Used by the DXF reader and deep clone: enters an entity id without checks.
    void appendEntityId(ObjectId id) { m_entities.push_back(id); }
    // Called when one of its entities is unerased: the next walk starts from the first entry again.
    void entityUnerased();

private:
    // How many leading entries are known to be erased; a copy starts afresh.
    struct ErasedPrefix {
        ErasedPrefix() = default;
        ErasedPrefix(const ErasedPrefix&) {}
        ErasedPrefix& operator=(const ErasedPrefix&) = delete;
        std::mutex mutex;
        std::size_t count = 0;
    };
    std::vector<ObjectId> m_entities;
    mutable ErasedPrefix m_erasedPrefix;
    bool m_xref = false;
    std::wstring m_path;
    ge::Point3d m_origin;
};

class BlockTable : public SymbolTable {
    HOST_DECLARE_CLASS(BlockTable)
    HOST_CLONEABLE(BlockTable)
public:
    BlockTable() = default;
    // As SymbolTable::add; also fails (eFailed) under the failure rule "addBlock".
    Status add(SymbolTableRecord* record, ObjectId& id) override;

protected:
    const ClassDesc* recordClass() const override { return BlockTableRecord::desc(); }
};

} // namespace host
