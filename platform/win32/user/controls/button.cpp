// The button class: push buttons, check boxes, radio buttons, group boxes, owner-drawn ones.
#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/controls/control_state.h"

namespace w32::user {
namespace {

// check holds BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE and is changed through BM_SETCHECK.
// pushed is the pressed look, from mouse, Space or BM_SETSTATE; tracking is set by a mouse press
// alone, so that a button-up without its button-down does not click.
struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool tracking = false;
};

// Reads the style anew at each call, since BM_SETSTYLE can turn one kind into another during the
// button's life.
DWORD Kind(HWND button) {
    return StyleOf(button) & BS_TYPEMASK;
}

bool IsRadioKind(DWORD kind) {
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}
bool IsCheckKind(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
           kind == BS_AUTO3STATE;
}

void Redraw(HWND button) {
    InvalidateRect(button, nullptr, TRUE);
}

// An automatic radio button checks itself and clears the others of its group.
void CheckInGroup(HWND button) {
    // The walk starts at the button and ends when the group wraps round to it or yields no window.
    // The dialog code is asked as well as the style, because a window of another class may have
    // the same low style bits.
    HWND parent = GetParent(button);
    HWND item = button;
    do {
        if (item != button && IsRadioKind(StyleOf(item) & BS_TYPEMASK) &&
            (SendMessageA(item, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            SendMessageA(item, BM_SETCHECK, BST_UNCHECKED, 0);
        item = GetNextDlgGroupItem(parent, item, FALSE);
    } while (item && item != button);
    // Checked last, after the others are cleared, and through the message, so that BM_SETCHECK
    // stays the one place that stores and redraws the mark.
    SendMessageA(button, BM_SETCHECK, BST_CHECKED, 0);
}

// Shared by mouse, Space and BM_CLICK. The automatic kinds change their mark before the parent
// hears of the click, so a handler that sends BM_GETCHECK gets the new value; the other kinds
// leave the mark to the parent.
void Clicked(HWND button) {
    auto s = StateOf<ButtonState>(button);
    switch (Kind(button)) {
        case BS_AUTOCHECKBOX:
            SendMessageA(button, BM_SETCHECK, s->check ? BST_UNCHECKED : BST_CHECKED, 0);
            break;
        case BS_AUTO3STATE:
            // Steps through the three values in a ring: 0 to 1, 1 to 2, 2 back to 0.
            SendMessageA(button, BM_SETCHECK, (s->check + 1) % 3, 0);
            break;
        case BS_AUTORADIOBUTTON:
            CheckInGroup(button);
            break;
        default:
            break;
    }
    NotifyParent(button, BN_CLICKED);
}

// A push button shows as the default one while it has the focus, or when it is the default
// and no other push button has the focus.
bool ShowsDefault(HWND button) {
    HWND focus = GetFocus();
    if (focus == button)
        return true;
    if (Kind(button) != BS_DEFPUSHBUTTON)
        return false;
    // The default look is given up only to a sibling that reports itself as a plain push button.
    // With the focus in a sibling edit field, for instance, the default button keeps its look.
    return !(focus && GetParent(focus) == GetParent(button) &&
             (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON));
}

// The parent draws: it gets the device context, the client rectangle and the state bits in
// WM_DRAWITEM. SendMessageA returns only when the parent has finished, so the local record and the
// context stay valid while it draws.
void PaintOwnerDrawn(HWND button, const ButtonState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(button, &ps);
    DRAWITEMSTRUCT item{
        ODT_BUTTON, UINT(GetDlgCtrlID(button)), 0, ODA_DRAWENTIRE, 0, button, dc, {}, 0};
    GetClientRect(button, &item.rcItem);
    item.itemState = (s.pushed ? ODS_SELECTED : 0) | (HasFocus(button) ? ODS_FOCUS : 0) |
                     (IsWindowEnabled(button) ? 0 : ODS_DISABLED);
    SendMessageA(GetParent(button), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    EndPaint(button, &ps);
}

void Paint(HWND button) {
    auto s = StateOf<ButtonState>(button);
    DWORD kind = Kind(button);
    if (kind == BS_OWNERDRAW)
        return PaintOwnerDrawn(button, *s);
    ControlPaint paint(button, WM_CTLCOLORBTN, kind != BS_GROUPBOX);
    HDC dc = paint.dc();
    RECT r = paint.client();
    std::string text = TextOf(button);
    bool enabled = IsWindowEnabled(button);
    bool focus = HasFocus(button);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    if (kind == BS_GROUPBOX) {
        SIZE extent{0, 0};
        GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &extent);
        // The frame's top runs through the middle of the caption: with text 16 high it starts 8
        // below the client's top.
        RECT frame{r.left, r.top + extent.cy / 2, r.right, r.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            // The background patch interrupts the frame behind the caption. It is 4 wider than the
            // text, and moving its left edge by 2 leaves a gap of 2 on both sides.
            RECT label{r.left + 8, r.top, r.left + 12 + extent.cx, r.top + extent.cy};
            FillRect(dc, &label, paint.background());
            label.left += 2;
            DrawControlText(dc, text, label, DT_LEFT | DT_SINGLELINE, enabled);
        }
        return;
    }
    if (IsCheckKind(kind) || IsRadioKind(kind)) {
        int box = 13;
        bool left_text = StyleOf(button) & BS_LEFTTEXT;
        // Centres the 13-unit mark in the height: a client 20 high gives (20 - 13) / 2 = 3, so the
        // mark covers 3 to 16.
        int top = (r.bottom - r.top - box) / 2;
        RECT mark = left_text ? RECT{r.right - box, top, r.right, top + box}
                              : RECT{r.left, top, r.left + box, top + box};
        if (IsRadioKind(kind))
            DrawRadio(dc, mark, s->check == BST_CHECKED, enabled);
        else
            DrawCheckBox(dc, mark, s->check, enabled);
        RECT label = left_text ? RECT{r.left, r.top, mark.left - 4, r.bottom}
                               : RECT{mark.right + 4, r.top, r.right, r.bottom};
        DrawControlText(dc, text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
        if (focus && !text.empty()) {
            RECT measured = label;
            // DT_CALCRECT draws nothing and shrinks the rectangle to the text, so the focus ring
            // fits the words and not the whole label area.
            DrawTextA(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
            int h = measured.bottom - measured.top;
            RECT ring{label.left - 1, (r.bottom + r.top - h) / 2 - 1, measured.right + 1,
                      (r.bottom + r.top + h) / 2 + 1};
            DrawFocusRect(dc, &ring);
        }
        return;
    }
    // The pressed face and the label's shift by 1 go together, which makes the caption appear to
    // move with the button.
    bool pushed = s->pushed || s->check;
    DrawPushFace(dc, r, pushed, ShowsDefault(button));
    RECT label = r;
    if (pushed)
        OffsetRect(&label, 1, 1);
    DrawControlText(dc, text, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
    if (focus) {
        RECT ring = r;
        InflateRect(&ring, -4, -4);
        DrawFocusRect(dc, &ring);
    }
}

// CheckInGroup and ShowsDefault depend on these answers: the radio bit lets a button be cleared
// with its group, and the undefault bit lets a focused button take over the default look.
LRESULT DialogCode(HWND button) {
    DWORD kind = Kind(button);
    if (kind == BS_DEFPUSHBUTTON)
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (kind == BS_PUSHBUTTON || kind == BS_OWNERDRAW)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (IsRadioKind(kind))
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    if (kind == BS_GROUPBOX)
        return DLGC_STATIC;
    return DLGC_BUTTON;
}

LRESULT ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
    auto s = StateOf<ButtonState>(button);
    if (!s)
        return 0;
    switch (message) {
        case WM_GETDLGCODE:
            return DialogCode(button);
        case BM_GETCHECK:
            return s->check;
        case BM_SETCHECK:
            if (IsCheckKind(Kind(button)) || IsRadioKind(Kind(button))) {
                // Values above 2 count as checked, so 5 is stored as 1. The next test also turns 2
                // into 1 for kinds without a third state.
                UINT check = UINT(wparam) > BST_INDETERMINATE ? BST_CHECKED : UINT(wparam);
                if (check == BST_INDETERMINATE && Kind(button) != BS_3STATE &&
                    Kind(button) != BS_AUTO3STATE)
                    check = BST_CHECKED;
                if (s->check != check) {
                    s->check = check;
                    Redraw(button);
                }
            }
            return 0;
        case BM_GETSTATE:
            return s->check | (s->pushed ? BST_PUSHED : 0) | (HasFocus(button) ? BST_FOCUS : 0);
        case BM_SETSTATE:
            s->pushed = wparam != 0;
            Redraw(button);
            return 0;
        case BM_SETSTYLE: {
            DWORD style = StyleOf(button);
            // Only the low 16 bits, the button's own styles, are replaced; the window styles above
            // stay. With 0x50010000 and wParam 1 the result is 0x50010001.
            SetWindowLongA(button, GWL_STYLE, LONG_PTR((style & ~0xFFFF) | (wparam & 0xFFFF)));
            if (lparam)
                Redraw(button);
            return 0;
        }
        case BM_CLICK:
            if (IsWindowEnabled(button))
                Clicked(button);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (Kind(button) == BS_GROUPBOX)
                return 0;
            SetFocus(button);
            s->pushed = true;
            s->tracking = true;
            Redraw(button);
            return 0;
        case WM_LBUTTONUP: {
            if (!s->tracking)
                return 0;
            // The pressed state is cleared before Clicked runs, so the parent's handler finds the
            // button already released. A release outside the client area resets the look but does
            // not click.
            s->tracking = false;
            s->pushed = false;
            Redraw(button);
            RECT r;
            GetClientRect(button, &r);
            if (PtInRect(&r, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}))
                Clicked(button);
            return 0;
        }
        case WM_KEYDOWN:
            // Space only presses here; the click comes with the key's release. Key repeat just
            // sets the same flag again.
            if (wparam == VK_SPACE) {
                s->pushed = true;
                Redraw(button);
                return 0;
            }
            break;
        case WM_KEYUP:
            if (wparam == VK_SPACE && s->pushed) {
                s->pushed = false;
                Redraw(button);
                Clicked(button);
                return 0;
            }
            break;
        case WM_CHAR:
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // The default look moves with the focus, on the other push buttons as well.
            if (HWND parent = GetParent(button))
                InvalidateRect(parent, nullptr, FALSE);
            Redraw(button);
            // Losing the focus cancels a press in progress: with both flags cleared, the later key
            // or mouse release no longer clicks.
            if (message == WM_KILLFOCUS && s->pushed) {
                s->pushed = false;
                s->tracking = false;
            }
            return 0;
        }
        case WM_ENABLE:
            Redraw(button);
            return 0;
        case WM_PAINT:
            Paint(button);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as done, because Paint covers it; erasing here as well would
            // make the button flicker.
            return 1;
        default:
            break;
    }
    return DefWindowProcA(button, message, wparam, lparam);
}

}  // namespace

WindowClass ButtonClass() {
    return WindowClass{WC_BUTTONA, CS_DBLCLKS, ButtonProc};
}

}  // namespace w32::user
