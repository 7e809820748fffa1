#include "host/Dictionary.h"

#include "host/Database.h"
#include "host/Failures.h"
#include "host/Names.h"

namespace host {

HOST_DEFINE_CLASS(Dictionary, L"AcDbDictionary", DbObject)
HOST_DEFINE_CLASS(Group, L"AcDbGroup", DbObject)

Status Dictionary::getAt(const std::wstring& key, ObjectId& id) const
{
    id = ObjectId();
    Database* db = database();
    for (const auto& [k, v] : m_entries) {
        const DbObject* o = db ? db->objectAt(v) : nullptr;
        // An erased object hides its entry, so a later entry with the same key can still be found.
        if (o && o->isErased()) continue;
        if (namesEqual(k, key)) {
            id = v;
            return eOk;
        }
    }
    return eKeyNotFound;
}

bool Dictionary::has(const std::wstring& key) const
{
    ObjectId id;
    return getAt(key, id) == eOk;
}

// With "*A3" and "*A7" in use the answer is "*A8"; with no such key it is "*A1". Keys with
// anything but digits after the prefix, such as "*A7x", are passed over.
std::wstring Dictionary::uniqueAnonymousKey() const
{
    // One above the highest "*A<n>" in use, so keys are never reused.
    unsigned long long n = 0;
    for (const auto& [k, v] : m_entries) {
        if (k.size() > 2 && k[0] == L'*' && (k[1] == L'A' || k[1] == L'a')) {
            unsigned long long m = 0;
            bool digits = true;
            for (std::size_t i = 2; i < k.size(); ++i) {
                if (k[i] < L'0' || k[i] > L'9') { digits = false; break; }
                m = m * 10 + static_cast<unsigned>(k[i] - L'0');
            }
            if (digits && m + 1 > n) n = m + 1;
        }
    }
    if (n == 0) n = 1;
    return L"*A" + std::to_wstring(n);
}

Status Dictionary::setAt(const std::wstring& key, DbObject* obj, ObjectId& id)
{
    id = ObjectId();
    if (!obj || key.empty()) return eInvalidInput;
    Database* db = database();
    if (!db) return eNotInDatabase;
    if (!isWriteEnabled()) return eNotOpenForWrite;
    if (obj->database() && (obj->database() != db || obj->ownerId() != objectId())) return eAlreadyInDb;
    if (shouldFail(op::kDictionarySetAt)) return eFailed;

    const auto* group = Group::cast(obj);
    std::wstring useKey = key;
    if (group && group->isAnonymous()) {
        useKey = uniqueAnonymousKey();
    } else {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (!namesEqual(it->first, key)) continue;
            if (it->second == obj->objectId()) {
                id = it->second;
                return eOk;
            }
            // Replaced entries are erased, as the host does.
            if (DbObject* old = db->objectAt(it->second)) {
                DbObject* opened = nullptr;
                if (openObject(opened, it->second, OpenMode::kForWrite) == eOk) {
                    opened->erase();
                    opened->close();
                } else {
                    (void)old;
                }
            }
            m_entries.erase(it);
            break;
        }
    }
    if (!obj->database()) {
        id = db->addObject(std::unique_ptr<DbObject>(obj), objectId());
        leaveOpenForWrite(*obj);
    }
    else id = obj->objectId();
    m_entries.emplace_back(useKey, id);
    markModified();
    return eOk;
}

Status Dictionary::remove(const std::wstring& key)
{
    if (!isWriteEnabled()) return eNotOpenForWrite;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (namesEqual(it->first, key)) {
            m_entries.erase(it);
            markModified();
            return eOk;
        }
    return eKeyNotFound;
}

// Answers the first key entered for the id, erased objects included.
std::wstring Dictionary::keyOf(ObjectId id) const
{
    for (const auto& [k, v] : m_entries)
        if (v == id) return k;
    return {};
}

Status Dictionary::rekey(ObjectId id, const std::wstring& newKey)
{
    for (auto& [k, v] : m_entries)
        if (v == id) {
            k = newKey;
            markModified();
            return eOk;
        }
    return eKeyNotFound;
}

Status Group::append(ObjectId id)
{
    if (!isWriteEnabled()) return eNotOpenForWrite;
    m_ids.push_back(id);
    markModified();
    return eOk;
}

Status Group::setAnonymous()
{
    if (!isWriteEnabled()) return eNotOpenForWrite;
    m_anonymous = true;
    markModified();
    // Re-key under "*A<n>": a second group entered under the same key must
    // never replace this one.
    if (Database* db = database())
        if (auto* dict = Dictionary::cast(db->objectAt(ownerId()))) {
            const std::wstring key = dict->keyOf(objectId());
            // A group already keyed in the "*A" form keeps its key; one not yet in a dictionary
            // has an empty key and gets its own in setAt.
            if (!key.empty() && !(key.size() > 2 && key[0] == L'*' && key[1] == L'A'))
                dict->rekey(objectId(), dict->uniqueAnonymousKey());
        }
    return eOk;
}

std::wstring Group::name() const
{
    if (Database* db = database())
        if (const auto* dict = Dictionary::cast(db->objectAt(ownerId()))) return dict->keyOf(objectId());
    return {};
}

} // namespace host
