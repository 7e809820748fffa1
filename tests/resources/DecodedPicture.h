#pragma once
// A PNG picture decoded by Cairo on its own, apart from the window layer
// under test: straight-alpha 0xAARRGGBB pixels, row after row.
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace testpics {

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool ok = false;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    unsigned alpha(int x, int y) const { return at(x, y) >> 24; }
};

struct ByteReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

inline cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* r = static_cast<ByteReader*>(closure);
    if (r->bytes.size() - r->position < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes.data() + r->position, length);
    r->position += length;
    return CAIRO_STATUS_SUCCESS;
}

inline DecodedPicture decodePng(std::span<const std::uint8_t> bytes)
{
    DecodedPicture out;
    ByteReader reader{bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &reader);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) {
        out.ok = true;
        out.width = cairo_image_surface_get_width(s);
        out.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                std::uint32_t p;
                std::memcpy(&p, data + static_cast<std::size_t>(y) * stride + x * 4u, 4);
                const std::uint32_t a = p >> 24;
                auto un = [&](int shift) {
                    const std::uint32_t c = (p >> shift) & 0xFF;
                    return (c * 255 + a / 2) / a;
                };
                out.pixels.push_back(a == 0 ? 0u : (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0));
            }
    }
    cairo_surface_destroy(s);
    return out;
}

} // namespace testpics
