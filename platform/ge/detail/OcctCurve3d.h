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

// The whole curve, the piece that covers the interval, and u = t + shift.
struct OcctCurve3dImpl {
    Handle(Geom_Curve) basis;
    Handle(Geom_Curve) work;
    double shift = 0.0;
    double period = 0.0;
    bool clampLength = true;
};

// Borrows impl's handles: impl must outlive the view.
inline View3d viewOfImpl(const OcctCurve3dImpl& impl, const Interval& range)
{
    View3d v;
    v.basisRef = &impl.basis;
    v.workRef = &impl.work;
    v.shift = impl.shift;
    v.period = impl.period;
    v.lo = range.lowerBound();
    v.hi = range.upperBound();
    v.clampLength = impl.clampLength;
    return v;
}

} // namespace ge::detail
