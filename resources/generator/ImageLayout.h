#pragma once
// The layout of the module's pictures, shared by the program that draws them
// (resources/generator/DrawImages.cpp) and the tests that measure them.
// Pixel coordinates, y downwards; an angle grows clockwise on the screen.

namespace resources::images {

// The animation frames: two meshed gears on a transparent ground.
inline constexpr int FrameWidth = 103;
inline constexpr int FrameHeight = 56;
inline constexpr int FrameCount = 10;

struct GearLayout {
    double centreX, centreY;
    int teeth;
    double pitchRadius;
    double hubRadius;      // the axle hole
    double markerDistance; // a small hole off the axle that shows the turn
    double markerRadius;
};

// The large gear makes one turn over the ten frames; the small one, half its
// size, makes two in the other sense, so the tenth frame leads back into the
// first with both gears in step.
inline constexpr GearLayout LargeGear{39.5, 28.0, 14, 24.0, 4.5, 13.0, 3.0};
inline constexpr GearLayout SmallGear{75.5, 28.0, 7, 12.0, 2.5, 5.6, 1.6};
inline constexpr double Addendum = 3.0; // tip radius = pitch radius + Addendum
inline constexpr double Dedendum = 3.4; // root radius = pitch radius - Dedendum

// The button strips: five cells side by side (normal, hot, empty, disabled,
// pressed), each framed by a border as wide as the buttons' nine-grid margins,
// so that stretching a cell never stretches a corner.
inline constexpr int CellWidth = 170;
inline constexpr int CellHeight = 54;
inline constexpr int CellCount = 5;
inline constexpr int EmptyCell = 2;
inline constexpr int BorderWidth = 2;

} // namespace resources::images
