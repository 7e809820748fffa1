#include "win/Resource.h"

#include "win/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace win {

namespace {

struct Entry {
    ModuleHandle module = nullptr;
    ResourceName type;
    ResourceName name;
    std::uint16_t language = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::vector<IconImage> icons; // icon resources only
};

struct Blocks {
    std::vector<std::uint8_t> bytes;
    int locks = 0;
};

struct Store {
    std::mutex lock;
    std::map<std::uintptr_t, Entry> entries;           // by resource handle
    std::map<std::uintptr_t, std::shared_ptr<const std::vector<std::uint8_t>>> loaded;
    std::map<std::uintptr_t, IconImage> iconsLive;
    std::map<std::uintptr_t, Blocks> blocks;
    std::size_t streams = 0;
    std::uintptr_t next = 1;
};

Store& store()
{
    static Store s;
    return s;
}

std::atomic<unsigned> g_failing{0};

bool sameName(const ResourceName& a, const ResourceName& b)
{
    if (a.isNumber() != b.isNumber()) return false;
    return a.isNumber() ? a.id == b.id : equalsNoCase(a.text, b.text);
}

// With the store locked.
const Entry* find(ModuleHandle module, const ResourceName& type, const ResourceName& name, std::uint16_t language,
                  std::uintptr_t* handle = nullptr)
{
    for (const auto& [id, e] : store().entries)
        if (e.module == module && e.language == language && sameName(e.type, type) && sameName(e.name, name)) {
            if (handle) *handle = id;
            return &e;
        }
    return nullptr;
}

bool add(Entry entry)
{
    if (!entry.module) return false;
    Store& s = store();
    std::lock_guard guard(s.lock);
    if (find(entry.module, entry.type, entry.name, entry.language)) return false;
    s.entries.emplace(s.next++, std::move(entry));
    return true;
}

} // namespace

bool resourceStepFails(ResourceStep step) { return (g_failing.load() & static_cast<unsigned>(step)) != 0; }

ScopedResourceFailure::ScopedResourceFailure(ResourceStep step) : step_(step)
{
    g_failing.fetch_or(static_cast<unsigned>(step));
}

ScopedResourceFailure::~ScopedResourceFailure() { g_failing.fetch_and(~static_cast<unsigned>(step_)); }

bool addResource(ModuleHandle module, const ResourceName& type, const ResourceName& name, std::vector<std::uint8_t> bytes,
                 std::uint16_t language)
{
    Entry e{module, type, name, language, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), {}};
    return add(std::move(e));
}

bool addIconResource(ModuleHandle module, const ResourceName& name, std::vector<IconImage> images)
{
    if (images.empty()) return false;
    for (const auto& i : images)
        if (i.width <= 0 || i.height <= 0 ||
            i.pixels.size() != static_cast<std::size_t>(i.width) * static_cast<std::size_t>(i.height))
            return false;
    // The group's bytes list the sizes, as a directory of the images would.
    std::vector<std::uint8_t> directory;
    for (const auto& i : images) {
        directory.push_back(static_cast<std::uint8_t>(i.width & 0xFF));
        directory.push_back(static_cast<std::uint8_t>(i.height & 0xFF));
    }
    Entry e{module, ResourceName(RtGroupIcon), name, LangEnglishUs,
            std::make_shared<const std::vector<std::uint8_t>>(std::move(directory)), std::move(images)};
    return add(std::move(e));
}

void removeResources(ModuleHandle module)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    std::erase_if(s.entries, [&](const auto& kv) { return kv.second.module == module; });
}

ResourceHandle findResourceEx(ModuleHandle module, const ResourceName& type, const ResourceName& name,
                              std::uint16_t language)
{
    if (resourceStepFails(ResourceStep::Find)) return ResourceHandle::None;
    Store& s = store();
    std::lock_guard guard(s.lock);
    std::uintptr_t handle = 0;
    if (!find(module, type, name, language, &handle)) return ResourceHandle::None;
    return static_cast<ResourceHandle>(handle);
}

ResourceHandle findResource(ModuleHandle module, const ResourceName& name, const ResourceName& type)
{
    return findResourceEx(module, type, name, LangEnglishUs);
}

namespace {
const Entry* entryOf(ModuleHandle module, ResourceHandle resource)
{
    const auto it = store().entries.find(static_cast<std::uintptr_t>(resource));
    if (it == store().entries.end() || it->second.module != module) return nullptr;
    return &it->second;
}
} // namespace

std::uint32_t sizeofResource(ModuleHandle module, ResourceHandle resource)
{
    if (resourceStepFails(ResourceStep::Size)) return 0;
    Store& s = store();
    std::lock_guard guard(s.lock);
    const Entry* e = entryOf(module, resource);
    return e ? static_cast<std::uint32_t>(e->bytes->size()) : 0;
}

LoadedResource loadResource(ModuleHandle module, ResourceHandle resource)
{
    if (resourceStepFails(ResourceStep::Load)) return LoadedResource::None;
    Store& s = store();
    std::lock_guard guard(s.lock);
    const Entry* e = entryOf(module, resource);
    if (!e) return LoadedResource::None;
    // Loading the same resource again answers the same handle; the bytes stay
    // as long as the process, as a module's resources do while it is loaded.
    const auto key = static_cast<std::uintptr_t>(resource);
    s.loaded.emplace(key, e->bytes);
    return static_cast<LoadedResource>(key);
}

const std::uint8_t* lockResource(LoadedResource loaded)
{
    if (resourceStepFails(ResourceStep::Lock)) return nullptr;
    Store& s = store();
    std::lock_guard guard(s.lock);
    const auto it = s.loaded.find(static_cast<std::uintptr_t>(loaded));
    if (it == s.loaded.end()) return nullptr;
    return it->second->data();
}

IconHandle loadIcon(ModuleHandle module, const ResourceName& name, int size)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    const Entry* e = find(module, ResourceName(RtGroupIcon), name, LangEnglishUs);
    if (!e || e->icons.empty()) return IconHandle::None;
    const IconImage* best = nullptr;
    for (const auto& i : e->icons)
        if (i.width >= size && (!best || i.width < best->width)) best = &i;
    if (!best)
        for (const auto& i : e->icons)
            if (!best || i.width > best->width) best = &i;
    const auto id = s.next++;
    s.iconsLive.emplace(id, *best);
    return static_cast<IconHandle>(id);
}

bool destroyIcon(IconHandle icon)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    return s.iconsLive.erase(static_cast<std::uintptr_t>(icon)) == 1;
}

const IconImage* iconImage(IconHandle icon)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    const auto it = s.iconsLive.find(static_cast<std::uintptr_t>(icon));
    return it == s.iconsLive.end() ? nullptr : &it->second;
}

std::size_t liveIconCount()
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    return s.iconsLive.size();
}

GlobalHandle globalAlloc(std::uint32_t, std::size_t size)
{
    if (size == 0 || resourceStepFails(ResourceStep::GlobalAlloc)) return GlobalHandle::None;
    Store& s = store();
    std::lock_guard guard(s.lock);
    const auto id = s.next++;
    s.blocks[id].bytes.resize(size);
    return static_cast<GlobalHandle>(id);
}

void* globalLock(GlobalHandle block)
{
    if (resourceStepFails(ResourceStep::GlobalLock)) return nullptr;
    Store& s = store();
    std::lock_guard guard(s.lock);
    const auto it = s.blocks.find(static_cast<std::uintptr_t>(block));
    if (it == s.blocks.end()) return nullptr;
    ++it->second.locks;
    return it->second.bytes.data();
}

bool globalUnlock(GlobalHandle block)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    const auto it = s.blocks.find(static_cast<std::uintptr_t>(block));
    if (it == s.blocks.end() || it->second.locks == 0) return false;
    return --it->second.locks > 0;
}

bool globalFree(GlobalHandle block)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    return s.blocks.erase(static_cast<std::uintptr_t>(block)) == 1;
}

std::size_t globalSize(GlobalHandle block)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    const auto it = s.blocks.find(static_cast<std::uintptr_t>(block));
    return it == s.blocks.end() ? 0 : it->second.bytes.size();
}

int globalLockCount(GlobalHandle block)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    const auto it = s.blocks.find(static_cast<std::uintptr_t>(block));
    return it == s.blocks.end() ? 0 : it->second.locks;
}

std::size_t liveGlobalCount()
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    return s.blocks.size();
}

Stream::Stream(GlobalHandle block, bool deleteOnRelease) : block_(block), deleteOnRelease_(deleteOnRelease)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    ++s.streams;
}

Stream::~Stream()
{
    {
        Store& s = store();
        std::lock_guard guard(s.lock);
        --s.streams;
    }
    if (deleteOnRelease_) globalFree(block_);
}

std::size_t Stream::read(void* buffer, std::size_t size)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    const auto it = s.blocks.find(static_cast<std::uintptr_t>(block_));
    if (it == s.blocks.end()) return 0;
    const auto& bytes = it->second.bytes;
    const std::size_t n = position_ >= bytes.size() ? 0 : std::min(size, bytes.size() - position_);
    if (n) std::memcpy(buffer, bytes.data() + position_, n);
    position_ += n;
    return n;
}

bool Stream::seek(std::size_t position)
{
    if (position > size()) return false;
    position_ = position;
    return true;
}

std::size_t Stream::size() const { return globalSize(block_); }

std::unique_ptr<Stream> createStreamOnGlobal(GlobalHandle block, bool deleteOnRelease)
{
    if (resourceStepFails(ResourceStep::Stream) || globalSize(block) == 0) return nullptr;
    return std::make_unique<Stream>(block, deleteOnRelease);
}

std::size_t liveStreamCount()
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    return s.streams;
}

} // namespace win
