/*
 * Builds, combines and inverts affine maps of space, held as three rows of four doubles with the
 * bottom row implied. The static factories run the matching setter on a fresh matrix and hand its
 * answer out through ok. One column test, singularColumns, decides for isSingular, and through it
 * for invert, inverse and the frame alignment, so they share one idea of "not invertible".
 * Products are formed in a separate matrix before they are stored. The transformBy methods of
 * points and vectors are here too and read the matrix through entry.
 */
#include "ge/Matrix3d.h"

#include "ge/ArbitraryAxis.h"
#include "ge/Plane.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ge {

const Matrix3d Matrix3d::kIdentity{};

namespace {
bool finite(const Point3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finite(const Vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// |det| relative to the product of the column lengths, which bounds it
// (Hadamard): a scale-free measure of how far the columns are from dependent.
bool singularColumns(const Vector3d& c0, const Vector3d& c1, const Vector3d& c2, const Tol& tol)
{
    if (!finite(c0) || !finite(c1) || !finite(c2)) return true;
    const double bound = c0.length() * c1.length() * c2.length();
    // The negated test catches NaN as well as zero. A product of lengths that overflows, or
    // underflows to zero, also counts as singular, because no ratio can be formed from it.
    if (!(bound > 0.0) || !std::isfinite(bound)) return true;
    // Columns (1,0,0), (0,1,0), (0,0,1e-6) have determinant 1e-6 but also bound 1e-6, so the ratio
    // is 1 and they pass; a plain limit on the determinant would reject such small scales.
    return std::fabs(c0.dotProduct(c1.crossProduct(c2))) <= tol.equalVector() * bound;
}
} // namespace

// Exact comparison: a matrix holding a NaN is unequal even to itself, while 0.0 and -0.0 are
// equal.
bool Matrix3d::operator==(const Matrix3d& m) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (m_[r][c] != m.m_[r][c]) return false;
    return true;
}

bool Matrix3d::isEqualTo(const Matrix3d& m, const Tol& tol) const
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            const double limit = c == 3 ? tol.equalPoint() : tol.equalVector();
            // Written as a negated <= so that a NaN difference fails. Two equal infinities also
            // fail, since their difference is NaN.
            if (!(std::fabs(m_[r][c] - m.m_[r][c]) <= limit)) return false;
        }
    }
    return true;
}

double Matrix3d::entry(int row, int col) const
{
    if (row < 0 || row > 3 || col < 0 || col > 3) return std::numeric_limits<double>::quiet_NaN();
    if (row == 3) return col == 3 ? 1.0 : 0.0;
    return m_[row][col];
}

bool Matrix3d::setEntry(int row, int col, double value)
{
    if (row < 0 || row > 2 || col < 0 || col > 3) return false;
    m_[row][col] = value;
    return true;
}

Matrix3d& Matrix3d::setToIdentity()
{
    *this = Matrix3d();
    return *this;
}

Matrix3d& Matrix3d::setToTranslation(const Vector3d& v)
{
    setToIdentity();
    m_[0][3] = v.x;
    m_[1][3] = v.y;
    m_[2][3] = v.z;
    return *this;
}

bool Matrix3d::setToRotation(double angle, const Vector3d& axis, const Point3d& center, const Tol& tol)
{
    // Starting from the identity means that the early return below already leaves the promised
    // result.
    setToIdentity();
    if (!std::isfinite(angle) || !finite(axis) || !finite(center) || axis.isZeroLength(tol)) return false;
    // The formula below yields a rotation only for a unit axis. A quarter turn about z has c = 0,
    // s = 1, t = 1, so entry (0,1) is -1 and entry (1,0) is 1, and (1,0,0) goes to (0,1,0).
    const Vector3d k = axis.normal(tol);
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    // Rodrigues: R = c I + s [k]x + (1 - c) k k^T.
    m_[0][0] = c + k.x * k.x * t;
    m_[0][1] = k.x * k.y * t - k.z * s;
    m_[0][2] = k.x * k.z * t + k.y * s;
    m_[1][0] = k.y * k.x * t + k.z * s;
    m_[1][1] = c + k.y * k.y * t;
    m_[1][2] = k.y * k.z * t - k.x * s;
    m_[2][0] = k.z * k.x * t - k.y * s;
    m_[2][1] = k.z * k.y * t + k.x * s;
    m_[2][2] = c + k.z * k.z * t;
    // center stays fixed: t = center - R center.
    const double p[3] = {center.x, center.y, center.z};
    // For a half turn about z through (1,0,0), R center is (-1,0,0), so the x translation is 1 -
    // (-1) = 2 and the center maps to -1 + 2 = 1, itself. The linear entries must be final before
    // this line.
    for (int r = 0; r < 3; ++r) m_[r][3] = p[r] - (m_[r][0] * p[0] + m_[r][1] * p[1] + m_[r][2] * p[2]);
    return true;
}

Matrix3d& Matrix3d::setToScaling(double scale, const Point3d& center)
{
    return setToScaling(Scale3d(scale), center);
}

Matrix3d& Matrix3d::setToScaling(const Scale3d& scale, const Point3d& center)
{
    setToIdentity();
    const double s[3] = {scale.sx, scale.sy, scale.sz};
    const double p[3] = {center.x, center.y, center.z};
    for (int r = 0; r < 3; ++r) {
        m_[r][r] = s[r];
        // Keeps center fixed: scaling by 3 about x = 2 stores 2 - 6 = -4, and 3 * 2 - 4 is 2
        // again.
        m_[r][3] = p[r] - s[r] * p[r];
    }
    return *this;
}

bool Matrix3d::setToMirroring(const Plane& plane)
{
    setToIdentity();
    if (!plane.isValid()) return false;
    const Vector3d n = plane.normal();
    const Point3d o = plane.pointOnPlane();
    // Householder reflection I - 2 n n^T, moved so that the plane stays fixed.
    const double nv[3] = {n.x, n.y, n.z};
    // Relies on a unit normal. For the plane z = 5 with normal (0,0,1), d is 10 and the last row
    // becomes (0,0,-1,10), so z = 7 goes to 3.
    const double d = 2.0 * (o.x * n.x + o.y * n.y + o.z * n.z);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m_[r][c] = (r == c ? 1.0 : 0.0) - 2.0 * nv[r] * nv[c];
        m_[r][3] = d * nv[r];
    }
    return true;
}

bool Matrix3d::setToAlignCoordSys(const Point3d& fromOrigin, const Vector3d& fromX, const Vector3d& fromY,
                                  const Vector3d& fromZ, const Point3d& toOrigin, const Vector3d& toX,
                                  const Vector3d& toY, const Vector3d& toZ, const Tol& tol)
{
    setToIdentity();
    // The from axes are missing here because singularColumns rejects non-finite ones. The to axes
    // may be dependent: the call then succeeds with a matrix that flattens space.
    if (!finite(fromOrigin) || !finite(toOrigin) || !finite(toX) || !finite(toY) || !finite(toZ)) return false;
    if (singularColumns(fromX, fromY, fromZ, tol)) return false;
    Matrix3d from;
    from.setCoordSystem(fromOrigin, fromX, fromY, fromZ);
    Matrix3d to;
    to.setCoordSystem(toOrigin, toX, toY, toZ);
    bool ok = false;
    const Matrix3d fromInv = from.inverse(&ok, tol);
    if (!ok) return false;
    // The inverse turns a point into its coefficients in the from frame, and to rebuilds it from
    // them. With fromX (2,0,0) and toX (0,3,0), fromOrigin + (2,0,0) has a = 1 and lands on
    // toOrigin + (0,3,0).
    setToProduct(to, fromInv);
    return true;
}

Matrix3d& Matrix3d::setCoordSystem(const Point3d& origin, const Vector3d& xAxis, const Vector3d& yAxis,
                                   const Vector3d& zAxis)
{
    const Vector3d cols[3] = {xAxis, yAxis, zAxis};
    for (int c = 0; c < 3; ++c) {
        m_[0][c] = cols[c].x;
        m_[1][c] = cols[c].y;
        m_[2][c] = cols[c].z;
    }
    m_[0][3] = origin.x;
    m_[1][3] = origin.y;
    m_[2][3] = origin.z;
    return *this;
}

void Matrix3d::getCoordSystem(Point3d& origin, Vector3d& xAxis, Vector3d& yAxis, Vector3d& zAxis) const
{
    xAxis = {m_[0][0], m_[1][0], m_[2][0]};
    yAxis = {m_[0][1], m_[1][1], m_[2][1]};
    zAxis = {m_[0][2], m_[1][2], m_[2][2]};
    origin = {m_[0][3], m_[1][3], m_[2][3]};
}

bool Matrix3d::setToPlaneToWorld(const Vector3d& normal)
{
    // The matrix is assigned whether or not the normal was usable, so the identity on failure has
    // to come from the axes object itself.
    const ArbitraryAxes axes = arbitraryAxis(normal);
    *this = axes.ocsToWorld();
    return axes.valid;
}

bool Matrix3d::setToWorldToPlane(const Vector3d& normal)
{
    const ArbitraryAxes axes = arbitraryAxis(normal);
    *this = axes.worldToOcs();
    return axes.valid;
}

bool Matrix3d::setToPlaneToWorld(const Plane& plane)
{
    setToIdentity();
    Point3d o;
    Vector3d x, y;
    if (!plane.getCoordSystem(o, x, y)) return false;
    setCoordSystem(o, x, y, plane.normal());
    return true;
}

bool Matrix3d::setToWorldToPlane(const Plane& plane)
{
    if (!setToPlaneToWorld(plane)) return false;
    // A failed invert leaves the plane-to-world matrix in place, hence the explicit reset before
    // answering false.
    if (!invert()) {
        setToIdentity();
        return false;
    }
    return true;
}

// The setter returns a reference to the temporary, which lives until the end of the return
// statement, so the result is copied in time.
Matrix3d Matrix3d::translation(const Vector3d& v) { return Matrix3d().setToTranslation(v); }

// Takes no tolerance, so the axis is judged under the default one. A caller that passes no ok
// cannot tell a failed rotation from a true identity.
Matrix3d Matrix3d::rotation(double angle, const Vector3d& axis, const Point3d& center, bool* ok)
{
    Matrix3d m;
    const bool done = m.setToRotation(angle, axis, center);
    if (ok) *ok = done;
    return m;
}

Matrix3d Matrix3d::scaling(double scale, const Point3d& center) { return Matrix3d().setToScaling(scale, center); }
Matrix3d Matrix3d::scaling(const Scale3d& scale, const Point3d& center) { return Matrix3d().setToScaling(scale, center); }

Matrix3d Matrix3d::mirroring(const Plane& plane, bool* ok)
{
    Matrix3d m;
    const bool done = m.setToMirroring(plane);
    if (ok) *ok = done;
    return m;
}

Matrix3d Matrix3d::alignCoordSys(const Point3d& fromOrigin, const Vector3d& fromX, const Vector3d& fromY,
                                 const Vector3d& fromZ, const Point3d& toOrigin, const Vector3d& toX,
                                 const Vector3d& toY, const Vector3d& toZ, bool* ok)
{
    Matrix3d m;
    const bool done = m.setToAlignCoordSys(fromOrigin, fromX, fromY, fromZ, toOrigin, toX, toY, toZ);
    if (ok) *ok = done;
    return m;
}

Matrix3d Matrix3d::planeToWorld(const Vector3d& normal, bool* ok)
{
    Matrix3d m;
    const bool done = m.setToPlaneToWorld(normal);
    if (ok) *ok = done;
    return m;
}

Matrix3d Matrix3d::worldToPlane(const Vector3d& normal, bool* ok)
{
    Matrix3d m;
    const bool done = m.setToWorldToPlane(normal);
    if (ok) *ok = done;
    return m;
}

Matrix3d Matrix3d::planeToWorld(const Plane& plane, bool* ok)
{
    Matrix3d m;
    const bool done = m.setToPlaneToWorld(plane);
    if (ok) *ok = done;
    return m;
}

Matrix3d Matrix3d::worldToPlane(const Plane& plane, bool* ok)
{
    Matrix3d m;
    const bool done = m.setToWorldToPlane(plane);
    if (ok) *ok = done;
    return m;
}

Matrix3d Matrix3d::operator*(const Matrix3d& b) const
{
    // Filling a separate result lets preMultBy, postMultBy and setToProduct take this very matrix
    // as an operand; writing in place would overwrite entries still to be read.
    Matrix3d r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            double v = m_[i][0] * b.m_[0][j] + m_[i][1] * b.m_[1][j] + m_[i][2] * b.m_[2][j];
            if (j == 3) v += m_[i][3]; // the bottom row of b is (0, 0, 0, 1)
            r.m_[i][j] = v;
        }
    }
    return r;
}

Matrix3d& Matrix3d::preMultBy(const Matrix3d& left) { return *this = left * *this; }
Matrix3d& Matrix3d::postMultBy(const Matrix3d& right) { return *this = *this * right; }
Matrix3d& Matrix3d::setToProduct(const Matrix3d& a, const Matrix3d& b) { return *this = a * b; }

double Matrix3d::det() const
{
    return m_[0][0] * (m_[1][1] * m_[2][2] - m_[1][2] * m_[2][1])
         - m_[0][1] * (m_[1][0] * m_[2][2] - m_[1][2] * m_[2][0])
         + m_[0][2] * (m_[1][0] * m_[2][1] - m_[1][1] * m_[2][0]);
}

bool Matrix3d::isSingular(const Tol& tol) const
{
    // singularColumns sees only the linear part. A non-finite translation has to be caught here,
    // or invert would spread it into the inverse.
    if (!std::isfinite(m_[0][3]) || !std::isfinite(m_[1][3]) || !std::isfinite(m_[2][3])) return true;
    return singularColumns({m_[0][0], m_[1][0], m_[2][0]}, {m_[0][1], m_[1][1], m_[2][1]},
                           {m_[0][2], m_[1][2], m_[2][2]}, tol);
}

Matrix3d Matrix3d::inverse(bool* ok, const Tol& tol) const
{
    Matrix3d r = *this;
    const bool done = r.invert(tol);
    if (ok) *ok = done;
    // After a failure r is still the uninverted copy, so a fresh identity is returned in its
    // place.
    return done ? r : Matrix3d();
}

bool Matrix3d::invert(const Tol& tol)
{
    if (isSingular(tol)) return false;
    const double d = det();
    // Inverse of the linear part by its adjugate; the translation becomes -A^-1 t.
    double inv[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Cofactor of entry (c, r) gives inverse entry (r, c).
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3;
            // The cyclic indices carry the cofactor's sign, so no alternating factor is needed.
            // For r = 0, c = 1 they give m21 * m02 - m22 * m01, which is already the negated
            // minor.
            const int c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            inv[r][c] = (m_[r0][c0] * m_[r1][c1] - m_[r0][c1] * m_[r1][c0]) / d;
        }
    }
    // The old translation is saved because each pass overwrites one component that later rows
    // still need. Scaling by 2 with translation 6 inverts to 0.5 and -3: 1 goes to 8 and back to 4
    // - 3 = 1.
    const double t[3] = {m_[0][3], m_[1][3], m_[2][3]};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m_[r][c] = inv[r][c];
        m_[r][3] = -(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
    }
    return true;
}

// With shear this is no upper bound on stretching: columns (1,0,0), (1,1,0), (0,0,1) give about
// 1.41, yet (1,1,0) goes to (2,1,0), about 1.58 times as long.
double Matrix3d::scale() const
{
    double s = 0.0;
    for (int c = 0; c < 3; ++c) s = std::max(s, Vector3d(m_[0][c], m_[1][c], m_[2][c]).length());
    return s;
}

bool Matrix3d::isUniScaledOrtho(const Tol& tol) const
{
    Vector3d cols[3];
    double l = 0.0;
    for (int c = 0; c < 3; ++c) {
        cols[c] = {m_[0][c], m_[1][c], m_[2][c]};
        if (!finite(cols[c])) return false;
        l = std::max(l, cols[c].length());
    }
    if (!(l > 0.0)) return false;
    for (int c = 0; c < 3; ++c) {
        if (std::fabs(cols[c].length() - l) > tol.equalVector() * l) return false;
        // The modulo visits the pairs 0-1, 1-2 and 2-0. A dot product grows with the square of the
        // length, hence l * l in the limit. Handedness is not tested, so mirrorings pass.
        if (std::fabs(cols[c].dotProduct(cols[(c + 1) % 3])) > tol.equalVector() * l * l) return false;
    }
    return true;
}

Vector3d& Vector3d::transformBy(const Matrix3d& m)
{
    const double nx = m.entry(0, 0) * x + m.entry(0, 1) * y + m.entry(0, 2) * z;
    const double ny = m.entry(1, 0) * x + m.entry(1, 1) * y + m.entry(1, 2) * z;
    const double nz = m.entry(2, 0) * x + m.entry(2, 1) * y + m.entry(2, 2) * z;
    // Stored only after all three sums are formed, since each sum reads the old x, y and z.
    x = nx;
    y = ny;
    z = nz;
    return *this;
}

Point3d& Point3d::transformBy(const Matrix3d& m)
{
    // Unlike the vector version, column 3 is added: a translation by (5,0,0) moves points but
    // leaves vectors unchanged.
    const double nx = m.entry(0, 0) * x + m.entry(0, 1) * y + m.entry(0, 2) * z + m.entry(0, 3);
    const double ny = m.entry(1, 0) * x + m.entry(1, 1) * y + m.entry(1, 2) * z + m.entry(1, 3);
    const double nz = m.entry(2, 0) * x + m.entry(2, 1) * y + m.entry(2, 2) * z + m.entry(2, 3);
    x = nx;
    y = ny;
    z = nz;
    return *this;
}

} // namespace ge
