/*
 * Tests how a run picks the layer its output goes on, and how that layer is found, created and
 * made usable. The tests set the mode and the favourite name in the global settings, call
 * chooseOutputLayer on a fresh CDivData and then read the chosen layer's flags from the database.
 * Lower down, findOrCreateLayer, createLayer and makeLayerUsable are called directly, with one
 * host step refused at a time. The run object matters beyond the call: a lock lifted for the
 * output comes back when that object is destroyed, so the flags are checked while it is alive.
 */
#include "pipeline/OutputLayer.h"

#include "pipeline/DivData.h"
#include "pipeline/LayerLocks.h"

#include "PipelineTestSupport.h"

#include "services/SettingsData.h"

#include "host/Names.h"

#include <optional>

using namespace host;

namespace {

// The positional initialisers below give the flags in this order: off, frozen, locked, hidden. The
// default, all four false, is the state in which a layer can take output.
struct LayerState {
    bool off = false, frozen = false, locked = false, hidden = false;
    bool operator==(const LayerState&) const = default;
};

constexpr LayerState kUsable{};
constexpr LayerState kUnusable{true, true, true, true};

class OutputLayerTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        m_CurrentSettings = std::make_unique<CSettingsData>();
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForRead);
        zero = table->recordIds().front();
    }
    void TearDown() override
    {
        m_CurrentSettings.reset();
        PipelineTest::TearDown();
    }

    ObjectId addLayer(const std::wstring& name, LayerState state = {})
    {
        ObjectPtr<LayerTable> table(db.layerTableId(), OpenMode::kForWrite);
        auto* rec = new LayerTableRecord();
        rec->setName(name);
        rec->setIsOff(state.off);
        rec->setIsFrozen(state.frozen);
        rec->setIsLocked(state.locked);
        rec->setIsHidden(state.hidden);
        ObjectId id;
        EXPECT_EQ(table->add(rec, id), eOk);
        rec->close();
        return id;
    }
    LayerState stateOf(ObjectId id) const
    {
        const auto* rec = LayerTableRecord::cast(db.objectAt(id));
        return {rec->isOff(), rec->isFrozen(), rec->isLocked(), rec->isHidden()};
    }
    std::wstring nameOf(ObjectId id) const { return LayerTableRecord::cast(db.objectAt(id))->getName(); }
    // listLayers works on the current working database, so in a test that switches to another
    // drawing this lists that drawing's layers and not those of db.
    LayerList layers() const
    {
        LayerList list;
        listLayers(list);
        return list;
    }
    // The layers whose name equals name exactly.
    int layersNamed(const std::wstring& name) const
    {
        int n = 0;
        // This comparison heeds letter case, while the lookup under test does not, so the count is
        // of exact names only.
        for (const auto& [layerName, id] : layers()) n += layerName == name ? 1 : 0;
        return n;
    }

    ObjectId zero;
};

} // namespace

TEST_F(OutputLayerTest, CurrentLayerModeMakesAFrozenOffCurrentLayerUsable)
{
    const ObjectId current = addLayer(L"Current", kUnusable);
    ASSERT_EQ(db.setClayer(current), eOk);
    m_CurrentSettings->m_layer_mode = 0;
    const std::size_t before = layers().size();

    CDivData data;
    chooseOutputLayer(data);

    EXPECT_EQ(data.m_OutputLayerId, current);
    // Has to be read before data goes out of scope, since the lock of this layer returns with the
    // end of the run.
    EXPECT_EQ(stateOf(current), kUsable);
    EXPECT_EQ(layers().size(), before);
    EXPECT_TRUE(isClosed(current));
    EXPECT_TRUE(isClosed(db.layerTableId()));
    EXPECT_TRUE(warnings().empty());
}

TEST_F(OutputLayerTest, FavouriteNameDifferingOnlyInLetterCaseTakesThatLayer)
{
    // Cyrillic too: the host compares names without regard to case in every script it knows.
    struct Case {
        std::wstring existing, favourite;
    };
    for (const Case& c : {Case{L"Boundaries", L"bOUNDARIES"}, Case{L"Контуры", L"КОНТУРЫ"}}) {
        SCOPED_TRACE(host::toUtf8(c.favourite));
        const ObjectId layer = addLayer(c.existing, LayerState{true, true, false, true});
        m_CurrentSettings->m_layer_mode = 1;
        m_CurrentSettings->m_favorite_layer_name = c.favourite;
        const std::size_t before = layers().size();

        CDivData data;
        chooseOutputLayer(data);

        EXPECT_EQ(data.m_OutputLayerId, layer);
        EXPECT_EQ(stateOf(layer), kUsable);
        EXPECT_EQ(layers().size(), before);
    }
}

TEST_F(OutputLayerTest, MissingFavouriteLayerIsCreatedOnceAndFoundByTheNextRun)
{
    m_CurrentSettings->m_layer_mode = 1;
    m_CurrentSettings->m_favorite_layer_name = L"Found Areas";
    ObjectId first;
    {
        // The block ends the first run before the second begins, so the second has to find the
        // layer in the table by its name.
        CDivData data;
        chooseOutputLayer(data);
        first = data.m_OutputLayerId;
    }
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(nameOf(first), L"Found Areas");
    EXPECT_EQ(stateOf(first), kUsable);
    EXPECT_EQ(layersNamed(L"Found Areas"), 1);
    EXPECT_TRUE(isClosed(first));

    CDivData data;
    chooseOutputLayer(data);
    EXPECT_EQ(data.m_OutputLayerId, first);
    EXPECT_EQ(layersNamed(L"Found Areas"), 1);
}

TEST_F(OutputLayerTest, OtherModesAndUnusableFavouritesFallBackToTheProductLayer)
{
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::wstring favourite;
        bool refuseNewLayer; // the table refuses the first new layer
    };
    const Case cases[] = {
        {"unknown mode", 7, L"Unused", false},
        {"empty favourite name", 1, L"", false},
        {"favourite refused by the table", 1, L"Refused", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a drawing of its own, so the product layer has to be created every time.
        // fresh is declared before f and data and so outlives them, and db is the working database
        // again before fresh is destroyed.
        host::Database fresh;
        host::setWorkingDatabase(&fresh);
        win::clearDebugOutput();
        m_CurrentSettings->m_layer_mode = c.mode;
        m_CurrentSettings->m_favorite_layer_name = c.favourite;
        ScopedFailures f;
        // Only the first add is refused. The product layer is the second add and goes through.
        if (c.refuseNewLayer) f.fail(op::kAddLayer, 1);
        {
            CDivData data;
            chooseOutputLayer(data);
            ASSERT_FALSE(data.m_OutputLayerId.isNull());
            EXPECT_EQ(LayerTableRecord::cast(fresh.objectAt(data.m_OutputLayerId))->getName(), L"Kestrava");
            EXPECT_EQ(layersNamed(L"Kestrava"), 1);
            EXPECT_EQ(layersNamed(c.favourite), 0);
        }
        // The debug line has to appear exactly when the refusal was armed: the other two cases
        // reach the product layer without a failed add.
        EXPECT_EQ(win::debugOutput().find(L"\npNewLayer error: 1") != std::wstring::npos, c.refuseNewLayer);
        host::setWorkingDatabase(&db);
    }
}

TEST_F(OutputLayerTest, WithoutASettingsRecordTheDefaultsChooseTheProductLayer)
{
    m_CurrentSettings.reset();
    CDivData data;
    chooseOutputLayer(data);
    ASSERT_FALSE(data.m_OutputLayerId.isNull());
    EXPECT_EQ(nameOf(data.m_OutputLayerId), L"Kestrava");
}

TEST_F(OutputLayerTest, FindOrCreateLayerTakesTheFirstMatchInTableOrder)
{
    // Alpha is frozen, so one call shows both the match in another letter case and the thawing of
    // the layer found.
    const ObjectId a = addLayer(L"Alpha", LayerState{false, true, false, false});
    addLayer(L"Beta");
    ObjectId id;
    EXPECT_EQ(findOrCreateLayer(L"ALPHA", id), ResultOk);
    EXPECT_EQ(id, a);
    EXPECT_EQ(stateOf(a), kUsable);
    EXPECT_EQ(findOrCreateLayer(L"0", id), ResultOk);
    EXPECT_EQ(id, zero);
}

TEST_F(OutputLayerTest, CreateLayerAnswersTheFirstFailingStep)
{
    struct Case {
        const char* name;
        std::string_view operation; // failed on its first call from here
        std::wstring layerName;
        Status expected;
        std::wstring debugLine; // "" when none
    };
    // The first four rows follow the order of the steps: document lock, opening the table, making
    // it writable, adding the record. The last two need no armed failure, because the name itself
    // is refused. A refused lock, a taken name and an invalid name each keep a status of their
    // own; the other rows come out as eFailed.
    const Case cases[] = {
        {"lock refused", op::kDocLock, L"New", eLockViolation, L""},
        {"table does not open", op::kOpen, L"New", eFailed, L""},
        {"table not writable", op::kUpgradeOpen, L"New", eFailed, L"\nupgradeOpen error: 1"},
        {"record refused", op::kAddLayer, L"New", eFailed, L"\npNewLayer error: 1"},
        {"name taken", {}, L"0", eDuplicateRecordName, L"\npNewLayer error: 13"},
        {"empty name", {}, L"", eInvalidInput, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::clearDebugOutput();
        const std::size_t before = layers().size();
        const std::size_t objects = db.objectCount();
        // Armed only after the two counts are taken, because layers() opens the table as well and
        // would use up the failure meant for createLayer.
        ScopedFailures f;
        if (!c.operation.empty()) f.fail(c.operation, 1);
        ObjectId id = zero; // replaced by the null id on failure
        EXPECT_EQ(createLayer(c.layerName, id), c.expected);
        EXPECT_TRUE(id.isNull());
        EXPECT_EQ(layers().size(), before);
        // An unchanged object count shows that a refused record does not stay behind in the
        // database.
        EXPECT_EQ(db.objectCount(), objects);
        EXPECT_EQ(win::debugOutput(), c.debugLine);
        EXPECT_TRUE(isClosed(db.layerTableId()));
    }
    EXPECT_TRUE(warnings().empty());

    ObjectId id;
    EXPECT_EQ(createLayer(L"New", id), eOk);
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(nameOf(id), L"New");
    EXPECT_EQ(stateOf(id), kUsable);
    EXPECT_TRUE(isClosed(id));
}

TEST_F(OutputLayerTest, CreateLayerWithoutAWorkingDatabaseAnswersTheLockFailure)
{
    host::setWorkingDatabase(nullptr);
    ObjectId id;
    // The same status as for a refused lock: without a working database the call gets no further
    // than locking.
    EXPECT_EQ(createLayer(L"New", id), eLockViolation);
    EXPECT_TRUE(id.isNull());
    host::setWorkingDatabase(&db);
}

TEST_F(OutputLayerTest, MakeLayerUsableLeavesALayerItCannotChangeSilently)
{
    struct Case {
        const char* name;
        std::string_view operation;
    };
    for (const Case& c : {Case{"lock refused", op::kDocLock}, Case{"open refused", op::kOpen},
                          Case{"not writable", op::kUpgradeOpen}}) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the layer name, which gives each case a layer of its own. The
        // range constructor widens it character by character, which is enough for plain ASCII.
        const ObjectId layer = addLayer(std::wstring(c.name, c.name + std::char_traits<char>::length(c.name)),
                                        kUnusable);
        ScopedFailures f;
        f.fail(c.operation, 1);
        // The answer is ResultOk even though no flag was changed, so a caller cannot tell from the
        // result whether the layer is usable.
        EXPECT_EQ(makeLayerUsable(layer), ResultOk);
        EXPECT_EQ(stateOf(layer), kUnusable);
        EXPECT_TRUE(isClosed(layer));
    }
    // Held open for write elsewhere: it does not open.
    const ObjectId held = addLayer(L"Held", kUnusable);
    {
        ObjectPtr<LayerTableRecord> holder(held, OpenMode::kForWrite);
        EXPECT_EQ(makeLayerUsable(held), ResultOk);
        EXPECT_EQ(stateOf(held), kUnusable);
    }
    // Not a layer, and the null id.
    const ObjectId line = appendLine(db.modelSpaceId());
    EXPECT_EQ(makeLayerUsable(line), ResultOk);
    EXPECT_TRUE(isClosed(line));
    EXPECT_EQ(makeLayerUsable(ObjectId()), ResultOk);
    // Nothing is shown: the run still has a layer for its output.
    EXPECT_TRUE(warnings().empty());

    // Each state is changed on its own.
    for (const LayerState s : {LayerState{true, false, false, false}, LayerState{false, true, false, false},
                               LayerState{false, false, true, false}, LayerState{false, false, false, true}}) {
        // The layer count grows with each pass, so each name is new to the table.
        const ObjectId layer = addLayer(L"State" + std::to_wstring(layers().size()), s);
        EXPECT_EQ(makeLayerUsable(layer), ResultOk);
        EXPECT_EQ(stateOf(layer), kUsable);
        EXPECT_TRUE(isClosed(layer));
    }
}

TEST_F(OutputLayerTest, ALockedOutputLayerIsLockedAgainWhenTheRunEnds)
{
    const ObjectId layer = addLayer(L"Kestrava", LayerState{true, false, true, false});
    {
        // chooseOutputLayer lifts the lock and the destruction of data at the end of this block
        // restores it, so the two stateOf checks have to stand on either side of the closing
        // brace.
        CDivData data;
        chooseOutputLayer(data);
        EXPECT_EQ(data.m_OutputLayerId, layer);
        EXPECT_EQ(stateOf(layer), kUsable);
    }
    // On stays on; the lock the run lifted comes back.
    EXPECT_EQ(stateOf(layer), (LayerState{false, false, true, false}));
}
