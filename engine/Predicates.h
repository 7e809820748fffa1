#pragma once
// Exact geometric predicates over plane points given in doubles.
//
// orientation answers the sign of the determinant
//     (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)
// as if it were computed in exact arithmetic: a floating evaluation whose
// error bound proves the sign, else an exact evaluation in floating-point
// expansions. The answer is exact for every finite input whose products do
// not overflow (magnitudes below about 1e150) and whose error terms do not
// underflow (non-zero magnitudes above about 1e-140). A non-finite
// coordinate answers Collinear.
#include "ge/Point2d.h"

#include <cstdint>

enum class Orientation : std::int8_t { Clockwise = -1, Collinear = 0, CounterClockwise = 1 };

// Where a point lies with respect to a closed outline.
enum class PointLocation : std::int8_t { Outside = -1, On = 0, Inside = 1 };

// CounterClockwise when c lies to the left of the line from a to b.
Orientation orientation(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c);

// The exact determinant's sign, always from the expansion arithmetic (no
// filter); orientation gives the same answer faster.
Orientation orientationExact(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c);
