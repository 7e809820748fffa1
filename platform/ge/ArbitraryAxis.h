#pragma once
// The arbitrary-axis rule of DXF: the object coordinate system (OCS) that a
// normal (extrusion direction) alone defines. With N the unit normal: when
// |Nx| < 1/64 and |Ny| < 1/64, Ax = Wy x N, else Ax = Wz x N; Ay = N x Ax;
// both normalised, and the OCS z axis is N.
#include "ge/Matrix3d.h"
#include "ge/Tol.h"
#include "ge/Vector3d.h"

namespace ge {

struct ArbitraryAxes {
    // False when the normal is zero (tol.equalVector()) or not finite; the
    // axes are then the world axes and both matrices the identity.
    bool valid = false;
    Vector3d xAxis = Vector3d::kXAxis;
    Vector3d yAxis = Vector3d::kYAxis;
    Vector3d zAxis = Vector3d::kZAxis;

    // OCS coordinates to world coordinates: columns xAxis, yAxis, zAxis, no translation.
    Matrix3d ocsToWorld() const;
    // The inverse (the transpose, as the axes are orthonormal).
    Matrix3d worldToOcs() const;
};

// The OCS axes of a normal of any length.
ArbitraryAxes arbitraryAxis(const Vector3d& normal, const Tol& tol = defaultTol());

} // namespace ge
