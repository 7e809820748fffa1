#pragma once
// Entity names as the editor hands them out (two 64-bit integers), and their
// conversion to and from object ids.
#include "host/ObjectId.h"
#include "host/Status.h"

#include <array>
#include <cstdint>

namespace host {

using EntityName = std::array<std::int64_t, 2>;

// The id named by name: eOk, or eInvalidInput for a name that names no
// object of a live database (the all-zero name included).
Status getObjectId(ObjectId& id, const EntityName& name);
// The name of an id; eNullObjectId for a null id.
Status getEntityName(EntityName& name, ObjectId id);

} // namespace host
