#pragma once
// Entity colour as the host keeps it: by layer, by block, an index of the
// 256-colour palette, or a true colour given by red, green and blue.
#include <cstdint>

namespace host {

class Color {
public:
    enum class Method : std::uint8_t { ByLayer, ByBlock, ByIndex, ByRGB };

    Color() = default;

    static Color fromIndex(std::int16_t index) { Color c; c.setColorIndex(index); return c; }
    static Color fromRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) { Color c; c.setRGB(r, g, b); return c; }

    Method colorMethod() const { return m_method; }
    bool isByLayer() const { return m_method == Method::ByLayer; }
    bool isByBlock() const { return m_method == Method::ByBlock; }
    bool isByColor() const { return m_method == Method::ByRGB; }
    bool isByACI() const { return m_method == Method::ByIndex; }

    // Index 256 means by layer, 0 by block, 1..255 a palette entry.
    void setColorIndex(std::int16_t index)
    {
        m_index = index;
        m_method = index == 256 ? Method::ByLayer : index == 0 ? Method::ByBlock : Method::ByIndex;
    }
    std::int16_t colorIndex() const { return m_index; }

    void setRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        m_method = Method::ByRGB;
        m_red = r;
        m_green = g;
        m_blue = b;
    }
    std::uint8_t red() const { return m_red; }
    std::uint8_t green() const { return m_green; }
    std::uint8_t blue() const { return m_blue; }

    bool operator==(const Color&) const = default;

private:
    Method m_method = Method::ByLayer;
    std::int16_t m_index = 256;
    std::uint8_t m_red = 0, m_green = 0, m_blue = 0;
};

} // namespace host
