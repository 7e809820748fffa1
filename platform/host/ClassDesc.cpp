#include "host/ClassDesc.h"

#include <map>
#include <memory>
#include <mutex>

namespace host {

const ClassDesc* ClassDesc::custom(const std::wstring& name, const ClassDesc* parent)
{
    // Descriptors are never freed: objects keep raw pointers to them.
    static std::mutex mutex;
    static std::map<std::wstring, std::unique_ptr<ClassDesc>> registry;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = registry[name];
    if (!slot) slot = std::make_unique<ClassDesc>(name, parent);
    return slot.get();
}

} // namespace host
