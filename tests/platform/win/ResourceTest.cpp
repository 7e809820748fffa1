/*
 * Tests embedded resources from registration to use. loadPicture takes a PNG through the whole
 * chain: find it by module, id and type, copy it into a locked global block, read that through a
 * stream and decode it, then hand bitmap and block to a LoadedPicture that tears them down. The
 * icon tests add groups of images and check which one a requested size picks. Leaks compares
 * live-object counts from before and after the work, also when a step is made to fail. Tests that
 * register resources remove them again before they end.
 */
#include "win/GdiPlus.h"
#include "win/Resource.h"
#include "win/Startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// A 2 x 2 RGBA picture: opaque red, green at alpha 128, transparent blue, opaque (10, 20, 30).
std::vector<std::uint8_t> fixturePng()
{
    // Binary mode keeps the PNG's bytes as they are. If the file cannot be opened the result is an
    // empty vector, with no error raised here, and the tests fail later when they use it.
    std::ifstream in(KESTRAVA_TEST_DATA "/win_rgba_2x2.png", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Declare it before any picture in a test: locals are destroyed in reverse order, so the bitmaps
// go before the token is given back. A copy would stop the same token twice.
struct Painting {
    std::uintptr_t token = win::startPainting();
    ~Painting() { win::stopPainting(token); }
};

// The member initializers read the counters at construction, so a named Leaks is a snapshot and a
// fresh Leaks{} is the state right now.
struct Leaks {
    std::size_t globals = win::liveGlobalCount(), streams = win::liveStreamCount(),
                bitmaps = win::gdiplus::liveBitmapCount(), icons = win::liveIconCount();
    bool operator==(const Leaks&) const = default;
};

// What the plug-in's picture loader does: find, size, load, lock, copy into
// a moveable block, a stream that leaves the block alone, a bitmap from it.
struct LoadedPicture {
    std::unique_ptr<win::gdiplus::Bitmap> bitmap;
    win::GlobalHandle block = win::GlobalHandle::None;
    ~LoadedPicture()
    {
        // The bitmap was decoded from a stream over the block's memory, so it goes first, then the
        // lock, then the block.
        bitmap.reset();
        if (block != win::GlobalHandle::None) {
            win::globalUnlock(block);
            win::globalFree(block);
        }
    }
};

// out is written only once everything has succeeded, so a failure leaves it as it came in. It must
// arrive empty, because its block handle is overwritten without being freed. Each early return
// releases exactly what was acquired before it; up to globalAlloc there is nothing to release.
bool loadPicture(win::ModuleHandle module, int id, const wchar_t* type, LoadedPicture& out)
{
    const auto found = win::findResource(module, id, type);
    if (found == win::ResourceHandle::None) return false;
    const auto size = win::sizeofResource(module, found);
    if (size == 0) return false;
    const auto loaded = win::loadResource(module, found);
    // A failed load becomes a null pointer here, so lockResource is never given None and both
    // failures share one exit.
    const std::uint8_t* bytes = loaded == win::LoadedResource::None ? nullptr : win::lockResource(loaded);
    if (!bytes) return false;
    const auto block = win::globalAlloc(win::GmemMoveable, size);
    if (block == win::GlobalHandle::None) return false;
    void* copy = win::globalLock(block);
    if (!copy) {
        // The lock failed, so there is only the block to free; later exits must unlock it first.
        win::globalFree(block);
        return false;
    }
    std::copy_n(bytes, size, static_cast<std::uint8_t*>(copy));
    // With false the stream does not own the block, so freeing it stays with this function and,
    // after success, with LoadedPicture.
    auto stream = win::createStreamOnGlobal(block, false);
    if (!stream) {
        win::globalUnlock(block);
        win::globalFree(block);
        return false;
    }
    auto bitmap = std::make_unique<win::gdiplus::Bitmap>(*stream);
    stream.reset();
    // The constructor reports a failed decode through lastStatus. The bitmap is dropped before the
    // memory it was read from is unlocked and freed.
    if (bitmap->lastStatus() != win::gdiplus::Status::Ok) {
        bitmap.reset();
        win::globalUnlock(block);
        win::globalFree(block);
        return false;
    }
    out.bitmap = std::move(bitmap);
    out.block = block;
    return true;
}

// Lists the pixels row by row as 0xAARRGGBB, so pixel (x, y) is at y * width + x: in a 2 x 2
// picture (1, 1) is entry 3. An unreadable pixel gets a filler value, which keeps the later
// entries in place.
std::vector<std::uint32_t> premultipliedPixels(const win::gdiplus::Bitmap& bitmap)
{
    win::BitmapHandle gdi = win::BitmapHandle::None;
    EXPECT_EQ(bitmap.getHBitmap(0, &gdi), win::gdiplus::Status::Ok);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) out.push_back(win::bitmapPixel(gdi, x, y).value_or(0xDEADBEEF));
    // getHBitmap made a separate bitmap, which the caller has to delete.
    win::deleteBitmap(gdi);
    return out;
}

} // namespace

TEST(Resource, FoundOnlyUnderItsTypeLanguageAndModule)
{
    const win::Module a{L"a.dll", std::nullopt}, b{L"b.dll", std::nullopt};
    ASSERT_TRUE(win::addResource(&a, L"PNG_DATA", 130, {1, 2, 3}));
    ASSERT_TRUE(win::addResource(&a, win::RtRcData, 131, {4}));
    // Type names compare without regard to case, so this is a duplicate and is refused; the bytes
    // checked further down are still 1, 2, 3.
    EXPECT_FALSE(win::addResource(&a, L"png_data", 130, {9}));
    EXPECT_FALSE(win::addResource(nullptr, L"PNG_DATA", 130, {9}));

    const auto found = win::findResource(&a, 130, L"PNG_DATA");
    ASSERT_NE(found, win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(&a, 130, L"png_data"), found);
    EXPECT_EQ(win::findResource(&a, 130, win::RtRcData), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(&a, 131, L"PNG_DATA"), win::ResourceHandle::None);
    // The string "130" and the number 130 are different names.
    EXPECT_EQ(win::findResource(&a, L"130", L"PNG_DATA"), win::ResourceHandle::None);
    EXPECT_EQ(win::findResourceEx(&a, L"PNG_DATA", 130, 1049), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(&b, 130, L"PNG_DATA"), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(nullptr, 130, L"PNG_DATA"), win::ResourceHandle::None);
    // Another module cannot use the handle either.
    EXPECT_EQ(win::sizeofResource(&b, found), 0u);
    EXPECT_EQ(win::loadResource(&b, found), win::LoadedResource::None);

    EXPECT_EQ(win::sizeofResource(&a, found), 3u);
    const std::uint8_t* bytes = win::lockResource(win::loadResource(&a, found));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 3), (std::vector<std::uint8_t>{1, 2, 3}));

    // Removal also invalidates handles found earlier: the size behind found drops from 3 to 0.
    win::removeResources(&a);
    EXPECT_EQ(win::findResource(&a, 130, L"PNG_DATA"), win::ResourceHandle::None);
    EXPECT_EQ(win::sizeofResource(&a, found), 0u);
}

TEST(Resource, MoveableBlocksAndStreams)
{
    const Leaks before;
    EXPECT_EQ(win::globalAlloc(win::GmemMoveable, 0), win::GlobalHandle::None);
    const auto block = win::globalAlloc(win::GmemMoveable, 4);
    ASSERT_NE(block, win::GlobalHandle::None);
    auto* p = static_cast<std::uint8_t*>(win::globalLock(block));
    ASSERT_NE(p, nullptr);
    std::copy_n("abcd", 4, p);
    // A second lock gives the same address and raises the count to 2, so two unlocks are needed.
    // globalUnlock answers whether the block is still locked, so false on the last one is not an
    // error.
    EXPECT_EQ(win::globalLock(block), p);
    EXPECT_EQ(win::globalLockCount(block), 2);
    EXPECT_TRUE(win::globalUnlock(block));  // still locked once
    EXPECT_FALSE(win::globalUnlock(block)); // now unlocked
    EXPECT_FALSE(win::globalUnlock(block));

    {
        auto stream = win::createStreamOnGlobal(block, false);
        ASSERT_NE(stream, nullptr);
        char buffer[8] = {};
        EXPECT_EQ(stream->read(buffer, 3), 3u);
        // Only one of the four bytes is left, so a request for 5 gets 1. The rest of the zeroed
        // buffer ends the string.
        EXPECT_EQ(stream->read(buffer + 3, 5), 1u);
        EXPECT_EQ(std::string(buffer), "abcd");
        // A position past the end, 5 of 4, is refused. From 2 there are two bytes left to read.
        EXPECT_FALSE(stream->seek(5));
        EXPECT_TRUE(stream->seek(2));
        EXPECT_EQ(stream->read(buffer, 8), 2u);
        EXPECT_EQ(win::liveStreamCount(), before.streams + 1);
    }
    // Released, the stream left the block alone.
    EXPECT_EQ(win::globalSize(block), 4u);
    {
        // With true the stream frees the block when it goes, so afterwards the handle has size 0,
        // cannot be freed again and cannot back a new stream.
        auto owning = win::createStreamOnGlobal(block, true);
        ASSERT_NE(owning, nullptr);
    }
    EXPECT_EQ(win::globalSize(block), 0u);
    EXPECT_FALSE(win::globalFree(block));
    EXPECT_EQ(win::createStreamOnGlobal(block, false), nullptr);
    EXPECT_EQ(Leaks{}, before);
}

TEST(Resource, PictureLoadsAndEachInjectedFailureLeavesNothingBehind)
{
    const Painting painting;
    const win::Module m{L"pictures.dll", std::nullopt};
    ASSERT_TRUE(win::addResource(&m, L"PNG_DATA", 140, fixturePng()));
    // An empty resource can be added but stops loadPicture at its size check. The seven bytes of
    // 142 pass every step up to the decoding.
    ASSERT_TRUE(win::addResource(&m, L"PNG_DATA", 141, {}));
    ASSERT_TRUE(win::addResource(&m, L"PNG_DATA", 142, {'n', 'o', 't', ' ', 'p', 'n', 'g'}));
    const Leaks before;
    {
        LoadedPicture picture;
        ASSERT_TRUE(loadPicture(&m, 140, L"PNG_DATA", picture));
        EXPECT_EQ(picture.bitmap->width(), 2);
        EXPECT_EQ(win::globalLockCount(picture.block), 1); // the block stays locked while the bitmap lives
        EXPECT_EQ(win::liveStreamCount(), before.streams);
    }
    EXPECT_EQ(Leaks{}, before);

    // The steps stand in the order loadPicture reaches them, so each turn takes a different exit
    // and checks that exit's clean-up.
    for (auto step : {win::ResourceStep::Find, win::ResourceStep::Size, win::ResourceStep::Load, win::ResourceStep::Lock,
                      win::ResourceStep::GlobalAlloc, win::ResourceStep::GlobalLock, win::ResourceStep::Stream,
                      win::ResourceStep::Decode}) {
        SCOPED_TRACE(static_cast<unsigned>(step));
        {
            // The failure lasts for this inner scope only, so the counts are compared after it has
            // ended.
            const win::ScopedResourceFailure failure(step);
            LoadedPicture picture;
            EXPECT_FALSE(loadPicture(&m, 140, L"PNG_DATA", picture));
            EXPECT_EQ(picture.bitmap, nullptr);
        }
        EXPECT_EQ(Leaks{}, before);
    }
    LoadedPicture empty, broken, missing;
    EXPECT_FALSE(loadPicture(&m, 141, L"PNG_DATA", empty));
    EXPECT_FALSE(loadPicture(&m, 142, L"PNG_DATA", broken));
    EXPECT_FALSE(loadPicture(&m, 140, L"RT_PNG", missing));
    EXPECT_EQ(Leaks{}, before);
    // With the failures gone the same picture loads again.
    LoadedPicture again;
    EXPECT_TRUE(loadPicture(&m, 140, L"PNG_DATA", again));
    // again is still alive here, which is fine because it was decoded from its own copy of the
    // bytes.
    win::removeResources(&m);
}

TEST(Resource, PngRoundTripIsPixelExact)
{
    const Painting painting;
    const win::Module m{L"pictures.dll", std::nullopt};
    ASSERT_TRUE(win::addResource(&m, L"PNG_DATA", 130, fixturePng()));
    LoadedPicture picture;
    ASSERT_TRUE(loadPicture(&m, 130, L"PNG_DATA", picture));
    // Premultiplied: green 255 at alpha 128 is 128; the transparent pixel is all zero.
    const std::vector<std::uint32_t> expected = {0xFFFF0000u, 0x80008000u, 0x00000000u, 0xFF0A141Eu};
    EXPECT_EQ(premultipliedPixels(*picture.bitmap), expected);
    win::gdiplus::Argb c = 0;
    // getPixel gives the colour before premultiplying: green stays 0xFF beside alpha 0x80, where
    // the list above has 0x80 for both.
    EXPECT_EQ(picture.bitmap->getPixel(1, 0, &c), win::gdiplus::Status::Ok);
    EXPECT_EQ(c, 0x8000FF00u);

    std::vector<std::uint8_t> png;
    ASSERT_EQ(picture.bitmap->savePng(png), win::gdiplus::Status::Ok);
    const auto block = win::globalAlloc(win::GmemMoveable, png.size());
    std::copy(png.begin(), png.end(), static_cast<std::uint8_t*>(win::globalLock(block)));
    // This stream owns the block, so there is no globalFree. It is declared before reread and so
    // outlives it.
    auto stream = win::createStreamOnGlobal(block, true);
    const win::gdiplus::Bitmap reread(*stream);
    ASSERT_EQ(reread.lastStatus(), win::gdiplus::Status::Ok);
    EXPECT_EQ(premultipliedPixels(reread), expected);
    win::removeResources(&m);
}

TEST(Resource, IconsInSeveralSizesKeepTheirAlpha)
{
    const win::Module a{L"icons.dll", std::nullopt}, b{L"other.dll", std::nullopt};
    const Leaks before;
    // The pixel counts match the sizes, 16 * 16 = 256 and 32 * 32 = 1024, and each size has its
    // own colour, so the first pixel tells which image was picked.
    win::IconImage small{16, 16, std::vector<std::uint32_t>(256, 0x80400000u)};
    win::IconImage large{32, 32, std::vector<std::uint32_t>(1024, 0xFF00FF00u)};
    ASSERT_TRUE(win::addIconResource(&a, 101, {small, large}));
    // A 2 x 2 image needs four pixels; with one the icon is refused.
    EXPECT_FALSE(win::addIconResource(&a, 102, {win::IconImage{2, 2, {0}}}));
    EXPECT_NE(win::findResource(&a, 101, win::RtGroupIcon), win::ResourceHandle::None);
    // The smallest image at least as large as the request wins, so 20 gets 32 and 8 gets 16. When
    // none is large enough the largest is used, so 48 gets 32.
    for (auto [size, width] : {std::pair{16, 16}, {20, 32}, {32, 32}, {48, 32}, {8, 16}}) {
        const auto icon = win::loadIcon(&a, 101, size);
        ASSERT_NE(icon, win::IconHandle::None);
        EXPECT_EQ(win::iconImage(icon)->width, width) << size;
        EXPECT_EQ(win::iconImage(icon)->pixels[0], width == 16 ? 0x80400000u : 0xFF00FF00u);
        EXPECT_TRUE(win::destroyIcon(icon));
        EXPECT_FALSE(win::destroyIcon(icon));
    }
    EXPECT_EQ(win::loadIcon(&b, 101, 16), win::IconHandle::None);
    EXPECT_EQ(win::loadIcon(&a, 103, 16), win::IconHandle::None);
    win::removeResources(&a);
    EXPECT_EQ(win::loadIcon(&a, 101, 16), win::IconHandle::None);
    EXPECT_EQ(Leaks{}, before);
}

TEST(Resource, PngIconsAreDecodedWhenLoaded)
{
    const win::Module a{L"icons.dll", std::nullopt};
    const Leaks before;
    // A PNG whose header says 40 x 40 but whose data is cut off: found by its size, failing only when decoded.
    auto broken = fixturePng();
    // A PNG keeps its width in bytes 16 to 19 and its height in 20 to 23, highest byte first, so
    // changing the last byte of each turns 2 into 40.
    broken[19] = 40;
    broken[23] = 40;
    // The signature and the header chunk take the first 33 bytes, so the size can still be read
    // while the picture data is lost.
    broken.resize(40);
    ASSERT_TRUE(win::addPngIconResource(&a, 101, {fixturePng(), broken}));
    // One image without a readable header refuses the whole group, and nothing is stored under
    // 102.
    EXPECT_FALSE(win::addPngIconResource(&a, 102, {fixturePng(), {1, 2, 3}}));
    EXPECT_FALSE(win::addPngIconResource(&a, 102, {}));
    EXPECT_FALSE(win::addPngIconResource(nullptr, 102, {fixturePng()}));
    EXPECT_EQ(win::findResource(&a, 102, win::RtGroupIcon), win::ResourceHandle::None);

    const auto icon = win::loadIcon(&a, 101, 2);
    ASSERT_NE(icon, win::IconHandle::None);
    const win::IconImage* image = win::iconImage(icon);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    // Premultiplied, as the fixture's pixels are worked out above.
    EXPECT_EQ(image->pixels, (std::vector<std::uint32_t>{0xFFFF0000u, 0x80008000u, 0x00000000u, 0xFF0A141Eu}));
    EXPECT_TRUE(win::destroyIcon(icon));
    // Asking for 32 picks the 40 x 40 image, which cannot be decoded.
    EXPECT_EQ(win::loadIcon(&a, 101, 32), win::IconHandle::None);
    win::removeResources(&a);
    // The failed decode left nothing behind, and loadIcon did not fall back on the 2 x 2 image.
    EXPECT_EQ(Leaks{}, before);
}
