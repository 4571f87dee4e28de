// The combo box class, as a drop-down list: the chosen item shows in the field; the arrow
// keys and typed initials choose another. The window has the field's height; the template's
// height is the dropped list's.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/controls/control_state.h"
#include "platform/win32/user/controls/item_list.h"

namespace w32::user {
namespace {

// selection is an index into items, or -1 for none, and has to be adjusted whenever items are
// added or removed before it. dropped drives the arrow's look, the key handling and the drop-down
// notifications.
struct ComboState {
    ItemList items;
    LONG_PTR selection = -1;
    bool dropped = false;
};

// The path for choices by the user. An empty list has to leave first, because clamp needs an upper
// bound that is not below the lower one. Choosing the current item again neither redraws nor
// notifies.
void Choose(HWND combo, ComboState& s, LONG_PTR index, bool notify) {
    if (!s.items.Count())
        return;
    // Clamping lets the arrow keys pass unchecked indexes: with 5 items, Down on item 4 gives 5
    // and comes back as 4. With no selection (-1), Up and Down both arrive at item 0.
    index = std::clamp<LONG_PTR>(index, 0, LONG_PTR(s.items.Count()) - 1);
    if (index == s.selection)
        return;
    s.selection = index;
    InvalidateRect(combo, nullptr, TRUE);
    if (notify)
        NotifyParent(combo, CBN_SELCHANGE);
}

// Does nothing when the list is already in the wanted state, so CBN_DROPDOWN and CBN_CLOSEUP are
// sent only on a real change.
void Drop(HWND combo, ComboState& s, bool down) {
    if (s.dropped == down)
        return;
    s.dropped = down;
    InvalidateRect(combo, nullptr, TRUE);
    NotifyParent(combo, down ? CBN_DROPDOWN : CBN_CLOSEUP);
}

// The field is one text line high; the rest of the template's height is the list's.
void FitField(HWND combo, HFONT font) {
    TEXTMETRICA tm = FontMetricsOf(combo, font);
    RECT r;
    GetWindowRect(combo, &r);
    // Keeps the width and, by SWP_NOMOVE, the position; the zeros are ignored. A font 16 high
    // gives a field of 24.
    SetWindowPos(combo, nullptr, 0, 0, r.right - r.left, tm.tmHeight + 8,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND combo, ComboState& s) {
    ControlPaint paint(combo, WM_CTLCOLOREDIT);
    HDC dc = paint.dc();
    RECT r = paint.client();
    bool enabled = IsWindowEnabled(combo);
    // BF_ADJUST shrinks r to the inside of the edge, so the fill, the arrow and the field below
    // all stay clear of the border.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    Fill(dc, r, enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    int arrow = GetSystemMetrics(SM_CXVSCROLL);
    DrawArrowButton(dc, RECT{r.right - arrow, r.top, r.right, r.bottom}, s.dropped, enabled);
    RECT field{r.left + 1, r.top + 1, r.right - arrow - 1, r.bottom - 1};
    // While the list is down the field drops its highlight and focus ring, even though the window
    // still has the focus.
    bool focus = HasFocus(combo) && !s.dropped;
    if (focus)
        Fill(dc, field, COLOR_HIGHLIGHT);
    // Disabled is tested first, so grey text wins over the highlight colour.
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT
                                 : focus  ? COLOR_HIGHLIGHTTEXT
                                          : COLOR_WINDOWTEXT));
    // The selection may be -1; the cast turns that into the largest unsigned value, which is
    // beyond the list, and the field stays blank.
    if (s.items.Valid(WPARAM(s.selection))) {
        RECT text = field;
        text.left += 2;
        // DT_NOPREFIX shows an ampersand in an item as it is instead of underlining the next
        // letter.
        DrawTextA(dc, s.items.At(s.selection).text.c_str(), -1, &text,
                  DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (focus)
        DrawFocusRect(dc, &field);
}

LRESULT ComboProc(HWND combo, UINT message, WPARAM wparam, LPARAM lparam) {
    auto s = StateOf<ComboState>(combo);
    if (!s)
        return 0;
    switch (message) {
        case WM_NCCREATE:
            // The height is fitted during creation, before the window is first shown. The answer
            // must be TRUE, since FALSE to WM_NCCREATE makes the creation fail.
            FitField(combo, FontOf(combo));
            return TRUE;
        case WM_SETFONT:
            // Measures with the font from the message, because DefWindowProcA handles the same
            // message only after this step.
            FitField(combo, reinterpret_cast<HFONT>(wparam));
            break;
        case CB_ADDSTRING:
        case CB_INSERTSTRING: {
            // A null pointer becomes an empty item, since a std::string can't be built from null.
            std::string text = lparam ? reinterpret_cast<LPCSTR>(lparam) : "";
            LRESULT index = message == CB_ADDSTRING
                                ? s->items.Add(text, GetWindowLongA(combo, GWL_STYLE) & CBS_SORT)
                                : s->items.Insert(LONG_PTR(wparam), text);
            // Keeps the same item chosen when a new one lands at or before it: with item 2 chosen,
            // an insertion at 1 moves the selection to 3. With no selection, -1, the test can't
            // hold.
            if (index >= 0 && index <= s->selection)
                ++s->selection;
            return index;
        }
        case CB_DELETESTRING: {
            LRESULT left = s->items.Delete(wparam);
            // Deleting the chosen item leaves none chosen; deleting an earlier one moves the index
            // down, so 2 becomes 1 after item 0 goes. A failed deletion changes neither.
            if (left >= 0 && LONG_PTR(wparam) == s->selection)
                s->selection = -1;
            else if (left >= 0 && LONG_PTR(wparam) < s->selection)
                --s->selection;
            InvalidateRect(combo, nullptr, TRUE);
            return left;
        }
        case CB_RESETCONTENT:
            s->items.Clear();
            s->selection = -1;
            InvalidateRect(combo, nullptr, TRUE);
            return 0;
        case CB_GETCOUNT:
            return LRESULT(s->items.Count());
        case CB_GETCURSEL:
            return s->selection;
        case CB_SETCURSEL:
            // An invalid index, which includes the usual -1, clears the selection and still
            // answers CB_ERR. No CBN_SELCHANGE is sent from here, so a parent can set the
            // selection inside its own handler without being called again.
            if (!s->items.Valid(wparam)) {
                s->selection = -1;
                InvalidateRect(combo, nullptr, TRUE);
                return CB_ERR;
            }
            s->selection = LONG_PTR(wparam);
            InvalidateRect(combo, nullptr, TRUE);
            return s->selection;
        case CB_GETLBTEXT:
            return s->items.CopyText(wparam, lparam);
        case CB_GETLBTEXTLEN:
            return s->items.Valid(wparam) ? LRESULT(s->items.At(wparam).text.size()) : CB_ERR;
        case CB_GETITEMDATA:
            // An item whose data is -1 gives the same answer as an invalid index; check the index
            // against CB_GETCOUNT where that matters.
            return s->items.Valid(wparam) ? LRESULT(s->items.At(wparam).data) : CB_ERR;
        case CB_SETITEMDATA:
            if (!s->items.Valid(wparam))
                return CB_ERR;
            s->items.At(wparam).data = ULONG_PTR(lparam);
            return 0;
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return s->items.Find(LONG_PTR(wparam), reinterpret_cast<LPCSTR>(lparam),
                                 message == CB_FINDSTRINGEXACT);
        case CB_SELECTSTRING: {
            // Chooses without notifying; the selection stays when nothing matches.
            LRESULT found =
                s->items.Find(LONG_PTR(wparam), reinterpret_cast<LPCSTR>(lparam), false);
            if (found >= 0) {
                s->selection = found;
                InvalidateRect(combo, nullptr, TRUE);
            }
            return found;
        }
        case CB_SHOWDROPDOWN:
            Drop(combo, *s, wparam != 0);
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return s->dropped;
        case WM_GETTEXT:
            // The window's text is the chosen item's text, empty when none is chosen. The length
            // message below must follow the same rule, as callers size their buffer by it.
            return CopyTextOut(
                s->items.Valid(WPARAM(s->selection)) ? s->items.At(s->selection).text : "", wparam,
                lparam);
        case WM_GETTEXTLENGTH:
            return s->items.Valid(WPARAM(s->selection))
                       ? LRESULT(s->items.At(s->selection).text.size())
                       : 0;
        case WM_GETDLGCODE: {
            // Asks the dialog for the arrow keys and characters, which would otherwise move the
            // focus or act as shortcuts instead of reaching the cases below.
            LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
            auto* msg = reinterpret_cast<const MSG*>(lparam);
            // While the list is down, Enter and Escape close it instead of ending the dialog.
            if (s->dropped && msg && msg->message == WM_KEYDOWN &&
                (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
                code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_LBUTTONDOWN:
            SetFocus(combo);
            // A click toggles the list. Drop updates dropped, so the test after it sees the new
            // state and reports the end of the selection only when the click closed the list.
            Drop(combo, *s, !s->dropped);
            if (!s->dropped)
                NotifyParent(combo, CBN_SELENDOK);
            return 0;
        case WM_KEYDOWN:
            switch (wparam) {
                case VK_UP:
                    Choose(combo, *s, s->selection - 1, true);
                    return 0;
                case VK_DOWN:
                    Choose(combo, *s, s->selection + 1, true);
                    return 0;
                case VK_HOME:
                    Choose(combo, *s, 0, true);
                    return 0;
                case VK_END:
                    Choose(combo, *s, LONG_PTR(s->items.Count()) - 1, true);
                    return 0;
                case VK_RETURN:
                case VK_ESCAPE:
                    if (s->dropped) {
                        Drop(combo, *s, false);
                        NotifyParent(combo, CBN_SELENDOK);
                    }
                    return 0;
                default:
                    break;
            }
            break;
        case WM_CHAR: {
            // An initial chooses the next item that starts with it.
            char initial[2] = {char(wparam), 0};
            // The cast to unsigned char matters: isprint is undefined for negative values, which
            // characters above 0x7F would give where char is signed.
            if (!std::isprint(static_cast<unsigned char>(initial[0])))
                return 0;
            // Starts from the current selection, so typing the same letter again can move on
            // through the items that share it.
            LRESULT found = s->items.Find(s->selection, initial, false);
            if (found >= 0)
                Choose(combo, *s, found, true);
            return 0;
        }
        case WM_KILLFOCUS:
            // The list closes before the parent learns of the lost focus, so CBN_CLOSEUP arrives
            // ahead of CBN_KILLFOCUS.
            if (s->dropped)
                Drop(combo, *s, false);
            InvalidateRect(combo, nullptr, TRUE);
            NotifyParent(combo, CBN_KILLFOCUS);
            return 0;
        case WM_SETFOCUS:
            InvalidateRect(combo, nullptr, TRUE);
            NotifyParent(combo, CBN_SETFOCUS);
            return 0;
        case WM_ENABLE:
            InvalidateRect(combo, nullptr, TRUE);
            return 0;
        case WM_PAINT:
            Paint(combo, *s);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcA(combo, message, wparam, lparam);
}

}  // namespace

// The class carries CS_DBLCLKS, so the second press of a quick pair arrives as WM_LBUTTONDBLCLK
// instead of WM_LBUTTONDOWN.
WindowClass ComboBoxClass() {
    return WindowClass{WC_COMBOBOXA, CS_DBLCLKS, ComboProc};
}

}  // namespace w32::user
