/*
 * Checks a table of numbered messages in English and Russian, and the message boxes and dialog
 * links that draw on it. The usual path is to set the host locale, construct a CAppContext, whose
 * table is then already filled for that locale, and read texts through getText, which finds the
 * live context by itself. The locale therefore has to be set before the context is constructed,
 * and the tests keep one context alive at a time. Message boxes and opened links are read back
 * from the fixture's responder, so tests compare what was requested with what they expect.
 */
#include "services/MessageService.h"

#include "ServicesTestSupport.h"

#include "win/Dialogs.h"

#include <set>
#include <thread>

namespace {

// One row per message id with its exact text in both languages. Some rows are built from others:
// 250 joins 200 and 205 into "SEttings ABout _ SEttings ABout", and in Russian just the half
// before the underscore is translated. Rows 0 and 3005 still hold $d1 or $d2, because those stay
// unfilled in a finished table.
struct Text {
    std::int32_t id;
    const wchar_t* english;
    const wchar_t* russian;
};

// Every text as the tables must hold it once built, filled where the build fills.
const Text Expected[] = {
        {0, L"Select objects or [$d1/$d2]:", L"Выберите объекты [$d1/$d2]:"},
        {10, L"Message", L"Сообщение"},
        {20, L"Status:", L"Статус:"},
        {115, L"Data preparation is in progress...", L"Идёт подготовка данных..."},
        {120, L"Processing is in progress...", L"Идут вычисления..."},
        {130, L"Processing completed...", L"Обработка завершена..."},
        {140, L"Generating boundaries...", L"Создаются контуры..."},
        {150, L"Elapsed time:", L"Время работы:"},
        {200, L"SEttings", L"НАстройки"},
        {205, L"ABout", L"ИНформация"},
        {1052, L"Program Settings", L"Настройки программы"},
        {1054, L"About Program", L"Информация О Программе"},
        {1125, L"APPLY", L"СОХРАН"},
        {1130, L"DEFAULTS", L"СИСТЕМН"},
        {1135, L"CLOSE", L"ЗАКРЫТЬ"},
        {1200, L"Tolerance Settings", L"Установки Допуска"},
        {1210, L"Use automatic tolerance", L"Автоматический допуск"},
        {1211, L"Use custom value of tolerance", L"Заданное значение допуска"},
        {1212, L"Boundary Settings", L"Контурные Настройки"},
        {1213, L"Generate solid filled shape", L"Заливать контуры"},
        {1214, L"Generate polyline", L"Генерировать полилинии"},
        {1215, L"Polyline width", L"Толщина полилинии"},
        {1216, L"Color", L"Цвет"},
        {1220, L"Use my favorite color", L"Применить мой цвет"},
        {1221, L"Use random color", L"Произвольные цвета"},
        {1225, L"Use current color", L"Применить текущий цвет"},
        {1230, L"Color Settings", L"Настройки Цвета"},
        {1245, L"Optimize boundary", L"Оптимизировать контуры"},
        {1247, L"Combine polyline and wipeout", L"Объединять полилинию с маскировкой"},
        {1250, L"Layer Settings", L"Настройки Слоя"},
        {1251, L"Use current layer", L"Использовать текущий слой"},
        {1252, L"Use my favorite layer:", L"Использовать мой слой:"},
        {1255, L"Spline Processing", L"Обработка Сплайнов"},
        {1257, L"Standard mode (recommended)", L"Стандартный режим (рекомендуется)"},
        {1259, L"Accelerated mode", L"Ускоренный режим"},
        {1265, L"Generate wipeout object", L"Создавать маскировку"},
        {1501, L"Be careful working in custom tolerance mode!\nRemember that excessively high values of this parameter can dramatically reduce the performance of the program. In most cases, it is recommended to use the automatic tolerance mode.", L"Будьте осторожны, устанавливая значение допуска вручную!\nПомните, что чрезмерно малые величины допуска могут существенно занизить производительность программы.\nВ большинстве случаев рекомендуется использовать автоматически вычисляемое значение допуска."},
        {3005, L"Version: $d1", L"Версия: $d1"},
        {12000, L"Exporting a config file", L"Экспорт файла конфигурации"},
        {12100, L"IMport", L"ИМпорт"},
        {12110, L"EXport", L"ЭКспорт"},
        {13000, L"\nEnter a full path of the config file (*.ini):", L"\nВведите полный путь файла конфигурации (*.ini): "},
        {250, L"SEttings ABout _ SEttings ABout", L"НАстройки ИНформация _ SEttings ABout"},
        {1040, L"KESTRAVA", L"KESTRAVA"},
        {1050, L"Kestrava", L"Kestrava"},
        {3000, L"Kestrava for BricsCAD", L"Kestrava для BricsCAD"},
        {12120, L"IMport EXport _ IMport EXport", L"ИМпорт ЭКспорт _ IMport EXport"},
        {12200, L"\nSelect config mode [IMport/EXport] <IMport>: ",
         L"\nВыберите режим конфигурации [ИМпорт/ЭКспорт] <ИМпорт>: "},
        {15090, L"default", L"default"},
        {15100, L"tolerance_settings", L"tolerance_settings"},
        {15101, L"m_automatic_tol", L"m_automatic_tol"},
        {15102, L"m_custom_tol", L"m_custom_tol"},
        {15103, L"m_custom_tol_value", L"m_custom_tol_value"},
        {15200, L"boundary_settings", L"boundary_settings"},
        {15201, L"m_island_detection", L"m_island_detection"},
        {15202, L"m_optimize_boundary", L"m_optimize_boundary"},
        {15203, L"m_genatate_solid_shape", L"m_genatate_solid_shape"},
        {15204, L"m_genetate_polyline", L"m_genetate_polyline"},
        {15206, L"m_polyline_width", L"m_polyline_width"},
        {15220, L"m_generate_wipeout", L"m_generate_wipeout"},
        {15221, L"m_combine_wipeout", L"m_combine_wipeout"},
        {15300, L"spline_processing", L"spline_processing"},
        {15301, L"m_standard_mode", L"m_standard_mode"},
        {15302, L"m_accelerated_mode", L"m_accelerated_mode"},
        {15400, L"color_settings", L"color_settings"},
        {15401, L"m_current_color", L"m_current_color"},
        {15402, L"m_random_color", L"m_random_color"},
        {15403, L"m_favorite_color", L"m_favorite_color"},
        {15404, L"m_favorite_color_value", L"m_favorite_color_value"},
        {15500, L"layer_settings", L"layer_settings"},
        {15501, L"m_current_layer", L"m_current_layer"},
        {15502, L"m_favorite_layer", L"m_favorite_layer"},
        {15503, L"m_favorite_layer_name", L"m_favorite_layer_name"},
};

// The ids whose texts are this project's own (maker, addresses, links).
const std::int32_t OwnTexts[] = {1057, 2000, 2010, 3010, 3015, 3020};

using Messages = ServicesTest;

// Adding or removing a message means changing Expected or OwnTexts as well, or the last comparison
// fails.
TEST_F(Messages, BothLanguagesHoldTheSameIds)
{
    // Each language gets its own block, so the first context is destroyed before the locale
    // changes and the second is built.
    std::set<std::int32_t> english, russian;
    {
        host::setProductLocaleId(1033);
        CAppContext context;
        for (const auto& [id, text] : context.messages()) english.insert(id);
    }
    {
        host::setProductLocaleId(1049);
        CAppContext context;
        for (const auto& [id, text] : context.messages()) russian.insert(id);
    }
    // English is compared with Russian here and with the listed ids below, which together hold
    // both languages to the same list.
    EXPECT_EQ(english, russian);
    std::set<std::int32_t> named;
    for (const Text& t : Expected) named.insert(t.id);
    for (std::int32_t id : OwnTexts) named.insert(id);
    EXPECT_EQ(english, named);
}

// The parameter is the locale id handed to buildMessageTable.
class EveryText : public ServicesTest, public testing::WithParamInterface<std::int32_t> {};

TEST_P(EveryText, ReadsAsWrittenInItsLanguage)
{
    CAppContext context;
    // The constructor has already filled the table, and an id that is added again keeps its first
    // text. Without this clear, texts from the constructor's locale could remain and be compared
    // in place of the ones built for the parameter.
    context.messages().clear();
    buildMessageTable(context, GetParam());
    // 1049 alone selects Russian; for any other parameter the English column is expected.
    const bool russian = GetParam() == 1049;
    for (const Text& t : Expected) {
        // The same text is read twice, once through the live context and once through the context
        // passed in, so the two lookups cannot drift apart.
        EXPECT_EQ(getText(t.id), russian ? t.russian : t.english) << "message " << t.id;
        EXPECT_EQ(getMessageText(context, t.id), russian ? t.russian : t.english) << "message " << t.id;
    }
}

// 2057 and 0 have no column of their own and cover the fallback to English.
INSTANTIATE_TEST_SUITE_P(Locales, EveryText, testing::Values(1033, 1049, 2057, 0));

TEST_F(Messages, OwnTextsAreFilledAndLinkThroughTheCallbackCode)
{
    for (std::int32_t locale : {1033, 1049}) {
        host::setProductLocaleId(locale);
        CAppContext context;
        for (std::int32_t id : OwnTexts) {
            const std::wstring text = getText(id);
            EXPECT_FALSE(text.empty()) << id;
            // These texts must be complete once the table is built, so a remaining "$d" means a
            // fill was missed or ran on another entry.
            EXPECT_EQ(text.find(L"$d"), std::wstring::npos) << id << " keeps a placeholder";
        }
        EXPECT_NE(getText(1057).find(MakerName), std::wstring::npos);
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with" and a prefix found later in the text does not count.
        EXPECT_EQ(getText(2010).rfind(L"https://" + std::wstring(ProductWebHost), 0), 0u);
        EXPECT_EQ(getText(2000).rfind(L"https://" + std::wstring(ProductWebHost), 0), 0u);
        for (std::int32_t id : {3010, 3015, 3020}) {
            // Each of these texts must carry exactly one link. The size is asserted first because
            // the next line indexes the list.
            const auto targets = win::taskDialogLinkTargets(getText(id));
            ASSERT_EQ(targets.size(), 1u) << id;
            EXPECT_EQ(targets[0].rfind(L"101*https://", 0), 0u) << id;
        }
        // The link target has to be the code 101, a star and the whole text of the address
        // message, so link and address stay the same. The pairs cross over: 3010 goes with 2010,
        // and 3015 with 2000.
        EXPECT_EQ(win::taskDialogLinkTargets(getText(3010))[0], L"101*" + getText(2010));
        EXPECT_EQ(win::taskDialogLinkTargets(getText(3015))[0], L"101*" + getText(2000));
    }
    host::setProductLocaleId(1033);
    CAppContext english;
    EXPECT_EQ(getText(3010).rfind(L"Website: ", 0), 0u);
    EXPECT_EQ(getText(3015).rfind(L"Feedback: ", 0), 0u);
    EXPECT_NE(getText(3015).find(L">contact form</a>"), std::wstring::npos);
}

TEST_F(Messages, RussianLinkLabels)
{
    host::setProductLocaleId(1049);
    CAppContext context;
    EXPECT_EQ(getText(3010).rfind(L"Вебсайт: ", 0), 0u);
    EXPECT_EQ(getText(3015).rfind(L"Обратная связь: ", 0), 0u);
    EXPECT_NE(getText(3015).find(L">контактная форма</a>"), std::wstring::npos);
}

// Covers lookups that find nothing: each yields an empty string, so callers get no other sign that
// an id is unknown.
TEST_F(Messages, AbsentIdsAndNoContextGiveEmptyText)
{
    // Has to run before the context is constructed, since this is the case with no live context.
    EXPECT_EQ(getText(10), L"");
    CAppContext context;
    EXPECT_EQ(getText(99), L"");
    EXPECT_EQ(getMessageText(context, 99), L"");
    EXPECT_EQ(getMessageText(context, -1), L"");
}

// addMessage empties the caller's string whether or not the text is stored, so a caller cannot use
// the string afterwards. Id 10 is already taken and keeps "Message", while 99999 is new and takes
// "fresh".
TEST_F(Messages, FirstAddOfAnIdWinsAndTheCallersStringIsEmptied)
{
    CAppContext context;
    std::wstring replacement = L"other";
    addMessage(context, 10, replacement);
    EXPECT_EQ(replacement, L"");
    EXPECT_EQ(getText(10), L"Message");
    std::wstring fresh = L"fresh";
    addMessage(context, 99999, fresh);
    EXPECT_EQ(fresh, L"");
    EXPECT_EQ(getText(99999), L"fresh");
}

// A fill reaches just the last entry, here 90001, and leaves 90000 untouched, so an entry's
// placeholders must be filled before the next message is added.
TEST_F(Messages, FillReplacesEveryOccurrenceInTheLastEntryOnly)
{
    CAppContext context;
    std::wstring a = L"$d1 and $d1, $d2";
    addMessage(context, 90000, a);
    std::wstring b = L"$d1 $d2 $d1";
    addMessage(context, 90001, b);
    // The argument's type picks the source: an int32_t is a message id to look up, a wstring is
    // inserted as it stands. Message 205 is "ABout", so "$d1 $d2 $d1" becomes "ABout $d2 ABout".
    fillMessagePlaceholder(context, 1, std::int32_t{205});
    // An empty replacement leaves the placeholder in place instead of deleting it.
    fillMessagePlaceholder(context, 2, std::wstring(L""));
    EXPECT_EQ(getText(90001), L"ABout $d2 ABout");
    EXPECT_EQ(getText(90000), L"$d1 and $d1, $d2");
    fillMessagePlaceholder(context, 2, std::int32_t{99}); // absent message: empty text, nothing replaced
    EXPECT_EQ(getText(90001), L"ABout $d2 ABout");
    // The replacement contains the placeholder itself. The expected "x$d2" shows that inserted
    // text is not searched again; a search restarting from the beginning would never finish.
    fillMessagePlaceholder(context, 2, std::wstring(L"x$d2"));
    EXPECT_EQ(getText(90001), L"ABout x$d2 ABout");
}

// A locale and the full caption expected for it: the product name, a space and message 10 in that
// language.
struct CaptionCase {
    std::int32_t locale;
    const wchar_t* caption;
};

class WarningCaption : public ServicesTest, public testing::WithParamInterface<CaptionCase> {};

TEST_P(WarningCaption, IsTheProductAndMessageTen)
{
    host::setProductLocaleId(GetParam().locale);
    // Only the address of this variable matters. It serves as a distinct, non-null window handle
    // that the owner check below can recognize.
    int mainWindow = 0;
    host::editor().setMainWindow(&mainWindow);
    CAppContext context;
    // Stage workers raise warnings from their own threads.
    std::thread worker([] { showWarningMessage(L"Error 33-456"); });
    // Joining before the next call fixes the order of the boxes, warning first and information
    // second, and ensures the worker has finished before the record is read.
    worker.join();
    showInfoMessage(getText(1501));
    const auto boxes = responder->messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, L"Error 33-456");
    EXPECT_EQ(boxes[0].caption, GetParam().caption);
    // The style tells the two calls apart: 0x30 for a warning and 0x40 for information, with the
    // same caption rule for both.
    EXPECT_EQ(boxes[0].style, 0x30u);
    EXPECT_EQ(boxes[0].owner, static_cast<win::WindowHandle>(reinterpret_cast<std::uintptr_t>(&mainWindow)));
    EXPECT_EQ(boxes[1].text, getText(1501));
    EXPECT_EQ(boxes[1].caption, GetParam().caption);
    EXPECT_EQ(boxes[1].style, 0x40u);
}

INSTANTIATE_TEST_SUITE_P(Locales, WarningCaption,
                         testing::Values(CaptionCase{1033, L"Kestrava Message"},
                                         CaptionCase{1049, L"Kestrava Сообщение"}));

// With no context there is no table to read message 10 from, so the caption falls back to the
// English wording, while the text is shown unchanged from either thread.
TEST_F(Messages, WarningsWithoutAContextStillShowTheirText)
{
    // Guards the precondition: if a context were still current, the test would pass without
    // reaching the fallback.
    ASSERT_EQ(m_CurrentAppContext, nullptr);
    showWarningMessage(L"Critical FUZZ error.");
    std::thread worker([] { showWarningMessage(L"Internal Error #108"); });
    worker.join();
    const auto boxes = responder->messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, L"Critical FUZZ error.");
    EXPECT_EQ(boxes[0].caption, L"Kestrava Message");
    EXPECT_EQ(boxes[0].style, 0x30u);
    EXPECT_EQ(boxes[1].text, L"Internal Error #108");
}

// One link click: the target string passed to the callback, the links that should open, and the
// exact debug output. The name becomes part of the test's name, so GoogleTest needs it unique and
// made of letters and digits.
struct LinkCase {
    const char* name;
    std::wstring target;
    std::vector<std::wstring> opened;
    std::wstring debug;
};

class TaskDialogLink : public ServicesTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(TaskDialogLink, OpensOnlyCode101)
{
    const auto& c = GetParam();
    CAppContext context;
    // The output is compared as a whole, so anything written earlier, including during
    // construction of the context, has to be dropped first.
    win::clearDebugOutput();
    // The callback receives the target as a raw pointer in an integer. It stays valid because the
    // parameter object outlives the call. The result is 0 for refused targets too.
    EXPECT_EQ(onTaskDialogLink(win::WindowHandle::None, 3, 0, reinterpret_cast<std::intptr_t>(c.target.c_str()),
                               reinterpret_cast<std::intptr_t>(&context)),
              0);
    EXPECT_EQ(responder->openedLinks(), c.opened);
    EXPECT_EQ(win::debugOutput(), c.debug);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TaskDialogLink,
    testing::Values(LinkCase{"Site", L"101*https://kestrava.example/", {L"https://kestrava.example/"}, L""},
                    LinkCase{"ExtraParts", L"101*https://a.example*b", {L"https://a.example"}, L""},
                    LinkCase{"OtherNumber", L"7*x", {}, L"\nString: <7*x>"},
                    LinkCase{"NotANumber", L"x*https://a.example", {}, L"\nString: <x*https://a.example>"},
                    LinkCase{"NumberWithTail", L"101a*https://a.example", {}, L"\nString: <101a*https://a.example>"},
                    LinkCase{"NoStar", L"101https://a.example", {}, L""},
                    LinkCase{"EmptyTarget", L"", {}, L""},
                    LinkCase{"NotAWebAddress", L"101*file:///etc/passwd", {}, L"\nLink refused: <file:///etc/passwd>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The target is one that would open under notification 3, so the notification code is all that
// holds it back here. The context argument is 0 throughout, so the callback has to cope without
// one.
TEST_F(Messages, TaskDialogCallbackIgnoresOtherNotifications)
{
    const std::wstring target = L"101*https://kestrava.example/";
    for (std::uint32_t code : {0u, 1u, 2u, 4u, 5u})
        EXPECT_EQ(onTaskDialogLink(win::WindowHandle::None, code, 0, reinterpret_cast<std::intptr_t>(target.c_str()), 0),
                  0);
    // Notification 3 with a null target must return 0 and open nothing.
    EXPECT_EQ(onTaskDialogLink(win::WindowHandle::None, 3, 0, 0, 0), 0);
    EXPECT_TRUE(responder->openedLinks().empty());
}

// Runs the whole chain: table texts, link extraction, dialog and callback. Opened links must equal
// messages 2010 and 2000, in the order their texts appear in the content.
TEST_F(Messages, AboutBoxLinksOpenThroughTheCallback)
{
    CAppContext context;
    win::TaskDialogRequest request;
    request.content = getText(3010) + L"\n" + getText(3015);
    request.callback = &onTaskDialogLink;
    // The clicks are queued for the next dialog, so this has to come before taskDialogIndirect.
    responder->clickLinksInNextTaskDialog(win::taskDialogLinkTargets(request.content));
    win::taskDialogIndirect(request);
    EXPECT_EQ(responder->openedLinks(), (std::vector<std::wstring>{getText(2010), getText(2000)}));
}

} // namespace
