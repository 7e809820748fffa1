/*
 * Tests listing layers, collecting the locked ones and setting their locks, first with nothing
 * failing and then with a chosen open or upgrade made to fail. The fixture fills a database with
 * live, locked and erased layers, and the tests compare the lists and queues returned, the
 * warnings shown and the locks left in the records. The main round trip collects the locked layers
 * into a queue, unlocks them and locks them again from that same queue. Failures are armed by
 * operation and call number, so the order in which the code opens the table and the records
 * matters to the expected values.
 */
#include "pipeline/LayerLocks.h"

#include "PipelineTestSupport.h"

#include <string_view>

using namespace host;

namespace {

using Texts = std::vector<std::wstring>;

class LayerLocksTest : public PipelineTest {
protected:
    ObjectId addLayer(const std::wstring& name, bool locked)
    {
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForWrite);
        auto* rec = new LayerTableRecord();
        rec->setName(name);
        rec->setIsLocked(locked);
        ObjectId id;
        EXPECT_EQ(table->add(rec, id), eOk);
        rec->close();
        return id;
    }
    // Reads the record straight from the database without opening it, so a check does not use up a
    // counted open.
    bool isLocked(ObjectId id) const { return LayerTableRecord::cast(db.objectAt(id))->isLocked(); }

    // Layers "0", A (locked), B, C (locked), and an erased locked D.
    void SetUp() override
    {
        PipelineTest::SetUp();
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForRead);
        zero = table->recordIds().front();
        // Closed here because addLayer opens the same table for write while this pointer is still
        // in scope.
        table.close();
        a = addLayer(L"A", true);
        b = addLayer(L"B", false);
        c = addLayer(L"C", true);
        d = addLayer(L"D", true);
        ObjectPtr<LayerTableRecord> rec(d, OpenMode::kForWrite);
        ASSERT_EQ(rec->erase(), eOk);
    }

    ObjectId zero, a, b, c, d;
};

} // namespace

TEST_F(LayerLocksTest, ListLayersReplacesTheListInTableOrder)
{
    // The stale entry shows that the list is replaced: had listLayers appended, five entries would
    // come back instead of four.
    LayerList list{{L"stale", ObjectId()}};
    listLayers(list);
    const LayerList expected{{L"0", zero}, {L"A", a}, {L"B", b}, {L"C", c}};
    EXPECT_EQ(list, expected);

    ObjectIdQueue ids{ObjectId()};
    collectLayerIds(ids);
    EXPECT_EQ(ids, (ObjectIdQueue{zero, a, b, c}));
    for (ObjectId id : {zero, a, b, c}) EXPECT_TRUE(isClosed(id));
    EXPECT_TRUE(isClosed(db.layerTableId()));
}

TEST_F(LayerLocksTest, ALayerThatDoesNotOpenIsLeftOutOfTheList)
{
    // Stays open for write until the test ends, so the open inside listLayers is refused and B
    // alone is missing.
    ObjectPtr<LayerTableRecord> held(b, OpenMode::kForWrite); // held by another
    LayerList list;
    listLayers(list);
    const LayerList expected{{L"0", zero}, {L"A", a}, {L"C", c}};
    EXPECT_EQ(list, expected);
}

TEST_F(LayerLocksTest, ListLayersLeavesTheListWhenTheTableDoesNotOpen)
{
    const LayerList before{{L"kept", a}};
    {
        ScopedFailures f;
        f.fail(op::kOpen, 1);
        LayerList list = before;
        listLayers(list);
        EXPECT_EQ(list, before);
        // Armed again because listLayers used up the first failure. The outcome differs here:
        // collectLayerIds empties its queue when the table does not open, while listLayers leaves
        // its list as it was.
        f.fail(op::kOpen, 1);
        ObjectIdQueue ids{a};
        collectLayerIds(ids);
        EXPECT_TRUE(ids.empty());
    }
    setWorkingDatabase(nullptr);
    LayerList list = before;
    listLayers(list);
    EXPECT_EQ(list, before);
    setWorkingDatabase(&db);
}

// Opens counted from the call: the table, each of the four live layers while
// listing, then each again to read its lock.
TEST_F(LayerLocksTest, CollectLockedLayers)
{
    struct Row {
        const char* name;
        int failOpen; // 0: none
        ObjectIdQueue expected;
        Texts texts;
    };
    // Open 1 is the table, 2 to 5 list 0, A, B and C, and 6 to 9 read their locks in the same
    // order. A is therefore open 3 while listing and open 7 for its lock. A failure while listing
    // is silent; one while reading a lock is reported, even for B, which is not locked.
    const Row rows[] = {
        {"nothing fails", 0, {a, c}, {}},
        {"A does not open to read its lock", 7, {c}, {L"PointerObject error #1238"}},
        {"C does not open to read its lock", 9, {a}, {L"PointerObject error #1238"}},
        {"B does not open to read its lock", 8, {a, c}, {L"PointerObject error #1238"}},
        {"A does not open while listing", 3, {c}, {}},
        {"the table does not open", 1, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        responder = std::make_shared<win::RecordingResponder>();
        win::setResponder(responder);
        // Starts with the erased D so that a leftover would show, also in the row where the table
        // does not open.
        ObjectIdQueue q{d};
        {
            ScopedFailures f;
            if (row.failOpen) f.fail(op::kOpen, row.failOpen);
            collectLockedLayers(q);
        }
        EXPECT_EQ(q, row.expected);
        EXPECT_EQ(warnings(), row.texts);
        for (ObjectId id : {zero, a, b, c}) EXPECT_TRUE(isClosed(id));
    }
}

TEST_F(LayerLocksTest, NoLockedLayerGivesAnEmptyQueue)
{
    for (ObjectId id : {a, c}) {
        ObjectPtr<LayerTableRecord> rec(id, OpenMode::kForWrite);
        rec->setIsLocked(false);
    }
    ObjectIdQueue q{a};
    collectLockedLayers(q);
    EXPECT_TRUE(q.empty());
    setLayersLocked(q, true);
    for (ObjectId id : {zero, a, b, c}) EXPECT_FALSE(isLocked(id));
}

TEST_F(LayerLocksTest, LayersAreUnlockedAndLockedAgain)
{
    ObjectIdQueue q;
    collectLockedLayers(q);
    ASSERT_EQ(q, (ObjectIdQueue{a, c}));
    setLayersLocked(q, false);
    for (ObjectId id : {zero, a, b, c}) EXPECT_FALSE(isLocked(id));
    setLayersLocked(q, true);
    EXPECT_TRUE(isLocked(a));
    EXPECT_TRUE(isLocked(c));
    EXPECT_FALSE(isLocked(b));
    EXPECT_FALSE(isLocked(zero));
    EXPECT_EQ(q.size(), 2u); // the queue is kept
    for (ObjectId id : {a, c}) EXPECT_TRUE(isClosed(id));
    EXPECT_TRUE(warnings().empty());
}

// Relocking A and C (both unlocked first); each row makes one step fail.
TEST_F(LayerLocksTest, RelockingGoesOnPastALayerThatFails)
{
    // nth counts from 1. In this table 0 makes every open fail, unlike failOpen in the test above,
    // where 0 arms nothing.
    struct Row {
        const char* name;
        std::string_view operation;
        int nth;
        bool aLocked, cLocked;
        Texts texts;
    };
    const Row rows[] = {
        {"A does not open", op::kOpen, 1, false, true, {L"PointerObject error #1338"}},
        {"C does not open", op::kOpen, 2, true, false, {L"PointerObject error #1338"}},
        {"A is not writable", op::kUpgradeOpen, 1, false, true, {}},
        {"nothing opens", op::kOpen, 0, false, false,
         {L"PointerObject error #1338", L"PointerObject error #1338"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        responder = std::make_shared<win::RecordingResponder>();
        win::setResponder(responder);
        // The null id between A and C is passed over without an open or a warning: C is still the
        // second open, and a row with one refused open shows one text.
        const ObjectIdQueue q{a, ObjectId(), c};
        setLayersLocked(q, false);
        {
            ScopedFailures f;
            f.fail(row.operation, row.nth);
            setLayersLocked(q, true);
        }
        EXPECT_EQ(isLocked(a), row.aLocked);
        EXPECT_EQ(isLocked(c), row.cLocked);
        EXPECT_EQ(warnings(), row.texts);
        for (ObjectId id : {a, c}) EXPECT_TRUE(isClosed(id));
    }
}

TEST_F(LayerLocksTest, AnIdThatIsNoLayerIsReported)
{
    // The first two ids do not open as layers and cost one warning each; the loop still goes on to
    // unlock A behind them.
    const ObjectIdQueue q{ObjectId(&db, 999999), db.modelSpaceId(), a};
    setLayersLocked(q, false);
    EXPECT_FALSE(isLocked(a));
    EXPECT_EQ(warnings(), (Texts{L"PointerObject error #1338", L"PointerObject error #1338"}));
    EXPECT_TRUE(isClosed(db.modelSpaceId()));
}
