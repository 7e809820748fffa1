#pragma once
// The knot values of a NURBS curve, in the flat form (a knot of multiplicity
// m appears m times), with the tolerance under which neighbouring knots count
// as one knot (1e-9 unless told otherwise). A plain container: the curve that
// is built from it checks the values.
#include <cstddef>
#include <utility>
#include <vector>

namespace ge {

class KnotVector {
public:
    static constexpr double kDefaultTol = 1e-9;

    KnotVector() = default;
    explicit KnotVector(std::vector<double> knots, double tol = kDefaultTol)
        : m_knots(std::move(knots)), m_tol(tol) {}

    int length() const { return static_cast<int>(m_knots.size()); }
    bool isEmpty() const { return m_knots.empty(); }
    // index must lie in [0, length()).
    double operator[](int index) const { return m_knots[static_cast<size_t>(index)]; }
    const std::vector<double>& values() const { return m_knots; }
    void append(double knot) { m_knots.push_back(knot); }

    double tolerance() const { return m_tol; }
    void setTolerance(double tol) { m_tol = tol; }

    bool operator==(const KnotVector& other) const = default;

private:
    std::vector<double> m_knots;
    double m_tol = kDefaultTol;
};

} // namespace ge
