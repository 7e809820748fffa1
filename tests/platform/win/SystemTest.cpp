/*
 * Tests the system-wide values a window program asks for: metrics, colours and their brushes,
 * parameters, the version, monitors and procedures looked up by name. A test typically reads the
 * defaults, changes some through the set functions, then checks that the change shows and that its
 * neighbours stayed put. These values live outside the fixture object, so it resets them around
 * each test. workAreaNear joins the monitor calls as a caller would, with the screen metrics as
 * its fallback.
 */
#include "TestWindows.h"

#include "win/Gdi.h"
#include "win/System.h"

#include <gtest/gtest.h>

namespace {

using win::Rect;

class System : public ::testing::Test {
protected:
    // The reset runs on both sides of a test: before it, so that it starts from the defaults, and
    // after it, so that its changes do not reach tests outside this fixture.
    void SetUp() override { win::resetSystemTables(); }
    void TearDown() override { win::resetSystemTables(); }
};

TEST_F(System, MetricsAndScreenHaveTheirDefaultsAndFollowWhatATestSets)
{
    EXPECT_EQ(win::getSystemMetrics(win::SmCxEdge), 2);
    EXPECT_EQ(win::getSystemMetrics(win::SmCyEdge), 2);
    EXPECT_EQ(win::getSystemMetrics(win::SmCxScreen), 1280);
    EXPECT_EQ(win::getSystemMetrics(win::SmCyScreen), 1024);
    // An unknown index answers 0, which a caller cannot tell from a metric that is really 0.
    EXPECT_EQ(win::getSystemMetrics(9999), 0);
    win::setSystemMetric(win::SmCxEdge, 3);
    win::setSystemMetric(win::SmCxScreen, 800);
    win::setSystemMetric(win::SmCyScreen, 600);
    EXPECT_EQ(win::getSystemMetrics(win::SmCxEdge), 3);
    EXPECT_EQ(win::getSystemMetrics(win::SmCyEdge), 2);
    // The screen is the primary monitor.
    win::MonitorInfo info;
    ASSERT_TRUE(win::getMonitorInfoA(win::monitorFromWindow(win::WindowHandle::None, win::MonitorDefaultToPrimary),
                                     &info));
    EXPECT_EQ(info.monitor, (Rect{0, 0, 800, 600}));
    EXPECT_EQ(info.flags, win::MonitorInfoFPrimary);
}

TEST_F(System, ColoursAndTheirBrushesFollowTheTable)
{
    EXPECT_EQ(win::getSysColor(win::ColorBtnFace), win::rgb(240, 240, 240));
    EXPECT_EQ(win::getSysColor(win::ColorWindow), win::rgb(255, 255, 255));
    EXPECT_EQ(win::getSysColor(win::ColorWindowText), win::rgb(0, 0, 0));
    // Valid indices end at SystemColorCount - 1. The 0 given for others is also black, the colour
    // of ColorWindowText, so only the None from getSysColorBrush tells a bad index apart.
    EXPECT_EQ(win::getSysColor(-1), 0u);
    EXPECT_EQ(win::getSysColor(win::SystemColorCount), 0u);
    EXPECT_EQ(win::getSysColorBrush(win::SystemColorCount), win::BrushHandle::None);

    const auto before = win::liveBrushCount();
    const auto grey = win::getSysColorBrush(win::ColorGrayText);
    EXPECT_EQ(win::brushColor(grey), win::getSysColor(win::ColorGrayText));
    EXPECT_EQ(win::getSysColorBrush(win::ColorGrayText), grey); // the same brush each time
    EXPECT_NE(win::getSysColorBrush(win::ColorMenu), grey);
    EXPECT_EQ(win::liveBrushCount(), before); // never counted
    EXPECT_TRUE(win::deleteBrush(grey));      // and deleting it does nothing
    EXPECT_EQ(win::brushColor(grey), win::getSysColor(win::ColorGrayText));

    // A set colour changes its brush too, and only the indices given change.
    EXPECT_TRUE(win::setSysColors({win::ColorGrayText, win::ColorMenu}, {win::rgb(1, 2, 3), win::rgb(4, 5, 6)}));
    EXPECT_EQ(win::getSysColor(win::ColorGrayText), win::rgb(1, 2, 3));
    EXPECT_EQ(win::getSysColor(win::ColorMenu), win::rgb(4, 5, 6));
    EXPECT_EQ(win::getSysColor(win::ColorBtnFace), win::rgb(240, 240, 240));
    // grey was fetched before the change and shows the new colour, so a caller may keep the
    // handle.
    EXPECT_EQ(win::brushColor(grey), win::rgb(1, 2, 3));
    // Index 99 is refused and the whole call with it: ColorMenu comes first and is valid, yet it
    // does not become 0.
    EXPECT_FALSE(win::setSysColors({win::ColorMenu, 99}, {0, 0}));
    EXPECT_EQ(win::getSysColor(win::ColorMenu), win::rgb(4, 5, 6)); // nothing set

    // Painting with the brush paints the colour.
    const auto dc = win::createCompatibleDC(win::DcHandle::None);
    const auto bitmap = win::createBitmap32(4, 4);
    const auto previous = win::selectBitmap(dc, bitmap);
    EXPECT_TRUE(win::fillRect(dc, {0, 0, 4, 4}, grey));
    EXPECT_EQ(win::getPixel(dc, 2, 2), win::rgb(1, 2, 3));
    // GDI does not allow a bitmap to be deleted while it is selected into a DC, so the previous
    // one goes back first.
    win::selectBitmap(dc, previous);
    win::deleteBitmap(bitmap);
    win::deleteDC(dc);
}

TEST_F(System, ParametersFlatMenusDropShadowsAndTheMessageFont)
{
    // Starts at a value that is neither 0 nor 1, so an answer that was never written would show.
    int value = -1;
    ASSERT_TRUE(win::systemParametersInfo(win::SpiGetFlatMenu, 0, &value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(win::systemParametersInfo(win::SpiGetDropShadow, 0, &value));
    EXPECT_EQ(value, 1);
    win::setFlatMenus(false);
    win::setDropShadows(false);
    ASSERT_TRUE(win::systemParametersInfo(win::SpiGetFlatMenu, 0, &value));
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(win::systemParametersInfo(win::SpiGetDropShadow, 0, &value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(win::systemParametersInfo(win::SpiGetWorkArea, 0, &value)); // the wrong kind of answer

    win::NonClientMetrics metrics;
    EXPECT_EQ(metrics.size, 504u);
    ASSERT_TRUE(win::systemParametersInfo(win::SpiGetNonClientMetrics, 504, &metrics));
    // A negative height is the character height in pixels: 8 points at 96 dots per inch is 8 * 96
    // / 72 = 10.67, rounded to 11.
    EXPECT_EQ(metrics.messageFont.height, -11); // 8 points
    EXPECT_EQ(metrics.messageFont.weight, win::FwNormal);
    EXPECT_EQ(metrics.messageFont.faceName, L"Tahoma");
    // The size passed as a parameter and the one in the structure must both be 504; each pair
    // spoils one of them.
    for (const auto& [param, size] : {std::pair{500u, 504u}, std::pair{504u, 500u}, std::pair{0u, 504u}}) {
        win::NonClientMetrics wrong;
        wrong.size = size;
        EXPECT_FALSE(win::systemParametersInfo(win::SpiGetNonClientMetrics, param, &wrong)) << param << " " << size;
    }
    win::setMessageFont({-16, win::FwBold, true, L"Other"});
    ASSERT_TRUE(win::systemParametersInfo(win::SpiGetNonClientMetrics, 504, &metrics));
    EXPECT_EQ(metrics.messageFont.height, -16);
    EXPECT_EQ(metrics.messageFont.weight, win::FwBold);
    EXPECT_TRUE(metrics.messageFont.italic);
    // The font made from it is a live font like any other.
    const auto font = win::createFont(metrics.messageFont);
    EXPECT_NE(font, win::FontHandle::None);
    EXPECT_TRUE(win::deleteFont(font));

    Rect work;
    ASSERT_TRUE(win::systemParametersInfo(win::SpiGetWorkArea, 0, &work));
    // The default work area has the screen's full width but ends at 994, 30 pixels above the
    // bottom of the 1024 high screen.
    EXPECT_EQ(work, (Rect{0, 0, 1280, 994}));
}

TEST_F(System, VersionIsXpOnTheNtPlatformUnlessSet)
{
    win::OsVersionInfo info;
    ASSERT_TRUE(win::getVersionEx(&info));
    EXPECT_EQ(info.majorVersion, 5u);
    EXPECT_EQ(info.minorVersion, 1u);
    EXPECT_EQ(info.buildNumber, 2600u);
    EXPECT_EQ(info.platformId, win::VerPlatformWin32Nt);
    // Sets all four parts of the version at once; the same info structure can be filled again.
    win::setVersion(5, 0, 2195, win::VerPlatformWin32Nt);
    ASSERT_TRUE(win::getVersionEx(&info));
    EXPECT_EQ(info.minorVersion, 0u);
    win::OsVersionInfo wrong;
    // getVersionEx goes by the size field: the default one passes, 156 is refused, and a null
    // pointer gets false.
    wrong.size = 156;
    EXPECT_FALSE(win::getVersionEx(&wrong));
    EXPECT_FALSE(win::getVersionEx(nullptr));
}

// The work area the way a caller finds it: the monitor nearest the window
// through the procedures looked up by name, else the whole screen.
Rect workAreaNear(win::WindowHandle window)
{
    const auto user32 = win::getModuleHandle(L"USER32.DLL");
    // The casts are unchecked, so each pointer type has to match the function that its name finds.
    const auto monitorFrom = reinterpret_cast<win::MonitorFromWindowProc>(win::getProcAddress(user32, "MonitorFromWindow"));
    const auto infoOf = reinterpret_cast<win::GetMonitorInfoAProc>(win::getProcAddress(user32, "GetMonitorInfoA"));
    // Both procedures are needed; if either is missing, or the monitor query fails, control falls
    // through to the screen size.
    if (monitorFrom && infoOf) {
        win::MonitorInfo info;
        if (infoOf(monitorFrom(window, win::MonitorDefaultToNearest), &info)) return info.work;
    }
    return Rect{0, 0, win::getSystemMetrics(win::SmCxScreen), win::getSystemMetrics(win::SmCyScreen)};
}

TEST_F(System, MonitorsAreFoundThroughTheLibraryAndWithoutTheLookUpTheWorkAreaIsTheScreen)
{
    // Two monitors side by side, each given as its full area and then its work area. The first is
    // the primary one and loses 40 pixels at the bottom; the second loses 40 at its left.
    win::setMonitors({{{0, 0, 1000, 800}, {0, 0, 1000, 760}}, {{1000, 0, 2000, 700}, {1040, 0, 2000, 700}}});
    // Rectangles are left, top, right, bottom; makeWindow turns this one into a 100 x 100 window
    // at (1500, 100).
    const auto onSecond = testwin::makeWindow(nullptr, win::WsOverlapped, win::WindowHandle::None, 0,
                                              {1500, 100, 1600, 200});
    // Spans the border at x = 1000 with 100 pixels on the first monitor and 50 on the second, so
    // the larger share decides for the first.
    const auto mostlyFirst = testwin::makeWindow(nullptr, win::WsOverlapped, win::WindowHandle::None, 0,
                                                 {900, 100, 1050, 200});
    // Touches neither monitor. It starts 100 pixels right of and 200 below the second one's
    // corner, but 1100 pixels right of the first.
    const auto offScreen = testwin::makeWindow(nullptr, win::WsOverlapped, win::WindowHandle::None, 0,
                                               {2100, 900, 2200, 1000});
    EXPECT_EQ(workAreaNear(onSecond), (Rect{1040, 0, 2000, 700}));
    EXPECT_EQ(workAreaNear(mostlyFirst), (Rect{0, 0, 1000, 760}));
    EXPECT_EQ(workAreaNear(offScreen), (Rect{1040, 0, 2000, 700})); // the nearest
    // Off every monitor, this flag gives None where MonitorDefaultToNearest gave the second one.
    EXPECT_EQ(win::monitorFromWindow(offScreen, win::MonitorDefaultToNull), win::MonitorHandle::None);
    win::MonitorInfo info;
    ASSERT_TRUE(win::getMonitorInfoA(win::monitorFromWindow(offScreen, win::MonitorDefaultToPrimary), &info));
    EXPECT_EQ(info.monitor, (Rect{0, 0, 1000, 800}));
    // onSecond does lie on a monitor, so the size alone makes the next call fail.
    info.size = 72;
    EXPECT_FALSE(win::getMonitorInfoA(win::monitorFromWindow(onSecond, 0), &info));
    EXPECT_FALSE(win::getMonitorInfoA(win::MonitorHandle::None, &info));

    // The library by any case; unknown libraries and names answer nothing.
    EXPECT_EQ(win::getModuleHandle(L"user32.dll"), win::getModuleHandle(L"USER32.DLL"));
    EXPECT_EQ(win::getModuleHandle(L"GDI99.DLL"), nullptr);
    EXPECT_EQ(win::getProcAddress(win::getModuleHandle(L"USER32.DLL"), "NoSuchFunction"), nullptr);
    EXPECT_EQ(win::getProcAddress(nullptr, "MonitorFromWindow"), nullptr);

    for (const char* name : {"MonitorFromWindow", "GetMonitorInfoA"}) {
        SCOPED_TRACE(name);
        // One name is withdrawn at a time while the other is still found, so this covers each half
        // of the check in workAreaNear. The fallback is the primary monitor's full 1000 x 800, not
        // its 760 high work area.
        win::setProcedureWithdrawn(name, true);
        EXPECT_EQ(win::getProcAddress(win::getModuleHandle(L"USER32.DLL"), name), nullptr);
        EXPECT_EQ(workAreaNear(onSecond), (Rect{0, 0, 1000, 800}));
        // Put back within the loop, so that the next turn again lacks just one procedure.
        win::setProcedureWithdrawn(name, false);
        EXPECT_EQ(workAreaNear(onSecond), (Rect{1040, 0, 2000, 700}));
    }
    // The handles have no owner that would destroy the windows at the end of the scope.
    for (auto w : {onSecond, mostlyFirst, offScreen}) win::destroyWindow(w);
}

} // namespace
