/*
 * Turns the lengths of a drawing's curves into the process-wide tolerances and step lengths. A
 * derivation starts in deriveTolerances, which picks the settings record, then measures the
 * curves, reduces the lengths to a trimmed maximum and an average, and ends in finishTolerances,
 * which writes the shared variables. The variant for lengths already measured joins at the
 * reduction step. Both ways must set m_ElementalFuzz before the lengths are filtered, because the
 * filter reads it and the last step may lower it.
 */
#include "engine/Tolerances.h"

#include "engine/EngineMessages.h"
#include "host/Curves.h"
#include "pipeline/RunFlags.h"
#include "services/SettingsData.h"

#include <boost/sort/spreadsort/spreadsort.hpp>

#include <algorithm>
#include <cmath>

double m_MainFuzz = 0.0;
double m_SubFuzz = 0.0;
double m_ElementalFuzz = 0.0;
double m_DivCurveLength = 0.0;
double m_DivPolygonLength = 0.0;
double m_ArcMergeFuzz = 0.0;
double m_GridMargin = 0.0;
ge::Tol m_ElementalTol = ge::defaultTol();
ge::Tol m_FineTol = ge::defaultTol();

namespace {

// The smallest custom tolerance the settings ever store.
constexpr double kSmallestCustomTolerance = 0.0001;

struct Mode {
    bool custom = false;
    double customValue = 0.0;
};

// The mode the derivation works in. Settings that would leave a tolerance
// zero, negative or not finite (an unknown mode, a non-finite custom value)
// fall back to the automatic derivation.
Mode effectiveMode(const CSettingsData& settings)
{
    Mode mode;
    if (settings.m_tol_mode == CSettingsData::TolModeCustom && std::isfinite(settings.m_custom_tol_value)) {
        mode.custom = true;
        mode.customValue = std::max(settings.m_custom_tol_value, kSmallestCustomTolerance);
    }
    return mode;
}

bool isPositiveFinite(double v) { return v > 0.0 && std::isfinite(v); }

// Callers must pass a count above zero and a range inside v, since neither is checked here.
double meanOf(const std::vector<double>& v, std::size_t first, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = first; i < first + count; ++i) sum += v[i];
    return sum / static_cast<double>(count);
}

// Everything after the length statistics.
int finishTolerances(ToleranceResult& result, const Mode& mode, const CurveLengthStats* stats)
{
    int status = ResultOk;
    double absoluteFuzz = 0.0;
    bool haveLengths = stats != nullptr;
    if (haveLengths) {
        // The average cancels out, leaving MaxLength / 1800: a maximum of 1800 gives 1.0.
        absoluteFuzz = stats->AverageLength * (stats->MaxLength / stats->AverageLength) / 120.0 / 15.0;
        // The quotient can overflow or underflow for extreme spreads of lengths.
        if (!isPositiveFinite(absoluteFuzz)) absoluteFuzz = stats->MaxLength / 1800.0;
        // A tiny maximum can still underflow to zero when divided; the lengths then count as
        // missing and the fall-back below applies.
        haveLengths = isPositiveFinite(absoluteFuzz);
    }
    if (haveLengths) {
        result.MaxLength = stats->MaxLength;
        result.AverageLength = stats->AverageLength;
        m_DivPolygonLength = stats->MaxLength / 200.0;
        m_DivCurveLength = 7.0 * absoluteFuzz;
        if (mode.custom) {
            m_MainFuzz = mode.customValue;
            // With a custom tolerance far finer than the drawing's scale, the step drops from
            // seven fuzzes to one. A maximum of 18000 gives a fuzz of 10; with a custom value of 1
            // the ratio is 10, so the step is 10 instead of 70.
            if (absoluteFuzz / mode.customValue > 7.0) m_DivCurveLength = absoluteFuzz;
        } else {
            m_MainFuzz = absoluteFuzz;
        }
    } else {
        // Without usable lengths every value hangs on this one number: 0.01 gives a curve step of
        // 0.07 and a grid margin of 0.14. Only automatic mode reports this as a failure, as a
        // custom value is enough by itself.
        double fallback = 0.01;
        if (mode.custom) {
            fallback = mode.customValue;
        } else {
            status = ResultFailed;
        }
        m_MainFuzz = fallback;
        absoluteFuzz = fallback;
        m_DivPolygonLength = 6.0 * fallback;
        m_DivCurveLength = 7.0 * fallback;
    }
    // The cap takes effect once MaxLength exceeds 27. When lengths were found, this follows the
    // drawing's scale even in custom mode.
    m_ArcMergeFuzz = absoluteFuzz > 0.015 ? 0.015 : absoluteFuzz;
    m_SubFuzz = m_MainFuzz / 10.0;
    m_GridMargin = 2.0 * m_DivCurveLength;
    // Keeps the elemental fuzz below the sub fuzz in small drawings: a maximum of 0.09 gives a
    // main fuzz of 5e-5 and a sub fuzz of 5e-6, so 1e-5 is lowered to 5e-7.
    if (m_ElementalFuzz > m_SubFuzz) m_ElementalFuzz = m_SubFuzz * 0.1;
    m_ElementalTol.setEqualPoint(m_ElementalFuzz);
    m_ElementalTol.setEqualVector(m_ElementalFuzz);
    return status;
}

} // namespace

double getSourceCurveLength(const host::DbObject* object)
{
    const host::Curve* curve = host::Curve::cast(object);
    // The zero needs no special handling by callers, because the statistics drop lengths that are
    // not positive.
    if (!curve) return 0.0;
    double endParam = 0.0, length = 0.0;
    curve->getEndParam(endParam);
    if (curve->getDistAtParam(endParam, length) != host::eOk) {
        engineDebugOutput("\nError Length");
        return 0.0;
    }
    return length;
}

// Takes the lengths by value because it filters and sorts them in place; the index arithmetic
// below relies on ascending order.
int collectCurveLengthsFromLengths(std::vector<double> lengths, const CSettingsData& settings,
                                   CurveLengthStats& stats)
{
    // Only positive, finite lengths take part (a NaN would also break the sort).
    std::erase_if(lengths, [](double l) { return !isPositiveFinite(l); });
    boost::sort::spreadsort::float_sort(lengths.begin(), lengths.end());
    if (effectiveMode(settings).custom) {
        auto firstKept = std::find_if(lengths.begin(), lengths.end(), [](double l) { return l > m_ElementalFuzz; });
        // If no length exceeds the fuzz, firstKept is the end and the list becomes empty, which
        // the next test reports as failure.
        lengths.erase(lengths.begin(), firstKept);
    }
    const std::size_t n = lengths.size();
    if (n == 0) return ResultFailed;

    if (n < 200) {
        stats.MaxLength = lengths[n - 1];
    } else {
        // The longest s lengths are taken for outliers; the next k are averaged.
        const std::size_t k = n / 50;
        const std::size_t s = n / 200;
        // For 1000 lengths k is 20 and s is 5, so indices 975 to 994 are averaged and the top five
        // ignored. From 200 lengths on, s is at least 1 and k at least 4.
        stats.MaxLength = meanOf(lengths, n - s - k, k);
    }
    if (n <= 100) {
        stats.AverageLength = meanOf(lengths, 0, n);
    } else {
        const std::size_t m = n / 3;
        // Averages the middle third, so very short and very long curves do not shift it: 1000
        // lengths use indices 333 to 665.
        stats.AverageLength = meanOf(lengths, m, m);
    }
    return ResultOk;
}

int collectCurveLengths(const SourceCurveList& objects, const CSettingsData& settings, CurveLengthStats& stats)
{
    std::vector<double> lengths;
    lengths.reserve(objects.size());
    for (const host::DbObject* object : objects) lengths.push_back(getSourceCurveLength(object));
    return collectCurveLengthsFromLengths(std::move(lengths), settings, stats);
}

int computeTolerancesFromLengths(ToleranceResult& result, const std::vector<double>& lengths,
                                 const CSettingsData& settings)
{
    // Undoes any lowering by an earlier derivation, which would otherwise carry over into the
    // custom-mode filter and the final value.
    m_ElementalFuzz = 1e-5;
    CurveLengthStats stats;
    const bool found = collectCurveLengthsFromLengths(lengths, settings, stats) == ResultOk;
    return finishTolerances(result, effectiveMode(settings), found ? &stats : nullptr);
}

int computeTolerances(ToleranceResult& result, const SourceCurveList& objects, const CSettingsData& settings)
{
    m_ElementalFuzz = 1e-5;
    CurveLengthStats stats;
    const bool found = collectCurveLengths(objects, settings, stats) == ResultOk;
    return finishTolerances(result, effectiveMode(settings), found ? &stats : nullptr);
}

ToleranceResult& deriveTolerances(ToleranceResult& result, const SourceCurveList& objects)
{
    m_FineTol.setEqualPoint(1e-8);
    m_FineTol.setEqualVector(1e-8);
    static const CSettingsData defaults;
    const CSettingsData& settings = m_CurrentSettings ? *m_CurrentSettings : defaults;
    result.Status = static_cast<std::uint32_t>(computeTolerances(result, objects, settings));
    return result;
}
