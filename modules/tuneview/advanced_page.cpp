// The Advanced page (dialog 112): how profiles manage TCP/IP and domain settings, network
// names' case, automatic DHCP renewal, and "Renew DHCP Now".
#include "modules/tuneview/module_state.h"
#include "modules/tuneview/module_window.h"
#include "modules/tuneview/resource_ids.h"
#include "modules/tuneview/settings_page.h"
#include "outside/wlanbook/renew_ip.h"

namespace tuneview {
namespace {

// Load and Apply both run over this table, and Command uses it to recognise a box, so a further
// box needs just its line here and its control in the dialog.
constexpr CheckBoxKey kBoxes[] = {
    {IDC_CONTROL_TCPIP, "Profiles/ControlTcpIp"},
    {IDC_CONTROL_LOGON, "Profiles/ControlLogon"},
    {IDC_CASE_SENSITIVE, "Misc/CaseSensNetName"},
    {IDC_AUTO_DHCP, "Misc/AutoDHCP"},
};

// The page borrows this pointer and does not free it; it is set in WM_INITDIALOG, before the first
// Load.
TDBASE* Settings(HWND page) {
    return reinterpret_cast<TDBASE*>(GetWindowLongPtrA(page, DWLP_USER));
}

void Load(HWND page) {
    LoadBoxes(page, Settings(page), kBoxes);
    SetEdited(page, false);
}

// When ConfirmApply says no, nothing is stored and the page keeps its edited state.
void Apply(HWND page) {
    if (!ConfirmApply(page))
        return;
    StoreBoxes(page, Settings(page), kBoxes);
    if (TDBASE* settings = Settings(page))
        settings->Save();
    SetEdited(page, false);
}

// Renewing the address acts at once; it neither stores settings nor marks the page as edited.
void Command(HWND page, int control, int code) {
    if (code != BN_CLICKED)
        return;
    if (IsBox(kBoxes, control))
        SetEdited(page, true);
    else if (control == IDC_APPLY)
        Apply(page);
    else if (control == IDC_RESTORE)
        Load(page);
    else if (control == IDC_RENEW_DHCP)
        RenewIpAddress();
}

LONG_PTR AdvancedProc(HWND page, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(GlobalSettings()));
            SetHeadingFont(page, IDC_PROFILES_HEADING);
            SetHeadingFont(page, IDC_OTHER_HEADING);
            Load(page);
            return TRUE;
        // Reloading picks up values changed in the global settings meanwhile and drops edits that
        // were not applied.
        case WM_SHOWWINDOW:
            Load(page);
            return FALSE;
        case WM_COMMAND:
            Command(page, LOWORD(wparam), HIWORD(wparam));
            return TRUE;
    }
    return FALSE;
}

}  // namespace

HWND CreateAdvancedPage(HWND owner) {
    return CreatePage(IDD_ADVANCED, owner, AdvancedProc);
}

}  // namespace tuneview
