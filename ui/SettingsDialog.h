#pragma once
// The settings dialog (template 204). It edits a working copy of the
// settings record: a 50 ms timer rebuilds that copy from the controls on
// every tick and keeps the controls consistent (radio groups, enabled
// states, repaired number texts). APPLY stores the working copy, DEFAULT
// stores the defaults at once, CLOSE, Esc and the close box end the dialog
// with 2 and drop whatever was not applied. "Stored" means copied into
// m_CurrentSettings and written to the settings file.
//
// Runs on the command thread inside its modal loop; it needs a current
// application context (texts, brushes, settings paths) and a current
// settings record while its window lives.
#include "services/SettingsData.h"
#include "ui/ColorButton.h"
#include "ui/EditEx.h"
#include "ui/GResource.h"
#include "ui/ThemedButtonCtrl.h"
#include "ui/ThemedCheckboxCtrl.h"
#include "ui/ThemedLabelCtrl.h"

#include "win/AtlWindow.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The characters a layer name may not hold; the dialog drops them as they are typed.
inline constexpr std::wstring_view InvalidLayerNameChars = L"<>/\\\":;?*|='";

// The name without any of InvalidLayerNameChars.
std::wstring filterLayerName(const std::wstring& name);

// The whole text as a finite double; nothing when any of it is not part of
// the number (an empty text, "1e", "1+", " 1"), or when the value is not
// finite ("nan", "inf", "1e400"). Read with a point whatever the locale.
std::optional<double> parseDialogNumber(const std::wstring& text);

// What the SEttings keyword runs: a dialog object made for the run, shown
// modally from template 204 owned by the window, and destroyed when it has
// closed; its result is not used. Command thread.
void showSettingsDialog(win::WindowHandle owner);

class CSettingsDlg : public win::DialogImpl<CSettingsDlg> {
public:
    static constexpr int IDD = 204;
    static constexpr std::uintptr_t TimerId = 1;
    static constexpr std::uint32_t TimerPeriodMs = 50;
    static constexpr double MaxCustomTolerance = 100000;
    static constexpr win::ColorRef EditBackground = 0xFFFFFA;
    // The message shown when a custom tolerance is chosen over a stored automatic one.
    static constexpr int CustomToleranceNotice = 1501;

    // Loads the two button strips from m_ModuleInstance (a strip that fails
    // to load leaves its buttons without an image); the working record
    // starts as the defaults.
    CSettingsDlg();
    // Frees the fonts and bitmaps the window's end left.
    ~CSettingsDlg() override;

    bool processWindowMessage(win::WindowHandle window, std::uint32_t message, win::WParam wParam,
                              win::LParam lParam, win::LResult& result, std::uint32_t mapPart) override;

    // Dialog thread: one timer tick and the erase (public for tests and the benchmark).
    void tick();
    void eraseBackground(win::DcHandle dc);

    // The working record as the last tick built it.
    const CSettingsData& working() const { return m_Working; }
    // The x coordinate, in client pixels, where the button column starts.
    int splitPosition() const { return m_SplitPosition; }

private:
    bool OnInitDialog();
    void OnApply();
    void OnDefaults();
    void OnCloseButton();
    void OnCancel();
    void OnDestroy();

    bool isChecked(int id) const;
    void setChecked(int id, bool checked);
    void uncheckIfChecked(int id);
    void enableIfNeeded(win::WindowHandle window, bool enable);
    // At the start an unknown code leaves its group unchecked and the layer
    // edit follows the layer mode; for the defaults the timer does the rest.
    void setBoxes(const CSettingsData& record, bool atStart);
    void moveCaretToEnd(win::WindowHandle edit);
    double readNumber(int id, double previous, bool isTolerance);

    CThemedButtonCtrl m_Apply, m_Close, m_Default;
    std::array<CThemedCheckboxCtrl, 14> m_Boxes;
    CEditEx m_ToleranceEdit, m_WidthEdit, m_LayerEdit;
    CColorButton m_ColorButton;
    std::array<CThemedLabelCtrl, 7> m_Labels;
    int m_SplitPosition = 0;

    win::FontHandle m_ButtonFont = win::FontHandle::None;
    win::FontHandle m_HeadingFont = win::FontHandle::None;
    win::FontHandle m_EditFont = win::FontHandle::None;
    GResource m_CloseImage;  // strip 140: CLOSE and DEFAULT
    GResource m_ApplyImage;  // strip 141: APPLY
    win::BitmapHandle m_CloseStrip = win::BitmapHandle::None;
    win::BitmapHandle m_ApplyStrip = win::BitmapHandle::None;

    CSettingsData m_Working;
};
