/*
 * Holds the message texts in two languages and builds a context's table from them. Each pass of
 * the loop stores one entry and fills its placeholders before the next entry goes in. That order
 * matters twice: a fill acts on the entry with the highest id, and a fill that names another
 * message finds it only if that message is already stored. The owner's table must therefore hold
 * no higher ids when the build starts.
 */
#include "services/MessageService.h"

#include "services/AppContext.h"

#include <algorithm>
#include <locale>
#include <vector>

namespace {

// The pointers refer to string literals, which live as long as the module; buildMessageTable
// copies the chosen text into the context's table.
struct MessageEntry {
    // Ids must rise from entry to entry. An entry placed after a higher id would still be stored,
    // but its fills would go to the higher one.
    std::int32_t id;
    // "$d1", "$d2" and so on mark the places for the fills listed further down. Entries 0 and 3005
    // have marks but no fills, so the table keeps their marks as written.
    const wchar_t* english;
    // The config file names, 15090 to 15502, are the same in both columns, so a file exported in a
    // Russian run can be read in an English one. Their exact spelling is part of the file format:
    // after a change, that key in existing files would no longer be found.
    const wchar_t* russian;
};

// Both languages side by side, in ascending id order, as stored before filling.
const MessageEntry Messages[] = {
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
    {250, L"$d1 $d2 _ $d3 $d4", L"$d1 $d2 _ $d3 $d4"},
    {1040, L"Kestrava", L"Kestrava"},
    {1050, L"Kestrava", L"Kestrava"},
    {1052, L"Program Settings", L"Настройки программы"},
    {1054, L"About Program", L"Информация О Программе"},
    {1057, L"Developed by $d1", L"Developed by $d1"},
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
    {2000, L"https://$d1/contact/", L"https://$d1/ru/contact/"},
    {2010, L"https://$d1/", L"https://$d1/ru/"},
    {3000, L"$d1 for $d2", L"$d1 для $d2"},
    {3005, L"Version: $d1", L"Версия: $d1"},
    {3010, L"Website: <a href=\"101*$d1\">$d2</a>", L"Вебсайт: <a href=\"101*$d1\">$d2</a>"},
    {3015, L"Feedback: <a href=\"101*$d1\">contact form</a>", L"Обратная связь: <a href=\"101*$d1\">контактная форма</a>"},
    {3020, L"© $d1 <a href=\"101*https://$d2/\">$d3</a>", L"© $d1 <a href=\"101*https://$d2/\">$d3</a>"},
    {12000, L"Exporting a config file", L"Экспорт файла конфигурации"},
    {12100, L"IMport", L"ИМпорт"},
    {12110, L"EXport", L"ЭКспорт"},
    {12120, L"$d1 $d2 _ $d3 $d4", L"$d1 $d2 _ $d3 $d4"},
    {12200, L"\nSelect config mode [$d1/$d2] <$d3>: ", L"\nВыберите режим конфигурации [$d1/$d2] <$d3>: "},
    {13000, L"\nEnter a full path of the config file (*.ini):", L"\nВведите полный путь файла конфигурации (*.ini): "},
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
};

// Ties one message to its replacements. A message without such a record is stored as written,
// apart from the upper-casing of 1040.
struct Fill {
    // Must equal an id in Messages, since the build looks fills up only by those ids.
    std::int32_t entry;
    // The position decides the mark: index 0 fills $d1, index 1 fills $d2. A number stands for the
    // text of that message, and a string goes in as it is.
    std::vector<PlaceholderFill> replacements; // for $d1, $d2, ...
};

// The same fills in both languages.
const std::vector<Fill>& fills()
{
    // Built on the first call and kept for later ones. Each message named here has a lower id than
    // the entry that uses it and is already filled when fetched: 3010 takes the finished address
    // from 2010. A higher id would yield an empty text and leave the mark in place. For 12200 the
    // third fill repeats 12100, which gives "[IMport/EXport] <IMport>" in English.
    static const std::vector<Fill> list = {
        {250, {std::int32_t{200}, std::int32_t{205}, std::wstring(L"SEttings"), std::wstring(L"ABout")}},
        {1057, {std::wstring(MakerName)}},
        {2000, {std::wstring(ProductWebHost)}},
        {2010, {std::wstring(ProductWebHost)}},
        {3000, {std::wstring(ProductName), std::wstring(HostProductName)}},
        {3010, {std::int32_t{2010}, std::wstring(ProductWebHost)}},
        {3015, {std::int32_t{2000}}},
        {3020, {std::wstring(MakerNoticeYear), std::wstring(MakerWebHost), std::wstring(MakerName)}},
        {12120, {std::int32_t{12100}, std::int32_t{12110}, std::wstring(L"IMport"), std::wstring(L"EXport")}},
        {12200, {std::int32_t{12100}, std::int32_t{12110}, std::int32_t{12100}}},
    };
    return list;
}

} // namespace

void buildMessageTable(CAppContext& owner, std::int32_t localeId)
{
    const bool russian = localeId == 1049;
    for (const MessageEntry& e : Messages) {
        std::wstring text = russian ? e.russian : e.english;
        addMessage(owner, e.id, text);
        if (e.id == 1040) {
            // Changed in place after it is stored, so "Kestrava" becomes "KESTRAVA". Message 1050
            // has the same source text and keeps its mixed case.
            std::wstring& name = owner.messages()[1040];
            // A default-constructed std::locale is a copy of the global one, so the process's
            // locale decides how letters are converted.
            const std::locale global;
            for (wchar_t& c : name) c = std::toupper(c, global);
        }
        const auto& list = fills();
        const auto fill = std::find_if(list.begin(), list.end(), [&](const Fill& f) { return f.entry == e.id; });
        if (fill != list.end())
            for (std::size_t i = 0; i < fill->replacements.size(); ++i)
                fillMessagePlaceholder(owner, static_cast<int>(i + 1), fill->replacements[i]);
    }
    // Added after the loop because its id is above all the others: stored earlier, it would become
    // the target of the fills that follow. It is the key for the layer name in a config file, the
    // same in both languages.
    std::wstring last = L"m_favorite_layer_name";
    addMessage(owner, 15503, last);
}
