#pragma once
// A fresh working drawing per test, warning boxes recorded, the debugger
// output and the failure rules cleared, and the temporary block id reset.
#include "pipeline/TempBlock.h"

#include "host/Curves.h"
#include "host/Database.h"
#include "host/Failures.h"
#include "host/SymbolTables.h"
#include "win/DebugOutput.h"
#include "win/RecordingResponder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class PipelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previousDb = host::workingDatabase();
        host::setWorkingDatabase(&db);
        win::setResponder(responder);
        win::clearDebugOutput();
        m_TempBlockId = host::ObjectId();
    }
    void TearDown() override
    {
        host::clearFailures();
        m_TempBlockId = host::ObjectId();
        win::clearDebugOutput();
        win::setResponder(nullptr);
        host::setWorkingDatabase(m_previousDb);
    }

    // The texts of the warning boxes shown so far, in order.
    std::vector<std::wstring> warnings() const
    {
        std::vector<std::wstring> out;
        for (const auto& box : responder->messageBoxes()) out.push_back(box.text);
        return out;
    }

    host::ObjectId addBlock(const std::wstring& name)
    {
        host::ObjectPtr<host::BlockTable> table(db.blockTableId(), host::OpenMode::kForWrite);
        auto* rec = new host::BlockTableRecord();
        rec->setName(name);
        host::ObjectId id;
        EXPECT_EQ(table->add(rec, id), host::eOk);
        rec->close();
        return id;
    }
    // Appends the entity to the block record and answers its id.
    host::ObjectId append(host::ObjectId block, host::Entity* entity)
    {
        host::ObjectPtr<host::BlockTableRecord> rec(block, host::OpenMode::kForWrite);
        host::ObjectId id;
        EXPECT_EQ(rec->appendEntity(entity, id), host::eOk);
        entity->close();
        return id;
    }
    host::ObjectId appendLine(host::ObjectId block, double y = 0.0)
    {
        return append(block, new host::Line({0, y, 0}, {1, y, 0}));
    }
    bool isErased(host::ObjectId id) const { return db.objectAt(id)->isErased(); }
    // True when nothing holds the object open: it opens for write.
    static bool isClosed(host::ObjectId id)
    {
        host::ObjectPtr<host::DbObject> o(id, host::OpenMode::kForWrite, true);
        return o.openStatus() == host::eOk;
    }
    int blockRecordCount() const
    {
        host::ObjectPtr<host::BlockTable> table(db.blockTableId(), host::OpenMode::kForRead);
        return static_cast<int>(table->recordIds().size());
    }

    host::Database db;
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();

private:
    host::Database* m_previousDb = nullptr;
};
