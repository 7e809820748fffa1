/*
 * Swaps process-wide state for state of the test's own and puts it back afterwards. SetUp
 * redirects APPDATA, makes the member drawing the working database, resets the editor and the
 * registry and only then attaches the module; TearDown detaches first and undoes the rest. The
 * helpers open objects of that drawing, to build input or to read back what a command did. Derived
 * fixtures call the base SetUp first and the base TearDown last.
 */
#pragma once
// A fresh host for each command test: its own drawing, an application-data
// folder of its own, a recording responder, the module's resources
// registered, the editor and the registry as a started host has them.
#include "pipeline/DivData.h"
#include "pipeline/RunFlags.h"
#include "pipeline/TempBlock.h"
#include "services/AppContext.h"
#include "services/SettingsData.h"

#include "host/Curves.h"
#include "host/Database.h"
#include "host/Editor.h"
#include "host/Registry.h"
#include "host/SymbolTables.h"
#include "win/DebugOutput.h"
#include "win/ModuleAttach.h"
#include "win/RecordingResponder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dispatcher_test {

inline bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class DispatcherTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kestrava_dispatch_XXXXXX";
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        appData = pattern;
        // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps
        // an unset variable apart from an empty one, so TearDown knows whether to set or unset it.
        if (const char* old = std::getenv("APPDATA")) m_oldAppData = old;
        ::setenv("APPDATA", appData.c_str(), 1);
        m_previousDb = host::workingDatabase();
        host::setWorkingDatabase(&db);
        host::editor().reset();
        host::systemRegistry().reset();
        win::setResponder(responder);
        win::clearDebugOutput();
        m_TempBlockId = host::ObjectId();
        // Last, so that attaching already meets the new folder, drawing and responder.
        ASSERT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
    }
    void TearDown() override
    {
        DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr);
        m_ModuleInstance = nullptr;
        host::editor().reset();
        host::systemRegistry().reset();
        win::setResponder(nullptr);
        // db is a member and dies with the fixture, so the working database must stop pointing to
        // it here.
        host::setWorkingDatabase(m_previousDb);
        m_TempBlockId = host::ObjectId();
        if (m_oldAppData) ::setenv("APPDATA", m_oldAppData->c_str(), 1);
        else ::unsetenv("APPDATA");
        std::system(("rm -rf '" + appData + "'").c_str());
    }

    host::ObjectId addLayer(const std::wstring& name, bool locked)
    {
        host::ObjectPtr<host::LayerTable> table(db.layerTableId(), host::OpenMode::kForWrite);
        auto* rec = new host::LayerTableRecord();
        rec->setName(name);
        rec->setIsLocked(locked);
        host::ObjectId id;
        // EXPECT, because ASSERT returns without a value and would not compile in a function that
        // returns an id.
        EXPECT_EQ(table->add(rec, id), host::eOk);
        // The table owns the record once it is added, so it is closed, not deleted.
        rec->close();
        return id;
    }
    host::ObjectId append(host::Entity* e, host::ObjectId layer)
    {
        host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForWrite);
        e->setLayer(layer);
        host::ObjectId id;
        EXPECT_EQ(space->appendEntity(e, id), host::eOk);
        e->close();
        return id;
    }
    // A 10 x 10 square of lines at (o, o) on the layer.
    std::vector<host::ObjectId> addSquare(double o, host::ObjectId layer)
    {
        const ge::Point3d p[4] = {{o, o, 0}, {o + 10, o, 0}, {o + 10, o + 10, 0}, {o, o + 10, 0}};
        std::vector<host::ObjectId> ids;
        // The modulo closes the ring: for i = 3 the line runs from p[3] back to p[0].
        for (int i = 0; i < 4; ++i) ids.push_back(append(new host::Line(p[i], p[(i + 1) % 4]), layer));
        return ids;
    }
    std::size_t modelSpaceSize()
    {
        host::ObjectPtr<host::BlockTableRecord> space(db.modelSpaceId(), host::OpenMode::kForRead);
        return space->entityIds(true).size();
    }
    bool layerLocked(host::ObjectId id)
    {
        host::ObjectPtr<host::LayerTableRecord> layer(id, host::OpenMode::kForRead);
        // A layer that cannot be opened also gives false, so false alone does not prove an
        // unlocked layer.
        return layer && layer->isLocked();
    }
    bool tempBlockExists()
    {
        host::ObjectPtr<host::BlockTable> blocks(db.blockTableId(), host::OpenMode::kForRead);
        return blocks->has(L"Vlc_Tmp_Btr_1");
    }
    std::string settingsFile() const { return appData + "/Kestrava/Settings.dat"; }

    host::Database db;
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
    std::string appData;

private:
    host::Database* m_previousDb = nullptr;
    std::optional<std::string> m_oldAppData;
};

} // namespace dispatcher_test
