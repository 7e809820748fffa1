#include "services/ConfigFile.h"

#include "ServicesTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <locale>

namespace {

// The export of the default record, line by line as the file format fixes it.
const char* const DefaultExportLines[] = {
    "[tolerance_settings]",
    "m_automatic_tol = 1",
    "m_custom_tol = 0",
    "m_custom_tol_value = 0.001",
    "",
    "[boundary_settings]",
    "m_optimize_boundary = 1",
    "m_genatate_solid_shape = 0",
    "m_genetate_polyline = 1",
    "m_polyline_width = 0.1",
    "m_generate_wipeout = 0",
    "m_combine_wipeout = 1",
    "",
    "[spline_processing]",
    "m_standard_mode = 1",
    "m_accelerated_mode = 0",
    "",
    "[color_settings]",
    "m_current_color = 0",
    "m_random_color = 0",
    "m_favorite_color = 1",
    "m_favorite_color_value = 255",
    "",
    "[layer_settings]",
    "m_current_layer = 0",
    "m_favorite_layer = 1",
    "m_favorite_layer_name = Kestrava",
};

// Joins the lines above into the exact bytes of a default export. The separators are carriage
// return and line feed, also on platforms whose own line end is shorter.
std::string defaultExportBytes()
{
    std::string text;
    for (std::size_t i = 0; i < std::size(DefaultExportLines); ++i) {
        // The break goes in front of a line, not after it, so 27 lines have 26 breaks and the text
        // does not end with one.
        if (i > 0) text += "\r\n";
        text += DefaultExportLines[i];
    }
    return text;
}

std::string asString(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Compares the thirteen settings and leaves out m_wrong_version, which an import does not touch.
// The doubles are compared exactly, so a value that lost digits on the way counts as different. A
// new setting has to be added here too, or the import tests will not notice it.
bool storedFieldsEqual(const CSettingsData& a, const CSettingsData& b)
{
    return a.m_custom_tol_value == b.m_custom_tol_value && a.m_polyline_width == b.m_polyline_width &&
           a.m_color_mode == b.m_color_mode && a.m_layer_mode == b.m_layer_mode &&
           a.m_favorite_color_value == b.m_favorite_color_value && a.m_tol_mode == b.m_tol_mode &&
           a.m_island_detection == b.m_island_detection && a.m_combine_wipeout == b.m_combine_wipeout &&
           a.m_optimize_boundary == b.m_optimize_boundary && a.m_output_kind == b.m_output_kind &&
           a.m_favorite_layer_name == b.m_favorite_layer_name && a.m_spline_mode == b.m_spline_mode &&
           a.m_generate_wipeout == b.m_generate_wipeout;
}

struct FormatCase {
    double value;
    const wchar_t* text;
};

class FormatDouble : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDouble, ShortestFormWithNineDecimals) { EXPECT_EQ(formatDouble(GetParam().value), GetParam().text); }

// The number is written with ten decimals, the tenth is cut off, and trailing zeros go along with
// a bare point. 0.00012345678912 first becomes 0.0001234568 and then 0.000123456. The cut does not
// round again: 0.12345678951 becomes 0.1234567895 and then 0.123456789. Anything that leaves just
// zeros is written as 0, and large values are written out without an exponent.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatDouble,
    testing::Values(FormatCase{0.001, L"0.001"}, FormatCase{0.1, L"0.1"}, FormatCase{1, L"1"}, FormatCase{0, L"0"},
                    FormatCase{100000, L"100000"}, FormatCase{-0.5, L"-0.5"},
                    FormatCase{0.00012345678912, L"0.000123456"}, FormatCase{0.00000000001, L"0"},
                    FormatCase{0.0001, L"0.0001"}, FormatCase{2.5, L"2.5"}, FormatCase{1e-9, L"0.000000001"},
                    // Rounded at the tenth decimal (...8996 -> ...9000), then the tenth is cut.
                    FormatCase{0.12345678996, L"0.12345679"}, FormatCase{0.12345678951, L"0.123456789"}, FormatCase{1e20, L"100000000000000000000"},
                    FormatCase{std::numeric_limits<double>::quiet_NaN(), L"nan"},
                    FormatCase{std::numeric_limits<double>::infinity(), L"inf"},
                    FormatCase{-std::numeric_limits<double>::infinity(), L"-inf"}));

// Both character types get a comma facet, so the test catches formatting through narrow streams as
// well as through wide ones.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};
struct WideCommaDecimals : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
};

TEST(FormatDoubleLocale, APointWhateverTheGlobalLocale)
{
    // The locale objects take ownership of the facets created with new, so nothing here deletes
    // them. The former global locale is kept because the change affects the whole process.
    const std::locale previous =
        std::locale::global(std::locale(std::locale(std::locale::classic(), new CommaDecimals), new WideCommaDecimals));
    const std::wstring text = formatDouble(0.125);
    // Put back before the check, so that nothing after the formatting runs with commas.
    std::locale::global(previous);
    EXPECT_EQ(text, L"0.125");
}

using ConfigExport = ServicesTest;

TEST_F(ConfigExport, DefaultRecordGivesTheTwentySevenLines)
{
    CAppContext context;
    // The text comes from the record passed in, not from the current one, so a freshly made record
    // is enough here.
    const std::wstring text = buildConfigText(context, CSettingsData());
    EXPECT_EQ(win::toUtf8(text), defaultExportBytes());
}

TEST_F(ConfigExport, ThroughTheSaveDialogByteForByte)
{
    // Just the address of this variable matters: the host hands it out as its main window, and the
    // dialog request must carry the same address as its owner handle.
    int mainWindow = 0;
    host::editor().setMainWindow(&mainWindow);
    CAppContext context;
    const auto target = appData.path() / "exported";
    // The answer has to be queued before exportConfig runs, since the dialog is answered during
    // that call.
    responder->answerSaveFile(win::fromUtf8(target.string()));
    exportConfig(context);
    // The dialog adds the default extension to a name without one.
    EXPECT_EQ(asString(readBytes(appData.path() / "exported.ini")), defaultExportBytes());
    const auto requests = responder->saveFileRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, L"Exporting a config file");
    EXPECT_EQ(requests[0].defaultExtension, L"ini");
    EXPECT_EQ(requests[0].fileName, L"");
    // Hiding the read-only box is 4 and asking before overwriting is 2, together 6.
    EXPECT_EQ(requests[0].flags, 6u);
    EXPECT_EQ(requests[0].owner, static_cast<win::WindowHandle>(reinterpret_cast<std::uintptr_t>(&mainWindow)));
    EXPECT_EQ(requests[0].filters, (std::vector<win::FileFilter>{{L"Config INI Files (*.ini)", L"*.ini"},
                                                                {L"All files (*.*)", L"*.*"}}));
}

TEST_F(ConfigExport, RussianDialogAndOverwrite)
{
    host::setProductLocaleId(1049);
    CAppContext context;
    const auto target = appData.path() / "conf.ini";
    // The old content is longer than an export. If the file were not truncated on opening, the
    // rest of these bytes would follow the new text and the comparison would fail.
    writeBytes(target, std::string(2000, 'q'));
    responder->answerSaveFile(win::fromUtf8(target.string()));
    exportConfig(context);
    // Section and key names are the same in both languages.
    EXPECT_EQ(asString(readBytes(target)), defaultExportBytes());
    const auto requests = responder->saveFileRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, L"Экспорт файла конфигурации");
    EXPECT_EQ(requests[0].filters, (std::vector<win::FileFilter>{{L"Файлы конфигурации (*.ini)", L"*.ini"},
                                                                {L"Все Файлы (*.*)", L"*.*"}}));
}

TEST_F(ConfigExport, CancelledOrUnwritableWritesNothing)
{
    // Two ways to end without a file: the user cancels the dialog, or the chosen folder does not
    // exist. Neither shows a warning box.
    CAppContext context;
    responder->answerSaveFile(std::nullopt);
    exportConfig(context);
    responder->answerSaveFile(win::fromUtf8((appData.path() / "no" / "such" / "dir.ini").string()));
    exportConfig(context);
    // The context itself makes the Kestrava folder for its settings, so that one entry does not
    // count.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(appData.path()))
        if (e.path().filename() != "Kestrava") ++entries;
    EXPECT_EQ(entries, 0u);
    EXPECT_TRUE(responder->messageBoxes().empty());
}

// A mode without a key of its own writes none of its group's keys, while the plain values are
// still written; the spline section is left with just its heading. Switches are reduced to 0 or 1
// on the way out: 5 is written as 1 and -1 as 0.
TEST_F(ConfigExport, ModesWithUnnamedValuesLeaveTheirKeysOut)
{
    CAppContext context;
    CSettingsData r;
    r.m_tol_mode = 3;
    r.m_output_kind = 5;
    r.m_spline_mode = 7;
    r.m_color_mode = 9;
    r.m_layer_mode = 4;
    r.m_optimize_boundary = 5;
    r.m_generate_wipeout = -1;
    r.m_combine_wipeout = 0;
    r.m_custom_tol_value = 0.0025;
    // The largest 32-bit value shows that the colour is written unsigned; as a signed number it
    // would appear as -1.
    r.m_favorite_color_value = 4294967295u;
    r.m_favorite_layer_name = L"Контуры";
    const std::string expected = "[tolerance_settings]\r\n"
                                 "m_custom_tol_value = 0.0025\r\n"
                                 "\r\n"
                                 "[boundary_settings]\r\n"
                                 "m_optimize_boundary = 1\r\n"
                                 "m_polyline_width = 0.1\r\n"
                                 "m_generate_wipeout = 0\r\n"
                                 "m_combine_wipeout = 0\r\n"
                                 "\r\n"
                                 "[spline_processing]\r\n"
                                 "\r\n"
                                 "[color_settings]\r\n"
                                 "m_favorite_color_value = 4294967295\r\n"
                                 "\r\n"
                                 "[layer_settings]\r\n"
                                 "m_favorite_layer_name = \xD0\x9A\xD0\xBE\xD0\xBD\xD1\x82\xD1\x83\xD1\x80\xD1\x8B";
    EXPECT_EQ(win::toUtf8(buildConfigText(context, r)), expected);
}

// A record with the switches already 0 or 1 and every mode at a named value.
CSettingsData importBase()
{
    // Tolerance mode 1 and output kind 11 differ from the defaults 10 and 2, so a row that selects
    // automatic tolerance or polyline output makes a visible change.
    CSettingsData b;
    b.m_tol_mode = 1;
    b.m_output_kind = 11;
    b.m_custom_tol_value = 0.02;
    return b;
}

// One row of the import table: the file content, what it should change in the starting record and
// the debug text it should produce. A null change means that the record must come out as it went
// in. The debug text is compared as a whole, so an empty one means that nothing may be reported.
struct ImportCase {
    const char* name;
    std::string content;
    std::function<void(CSettingsData&)> change; // applied to importBase() to give the expected record
    std::wstring debug;
    // Needed where the expected result equals the value in importBase(): without a different
    // start, a row that imports nothing would pass as well.
    std::function<void(CSettingsData&)> before = nullptr; // applied to importBase() before the import and the change
};

// The test library finds this by the argument's type when it prints a parameter, and shows the
// row's name instead of the raw bytes of the structure.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class ConfigImport : public ServicesTest, public testing::WithParamInterface<ImportCase> {};

// Puts a known record in place, imports the row's file over it and compares the result with a copy
// of the same start to which the row's change was applied. Fields the file does not mention are
// thereby checked to have kept their values.
TEST_P(ConfigImport, TakesWhatTheFileSays)
{
    const auto& c = GetParam();
    CAppContext context;
    CSettingsData start = importBase();
    if (c.before) c.before(start);
    // The values are copied into the installed record, since that is the object importConfig
    // changes.
    CSettingsData::assign(*m_CurrentSettings, start);
    const auto file = appData.path() / "in.ini";
    writeBytes(file, c.content);
    // Making the context has already written debug text; without this the exact comparison at the
    // end would fail.
    win::clearDebugOutput();
    importConfig(context, win::fromUtf8(file.string()));
    // Copied after the row's preparation, so the expected record shares the start with the
    // imported one.
    CSettingsData expected(start);
    if (c.change) c.change(expected);
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, expected));
    // The comparison above says just that something differs. These repeat some of its fields one
    // by one, so that a failure shows the values.
    EXPECT_EQ(m_CurrentSettings->m_tol_mode, expected.m_tol_mode);
    EXPECT_EQ(m_CurrentSettings->m_output_kind, expected.m_output_kind);
    EXPECT_EQ(m_CurrentSettings->m_custom_tol_value, expected.m_custom_tol_value);
    EXPECT_EQ(m_CurrentSettings->m_polyline_width, expected.m_polyline_width);
    EXPECT_EQ(m_CurrentSettings->m_favorite_color_value, expected.m_favorite_color_value);
    EXPECT_EQ(m_CurrentSettings->m_favorite_layer_name, expected.m_favorite_layer_name);
    EXPECT_EQ(win::debugOutput(), c.debug);
}

// Section headings that end in a line break, so a row can put its first key straight after one.
const std::string T = "[tolerance_settings]\n";
const std::string B = "[boundary_settings]\n";
const std::string S = "[spline_processing]\n";
const std::string C = "[color_settings]\n";
const std::string L = "[layer_settings]\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, ConfigImport,
    testing::Values(
        ImportCase{"AutomaticTol", T + "m_automatic_tol = 1", [](CSettingsData& r) { r.m_tol_mode = 10; }, L""},
        ImportCase{"AutomaticZeroAlone", T + "m_automatic_tol = 0", nullptr, L""},
        ImportCase{"BothTolKeysGiveCustom", T + "m_automatic_tol = 1\nm_custom_tol = 1",
                   [](CSettingsData& r) { r.m_tol_mode = 1; }, L"", [](CSettingsData& r) { r.m_tol_mode = 10; }},
        ImportCase{"CustomTol", T + "m_custom_tol = 1", [](CSettingsData& r) { r.m_tol_mode = 1; }, L"",
                   [](CSettingsData& r) { r.m_tol_mode = 10; }},
        ImportCase{"CustomZeroAlone", T + "m_custom_tol = 0", nullptr, L"", [](CSettingsData& r) { r.m_tol_mode = 10; }},
        ImportCase{"CustomTolYes", T + "m_automatic_tol = 1\nm_custom_tol = yes",
                   [](CSettingsData& r) { r.m_tol_mode = 10; }, L"\nValue2 = <yes>"},
        ImportCase{"ToleranceValue", T + "m_custom_tol_value = 2.5e-3",
                   [](CSettingsData& r) { r.m_custom_tol_value = 0.0025; }, L""},
        ImportCase{"WholeNumberAsDecimal", T + "m_custom_tol_value = 7",
                   [](CSettingsData& r) { r.m_custom_tol_value = 7.0; }, L""},
        ImportCase{"PlusSigns", T + "m_automatic_tol = +1\nm_custom_tol_value = +0.5",
                   [](CSettingsData& r) { r.m_tol_mode = 10; r.m_custom_tol_value = 0.5; }, L""},
        ImportCase{"DecimalForAWholeNumber", T + "m_automatic_tol = 1.5", nullptr, L"\nValue1 = <1.5>"},
        ImportCase{"WholeNumberTooLarge", T + "m_automatic_tol = 4294967296", nullptr, L"\nValue1 = <4294967296>"},
        ImportCase{"Overflow", T + "m_custom_tol_value = 1e400", nullptr, L"\nValue3 = <1e400>"},
        ImportCase{"Infinite", T + "m_custom_tol_value = inf", nullptr, L"\nValue3 = <inf>"},
        ImportCase{"NotANumber", B + "m_polyline_width = nan", nullptr, L"\nValue9 = <nan>"},
        ImportCase{"NegativeOverflow", B + "m_polyline_width = -1e400", nullptr, L"\nValue9 = <-1e400>"},
        // A finite number too small for a double is still a number: it rounds to zero.
        ImportCase{"Underflow", B + "m_polyline_width = 1e-400", [](CSettingsData& r) { r.m_polyline_width = 0.0; },
                   L""},
        ImportCase{"NegativeUnderflow", T + "m_custom_tol_value = -2.5e-500",
                   [](CSettingsData& r) { r.m_custom_tol_value = 0.0; }, L""},
        ImportCase{"Subnormal", T + "m_custom_tol_value = 4.9406564584124654e-324",
                   [](CSettingsData& r) { r.m_custom_tol_value = std::numeric_limits<double>::denorm_min(); }, L""},
        ImportCase{"DefaultWord", T + "m_custom_tol_value = default", nullptr, L""},
        ImportCase{"DefaultInCapitals", T + "m_custom_tol_value = DEFAULT\nm_custom_tol = Default", nullptr, L""},
        ImportCase{"NamesInCapitals", "[TOLERANCE_SETTINGS]\nM_AUTOMATIC_TOL = 1",
                   [](CSettingsData& r) { r.m_tol_mode = 10; }, L""},
        ImportCase{"IslandDetection", B + "m_island_detection = 7", [](CSettingsData& r) { r.m_island_detection = 1; },
                   L""},
        ImportCase{"IslandDetectionOff", B + "m_island_detection = 0", [](CSettingsData& r) { r.m_island_detection = 0; },
                   L"", [](CSettingsData& r) { r.m_island_detection = 1; }},
        ImportCase{"SwitchTooLarge", B + "m_generate_wipeout = 2147483648", nullptr, L"\nValue10 = <2147483648>"},
        ImportCase{"OptimizeOff", B + "m_optimize_boundary = 0", [](CSettingsData& r) { r.m_optimize_boundary = 0; },
                   L""},
        ImportCase{"CombineNegative", B + "m_combine_wipeout = -4", [](CSettingsData& r) { r.m_combine_wipeout = 0; },
                   L""},
        ImportCase{"GenerateWipeout", B + "m_generate_wipeout = 3", [](CSettingsData& r) { r.m_generate_wipeout = 1; },
                   L""},
        ImportCase{"BothOutputKeysGivePolyline", B + "m_genatate_solid_shape = 1\nm_genetate_polyline = 1",
                   [](CSettingsData& r) { r.m_output_kind = 2; }, L""},
        ImportCase{"NegativeWidthTaken", B + "m_polyline_width = -0.5",
                   [](CSettingsData& r) { r.m_polyline_width = -0.5; }, L""},
        ImportCase{"DuplicateKeyLastWins", B + "m_polyline_width = 1\nm_polyline_width = 2",
                   [](CSettingsData& r) { r.m_polyline_width = 2.0; }, L""},
        ImportCase{"SolidShape", B + "m_genatate_solid_shape = 1", [](CSettingsData& r) { r.m_output_kind = 11; }, L"",
                   [](CSettingsData& r) { r.m_output_kind = 2; }},
        ImportCase{"PolylineZeroLeavesTheKind", B + "m_genetate_polyline = 0", nullptr, L""},
        ImportCase{"Polyline", B + "m_genetate_polyline = 1", [](CSettingsData& r) { r.m_output_kind = 2; }, L""},
        ImportCase{"StandardMode", S + "m_standard_mode = 1", [](CSettingsData& r) { r.m_spline_mode = 0; }, L"",
                   [](CSettingsData& r) { r.m_spline_mode = 1; }},
        ImportCase{"CurrentColor", C + "m_current_color = 1", [](CSettingsData& r) { r.m_color_mode = 0; }, L""},
        ImportCase{"FavoriteColor", C + "m_favorite_color = 1", [](CSettingsData& r) { r.m_color_mode = 1; }, L"",
                   [](CSettingsData& r) { r.m_color_mode = 2; }},
        ImportCase{"FavoriteLayer", L + "m_favorite_layer = 1", [](CSettingsData& r) { r.m_layer_mode = 1; }, L"",
                   [](CSettingsData& r) { r.m_layer_mode = 0; }},
        ImportCase{"Accelerated", S + "m_accelerated_mode = 1", [](CSettingsData& r) { r.m_spline_mode = 1; }, L""},
        ImportCase{"RandomColorOnly", C + "m_random_color = 1", [](CSettingsData& r) { r.m_color_mode = 2; }, L""},
        ImportCase{"ColourValue", C + "m_favorite_color_value = 16711680",
                   [](CSettingsData& r) { r.m_favorite_color_value = 16711680; }, L""},
        ImportCase{"ColourValueLargest", C + "m_favorite_color_value = 4294967295",
                   [](CSettingsData& r) { r.m_favorite_color_value = 4294967295u; }, L""},
        ImportCase{"ColourValueTooLarge", C + "m_favorite_color_value = 4294967296", nullptr,
                   L"\nValue17 = <4294967296>"},
        ImportCase{"ColourValueNegativeWraps", C + "m_favorite_color_value = -1",
                   [](CSettingsData& r) { r.m_favorite_color_value = 4294967295u; }, L""},
        ImportCase{"ColourValueEmpty", C + "m_favorite_color_value =", nullptr, L"\nValue17 = <>"},
        ImportCase{"CurrentLayer", L + "m_current_layer = 1", [](CSettingsData& r) { r.m_layer_mode = 0; }, L""},
        ImportCase{"CyrillicLayerName", L + "m_favorite_layer_name = \xD0\x9A\xD0\xBE\xD0\xBD\xD1\x82\xD1\x83\xD1\x80\xD1\x8B",
                   [](CSettingsData& r) { r.m_favorite_layer_name = L"Контуры"; }, L""},
        // Bytes that are not UTF-8 (a name saved in a Windows code page) read as U+FFFD, as the
        // platform's own UTF-8 conversion reads them; the rest of the file still counts.
        ImportCase{"LayerNameNotUtf8", L + "m_favorite_layer_name = \xCA\xEE\xED\n" + C + "m_random_color = 1",
                   [](CSettingsData& r) { r.m_favorite_layer_name = L"\uFFFD\uFFFD\uFFFD"; r.m_color_mode = 2; }, L""},
        ImportCase{"EmptyLayerName", L + "m_favorite_layer_name =",
                   [](CSettingsData& r) { r.m_favorite_layer_name = L""; }, L""},
        // The host takes no layer name longer than 255 characters; the note quotes the start only.
        ImportCase{"LayerNameAtTheLimit", L + "m_favorite_layer_name = " + std::string(255, 'L'),
                   [](CSettingsData& r) { r.m_favorite_layer_name = std::wstring(255, L'L'); }, L""},
        ImportCase{"LayerNameTooLong", L + "m_favorite_layer_name = " + std::string(256, 'L') + "\n" + C +
                   "m_random_color = 1", [](CSettingsData& r) { r.m_color_mode = 2; },
                   L"\nValue20 = <" + std::wstring(200, L'L') + L"...>"},
        // A value's control characters reach the debugger output escaped.
        ImportCase{"ControlCharactersInANote", T + "m_custom_tol = \x1b[2J\x07", nullptr, L"\nValue2 = <\\x1b[2J\\x07>"},
        ImportCase{"KeyInTheWrongSection", C + "m_polyline_width = 4", nullptr, L""},
        ImportCase{"EmptyFile", "", nullptr, L""},
        ImportCase{"Utf8Signature", "\xEF\xBB\xBF[color_settings]\r\nm_random_color = 1\r\n",
                   [](CSettingsData& r) { r.m_color_mode = 2; }, L""},
        ImportCase{"SeveralFailures", T + "m_custom_tol = x\nm_custom_tol_value = 1,5\n" + L + "m_current_layer = 0x1",
                   nullptr, L"\nValue2 = <x>\nValue3 = <1,5>\nValue18 = <0x1>"}),
    [](const auto& info) { return std::string(info.param.name); });

using ConfigImportFile = ServicesTest;

// A file that opens but holds no keys still passes the four switches through the reduction to 0 or
// 1: 5, 3 and 9 become 1, and -2 becomes 0.
TEST_F(ConfigImportFile, SwitchesAreNormalisedEvenWhenTheFileSetsNothing)
{
    CAppContext context;
    m_CurrentSettings->m_island_detection = 5;
    m_CurrentSettings->m_combine_wipeout = -2;
    m_CurrentSettings->m_optimize_boundary = 3;
    m_CurrentSettings->m_generate_wipeout = 9;
    // Not a setting from the file, so the import must leave this mark as it was.
    m_CurrentSettings->m_wrong_version = true;
    const auto file = appData.path() / "empty.ini";
    writeBytes(file, std::string());
    importConfig(context, win::fromUtf8(file.string()));
    EXPECT_EQ(m_CurrentSettings->m_island_detection, 1);
    EXPECT_EQ(m_CurrentSettings->m_combine_wipeout, 0);
    EXPECT_EQ(m_CurrentSettings->m_optimize_boundary, 1);
    EXPECT_EQ(m_CurrentSettings->m_generate_wipeout, 1);
    EXPECT_TRUE(m_CurrentSettings->m_wrong_version);
}

// If the path cannot be read as a file, the import stops before it touches the record. The switch
// therefore stays at 5, where an empty but readable file would have turned it into 1.
TEST_F(ConfigImportFile, MissingFilesAndDirectoriesChangeNothing)
{
    CAppContext context;
    m_CurrentSettings->m_island_detection = 5;
    importConfig(context, win::fromUtf8((appData.path() / "missing.ini").string()));
    importConfig(context, win::fromUtf8(appData.path().string()));
    importConfig(context, L"");
    EXPECT_EQ(m_CurrentSettings->m_island_detection, 5);
    // Searched for and not compared with empty text, because the context has written its own lines
    // to the same output.
    EXPECT_EQ(win::debugOutput().find(L"Value"), std::wstring::npos);
}

// A 10 MB name is refused, so the settings file written afterwards keeps its size.
TEST_F(ConfigImportFile, AHugeLayerNameDoesNotReachTheSettingsFile)
{
    CAppContext context;
    const auto file = appData.path() / "huge.ini";
    writeBytes(file, "[layer_settings]\nm_favorite_layer_name = " + std::string(10'000'000, 'n') + "\n");
    win::clearDebugOutput();
    importConfig(context, win::fromUtf8(file.string()));
    EXPECT_EQ(m_CurrentSettings->m_favorite_layer_name, L"Kestrava");
    EXPECT_EQ(win::debugOutput(), L"\nValue20 = <" + std::wstring(200, L'n') + L"...>");
    ASSERT_TRUE(saveSettings(context, *m_CurrentSettings));
    EXPECT_EQ(readBytes(settingsFile()).size(), 123u);
}

// A FIFO or a device as the file to import is refused at once with a note.
TEST_F(ConfigImportFile, OnlyRegularFilesAreImported)
{
    CAppContext context;
    m_CurrentSettings->m_island_detection = 5;
    const auto pipe = appData.path() / "pipe.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    win::clearDebugOutput();
    ::alarm(30); // a blocking open ends the test program instead of hanging it
    importConfig(context, win::fromUtf8(pipe.string()));
    importConfig(context, L"/dev/zero");
    ::alarm(0);
    EXPECT_EQ(m_CurrentSettings->m_island_detection, 5);
    EXPECT_EQ(win::debugOutput(), L"\nConfiguration not read: <" + win::fromUtf8(pipe.string()) +
                                      L">: not a regular file (a FIFO)"
                                      L"\nConfiguration not read: </dev/zero>: not a regular file (a character device)");
}

TEST_F(ConfigImportFile, TheDefaultExportGivesTheDefaultRecordButIslandDetection)
{
    CAppContext context;
    const auto file = appData.path() / "default.ini";
    writeBytes(file, defaultExportBytes());
    // The fields compared at the end start away from their defaults, so a key that the import
    // fails to apply cannot go unnoticed.
    CSettingsData start;
    start.m_custom_tol_value = 0.5;
    start.m_polyline_width = 4;
    start.m_color_mode = 2;
    start.m_layer_mode = 0;
    start.m_favorite_color_value = 7;
    start.m_tol_mode = 1;
    start.m_island_detection = 3;
    start.m_combine_wipeout = 0;
    start.m_optimize_boundary = 0;
    start.m_output_kind = 11;
    start.m_favorite_layer_name = L"Other";
    start.m_spline_mode = 1;
    start.m_generate_wipeout = 1;
    CSettingsData::assign(*m_CurrentSettings, start);
    importConfig(context, win::fromUtf8(file.string()));
    CSettingsData expected;
    // The export has no key for this setting, so the file cannot restore its default. The starting
    // 3 is merely reduced to 1.
    expected.m_island_detection = 1;
    EXPECT_TRUE(storedFieldsEqual(*m_CurrentSettings, expected));
}

TEST_F(ConfigImportFile, NonLatinLayerNameSurvivesExportAndImport)
{
    CAppContext context;
    // Mixes Cyrillic, Greek and a character outside the basic plane, so the name needs two-byte
    // and four-byte UTF-8 sequences on its way through the file.
    m_CurrentSettings->m_favorite_layer_name = L"Слой \U0001F600 Ω";
    const auto file = appData.path() / "round.ini";
    responder->answerSaveFile(win::fromUtf8(file.string()));
    exportConfig(context);
    // Overwritten between the two steps; otherwise the final check would pass even if the import
    // did nothing.
    m_CurrentSettings->m_favorite_layer_name = L"x";
    importConfig(context, win::fromUtf8(file.string()));
    EXPECT_EQ(m_CurrentSettings->m_favorite_layer_name, L"Слой \U0001F600 Ω");
}

struct PromptCase {
    const char* name;
    std::int32_t locale;
    // Lines typed at the prompts, in order. The entry <path> is a placeholder that the test
    // replaces with the name of its real file, which is not known when the table is built.
    std::vector<std::wstring> input;
    bool importAsked;
    bool exportAsked;
};

class ConfigPrompt : public ServicesTest, public testing::WithParamInterface<PromptCase> {};

// Runs the whole question, from the choice of mode to its result, and tells the outcomes apart by
// their traces: a second prompt and a changed colour mode for an import, a save request for an
// export, neither for a cancelled or unknown answer.
TEST_P(ConfigPrompt, ChoosesImportOrExport)
{
    const auto& c = GetParam();
    host::setProductLocaleId(c.locale);
    CAppContext context;
    const auto file = appData.path() / "answer.ini";
    // The file selects random colour, mode 2, while a fresh record has mode 1. The colour mode
    // therefore tells whether the import really took place.
    writeBytes(file, C + "m_random_color = 1");
    for (const auto& line : c.input) host::editor().pushInput(line == L"<path>" ? win::fromUtf8(file.string()) : line);
    // An export is cancelled at its dialog, so it leaves a recorded request but no file. In the
    // other cases the answer stays unused.
    responder->answerSaveFile(std::nullopt);
    runConfigMode(context);
    const std::wstring output = host::editor().output();
    // The first prompt must appear whatever the answer is; the path prompt checked next may appear
    // just when import was chosen.
    EXPECT_NE(output.find(getText(12200)), std::wstring::npos) << win::toUtf8(output);
    EXPECT_EQ(output.find(getText(13000)) != std::wstring::npos, c.importAsked) << win::toUtf8(output);
    EXPECT_EQ(m_CurrentSettings->m_color_mode, c.importAsked ? 2 : 1);
    EXPECT_EQ(responder->saveFileRequests().size(), c.exportAsked ? 1u : 0u);
}

// Plain Enter chooses import, and abbreviations match in either case. After ^C the path that
// follows in the queue must stay unread, which the unchanged colour mode shows. Running out of
// input ends the command in the same way. The underscore form works under the Russian locale too.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConfigPrompt,
    testing::Values(PromptCase{"EnterImports", 1033, {L"", L"<path>"}, true, false},
                    PromptCase{"ImAbbreviation", 1033, {L"im", L"<path>"}, true, false},
                    PromptCase{"ImportInFull", 1033, {L"IMPORT", L"<path>"}, true, false},
                    PromptCase{"ExAbbreviation", 1033, {L"EX"}, false, true},
                    PromptCase{"Escape", 1033, {L"^C", L"<path>"}, false, false},
                    PromptCase{"EndOfInput", 1033, {}, false, false},
                    PromptCase{"OtherText", 1033, {L"maybe"}, false, false},
                    PromptCase{"RussianImport", 1049, {L"им", L"<path>"}, true, false},
                    PromptCase{"RussianExport", 1049, {L"ЭК"}, false, true},
                    PromptCase{"GlobalKeywordInRussian", 1049, {L"_EXport"}, false, true},
                    // No Russian keyword matches these: they come back as typed text, which
                    // still names import or export.
                    PromptCase{"EnglishImportTypedInRussian", 1049, {L"import", L"<path>"}, true, false},
                    PromptCase{"EnglishExportTypedInRussian", 1049, {L"EXPORT"}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole line is taken as the path, so blanks need no quoting. Quotes are not stripped: the
// quoted name matches no file and the record stays unchanged, while the same name without them is
// imported.
TEST_F(ConfigImportFile, ImportPathIsUsedAsTyped)
{
    CAppContext context;
    const auto file = appData.path() / "with blanks.ini";
    writeBytes(file, C + "m_random_color = 1");
    host::editor().pushInput(L"\"" + win::fromUtf8(file.string()) + L"\"");
    promptImportConfig(context);
    EXPECT_EQ(m_CurrentSettings->m_color_mode, 1); // the quotes are part of the path
    host::editor().pushInput(win::fromUtf8(file.string()));
    promptImportConfig(context);
    EXPECT_EQ(m_CurrentSettings->m_color_mode, 2);
}

} // namespace
