/*
 * Gives dialogs and controls the numbers, flag bits and structures they exchange through
 * sendMessage, with helpers that pack two 16-bit halves into one parameter and take them apart
 * again. A notification's structure travels as a pointer in lParam, and the flags in it or in the
 * answer decide what is painted next. Some groups are bits to be combined and others are plain
 * values to be compared after masking, so check which kind a constant is before testing it with &.
 */
#pragma once
// Message numbers, styles and structures of dialogs and controls, kept at the
// platform's values because the plug-in's code relies on them.
#include "win/Gdi.h"
#include "win/Window.h"

#include <cstdint>

namespace win {

// Window messages.
inline constexpr std::uint32_t WmCtlColorMsgBox = 0x0132;
// The control sends these colour requests with its DC in wParam and its own handle in lParam; the
// answer is a brush handle for the ground, or 0 for none.
inline constexpr std::uint32_t WmCtlColorEdit = 0x0133;
inline constexpr std::uint32_t WmCtlColorListBox = 0x0134;
inline constexpr std::uint32_t WmCtlColorBtn = 0x0135;
inline constexpr std::uint32_t WmCtlColorDlg = 0x0136;
inline constexpr std::uint32_t WmCtlColorScrollBar = 0x0137;
inline constexpr std::uint32_t WmCtlColorStatic = 0x0138;
inline constexpr std::uint32_t WmNextDlgCtl = 0x0028;
// For this message and WmNotify, lParam points at a structure the sender keeps on its stack, so a
// receiver must not hold on to the pointer after it returns.
inline constexpr std::uint32_t WmDrawItem = 0x002B;
inline constexpr std::uint32_t WmNotify = 0x004E;
inline constexpr std::uint32_t WmGetDlgCode = 0x0087;
inline constexpr std::uint32_t WmSysKeyDown = 0x0104;
inline constexpr std::uint32_t WmSysCommand = 0x0112;
inline constexpr std::uint32_t WmRButtonDown = 0x0204;
inline constexpr std::uint32_t WmRButtonUp = 0x0205;
inline constexpr std::uint32_t WmMouseHover = 0x02A1;
inline constexpr std::uint32_t WmMouseLeave = 0x02A3;

// WM_SYSCOMMAND: the close box.
inline constexpr WParam ScClose = 0xF060;

// Dialog messages and styles.
inline constexpr std::uint32_t DmGetDefId = WmUser + 0;
inline constexpr std::uint32_t DmSetDefId = WmUser + 1;
inline constexpr LResult DcHasDefId = 0x534B;
inline constexpr std::uint32_t DsFixedSys = 0x08;
inline constexpr std::uint32_t DsSetFont = 0x40;
inline constexpr std::uint32_t DsModalFrame = 0x80;
inline constexpr std::uint32_t DsCenter = 0x0800;

// WM_GETDLGCODE answers.
inline constexpr LResult DlgcWantArrows = 0x0001;
inline constexpr LResult DlgcWantTab = 0x0002;
inline constexpr LResult DlgcWantAllKeys = 0x0004;
inline constexpr LResult DlgcHasSetSel = 0x0008;
inline constexpr LResult DlgcDefPushButton = 0x0010;
inline constexpr LResult DlgcUndefPushButton = 0x0020;
inline constexpr LResult DlgcRadioButton = 0x0040;
inline constexpr LResult DlgcWantChars = 0x0080;
inline constexpr LResult DlgcStatic = 0x0100;
inline constexpr LResult DlgcButton = 0x2000;

// Keys beyond the ones win/Messages.h names.
inline constexpr std::uint32_t VkShift = 0x10;
inline constexpr std::uint32_t VkEnd = 0x23;
inline constexpr std::uint32_t VkHome = 0x24;
inline constexpr std::uint32_t VkLeft = 0x25;
inline constexpr std::uint32_t VkUp = 0x26;
inline constexpr std::uint32_t VkRight = 0x27;
inline constexpr std::uint32_t VkDown = 0x28;
inline constexpr std::uint32_t VkDelete = 0x2E;

// Mouse key state in wParam.
inline constexpr WParam MkLButton = 0x0001;
inline constexpr WParam MkRButton = 0x0002;

// Buttons.
inline constexpr std::uint32_t BmGetCheck = 0x00F0;
inline constexpr std::uint32_t BmSetCheck = 0x00F1;
inline constexpr std::uint32_t BmGetState = 0x00F2;
inline constexpr std::uint32_t BmSetState = 0x00F3;
inline constexpr std::uint32_t BmSetStyle = 0x00F4;
inline constexpr std::uint32_t BmClick = 0x00F5;
inline constexpr std::uint32_t BnClicked = 0;
// The button types are values in the low four bits, not flags: 0x3 is an automatic check box, not
// 0x1 combined with 0x2. Mask with BsTypeMask, then compare.
inline constexpr std::uint32_t BsPushButton = 0x0;
inline constexpr std::uint32_t BsDefPushButton = 0x1;
inline constexpr std::uint32_t BsCheckBox = 0x2;
inline constexpr std::uint32_t BsAutoCheckBox = 0x3;
inline constexpr std::uint32_t BsRadioButton = 0x4;
inline constexpr std::uint32_t BsGroupBox = 0x7;
inline constexpr std::uint32_t BsAutoRadioButton = 0x9;
inline constexpr std::uint32_t BsOwnerDraw = 0xB;
inline constexpr std::uint32_t BsTypeMask = 0xF;
inline constexpr WParam BstUnchecked = 0;
inline constexpr WParam BstChecked = 1;
// These two bits share the BmGetState answer with BstChecked: a checked button with the focus
// gives 0x1 | 0x8 = 0x9.
inline constexpr LResult BstPushed = 0x4;
inline constexpr LResult BstFocus = 0x8;

// Statics.
inline constexpr std::uint32_t SsLeft = 0x0;
inline constexpr std::uint32_t SsCenter = 0x1;
inline constexpr std::uint32_t SsRight = 0x2;
inline constexpr std::uint32_t SsBlackFrame = 0x7;
inline constexpr std::uint32_t SsEtchedHorz = 0x10;
inline constexpr std::uint32_t SsEtchedVert = 0x11;
inline constexpr std::uint32_t SsNotify = 0x100;

// Edits.
inline constexpr std::uint32_t EmGetSel = 0x00B0;
inline constexpr std::uint32_t EmSetSel = 0x00B1;
inline constexpr std::uint32_t EmScrollCaret = 0x00B7;
inline constexpr std::uint32_t EmReplaceSel = 0x00C2;
inline constexpr std::uint32_t EsCenter = 0x0001;
inline constexpr std::uint32_t EsAutoHScroll = 0x0080;
inline constexpr std::uint32_t EnChange = 0x0300;

// Owner draw.
inline constexpr std::uint32_t OdtButton = 4;
inline constexpr std::uint32_t OdaDrawEntire = 0x1;
inline constexpr std::uint32_t OdaSelect = 0x2;
inline constexpr std::uint32_t OdaFocus = 0x4;
inline constexpr std::uint32_t OdsSelected = 0x0001;
inline constexpr std::uint32_t OdsDisabled = 0x0004;
inline constexpr std::uint32_t OdsFocus = 0x0010;

// What the parent needs to draw an owner-drawn control. The DC belongs to the sender's paint and
// ends with it, so the drawing has to happen while the message is handled.
struct DrawItemStruct {
    std::uint32_t ctlType = 0;
    std::uint32_t ctlId = 0;
    std::uint32_t itemId = 0;
    std::uint32_t itemAction = 0;
    std::uint32_t itemState = 0;
    WindowHandle item = WindowHandle::None;
    DcHandle dc = DcHandle::None;
    Rect rect;
    std::uintptr_t itemData = 0;
};

// Notifications.
struct NotifyHeader {
    // The header says who sent the notification and which one it is. One WmNotify message carries
    // many kinds, so read the code before taking lParam for a larger structure.
    WindowHandle from = WindowHandle::None;
    std::uintptr_t idFrom = 0;
    std::uint32_t code = 0;
};
// A negative code in an unsigned field: -12 is stored as 0xFFFFFFF4, so compare it as unsigned.
inline constexpr std::uint32_t NmCustomDraw = static_cast<std::uint32_t>(-12);

// Custom draw.
inline constexpr std::uint32_t CddsPrePaint = 0x1;
inline constexpr std::uint32_t CddsPostPaint = 0x2;
inline constexpr std::uint32_t CddsPreErase = 0x3;
inline constexpr std::uint32_t CddsPostErase = 0x4;
inline constexpr std::uint32_t CddsItem = 0x10000;
inline constexpr std::uint32_t CdisSelected = 0x01;
inline constexpr std::uint32_t CdisGrayed = 0x02;
inline constexpr std::uint32_t CdisDisabled = 0x04;
inline constexpr std::uint32_t CdisChecked = 0x08;
inline constexpr std::uint32_t CdisFocus = 0x10;
inline constexpr std::uint32_t CdisDefault = 0x20;
inline constexpr std::uint32_t CdisHot = 0x40;
// The parent's answers are bits, and DoDefault is their absence: it can only be seen as no other
// bit being set.
inline constexpr LResult CdrfDoDefault = 0x0;
inline constexpr LResult CdrfSkipDefault = 0x4;
inline constexpr LResult CdrfNotifyPostPaint = 0x10;
inline constexpr LResult CdrfNotifyItemDraw = 0x20;
inline constexpr LResult CdrfNotifyPostErase = 0x40;

// The header has to stay the first member, because a receiver reads lParam as a NotifyHeader
// before it knows that this is a custom draw.
struct CustomDrawInfo {
    NotifyHeader header;
    std::uint32_t drawStage = 0;
    DcHandle dc = DcHandle::None;
    Rect rect;
    std::uintptr_t itemSpec = 0;
    std::uint32_t itemState = 0;
    LParam itemParam = 0;
};

// Reflected messages come back to the child at this offset.
inline constexpr std::uint32_t OcmBase = WmUser + 0x1C00;

// Packing of two 16-bit halves, as the platform's messages carry them.
constexpr WParam makeWParam(std::uint32_t low, std::uint32_t high)
{
    // Each half is cut to 16 bits, so an oversized low value cannot spill into the high one:
    // makeWParam(0x10005, 1) gives 0x00010005.
    return static_cast<WParam>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr LParam makeLParam(int low, int high)
{
    // Negative coordinates keep their low 16 bits: makeLParam(-3, 2) gives 0x0002FFFD. The high
    // half is made unsigned before the shift so that it does not run into an int's sign bit.
    return static_cast<LParam>(static_cast<std::uint32_t>(low & 0xFFFF) | (static_cast<std::uint32_t>(high & 0xFFFF) << 16));
}
constexpr std::uint32_t loWord(std::uintptr_t v) { return static_cast<std::uint32_t>(v & 0xFFFF); }
constexpr std::uint32_t hiWord(std::uintptr_t v) { return static_cast<std::uint32_t>((v >> 16) & 0xFFFF); }
// Signed coordinates of a mouse message.
constexpr int xOf(LParam v) { return static_cast<std::int16_t>(v & 0xFFFF); }
// The cast to 16 bits with a sign undoes makeLParam: 0xFFFD comes back as -3, where loWord would
// give 65533.
constexpr int yOf(LParam v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

} // namespace win
