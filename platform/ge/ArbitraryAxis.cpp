#include "ge/ArbitraryAxis.h"

#include <cmath>

namespace ge {

namespace {
bool isFinite(const Vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

ArbitraryAxes arbitraryAxis(const Vector3d& normal, const Tol& tol)
{
    ArbitraryAxes axes;
    if (!isFinite(normal) || normal.isZeroLength(tol)) return axes;

    const Vector3d n = normal.normal(tol);
    // DXF's threshold: a normal this close to the world Z axis takes the
    // world Y axis as its reference, so that the x axis stays well defined.
    constexpr double kLimit = 1.0 / 64.0;
    const Vector3d reference = (std::fabs(n.x) < kLimit && std::fabs(n.y) < kLimit) ? Vector3d::kYAxis : Vector3d::kZAxis;
    Vector3d ax = reference.crossProduct(n);
    ax.normalize(tol);
    Vector3d ay = n.crossProduct(ax);
    ay.normalize(tol);

    axes.valid = true;
    axes.xAxis = ax;
    axes.yAxis = ay;
    axes.zAxis = n;
    return axes;
}

Matrix3d ArbitraryAxes::ocsToWorld() const
{
    Matrix3d m;
    if (valid) m.setCoordSystem(Point3d::kOrigin, xAxis, yAxis, zAxis);
    return m;
}

Matrix3d ArbitraryAxes::worldToOcs() const
{
    // Rows are the axes: the transpose of an orthonormal frame is its inverse.
    Matrix3d m;
    if (!valid) return m;
    const Vector3d rows[3] = {xAxis, yAxis, zAxis};
    for (int r = 0; r < 3; ++r) {
        m.setEntry(r, 0, rows[r].x);
        m.setEntry(r, 1, rows[r].y);
        m.setEntry(r, 2, rows[r].z);
    }
    return m;
}

} // namespace ge
