/*
 * Builds, combines and inverts plane affine transforms held as two rows of three, with an implied
 * bottom row (0, 0, 1). The first two columns are the images of the axes and the third is the
 * translation. Setters overwrite the object in place, and the static factories run them on a fresh
 * identity. Alignment is composed from setCoordSystem(), inverse() and the product, while the
 * transformBy() methods of points and vectors read the result through entry().
 */
#include "ge/Matrix2d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ge {

const Matrix2d Matrix2d::kIdentity{};

namespace {
bool finite(const Point2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const Vector2d& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// |det| relative to the product of the column lengths: the sine of the angle
// between the columns, independent of their scale (Hadamard's bound).
bool singularColumns(const Vector2d& c0, const Vector2d& c1, const Tol& tol)
{
    if (!finite(c0) || !finite(c1)) return true;
    const double bound = c0.length() * c1.length();
    // A zero column has no direction, and an overflowed bound would make the comparison below
    // meaningless.
    if (!(bound > 0.0) || !std::isfinite(bound)) return true;
    // Uniform scaling by 0.001 has det 1e-6 but also bound 1e-6, so the ratio is 1 and it counts
    // as regular.
    return std::fabs(c0.crossProduct(c1)) <= tol.equalVector() * bound;
}
} // namespace

bool Matrix2d::operator==(const Matrix2d& m) const
{
    // Exact comparison: a matrix holding a NaN is not even equal to itself.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            if (m_[r][c] != m.m_[r][c]) return false;
    return true;
}

bool Matrix2d::isEqualTo(const Matrix2d& m, const Tol& tol) const
{
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The translation column is a position, so it gets the point tolerance; the axis
            // columns get the vector one.
            const double limit = c == 2 ? tol.equalPoint() : tol.equalVector();
            // Written as a negated <= so that a NaN difference counts as unequal.
            if (!(std::fabs(m_[r][c] - m.m_[r][c]) <= limit)) return false;
        }
    }
    return true;
}

double Matrix2d::entry(int row, int col) const
{
    if (row < 0 || row > 2 || col < 0 || col > 2) return std::numeric_limits<double>::quiet_NaN();
    // The bottom row is not stored, so it can be read here but setEntry() refuses it.
    if (row == 2) return col == 2 ? 1.0 : 0.0;
    return m_[row][col];
}

bool Matrix2d::setEntry(int row, int col, double value)
{
    if (row < 0 || row > 1 || col < 0 || col > 2) return false;
    m_[row][col] = value;
    return true;
}

Matrix2d& Matrix2d::setToIdentity()
{
    *this = Matrix2d();
    return *this;
}

Matrix2d& Matrix2d::setToTranslation(const Vector2d& v)
{
    // Clears whatever linear part the object held before.
    setToIdentity();
    m_[0][2] = v.x;
    m_[1][2] = v.y;
    return *this;
}

Matrix2d& Matrix2d::setToRotation(double angle, const Point2d& center)
{
    // A quarter turn about (1, 0) gives translation (1, -1), which brings (1, 0) back to itself.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    m_[0][0] = c;
    m_[0][1] = -s;
    m_[1][0] = s;
    m_[1][1] = c;
    // center stays fixed: t = center - R center.
    m_[0][2] = center.x - (c * center.x - s * center.y);
    m_[1][2] = center.y - (s * center.x + c * center.y);
    return *this;
}

Matrix2d& Matrix2d::setToScaling(double scale, const Point2d& center)
{
    m_[0][0] = scale;
    m_[0][1] = 0.0;
    m_[1][0] = 0.0;
    m_[1][1] = scale;
    // Scaling by 2 about x = 3 gives translation -3, so 3 goes to 6 - 3 = 3.
    m_[0][2] = center.x - scale * center.x;
    m_[1][2] = center.y - scale * center.y;
    return *this;
}

bool Matrix2d::setToMirroring(const Point2d& point, const Vector2d& dir, const Tol& tol)
{
    // Resetting first means a refused axis leaves the identity, not the old transform.
    setToIdentity();
    if (!finite(point) || !finite(dir) || dir.isZeroLength(tol)) return false;
    // The reflection formula holds only for a unit normal; its sign does not matter, since n
    // enters in pairs.
    const Vector2d n = dir.perpVector().normal(tol);
    // Householder reflection I - 2 n n^T, moved so that point stays fixed.
    m_[0][0] = 1.0 - 2.0 * n.x * n.x;
    m_[0][1] = -2.0 * n.x * n.y;
    m_[1][0] = -2.0 * n.y * n.x;
    m_[1][1] = 1.0 - 2.0 * n.y * n.y;
    // Twice the axis's signed distance from the origin along n. For a horizontal axis through (0,
    // 2) the translation is (0, 4), so y becomes 4 - y.
    const double d = 2.0 * (point.x * n.x + point.y * n.y);
    m_[0][2] = d * n.x;
    m_[1][2] = d * n.y;
    return true;
}

bool Matrix2d::setToAlignCoordSys(const Point2d& fromOrigin, const Vector2d& fromX, const Vector2d& fromY,
                                  const Point2d& toOrigin, const Vector2d& toX, const Vector2d& toY,
                                  const Tol& tol)
{
    setToIdentity();
    if (!finite(fromOrigin) || !finite(toOrigin) || !finite(toX) || !finite(toY)) return false;
    // Only the source frame is inverted, so only its axes must be independent; the target's need
    // just be finite.
    if (singularColumns(fromX, fromY, tol)) return false;
    Matrix2d from;
    from.setCoordSystem(fromOrigin, fromX, fromY);
    Matrix2d to;
    to.setCoordSystem(toOrigin, toX, toY);
    bool ok = false;
    const Matrix2d fromInv = from.inverse(&ok, tol);
    if (!ok) return false;
    // The inverse turns a point into source frame coordinates, then the target frame places them:
    // with equal unit axes and origins (1, 0) and (5, 5), (1, 0) goes to (0, 0), then (5, 5).
    setToProduct(to, fromInv);
    return true;
}

Matrix2d& Matrix2d::setCoordSystem(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis)
{
    // Axes are stored as columns exactly as given, neither normalised nor checked, so
    // getCoordSystem() returns the same vectors.
    m_[0][0] = xAxis.x;
    m_[1][0] = xAxis.y;
    m_[0][1] = yAxis.x;
    m_[1][1] = yAxis.y;
    m_[0][2] = origin.x;
    m_[1][2] = origin.y;
    return *this;
}

void Matrix2d::getCoordSystem(Point2d& origin, Vector2d& xAxis, Vector2d& yAxis) const
{
    xAxis = {m_[0][0], m_[1][0]};
    yAxis = {m_[0][1], m_[1][1]};
    origin = {m_[0][2], m_[1][2]};
}

Matrix2d Matrix2d::translation(const Vector2d& v) { return Matrix2d().setToTranslation(v); }
Matrix2d Matrix2d::rotation(double angle, const Point2d& center) { return Matrix2d().setToRotation(angle, center); }
Matrix2d Matrix2d::scaling(double scale, const Point2d& center) { return Matrix2d().setToScaling(scale, center); }

Matrix2d Matrix2d::mirroring(const Point2d& point, const Vector2d& dir, bool* ok)
{
    Matrix2d m;
    // On failure the returned matrix is the identity, which only ok tells apart from a real
    // result.
    const bool done = m.setToMirroring(point, dir);
    if (ok) *ok = done;
    return m;
}

Matrix2d Matrix2d::alignCoordSys(const Point2d& fromOrigin, const Vector2d& fromX, const Vector2d& fromY,
                                 const Point2d& toOrigin, const Vector2d& toX, const Vector2d& toY, bool* ok)
{
    Matrix2d m;
    const bool done = m.setToAlignCoordSys(fromOrigin, fromX, fromY, toOrigin, toX, toY);
    if (ok) *ok = done;
    return m;
}

Matrix2d Matrix2d::operator*(const Matrix2d& b) const
{
    // The product applies b first, then this matrix: moving by 1 times scaling by 2 maps x to 2x +
    // 1, while the reverse order gives 2x + 2. A separate result keeps the operands intact while
    // they are read, which preMultBy() and postMultBy() rely on.
    Matrix2d r;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            double v = m_[i][0] * b.m_[0][j] + m_[i][1] * b.m_[1][j];
            if (j == 2) v += m_[i][2]; // the bottom row of b is (0, 0, 1)
            r.m_[i][j] = v;
        }
    }
    return r;
}

Matrix2d& Matrix2d::preMultBy(const Matrix2d& left) { return *this = left * *this; }
Matrix2d& Matrix2d::postMultBy(const Matrix2d& right) { return *this = *this * right; }
Matrix2d& Matrix2d::setToProduct(const Matrix2d& a, const Matrix2d& b) { return *this = a * b; }

double Matrix2d::det() const { return m_[0][0] * m_[1][1] - m_[0][1] * m_[1][0]; }

bool Matrix2d::isSingular(const Tol& tol) const
{
    // A non-finite translation also counts as singular, because invert() would carry it into its
    // result.
    if (!std::isfinite(m_[0][2]) || !std::isfinite(m_[1][2])) return true;
    return singularColumns({m_[0][0], m_[1][0]}, {m_[0][1], m_[1][1]}, tol);
}

Matrix2d Matrix2d::inverse(bool* ok, const Tol& tol) const
{
    Matrix2d r = *this;
    const bool done = r.invert(tol);
    if (ok) *ok = done;
    // The fallback on failure is the identity, whereas invert() leaves its object unchanged.
    return done ? r : Matrix2d();
}

bool Matrix2d::invert(const Tol& tol)
{
    if (isSingular(tol)) return false;
    const double d = det();
    // All old entries are read into locals before the first write, since each is needed for more
    // than one new value.
    const double a = m_[1][1] / d, b = -m_[0][1] / d;
    const double c = -m_[1][0] / d, e = m_[0][0] / d;
    const double tx = m_[0][2], ty = m_[1][2];
    m_[0][0] = a;
    m_[0][1] = b;
    m_[1][0] = c;
    m_[1][1] = e;
    // The inverse translation is the inverted linear part applied to -t: x -> 2x + 6 becomes x ->
    // 0.5x - 3.
    m_[0][2] = -(a * tx + b * ty);
    m_[1][2] = -(c * tx + e * ty);
    return true;
}

bool Matrix2d::isUniScaledOrtho(const Tol& tol) const
{
    const Vector2d c0{m_[0][0], m_[1][0]};
    const Vector2d c1{m_[0][1], m_[1][1]};
    if (!finite(c0) || !finite(c1)) return false;
    const double l0 = c0.length(), l1 = c1.length();
    const double l = std::max(l0, l1);
    if (!(l > 0.0)) return false;
    // Both tests are relative to the longer column, so overall scale has no effect. The sign of
    // the determinant is not examined, so mirrorings pass too.
    return std::fabs(l0 - l1) <= tol.equalVector() * l && std::fabs(c0.dotProduct(c1)) <= tol.equalVector() * l * l;
}

Vector2d& Vector2d::transformBy(const Matrix2d& m)
{
    // Translation is left out because a vector has no position. Both results are computed before x
    // is overwritten, as ny still needs the old x.
    const double nx = m.entry(0, 0) * x + m.entry(0, 1) * y;
    const double ny = m.entry(1, 0) * x + m.entry(1, 1) * y;
    x = nx;
    y = ny;
    return *this;
}

Point2d& Point2d::transformBy(const Matrix2d& m)
{
    // Unlike a vector, a point also takes the translation column.
    const double nx = m.entry(0, 0) * x + m.entry(0, 1) * y + m.entry(0, 2);
    const double ny = m.entry(1, 0) * x + m.entry(1, 1) * y + m.entry(1, 2);
    x = nx;
    y = ny;
    return *this;
}

} // namespace ge
