#include "ui/SettingsDialog.h"

#include "resources/ResourceIds.h"
#include "services/AppContext.h"
#include "services/ConfigFile.h"
#include "services/MessageService.h"
#include "services/SettingsFile.h"

#include "host/Editor.h"
#include "win/ControlMessages.h"
#include "win/DebugOutput.h"
#include "win/Font.h"
#include "win/Gdi.h"
#include "win/MessageQueue.h"
#include "win/ModuleAttach.h"
#include "win/Paint.h"
#include "win/Responder.h"
#include "win/Window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace {

using namespace resources;

// The edits are read as the dialog's fixed buffers read them.
constexpr int TextBuffer = 260;

constexpr int CaptionText = 1052;
constexpr int ApplyText = 1125;
constexpr int DefaultText = 1130;
constexpr int CloseText = 1135;

struct ItemText {
    int id;
    int text;
};

// In the order they are attached.
constexpr std::array<ItemText, 14> BoxTexts{{{IdcToleranceAuto, 1210},
                                             {IdcToleranceCustom, 1211},
                                             {IdcColorRandom, 1221},
                                             {IdcColorFavorite, 1220},
                                             {IdcColorCurrent, 1225},
                                             {IdcLayerFavorite, 1252},
                                             {IdcLayerCurrent, 1251},
                                             {IdcOutputPolyline, 1214},
                                             {IdcOutputSolid, 1213},
                                             {IdcGenerateWipeout, 1265},
                                             {IdcOptimizeBoundary, 1245},
                                             {IdcCombineWipeout, 1247},
                                             {IdcSplineStandard, 1257},
                                             {IdcSplineAccelerated, 1259}}};

// Five headings, then the two captions.
constexpr std::array<ItemText, 7> LabelTexts{{{IdcToleranceHeading, 1200},
                                              {IdcBoundaryHeading, 1212},
                                              {IdcSplineHeading, 1255},
                                              {IdcColorHeading, 1230},
                                              {IdcLayerHeading, 1250},
                                              {IdcWidthCaption, 1215},
                                              {IdcColorCaption, 1216}}};
constexpr std::size_t HeadingCount = 5;

win::WindowHandle hostMainWindow()
{
    return static_cast<win::WindowHandle>(reinterpret_cast<std::uintptr_t>(host::editor().mainWindow()));
}

std::wstring readEdit(win::WindowHandle edit)
{
    wchar_t buffer[TextBuffer] = {};
    const int length = win::getWindowText(edit, buffer, TextBuffer);
    return std::wstring(buffer, static_cast<std::size_t>(std::clamp(length, 0, TextBuffer - 1)));
}

// A strip as a bitmap of the platform; None when the picture did not load.
win::BitmapHandle toBitmap(const GResource& image)
{
    win::BitmapHandle bitmap = win::BitmapHandle::None;
    if (const auto* picture = image.bitmap())
        if (picture->getHBitmap(0, &bitmap) != win::gdiplus::Status::Ok) bitmap = win::BitmapHandle::None;
    return bitmap;
}

} // namespace

std::wstring filterLayerName(const std::wstring& name)
{
    std::wstring kept;
    kept.reserve(name.size());
    for (const wchar_t c : name)
        if (InvalidLayerNameChars.find(c) == std::wstring_view::npos) kept.push_back(c);
    return kept;
}

std::optional<double> parseDialogNumber(const std::wstring& text)
{
    // Only ASCII can be part of a number; anything else fails the whole text.
    std::string narrow;
    narrow.reserve(text.size());
    for (const wchar_t c : text) {
        if (c <= 0 || c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    // from_chars takes no plus sign; a second sign after it still fails.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-')) return std::nullopt;
    }
    if (first == last) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Out of range ("1e400") and non-finite values ("nan", "inf") are no number:
    // as written they would pass the clamps and be stored.
    if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

void showSettingsDialog(win::WindowHandle owner)
{
    // The dialog object holds its controls, fonts and strips: it lives for the run only.
    auto dialog = std::make_unique<CSettingsDlg>();
    dialog->doModal(owner);
}

CSettingsDlg::CSettingsDlg()
{
    m_CloseImage.load(IdbButtonStrip, PngType, m_ModuleInstance);
    m_ApplyImage.load(IdbApplyButtonStrip, PngType, m_ModuleInstance);
}

CSettingsDlg::~CSettingsDlg()
{
    for (win::FontHandle font : {m_ButtonFont, m_HeadingFont, m_EditFont})
        if (font != win::FontHandle::None) win::deleteFont(font);
    for (win::BitmapHandle strip : {m_CloseStrip, m_ApplyStrip})
        if (strip != win::BitmapHandle::None) win::deleteBitmap(strip);
}

bool CSettingsDlg::processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                                        win::LParam lParam, win::LResult& result, std::uint32_t mapPart)
{
    (void)window;
    if (mapPart != 0) return false;
    switch (message) {
    case win::WmInitDialog:
        result = OnInitDialog() ? 1 : 0;
        return true;
    case win::WmEraseBkgnd:
        eraseBackground(static_cast<win::DcHandle>(wParam));
        result = 1;
        return true;
    case win::WmTimer:
        if (wParam == TimerId) tick();
        return true;
    case win::WmCommand:
        switch (static_cast<int>(wParam & 0xFFFF)) {
        case IdcClose:
            OnCloseButton();
            return true;
        case IdcDefault:
            OnDefaults();
            return true;
        case IdcApply:
            OnApply();
            return true;
        case win::IdCancel:
            OnCancel();
            return true;
        default:
            break;
        }
        break;
    case win::WmDestroy:
        OnDestroy();
        return false;
    case win::WmClose:
        win::outputDebugString(L"--OnClose---");
        return false; // the default processing turns it into IDCANCEL
    default:
        break;
    }
    return win::reflectNotifications(message, wParam, lParam, result);
}

bool CSettingsDlg::OnInitDialog()
{
    const win::WindowHandle dialog = handle();
    win::centerWindow(dialog, hostMainWindow());

    const auto dialogFont =
        static_cast<win::FontHandle>(static_cast<std::uintptr_t>(win::sendMessage(dialog, win::WmGetFont)));
    const win::LogFont base = win::fontDescription(dialogFont).value_or(win::LogFont{});
    win::LogFont bold = base;
    bold.weight += 700;
    m_ButtonFont = win::createFont(bold);
    m_HeadingFont = win::createFont(bold);
    win::LogFont editFont = bold;
    editFont.height = editFont.height < 1 ? editFont.height - 5 : editFont.height + 5;
    m_EditFont = win::createFont(editFont);

    m_CloseStrip = toBitmap(m_CloseImage);
    m_ApplyStrip = toBitmap(m_ApplyImage);

    const struct {
        CThemedButtonCtrl& button;
        int id;
        win::BitmapHandle strip;
        int text;
    } buttons[] = {{m_Apply, IdcApply, m_ApplyStrip, ApplyText},
                   {m_Close, IdcClose, m_CloseStrip, CloseText},
                   {m_Default, IdcDefault, m_CloseStrip, DefaultText}};
    for (const auto& b : buttons) {
        b.button.attach(getDlgItem(b.id));
        b.button.setBackgroundSource(dialog);
        b.button.setMargins({2, 2, 2, 2});
        b.button.setFont(m_ButtonFont);
        b.button.setImageStrip(b.strip);
        win::setWindowText(b.button.handle(), getText(b.text));
    }

    win::setWindowText(dialog, getText(CaptionText));

    for (std::size_t i = 0; i < BoxTexts.size(); ++i) {
        m_Boxes[i].attach(getDlgItem(BoxTexts[i].id));
        m_Boxes[i].setBackgroundSource(dialog);
        win::setWindowText(m_Boxes[i].handle(), getText(BoxTexts[i].text));
    }

    for (std::size_t i = 0; i < LabelTexts.size(); ++i) {
        CThemedLabelCtrl& label = m_Labels[i];
        label.attach(getDlgItem(LabelTexts[i].id));
        if (i < HeadingCount) {
            label.setFont(m_HeadingFont);
            label.setTextColor(win::rgb(0, 0, 0));
            label.setDrawFlags(win::DtVCenter);
        }
        win::setWindowText(label.handle(), getText(LabelTexts[i].text));
    }

    const struct {
        CEditEx& edit;
        int id;
    } edits[] = {{m_ToleranceEdit, IdcToleranceValue}, {m_WidthEdit, IdcPolylineWidth}, {m_LayerEdit, IdcLayerName}};
    for (const auto& e : edits) {
        e.edit.attach(getDlgItem(e.id));
        e.edit.setTextColor(win::rgb(0, 0, 0));
        win::sendMessage(e.edit.handle(), win::WmSetFont,
                         static_cast<win::WParam>(static_cast<std::uintptr_t>(m_EditFont)), 0);
        e.edit.setBackgroundColor(EditBackground);
    }

    if (const auto edge = win::getWindowRect(getDlgItem(IdcButtonColumnEdge)))
        m_SplitPosition = win::screenToClient(dialog, {edge->right, edge->top}).value_or(win::Point{}).x;

    const CSettingsData current = m_CurrentSettings ? CSettingsData(*m_CurrentSettings) : CSettingsData();
    win::setWindowText(m_ToleranceEdit.handle(), formatDouble(std::max(MinCustomTolerance, current.m_custom_tol_value)));
    win::setWindowText(m_WidthEdit.handle(), formatDouble(current.m_polyline_width));

    m_ColorButton.subclassWindow(getDlgItem(IdcColorButton));
    const win::WindowHandle colorButton = m_ColorButton.handle();
    win::setWindowStyle(colorButton, (win::windowStyle(colorButton) & ~win::BsTypeMask) | win::BsOwnerDraw);
    m_ColorButton.m_Color = current.m_favorite_color_value;
    win::invalidateRect(colorButton, nullptr, true);

    setBoxes(current, true);

    win::setTimer(dialog, TimerId, TimerPeriodMs);
    return true;
}

void CSettingsDlg::setBoxes(const CSettingsData& record, bool atStart)
{
    const auto pair = [this](bool known, bool first, int firstId, int secondId) {
        setChecked(firstId, known && first);
        setChecked(secondId, known && !first);
    };
    pair(record.m_tol_mode == CSettingsData::TolModeAutomatic || record.m_tol_mode == CSettingsData::TolModeCustom,
         record.m_tol_mode == CSettingsData::TolModeAutomatic, IdcToleranceAuto, IdcToleranceCustom);
    setChecked(IdcGenerateWipeout, record.m_generate_wipeout > 0);
    setChecked(IdcOptimizeBoundary, record.m_optimize_boundary > 0);
    setChecked(IdcCombineWipeout, record.m_combine_wipeout > 0);
    if (atStart)
        pair(record.m_output_kind == CSettingsData::OutputPolyline ||
                 record.m_output_kind == CSettingsData::OutputSolidShape,
             record.m_output_kind == CSettingsData::OutputPolyline, IdcOutputPolyline, IdcOutputSolid);
    else
        pair(true, record.m_output_kind != CSettingsData::OutputSolidShape, IdcOutputPolyline, IdcOutputSolid);
    setChecked(IdcColorCurrent, record.m_color_mode == 0);
    setChecked(IdcColorFavorite, record.m_color_mode == 1);
    setChecked(IdcColorRandom, record.m_color_mode == 2);
    pair(record.m_layer_mode <= 1, record.m_layer_mode == 0, IdcLayerCurrent, IdcLayerFavorite);
    if (atStart && record.m_layer_mode <= 1) win::enableWindow(m_LayerEdit.handle(), record.m_layer_mode == 1);
    win::setWindowText(m_LayerEdit.handle(), atStart ? record.getFavoriteLayerName() : std::wstring(ProductName));
    pair(record.m_spline_mode == 0 || record.m_spline_mode == 1, record.m_spline_mode == 0, IdcSplineStandard,
         IdcSplineAccelerated);
}

void CSettingsDlg::eraseBackground(win::DcHandle dc)
{
    const win::Rect client = win::getClientRect(handle()).value_or(win::Rect{});
    const int split = std::clamp(m_SplitPosition, client.left, client.right);
    win::fillRect(dc, {client.left, client.top, split, client.bottom}, m_PaleBrush);
    win::fillRect(dc, {split, client.top, client.right, client.bottom}, m_DarkBrush);
}

bool CSettingsDlg::isChecked(int id) const
{
    return win::sendMessage(getDlgItem(id), win::BmGetCheck) == static_cast<win::LResult>(win::BstChecked);
}

void CSettingsDlg::setChecked(int id, bool checked)
{
    win::sendMessage(getDlgItem(id), win::BmSetCheck, checked ? win::BstChecked : 0);
}

void CSettingsDlg::uncheckIfChecked(int id)
{
    if (isChecked(id)) setChecked(id, false);
}

void CSettingsDlg::enableIfNeeded(win::WindowHandle window, bool enable)
{
    if (win::isWindowEnabled(window) != enable) win::enableWindow(window, enable);
}

void CSettingsDlg::moveCaretToEnd(win::WindowHandle edit)
{
    win::sendMessage(edit, win::EmSetSel, 65535, 65535);
    win::sendMessage(edit, win::EmScrollCaret);
}

double CSettingsDlg::readNumber(int id, double previous, bool isTolerance)
{
    const win::WindowHandle edit = getDlgItem(id);
    const std::wstring text = readEdit(edit);
    if (const std::optional<double> number = parseDialogNumber(text)) {
        double value = *number;
        if (isTolerance) {
            if (value > MaxCustomTolerance || value < 0) {
                value = value > MaxCustomTolerance ? MaxCustomTolerance : 0;
                win::setWindowText(edit, formatDouble(value));
            }
        } else if (value < 0) {
            value = 0;
            win::setWindowText(edit, L"0");
        }
        return value;
    }
    double value = previous;
    if (text.empty())
        value = 0;
    else if (text == L".")
        win::setWindowText(edit, L"0.");
    else
        win::setWindowText(edit, formatDouble(previous));
    win::setFocus(edit);
    moveCaretToEnd(edit);
    return value;
}

void CSettingsDlg::tick()
{
    const CSettingsData defaults;

    std::int32_t tolMode = 0;
    const win::WindowHandle toleranceEdit = m_ToleranceEdit.handle();
    if (isChecked(IdcToleranceAuto)) {
        uncheckIfChecked(IdcToleranceCustom);
        enableIfNeeded(toleranceEdit, false);
        tolMode = CSettingsData::TolModeAutomatic;
    }
    if (isChecked(IdcToleranceCustom)) {
        uncheckIfChecked(IdcToleranceAuto);
        enableIfNeeded(toleranceEdit, true);
        tolMode = CSettingsData::TolModeCustom;
    }

    const bool optimize = isChecked(IdcOptimizeBoundary);
    const bool combine = isChecked(IdcCombineWipeout);
    const bool wipeout = isChecked(IdcGenerateWipeout);

    const win::WindowHandle widthEdit = m_WidthEdit.handle();
    const win::WindowHandle wipeoutBox = getDlgItem(IdcGenerateWipeout);
    if (isChecked(IdcOutputSolid)) {
        uncheckIfChecked(IdcOutputPolyline);
        enableIfNeeded(widthEdit, false);
        enableIfNeeded(wipeoutBox, false);
    }
    if (isChecked(IdcOutputPolyline)) {
        uncheckIfChecked(IdcOutputSolid);
        enableIfNeeded(widthEdit, true);
        enableIfNeeded(wipeoutBox, true);
    }
    enableIfNeeded(getDlgItem(IdcCombineWipeout), isChecked(IdcGenerateWipeout) && isChecked(IdcOutputPolyline));
    const std::int32_t outputKind =
        isChecked(IdcOutputSolid) ? CSettingsData::OutputSolidShape : CSettingsData::OutputPolyline;

    std::uint8_t colorMode = 0;
    const win::WindowHandle colorButton = m_ColorButton.handle();
    if (isChecked(IdcColorCurrent)) {
        uncheckIfChecked(IdcColorFavorite);
        uncheckIfChecked(IdcColorRandom);
        enableIfNeeded(colorButton, false);
    }
    if (isChecked(IdcColorRandom)) {
        colorMode = 2;
        uncheckIfChecked(IdcColorFavorite);
        uncheckIfChecked(IdcColorCurrent);
        enableIfNeeded(colorButton, false);
    }
    if (isChecked(IdcColorFavorite)) {
        colorMode = 1;
        uncheckIfChecked(IdcColorRandom);
        uncheckIfChecked(IdcColorCurrent);
        enableIfNeeded(colorButton, true);
    }

    std::int32_t splineMode = 0;
    if (isChecked(IdcSplineStandard) && isChecked(IdcSplineAccelerated)) setChecked(IdcSplineAccelerated, false);
    if (isChecked(IdcSplineAccelerated)) {
        splineMode = 1;
        uncheckIfChecked(IdcSplineStandard);
    }

    std::uint8_t layerMode = 0;
    const win::WindowHandle layerEdit = m_LayerEdit.handle();
    if (isChecked(IdcLayerCurrent)) {
        uncheckIfChecked(IdcLayerFavorite);
        enableIfNeeded(layerEdit, false);
    }
    if (isChecked(IdcLayerFavorite)) {
        layerMode = 1;
        uncheckIfChecked(IdcLayerCurrent);
        enableIfNeeded(layerEdit, true);
    }

    const std::wstring typed = readEdit(layerEdit);
    const std::wstring layerName = filterLayerName(typed);
    if (layerName != typed) {
        win::setWindowText(layerEdit, layerName);
        win::setFocus(layerEdit);
        moveCaretToEnd(layerEdit);
    }

    const double tolerance = readNumber(IdcToleranceValue, m_Working.m_custom_tol_value, true);
    const double width = readNumber(IdcPolylineWidth, m_Working.m_polyline_width, false);

    m_Working.m_custom_tol_value = tolerance;
    m_Working.m_polyline_width = width;
    m_Working.m_color_mode = colorMode;
    m_Working.m_layer_mode = layerMode;
    m_Working.m_favorite_color_value = m_ColorButton.m_Color;
    m_Working.m_favorite_layer_name = layerName;
    m_Working.m_tol_mode = tolMode;
    m_Working.m_island_detection = 0;
    m_Working.m_combine_wipeout = combine ? 1 : 0;
    m_Working.m_optimize_boundary = optimize ? 1 : 0;
    m_Working.m_output_kind = outputKind;
    m_Working.m_spline_mode = splineMode;
    m_Working.m_generate_wipeout = wipeout ? 1 : 0;

    const win::WindowHandle apply = m_Apply.handle();
    if (m_Working.equalsCurrent()) {
        enableIfNeeded(apply, false);
    } else if (!win::isWindowEnabled(apply)) {
        // Enabled before the box: the box's own loop keeps ticking, and
        // those ticks must find APPLY enabled and not show it again.
        win::enableWindow(apply, true);
        const bool storedCustom = m_CurrentSettings && m_CurrentSettings->m_tol_mode == CSettingsData::TolModeCustom;
        if (m_Working.m_tol_mode == CSettingsData::TolModeCustom && !storedCustom)
            showInfoMessage(getText(CustomToleranceNotice));
    }

    enableIfNeeded(m_Default.handle(), !defaults.equalsCurrent());
}

void CSettingsDlg::OnApply()
{
    if (m_Working.m_custom_tol_value < MinCustomTolerance) {
        m_Working.m_custom_tol_value = MinCustomTolerance;
        win::setWindowText(m_ToleranceEdit.handle(), formatDouble(MinCustomTolerance));
    }
    if (m_CurrentSettings)
        CSettingsData::assign(*m_CurrentSettings, m_Working);
    else
        m_CurrentSettings = std::make_unique<CSettingsData>(m_Working);
    if (m_CurrentAppContext) saveSettings(*m_CurrentAppContext, m_Working);
}

void CSettingsDlg::OnDefaults()
{
    const CSettingsData defaults;
    if (m_CurrentSettings)
        CSettingsData::assign(*m_CurrentSettings, defaults);
    else
        m_CurrentSettings = std::make_unique<CSettingsData>(defaults);
    if (m_CurrentAppContext) saveSettings(*m_CurrentAppContext, defaults);

    win::setWindowText(m_WidthEdit.handle(), formatDouble(defaults.m_polyline_width));
    win::setWindowText(m_ToleranceEdit.handle(), formatDouble(defaults.m_custom_tol_value));
    m_ColorButton.m_Color = m_CurrentSettings->m_favorite_color_value;
    win::invalidateRect(m_ColorButton.handle(), nullptr, true);
    setBoxes(defaults, false);
}

void CSettingsDlg::OnCloseButton()
{
    win::outputDebugString(L"\nCloseBtn Click!");
    win::sendMessage(handle(), win::WmClose);
}

void CSettingsDlg::OnCancel()
{
    win::outputDebugString(L"\n--OnCancel-START--");
    endDialog(2);
}

void CSettingsDlg::OnDestroy()
{
    win::outputDebugString(L"\nWM_DESTROY");
    win::killTimer(handle(), TimerId);
    if (m_ButtonFont != win::FontHandle::None) win::deleteFont(m_ButtonFont);
    m_ButtonFont = win::FontHandle::None;
}
