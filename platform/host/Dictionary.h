#pragma once
// Dictionaries (keyed entries, keys compared without regard to case) and groups.
#include "host/DbObject.h"
#include "host/Status.h"

#include <string>
#include <utility>
#include <vector>

namespace host {

class Dictionary : public DbObject {
    HOST_DECLARE_CLASS(Dictionary)
    HOST_CLONEABLE(Dictionary)
public:
    Dictionary() = default;

    Status getAt(const std::wstring& key, ObjectId& id) const; // eKeyNotFound when absent
    bool has(const std::wstring& key) const;
    // Enters obj under key. The dictionary must be resident and open for
    // write. A new object (not in a database) is taken into the database,
    // owned by the dictionary; a resident one must already be owned by it.
    // An existing entry under the key is replaced and its object erased -
    // except that an anonymous group never replaces anything: it is entered
    // under a fresh "*A<n>" key of its own (and a group made anonymous after
    // it was entered is re-keyed the same way). On failure the caller keeps obj;
    // a new object taken in is left open for write (the caller closes it).
    // Fails (eFailed, nothing changed) under the failure rule "dictionarySetAt".
    Status setAt(const std::wstring& key, DbObject* obj, ObjectId& id);
    Status remove(const std::wstring& key);
    // The key of an entry (empty when the id is not in the dictionary).
    std::wstring keyOf(ObjectId id) const;
    // Entries in the order they were entered.
    const std::vector<std::pair<std::wstring, ObjectId>>& entries() const { return m_entries; }
    // Renames an entry; used for anonymous groups.
    Status rekey(ObjectId id, const std::wstring& newKey);
    // A key "*A<n>" that no entry uses.
    std::wstring uniqueAnonymousKey() const;

    // Used by the DXF reader: enters without checks.
    void appendEntry(const std::wstring& key, ObjectId id) { m_entries.emplace_back(key, id); }

private:
    std::vector<std::pair<std::wstring, ObjectId>> m_entries;
};

class Group : public DbObject {
    HOST_DECLARE_CLASS(Group)
    HOST_CLONEABLE(Group)
public:
    Group() = default;
    explicit Group(const std::wstring& description, bool selectable = true)
        : m_description(description), m_selectable(selectable) {}

    // Appends an entity id (a null id is kept too, as the host keeps what it is given).
    Status append(ObjectId id);
    const std::vector<ObjectId>& allEntityIds() const { return m_ids; }
    std::size_t numEntities() const { return m_ids.size(); }
    // Makes the group anonymous; when it is already in a dictionary it is re-keyed "*A<n>".
    Status setAnonymous();
    bool isAnonymous() const { return m_anonymous; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool v) { m_selectable = v; markModified(); }
    const std::wstring& description() const { return m_description; }
    void setDescription(const std::wstring& d) { m_description = d; markModified(); }
    // The group's key in its dictionary (empty while it is in none).
    std::wstring name() const;

    // Used by the DXF reader.
    void setAnonymousFlag(bool v) { m_anonymous = v; }

private:
    std::vector<ObjectId> m_ids;
    std::wstring m_description;
    bool m_anonymous = false;
    bool m_selectable = true;
};

} // namespace host
