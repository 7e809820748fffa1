#pragma once
// Affine transform of space, as a 4 x 4 matrix acting on column vectors
// (x, y, z, 1): entry(r, c) is row r, column c; column 3 holds the
// translation and the bottom row is always (0, 0, 0, 1). A point is moved by
// the whole matrix, a vector by its linear part only.
//
// Failure is reported, never thrown: operations that can fail answer a bool
// (or set *ok) and then leave the matrix as the header says. Non-finite input
// makes them fail. The plain setters (setEntry, setCoordSystem,
// setToTranslation, setToScaling) store what they are given; a non-finite
// value then makes the matrix singular (isSingular true).
#include "ge/Point3d.h"
#include "ge/Scale3d.h"
#include "ge/Tol.h"
#include "ge/Vector3d.h"

namespace ge {

class Plane;

class Matrix3d {
public:
    static const Matrix3d kIdentity;

    Matrix3d() = default; // identity

    bool operator==(const Matrix3d& m) const;
    // Linear entries within tol.equalVector(), translations within tol.equalPoint().
    bool isEqualTo(const Matrix3d& m, const Tol& tol = defaultTol()) const;

    // Rows and columns 0..3. Out of range reads answer NaN; row 3 reads (0, 0, 0, 1).
    double entry(int row, int col) const;
    // Rows 0..2, columns 0..3 only (the bottom row is fixed); false otherwise.
    bool setEntry(int row, int col, double value);

    Matrix3d& setToIdentity();
    Matrix3d& setToTranslation(const Vector3d& v);
    // Counter-clockwise by angle (radians) about the axis through center,
    // seen from the tip of axis (right-hand rule). A zero or non-finite axis
    // fails: the matrix becomes the identity, answer false.
    bool setToRotation(double angle, const Vector3d& axis, const Point3d& center = Point3d::kOrigin,
                       const Tol& tol = defaultTol());
    // Scaling about center, uniform or by axis.
    Matrix3d& setToScaling(double scale, const Point3d& center = Point3d::kOrigin);
    Matrix3d& setToScaling(const Scale3d& scale, const Point3d& center = Point3d::kOrigin);
    // Reflection in the plane; an invalid plane fails, leaving the identity.
    bool setToMirroring(const Plane& plane);
    // The transform that takes fromOrigin + a fromX + b fromY + c fromZ to
    // toOrigin + a toX + b toY + c toZ for every a, b, c (axes need not be
    // unit or orthogonal). Fails, leaving the identity, when the from axes
    // are dependent (isSingular under tol) or any input is not finite.
    bool setToAlignCoordSys(const Point3d& fromOrigin, const Vector3d& fromX, const Vector3d& fromY,
                            const Vector3d& fromZ, const Point3d& toOrigin, const Vector3d& toX,
                            const Vector3d& toY, const Vector3d& toZ, const Tol& tol = defaultTol());
    // Columns xAxis, yAxis, zAxis, origin: local coordinates to the frame's parent.
    Matrix3d& setCoordSystem(const Point3d& origin, const Vector3d& xAxis, const Vector3d& yAxis,
                             const Vector3d& zAxis);
    void getCoordSystem(Point3d& origin, Vector3d& xAxis, Vector3d& yAxis, Vector3d& zAxis) const;
    // Object coordinates of a normal (its arbitrary-axis system, origin at the
    // world origin) to world coordinates, and the way back. A zero or
    // non-finite normal fails, leaving the identity.
    bool setToPlaneToWorld(const Vector3d& normal);
    bool setToWorldToPlane(const Vector3d& normal);
    // The same for a plane's own coordinate system (Plane::getCoordSystem,
    // origin included); an invalid plane fails, leaving the identity.
    bool setToPlaneToWorld(const Plane& plane);
    bool setToWorldToPlane(const Plane& plane);

    static Matrix3d translation(const Vector3d& v);
    static Matrix3d rotation(double angle, const Vector3d& axis, const Point3d& center = Point3d::kOrigin,
                             bool* ok = nullptr);
    static Matrix3d scaling(double scale, const Point3d& center = Point3d::kOrigin);
    static Matrix3d scaling(const Scale3d& scale, const Point3d& center = Point3d::kOrigin);
    static Matrix3d mirroring(const Plane& plane, bool* ok = nullptr);
    static Matrix3d alignCoordSys(const Point3d& fromOrigin, const Vector3d& fromX, const Vector3d& fromY,
                                  const Vector3d& fromZ, const Point3d& toOrigin, const Vector3d& toX,
                                  const Vector3d& toY, const Vector3d& toZ, bool* ok = nullptr);
    static Matrix3d planeToWorld(const Vector3d& normal, bool* ok = nullptr);
    static Matrix3d worldToPlane(const Vector3d& normal, bool* ok = nullptr);
    static Matrix3d planeToWorld(const Plane& plane, bool* ok = nullptr);
    static Matrix3d worldToPlane(const Plane& plane, bool* ok = nullptr);

    // this * m: m applies first, then this.
    Matrix3d operator*(const Matrix3d& m) const;
    Matrix3d& operator*=(const Matrix3d& m) { return postMultBy(m); }
    Matrix3d& preMultBy(const Matrix3d& left);   // this := left * this
    Matrix3d& postMultBy(const Matrix3d& right); // this := this * right
    Matrix3d& setToProduct(const Matrix3d& a, const Matrix3d& b);

    // Determinant of the linear part (negative when the transform mirrors).
    double det() const;
    // True when the linear part cannot be inverted reliably: |det| is at most
    // tol.equalVector() times the product of the column lengths, or an entry
    // is not finite.
    bool isSingular(const Tol& tol = defaultTol()) const;
    // The inverse; a singular matrix answers the identity and sets *ok to false.
    Matrix3d inverse(bool* ok = nullptr, const Tol& tol = defaultTol()) const;
    // Inverts in place; a singular matrix stays as it is and answers false.
    bool invert(const Tol& tol = defaultTol());

    // The scale factor: the length of the longest column of the linear part
    // (the image of a unit axis); for a uniformly scaled orthogonal matrix,
    // the factor by which it scales every length.
    double scale() const;
    // Columns of the linear part mutually perpendicular and of one non-zero
    // length, within tol.equalVector() relative to that length (rotations,
    // uniform scalings, mirrorings and their products).
    bool isUniScaledOrtho(const Tol& tol = defaultTol()) const;
    // Translation part (column 3).
    Vector3d translation() const { return {m_[0][3], m_[1][3], m_[2][3]}; }

private:
    double m_[3][4] = {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}};
};

inline Point3d operator*(const Matrix3d& m, const Point3d& p) { Point3d q = p; return q.transformBy(m); }
inline Vector3d operator*(const Matrix3d& m, const Vector3d& v) { Vector3d w = v; return w.transformBy(m); }

} // namespace ge
