#include "host/EntityName.h"

#include "host/Database.h"

#include <mutex>
#include <set>

namespace host {
namespace detail {
// Live databases, so that a stale or made-up name is refused instead of
// being turned into a pointer.
std::mutex& liveDatabasesMutex()
{
    static std::mutex m;
    return m;
}
std::set<const Database*>& liveDatabases()
{
    static std::set<const Database*> s;
    return s;
}
} // namespace detail

Status getObjectId(ObjectId& id, const EntityName& name)
{
    id = ObjectId();
    auto* db = reinterpret_cast<Database*>(static_cast<std::uintptr_t>(name[0]));
    {
        std::lock_guard<std::mutex> lock(detail::liveDatabasesMutex());
        if (!db || !detail::liveDatabases().count(db)) return eInvalidInput;
    }
    const ObjectId candidate(db, static_cast<std::uint64_t>(name[1]));
    if (!db->contains(candidate)) return eInvalidInput;
    id = candidate;
    return eOk;
}

Status getEntityName(EntityName& name, ObjectId id)
{
    name = {0, 0};
    if (id.isNull()) return eNullObjectId;
    name[0] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(id.database()));
    name[1] = static_cast<std::int64_t>(id.serial());
    return eOk;
}

} // namespace host
