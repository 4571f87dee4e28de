// The dialog manager's keyboard: Tab and Shift+Tab through the tab stops, arrows within a
// group, Enter for the default button, Escape for Cancel.
#include <vector>

#include "platform/win32/user/dialog_state.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/window_table.h"

using namespace w32::user;

namespace {

// The dialog's controls in tab order, looking into child windows that hold controls of
// their own (WS_EX_CONTROLPARENT), as the platform does.
void Controls(HWND parent, std::vector<HWND>& out) {
    // The child list is copied under the lock and walked after its release, so the window calls
    // and the recursion below run without it.
    std::vector<HWND> children;
    {
        Guard guard(Lock());
        if (WindowPtr w = Find(parent))
            children = w->children;
    }
    for (HWND child : children) {
        if (GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
            // A hidden or disabled container drops out with everything inside it. The container
            // itself is never listed, while ordinary controls are listed whatever their state;
            // callers filter those with CanFocus.
            if (IsWindowVisible(child) && IsWindowEnabled(child))
                Controls(child, out);
        } else {
            out.push_back(child);
        }
    }
}

bool IsPushButton(HWND window, LRESULT code) {
    return window && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
}

bool CanFocus(HWND control) {
    return IsWindowVisible(control) && IsWindowEnabled(control);
}

DWORD StyleOf(HWND w) {
    return DWORD(GetWindowLongA(w, GWL_STYLE));
}

bool IsRadio(HWND control) {
    return SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON;
}

// Tabbing into a group of radio buttons lands on the checked one.
HWND CheckedInGroup(HWND dialog, HWND control) {
    if (!IsRadio(control))
        return control;
    HWND item = control;
    do {
        if (IsRadio(item) && SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED)
            return item;
        // The group walk wraps round, so coming back to the starting control means that no
        // reachable radio button is checked, and the start is kept.
        item = GetNextDlgGroupItem(dialog, item, FALSE);
    } while (item && item != control);
    return control;
}

void PressButton(HWND dialog, int id, HWND button) {
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    // A missing button is no obstacle: Escape in a dialog without a Cancel button still sends
    // IDCANCEL, with a null handle.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> items;
    Controls(dialog, items);
    if (items.empty())
        return nullptr;
    size_t n = items.size();
    // n stands for "not in the list", which is also the case for a null control.
    size_t start = n;
    for (size_t i = 0; i < n; ++i) {
        if (items[i] == control)
            start = i;
    }
    for (size_t step = 1; step <= n; ++step) {
        // From a known control the search wraps: with 4 items and start 3, step 1 forward gives (3
        // + 1) % 4 = 0. The last step lands on the control itself, which is returned if it is the
        // sole usable tab stop. Without a start the scan runs from the first item, or from the
        // last when going back.
        size_t i = start == n ? (previous ? n - step : step - 1)
                              : (previous ? (start + n - step) % n : (start + step) % n);
        if ((StyleOf(items[i]) & WS_TABSTOP) && CanFocus(items[i]))
            return items[i];
    }
    return nullptr;
}

// A group runs from a control with WS_GROUP up to the next one.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> items;
    Controls(dialog, items);
    size_t n = items.size(), at = n;
    for (size_t i = 0; i < n; ++i) {
        if (items[i] == control)
            at = i;
    }
    if (at == n)
        return nullptr;
    // The group reaches back to the nearest WS_GROUP control, or to the first item if there is
    // none, and ends before the next WS_GROUP.
    size_t first = at;
    while (first > 0 && !(StyleOf(items[first]) & WS_GROUP))
        --first;
    size_t end = at + 1;
    while (end < n && !(StyleOf(items[end]) & WS_GROUP))
        ++end;
    size_t size = end - first;
    for (size_t step = 1; step <= size; ++step) {
        // Positions wrap inside the group. With first 2, size 3 and at 4, forward gives 2 + (2 +
        // 1) % 3 = 2, and back gives 2 + (2 + 3 - 1) % 3 = 3.
        size_t i =
            first + (previous ? (at - first + size - step) % size : (at - first + step) % size);
        if (CanFocus(items[i]))
            return items[i];
    }
    return control;
}

// TRUE means that the message is used up, either by navigation or by being dispatched at the end,
// so the caller must not dispatch it again. FALSE is for messages that do not belong to this
// dialog.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (!msg || !IsWindow(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    if (msg->message == WM_KEYDOWN) {
        HWND focus = GetFocus();
        // The focused control says which keys it wants for itself. Where it claims one, the case
        // breaks out of the switch and the key is dispatched to it as an ordinary message.
        LRESULT code =
            focus ? SendMessageA(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg))
                  : 0;
        bool wants_all = code & DLGC_WANTALLKEYS;
        switch (msg->wParam) {
            case VK_TAB:
                if (wants_all || (code & DLGC_WANTTAB))
                    break;
                if (HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0))
                    FocusControl(dialog, CheckedInGroup(dialog, next));
                return TRUE;
            case VK_RETURN: {
                if (wants_all)
                    break;
                // A focused push button takes Enter ahead of the default button. Otherwise the
                // dialog names its default id, with IDOK standing in if it reports none.
                if (IsPushButton(focus, code) && IsWindowEnabled(focus)) {
                    PressButton(dialog, GetDlgCtrlID(focus), focus);
                    return TRUE;
                }
                LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                int id = HIWORD(UINT_PTR(def)) == DC_HASDEFID ? LOWORD(UINT_PTR(def)) : IDOK;
                PressButton(dialog, id, GetDlgItem(dialog, id));
                return TRUE;
            }
            case VK_ESCAPE:
                if (wants_all)
                    break;
                PressButton(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
                return TRUE;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (wants_all || (code & DLGC_WANTARROWS) || !focus)
                    break;
                bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(dialog, focus, back);
                if (next && next != focus) {
                    FocusControl(dialog, next);
                    // Moving to a radio button with an arrow also clicks it, so the selection
                    // follows the focus.
                    if (IsRadio(next))
                        SendMessageA(next, BM_CLICK, 0, 0);
                }
                return TRUE;
            }
            default:
                break;
        }
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}
