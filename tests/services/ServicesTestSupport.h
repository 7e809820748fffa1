/*
 * Isolates each services test from the machine and from the tests before it. ServicesTest owns a
 * fresh folder and points APPDATA at it, while SetUp and TearDown put the global state back to
 * known values. The helper classes undo their work in their destructors, so a failed assertion
 * that leaves a test early still restores the environment and removes the folder.
 */
#pragma once
// Shared set-up of the services tests: a temporary application-data folder,
// a recording responder, the host's locale and editor, and a clean global
// settings record, all restored afterwards.
#include "services/AppContext.h"
#include "services/SettingsData.h"
#include "services/SettingsFile.h"

#include "host/Editor.h"
#include "host/Locale.h"
#include "win/DebugOutput.h"
#include "win/RecordingResponder.h"
#include "win/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive that call. A variable that was unset leaves m_old empty, and the destructor then
        // unsets it again.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrava-test-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so the pattern must be
        // writable and holds the real path afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // The overload with an error code is used because a destructor must not throw.
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the content of the file but makes no folders, so the parent folder has to exist.
inline void writeBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void writeBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes)
{
    writeBytes(p, std::string(bytes.begin(), bytes.end()));
}

class ServicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_CurrentSettings.reset();
        SettingsFileMarker = 1.3f;
        host::editor().reset();
        host::setProductLocaleId(1033);
        win::setResponder(responder);
        win::clearDebugOutput();
    }
    void TearDown() override
    {
        win::setResponder(nullptr);
        host::resetProductLocaleId();
        host::editor().reset();
        m_CurrentSettings.reset();
        // Loading a settings file can change this global, and saving writes it out, so a leftover
        // value would alter the next test's bytes.
        SettingsFileMarker = 1.3f;
        win::clearDebugOutput();
    }
    std::filesystem::path settingsFile() const { return appData.path() / "Kestrava" / "Settings.dat"; }

    TempDir appData;
    // Must stay below appData, whose path it reads. Destruction runs in reverse, so APPDATA is
    // restored before the folder is deleted.
    ScopedEnv appDataEnv{"APPDATA", appData.path().string()};
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
};
