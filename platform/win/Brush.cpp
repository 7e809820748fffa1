/*
 * Hands out numbered brush handles and keeps their colours in one process-wide map guarded by a
 * mutex. A handle is live exactly while its number is a key in that map.
 */
#include "win/Brush.h"

#include <map>
#include <mutex>

namespace win {

namespace {
struct Registry {
    std::mutex lock;
    std::map<std::uintptr_t, ColorRef> brushes;
    // Starts at 1 because 0 is BrushHandle::None. The counter only moves forward, so a deleted
    // brush's number is not handed to the next one.
    std::uintptr_t next = 1;
};

Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

BrushHandle createSolidBrush(ColorRef color)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const std::uintptr_t id = r.next++;
    r.brushes.emplace(id, color);
    return static_cast<BrushHandle>(id);
}

bool deleteBrush(BrushHandle brush)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.brushes.erase(static_cast<std::uintptr_t>(brush)) == 1;
}

std::optional<ColorRef> brushColor(BrushHandle brush)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto it = r.brushes.find(static_cast<std::uintptr_t>(brush));
    if (it == r.brushes.end()) return std::nullopt;
    return it->second;
}

std::size_t liveBrushCount()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.brushes.size();
}

} // namespace win
