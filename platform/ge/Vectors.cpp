#include "ge/Point3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ge {

// Hands out a mutable reference to one object built on the first call, so a change made through it
// is seen by every later user of the default tolerance.
Tol& defaultTol()
{
    static Tol tol;
    return tol;
}

const Vector2d Vector2d::kXAxis{1.0, 0.0};
const Vector2d Vector2d::kYAxis{0.0, 1.0};
const Vector2d Vector2d::kIdentity{0.0, 0.0};
const Point2d Point2d::kOrigin{0.0, 0.0};
const Vector3d Vector3d::kXAxis{1.0, 0.0, 0.0};
const Vector3d Vector3d::kYAxis{0.0, 1.0, 0.0};
const Vector3d Vector3d::kZAxis{0.0, 0.0, 1.0};
const Vector3d Vector3d::kIdentity{0.0, 0.0, 0.0};
const Point3d Point3d::kOrigin{0.0, 0.0, 0.0};

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Angle in [0, pi] from the cosine and sine magnitudes, robust near 0 and pi.
double unsignedAngle(double dot, double crossLen)
{
    // A zero vector has no direction and answers 0. The test is needed because atan2(0, -0.0)
    // would give pi.
    if (dot == 0.0 && crossLen == 0.0) return 0.0;
    return std::atan2(crossLen, dot);
}
} // namespace

double Vector2d::length() const { return std::hypot(x, y); }

Vector2d& Vector2d::normalize(const Tol& tol)
{
    double len = length();
    if (std::isinf(len) && std::isfinite(x) && std::isfinite(y)) {
        // Finite components whose length overflows: scale down first, or the vector stays as it was.
        const double m = std::max(std::fabs(x), std::fabs(y));
        // Dividing by the larger component brings the length to at most sqrt(2). For x = y =
        // 1.5e308 the length overflows; scaling gives (1, 1), then about (0.707, 0.707).
        x /= m;
        y /= m;
        len = length();
    }
    // A vector that is too short or not finite is left unnormalised without any signal, so callers
    // that need a unit vector must check. The test against 0 still prevents a division by zero
    // when the tolerance is 0.
    if (std::isfinite(len) && len > tol.equalVector() && len > 0.0) {
        x /= len;
        y /= len;
    }
    return *this;
}

double Vector2d::angle() const
{
    if (x == 0.0 && y == 0.0) return 0.0;
    double a = std::atan2(y, x);
    if (a < 0.0) a += kTwoPi;
    // A tiny negative angle such as -1e-20 rounds to exactly 2 pi after the addition; it becomes 0
    // to keep the result below 2 pi.
    if (a >= kTwoPi) a = 0.0;
    return a;
}

double Vector2d::angleTo(const Vector2d& v) const
{
    // Taking the absolute cross product drops the turning direction: from (1, 0), both (0, 1) and
    // (0, -1) are at pi/2.
    return unsignedAngle(dotProduct(v), std::fabs(crossProduct(v)));
}

bool Vector2d::isZeroLength(const Tol& tol) const { return length() <= tol.equalVector(); }
bool Vector2d::isUnitLength(const Tol& tol) const { return std::fabs(length() - 1.0) <= tol.equalVector(); }

bool Vector2d::isCodirectionalTo(const Vector2d& v, const Tol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol)) return false;
    // The vector tolerance serves here as an angle in radians, so the lengths of the two vectors
    // do not matter.
    return angleTo(v) <= tol.equalVector();
}

bool Vector2d::isParallelTo(const Vector2d& v, const Tol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol)) return false;
    const double a = angleTo(v);
    // Opposite directions count as parallel: (1, 0) and (-2, 0) are pi apart, and the second test
    // accepts them.
    return a <= tol.equalVector() || std::numbers::pi - a <= tol.equalVector();
}

bool Vector2d::isPerpendicularTo(const Vector2d& v, const Tol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol)) return false;
    return std::fabs(angleTo(v) - std::numbers::pi / 2) <= tol.equalVector();
}

bool Vector2d::isEqualTo(const Vector2d& v, const Tol& tol) const
{
    return (*this - v).length() <= tol.equalVector();
}

double Point2d::distanceTo(const Point2d& p) const { return std::hypot(x - p.x, y - p.y); }
bool Point2d::isEqualTo(const Point2d& p, const Tol& tol) const { return distanceTo(p) <= tol.equalPoint(); }
bool Point2d::isFinite() const { return std::isfinite(x) && std::isfinite(y); }

Vector3d& Vector3d::normalize(const Tol& tol)
{
    double len = length();
    if (std::isinf(len) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
        // Finite components whose length overflows: scale down first, or the vector stays as it was.
        const double m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
        // The squares in length() overflow long before the components do: (1e200, 0, 0) has
        // infinite length here, and scaling turns it into (1, 0, 0).
        x /= m;
        y /= m;
        z /= m;
        len = length();
    }
    if (std::isfinite(len) && len > tol.equalVector() && len > 0.0) {
        x /= len;
        y /= len;
        z /= len;
    }
    return *this;
}

double Vector3d::angleTo(const Vector3d& v) const
{
    return unsignedAngle(dotProduct(v), crossProduct(v).length());
}

// Gives the turn from this vector to v, counter-clockwise about the reference, in [0, 2 pi). With
// reference Z, X to Y gives pi/2 and Y to X gives 3 pi/2. Only the sign of the reference's dot
// product counts, not its length.
double Vector3d::angleTo(const Vector3d& v, const Vector3d& reference) const
{
    const Vector3d c = crossProduct(v);
    double a = unsignedAngle(dotProduct(v), c.length());
    // Seen from the tip of the reference, a turn whose cross product points away is clockwise.
    if (c.dotProduct(reference) < 0.0) a = kTwoPi - a;
    if (a >= kTwoPi) a = 0.0;
    return a;
}

Vector3d Vector3d::perpVector() const
{
    // The arbitrary-axis rule of DXF: world Y when the vector is near the Z axis, else world Z.
    const double limit = 1.0 / 64.0;
    Vector3d n = normal();
    // Crossing Z with a vector close to Z would give almost nothing to normalise, hence the switch
    // to Y. The Z axis yields X, and the X axis yields Y.
    Vector3d ax = (std::fabs(n.x) < limit && std::fabs(n.y) < limit) ? kYAxis.crossProduct(n)
                                                                       : kZAxis.crossProduct(n);
    return ax.normalize();
}

bool Vector3d::isZeroLength(const Tol& tol) const { return length() <= tol.equalVector(); }
bool Vector3d::isUnitLength(const Tol& tol) const { return std::fabs(length() - 1.0) <= tol.equalVector(); }

bool Vector3d::isCodirectionalTo(const Vector3d& v, const Tol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol)) return false;
    return angleTo(v) <= tol.equalVector();
}

bool Vector3d::isParallelTo(const Vector3d& v, const Tol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol)) return false;
    const double a = angleTo(v);
    return a <= tol.equalVector() || std::numbers::pi - a <= tol.equalVector();
}

bool Vector3d::isPerpendicularTo(const Vector3d& v, const Tol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol)) return false;
    return std::fabs(angleTo(v) - std::numbers::pi / 2) <= tol.equalVector();
}

bool Vector3d::isEqualTo(const Vector3d& v, const Tol& tol) const
{
    return (*this - v).length() <= tol.equalVector();
}

double Point3d::distanceTo(const Point3d& p) const { return (*this - p).length(); }
bool Point3d::isEqualTo(const Point3d& p, const Tol& tol) const { return distanceTo(p) <= tol.equalPoint(); }
bool Point3d::isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

} // namespace ge
