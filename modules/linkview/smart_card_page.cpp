// The Smart Card page (dialog 110): what the host knows of the smart card ("Sc*" keys of
// "Status"), and the buttons that lock and unlock the card's data, switch its PIN request and
// change its PIN.
#include <optional>

#include "chipcard/directory.h"
#include "chipcard/pin.h"
#include "chipcard/status_window.h"
#include "modules/linkview/module_state.h"
#include "modules/linkview/module_window.h"
#include "modules/linkview/page_parts.h"
#include "modules/linkview/resource_ids.h"
#include "modules/linkview/smart_card_buttons.h"
#include "outside/devlink/kran_comm.h"
#include "outside/wlconsole/host_notifications.h"
#include "outside/wlconsole/wlconsole_api.h"

namespace linkview {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMilliseconds = 1000;

struct SmartCardPage {
    PagePicture picture;
    // The key values last applied to the buttons; none at first.
    std::optional<SmartCardKeys> applied;
};

SmartCardKeys Keys() {
    return {StatusInt("ScLocked"), StatusInt("ScSIM"), StatusInt("ScPinEnables")};
}

void FillCardRecord(HWND page) {
    SetDlgItemTextA(page, IDC_SC_CREATED_BY, StatusStr("ScCreateUser"));
    SetDlgItemTextA(page, IDC_SC_CREATED, StatusStr("ScCreateDate"));
    SetDlgItemTextA(page, IDC_SC_COMMENT, StatusStr("ScComment"));
}

void Apply(HWND page, int control, const ButtonState& state) {
    if (state.text)
        SetDlgItemTextA(page, control, Text(state.text));
    EnableWindow(GetDlgItem(page, control), state.enabled);
}

void Tick(HWND page) {
    SetDlgItemTextA(page, IDC_SC_TYPE, StatusStr("ScType"));
    SetDlgItemTextA(page, IDC_SC_STATUS, StatusStr("ScStatus"));
    SetDlgItemTextA(page, IDC_SC_PIN_STATUS, StatusStr("ScPin"));
    SmartCardPage* p = PageStateOf<SmartCardPage>(page);
    const SmartCardKeys keys = Keys();
    if (p->applied == keys)
        return;
    p->applied = keys;
    const SmartCardButtons buttons = ButtonsFor(keys);
    Apply(page, IDC_LOCK, buttons.lock);
    Apply(page, IDC_PIN_REQUEST, buttons.pinRequest);
    Apply(page, IDC_CHANGE_PIN, buttons.change);
}

void Open(HWND page) {
    SmartCardPage* p = MakePageState<SmartCardPage>(page);
    p->picture.create(page, IDB_CARD);
    SetHeadingFont(page, IDC_SC_HEADING);
    SetHeadingFont(page, IDC_SC_LOCK_HEADING);
    FillCardRecord(page);
    SCStatusSetParent(page);
    SetTimer(page, kRefreshTimer, kRefreshMilliseconds, nullptr);
}

// Each button works in a directory of its own, whose end closes the card session it opened.
void LockPressed() {
    SCI_DIR directory;
    if (StatusInt("ScLocked")) {
        LoadScData();
        return;
    }
    SCPinLockPin();
    DropScData();
    if (CommG.ConnectionHandle >= 0)
        CommG.CloseConnection();
}

void PinRequestPressed(HWND page) {
    SCI_DIR directory;
    if (StatusInt("ScPinEnables")) {
        // Forgotten first, so that the user must type the PIN to switch its request off.
        SCPinLockPin();
        SCStatusSetParent(page);
        if (directory.Open() == 0)
            SCPinDisablePin();
        return;
    }
    SCStatusSetParent(page);
    directory.Open();
    SCPinEnablePin();
}

void ChangePressed(HWND page) {
    if (!StatusInt("ScPinEnables"))
        return;
    SCI_DIR directory;
    SCStatusSetParent(page);
    if (directory.Open() == 0)
        SCPinChangePin();
}

LONG_PTR SmartCardProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    SmartCardPage* p = PageStateOf<SmartCardPage>(page);
    switch (message) {
        case WM_INITDIALOG:
            Open(page);
            return TRUE;
        case WM_TIMER:
            if (wparam == kRefreshTimer)
                Tick(page);
            return TRUE;
        case HN_SMART_CARD_OPENED:
        case HN_SMART_CARD_CHANGED:
            FillCardRecord(page);
            return TRUE;
        case WM_COMMAND:
            if (HIWORD(wparam) != BN_CLICKED)
                return TRUE;
            if (LOWORD(wparam) == IDC_LOCK)
                LockPressed();
            else if (LOWORD(wparam) == IDC_PIN_REQUEST)
                PinRequestPressed(page);
            else if (LOWORD(wparam) == IDC_CHANGE_PIN)
                ChangePressed(page);
            return TRUE;
        case WM_DESTROY:
            KillTimer(page, kRefreshTimer);
            EndPageState<SmartCardPage>(page);
            return FALSE;
    }
    if (p)
        p->picture.pass(message, wparam, lparam);
    return FALSE;
}

}  // namespace

HWND CreateSmartCardPage(HWND owner) {
    return CreatePage(IDD_SMART_CARD, owner, SmartCardProc);
}

}  // namespace linkview
