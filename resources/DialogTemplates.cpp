#include "resources/ModuleResources.h"
#include "resources/ResourceIds.h"

#include "win/ControlMessages.h"

namespace resources {

namespace {

using win::DialogItemTemplate;

// Caption, system menu, modal frame, own font and the fixed system font
// (0x00C800C8): neither popup nor child, so the dialog is a top-level window
// without an owner link of its parent kind (the themed controls rely on it).
constexpr std::uint32_t DialogStyle = win::WsCaption | win::WsSysMenu | win::DsModalFrame | win::DsSetFont | win::DsFixedSys;
static_assert(DialogStyle == 0x00C800C8);

constexpr std::uint32_t Visible = win::WsVisible;
constexpr std::uint32_t Radio = Visible | win::BsAutoRadioButton;
constexpr std::uint32_t Check = Visible | win::BsAutoCheckBox | win::WsTabStop;
constexpr std::uint32_t Push = Visible | win::BsPushButton | win::WsTabStop;
// The edits show their value centred and scroll it sideways; the dialog paints no border around them.
constexpr std::uint32_t Edit = Visible | win::EsCenter | win::EsAutoHScroll | win::WsTabStop;
// Headings and captions carry the group style: each closes one radio group and opens the next.
constexpr std::uint32_t Label = Visible | win::SsLeft | win::WsGroup;

DialogItemTemplate item(const wchar_t* className, int id, std::uint32_t style, int x, int y, int cx, int cy)
{
    DialogItemTemplate i;
    i.className = className;
    i.id = id;
    i.style = style;
    i.x = x;
    i.y = y;
    i.cx = cx;
    i.cy = cy;
    return i;
}

win::DialogTemplate frame(int id, int cx, int cy)
{
    win::DialogTemplate d;
    d.id = id;
    d.style = DialogStyle;
    d.x = 0;
    d.y = 0;
    d.cx = cx;
    d.cy = cy;
    d.pointSize = 10;
    d.typeface = L"MS Shell Dlg";
    return d;
}

} // namespace

// Item texts are empty: the dialogs set them from the message table in the run's language.
win::DialogTemplate settingsDialogTemplate()
{
    win::DialogTemplate d = frame(IddSettings, 397, 191);
    const wchar_t* S = L"Static";
    const wchar_t* B = L"Button";
    const wchar_t* E = L"Edit";
    d.items = {
        item(S, IdcToleranceHeading, Label, 17, 9, 132, 10),
        item(B, IdcToleranceAuto, Radio, 17, 22, 138, 8),
        item(B, IdcToleranceCustom, Radio, 17, 32, 138, 8),
        item(E, IdcToleranceValue, Edit, 26, 44, 60, 12),
        item(S, IdcBoundaryHeading, Label, 17, 60, 132, 10),
        item(B, IdcOptimizeBoundary, Check, 17, 74, 138, 8),
        item(B, IdcOutputSolid, Radio, 17, 84, 138, 8),
        item(B, IdcOutputPolyline, Radio, 17, 94, 138, 8),
        item(E, IdcPolylineWidth, Edit, 26, 104, 60, 12),
        item(S, IdcWidthCaption, Label, 87, 106, 75, 8),
        item(B, IdcGenerateWipeout, Check, 26, 118, 132, 8),
        item(B, IdcCombineWipeout, Check, 26, 128, 132, 8),
        item(S, IdcSplineHeading, Label, 17, 142, 132, 10),
        item(B, IdcSplineStandard, Radio, 17, 156, 138, 8),
        item(B, IdcSplineAccelerated, Radio, 17, 166, 138, 8),
        item(S, IdcColorHeading, Label, 171, 9, 132, 10),
        item(B, IdcColorCurrent, Radio, 174, 23, 138, 8),
        item(B, IdcColorRandom, Radio, 174, 33, 138, 8),
        item(B, IdcColorFavorite, Radio, 174, 43, 138, 8),
        item(B, IdcColorButton, Push, 182, 54, 60, 12),
        item(S, IdcColorCaption, Label, 243, 56, 76, 8),
        item(S, IdcLayerHeading, Label, 171, 70, 138, 8),
        item(B, IdcLayerCurrent, Radio, 174, 84, 138, 8),
        item(B, IdcLayerFavorite, Radio, 174, 94, 138, 8),
        item(E, IdcLayerName, Edit, 183, 104, 108, 12),
        item(B, IdcApply, Push, 333, 10, 51, 17),
        item(B, IdcDefault, Push, 333, 27, 51, 17),
        item(B, IdcClose, Visible | win::BsDefPushButton | win::WsTabStop, 333, 163, 51, 17),
        item(S, IdcColumnDivider, Visible | win::SsEtchedVert, 161, 0, 1, 190),
        item(S, IdcButtonColumnEdge, Visible | win::SsEtchedVert, 320, 0, 1, 190),
        item(S, IdcStatic, Visible | win::SsEtchedHorz, 12, 19, 143, 1),
        item(S, IdcStatic, Visible | win::SsEtchedHorz, 166, 19, 143, 1),
        item(S, IdcStatic, Visible | win::SsEtchedHorz, 12, 70, 143, 1),
        item(S, IdcStatic, Visible | win::SsEtchedHorz, 166, 80, 143, 1),
        item(S, IdcStatic, Visible | win::SsEtchedHorz, 12, 152, 143, 1),
    };
    return d;
}

win::DialogTemplate progressDialogTemplate()
{
    win::DialogTemplate d = frame(IddProgress, 178, 35);
    d.items = {
        // Only the frame area's rectangle is used: it is never shown.
        item(L"Static", IdcFrameArea, win::SsBlackFrame, 116, 5, 51, 25),
        item(L"Static", IdcStatusCaption, Visible | win::SsLeft, 6, 5, 98, 9),
        item(L"Static", IdcStatusLine, Visible | win::SsLeft, 6, 13, 98, 9),
        item(L"Static", IdcElapsedLine, Visible | win::SsLeft, 6, 21, 98, 9),
    };
    return d;
}

} // namespace resources
