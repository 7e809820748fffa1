#pragma once
// Scale factors along the x, y and z axes, as a block reference carries them.
#include "ge/Tol.h"

#include <cmath>

namespace ge {

class Scale3d {
public:
    double sx = 1.0, sy = 1.0, sz = 1.0;

    constexpr Scale3d() = default;
    constexpr explicit Scale3d(double s) : sx(s), sy(s), sz(s) {}
    constexpr Scale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}

    bool operator==(const Scale3d& s) const { return sx == s.sx && sy == s.sy && sz == s.sz; }

    // True when the three factors are equal within tol.equalPoint() (uniform
    // scaling). The sign counts: a mirrored factor such as (-1, 1, 1) is not
    // proportional. Any non-finite factor answers false.
    bool isProportional(const Tol& tol = defaultTol()) const
    {
        if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sz)) return false;
        return std::fabs(sx - sy) <= tol.equalPoint() && std::fabs(sx - sz) <= tol.equalPoint()
            && std::fabs(sy - sz) <= tol.equalPoint();
    }
};

} // namespace ge
