// chipcard's string table, dialog templates and icon, and the module declaration.
#include "chipcard/resources.h"

#include "chipcard/card_icon_png.h"
#include "platform/win32/kernel/module_declaration.h"
#include "platform/win32/user/user.h"

namespace chipcard {
namespace {

// Written by Entry and read through Module(), which the PIN dialogs pass to DialogBoxParamA so
// that their templates are looked up in this module.
HINSTANCE instance = nullptr;

// The attempts text is used as a printf format with one int, so it must keep exactly one %d: 3
// tries give "Attempts left: 3".
constexpr StringResource kStrings[] = {
    {kTextReading, "Reading data..."},
    {kTextOpening, "Opening  smart card..."},
    {kTextWriting, "Writing data..."},
    {kTextPinBlocked, "The PIN code is blocked."},
    {kTextCaption, "Orvek W362/W363"},
    {kTextAttemptsLeft, "Attempts left: %d"},
    {kTextNotIdentical, "The entered PIN codes are not identical."},
    {kTextCardBlocked, "The smart card is blocked and cannot be used any more."},
    {kTextPinTooLong, "PIN code cannot be longer than 8 characters."},
    {kTextOldPinWrong, "The old PIN code is not correct. Failed to change the PIN code."},
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kLabel = kChild | SS_LEFT;
// The PIN fields are masked and take digits only; the dialogs judge the length themselves.
constexpr DWORD kCodeField =
    kChild | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_NUMBER | ES_AUTOHSCROLL;
// Being the default button, it also answers Enter. Dialogs that judge a new PIN's length add
// WS_DISABLED, and updateOk lifts it once both new-PIN fields hold 4 to 8 characters.
constexpr DWORD kOk = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kCancel = kChild | WS_TABSTOP | BS_PUSHBUTTON;

// "#102" names the icon resource by number and must follow kStatusIcon.
constexpr DialogItemResource kStatusItems[] = {
    {"STATIC", -1, "#102", kChild | SS_ICON, 7, 7, 21, 20},
    {"STATIC", kStatusText, "Reading card...", kLabel | SS_NOPREFIX, 36, 9, 137, 9},
    {PROGRESS_CLASSA, kStatusProgress, "", kChild | WS_BORDER, 36, 22, 137, 10},
};

// The attempts line starts empty because setAttempts fills it during WM_INITDIALOG. OK is enabled
// from the start, as this dialog has no new PIN to judge.
constexpr DialogItemResource kPinItems[] = {
    {"STATIC", -1, "Type the PIN code for your smart card.", kLabel, 7, 7, 176, 9},
    {"STATIC", kAttemptsLine, "", kLabel, 7, 20, 176, 9},
    {"EDIT", kPinField, "", kCodeField, 7, 34, 90, 12},
    {"BUTTON", IDOK, "OK", kOk, 77, 56, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", kCancel, 133, 56, 50, 14},
};

// The order of the items is also the tab order: PUK, new PIN, confirmation, OK, Cancel. The PUK's
// length has no say in enabling OK.
constexpr DialogItemResource kUnblockItems[] = {
    {"STATIC", -1,
     "To unblock and change the PIN code, type the smart card's PUK code and then a new PIN "
     "code.",
     kLabel, 7, 7, 196, 18},
    {"STATIC", kAttemptsLine, "", kLabel, 7, 29, 196, 9},
    {"STATIC", -1, "PUK code:", kLabel, 7, 45, 60, 9},
    {"EDIT", kPukField, "", kCodeField, 72, 43, 90, 12},
    {"STATIC", -1, "PIN code:", kLabel, 7, 61, 60, 9},
    {"EDIT", kUnblockPinField, "", kCodeField, 72, 59, 90, 12},
    {"STATIC", -1, "Confirm:", kLabel, 7, 77, 60, 9},
    {"EDIT", kUnblockConfirmField, "", kCodeField, 72, 75, 90, 12},
    {"BUTTON", IDOK, "OK", kOk | WS_DISABLED, 97, 97, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", kCancel, 153, 97, 50, 14},
};

// No attempts line here, matching showsTries being false for this dialog. The old PIN comes first
// on screen although its id is the higher one.
constexpr DialogItemResource kChangeItems[] = {
    {"STATIC", -1, "Type a new PIN code.", kLabel, 7, 7, 176, 9},
    {"STATIC", -1, "Old PIN code:", kLabel, 7, 23, 60, 9},
    {"EDIT", kOldPinField, "", kCodeField, 72, 21, 90, 12},
    {"STATIC", -1, "New PIN code:", kLabel, 7, 39, 60, 9},
    {"EDIT", kNewPinField, "", kCodeField, 72, 37, 90, 12},
    {"STATIC", -1, "Confirm:", kLabel, 7, 55, 60, 9},
    {"EDIT", kChangeConfirmField, "", kCodeField, 72, 53, 90, 12},
    {"BUTTON", IDOK, "OK", kOk | WS_DISABLED, 77, 75, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", kCancel, 133, 75, 50, 14},
};

// Without WS_VISIBLE, since DialogBoxParamA shows the window itself after WM_INITDIALOG, when the
// attempts line is already filled.
constexpr DWORD kModal =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
// A modeless dialog is not shown by its creation unless the template says WS_VISIBLE. Without
// WS_SYSMENU the caption has no close button.
constexpr DWORD kModeless =
    WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT | DS_CENTER;

// Sizes and positions are in dialog units, which scale with the font given here. In the PIN dialog
// Cancel ends at 133 + 50 = 183, leaving a margin of 7 in the width of 190.
constexpr DialogResource kDialogs[] = {
    {kStatusDialog, kModeless, 0, 0, 180, 40, "Smart Card Status", "MS Shell Dlg", 8, kStatusItems},
    {kPinDialog, kModal, 0, 0, 190, 77, "Enter PIN Code", "MS Shell Dlg", 8, kPinItems},
    {kUnblockDialog, kModal, 0, 0, 210, 118, "Unblock PIN Code", "MS Shell Dlg", 8, kUnblockItems},
    {kChangeDialog, kModal, 0, 0, 190, 96, "Change PIN Code", "MS Shell Dlg", 8, kChangeItems},
};

// The icon shares the number 102 with kStatusDialog; they do not clash because icons and dialogs
// are looked up by type as well.
constexpr ImageResource kIcons[] = {{kStatusIcon, kCardIconPng}};

constexpr ModuleResources kResources{.strings = kStrings, .dialogs = kDialogs, .icons = kIcons};

BOOL Entry(HINSTANCE module, DWORD reason, LPVOID) {
    instance = reason == DLL_PROCESS_ATTACH ? module : nullptr;
    // FALSE on process attach would make the load fail.
    return TRUE;
}

}  // namespace

HINSTANCE Module() {
    return instance;
}

}  // namespace chipcard

W32_DECLARE_MODULE(&chipcard::kResources, chipcard::Entry);
