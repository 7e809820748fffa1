#include "resources/ModuleResources.h"
#include "resources/ResourceIds.h"

#include "win/AtlModule.h"
#include "win/AtlWindow.h"
#include "win/ControlMessages.h"
#include "win/GdiPlus.h"
#include "win/ModuleAttach.h"
#include "win/Resource.h"
#include "win/Startup.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using resources::PngType;

// The pictures as the build drew them, before they were compiled in.
const std::string ImagesDir = KESTRAVA_IMAGES_DIR "/";

std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test loads the module as the host does: attach, work, detach.
class ModuleResources : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
        module = m_ModuleInstance;
        ASSERT_EQ(module, win::pluginModule());
    }
    void TearDown() override
    {
        if (attached) DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr);
        m_ModuleInstance = nullptr;
    }
    void detach()
    {
        DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr);
        attached = false;
    }
    win::ModuleHandle module = nullptr;
    bool attached = true;
};

// What the plug-in's picture loader does, step by step, into a GDI+ bitmap.
struct Picture {
    std::unique_ptr<win::gdiplus::Bitmap> bitmap;
    win::GlobalHandle block = win::GlobalHandle::None;
    std::vector<std::uint8_t> bytes; // the locked resource's bytes
    ~Picture()
    {
        bitmap.reset();
        if (block != win::GlobalHandle::None) {
            win::globalUnlock(block);
            win::globalFree(block);
        }
    }
};

bool loadPicture(win::ModuleHandle module, int id, Picture& out)
{
    const auto found = win::findResource(module, id, PngType);
    const auto size = win::sizeofResource(module, found);
    const std::uint8_t* bytes = win::lockResource(win::loadResource(module, found));
    if (found == win::ResourceHandle::None || size == 0 || !bytes) return false;
    out.bytes.assign(bytes, bytes + size);
    out.block = win::globalAlloc(win::GmemMoveable, size);
    auto* copy = static_cast<std::uint8_t*>(win::globalLock(out.block));
    if (!copy) return false;
    std::copy_n(bytes, size, copy);
    auto stream = win::createStreamOnGlobal(out.block, false);
    if (!stream) return false;
    out.bitmap = std::make_unique<win::gdiplus::Bitmap>(*stream);
    return out.bitmap->lastStatus() == win::gdiplus::Status::Ok;
}

// The file's pixels as Cairo reads them from disk, in straight-alpha ARGB.
std::vector<std::uint32_t> filePixels(const std::string& path, int& width, int& height)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
    std::vector<std::uint32_t> out;
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            const std::uint32_t a = p >> 24;
            auto un = [&](int shift) {
                const std::uint32_t c = (p >> shift) & 0xFF;
                return a == 0 ? 0u : (c * 255 + a / 2) / a;
            };
            out.push_back(a == 0 ? 0u : (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0));
        }
    cairo_surface_destroy(s);
    return out;
}

struct PictureCase {
    int id;
    const char* file;
    int width, height;
};

const PictureCase Pictures[] = {
    {130, "frame130.png", 103, 56}, {131, "frame131.png", 103, 56}, {132, "frame132.png", 103, 56},
    {133, "frame133.png", 103, 56}, {134, "frame134.png", 103, 56}, {135, "frame135.png", 103, 56},
    {136, "frame136.png", 103, 56}, {137, "frame137.png", 103, 56}, {138, "frame138.png", 103, 56},
    {139, "frame139.png", 103, 56}, {140, "button140.png", 850, 54}, {141, "button141.png", 850, 54},
};

TEST_F(ModuleResources, EveryPictureLoadsAsItsDrawnFileByteForByteAndPixelForPixel)
{
    for (const auto& c : Pictures) {
        SCOPED_TRACE(c.file);
        Picture p;
        ASSERT_TRUE(loadPicture(module, c.id, p));
        EXPECT_EQ(p.bytes, fileBytes(ImagesDir + c.file));
        // 32-bit RGBA at 8 bits a channel, by the file's own header (bit depth 8, colour type 6).
        ASSERT_GE(p.bytes.size(), 26u);
        EXPECT_EQ(p.bytes[24], 8);
        EXPECT_EQ(p.bytes[25], 6);
        int w = 0, h = 0;
        const auto expected = filePixels(ImagesDir + c.file, w, h);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        ASSERT_EQ(p.bitmap->width(), c.width);
        ASSERT_EQ(p.bitmap->height(), c.height);
        std::size_t differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                win::gdiplus::Argb got = 0;
                p.bitmap->getPixel(x, y, &got);
                const std::uint32_t want = expected[static_cast<std::size_t>(y * w + x)];
                // Fully transparent pixels carry no colour.
                if ((got >> 24) == 0 && want == 0) continue;
                differing += got != want;
            }
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(ModuleResources, FramesHaveTransparencyAndEachStripsThirdCellIsEmpty)
{
    for (const auto& c : Pictures) {
        SCOPED_TRACE(c.file);
        int w = 0, h = 0;
        const auto px = filePixels(ImagesDir + c.file, w, h);
        std::size_t clear = 0, opaque = 0, clearInCell2 = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t a = px[static_cast<std::size_t>(y * w + x)] >> 24;
                clear += a == 0;
                opaque += a == 255;
                clearInCell2 += a == 0 && x >= 340 && x < 510;
            }
        EXPECT_GT(clear, 0u);
        EXPECT_GT(opaque, 0u);
        if (c.id >= resources::IdbButtonStrip) {
            EXPECT_EQ(clearInCell2, 170u * 54u);
        }
    }
}

TEST_F(ModuleResources, TheTenFramesAreTenDifferentPictures)
{
    std::set<std::vector<std::uint32_t>> seen;
    for (int id = resources::IdbFrameFirst; id < resources::IdbFrameFirst + resources::IdbFrameCount; ++id) {
        int w = 0, h = 0;
        seen.insert(filePixels(ImagesDir + "frame" + std::to_string(id) + ".png", w, h));
    }
    EXPECT_EQ(seen.size(), 10u);
}

TEST_F(ModuleResources, NothingIsFoundUnderAnotherTypeOrModule)
{
    const win::Module other{L"/opt/host/other.so", std::nullopt};
    EXPECT_NE(win::findResource(module, 130, PngType), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(module, 130, win::RtRcData), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(module, 130, L"PNG"), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(module, resources::IddProgress, PngType), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(module, 142, PngType), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(&other, 130, PngType), win::ResourceHandle::None);
    EXPECT_EQ(win::findResource(&other, resources::IddProgress, win::RtDialog), win::ResourceHandle::None);
    // The type's text is compared without regard to case, as the platform does.
    EXPECT_NE(win::findResource(module, 141, L"png_data"), win::ResourceHandle::None);
}

TEST_F(ModuleResources, DetachWithdrawsEverythingAndHandlesTakenBeforeStopWorking)
{
    const auto found = win::findResource(module, 130, PngType);
    const auto loaded = win::loadResource(module, found);
    ASSERT_NE(win::lockResource(loaded), nullptr);
    EXPECT_EQ(win::atlResourceInstance(), module);
    detach();
    EXPECT_EQ(win::lockResource(loaded), nullptr);
    EXPECT_EQ(win::sizeofResource(module, found), 0u);
    EXPECT_EQ(win::atlResourceInstance(), nullptr);
    for (const auto& [type, id] : std::vector<std::pair<win::ResourceName, int>>{
             {PngType, 130}, {PngType, 141}, {win::RtDialog, 204}, {win::RtDialog, 206},
             {win::RtGroupIcon, 128}, {win::RtVersion, 1}})
        EXPECT_EQ(win::findResource(module, id, type), win::ResourceHandle::None) << id;
    EXPECT_EQ(win::loadIcon(module, resources::IdiMain, 16), win::IconHandle::None);

    // Loading again brings them back.
    ASSERT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
    attached = true;
    EXPECT_NE(win::findResource(module, 206, win::RtDialog), win::ResourceHandle::None);
}

TEST_F(ModuleResources, RegisteringTwiceOrUnderNoModuleFails)
{
    EXPECT_FALSE(resources::registerModuleResources(module));
    EXPECT_FALSE(resources::registerModuleResources(nullptr));
    const win::Module other{L"/opt/host/other.so", std::nullopt};
    EXPECT_TRUE(resources::registerModuleResources(&other));
    EXPECT_NE(win::findResource(&other, 206, win::RtDialog), win::ResourceHandle::None);
    win::removeResources(&other);
    // The plug-in's own stay.
    EXPECT_NE(win::findResource(module, 206, win::RtDialog), win::ResourceHandle::None);
}

TEST_F(ModuleResources, TheIconHasBothSizesWithAlpha)
{
    struct Case {
        int asked, got;
    };
    for (const Case c : {Case{16, 16}, Case{32, 32}, Case{20, 32}, Case{8, 16}, Case{48, 32}}) {
        SCOPED_TRACE(c.asked);
        const auto icon = win::loadIcon(module, resources::IdiMain, c.asked);
        ASSERT_NE(icon, win::IconHandle::None);
        const win::IconImage* image = win::iconImage(icon);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.got);
        EXPECT_EQ(image->height, c.got);
        int w = 0, h = 0;
        const auto file = filePixels(ImagesDir + "icon128_" + std::to_string(c.got) + ".png", w, h);
        ASSERT_EQ(image->pixels.size(), file.size());
        // Corners transparent, the middle opaque.
        EXPECT_EQ(image->pixels.front() >> 24, 0u);
        EXPECT_EQ(image->pixels.back() >> 24, 0u);
        EXPECT_EQ(image->pixels[static_cast<std::size_t>(c.got / 2 * c.got + c.got / 2)] >> 24, 255u);
        for (std::size_t i = 0; i < file.size(); ++i)
            if ((file[i] >> 24) == 255) {
                ASSERT_EQ(image->pixels[i], file[i]) << i;
            }
        EXPECT_TRUE(win::destroyIcon(icon));
    }
    EXPECT_EQ(win::loadIcon(module, 129, 16), win::IconHandle::None);
}

TEST_F(ModuleResources, TheVersionComesFromTheRegisteredResource)
{
    const auto version = win::getFileVersionInfo(module);
    ASSERT_TRUE(version.has_value());
    ASSERT_EQ(version->translations.size(), 1u);
    EXPECT_EQ(version->translations[0].language, 0x0409);
    EXPECT_EQ(version->translations[0].codePage, 0x04B0);
    EXPECT_EQ(win::queryVersionString(*version, L"\\StringFileInfo\\040904B0\\FileVersion"),
              std::wstring(L"" KESTRAVA_EXPECTED_VERSION));
    EXPECT_EQ(win::queryVersionString(*version, L"\\StringFileInfo\\040904B0\\ProductName"), std::wstring(L"Kestrava"));
    EXPECT_TRUE(win::queryVersionString(*version, L"\\StringFileInfo\\040904B0\\FileDescription").has_value());

    // Bytes that cannot be read answer nothing, not the file's fallback.
    const win::Module broken{L"/opt/host/broken.so", win::VersionResource{{{0x0409, 0x04B0}}, {}}};
    ASSERT_TRUE(win::addResource(&broken, win::RtVersion, win::VersionResourceId, {1, 2, 3}));
    EXPECT_FALSE(win::getFileVersionInfo(&broken).has_value());
    {
        // A failing step of the resource store fails the query too.
        win::ScopedResourceFailure fail(win::ResourceStep::Lock);
        EXPECT_FALSE(win::getFileVersionInfo(module).has_value());
    }
    win::removeResources(&broken);
    // With the resource gone the file's own version resource answers.
    EXPECT_TRUE(win::getFileVersionInfo(&broken).has_value());
}

// Expected values below are the dialogs' tables as designed, not the code's output.
struct ItemCase {
    int id;
    const wchar_t* className;
    int x, y, cx, cy;
    std::uint32_t style; // the low word's kind, plus group, tab stop and visible
};

void expectItems(const win::DialogTemplate& t, const std::vector<ItemCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto it = std::find_if(t.items.begin(), t.items.end(), [&](const auto& i) { return i.id == c.id; });
        ASSERT_NE(it, t.items.end());
        EXPECT_EQ(it->className, c.className);
        EXPECT_EQ((std::vector<int>{it->x, it->y, it->cx, it->cy}), (std::vector<int>{c.x, c.y, c.cx, c.cy}));
        EXPECT_EQ(it->style & (0xFFFFu | win::WsGroup | win::WsTabStop | win::WsVisible), c.style);
    }
}

std::optional<win::DialogTemplate> registeredTemplate(win::ModuleHandle module, int id)
{
    const auto found = win::findResource(module, id, win::RtDialog);
    const auto size = win::sizeofResource(module, found);
    const std::uint8_t* bytes = win::lockResource(win::loadResource(module, found));
    if (!bytes) return std::nullopt;
    return win::readDialogTemplate(bytes, size);
}

constexpr std::uint32_t V = win::WsVisible, G = win::WsGroup, T = win::WsTabStop;

TEST_F(ModuleResources, TheProgressDialogTemplate)
{
    const auto t = registeredTemplate(module, resources::IddProgress);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->style, 0x00C800C8u);
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{0, 0, 178, 35}));
    EXPECT_EQ(t->pointSize, 10);
    EXPECT_EQ(t->typeface, L"MS Shell Dlg");
    ASSERT_EQ(t->items.size(), 4u);
    expectItems(*t, {{1090, L"Static", 116, 5, 51, 25, 0x7},
                     {1091, L"Static", 6, 5, 98, 9, V},
                     {1092, L"Static", 6, 13, 98, 9, V},
                     {1093, L"Static", 6, 21, 98, 9, V}});
}

TEST_F(ModuleResources, TheSettingsDialogTemplate)
{
    const auto t = registeredTemplate(module, resources::IddSettings);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->style, 0x00C800C8u);
    EXPECT_EQ((std::vector<int>{t->cx, t->cy}), (std::vector<int>{397, 191}));
    EXPECT_EQ(t->pointSize, 10);
    EXPECT_EQ(t->typeface, L"MS Shell Dlg");
    constexpr std::uint32_t Radio = V | 0x9, Check = V | T | 0x3, Edit = V | T | 0x1 | 0x80, Label = V | G;
    expectItems(*t, {
                        {1029, L"Static", 17, 9, 132, 10, Label},   {1051, L"Button", 17, 22, 138, 8, Radio},
                        {1052, L"Button", 17, 32, 138, 8, Radio},   {1015, L"Edit", 26, 44, 60, 12, Edit},
                        {1037, L"Static", 17, 60, 132, 10, Label},  {1078, L"Button", 17, 74, 138, 8, Check},
                        {1085, L"Button", 17, 84, 138, 8, Radio},   {1067, L"Button", 17, 94, 138, 8, Radio},
                        {1028, L"Edit", 26, 104, 60, 12, Edit},     {1030, L"Static", 87, 106, 75, 8, Label},
                        {1100, L"Button", 26, 118, 132, 8, Check},  {1081, L"Button", 26, 128, 132, 8, Check},
                        {1050, L"Static", 17, 142, 132, 10, Label}, {1084, L"Button", 17, 156, 138, 8, Radio},
                        {1087, L"Button", 17, 166, 138, 8, Radio},  {1042, L"Static", 171, 9, 132, 10, Label},
                        {1056, L"Button", 174, 23, 138, 8, Radio},  {1070, L"Button", 174, 33, 138, 8, Radio},
                        {1064, L"Button", 174, 43, 138, 8, Radio},  {1032, L"Button", 182, 54, 60, 12, V | T},
                        {1033, L"Static", 243, 56, 76, 8, Label},   {1044, L"Static", 171, 70, 138, 8, Label},
                        {1072, L"Button", 174, 84, 138, 8, Radio},  {1074, L"Button", 174, 94, 138, 8, Radio},
                        {1046, L"Edit", 183, 104, 108, 12, Edit},   {1022, L"Button", 333, 10, 51, 17, V | T},
                        {1025, L"Button", 333, 27, 51, 17, V | T},  {1018, L"Button", 333, 163, 51, 17, V | T | 0x1},
                        {1088, L"Static", 161, 0, 1, 190, V | 0x11}, {1038, L"Static", 320, 0, 1, 190, V | 0x11},
                    });
    // The five rules under the headings.
    std::vector<std::vector<int>> rules;
    for (const auto& i : t->items)
        if (i.id == resources::IdcStatic && (i.style & 0xFFFF) == 0x10) rules.push_back({i.x, i.y, i.cx, i.cy});
    EXPECT_EQ(rules, (std::vector<std::vector<int>>{
                         {12, 19, 143, 1}, {166, 19, 143, 1}, {12, 70, 143, 1}, {166, 80, 143, 1}, {12, 152, 143, 1}}));

    // Radio groups run from a group-style item to the next.
    std::vector<std::vector<int>> groups;
    for (const auto& i : t->items) {
        if ((i.style & win::WsGroup) || groups.empty()) groups.emplace_back();
        if ((i.style & 0xF) == win::BsAutoRadioButton && i.className == L"Button") groups.back().push_back(i.id);
    }
    std::erase_if(groups, [](const auto& g) { return g.empty(); });
    EXPECT_EQ(groups, (std::vector<std::vector<int>>{{1051, 1052}, {1085, 1067}, {1084, 1087}, {1056, 1070, 1064}, {1072, 1074}}));
}

// A dialog class of the plug-in's kind: its template comes from the class
// layer's module by IDD.
class ProgressLike : public win::DialogImpl<ProgressLike> {
public:
    static constexpr int IDD = resources::IddProgress;
    bool processWindowMessage(win::WindowHandle w, std::uint32_t m, win::WParam, win::LParam, win::LResult& result,
                              std::uint32_t) override
    {
        if (m != win::WmInitDialog) return false;
        frameVisible = win::isWindowVisible(win::getDlgItem(w, resources::IdcFrameArea));
        statusExists = win::getDlgItem(w, resources::IdcStatusLine) != win::WindowHandle::None;
        endDialog(2);
        result = 1;
        return true;
    }
    bool frameVisible = true;
    bool statusExists = false;
};

TEST_F(ModuleResources, ADialogClassRunsItsTemplateFromTheStartedModuleOnly)
{
    ProgressLike dialog;
    EXPECT_EQ(dialog.doModal(), 2);
    EXPECT_TRUE(dialog.statusExists);
    EXPECT_FALSE(dialog.frameVisible);
    detach();
    ProgressLike after;
    EXPECT_EQ(after.doModal(), -1);
    EXPECT_FALSE(after.statusExists);
}

TEST(ModuleResourcesLinked, LinkingTheLibraryGivesTheBuildItsResourceSection)
{
    EXPECT_EQ(win::linkedResourceSection(), &resources::registerModuleResources);
}

} // namespace
