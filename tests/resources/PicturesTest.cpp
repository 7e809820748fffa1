// The module's pictures as drawn at build time: measured on the pixels, and
// the drawing program run again.
#include "resources/ModuleResources.h"
#include "resources/generator/ImageLayout.h"

#include "DecodedPicture.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace layout = resources::images;
using testpics::DecodedPicture;
using testpics::decodePng;

constexpr double Pi = std::numbers::pi;

const std::vector<std::string> PictureFiles = {
    "frame130.png", "frame131.png",  "frame132.png",  "frame133.png",   "frame134.png",
    "frame135.png", "frame136.png",  "frame137.png",  "frame138.png",   "frame139.png",
    "button140.png", "button141.png", "icon128_16.png", "icon128_32.png",
};

DecodedPicture embedded(const std::string& name) { return decodePng(resources::embeddedImage(name)); }

std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the drawing program with the arguments; its exit status, or -1.
int runDrawImages(const std::vector<std::string>& args)
{
    std::vector<std::string> all{KESTRAVA_DRAW_IMAGES};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kestrava-pictures-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(DrawnPictures, TheDrawingProgramWritesTheSameBytesOnEveryRunAndTheModuleCarriesThem)
{
    ScratchFolder first, second;
    ASSERT_FALSE(first.path().empty());
    ASSERT_FALSE(second.path().empty());
    // The second run also makes its folder, one level down.
    const fs::path nested = second.path() / "made" / "here";
    ASSERT_EQ(runDrawImages({first.path().string()}), 0);
    ASSERT_EQ(runDrawImages({nested.string()}), 0);
    EXPECT_EQ(filesIn(first.path()), std::set<std::string>(PictureFiles.begin(), PictureFiles.end()));
    EXPECT_EQ(filesIn(nested), filesIn(first.path()));
    for (const auto& name : PictureFiles) {
        SCOPED_TRACE(name);
        const auto bytes = fileBytes(first.path() / name);
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(fileBytes(nested / name), bytes);
        const auto carried = resources::embeddedImage(name);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), carried.begin(), carried.end()));
    }
}

TEST(DrawnPictures, TheDrawingProgramRefusesAMissingOrUnusableFolder)
{
    EXPECT_EQ(runDrawImages({}), 2);
    EXPECT_EQ(runDrawImages({"a", "b"}), 2);
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path file = scratch.path() / "plain-file";
    std::ofstream(file) << "x";
    EXPECT_EQ(runDrawImages({(file / "below").string()}), 1);
}

// The angle (clockwise on the screen, radians) of the marker hole of a gear:
// the centroid of the transparency in a ring that holds the marker and
// otherwise only the gear's solid body. NaN when the ring has no hole.
double markerAngle(const DecodedPicture& p, const layout::GearLayout& g, double inner, double outer)
{
    double sx = 0, sy = 0, total = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const double dx = x + 0.5 - g.centreX, dy = y + 0.5 - g.centreY;
            const double d = std::hypot(dx, dy);
            if (d < inner || d > outer) continue;
            const double w = 255.0 - p.alpha(x, y);
            sx += w * dx;
            sy += w * dy;
            total += w;
        }
    // At least half of the hole's area must be seen clear.
    if (total < 0.5 * Pi * g.markerRadius * g.markerRadius * 255) return std::nan("");
    return std::atan2(sy, sx);
}

double wrapped(double a)
{
    a = std::fmod(a, 2 * Pi);
    if (a > Pi) a -= 2 * Pi;
    if (a <= -Pi) a += 2 * Pi;
    return a;
}

TEST(DrawnPictures, TheGearsTurnATenthOfATurnPerFrameInOppositeSensesAndTheLastFrameLeadsIntoTheFirst)
{
    const auto& big = layout::LargeGear;
    const auto& small = layout::SmallGear;
    // The rings lie clear of the axle holes, the roots of the teeth and the
    // other gear's tips.
    const double bigInner = big.hubRadius + 1.5, bigOuter = big.pitchRadius - layout::Dedendum - 1.0;
    const double smallInner = small.hubRadius + 0.7, smallOuter = small.pitchRadius - layout::Dedendum - 0.6;
    const double centres = small.centreX - big.centreX;
    ASSERT_LT(bigOuter, centres - small.pitchRadius - layout::Addendum);
    ASSERT_LT(smallOuter, centres - big.pitchRadius - layout::Addendum);

    // One tenth of a turn for the large gear; the small one has half the
    // teeth, so it turns twice as far, the other way.
    const double bigStep = 2 * Pi / 10;
    const double smallStep = -bigStep * big.teeth / small.teeth;
    double bigBefore = 0, smallBefore = 0;
    for (int k = 0; k <= 10; ++k) {
        const int id = 130 + k % 10;
        SCOPED_TRACE(id);
        const auto frame = embedded("frame" + std::to_string(id) + ".png");
        ASSERT_TRUE(frame.ok);
        const double b = markerAngle(frame, big, bigInner, bigOuter);
        const double s = markerAngle(frame, small, smallInner, smallOuter);
        ASSERT_FALSE(std::isnan(b));
        ASSERT_FALSE(std::isnan(s));
        if (k > 0) {
            EXPECT_NEAR(wrapped(b - bigBefore - bigStep), 0.0, 1.5 * Pi / 180);
            EXPECT_NEAR(wrapped(s - smallBefore - smallStep), 0.0, 1.5 * Pi / 180);
        }
        bigBefore = b;
        smallBefore = s;
    }
}

TEST(DrawnPictures, FramesShowTheGearsOnATransparentGround)
{
    for (int id = 130; id < 140; ++id) {
        SCOPED_TRACE(id);
        const auto frame = embedded("frame" + std::to_string(id) + ".png");
        ASSERT_TRUE(frame.ok);
        ASSERT_EQ(frame.width, layout::FrameWidth);
        ASSERT_EQ(frame.height, layout::FrameHeight);
        // The ground: the corners, the axle holes and the space between the tips.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{102, 0}, std::pair{0, 55}, std::pair{102, 55},
                                   std::pair{39, 27}, std::pair{75, 27}, std::pair{52, 1}, std::pair{52, 54}})
            EXPECT_EQ(frame.alpha(x, y), 0u) << x << "," << y;
        // The large gear's body between its axle and its marker's ring is solid.
        for (const auto& [x, y] : {std::pair{46, 27}, std::pair{32, 27}, std::pair{39, 34}, std::pair{39, 20}})
            EXPECT_EQ(frame.alpha(x, y), 255u) << x << "," << y;
    }
}

// Relative luminance and contrast ratio as the web's accessibility
// guidelines define them.
double luminance(std::uint32_t argb)
{
    auto channel = [](unsigned c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((argb >> 16) & 0xFF) + 0.7152 * channel((argb >> 8) & 0xFF) + 0.0722 * channel(argb & 0xFF);
}

double contrast(std::uint32_t a, std::uint32_t b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Hue in degrees, 0 to 360.
double hue(std::uint32_t argb)
{
    const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    if (mx == mn) return 0;
    double h = mx == r ? (g - b) / (mx - mn) : mx == g ? 2 + (b - r) / (mx - mn) : 4 + (r - g) / (mx - mn);
    h *= 60;
    return h < 0 ? h + 360 : h;
}

constexpr std::uint32_t White = 0xFFFFFFFF;
constexpr std::uint32_t LightBlue = 0xFF94D7FF; // the buttons' hot and pressed text (148, 215, 255)

TEST(DrawnPictures, EachStripCellHasATwoPixelBorderAndABodyDarkEnoughForItsText)
{
    constexpr int W = layout::CellWidth, H = layout::CellHeight, B = layout::BorderWidth;
    // Normal and disabled cells carry white text, hot and pressed light blue.
    const std::uint32_t textOf[layout::CellCount] = {White, LightBlue, 0, White, LightBlue};
    for (const char* name : {"button140.png", "button141.png"}) {
        SCOPED_TRACE(name);
        const auto strip = embedded(name);
        ASSERT_TRUE(strip.ok);
        ASSERT_EQ(strip.width, W * layout::CellCount);
        ASSERT_EQ(strip.height, H);
        std::set<std::uint32_t> bodies;
        for (int cell = 0; cell < layout::CellCount; ++cell) {
            SCOPED_TRACE(cell);
            const int x0 = cell * W;
            if (cell == layout::EmptyCell) {
                for (int y = 0; y < H; ++y)
                    for (int x = x0; x < x0 + W; ++x) ASSERT_EQ(strip.alpha(x, y), 0u);
                continue;
            }
            const std::uint32_t border = strip.at(x0 + B, 0);
            const std::uint32_t body = strip.at(x0 + W / 2, H / 2);
            bodies.insert(body);
            double worst = 1e9;
            for (int y = 0; y < H; ++y)
                for (int x = x0; x < x0 + W; ++x) {
                    const int lx = x - x0;
                    const bool inX = lx < B || lx >= W - B, inY = y < B || y >= H - B;
                    if (inX && inY) continue; // corners lie in the unscaled corner pieces
                    ASSERT_EQ(strip.alpha(x, y), 255u) << lx << "," << y;
                    if (inX || inY) {
                        ASSERT_EQ(strip.at(x, y), border) << lx << "," << y;
                    } else {
                        ASSERT_NE(strip.at(x, y), border) << lx << "," << y;
                        worst = std::min(worst, contrast(strip.at(x, y), textOf[cell]));
                    }
                }
            EXPECT_GE(worst, 4.5);
        }
        // Four looks for the four states.
        EXPECT_EQ(bodies.size(), 4u);
    }
    // The close and default buttons are teal, like the dialogs' gradient
    // (32, 121, 140); the apply button is of another colour.
    const double teal = hue(embedded("button140.png").at(layout::CellWidth / 2, layout::CellHeight / 2));
    const double other = hue(embedded("button141.png").at(layout::CellWidth / 2, layout::CellHeight / 2));
    EXPECT_NEAR(teal, hue(0xFF20798C), 10.0);
    EXPECT_GT(std::abs(other - teal), 15.0);
}

} // namespace
