/*
 * Holds one process-wide store of registered resources, live icons and memory blocks, and answers
 * Windows-style calls on it. Data enters through the add functions; a reader then finds an entry,
 * asks its size, loads it and locks it to reach the bytes, while icons go straight through
 * loadIcon. Handles are keys into the store's maps, drawn from one counter, so a stale handle
 * fails its lookup. One non-recursive mutex guards the store, so a function holding it must not
 * call another that locks. A separate bit mask makes chosen steps fail.
 */
#include "win/Resource.h"

#include "win/Text.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace win {

namespace {

// One registered resource. An icon fills either icons or pngs, and loadIcon takes its path by
// whether pngs is empty; an entry from addResource leaves both empty.
struct Entry {
    ModuleHandle module = nullptr;
    ResourceName type;
    ResourceName name;
    std::uint16_t language = 0;
    // Shared, so a Loaded record can keep the bytes alive without copying them.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::vector<IconImage> icons;                // icon resources only
    std::vector<std::vector<std::uint8_t>> pngs; // icons of PNG images, decoded when loaded
    // Runs parallel to pngs: pngSizes[i] is the header size of pngs[i], which lets loadIcon choose
    // an image before decoding anything.
    std::vector<std::pair<int, int>> pngSizes;
};

// Made by loadResource and read by lockResource. The module is kept so that removeResources can
// drop the record along with the entries.
struct Loaded {
    ModuleHandle module = nullptr;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

struct Blocks {
    std::vector<std::uint8_t> bytes;
    // Calls of globalLock not yet matched by globalUnlock.
    int locks = 0;
};

struct Store {
    std::mutex lock;
    std::map<std::uintptr_t, Entry> entries;           // by resource handle
    // Keyed like entries, so a loaded handle has the same number as its resource handle.
    std::map<std::uintptr_t, Loaded> loaded;
    // Map nodes do not move, so a pointer from iconImage survives other icons being added or
    // destroyed.
    std::map<std::uintptr_t, IconImage> iconsLive;
    std::map<std::uintptr_t, Blocks> blocks;
    std::size_t streams = 0;
    // Starts at 1 because 0 means None in the handle types. Entries, icons and blocks all draw
    // from it, and a number is not given out again after a removal.
    std::uintptr_t next = 1;
};

Store& store()
{
    static Store s;
    return s;
}

// One bit per ResourceStep: with Find (1) and Load (4) failing together it holds 5.
std::atomic<unsigned> g_failing{0};

bool sameName(const ResourceName& a, const ResourceName& b)
{
    // A number never equals a text, so the id 14 and the text "14" name different resources.
    if (a.isNumber() != b.isNumber()) return false;
    return a.isNumber() ? a.id == b.id : equalsNoCase(a.text, b.text);
}

// With the store locked.
const Entry* find(ModuleHandle module, const ResourceName& type, const ResourceName& name, std::uint16_t language,
                  std::uintptr_t* handle = nullptr)
{
    // The map is ordered by handle, so a lookup by name has to scan it. add keeps the combination
    // of module, type, name and language unique, so the first match is the only one.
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
    // The check and the insertion share one lock, otherwise two threads could both register the
    // same resource. A refused entry is dropped with its data, and the existing one stays as it
    // was.
    if (find(entry.module, entry.type, entry.name, entry.language)) return false;
    s.entries.emplace(s.next++, std::move(entry));
    return true;
}

} // namespace

bool resourceStepFails(ResourceStep step) { return (g_failing.load() & static_cast<unsigned>(step)) != 0; }

ScopedResourceFailure::ScopedResourceFailure(ResourceStep step) : step_(step)
{
    // An atomic OR here and an atomic AND in the destructor keep scopes for different steps on
    // different threads from losing each other's bits.
    g_failing.fetch_or(static_cast<unsigned>(step));
}

ScopedResourceFailure::~ScopedResourceFailure() { g_failing.fetch_and(~static_cast<unsigned>(step_)); }

bool addResource(ModuleHandle module, const ResourceName& type, const ResourceName& name, std::vector<std::uint8_t> bytes,
                 std::uint16_t language)
{
    Entry e{module, type, name, language, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), {}, {}, {}};
    return add(std::move(e));
}

bool addIconResource(ModuleHandle module, const ResourceName& name, std::vector<IconImage> images)
{
    if (images.empty()) return false;
    // Every image needs exactly width times height pixels, since readers index them by row. The
    // factors are widened before the product, so large sizes do not overflow int.
    for (const auto& i : images)
        if (i.width <= 0 || i.height <= 0 ||
            i.pixels.size() != static_cast<std::size_t>(i.width) * static_cast<std::size_t>(i.height))
            return false;
    // The group's bytes list the sizes, as a directory of the images would.
    std::vector<std::uint8_t> directory;
    for (const auto& i : images) {
        // One byte per dimension: 48 is stored as 48, while 256 becomes 0. The true sizes stay in
        // the images, and loadIcon does not read this directory.
        directory.push_back(static_cast<std::uint8_t>(i.width & 0xFF));
        directory.push_back(static_cast<std::uint8_t>(i.height & 0xFF));
    }
    Entry e{module, ResourceName(RtGroupIcon), name, LangEnglishUs,
            std::make_shared<const std::vector<std::uint8_t>>(std::move(directory)), std::move(images), {}, {}};
    return add(std::move(e));
}

namespace {
// The size a PNG file's header gives; nothing for bytes that are not one.
std::optional<std::pair<int, int>> pngSize(const std::vector<std::uint8_t>& png)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the 8-byte signature, the 4-byte chunk length, the 4-byte chunk type at
    // offset 12, and the width and height at 16 and 20. The size test comes first, so the later
    // reads stay in range.
    if (png.size() < 24 || !std::equal(signature, signature + 8, png.begin()) ||
        !std::equal(png.begin() + 12, png.begin() + 16, "IHDR"))
        return std::nullopt;
    const auto at = [&](std::size_t i) {
        // PNG numbers are big-endian: the bytes 00 00 01 00 give 256. A value with the top bit set
        // turns negative and is refused below along with zero.
        return static_cast<int>((std::uint32_t{png[i]} << 24) | (std::uint32_t{png[i + 1]} << 16) |
                                (std::uint32_t{png[i + 2]} << 8) | png[i + 3]);
    };
    const int w = at(16), h = at(20);
    if (w <= 0 || h <= 0) return std::nullopt;
    return std::pair{w, h};
}

struct PngReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

// Cairo calls this repeatedly while it parses; the reader's position carries over from one call to
// the next.
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    // Cairo needs exactly length bytes, so a short remainder is an error and not a partial read.
    // The position never passes the end, so the subtraction cannot wrap.
    if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Cairo's premultiplied ARGB32 pixels, which are the icon's own layout.
std::optional<IconImage> decodePng(const std::vector<std::uint8_t>& png)
{
    PngReader reader{&png};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
    std::optional<IconImage> out;
    // A PNG without alpha can load as another surface format, such as RGB24. That counts as a
    // failure here, because the copy below relies on ARGB32 pixels.
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) {
        cairo_surface_flush(s);
        IconImage image;
        image.width = cairo_image_surface_get_width(s);
        image.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
        // Cairo's stride is in bytes and may include padding, whereas the icon's rows are packed,
        // so the pixels are copied row by row.
        for (int y = 0; y < image.height; ++y)
            std::memcpy(&image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)],
                        data + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(image.width) * 4);
        out = std::move(image);
    }
    // Cairo returns a surface object even when reading fails, so it is released on both paths.
    cairo_surface_destroy(s);
    return out;
}
} // namespace

bool addPngIconResource(ModuleHandle module, const ResourceName& name, std::vector<std::vector<std::uint8_t>> pngs)
{
    if (pngs.empty()) return false;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::uint8_t> directory;
    for (const auto& png : pngs) {
        // Only the header is checked here. A file with a good header and damaged image data is
        // accepted and fails later, in loadIcon.
        const auto size = pngSize(png);
        if (!size) return false;
        sizes.push_back(*size);
        directory.push_back(static_cast<std::uint8_t>(size->first & 0xFF));
        directory.push_back(static_cast<std::uint8_t>(size->second & 0xFF));
    }
    Entry e{module, ResourceName(RtGroupIcon), name, LangEnglishUs,
            std::make_shared<const std::vector<std::uint8_t>>(std::move(directory)), {}, std::move(pngs), std::move(sizes)};
    return add(std::move(e));
}

void removeResources(ModuleHandle module)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    // Entries and loaded records go under one lock, so no thread sees one without the other.
    // Dropping both also ends the pointers that lockResource gave for this module.
    std::erase_if(s.entries, [&](const auto& kv) { return kv.second.module == module; });
    std::erase_if(s.loaded, [&](const auto& kv) { return kv.second.module == module; });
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
    // A handle counts only together with the module it was registered under. The caller must hold
    // the store's lock, and the result is valid only while it does.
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
    // An empty resource also answers 0, so 0 alone does not tell a bad handle from one without
    // bytes.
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
    s.loaded.emplace(key, Loaded{module, e->bytes});
    return static_cast<LoadedResource>(key);
}

const std::uint8_t* lockResource(LoadedResource loaded)
{
    if (resourceStepFails(ResourceStep::Lock)) return nullptr;
    Store& s = store();
    std::lock_guard guard(s.lock);
    // Looks in loaded and not in entries, so a resource that was found but never loaded gives null
    // although its number is the same.
    const auto it = s.loaded.find(static_cast<std::uintptr_t>(loaded));
    if (it == s.loaded.end()) return nullptr;
    return it->second.bytes->data();
}

IconHandle loadIcon(ModuleHandle module, const ResourceName& name, int size)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    const Entry* e = find(module, ResourceName(RtGroupIcon), name, LangEnglishUs);
    if (!e) return IconHandle::None;
    if (!e->pngs.empty()) {
        std::size_t best = 0;
        bool larger = false;
        // Only widths are compared. With widths 16, 32 and 48, a request for 24 picks 32 and a
        // request for 64 ends at 48. Once a large enough image is found, smaller ones are no
        // longer considered; between equal widths the first stays.
        for (std::size_t i = 0; i < e->pngSizes.size(); ++i) {
            const int w = e->pngSizes[i].first;
            if (w >= size && (!larger || w < e->pngSizes[best].first)) {
                best = i;
                larger = true;
            } else if (!larger && w > e->pngSizes[best].first) {
                best = i;
            }
        }
        auto image = decodePng(e->pngs[best]);
        // There is no second try with another size, and no handle number has been used up yet.
        if (!image) return IconHandle::None;
        const auto id = s.next++;
        s.iconsLive.emplace(id, std::move(*image));
        return static_cast<IconHandle>(id);
    }
    if (e->icons.empty()) return IconHandle::None;
    const IconImage* best = nullptr;
    for (const auto& i : e->icons)
        if (i.width >= size && (!best || i.width < best->width)) best = &i;
    // Nothing is wide enough, so the widest image is taken. The list is not empty here, so best is
    // set after this loop.
    if (!best)
        for (const auto& i : e->icons)
            if (!best || i.width > best->width) best = &i;
    const auto id = s.next++;
    // The icon gets its own copy of the pixels, which is why it outlives removeResources.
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
    // The bytes start as zero. The vector is not resized afterwards, so pointers from globalLock
    // stay valid until the block is freed.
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
    // A block locked twice answers true on the first unlock, with one lock left, and false on the
    // second. The zero test above keeps the count from going negative.
    return --it->second.locks > 0;
}

bool globalFree(GlobalHandle block)
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    // The lock count is not consulted: a locked block is freed too, and its pointers end with it.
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
        // The inner scope releases the lock before globalFree takes the same mutex; holding it
        // across that call would deadlock.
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
    // The block is looked up on each read, so a stream whose block was freed meanwhile reads 0
    // bytes.
    if (it == s.blocks.end()) return 0;
    const auto& bytes = it->second.bytes;
    // With 10 bytes and the position at 8, a request for 4 copies 2 and the next read gives 0.
    // Testing the position first keeps the subtraction from wrapping.
    const std::size_t n = position_ >= bytes.size() ? 0 : std::min(size, bytes.size() - position_);
    if (n) std::memcpy(buffer, bytes.data() + position_, n);
    position_ += n;
    return n;
}

bool Stream::seek(std::size_t position)
{
    // The end itself is allowed, and reads there give 0. size() takes the store's lock, so it must
    // not be held here.
    if (position > size()) return false;
    position_ = position;
    return true;
}

std::size_t Stream::size() const { return globalSize(block_); }

std::unique_ptr<Stream> createStreamOnGlobal(GlobalHandle block, bool deleteOnRelease)
{
    // globalAlloc refuses empty blocks, so size 0 means the block is not live. On null the block
    // is not freed, even with deleteOnRelease, and stays with the caller.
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
