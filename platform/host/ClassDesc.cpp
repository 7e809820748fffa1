#include "host/ClassDesc.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace host {

const ClassDesc* ClassDesc::custom(const std::wstring& name, const ClassDesc* parent)
{
    // Descriptors are never freed: objects keep raw pointers to them.
    static std::mutex mutex;
    // By name and parent: one drawing's object of a name must not make another's entity of that name an object.
    static std::map<std::pair<std::wstring, const ClassDesc*>, std::unique_ptr<ClassDesc>> registry;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = registry[{name, parent}];
    if (!slot) slot = std::make_unique<ClassDesc>(name, parent);
    return slot.get();
}

} // namespace host
