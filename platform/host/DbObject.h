#pragma once
// Base of every object of a drawing database (records, dictionaries, groups,
// entities). An object in a database is owned by it and reached through its
// id: openObject gives access for read (many readers) or write (one writer,
// no readers), close ends it. An object not in a database (a clone, a piece
// of an explode, a new entity before it is appended) belongs to whoever made
// it, is always read- and write-enabled, and is deleted through its virtual
// destructor.
#include "host/ClassDesc.h"
#include "host/ObjectId.h"
#include "host/Status.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class Database;
namespace detail { struct DxfRecord; }

enum class OpenMode { kForRead, kForWrite };

class DbObject {
public:
    virtual ~DbObject();

    static const ClassDesc* desc();
    virtual const ClassDesc* isA() const { return desc(); }
    bool isKindOf(const ClassDesc* c) const { return isA()->isDerivedFrom(c); }
    const std::wstring& className() const { return isA()->name(); }

    // Null while the object is not in a database.
    ObjectId objectId() const;
    ObjectId ownerId() const { return m_owner; }
    Database* database() const { return m_db; }
    // The DXF handle (0 until the object is in a database).
    std::uint64_t handle() const { return m_handle; }

    bool isErased() const { return m_erased.load(); }
    // A resident object is read-enabled while open, write-enabled while open for write.
    bool isReadEnabled() const;
    bool isWriteEnabled() const;

    // Read to write; refused (eHadMultipleReaders) while another reader has it
    // open, and by the failure rule "upgradeOpen". An object already open for
    // write answers eOk.
    Status upgradeOpen();
    // Write to read.
    Status downgradeOpen();
    // Ends one open; an object that is not open (or not resident) answers eOk.
    Status close();
    // Erases (or unerases) a resident object; it must be open for write.
    // Fails (eFailed, unchanged) under the failure rule "erase".
    // Erased objects stay in the database (their ids stay valid) but are
    // skipped by every walk and never saved.
    Status erase(bool erasing = true);

    // A copy that is not in a database: same data, no id, no owner.
    std::unique_ptr<DbObject> clone() const { return std::unique_ptr<DbObject>(cloneImpl()); }

    // The DXF record the object was read from (null for new objects), and
    // whether the object changed since; the writer passes unchanged records through.
    const std::shared_ptr<const detail::DxfRecord>& dxfRecord() const { return m_dxf; }
    void setDxfRecord(std::shared_ptr<const detail::DxfRecord> rec) { m_dxf = std::move(rec); }
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

protected:
    DbObject() = default;
    // Copies the data, never the identity (database, id, owner, open state).
    DbObject(const DbObject& o);
    DbObject& operator=(const DbObject&) = delete;

    virtual DbObject* cloneImpl() const = 0;
    // A new object just taken into a database stays open for write, as the
    // host leaves it; the caller closes it.
    static void leaveOpenForWrite(DbObject& o) { o.m_writer = true; }
    // Setters call this so that the writer knows the object changed.
    void markModified()
    {
        m_modified = true;
        contentsChanged();
    }
    // Drops what a class derives from its data (caches); called on every
    // change, which happens only while the object is write-enabled.
    virtual void contentsChanged() {}

private:
    friend class Database;
    friend Status openObject(DbObject*& obj, ObjectId id, OpenMode mode, bool openErased);

    Database* m_db = nullptr;
    std::uint64_t m_serial = 0;
    std::uint64_t m_handle = 0;
    ObjectId m_owner;
    std::atomic<bool> m_erased{false};
    std::atomic<int> m_readers{0};
    std::atomic<bool> m_writer{false};
    bool m_modified = true;
    std::shared_ptr<const detail::DxfRecord> m_dxf;
};

// Opens the object for read or write. Fails with eNullObjectId, eUnknownHandle,
// eWasErased (unless openErased), eWasOpenForWrite (open for write by
// another), eWasOpenForRead (write asked while readers hold it), or eFailed
// under the failure rule "open".
Status openObject(DbObject*& obj, ObjectId id, OpenMode mode, bool openErased = false);

// The same, only for objects of class T or a class derived from it (else
// eNotThatKindOfClass, and nothing stays open).
template <class T>
Status openObject(T*& obj, ObjectId id, OpenMode mode, bool openErased = false)
{
    obj = nullptr;
    DbObject* o = nullptr;
    const Status s = openObject(o, id, mode, openErased);
    if (s != eOk) return s;
    if (!o->isKindOf(T::desc())) {
        o->close();
        return eNotThatKindOfClass;
    }
    obj = static_cast<T*>(o);
    return eOk;
}

// Scoped open: closes the object when it goes out of scope.
template <class T>
class ObjectPtr {
public:
    ObjectPtr() = default;
    ObjectPtr(ObjectId id, OpenMode mode, bool openErased = false) { open(id, mode, openErased); }
    ~ObjectPtr() { close(); }
    ObjectPtr(ObjectPtr&& o) noexcept : m_ptr(o.m_ptr), m_status(o.m_status) { o.m_ptr = nullptr; }
    ObjectPtr& operator=(ObjectPtr&& o) noexcept
    {
        if (this != &o) {
            close();
            m_ptr = o.m_ptr;
            m_status = o.m_status;
            o.m_ptr = nullptr;
        }
        return *this;
    }
    ObjectPtr(const ObjectPtr&) = delete;
    ObjectPtr& operator=(const ObjectPtr&) = delete;

    Status open(ObjectId id, OpenMode mode, bool openErased = false)
    {
        close();
        m_status = openObject(m_ptr, id, mode, openErased);
        return m_status;
    }
    Status close()
    {
        Status s = eOk;
        if (m_ptr) s = m_ptr->close();
        m_ptr = nullptr;
        m_status = eNullObjectId;
        return s;
    }
    Status openStatus() const { return m_status; }
    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
    Status m_status = eNullObjectId;
};

} // namespace host

// Concrete classes also get their copy operation.
#define HOST_CLONEABLE(Cls) \
protected:                  \
    ::host::DbObject* cloneImpl() const override { return new Cls(*this); } \
public:
