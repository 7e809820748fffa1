#include "engine/Predicates.h"

#include <cmath>

namespace {

// Half a unit in the last place of 1: the relative rounding error of one
// operation in round-to-nearest.
constexpr double kEpsilon = 0x1p-53;
// The relative error bound of the floating determinant below: when its
// magnitude is at least this times the sum of the magnitudes of its two
// products, its sign is the exact sign.
constexpr double kOrientationBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;

// Error-free transformations: x + y equals the exact result, x being the
// rounded one.
void twoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bVirtual = x - a;
    const double aVirtual = x - bVirtual;
    y = (a - aVirtual) + (b - bVirtual);
}

void twoDiff(double a, double b, double& x, double& y)
{
    x = a - b;
    const double bVirtual = a - x;
    const double aVirtual = x + bVirtual;
    y = (a - aVirtual) + (bVirtual - b);
}

void twoProduct(double a, double b, double& x, double& y)
{
    x = a * b;
    // The fused operation rounds once: a * b - x is representable, so y is
    // the exact rest of the product.
    y = std::fma(a, b, -x);
}

// An exact sum of doubles kept as a nonoverlapping expansion, components in
// increasing magnitude, zeros left out: its sign is the sign of its largest
// (last) component.
class Expansion {
public:
    void add(double b)
    {
        double q = b;
        int kept = 0;
        for (int i = 0; i < m_Size; ++i) {
            double sum = 0.0, rest = 0.0;
            twoSum(q, m_Parts[i], sum, rest);
            q = sum;
            if (rest != 0.0) m_Parts[kept++] = rest;
        }
        if (q != 0.0) m_Parts[kept++] = q;
        m_Size = kept;
    }
    int sign() const
    {
        if (m_Size == 0) return 0;
        return m_Parts[m_Size - 1] > 0.0 ? 1 : -1;
    }

private:
    // Sixteen terms are added; an expansion never holds more parts than
    // terms added.
    double m_Parts[17] = {};
    int m_Size = 0;
};

// The exact sign of (a1 + a0) * (b1 + b0) - (c1 + c0) * (d1 + d0).
int exactSign(double a1, double a0, double b1, double b0, double c1, double c0, double d1, double d0)
{
    Expansion sum;
    const double left[2] = {a1, a0}, right[2] = {b1, b0};
    const double negLeft[2] = {-c1, -c0}, negRight[2] = {d1, d0};
    for (double l : left)
        for (double r : right) {
            double x = 0.0, y = 0.0;
            twoProduct(l, r, x, y);
            sum.add(y);
            sum.add(x);
        }
    for (double l : negLeft)
        for (double r : negRight) {
            double x = 0.0, y = 0.0;
            twoProduct(l, r, x, y);
            sum.add(y);
            sum.add(x);
        }
    return sum.sign();
}

Orientation fromSign(int sign)
{
    return sign > 0 ? Orientation::CounterClockwise : sign < 0 ? Orientation::Clockwise : Orientation::Collinear;
}

bool allFinite(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y) &&
           std::isfinite(c.x) && std::isfinite(c.y);
}

} // namespace

Orientation orientationExact(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c)
{
    if (!allFinite(a, b, c)) return Orientation::Collinear;
    // (a - c) x (b - c): the same determinant, each difference split into
    // its rounded value and its exact rest.
    double acx = 0.0, acx0 = 0.0, bcy = 0.0, bcy0 = 0.0, acy = 0.0, acy0 = 0.0, bcx = 0.0, bcx0 = 0.0;
    twoDiff(a.x, c.x, acx, acx0);
    twoDiff(b.y, c.y, bcy, bcy0);
    twoDiff(a.y, c.y, acy, acy0);
    twoDiff(b.x, c.x, bcx, bcx0);
    return fromSign(exactSign(acx, acx0, bcy, bcy0, acy, acy0, bcx, bcx0));
}

Orientation orientation(const ge::Point2d& a, const ge::Point2d& b, const ge::Point2d& c)
{
    if (!allFinite(a, b, c)) return Orientation::Collinear;
    const double left = (a.x - c.x) * (b.y - c.y);
    const double right = (a.y - c.y) * (b.x - c.x);
    const double det = left - right;
    // Products of opposite signs (or a zero one) cannot cancel: the rounded
    // difference has the exact sign.
    double magnitude = 0.0;
    if (left > 0.0) {
        if (right <= 0.0) return fromSign(det > 0.0 ? 1 : det < 0.0 ? -1 : 0);
        magnitude = left + right;
    } else if (left < 0.0) {
        if (right >= 0.0) return fromSign(det > 0.0 ? 1 : det < 0.0 ? -1 : 0);
        magnitude = -left - right;
    } else {
        return fromSign(det > 0.0 ? 1 : det < 0.0 ? -1 : 0);
    }
    const double bound = kOrientationBound * magnitude;
    if (det >= bound || -det >= bound) return fromSign(det > 0.0 ? 1 : -1);
    return orientationExact(a, b, c);
}
