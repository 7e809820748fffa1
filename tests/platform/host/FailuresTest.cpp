#include "host/Failures.h"

#include "host/Curves.h"
#include "host/Database.h"
#include "host/Dictionary.h"
#include "host/DocLock.h"
#include "host/SymbolTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace host;

namespace {

ObjectId appendLine(Database& db)
{
    ObjectPtr<BlockTableRecord> ms(db.modelSpaceId(), OpenMode::kForWrite);
    auto* line = new Line({0, 0, 0}, {1, 0, 0});
    ObjectId id;
    EXPECT_EQ(ms->appendEntity(line, id), eOk);
    line->close();
    return id;
}

} // namespace

TEST(Failures, EraseRuleLeavesTheObjectAsItWas)
{
    Database db;
    const ObjectId id = appendLine(db);
    ScopedFailures f;
    f.fail(op::kErase, 1);
    ObjectPtr<Line> line(id, OpenMode::kForWrite);
    EXPECT_EQ(line->erase(), eFailed);
    EXPECT_FALSE(line->isErased());
    EXPECT_EQ(line->erase(), eOk); // only the first call was chosen
    EXPECT_TRUE(line->isErased());
    EXPECT_EQ(failureCallCount(op::kErase), 2);
}

TEST(Failures, EraseStillNeedsAWriteOpenBeforeTheRuleCounts)
{
    Database db;
    const ObjectId id = appendLine(db);
    ScopedFailures f;
    f.fail(op::kErase);
    ObjectPtr<Line> line(id, OpenMode::kForRead);
    EXPECT_EQ(line->erase(), eNotOpenForWrite);
    EXPECT_EQ(failureCallCount(op::kErase), 0);
}

TEST(Failures, ThrowingRuleThrowsOnTheChosenCallOnly)
{
    Database db;
    const ObjectId id = appendLine(db);
    ScopedFailures f;
    f.throwOn(op::kOpen, 2);
    ObjectPtr<Line> first(id, OpenMode::kForRead);
    EXPECT_EQ(first.openStatus(), eOk);
    try {
        ObjectPtr<Line> second(id, OpenMode::kForRead);
        ADD_FAILURE() << "no exception";
    } catch (const InjectedFailure& e) {
        EXPECT_STREQ(e.what(), "injected failure: open");
    }
    ObjectPtr<Line> third(id, OpenMode::kForRead);
    EXPECT_EQ(third.openStatus(), eOk);
    EXPECT_EQ(failureCallCount(op::kOpen), 3);
    // The throwing open left nothing open: one reader each for first and third.
    first.close();
    third.close();
    ObjectPtr<Line> writer(id, OpenMode::kForWrite);
    EXPECT_EQ(writer.openStatus(), eOk);
}

TEST(Failures, ThrowingLockHoldsNothing)
{
    Database db;
    ScopedFailures f;
    f.throwOn(op::kDocLock, 1);
    EXPECT_THROW(DocLock lock(&db), InjectedFailure);
    // The mutex was never taken: another thread can take it at once.
    bool taken = false;
    std::thread other([&] {
        taken = db.documentMutex().try_lock();
        if (taken) db.documentMutex().unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST(Failures, AFailingRuleReplacesAThrowingOneAndClearEndsBoth)
{
    Database db;
    const ObjectId id = appendLine(db);
    ScopedFailures f;
    f.throwOn(op::kOpen);
    f.fail(op::kOpen);
    ObjectPtr<Line> a(id, OpenMode::kForRead);
    EXPECT_EQ(a.openStatus(), eFailed);
    clearFailures();
    ObjectPtr<Line> b(id, OpenMode::kForRead);
    EXPECT_EQ(b.openStatus(), eOk);
}

TEST(Failures, BlockTableAddRuleLeavesTheRecordWithTheCaller)
{
    Database db;
    ScopedFailures f;
    ObjectPtr<BlockTable> table(db.blockTableId(), OpenMode::kForWrite);
    auto rec = std::make_unique<BlockTableRecord>();
    ASSERT_EQ(rec->setName(L"B"), eOk);
    ObjectId id;

    f.fail(op::kAddBlock, 1);
    EXPECT_EQ(table->add(rec.get(), id), eFailed);
    EXPECT_TRUE(id.isNull());
    EXPECT_EQ(rec->database(), nullptr);
    EXPECT_FALSE(table->has(L"B"));

    f.throwOn(op::kAddBlock, 1);
    EXPECT_THROW(table->add(rec.get(), id), InjectedFailure);
    EXPECT_EQ(rec->database(), nullptr);
    EXPECT_FALSE(table->has(L"B"));

    // Without a rule the table takes it.
    clearFailures();
    ASSERT_EQ(table->add(rec.get(), id), eOk);
    BlockTableRecord* taken = rec.release();
    EXPECT_EQ(taken->objectId(), id);
    taken->close();
    EXPECT_TRUE(table->has(L"b"));
}

TEST(Failures, ActionRunsAtTheChosenCallOnlyAndTheCallGoesOn)
{
    Database db;
    const ObjectId id = appendLine(db);
    ScopedFailures f;
    int ran = 0;
    int callsSeen = -1;
    f.act(op::kOpen, 2, [&] {
        ++ran;
        // Outside the rules' lock: the host may be asked again from inside.
        callsSeen = failureCallCount(op::kOpen);
    });
    ObjectPtr<Line> first(id, OpenMode::kForRead);
    EXPECT_EQ(ran, 0);
    ObjectPtr<Line> second(id, OpenMode::kForRead);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(callsSeen, 2);
    EXPECT_EQ(second.openStatus(), eOk); // the call was not made to fail
    ObjectPtr<Line> third(id, OpenMode::kForRead);
    EXPECT_EQ(ran, 1);

    // A failing rule replaces the action.
    f.fail(op::kOpen, 1);
    ObjectPtr<Line> fourth(id, OpenMode::kForRead);
    EXPECT_EQ(fourth.openStatus(), eFailed);
    EXPECT_EQ(ran, 1);
}

TEST(Failures, ActionMayCallTheHostAgain)
{
    Database db;
    const ObjectId id = appendLine(db);
    ScopedFailures f;
    bool inner = false;
    f.act(op::kOpen, 1, [&] {
        ObjectPtr<Line> again(id, OpenMode::kForRead);
        inner = static_cast<bool>(again);
    });
    ObjectPtr<Line> line(id, OpenMode::kForRead);
    EXPECT_TRUE(line);
    EXPECT_TRUE(inner);
}

TEST(Failures, DictionarySetAtRuleLeavesTheObjectWithTheCaller)
{
    Database db;
    ScopedFailures f;
    Dictionary* dict = nullptr;
    ASSERT_EQ(db.getGroupDictionary(dict, OpenMode::kForWrite), eOk);
    const std::size_t before = dict->entries().size();
    auto group = std::make_unique<Group>();
    ObjectId id;
    f.fail(op::kDictionarySetAt, 1);
    EXPECT_EQ(dict->setAt(L"G", group.get(), id), eFailed);
    EXPECT_TRUE(id.isNull());
    EXPECT_EQ(group->database(), nullptr);
    EXPECT_EQ(dict->entries().size(), before);
    // The next call is not chosen.
    ASSERT_EQ(dict->setAt(L"G", group.get(), id), eOk);
    group.release()->close();
    EXPECT_TRUE(dict->has(L"G"));
    dict->close();
}

// Calls are counted with and without a rule, from the rule's setting or the
// clearing on, for the host's own operations (however their name is passed)
// and for names of a test's own alike; the nth call alone fails.
TEST(Failures, CallsAreCountedFromTheRuleOrTheClearingOn)
{
    const std::string copiedName(op::kTransform); // the same name in other memory
    const std::vector<std::string_view> names = {op::kTransform, copiedName, "aTestsOwnOperation"};
    for (std::string_view name : names) {
        SCOPED_TRACE(std::string(name));
        ScopedFailures failures;
        EXPECT_EQ(failureCallCount(name), 0);
        EXPECT_FALSE(shouldFail(name));
        EXPECT_FALSE(shouldFail(name));
        EXPECT_EQ(failureCallCount(name), 2);
        failures.fail(name, 3);
        EXPECT_EQ(failureCallCount(name), 0);
        EXPECT_FALSE(shouldFail(name));
        EXPECT_FALSE(shouldFail(name));
        EXPECT_TRUE(shouldFail(name));
        EXPECT_FALSE(shouldFail(name));
        EXPECT_EQ(failureCallCount(name), 4);
        EXPECT_EQ(failureCallCount(op::kErase), 0); // another operation counts apart
        clearFailures();
        EXPECT_EQ(failureCallCount(name), 0);
        EXPECT_FALSE(shouldFail(name));
        EXPECT_EQ(failureCallCount(name), 1);
        failures.fail(name);
        EXPECT_TRUE(shouldFail(name));
        EXPECT_TRUE(shouldFail(name));
    }
}
