// cfgassist as a module: its resource dialog, and its instance kept from the attach.
#include "platform/win32/kernel/module_declaration.h"
#include "platform/win32/kernel/modules.h"
#include "platform/win32/user/controls.h"
#include "platform/win32/user/user.h"
#include "setup/cfgassist/card_values.h"
#include "setup/cfgassist/resource_ids.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// CBS_DROPDOWNLIST allows no typed text, so a choice is an index into the entries; without
// CBS_SORT they keep the order in which they were added.
constexpr DWORD kListBox = kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// Each label stands right before its box, because a label's mnemonic moves the focus to the
// control that follows. The box heights of 90 and 70 include the dropped-down list.
constexpr DialogItemResource kConfigItems[] = {
    {"STATIC", cfgassist::kIoBaseLabel, "I/O &Base Address:", kChild, 10, 12, 70, 8},
    {"COMBOBOX", cfgassist::kIoBaseBox, "", kListBox, 95, 10, 110, 90},
    {"STATIC", cfgassist::kInterruptLabel, "Int&errupt:", kChild, 10, 32, 70, 8},
    {"COMBOBOX", cfgassist::kInterruptBox, "", kListBox, 95, 30, 110, 70},
    {"BUTTON", IDOK, "&OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 51, 58, 50, 14},
    {"BUTTON", IDCANCEL, "&Cancel", kChild | WS_TABSTOP, 119, 58, 50, 14},
};
constexpr DialogResource kDialogs[] = {
    {cfgassist::kConfigDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
     0, 220, 82, "Orvek W362/W362 Wireless LAN Card Properties", "Sans", 8, kConfigItems},
};
constexpr ModuleResources kResources{.dialogs = kDialogs};

BOOL attach(HINSTANCE instance, DWORD reason, LPVOID) {
    // DisplayConfigDlg needs the instance to find the dialog in this module's resources, and shows
    // none while it is null.
    cfgassist::Values().module = reason == DLL_PROCESS_ATTACH ? instance : nullptr;
    return TRUE;
}

}  // namespace

W32_DECLARE_MODULE(&kResources, attach);
