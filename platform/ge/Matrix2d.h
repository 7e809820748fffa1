#pragma once
// Affine transform of the plane, as a 3 x 3 matrix acting on column vectors
// (x, y, 1): entry(r, c) is row r, column c; column 2 holds the translation
// and the bottom row is always (0, 0, 1). A point is moved by the whole
// matrix, a vector by its linear part only.
//
// Failure is reported, never thrown: operations that can fail answer a bool
// (or set *ok) and then leave the matrix as the header says. Non-finite input
// makes them fail. The plain setters (setEntry, setCoordSystem,
// setToTranslation, setToRotation, setToScaling) store what they are given;
// a non-finite value then makes the matrix singular (isSingular true).
#include "ge/Point2d.h"
#include "ge/Tol.h"
#include "ge/Vector2d.h"

namespace ge {

class Matrix2d {
public:
    static const Matrix2d kIdentity;

    Matrix2d() = default; // identity

    bool operator==(const Matrix2d& m) const;
    // Linear entries within tol.equalVector(), translations within tol.equalPoint().
    bool isEqualTo(const Matrix2d& m, const Tol& tol = defaultTol()) const;

    // Rows and columns 0..2. Out of range reads answer NaN; row 2 reads (0, 0, 1).
    double entry(int row, int col) const;
    // Rows 0..1, columns 0..2 only (the bottom row is fixed); false otherwise.
    bool setEntry(int row, int col, double value);

    Matrix2d& setToIdentity();
    Matrix2d& setToTranslation(const Vector2d& v);
    // Counter-clockwise by angle (radians) about center.
    Matrix2d& setToRotation(double angle, const Point2d& center = Point2d::kOrigin);
    // Uniform scaling by scale about center.
    Matrix2d& setToScaling(double scale, const Point2d& center = Point2d::kOrigin);
    // Reflection in the line through point along dir. A zero or non-finite
    // dir (or point) fails: the matrix becomes the identity, answer false.
    bool setToMirroring(const Point2d& point, const Vector2d& dir, const Tol& tol = defaultTol());
    // The transform that takes fromOrigin + a fromX + b fromY to
    // toOrigin + a toX + b toY for every a, b (axes need not be unit or
    // orthogonal). Fails, leaving the identity, when fromX and fromY are
    // parallel or zero (isSingular under tol) or any input is not finite.
    bool setToAlignCoordSys(const Point2d& fromOrigin, const Vector2d& fromX, const Vector2d& fromY,
                            const Point2d& toOrigin, const Vector2d& toX, const Vector2d& toY,
                            const Tol& tol = defaultTol());
    // Columns xAxis, yAxis, origin: local coordinates to the frame's parent.
    Matrix2d& setCoordSystem(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis);
    void getCoordSystem(Point2d& origin, Vector2d& xAxis, Vector2d& yAxis) const;

    static Matrix2d translation(const Vector2d& v);
    static Matrix2d rotation(double angle, const Point2d& center = Point2d::kOrigin);
    static Matrix2d scaling(double scale, const Point2d& center = Point2d::kOrigin);
    static Matrix2d mirroring(const Point2d& point, const Vector2d& dir, bool* ok = nullptr);
    static Matrix2d alignCoordSys(const Point2d& fromOrigin, const Vector2d& fromX, const Vector2d& fromY,
                                  const Point2d& toOrigin, const Vector2d& toX, const Vector2d& toY,
                                  bool* ok = nullptr);

    // this * m: m applies first, then this.
    Matrix2d operator*(const Matrix2d& m) const;
    Matrix2d& operator*=(const Matrix2d& m) { return postMultBy(m); }
    Matrix2d& preMultBy(const Matrix2d& left);   // this := left * this
    Matrix2d& postMultBy(const Matrix2d& right); // this := this * right
    Matrix2d& setToProduct(const Matrix2d& a, const Matrix2d& b);

    // Determinant of the linear part (negative for a mirroring).
    double det() const;
    // True when the linear part cannot be inverted reliably: |det| is at most
    // tol.equalVector() times the product of the column lengths (the sine of
    // the angle between the columns), or an entry is not finite.
    bool isSingular(const Tol& tol = defaultTol()) const;
    // The inverse; a singular matrix answers the identity and sets *ok to false.
    Matrix2d inverse(bool* ok = nullptr, const Tol& tol = defaultTol()) const;
    // Inverts in place; a singular matrix stays as it is and answers false.
    bool invert(const Tol& tol = defaultTol());

    // Columns of the linear part perpendicular and of one non-zero length
    // (rotations, uniform scalings, mirrorings and their products), within
    // tol.equalVector() relative to that length.
    bool isUniScaledOrtho(const Tol& tol = defaultTol()) const;
    // Translation part (column 2).
    Vector2d translation() const { return {m_[0][2], m_[1][2]}; }

private:
    double m_[2][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
};

inline Point2d operator*(const Matrix2d& m, const Point2d& p) { Point2d q = p; return q.transformBy(m); }
inline Vector2d operator*(const Matrix2d& m, const Vector2d& v) { Vector2d w = v; return w.transformBy(m); }

} // namespace ge
