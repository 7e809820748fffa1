/*
 * Checks that GResource turns a PNG resource into a bitmap and gives back what it took when it is
 * reloaded, destroyed or fails at some step. Leaks show up by comparing Live snapshots: the
 * fixture takes one after the module is attached, and the counts must return to it once no picture
 * is held. Unreadable input comes from BrokenModule, and failing steps are forced with
 * ScopedResourceFailure. The last test does without the fixture, because it needs the painting
 * library not to be started.
 */
#include "ui/GResource.h"

#include "resources/ModuleResources.h"
#include "resources/ResourceIds.h"

#include "win/GdiPlus.h"
#include "win/ModuleAttach.h"
#include "win/Resource.h"
#include "win/Startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using resources::PngType;
using win::gdiplus::Argb;

// What a picture may leave behind: bitmaps, memory blocks and streams.
struct Live {
    std::size_t bitmaps, blocks, streams;
    // The counts cover the whole process, so a snapshot means something only when compared with
    // another one.
    static Live now() { return {win::gdiplus::liveBitmapCount(), win::liveGlobalCount(), win::liveStreamCount()}; }
    bool operator==(const Live&) const = default;
};

// gtest uses this to print the counts when a comparison fails; otherwise it would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Live& l)
{
    return out << "{bitmaps " << l.bitmaps << ", blocks " << l.blocks << ", streams " << l.streams << "}";
}

void expectEmpty(const GResource& r)
{
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(r.bitmap(), nullptr);
    EXPECT_EQ(r.buffer(), win::GlobalHandle::None);
}

// Reads the resource without GResource, as a reference for the copy that GResource makes. A
// resource that cannot be locked gives an empty vector, so the caller must check for that before
// comparing.
std::vector<std::uint8_t> resourceBytes(win::ModuleHandle module, int id)
{
    const auto found = win::findResource(module, id, PngType);
    const std::uint8_t* bytes = win::lockResource(win::loadResource(module, found));
    if (!bytes) return {};
    return {bytes, bytes + win::sizeofResource(module, found)};
}

// Each test loads the module as the host does: attach (which starts the
// painting library), work, detach.
class GResourceLoad : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
        module = m_ModuleInstance;
        ASSERT_NE(module, nullptr);
        // Taken after the attach, so that whatever attaching allocates is not counted as a leak of
        // a picture.
        before = Live::now();
    }
    void TearDown() override
    {
        // GResourceUnstarted asserts that painting is not started, so in a shared process it
        // relies on this detach.
        DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr);
        m_ModuleInstance = nullptr;
    }
    win::ModuleHandle module = nullptr;
    Live before{};
};

struct SizeCase {
    int id, width, height;
};

// The sizes the dialogs are laid out for.
const SizeCase Sizes[] = {
    {130, 103, 56}, {131, 103, 56}, {132, 103, 56}, {133, 103, 56}, {134, 103, 56}, {135, 103, 56},
    {136, 103, 56}, {137, 103, 56}, {138, 103, 56}, {139, 103, 56}, {140, 850, 54}, {141, 850, 54},
};

TEST_F(GResourceLoad, EachPictureLoadsAtItsSizeFromALockedCopyOfItsBytes)
{
    for (const auto& c : Sizes) {
        SCOPED_TRACE(c.id);
        GResource r;
        ASSERT_TRUE(r.load(c.id, PngType, module));
        ASSERT_NE(r.bitmap(), nullptr);
        EXPECT_FALSE(r.empty());
        EXPECT_EQ(r.bitmap()->width(), c.width);
        EXPECT_EQ(r.bitmap()->height(), c.height);
        // The block holds the resource's bytes and stays locked while the bitmap lives.
        const auto bytes = resourceBytes(module, c.id);
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(win::globalSize(r.buffer()), bytes.size());
        // This one lock is the picture's own. It is counted before the test takes a second one to
        // read the bytes, which is released again below.
        EXPECT_EQ(win::globalLockCount(r.buffer()), 1);
        const auto* copy = static_cast<const std::uint8_t*>(win::globalLock(r.buffer()));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), copy));
        win::globalUnlock(r.buffer());
        // No stream outlives the load.
        EXPECT_EQ(win::liveStreamCount(), before.streams);
    }
    // Each r dies at the end of its round, so all twelve pictures must be gone here.
    EXPECT_EQ(Live::now(), before);
}

TEST_F(GResourceLoad, TheThirdCellOfEachStripIsFullyTransparentAndTheOthersAreDrawn)
{
    for (const int id : {resources::IdbButtonStrip, resources::IdbApplyButtonStrip}) {
        SCOPED_TRACE(id);
        GResource r;
        ASSERT_TRUE(r.load(id, PngType, module));
        const auto* b = r.bitmap();
        // A strip is 850 x 54, five cells of 170 pixels. The third cell spans x from 340 to 509,
        // and each of its pixels is checked.
        for (int y = 0; y < 54; ++y)
            for (int x = 2 * 170; x < 3 * 170; ++x) {
                Argb p = 1;
                ASSERT_EQ(b->getPixel(x, y, &p), win::gdiplus::Status::Ok);
                // The top byte of an Argb value is its alpha: 0 is fully transparent, 255 opaque.
                ASSERT_EQ(p >> 24, 0u) << x << "," << y;
            }
        for (const int cell : {0, 1, 3, 4}) {
            Argb p = 0;
            // Samples the middle of a cell: (85, 27) for cell 0 and (765, 27) for cell 4.
            ASSERT_EQ(b->getPixel(cell * 170 + 85, 27, &p), win::gdiplus::Status::Ok);
            EXPECT_EQ(p >> 24, 255u) << cell;
        }
    }
}

TEST_F(GResourceLoad, ASecondLoadReleasesTheFirstPictureAndItsBlock)
{
    {
        GResource r;
        ASSERT_TRUE(r.load(130, PngType, module));
        const win::GlobalHandle first = r.buffer();
        // The counts with exactly one picture held. After each further load they must be the same,
        // which holds only if the picture before was released.
        const Live one = Live::now();
        EXPECT_EQ(one.bitmaps, before.bitmaps + 1);
        EXPECT_EQ(one.blocks, before.blocks + 1);

        ASSERT_TRUE(r.load(140, PngType, module));
        EXPECT_NE(r.buffer(), first);
        EXPECT_EQ(win::globalSize(first), 0u); // freed
        EXPECT_EQ(win::globalLockCount(r.buffer()), 1);
        EXPECT_EQ(r.bitmap()->width(), 850);
        EXPECT_EQ(Live::now(), one);

        // The same id again works alike.
        ASSERT_TRUE(r.load(140, PngType, module));
        EXPECT_EQ(Live::now(), one);
    }
    EXPECT_EQ(Live::now(), before);
}

// The pointer has the base type, so the block is freed only if the destructor is virtual and the
// derived one runs. The cast is needed because load is called on GResource.
TEST_F(GResourceLoad, DestroyedThroughItsBaseItFreesTheBitmapAndTheBlock)
{
    std::unique_ptr<CGdiPlusBitmap> picture = std::make_unique<GResource>();
    ASSERT_TRUE(static_cast<GResource&>(*picture).load(141, PngType, module));
    EXPECT_NE(picture->bitmap(), nullptr);
    EXPECT_NE(Live::now(), before);
    picture.reset();
    EXPECT_EQ(Live::now(), before);
}

// A module of the test's own with bytes that are not a picture, or one in
// another language, under the pictures' type.
class BrokenModule {
public:
    BrokenModule()
    {
        // All the variants are made from one good picture, so what fails is due to the change made
        // to it and not to the source.
        const auto good = resources::embeddedImage("frame130.png");
        const std::vector<std::uint8_t> png(good.begin(), good.end());
        // The signature of a PNG file and then nothing that makes sense.
        std::vector<std::uint8_t> garbage(png.begin(), png.begin() + 8);
        // 208 bytes in all: the 8 of the signature and 200 of filler.
        garbage.insert(garbage.end(), 200, 0x5A);
        // A picture cut short in the middle of its data.
        std::vector<std::uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
        // A picture whose data is damaged, so its checksums fail.
        std::vector<std::uint8_t> damaged = png;
        // Flips up to 30 bytes, from 60 to 89. The signature and the header chunk take up the
        // first 33 bytes of a PNG, so they stay intact and the damage lies behind them.
        for (std::size_t i = 60; i < 90 && i < damaged.size(); ++i) damaged[i] ^= 0xFF;
        // The chain stops at the first failure and leaves ok false. A constructor cannot use
        // ASSERT, so the test checks ok itself. Id 6 is the undamaged control, id 5 the same
        // picture registered under language 1049, and id 7 the same under another type.
        ok = win::addResource(&module, PngType, 1, garbage) && win::addResource(&module, PngType, 2, cut) &&
             win::addResource(&module, PngType, 3, damaged) && win::addResource(&module, PngType, 4, {}) &&
             win::addResource(&module, PngType, 5, png, 1049) && win::addResource(&module, PngType, 6, png) &&
             win::addResource(&module, win::RtRcData, 7, png);
    }
    ~BrokenModule() { win::removeResources(&module); }
    // Its address is the module handle under which the resources are registered and later removed,
    // so the object must stay in place meanwhile.
    const win::Module module{L"/opt/host/broken-pictures.so", std::nullopt};
    bool ok = false;
};

TEST_F(GResourceLoad, AMissingOrUnreadablePictureGivesFalseAndAnEmptyObject)
{
    BrokenModule broken;
    ASSERT_TRUE(broken.ok);
    const win::ModuleHandle other = &broken.module;
    struct Case {
        const char* what;
        int id;
        win::ResourceName type;
        win::ModuleHandle module;
    };
    const std::vector<Case> cases = {
        {"the same id under another type", 130, win::RtRcData, module},
        {"the same id under a type of another name", 130, L"PNG", module},
        {"a picture's bytes stored under another type", 7, PngType, other},
        {"a missing id", 142, PngType, module},
        {"the icon's id", resources::IdiMain, PngType, module},
        {"a dialog's id", resources::IddProgress, PngType, module},
        {"the id in another module", 130, PngType, other},
        {"a PNG signature over garbage", 1, PngType, other},
        {"a PNG cut short", 2, PngType, other},
        {"a damaged PNG", 3, PngType, other},
        {"an empty resource", 4, PngType, other},
        {"a picture in another language only", 5, PngType, other},
    };
    // Sanity: the module's good picture loads, so the cases fail for their own reason.
    {
        GResource good;
        ASSERT_TRUE(good.load(6, PngType, other));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GResource r;
        // A picture held before is released even when the new load fails.
        ASSERT_TRUE(r.load(131, PngType, module));
        EXPECT_FALSE(r.load(c.id, c.type, c.module));
        expectEmpty(r);
        // r still exists here, so equal counts mean that the failed load released picture 131 as
        // well as anything it had taken itself.
        EXPECT_EQ(Live::now(), before);
        // A fresh object fails alike.
        GResource fresh;
        EXPECT_FALSE(fresh.load(c.id, c.type, c.module));
        expectEmpty(fresh);
        EXPECT_EQ(Live::now(), before);
    }
}

// Forces each step of a load to fail in turn while another picture is held, then loads again with
// the same object.
TEST_F(GResourceLoad, EveryFailingStepGivesFalseAndLeavesNothingBehind)
{
    using S = win::ResourceStep;
    for (const S step : {S::Find, S::Size, S::Load, S::Lock, S::GlobalAlloc, S::GlobalLock, S::Stream, S::Decode}) {
        SCOPED_TRACE(static_cast<unsigned>(step));
        GResource r;
        ASSERT_TRUE(r.load(139, PngType, module));
        {
            // The failure lasts only for this block, so the load further down runs undisturbed.
            win::ScopedResourceFailure fail(step);
            EXPECT_FALSE(r.load(140, PngType, module));
        }
        expectEmpty(r);
        EXPECT_EQ(Live::now(), before);
        // The object is usable again once the step works.
        ASSERT_TRUE(r.load(140, PngType, module));
        EXPECT_EQ(r.bitmap()->width(), 850);
    }
    EXPECT_EQ(Live::now(), before);
}

// A plain TEST, since the fixture's attach would start the painting library.
TEST(GResourceUnstarted, BeforeThePaintingLibraryStartsNoPictureIsMadeAndTheBlockIsFreed)
{
    ASSERT_FALSE(win::paintingStarted());
    const win::Module other{L"/opt/host/unstarted.so", std::nullopt};
    // Registers the resources by hand, as no attach does it here. Picture 130 can then be found,
    // so the load fails for want of the painting library and not of the resource.
    ASSERT_TRUE(resources::registerModuleResources(&other));
    const Live before = Live::now();
    {
        GResource r;
        EXPECT_FALSE(r.load(130, PngType, &other));
        expectEmpty(r);
        EXPECT_EQ(Live::now(), before);
    }
    // The resources are registered under the address of a local, so they must be removed before it
    // goes out of scope.
    win::removeResources(&other);
    EXPECT_EQ(Live::now(), before);
}

} // namespace
