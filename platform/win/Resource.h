#pragma once
// Resources built into a module, found by module, type and id, and the
// moveable memory blocks and streams that the pictures are read through.
// Each module sees only the resources registered under it. A test can make
// any step fail (ScopedResourceFailure).
#include "win/Module.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win {

// A resource type or name: a number, or a text compared without regard to case.
struct ResourceName {
    int id = 0;
    std::wstring text;
    ResourceName(int number) : id(number) {}
    ResourceName(const wchar_t* name) : text(name ? name : L"") {}
    ResourceName(std::wstring name) : text(std::move(name)) {}
    bool isNumber() const { return text.empty(); }
};

inline constexpr int RtIcon = 3;
inline constexpr int RtDialog = 5;
inline constexpr int RtRcData = 10;
inline constexpr int RtGroupIcon = 14;
inline constexpr int RtVersion = 16;
inline constexpr std::uint16_t LangEnglishUs = 1033;
// A module's version resource is the one of type RtVersion with this id.
inline constexpr int VersionResourceId = 1;

enum class ResourceHandle : std::uintptr_t { None = 0 };
enum class LoadedResource : std::uintptr_t { None = 0 };

// Registers bytes under the module; false for a null module or when the
// module already has that type, name and language.
bool addResource(ModuleHandle module, const ResourceName& type, const ResourceName& name, std::vector<std::uint8_t> bytes,
                 std::uint16_t language = LangEnglishUs);
// Withdraws every resource of the module; handles found or loaded earlier
// stop working (icons already loaded stay until destroyed).
void removeResources(ModuleHandle module);

// Finds the resource in language 1033; None when the module has none of that type and name.
ResourceHandle findResource(ModuleHandle module, const ResourceName& name, const ResourceName& type);
ResourceHandle findResourceEx(ModuleHandle module, const ResourceName& type, const ResourceName& name,
                              std::uint16_t language);
// 0 for a handle that is not the module's.
std::uint32_t sizeofResource(ModuleHandle module, ResourceHandle resource);
LoadedResource loadResource(ModuleHandle module, ResourceHandle resource);
// The bytes (sizeofResource of them), read-only; null when it fails.
const std::uint8_t* lockResource(LoadedResource loaded);

// Icons: images of several sizes (premultiplied 0xAARRGGBB, row after row).
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};
enum class IconHandle : std::uintptr_t { None = 0 };
bool addIconResource(ModuleHandle module, const ResourceName& name, std::vector<IconImage> images);
// An icon whose images are PNG files (32-bit with alpha), as the module's
// build carries them; each is decoded when loadIcon picks it. False, and
// nothing added, when one is not a PNG file (its header is read for its size).
bool addPngIconResource(ModuleHandle module, const ResourceName& name, std::vector<std::vector<std::uint8_t>> pngs);
// The image of the size asked for, else the smallest larger one, else the
// largest; None when the module has no such icon or its PNG image cannot be decoded.
IconHandle loadIcon(ModuleHandle module, const ResourceName& name, int size);
bool destroyIcon(IconHandle icon);
const IconImage* iconImage(IconHandle icon);
std::size_t liveIconCount();

// Moveable memory blocks.
inline constexpr std::uint32_t GmemMoveable = 0x0002;
enum class GlobalHandle : std::uintptr_t { None = 0 };
// None for a size of 0 or when it fails.
GlobalHandle globalAlloc(std::uint32_t flags, std::size_t size);
// Counts the locks; null for a block that is not live.
void* globalLock(GlobalHandle block);
// False when the block is no longer locked after the call (or not live).
bool globalUnlock(GlobalHandle block);
// False for a block that is not live.
bool globalFree(GlobalHandle block);
std::size_t globalSize(GlobalHandle block);
int globalLockCount(GlobalHandle block);
std::size_t liveGlobalCount();

// A read stream over a block's bytes. Released (destroyed), it frees the
// block only when asked to.
class Stream {
public:
    Stream(GlobalHandle block, bool deleteOnRelease);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    // Copies up to size bytes from the position on; answers the count.
    std::size_t read(void* buffer, std::size_t size);
    // From the start; false beyond the end.
    bool seek(std::size_t position);
    std::size_t size() const;
    GlobalHandle block() const { return block_; }

private:
    GlobalHandle block_;
    bool deleteOnRelease_;
    std::size_t position_ = 0;
};
// Null when it fails (the block is not live, or a failure is injected).
std::unique_ptr<Stream> createStreamOnGlobal(GlobalHandle block, bool deleteOnRelease);
std::size_t liveStreamCount();

// The steps a test can make fail while a ScopedResourceFailure lives.
enum class ResourceStep : unsigned {
    Find = 1u << 0,
    Size = 1u << 1,
    Load = 1u << 2,
    Lock = 1u << 3,
    GlobalAlloc = 1u << 4,
    GlobalLock = 1u << 5,
    Stream = 1u << 6,
    Decode = 1u << 7, // reading a picture from a stream
};
class ScopedResourceFailure {
public:
    explicit ScopedResourceFailure(ResourceStep step);
    ~ScopedResourceFailure();
    ScopedResourceFailure(const ScopedResourceFailure&) = delete;
    ScopedResourceFailure& operator=(const ScopedResourceFailure&) = delete;

private:
    ResourceStep step_;
};
// True while a failure of the step is injected.
bool resourceStepFails(ResourceStep step);

} // namespace win
