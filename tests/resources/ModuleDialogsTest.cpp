// The module's dialog templates run as the plug-in runs them: from the class
// layer's module by id, on a UI thread driven by the test kit. Every live
// count of the window layer is back where it was once such a dialog closed.
#include "resources/ModuleResources.h"
#include "resources/ResourceIds.h"

#include "kit/DialogKit.h"

#include "win/AtlWindow.h"
#include "win/ControlMessages.h"
#include "win/Font.h"
#include "win/Gdi.h"
#include "win/Input.h"
#include "win/GdiPlus.h"
#include "win/ModuleAttach.h"
#include "win/Paint.h"
#include "win/Resource.h"
#include "win/Responder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using win::WindowHandle;

struct Counts {
    std::size_t windows = win::liveWindowCount(), surfaces = win::liveSurfaceCount(), dcs = win::liveDcCount(),
                bitmaps = win::liveBitmapCount(), brushes = win::liveBrushCount(), pens = win::livePenCount(),
                fonts = win::liveFontCount(), palettes = win::livePaletteCount(),
                pictures = win::gdiplus::liveBitmapCount(), icons = win::liveIconCount(),
                globals = win::liveGlobalCount(), streams = win::liveStreamCount();
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c)
{
    return out << "windows " << c.windows << ", surfaces " << c.surfaces << ", DCs " << c.dcs << ", bitmaps "
               << c.bitmaps << ", brushes " << c.brushes << ", pens " << c.pens << ", fonts " << c.fonts
               << ", palettes " << c.palettes << ", pictures " << c.pictures << ", icons " << c.icons
               << ", blocks " << c.globals << ", streams " << c.streams;
}

// A settings-like dialog that makes and frees what the plug-in's dialogs do:
// a picture from the module (moveable block, stream, GDI+ bitmap) turned
// into a GDI bitmap, fonts made from the dialog's, solid and pattern
// brushes, a snapshot of its background through memory DCs, a pen, a
// palette, an icon, a timer; it answers colour requests with its brush.
class SettingsLike : public win::DialogImpl<SettingsLike> {
public:
    static constexpr int IDD = resources::IddSettings;

    SettingsLike()
    {
        const auto found = win::findResource(m_ModuleInstance, resources::IdbButtonStrip, resources::PngType);
        const auto size = win::sizeofResource(m_ModuleInstance, found);
        const std::uint8_t* bytes = win::lockResource(win::loadResource(m_ModuleInstance, found));
        block_ = win::globalAlloc(win::GmemMoveable, size);
        auto* copy = static_cast<std::uint8_t*>(win::globalLock(block_));
        if (bytes && copy) std::copy_n(bytes, size, copy);
        auto stream = win::createStreamOnGlobal(block_, false);
        if (stream) strip_ = std::make_unique<win::gdiplus::Bitmap>(*stream);
    }
    ~SettingsLike()
    {
        win::deleteBrush(pale_);
        win::deleteBrush(snapshot_);
        win::deleteBitmap(stripBitmap_);
        win::deleteFont(editFont_);
        win::deletePen(pen_);
        win::deletePalette(palette_);
        win::destroyIcon(icon_);
        strip_.reset();
        win::globalUnlock(block_);
        win::globalFree(block_);
    }

    bool processWindowMessage(WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp, win::LResult& result,
                              std::uint32_t) override
    {
        switch (m) {
        case win::WmInitDialog: {
            const auto font = static_cast<win::FontHandle>(static_cast<std::uintptr_t>(win::sendMessage(w, win::WmGetFont)));
            auto description = win::fontDescription(font).value_or(win::LogFont{});
            description.weight += 700;
            boldFont_ = win::createFont(description);
            description.height -= 5;
            editFont_ = win::createFont(description);
            win::sendMessage(getDlgItem(resources::IdcToleranceValue), win::WmSetFont,
                             static_cast<win::WParam>(editFont_), 1);
            if (strip_) strip_->getHBitmap(0, &stripBitmap_);
            pale_ = win::createSolidBrush(win::rgb(220, 231, 231));
            pen_ = win::createPen(0, 1, win::rgb(0, 0, 0));
            palette_ = win::createPalette(0x300, {win::rgb(1, 2, 3)});
            icon_ = win::loadIcon(m_ModuleInstance, resources::IdiMain, 16);
            snapshotBackground(w);
            win::setWindowText(getDlgItem(resources::IdcApply), L"APPLY");
            win::setWindowText(getDlgItem(resources::IdcToleranceAuto), L"Automatic");
            win::setTimer(w, 1, 50);
            result = 1;
            return true;
        }
        case win::WmEraseBkgnd: {
            const auto dc = static_cast<win::DcHandle>(wp);
            const win::Rect client = win::getClientRect(w).value_or(win::Rect{});
            win::fillRect(dc, client, pale_);
            result = 1;
            return true;
        }
        case win::WmCtlColorStatic:
        case win::WmCtlColorEdit:
            win::setBkMode(static_cast<win::DcHandle>(wp), win::Transparent);
            result = static_cast<win::LResult>(pale_);
            return true;
        case win::WmTimer:
            ++ticks;
            return true;
        case win::WmCommand:
            if (win::loWord(wp) == win::IdCancel || win::loWord(wp) == resources::IdcClose) {
                endDialog(2);
                return true;
            }
            return false;
        case win::WmDestroy:
            win::killTimer(w, 1);
            win::deleteFont(boldFont_);
            boldFont_ = win::FontHandle::None;
            return false;
        default:
            (void)lp;
            return false;
        }
    }

    std::atomic<int> ticks{0};

private:
    // As a themed control takes the image under it: the dialog's ground
    // painted into a memory DC, a part copied into a second one, kept as a
    // pattern brush.
    void snapshotBackground(WindowHandle w)
    {
        const win::DcHandle screen = win::getDC(w);
        const win::Rect client = win::getClientRect(w).value_or(win::Rect{});
        const win::DcHandle whole = win::createCompatibleDC(screen);
        const win::BitmapHandle wholeBitmap = win::createCompatibleBitmap(screen, client.width(), client.height());
        const win::BitmapHandle oldWhole = win::selectBitmap(whole, wholeBitmap);
        win::sendMessage(w, win::WmEraseBkgnd, static_cast<win::WParam>(whole), 0);
        win::sendMessage(w, win::WmPrintClient, static_cast<win::WParam>(whole), 14);
        const win::DcHandle part = win::createCompatibleDC(screen);
        const win::BitmapHandle partBitmap = win::createCompatibleBitmap(screen, 40, 20);
        const win::BitmapHandle oldPart = win::selectBitmap(part, partBitmap);
        win::bitBlt(part, 0, 0, 40, 20, whole, 10, 10, win::Srccopy);
        win::selectBitmap(part, oldPart);
        snapshot_ = win::createPatternBrush(partBitmap);
        win::deleteBitmap(partBitmap);
        win::deleteDC(part);
        win::selectBitmap(whole, oldWhole);
        win::deleteBitmap(wholeBitmap);
        win::deleteDC(whole);
        win::releaseDC(w, screen);
    }

    win::GlobalHandle block_ = win::GlobalHandle::None;
    std::unique_ptr<win::gdiplus::Bitmap> strip_;
    win::BitmapHandle stripBitmap_ = win::BitmapHandle::None;
    win::FontHandle boldFont_ = win::FontHandle::None, editFont_ = win::FontHandle::None;
    win::BrushHandle pale_ = win::BrushHandle::None, snapshot_ = win::BrushHandle::None;
    win::PenHandle pen_ = win::PenHandle::None;
    win::PaletteHandle palette_ = win::PaletteHandle::None;
    win::IconHandle icon_ = win::IconHandle::None;
};

class ProgressLike : public win::DialogImpl<ProgressLike> {
public:
    static constexpr int IDD = resources::IddProgress;
    bool processWindowMessage(WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam, win::LResult& result,
                              std::uint32_t) override
    {
        if (m == win::WmInitDialog) {
            win::setWindowText(getDlgItem(resources::IdcStatusLine), L"Processing is in progress...");
            result = 1;
            return true;
        }
        if (m == win::WmCommand && win::loWord(wp) == win::IdCancel) {
            endDialog(333);
            return true;
        }
        (void)w;
        return false;
    }
};

class ModuleDialogs : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr)); }
    void TearDown() override
    {
        DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr);
        m_ModuleInstance = nullptr;
    }
};

TEST_F(ModuleDialogs, EveryLiveCountIsBackAfterARealDialogCloses)
{
    const Counts before;
    std::atomic<win::LParam> result{0};
    std::atomic<int> ticks{0};
    {
        winkit::UiThread ui([&] {
            SettingsLike dialog;
            result = dialog.doModal();
            ticks = dialog.ticks.load();
        });
        const WindowHandle dialog = ui.waitForWindow(winkit::WindowMatch::byTemplate(resources::IddSettings));
        ASSERT_NE(dialog, WindowHandle::None);
        // Used as a person would: a radio, typing into an edit, a paint of everything.
        const WindowHandle custom = ui.item(dialog, resources::IdcToleranceCustom);
        const WindowHandle value = ui.item(dialog, resources::IdcToleranceValue);
        EXPECT_TRUE(ui.click(custom));
        EXPECT_TRUE(ui.checked(custom));
        EXPECT_TRUE(ui.click(value));
        EXPECT_TRUE(ui.type(L"0.25"));
        EXPECT_EQ(ui.text(value), L"0.25");
        EXPECT_TRUE(ui.run([&] { win::redrawWindow(dialog, nullptr, win::RdwInvalidate | win::RdwErase | win::RdwAllChildren | win::RdwUpdateNow); }));
        EXPECT_GT(winkit::screenshot(dialog).size(), 8u);
        // The ground is the dialog's pale brush.
        EXPECT_EQ(winkit::pixel(dialog, 2, 2), std::optional<std::uint32_t>(0xDCE7E7u));
        EXPECT_NE(Counts{}, before); // the dialog's objects are live while it runs
        EXPECT_TRUE(ui.escape());
        EXPECT_TRUE(ui.finish());
    }
    EXPECT_EQ(result.load(), 2);
    EXPECT_EQ(Counts{}, before);
}

TEST_F(ModuleDialogs, TheProgressTemplateRunsAndLeavesNothingBehind)
{
    const Counts before;
    std::atomic<win::LParam> result{0};
    {
        winkit::UiThread ui([&] {
            ProgressLike dialog;
            result = dialog.doModal();
        });
        const WindowHandle dialog = ui.waitForWindow(winkit::WindowMatch::byTemplate(resources::IddProgress));
        ASSERT_NE(dialog, WindowHandle::None);
        EXPECT_EQ(ui.text(ui.item(dialog, resources::IdcStatusLine)), L"Processing is in progress...");
        EXPECT_TRUE(ui.closeBox(dialog));
        EXPECT_TRUE(ui.finish());
    }
    EXPECT_EQ(result.load(), 333);
    EXPECT_EQ(Counts{}, before);
}

} // namespace
