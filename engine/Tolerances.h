#pragma once
// The working tolerances of a run: process-wide lengths and two tolerance
// records, derived once per run before any element is built and read
// without a lock by every engine step afterwards (runs never overlap).
//
// Every value is zero when the module is loaded (m_ElementalTol and
// m_FineTol are copies of the host default tolerance); after a derivation
// each length is positive and finite.
#include "engine/SourceCurveList.h"
#include "ge/Tol.h"

#include <cstdint>
#include <vector>

class CSettingsData;

// A is the absolute fuzz, MaxLength / 1800 (without usable lengths: the
// custom value, or 0.01 in automatic mode).
extern double m_MainFuzz;         // the custom value in custom mode, else A
extern double m_SubFuzz;          // m_MainFuzz / 10
extern double m_ElementalFuzz;    // 1e-5, lowered to m_SubFuzz / 10 when 1e-5 is above m_SubFuzz
extern double m_DivCurveLength;   // division step of source curves: 7 x A; with lengths in custom mode, A when A / custom value > 7
extern double m_DivPolygonLength; // MaxLength / 200; 6 x A without usable lengths
extern double m_ArcMergeFuzz;     // A, at most 0.015
extern double m_GridMargin;       // 2 x m_DivCurveLength
extern ge::Tol m_ElementalTol;    // both values m_ElementalFuzz
extern ge::Tol m_FineTol;         // both values 1e-8 after a derivation

struct ToleranceResult {
    double MaxLength = 0.0;
    double AverageLength = 0.0;
    std::uint32_t Status = 0; // ResultOk or ResultFailed once derived
};

struct CurveLengthStats {
    double AverageLength = 0.0;
    double MaxLength = 0.0;
};

// Sets m_FineTol to 1e-8, runs computeTolerances with the record behind
// m_CurrentSettings (a default record while none is installed) and stores
// its answer in result.Status. Answers result.
ToleranceResult& deriveTolerances(ToleranceResult& result, const SourceCurveList& objects);

// Derives every working tolerance from the settings and the lengths of the
// drawing curves among objects. Answers ResultOk, or ResultFailed in
// automatic mode when no curve has a usable length (the fall-back values
// are set all the same).
//
// Settings that could make a tolerance zero, negative or not finite are
// taken soundly: a custom value that is not finite, or a tolerance mode
// other than 1 (custom) or 10 (automatic), falls back to the automatic
// derivation; a finite custom value below 0.0001 counts as 0.0001.
[[nodiscard]] int computeTolerances(ToleranceResult& result, const SourceCurveList& objects, const CSettingsData& settings);
// The same over lengths already measured (one per drawing curve; values
// that are not above 0 or not finite take no part).
[[nodiscard]] int computeTolerancesFromLengths(ToleranceResult& result, const std::vector<double>& lengths,
                                 const CSettingsData& settings);

// Length statistics of the drawing curves among objects: ResultOk with the
// trimmed maximum and the average, ResultFailed (stats untouched) when no
// usable length was found. In custom mode lengths not above
// m_ElementalFuzz are left out.
[[nodiscard]] int collectCurveLengths(const SourceCurveList& objects, const CSettingsData& settings, CurveLengthStats& stats);
[[nodiscard]] int collectCurveLengthsFromLengths(std::vector<double> lengths, const CSettingsData& settings,
                                   CurveLengthStats& stats);

// The length of a drawing curve from its start to its end parameter; 0 for
// an object that is not a drawing curve or whose length cannot be measured
// (the latter writes "\nError Length" to the debugger output).
double getSourceCurveLength(const host::DbObject* object);

inline std::uint32_t getToleranceStatus(const ToleranceResult& result) { return result.Status; }
