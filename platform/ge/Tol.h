#pragma once
// Tolerance record: the distance under which two points are equal, and the
// value under which two unit directions are equal (also used for angles).

namespace ge {

class Tol {
public:
    Tol() = default;
    Tol(double equalPoint, double equalVector) : m_equalPoint(equalPoint), m_equalVector(equalVector) {}

    double equalPoint() const { return m_equalPoint; }
    double equalVector() const { return m_equalVector; }
    void setEqualPoint(double v) { m_equalPoint = v; }
    void setEqualVector(double v) { m_equalVector = v; }

private:
    double m_equalPoint = 1e-10;
    double m_equalVector = 1e-12;
};

// The process default tolerance (the host's global tolerance record):
// equal point 1e-10, equal vector 1e-12 until somebody changes it.
Tol& defaultTol();

} // namespace ge
