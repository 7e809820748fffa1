#pragma once
// Solid brushes. A brush lives from createSolidBrush to deleteBrush; its
// handle is an opaque number, None for no brush.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace win {

// Red in the lowest byte, then green, then blue; the top byte is not used.
using ColorRef = std::uint32_t;

constexpr ColorRef rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<ColorRef>(red) | (static_cast<ColorRef>(green) << 8) | (static_cast<ColorRef>(blue) << 16);
}

enum class BrushHandle : std::uintptr_t { None = 0 };

BrushHandle createSolidBrush(ColorRef color);
// False when the handle is not a live brush (None, or already deleted).
bool deleteBrush(BrushHandle brush);
// The brush's colour; nothing when the handle is not a live brush.
std::optional<ColorRef> brushColor(BrushHandle brush);
// Brushes created and not yet deleted, in the whole process.
std::size_t liveBrushCount();

} // namespace win
