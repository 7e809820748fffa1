#pragma once
// Identifies one object of a drawing database. Ids are ordered by creation
// (serial numbers rise within a database); the null id has no database.
#include <compare>
#include <cstdint>
#include <functional>

namespace host {

class Database;

class ObjectId {
public:
    ObjectId() = default;
    ObjectId(Database* db, std::uint64_t serial) : m_db(db), m_serial(serial) {}

    static const ObjectId kNull;

    bool isNull() const { return m_db == nullptr || m_serial == 0; }
    // Not null and the object is still held by its database (erased objects stay valid).
    bool isValid() const;
    Database* database() const { return m_db; }
    std::uint64_t serial() const { return m_serial; }

    bool operator==(const ObjectId& o) const { return m_db == o.m_db && m_serial == o.m_serial; }
    // Creation order within a database; ids of different databases order by database address.
    std::strong_ordering operator<=>(const ObjectId& o) const
    {
        if (m_db != o.m_db) return std::less<Database*>()(m_db, o.m_db) ? std::strong_ordering::less : std::strong_ordering::greater;
        return m_serial <=> o.m_serial;
    }

private:
    Database* m_db = nullptr;
    std::uint64_t m_serial = 0;
};

} // namespace host

template <>
struct std::hash<host::ObjectId> {
    size_t operator()(const host::ObjectId& id) const noexcept
    {
        return std::hash<std::uint64_t>()(id.serial()) ^ (std::hash<const void*>()(id.database()) << 1);
    }
};
