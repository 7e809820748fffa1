#pragma once
#ifndef KESTRAVA_GE_INTERNAL
#error "ge/detail headers are private to the ge library (they pull in OpenCASCADE)"
#endif
// Internal to platform/ge (pulls in OpenCASCADE headers; refused outside it):
// the OpenCASCADE curve behind a space elliptical arc or NURBS curve.
#include "ge/Interval.h"
#include "ge/detail/OcctOps.h"

#include <Geom_Curve.hxx>

namespace ge::detail {

using View3d = View<Occt3d>;

using OcctCurve3dImpl = OcctCurveImpl<Occt3d>;

} // namespace ge::detail
