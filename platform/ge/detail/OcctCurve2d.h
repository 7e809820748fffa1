#pragma once
#ifndef KESTRAVA_GE_INTERNAL
#error "ge/detail headers are private to the ge library (they pull in OpenCASCADE)"
#endif
// Internal to platform/ge (pulls in OpenCASCADE headers; refused outside it):
// the OpenCASCADE curve behind an elliptical arc or a NURBS curve, and the
// OpenCASCADE view of any plane curve, which the intersections and closest
// points of the general curves work on.
#include "ge/Curve2d.h"
#include "ge/detail/OcctOps.h"

#include <Geom2d_Curve.hxx>

namespace ge::detail {

using View2d = View<Occt2d>;

using OcctCurve2dImpl = OcctCurveImpl<Occt2d>;

// The OpenCASCADE view of any valid plane curve. Lines and arcs are built
// from their public data into own, which must outlive the view. False for an
// invalid curve, or when OpenCASCADE refuses it (then *status fails). A line
// segment of zero length has no OpenCASCADE curve: it answers false with
// *isPoint set (when given) and its one point in *point.
bool viewOf(const Curve2d& c, View2d& out, OcctCurve2dImpl& own, bool* isPoint = nullptr, Point2d* point = nullptr,
            Status* status = nullptr);

} // namespace ge::detail
