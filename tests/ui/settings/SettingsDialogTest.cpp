// The settings dialog driven as a user drives it: what it shows from the
// stored record, how each timer tick repairs and rebuilds, what APPLY and
// DEFAULT store (read back from the settings file) and how it ends.
#include "ui/SettingsDialog.h"

#include "kit/DialogKit.h"

#include "resources/ResourceIds.h"
#include "services/AppContext.h"
#include "services/MessageService.h"
#include "services/SettingsFile.h"

#include "win/Clock.h"
#include "win/ControlMessages.h"
#include "win/DebugOutput.h"
#include "win/Font.h"
#include "win/Gdi.h"
#include "win/GdiPlus.h"
#include "win/Brush.h"
#include "win/Messages.h"
#include "win/ModuleAttach.h"
#include "win/Paint.h"
#include "win/RecordingResponder.h"
#include "win/Responder.h"
#include "win/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace resources;
using namespace std::chrono_literals;

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A record unlike the defaults in every field the dialog shows.
void makeUnusual(CSettingsData& r)
{
    r.m_tol_mode = CSettingsData::TolModeCustom;
    r.m_custom_tol_value = 2.5;
    r.m_polyline_width = 0.75;
    r.m_color_mode = 2;
    r.m_layer_mode = 0;
    r.m_favorite_layer_name = L"Walls";
    r.m_favorite_color_value = 0x00FF00;
    r.m_spline_mode = 1;
    r.m_output_kind = CSettingsData::OutputSolidShape;
    r.m_generate_wipeout = 1;
    r.m_optimize_boundary = 0;
    r.m_combine_wipeout = 0;
}

class SettingsDialogTest : public testing::Test {
public:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kestrava_settings_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        appData = pattern;
        ::setenv("APPDATA", appData.c_str(), 1);
        ASSERT_TRUE(DllMain(nullptr, win::AttachReason::ProcessAttach, nullptr));
        win::setResponder(responder);
        win::clearDebugOutput();
        context = std::make_unique<CAppContext>();
        ASSERT_FALSE(context->settingsPaths().empty());
        clock = std::make_unique<win::ScopedManualClock>();
    }
    void TearDown() override
    {
        if (ui) {
            if (!finished.load()) ui->closeBox(dialog);
            EXPECT_TRUE(ui->finish());
            ui.reset();
        }
        clock.reset();
        context.reset();
        win::setResponder(nullptr);
        DllMain(nullptr, win::AttachReason::ProcessDetach, nullptr);
        m_ModuleInstance = nullptr;
        ::unsetenv("APPDATA");
        std::system(("rm -rf '" + appData + "'").c_str());
    }

    // Writes the record to the settings file and starts a new context, which reads it back.
    void storeInFile(const CSettingsData& record)
    {
        ASSERT_TRUE(saveSettings(*context, record));
        context.reset();
        context = std::make_unique<CAppContext>();
    }
    std::vector<std::uint8_t> fileBytes() const
    {
        std::ifstream in(narrow(context->settingsPaths().front()), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    CSettingsData fileRecord() const
    {
        CSettingsData record;
        float marker = 0;
        EXPECT_TRUE(decodeSettingsFile(fileBytes(), record, marker));
        return record;
    }

    // Opens the dialog on a UI thread; the strips load unless told otherwise.
    void open(bool withStrips = true)
    {
        ui = std::make_unique<winkit::UiThread>([this, withStrips] {
            const win::ModuleHandle module = m_ModuleInstance;
            if (!withStrips) m_ModuleInstance = nullptr;
            CSettingsDlg dialog;
            m_ModuleInstance = module;
            live = &dialog;
            result = dialog.doModal();
            live = nullptr;
            finished = true;
        });
        dialog = ui->waitForWindow(winkit::WindowMatch::byTemplate(IddSettings));
        ASSERT_NE(dialog, win::WindowHandle::None) << ui->dump();
    }
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(winkit::advance(clock->clock(), 50ms)) << ui->dump();
    }
    win::WindowHandle item(int id) { return ui->item(dialog, id); }
    std::wstring text(int id) { return ui->text(item(id)); }
    bool checked(int id) { return ui->checked(item(id)); }
    bool enabled(int id) { return ui->enabled(item(id)); }
    void setText(int id, const std::wstring& value)
    {
        const win::WindowHandle edit = item(id);
        ASSERT_TRUE(ui->run([&] { win::setWindowText(edit, value); }));
    }
    // Clicks and waits until the click has been handled.
    void click(int id)
    {
        ASSERT_TRUE(ui->click(item(id)));
        ASSERT_TRUE(ui->sync());
    }
    // Ends a dialog that may have no focus to take Esc (a disabled edit had it).
    void closeDialog()
    {
        ASSERT_TRUE(ui->closeBox(dialog));
        ASSERT_TRUE(ui->finish());
        ui.reset();
    }
    CSettingsData working()
    {
        CSettingsData copy;
        EXPECT_TRUE(ui->run([&] { CSettingsData::assign(copy, live.load()->working()); }));
        return copy;
    }
    // The edit's selection as (start, end).
    std::pair<int, int> selection(int id)
    {
        const win::WindowHandle edit = item(id);
        std::uint32_t start = 0, end = 0;
        EXPECT_TRUE(ui->run([&] {
            win::sendMessage(edit, win::EmGetSel, reinterpret_cast<win::WParam>(&start),
                             reinterpret_cast<win::LParam>(&end));
        }));
        return {int(start), int(end)};
    }
    std::size_t noticesShown() const
    {
        std::size_t n = 0;
        for (const auto& box : responder->messageBoxes())
            if (box.text == getText(CSettingsDlg::CustomToleranceNotice)) ++n;
        return n;
    }

    std::string appData;
    std::shared_ptr<win::RecordingResponder> responder = std::make_shared<win::RecordingResponder>();
    std::unique_ptr<CAppContext> context;
    std::unique_ptr<win::ScopedManualClock> clock;
    std::unique_ptr<winkit::UiThread> ui;
    win::WindowHandle dialog = win::WindowHandle::None;
    std::atomic<CSettingsDlg*> live{nullptr};
    std::atomic<bool> finished{false};
    std::atomic<win::LParam> result{-100};
};

TEST_F(SettingsDialogTest, ShowsTheTextsOfTheMessageTable)
{
    open();
    EXPECT_EQ(ui->text(dialog), L"Program Settings");
    const std::pair<int, int> texts[] = {
        {IdcApply, 1125},          {IdcDefault, 1130},         {IdcClose, 1135},          {IdcToleranceHeading, 1200},
        {IdcToleranceAuto, 1210},  {IdcToleranceCustom, 1211}, {IdcBoundaryHeading, 1212}, {IdcOutputSolid, 1213},
        {IdcOutputPolyline, 1214}, {IdcWidthCaption, 1215},    {IdcColorCaption, 1216},   {IdcColorFavorite, 1220},
        {IdcColorRandom, 1221},    {IdcColorCurrent, 1225},    {IdcColorHeading, 1230},   {IdcOptimizeBoundary, 1245},
        {IdcCombineWipeout, 1247}, {IdcLayerHeading, 1250},    {IdcLayerCurrent, 1251},   {IdcLayerFavorite, 1252},
        {IdcSplineHeading, 1255},  {IdcSplineStandard, 1257},  {IdcSplineAccelerated, 1259}, {IdcGenerateWipeout, 1265}};
    for (const auto& [id, message] : texts) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(getText(message).empty());
        EXPECT_EQ(text(id), getText(message));
    }
}

struct InitCase {
    const char* name;
    std::function<void(CSettingsData&)> change;
    std::vector<int> checkedIds;
    std::wstring tolerance, width, layer;
    bool layerEnabled;
    bool defaultEnabledAfterTick;
};

TEST_F(SettingsDialogTest, StartsFromTheStoredRecord)
{
    const std::vector<int> allBoxes = {IdcToleranceAuto,  IdcToleranceCustom, IdcOptimizeBoundary, IdcOutputSolid,
                                       IdcOutputPolyline, IdcGenerateWipeout, IdcCombineWipeout,   IdcSplineStandard,
                                       IdcSplineAccelerated, IdcColorCurrent, IdcColorRandom,      IdcColorFavorite,
                                       IdcLayerCurrent,   IdcLayerFavorite};
    const InitCase cases[] = {
        {"defaults", [](CSettingsData&) {},
         {IdcToleranceAuto, IdcOptimizeBoundary, IdcOutputPolyline, IdcCombineWipeout, IdcSplineStandard,
          IdcColorFavorite, IdcLayerFavorite},
         L"0.001", L"0.1", L"Kestrava", true, false},
        {"every field changed", makeUnusual,
         {IdcToleranceCustom, IdcOutputSolid, IdcGenerateWipeout, IdcSplineAccelerated, IdcColorRandom,
          IdcLayerCurrent},
         L"2.5", L"0.75", L"Walls", false, true},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsData record;
        c.change(record);
        storeInFile(record);
        finished = false;
        open();
        for (int id : allBoxes) {
            const bool expected = std::find(c.checkedIds.begin(), c.checkedIds.end(), id) != c.checkedIds.end();
            EXPECT_EQ(checked(id), expected) << id;
        }
        EXPECT_EQ(text(IdcToleranceValue), c.tolerance);
        EXPECT_EQ(text(IdcPolylineWidth), c.width);
        EXPECT_EQ(text(IdcLayerName), c.layer);
        EXPECT_EQ(enabled(IdcLayerName), c.layerEnabled);
        tick();
        EXPECT_FALSE(enabled(IdcApply)) << "the working record equals the stored one";
        EXPECT_EQ(enabled(IdcDefault), c.defaultEnabledAfterTick);
        EXPECT_TRUE(working().equalsCurrent());
        EXPECT_EQ(working().m_favorite_color_value, record.m_favorite_color_value);
        closeDialog();
    }
}

struct TypedCase {
    const char* name;
    int id;
    std::wstring typed;
    std::wstring shown;
    double value; // the working record's value after the tick
    bool repaired; // the edit took the focus with the caret at the end
};

TEST_F(SettingsDialogTest, EachTickFiltersAndClampsWhatWasTyped)
{
    // The stored record: custom tolerance 0.25, width 0.5.
    CSettingsData record;
    record.m_tol_mode = CSettingsData::TolModeCustom;
    record.m_custom_tol_value = 0.25;
    record.m_polyline_width = 0.5;
    storeInFile(record);
    const TypedCase cases[] = {
        {"tolerance kept", IdcToleranceValue, L"2.5", L"2.5", 2.5, false},
        {"tolerance above the bound", IdcToleranceValue, L"250000", L"100000", 100000, false},
        {"tolerance negative", IdcToleranceValue, L"-5", L"0", 0, false},
        {"tolerance empty", IdcToleranceValue, L"", L"", 0, true},
        {"a point alone", IdcToleranceValue, L".", L"0.", 0.25, true},
        {"letters", IdcToleranceValue, L"abc", L"0.25", 0.25, true},
        {"an open exponent", IdcToleranceValue, L"1e", L"0.25", 0.25, true},
        {"an open sign", IdcToleranceValue, L"1-", L"0.25", 0.25, true},
        {"not a number", IdcToleranceValue, L"nan", L"0.25", 0.25, true},
        {"infinite", IdcToleranceValue, L"inf", L"0.25", 0.25, true},
        {"beyond a double", IdcToleranceValue, L"1e400", L"0.25", 0.25, true},
        {"width kept", IdcPolylineWidth, L"12.5", L"12.5", 12.5, false},
        {"width without upper bound", IdcPolylineWidth, L"250000", L"250000", 250000, false},
        {"width negative", IdcPolylineWidth, L"-1", L"0", 0, false},
        {"width a point alone", IdcPolylineWidth, L".", L"0.", 0.5, true},
        {"width infinite", IdcPolylineWidth, L"inf", L"0.5", 0.5, true},
        {"width not a number", IdcPolylineWidth, L"-nan", L"0.5", 0.5, true},
        {"width letters", IdcPolylineWidth, L"wide", L"0.5", 0.5, true},
    };
    open();
    tick(); // the working record now holds the stored values
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the stored values in both edits.
        setText(IdcToleranceValue, L"0.25");
        setText(IdcPolylineWidth, L"0.5");
        tick();
        ASSERT_TRUE(ui->run([&] { win::setFocus(item(IdcClose)); }));
        setText(c.id, c.typed);
        tick();
        EXPECT_EQ(text(c.id), c.shown);
        const CSettingsData w = working();
        EXPECT_EQ(c.id == IdcToleranceValue ? w.m_custom_tol_value : w.m_polyline_width, c.value);
        if (c.repaired) {
            EXPECT_EQ(ui->focus(), item(c.id));
            const int end = int(c.shown.size());
            EXPECT_EQ(selection(c.id), std::make_pair(end, end));
        } else {
            EXPECT_EQ(ui->focus(), item(IdcClose));
        }
    }
}

TEST_F(SettingsDialogTest, LayerNameLosesTheInvalidCharactersWithinOneTick)
{
    open();
    ASSERT_TRUE(ui->click(item(IdcLayerName)));
    ASSERT_TRUE(ui->run([&] { win::sendMessage(item(IdcLayerName), win::EmSetSel, 0, -1); }));
    ASSERT_TRUE(ui->type(L"a:b?c"));
    tick();
    EXPECT_EQ(text(IdcLayerName), L"abc");
    EXPECT_EQ(selection(IdcLayerName), std::make_pair(3, 3));
    EXPECT_EQ(ui->focus(), item(IdcLayerName));
    EXPECT_EQ(working().m_favorite_layer_name, L"abc");

    // All twelve characters, and nothing else, are dropped.
    setText(IdcLayerName, L"x<>/\\\":;?*|='y z-1");
    tick();
    EXPECT_EQ(text(IdcLayerName), L"xy z-1");
    EXPECT_EQ(filterLayerName(L"<>/\\\":;?*|='"), L"");
    EXPECT_EQ(filterLayerName(L"Layer_1 (a)"), L"Layer_1 (a)");
}

TEST_F(SettingsDialogTest, ApplyStoresAnEmptyToleranceAsTheSmallest)
{
    open();
    tick();
    click(IdcToleranceCustom);
    setText(IdcToleranceValue, L"");
    tick();
    EXPECT_TRUE(enabled(IdcToleranceValue));
    EXPECT_TRUE(enabled(IdcApply));
    EXPECT_EQ(working().m_custom_tol_value, 0.0);
    click(IdcApply);
    EXPECT_EQ(text(IdcToleranceValue), L"0.0001");
    const CSettingsData stored = fileRecord();
    EXPECT_EQ(stored.m_tol_mode, CSettingsData::TolModeCustom);
    EXPECT_EQ(stored.m_custom_tol_value, 0.0001);
    EXPECT_EQ(m_CurrentSettings->m_custom_tol_value, 0.0001);
    tick();
    EXPECT_FALSE(enabled(IdcApply));
}

TEST_F(SettingsDialogTest, CustomToleranceOverAutomaticShowsTheNoticeOnce)
{
    open();
    tick();
    click(IdcToleranceCustom);
    tick();
    EXPECT_TRUE(enabled(IdcApply));
    ASSERT_EQ(noticesShown(), 1u);
    EXPECT_EQ(responder->messageBoxes().front().style & 0xF0u, 0x40u);
    tick(3);
    EXPECT_EQ(noticesShown(), 1u);
    click(IdcApply);
    tick();
    EXPECT_FALSE(enabled(IdcApply));
    // Stored custom now: a further change enables APPLY without the notice.
    setText(IdcPolylineWidth, L"3");
    tick();
    EXPECT_TRUE(enabled(IdcApply));
    EXPECT_EQ(noticesShown(), 1u);
    EXPECT_EQ(fileRecord().m_tol_mode, CSettingsData::TolModeCustom);
}

TEST_F(SettingsDialogTest, TicksGoOnUnderTheHeldNoticeWithoutASecond)
{
    responder->answerMessageBox(win::HoldOpen);
    open();
    tick();
    click(IdcToleranceCustom);
    tick();
    // The box is open; its loop keeps delivering the dialog's ticks.
    setText(IdcPolylineWidth, L"-1");
    tick(2);
    EXPECT_EQ(text(IdcPolylineWidth), L"0");
    ASSERT_TRUE(winkit::answerBox(win::IdOk));
    tick();
    EXPECT_EQ(noticesShown(), 1u);
}

TEST_F(SettingsDialogTest, OutputChoiceSwitchesTheDependentControls)
{
    open();
    tick();
    // Defaults: polyline, no wipeout: combine disabled.
    EXPECT_TRUE(enabled(IdcPolylineWidth));
    EXPECT_TRUE(enabled(IdcGenerateWipeout));
    EXPECT_FALSE(enabled(IdcCombineWipeout));
    click(IdcGenerateWipeout);
    tick();
    EXPECT_TRUE(enabled(IdcCombineWipeout));
    click(IdcOutputSolid);
    tick();
    EXPECT_FALSE(checked(IdcOutputPolyline));
    EXPECT_FALSE(enabled(IdcPolylineWidth));
    EXPECT_FALSE(enabled(IdcGenerateWipeout));
    EXPECT_FALSE(enabled(IdcCombineWipeout));
    EXPECT_EQ(working().m_output_kind, CSettingsData::OutputSolidShape);
    click(IdcOutputPolyline);
    tick();
    EXPECT_TRUE(enabled(IdcPolylineWidth));
    EXPECT_TRUE(enabled(IdcCombineWipeout));
    EXPECT_EQ(working().m_output_kind, CSettingsData::OutputPolyline);
    EXPECT_EQ(working().m_generate_wipeout, 1);
    // Colour and layer choices switch their controls too.
    click(IdcColorCurrent);
    click(IdcLayerCurrent);
    EXPECT_TRUE(checked(IdcLayerCurrent));
    EXPECT_TRUE(checked(IdcColorCurrent));
    tick();
    EXPECT_FALSE(enabled(IdcColorButton));
    EXPECT_FALSE(enabled(IdcLayerName));
    EXPECT_EQ(working().m_color_mode, 0);
    EXPECT_EQ(working().m_layer_mode, 0);
}

TEST_F(SettingsDialogTest, BothRadiosOfAGroupCheckedKeepTheFirstOfTheRule)
{
    struct Case {
        const char* name;
        int kept, dropped;
        std::function<int(const CSettingsData&)> field;
        int value;
    };
    const Case cases[] = {
        {"tolerance", IdcToleranceAuto, IdcToleranceCustom, [](const CSettingsData& w) { return w.m_tol_mode; }, 10},
        {"output", IdcOutputSolid, IdcOutputPolyline, [](const CSettingsData& w) { return w.m_output_kind; }, 11},
        // From the defaults' favourite colour; then with random still checked.
        {"random colour", IdcColorRandom, IdcColorFavorite,
         [](const CSettingsData& w) { return int(w.m_color_mode); }, 2},
        {"colour", IdcColorCurrent, IdcColorFavorite, [](const CSettingsData& w) { return int(w.m_color_mode); }, 0},
        {"layer", IdcLayerCurrent, IdcLayerFavorite, [](const CSettingsData& w) { return int(w.m_layer_mode); }, 0},
        {"spline", IdcSplineStandard, IdcSplineAccelerated, [](const CSettingsData& w) { return w.m_spline_mode; }, 0},
    };
    open();
    tick();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const win::WindowHandle kept = item(c.kept), dropped = item(c.dropped);
        ASSERT_TRUE(ui->run([&] {
            win::sendMessage(kept, win::BmSetCheck, win::BstChecked);
            win::sendMessage(dropped, win::BmSetCheck, win::BstChecked);
        }));
        tick();
        EXPECT_TRUE(checked(c.kept));
        EXPECT_FALSE(checked(c.dropped));
        EXPECT_EQ(c.field(working()), c.value);
    }
    // Automatic tolerance disabled its edit.
    EXPECT_FALSE(enabled(IdcToleranceValue));
}

TEST_F(SettingsDialogTest, StoredValuesTheDialogCannotShowKeepApplyEnabled)
{
    struct Case {
        const char* name;
        std::function<void(CSettingsData&)> change;
    };
    const Case cases[] = {
        {"custom tolerance below the smallest",
         [](CSettingsData& r) {
             r.m_tol_mode = CSettingsData::TolModeCustom;
             r.m_custom_tol_value = 0.00001;
         }},
        {"island detection on", [](CSettingsData& r) { r.m_island_detection = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As a configuration import leaves it: in memory, never through the file.
        CSettingsData::assign(*m_CurrentSettings, CSettingsData());
        c.change(*m_CurrentSettings);
        finished = false;
        open();
        tick();
        EXPECT_TRUE(enabled(IdcApply));
        const bool tiny = c.name[0] == 'c';
        EXPECT_EQ(text(IdcToleranceValue), tiny ? L"0.0001" : L"0.001");
        EXPECT_EQ(working().m_island_detection, 0);
        click(IdcApply);
        tick();
        EXPECT_FALSE(enabled(IdcApply));
        EXPECT_EQ(fileRecord().m_island_detection, 0);
        EXPECT_EQ(m_CurrentSettings->m_island_detection, 0);
        EXPECT_EQ(m_CurrentSettings->m_custom_tol_value, tiny ? 0.0001 : 0.001);
        EXPECT_EQ(noticesShown(), 0u);
        closeDialog();
    }
}

TEST_F(SettingsDialogTest, DefaultStoresAtOnceAndDisablesItself)
{
    CSettingsData record;
    makeUnusual(record);
    storeInFile(record);
    open();
    tick();
    EXPECT_TRUE(enabled(IdcDefault));
    click(IdcDefault);
    const CSettingsData defaults;
    EXPECT_TRUE(defaults.equalsCurrent());
    const CSettingsData stored = fileRecord();
    EXPECT_EQ(stored.m_tol_mode, defaults.m_tol_mode);
    EXPECT_EQ(stored.m_output_kind, defaults.m_output_kind);
    EXPECT_EQ(stored.m_favorite_layer_name, L"Kestrava");
    EXPECT_EQ(stored.m_polyline_width, 0.1);
    EXPECT_EQ(text(IdcToleranceValue), L"0.001");
    EXPECT_EQ(text(IdcPolylineWidth), L"0.1");
    EXPECT_EQ(text(IdcLayerName), L"Kestrava");
    EXPECT_TRUE(checked(IdcToleranceAuto));
    EXPECT_FALSE(checked(IdcToleranceCustom));
    EXPECT_TRUE(checked(IdcOutputPolyline));
    EXPECT_TRUE(checked(IdcColorFavorite));
    EXPECT_FALSE(checked(IdcColorRandom));
    EXPECT_TRUE(checked(IdcLayerFavorite));
    EXPECT_TRUE(checked(IdcSplineStandard));
    EXPECT_FALSE(checked(IdcGenerateWipeout));
    tick();
    EXPECT_FALSE(enabled(IdcDefault));
    EXPECT_FALSE(enabled(IdcApply));
    EXPECT_TRUE(enabled(IdcLayerName));
    EXPECT_TRUE(working().equalsCurrent());
}

TEST_F(SettingsDialogTest, EveryWayOutKeepsTheStoredSettings)
{
    struct Case {
        const char* name;
        std::function<bool(SettingsDialogTest&)> leave;
        std::vector<std::wstring> lines; // in order in the debugger output
    };
    const Case cases[] = {
        {"CLOSE", [](SettingsDialogTest& t) { return t.ui->click(t.item(IdcClose)); },
         {L"\nCloseBtn Click!", L"--OnClose---", L"\n--OnCancel-START--", L"\nWM_DESTROY"}},
        {"Esc", [](SettingsDialogTest& t) { return t.ui->escape(); }, {L"\n--OnCancel-START--", L"\nWM_DESTROY"}},
        {"close box", [](SettingsDialogTest& t) { return t.ui->closeBox(t.dialog); },
         {L"--OnClose---", L"\n--OnCancel-START--", L"\nWM_DESTROY"}},
    };
    CSettingsData record;
    makeUnusual(record);
    storeInFile(record);
    const std::vector<std::uint8_t> before = fileBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::clearDebugOutput();
        finished = false;
        result = -100;
        open();
        tick();
        click(IdcToleranceAuto);
        setText(IdcPolylineWidth, L"9");
        tick();
        EXPECT_TRUE(enabled(IdcApply));
        ASSERT_TRUE(c.leave(*this));
        ASSERT_TRUE(ui->finish());
        ui.reset();
        EXPECT_EQ(result.load(), 2);
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(m_CurrentSettings->m_polyline_width, 0.75);
        const std::wstring output = win::debugOutput();
        std::size_t at = 0;
        for (const std::wstring& line : c.lines) {
            const std::size_t found = output.find(line, at);
            ASSERT_NE(found, std::wstring::npos) << narrow(line);
            at = found + line.size();
        }
    }
}

TEST_F(SettingsDialogTest, UnknownStoredCodesLeaveTheirGroupsUnchecked)
{
    m_CurrentSettings->m_tol_mode = 5;
    m_CurrentSettings->m_color_mode = 7;
    m_CurrentSettings->m_layer_mode = 9;
    m_CurrentSettings->m_output_kind = 4;
    m_CurrentSettings->m_spline_mode = 3;
    open();
    for (int id : {IdcToleranceAuto, IdcToleranceCustom, IdcOutputSolid, IdcOutputPolyline, IdcColorCurrent,
                   IdcColorRandom, IdcColorFavorite, IdcLayerCurrent, IdcLayerFavorite, IdcSplineStandard,
                   IdcSplineAccelerated})
        EXPECT_FALSE(checked(id)) << id;
    tick();
    const CSettingsData w = working();
    EXPECT_EQ(w.m_tol_mode, 0);
    EXPECT_EQ(w.m_color_mode, 0);
    EXPECT_EQ(w.m_layer_mode, 0);
    EXPECT_EQ(w.m_output_kind, CSettingsData::OutputPolyline);
    EXPECT_EQ(w.m_spline_mode, 0);
    EXPECT_TRUE(enabled(IdcApply));
}

TEST_F(SettingsDialogTest, BackgroundIsTwoToneAtTheButtonColumnEdge)
{
    open();
    tick();
    int split = 0;
    win::Rect client{};
    ASSERT_TRUE(ui->run([&] {
        split = live.load()->splitPosition();
        client = win::getClientRect(dialog).value_or(win::Rect{});
    }));
    const win::Rect edge = ui->rect(item(IdcButtonColumnEdge));
    const win::Rect window = ui->rect(dialog);
    EXPECT_GT(split, client.width() / 2);
    EXPECT_LT(split, client.right);
    (void)edge;
    (void)window;
    ASSERT_TRUE(ui->run([&] {
        win::redrawWindow(dialog, nullptr, win::RdwInvalidate | win::RdwErase | win::RdwUpdateNow | win::RdwAllChildren);
    }));
    const int y = client.bottom - 2;
    EXPECT_EQ(winkit::pixel(dialog, 2, y), 0xDCE7E7u);
    EXPECT_EQ(winkit::pixel(dialog, split - 3, y), 0xDCE7E7u);
    EXPECT_EQ(winkit::pixel(dialog, split + 1, y), 0xD2DDDDu);
    EXPECT_EQ(winkit::pixel(dialog, client.right - 2, y), 0xD2DDDDu);
    EXPECT_FALSE(winkit::screenshot(dialog, testing::TempDir() + "settings_dialog.png").empty());
}

TEST_F(SettingsDialogTest, MissingStripsLeaveButtonsWithoutImages)
{
    open(false);
    tick();
    EXPECT_EQ(text(IdcApply), getText(1125));
    EXPECT_FALSE(winkit::screenshot(dialog).empty());
    ASSERT_TRUE(ui->click(item(IdcClose)));
    ASSERT_TRUE(ui->finish());
    EXPECT_EQ(result.load(), 2);
}

TEST_F(SettingsDialogTest, FontsAreMadeFromTheDialogsFont)
{
    open();
    const auto fontOf = [&](win::WindowHandle window) {
        win::LogFont font;
        EXPECT_TRUE(ui->run([&] {
            const auto handle =
                static_cast<win::FontHandle>(static_cast<std::uintptr_t>(win::sendMessage(window, win::WmGetFont)));
            font = win::fontDescription(handle).value_or(win::LogFont{});
        }));
        return font;
    };
    const win::LogFont base = fontOf(dialog);
    // Heading and button: bold by 700 more; the edits also 5 pixels larger in magnitude.
    for (int id : {IdcToleranceHeading, IdcColorHeading, IdcApply, IdcClose}) {
        SCOPED_TRACE(id);
        const win::LogFont f = fontOf(item(id));
        EXPECT_EQ(f.weight, base.weight + 700);
        EXPECT_EQ(f.height, base.height);
    }
    const int larger = base.height < 1 ? base.height - 5 : base.height + 5;
    for (int id : {IdcToleranceValue, IdcPolylineWidth, IdcLayerName}) {
        SCOPED_TRACE(id);
        const win::LogFont f = fontOf(item(id));
        EXPECT_EQ(f.weight, base.weight + 700);
        EXPECT_EQ(f.height, larger);
    }
    // The captions keep the dialog's font.
    EXPECT_EQ(fontOf(item(IdcWidthCaption)).weight, base.weight);
}

TEST_F(SettingsDialogTest, LeavesNoFontBitmapOrBrushBehind)
{
    for (const bool withStrips : {true, false}) {
        SCOPED_TRACE(withStrips ? "with strips" : "without strips");
        const std::size_t fonts = win::liveFontCount(), bitmaps = win::liveBitmapCount(),
                          brushes = win::liveBrushCount(), pictures = win::gdiplus::liveBitmapCount();
        finished = false;
        open(withStrips);
        tick();
        ASSERT_TRUE(ui->run([&] {
            win::redrawWindow(dialog, nullptr, win::RdwInvalidate | win::RdwErase | win::RdwUpdateNow | win::RdwAllChildren);
        }));
        closeDialog();
        EXPECT_EQ(win::liveFontCount(), fonts);
        EXPECT_EQ(win::liveBitmapCount(), bitmaps);
        EXPECT_EQ(win::liveBrushCount(), brushes);
        EXPECT_EQ(win::gdiplus::liveBitmapCount(), pictures);
    }
}

TEST(DialogNumber, WholeFiniteNumbersOnly)
{
    const std::pair<const wchar_t*, std::optional<double>> cases[] = {
        {L"0.001", 0.001}, {L"+2", 2.0},        {L"-5", -5.0},         {L".5", 0.5},       {L"1.", 1.0},
        {L"1e3", 1000.0},  {L"2E-2", 0.02},     {L"", std::nullopt},   {L".", std::nullopt}, {L"+", std::nullopt},
        {L"1e", std::nullopt}, {L"1E+", std::nullopt}, {L"1+", std::nullopt}, {L"1-", std::nullopt},
        {L" 1", std::nullopt}, {L"1 ", std::nullopt}, {L"+-1", std::nullopt}, {L"nan", std::nullopt},
        {L"inf", std::nullopt}, {L"-infinity", std::nullopt}, {L"1e400", std::nullopt}, {L"1,5", std::nullopt},
        {L"\u0661", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseDialogNumber(text), expected) << narrow(text);
}

} // namespace
