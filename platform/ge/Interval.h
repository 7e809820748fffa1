#pragma once
// A parameter interval [lower, upper] with a tolerance for contains().
// Made with tolerance 1e-12 unless told otherwise.

namespace ge {

class Interval {
public:
    static constexpr double kDefaultTol = 1e-12;

    Interval() = default;
    Interval(double lower, double upper, double tol = kDefaultTol)
        : m_lower(lower), m_upper(upper), m_tol(tol) {}

    double lowerBound() const { return m_lower; }
    double upperBound() const { return m_upper; }
    double length() const { return m_upper - m_lower; }
    double tolerance() const { return m_tol; }
    // true when lower - tol <= v <= upper + tol (false for NaN).
    bool contains(double v) const { return v >= m_lower - m_tol && v <= m_upper + m_tol; }
    void set(double lower, double upper) { m_lower = lower; m_upper = upper; }
    void setTolerance(double tol) { m_tol = tol; }

private:
    double m_lower = 0.0;
    double m_upper = 0.0;
    double m_tol = kDefaultTol;
};

} // namespace ge
