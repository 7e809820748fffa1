// Draws the module's pictures as 32-bit RGBA PNG files into the folder named
// on the command line: the ten animation frames (frame130.png to
// frame139.png), the two button strips (button140.png, button141.png) and the
// icon in two sizes (icon128_16.png, icon128_32.png). The build runs it and
// embeds what it writes, so no picture is kept in the source tree.
//
//     kestrava_draw_images OUTPUT_FOLDER
//
// Nothing depends on the clock, the environment or the machine's fonts, so
// every run writes the same bytes.
#include "resources/generator/ImageLayout.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace resources::images;

constexpr double Pi = std::numbers::pi;

struct Rgb {
    int r, g, b;
};

void setSource(cairo_t* cr, Rgb c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Every picture has transparent pixels, so Cairo writes it with an alpha
// channel (colour type 6, 8 bits a channel).
bool writePng(cairo_surface_t* surface, const std::filesystem::path& path)
{
    cairo_surface_flush(surface);
    std::vector<unsigned char> bytes;
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &bytes) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "kestrava_draw_images: cannot encode %s\n", path.c_str());
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kestrava_draw_images: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The outline of a gear turned by angle (radians, clockwise on the screen),
// with its axle hole and marker hole (each left out when its radius is 0); filled
// even-odd. Teeth are trapezoids whose flanks narrow from the root to the tip
// and leave play at the pitch circle, so meshed teeth never touch.
void gearPath(cairo_t* cr, double cx, double cy, int teeth, double tip, double root, double hub, double markerDistance,
              double markerRadius, double angle)
{
    const double period = 2 * Pi / teeth;
    const double rootHalf = 0.30 * period;
    const double tipHalf = 0.19 * period;
    cairo_new_path(cr);
    for (int j = 0; j < teeth; ++j) {
        const double c = angle + j * period;
        cairo_arc(cr, cx, cy, root, c - 0.5 * period, c - rootHalf);
        cairo_arc(cr, cx, cy, tip, c - tipHalf, c + tipHalf);
        cairo_arc(cr, cx, cy, root, c + rootHalf, c + 0.5 * period);
    }
    cairo_close_path(cr);
    if (hub > 0) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, hub, 0, 2 * Pi);
        cairo_close_path(cr);
    }
    if (markerRadius > 0) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + markerDistance * std::cos(angle), cy + markerDistance * std::sin(angle), markerRadius, 0,
                  2 * Pi);
        cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
}

void drawGear(cairo_t* cr, const GearLayout& g, double angle, Rgb body, Rgb edge)
{
    gearPath(cr, g.centreX, g.centreY, g.teeth, g.pitchRadius + Addendum, g.pitchRadius - Dedendum, g.hubRadius,
             g.markerDistance, g.markerRadius, angle);
    setSource(cr, body);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setSource(cr, edge, 0.7);
    cairo_stroke(cr);
}

bool drawFrame(int k, const std::filesystem::path& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FrameWidth, FrameHeight);
    cairo_t* cr = cairo_create(surface);
    // Frame k shows the large gear k tenths of a turn on; the small gear,
    // with half the teeth, turns twice as far the other way. At the start a
    // tooth of the large gear points along the line of centres into a gap
    // of the small one.
    const double a = 2 * Pi * k / FrameCount;
    const double ratio = static_cast<double>(LargeGear.teeth) / SmallGear.teeth;
    const double b = Pi + Pi / SmallGear.teeth - a * ratio;
    drawGear(cr, LargeGear, a, {224, 242, 240}, {9, 74, 116});
    drawGear(cr, SmallGear, b, {255, 206, 96}, {120, 72, 10});
    cairo_destroy(cr);
    const bool ok = writePng(surface, path);
    cairo_surface_destroy(surface);
    return ok;
}

// One cell's look: the body's vertical gradient (the same across every row,
// so stretching a cell sideways changes nothing) and its border.
struct CellLook {
    Rgb top, bottom, border;
};

struct StripLook {
    CellLook normal, hot, disabled, pressed;
};

void fillRect(cairo_t* cr, double x, double y, double w, double h)
{
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

bool drawStrip(const StripLook& look, const std::filesystem::path& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, CellWidth * CellCount, CellHeight);
    cairo_t* cr = cairo_create(surface);
    // Whole pixels only: the border must be exactly BorderWidth wide.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const CellLook* cells[CellCount] = {&look.normal, &look.hot, nullptr, &look.disabled, &look.pressed};
    for (int i = 0; i < CellCount; ++i) {
        const CellLook* c = cells[i];
        if (!c) continue; // the empty cell stays fully transparent
        const double x0 = i * CellWidth;
        setSource(cr, c->border);
        fillRect(cr, x0, 0, CellWidth, CellHeight);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, BorderWidth, 0, CellHeight - BorderWidth);
        cairo_pattern_add_color_stop_rgb(gradient, 0, c->top.r / 255.0, c->top.g / 255.0, c->top.b / 255.0);
        cairo_pattern_add_color_stop_rgb(gradient, 1, c->bottom.r / 255.0, c->bottom.g / 255.0, c->bottom.b / 255.0);
        cairo_set_source(cr, gradient);
        fillRect(cr, x0 + BorderWidth, BorderWidth, CellWidth - 2 * BorderWidth, CellHeight - 2 * BorderWidth);
        cairo_pattern_destroy(gradient);
        // Softened outer corners; they lie inside the unscaled corner pieces.
        setSource(cr, c->border, 0.4);
        for (const auto& [x, y] : {std::pair{x0, 0.0}, std::pair{x0 + CellWidth - 1, 0.0},
                                   std::pair{x0, CellHeight - 1.0}, std::pair{x0 + CellWidth - 1, CellHeight - 1.0}})
            fillRect(cr, x, y, 1, 1);
    }
    cairo_destroy(cr);
    const bool ok = writePng(surface, path);
    cairo_surface_destroy(surface);
    return ok;
}

// A teal gear with a pale hub and a dark axle, which keeps the centre opaque.
bool drawIcon(int size, const std::filesystem::path& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, size / 32.0, size / 32.0);
    // Short, broad teeth that stay readable at 16 pixels.
    gearPath(cr, 16, 16, 8, 15.0, 10.5, 0, 0, 0, Pi / 8);
    setSource(cr, {32, 121, 140});
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 32.0 / size);
    setSource(cr, {9, 74, 116});
    cairo_stroke(cr);
    cairo_arc(cr, 16, 16, 6.0, 0, 2 * Pi);
    setSource(cr, {224, 242, 240});
    cairo_fill(cr);
    cairo_arc(cr, 16, 16, 3.0, 0, 2 * Pi);
    setSource(cr, {9, 74, 116});
    cairo_fill(cr);
    cairo_destroy(cr);
    const bool ok = writePng(surface, path);
    cairo_surface_destroy(surface);
    return ok;
}

// Teal and blue from the dialogs' gradient. Normal and disabled cells carry
// white text, hot and pressed ones light blue (148, 215, 255): every body is
// dark enough for its text to read at a contrast of at least 4.5 to 1.
const StripLook TealStrip{
    {{32, 121, 140}, {18, 92, 108}, {8, 56, 66}},    // normal
    {{18, 94, 110}, {10, 72, 86}, {110, 190, 205}},  // hot: darker, with a light rim
    {{96, 114, 116}, {82, 98, 100}, {66, 80, 82}},   // disabled: greyed
    {{12, 76, 90}, {8, 60, 72}, {4, 40, 48}},        // pressed: darkest
};
const StripLook BlueStrip{
    {{30, 96, 150}, {9, 66, 108}, {4, 36, 64}},
    {{20, 80, 130}, {6, 56, 96}, {148, 200, 240}},
    {{100, 112, 128}, {84, 94, 110}, {70, 78, 90}},
    {{10, 60, 100}, {4, 44, 78}, {2, 26, 48}},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrava_draw_images OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "kestrava_draw_images: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    bool ok = true;
    for (int k = 0; k < FrameCount; ++k)
        ok = drawFrame(k, folder / ("frame" + std::to_string(130 + k) + ".png")) && ok;
    ok = drawStrip(TealStrip, folder / "button140.png") && ok;
    ok = drawStrip(BlueStrip, folder / "button141.png") && ok;
    ok = drawIcon(16, folder / "icon128_16.png") && ok;
    ok = drawIcon(32, folder / "icon128_32.png") && ok;
    // Cairo's caches would otherwise look like leaks to a sanitizer build.
    cairo_debug_reset_static_data();
    return ok ? 0 : 1;
}
