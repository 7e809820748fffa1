#pragma once
// Shared helpers of the engine tests: a recorder of warnings and debugger
// lines, and fixed working tolerances.
#include "engine/EngineMessages.h"
#include "engine/Tolerances.h"
#include "pipeline/RunFlags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class MessageRecorder {
public:
    MessageRecorder()
    {
        m_oldWarning = setEngineWarningHandler([this](const std::wstring& t) {
            std::lock_guard<std::mutex> g(m_lock);
            m_warnings.push_back(t);
        });
        m_oldDebug = setEngineDebugOutputHandler([this](const std::string& t) {
            std::lock_guard<std::mutex> g(m_lock);
            m_debug.push_back(t);
        });
    }
    ~MessageRecorder()
    {
        setEngineWarningHandler(m_oldWarning);
        setEngineDebugOutputHandler(m_oldDebug);
    }
    std::vector<std::wstring> warnings()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_warnings;
    }
    std::vector<std::string> debug()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_debug;
    }
    bool hasDebug(const std::string& line)
    {
        auto d = debug();
        return std::find(d.begin(), d.end(), line) != d.end();
    }
    int countWarning(const std::wstring& text)
    {
        auto w = warnings();
        return static_cast<int>(std::count(w.begin(), w.end(), text));
    }

private:
    std::mutex m_lock;
    std::vector<std::wstring> m_warnings;
    std::vector<std::string> m_debug;
    EngineWarningHandler m_oldWarning;
    EngineDebugHandler m_oldDebug;
};

// The tolerances of a run in custom mode with the given main tolerance and
// curves long enough that the division length is 7 x mainFuzz.
inline void setWorkingTolerances(double mainFuzz)
{
    m_MainFuzz = mainFuzz;
    m_SubFuzz = mainFuzz / 10.0;
    m_ElementalFuzz = 1e-5;
    if (m_ElementalFuzz > m_SubFuzz) m_ElementalFuzz = m_SubFuzz * 0.1;
    m_DivCurveLength = 7.0 * mainFuzz;
    m_DivPolygonLength = 6.0 * mainFuzz;
    m_ArcMergeFuzz = std::min(mainFuzz, 0.015);
    m_GridMargin = 2.0 * m_DivCurveLength;
    m_ElementalTol = ge::Tol(m_ElementalFuzz, m_ElementalFuzz);
    m_FineTol = ge::Tol(1e-8, 1e-8);
}

// Fixture: fixed tolerances, a message recorder, the abort flag cleared.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setWorkingTolerances(0.01);
        m_AbortFlag = 0;
    }
    void TearDown() override { m_AbortFlag = 0; }
    MessageRecorder messages;
};
