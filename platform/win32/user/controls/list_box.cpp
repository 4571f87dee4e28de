// The list box class: items with data, one selection, owner drawing, scrolling by the top index.
#include <algorithm>

#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/controls/control_state.h"
#include "platform/win32/user/controls/item_list.h"

namespace w32::user {
namespace {

struct ListBoxState {
    ItemList items;
    // -1 means no selection; otherwise an index that insertions and deletions must shift.
    LONG_PTR selection = -1;
    // Index of the item drawn first, not a pixel offset.
    LONG_PTR top = 0;
    // Zero means not measured yet; ItemHeight fills it and WM_SETFONT clears it.
    int item_height = 0;
};

bool OwnerDrawn(HWND list) {
    return StyleOf(list) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
}
bool VariableHeights(HWND list) {
    return StyleOf(list) & LBS_OWNERDRAWVARIABLE;
}
// Without strings, the caller's lparam is the item's data and must never be read as text.
bool HasStrings(HWND list) {
    return !OwnerDrawn(list) || (StyleOf(list) & LBS_HASSTRINGS);
}

int ItemHeight(HWND list, ListBoxState& s) {
    if (s.item_height)
        return s.item_height;
    TEXTMETRICA tm = FontMetricsOf(list);
    // Stored before the parent is asked, so if its handler queries the height it gets this value
    // instead of starting another measurement.
    s.item_height = tm.tmHeight;
    if (OwnerDrawn(list)) {
        // Fixed owner-drawn items are measured once, by the parent.
        MEASUREITEMSTRUCT m{ODT_LISTBOX, UINT(GetDlgCtrlID(list)), 0, 0, UINT(tm.tmHeight), 0};
        SendMessageA(GetParent(list), WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
        // VisibleCount divides by this height, so an answer of 0 is raised to 1.
        s.item_height = std::max<int>(1, int(m.itemHeight));
    }
    return s.item_height;
}

// Variable owner-drawn items are measured by the parent, item by item, whenever they are laid
// out, so an item's height follows what it shows now.
int ItemHeightAt(HWND list, ListBoxState& s, LONG_PTR index) {
    // An index with no item gets the common height.
    if (!VariableHeights(list) || !s.items.Valid(index))
        return ItemHeight(list, s);
    MEASUREITEMSTRUCT m{ODT_LISTBOX, UINT(GetDlgCtrlID(list)),  UINT(index),
                        0,           UINT(ItemHeight(list, s)), s.items.At(index).data};
    SendMessageA(GetParent(list), WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
    return std::max<int>(1, int(m.itemHeight));
}

// The client rows of item index, counted from the top item (negative above it).
RECT ItemRect(HWND list, ListBoxState& s, LONG_PTR index) {
    RECT client;
    GetClientRect(list, &client);
    // With 16-pixel items and item 3 on top, item 5 is at 32 to 48 and item 1 at -32 to -16. At
    // most one of the two loops runs.
    int top = 0;
    for (LONG_PTR i = s.top; i < index; ++i)
        top += ItemHeightAt(list, s, i);
    for (LONG_PTR i = index; i < s.top; ++i)
        top -= ItemHeightAt(list, s, i);
    return {0, top, client.right, top + ItemHeightAt(list, s, index)};
}

int VisibleCount(HWND list, ListBoxState& s) {
    RECT r;
    GetClientRect(list, &r);
    // Counts whole items: 100 pixels hold 6 items of 16. With variable heights the count starts at
    // the current top: 30, 40 and 50 give 2, as the third would end at 120. At least 1 is
    // returned, so paging moves even in a tiny list.
    if (!VariableHeights(list))
        return std::max(1, int(r.bottom / ItemHeight(list, s)));
    int count = 0;
    for (int y = 0; s.top + count < LONG_PTR(s.items.Count()); ++count) {
        y += ItemHeightAt(list, s, s.top + count);
        if (y > r.bottom)
            break;
    }
    return std::max(1, count);
}

void Select(HWND list, ListBoxState& s, LONG_PTR index, bool notify) {
    // Clamping lets the key handlers pass indexes off either end; an empty list gives -1. An
    // unchanged selection returns early, without a repaint or a notification.
    index = s.items.Count() ? std::clamp<LONG_PTR>(index, 0, LONG_PTR(s.items.Count()) - 1) : -1;
    if (index == s.selection)
        return;
    s.selection = index;
    if (index >= 0 && index < s.top)
        s.top = index;
    // Scrolls so that the item becomes the last visible one: with fixed heights and 5 visible,
    // index 9 gives top 5, showing 5 to 9.
    if (index >= s.top + VisibleCount(list, s))
        s.top = index - VisibleCount(list, s) + 1;
    InvalidateRect(list, nullptr, TRUE);
    // Mouse and key handlers pass notify as true, LB_SETCURSEL and LB_SELECTSTRING as false, so a
    // program that sets the selection gets no LBN_SELCHANGE back.
    if (notify && (StyleOf(list) & LBS_NOTIFY))
        NotifyParent(list, LBN_SELCHANGE);
}

void Paint(HWND list, ListBoxState& s) {
    ControlPaint paint(list, WM_CTLCOLORLISTBOX);
    HDC dc = paint.dc();
    RECT client = paint.client();
    bool focus = HasFocus(list);
    int y = 0;
    for (LONG_PTR i = s.top; i < LONG_PTR(s.items.Count()); ++i) {
        RECT r{0, y, client.right, y + ItemHeightAt(list, s, i)};
        y = r.bottom;
        // Drawing stops once an item starts below the client, so a partly visible last one is
        // still drawn.
        if (r.top >= client.bottom)
            break;
        bool selected = i == s.selection;
        // The parent draws the whole item, selection included, into this paint's DC; the state
        // flags tell it what to show.
        if (OwnerDrawn(list)) {
            DRAWITEMSTRUCT item{
                ODT_LISTBOX,
                UINT(GetDlgCtrlID(list)),
                UINT(i),
                ODA_DRAWENTIRE,
                (selected ? ODS_SELECTED : 0u) | (selected && focus ? ODS_FOCUS : 0u),
                list,
                dc,
                r,
                s.items.At(i).data};
            SendMessageA(GetParent(list), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
            continue;
        }
        if (selected)
            Fill(dc, r, COLOR_HIGHLIGHT);
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text = r;
        text.left += 2;
        DrawTextA(dc, s.items.At(i).text.c_str(), -1, &text,
                  DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (selected && focus)
            DrawFocusRect(dc, &r);
    }
}

// Adds up heights from the top item until they pass y. With 16-pixel items and top 3, y 20 falls
// in item 4. A point above the client or below the last item gives -1; x is not looked at.
LONG_PTR ItemAt(HWND list, ListBoxState& s, LPARAM point) {
    const int y = GET_Y_LPARAM(point);
    int bottom = 0;
    for (LONG_PTR i = s.top; i < LONG_PTR(s.items.Count()) && y >= 0; ++i) {
        bottom += ItemHeightAt(list, s, i);
        if (y < bottom)
            return i;
    }
    return -1;
}

LRESULT ListBoxProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
    // Held for the whole message, so the state outlives a notification that leads to the window's
    // end.
    auto s = StateOf<ListBoxState>(list);
    if (!s)
        return 0;
    auto text_of = [&](LPARAM l) {
        return HasStrings(list) && l ? std::string(reinterpret_cast<LPCSTR>(l)) : std::string();
    };
    switch (message) {
        case LB_ADDSTRING:
        case LB_INSERTSTRING: {
            LRESULT index = message == LB_ADDSTRING
                                ? s->items.Add(text_of(lparam), StyleOf(list) & LBS_SORT)
                                : s->items.Insert(LONG_PTR(wparam), text_of(lparam));
            if (index >= 0 && !HasStrings(list))
                s->items.At(index).data = ULONG_PTR(lparam);
            // An item put at or before the selected one pushes it down: with 3 selected, an insert
            // at 3 makes it 4. With no selection, -1, the test cannot pass.
            if (index >= 0 && index <= s->selection)
                ++s->selection;
            InvalidateRect(list, nullptr, TRUE);
            return index;
        }
        case LB_DELETESTRING: {
            LRESULT left = s->items.Delete(wparam);
            // Zero is a success here: it is the count left. Deleting the selected item clears the
            // selection; deleting one before it shifts it, say from 5 to 4.
            if (left >= 0) {
                if (LONG_PTR(wparam) == s->selection)
                    s->selection = -1;
                else if (LONG_PTR(wparam) < s->selection)
                    --s->selection;
                InvalidateRect(list, nullptr, TRUE);
            }
            return left;
        }
        case LB_RESETCONTENT:
            s->items.Clear();
            s->selection = -1;
            s->top = 0;
            InvalidateRect(list, nullptr, TRUE);
            return 0;
        case LB_GETCOUNT:
            return LRESULT(s->items.Count());
        case LB_GETCURSEL:
            return s->selection;
        case LB_SETCURSEL:
            // Both cases clear the selection; only an invalid index other than -1 is reported as
            // an error.
            if (LONG_PTR(wparam) == -1 || !s->items.Valid(wparam)) {
                s->selection = -1;
                InvalidateRect(list, nullptr, TRUE);
                return LONG_PTR(wparam) == -1 ? 0 : LB_ERR;
            }
            Select(list, *s, LONG_PTR(wparam), false);
            return s->selection;
        case LB_GETSEL:
            return s->items.Valid(wparam) ? LONG_PTR(wparam) == s->selection : LB_ERR;
        case LB_GETTEXT:
            return s->items.CopyText(wparam, lparam);
        case LB_GETTEXTLEN:
            return s->items.Valid(wparam) ? LRESULT(s->items.At(wparam).text.size()) : LB_ERR;
        case LB_GETITEMDATA:
            return s->items.Valid(wparam) ? LRESULT(s->items.At(wparam).data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!s->items.Valid(wparam))
                return LB_ERR;
            s->items.At(wparam).data = ULONG_PTR(lparam);
            return 0;
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            return s->items.Find(LONG_PTR(wparam), reinterpret_cast<LPCSTR>(lparam),
                                 message == LB_FINDSTRINGEXACT);
        case LB_SELECTSTRING: {
            LRESULT found =
                s->items.Find(LONG_PTR(wparam), reinterpret_cast<LPCSTR>(lparam), false);
            if (found >= 0)
                Select(list, *s, found, false);
            return found;
        }
        case LB_GETTOPINDEX:
            return s->top;
        case LB_SETTOPINDEX:
            if (!s->items.Valid(wparam) && wparam != 0)
                return LB_ERR;
            s->top = LONG_PTR(wparam);
            InvalidateRect(list, nullptr, TRUE);
            return 0;
        case LB_GETITEMHEIGHT:
            return ItemHeightAt(list, *s, LONG_PTR(wparam));
        case LB_SETITEMHEIGHT:
            // Replaces the common height until WM_SETFONT clears it. The floor of 1 keeps
            // VisibleCount from dividing by zero.
            s->item_height = std::max(1, int(LOWORD(UINT_PTR(lparam))));
            InvalidateRect(list, nullptr, TRUE);
            return 0;
        case LB_GETITEMRECT: {
            if (!s->items.Valid(wparam) || !lparam)
                return LB_ERR;
            *reinterpret_cast<RECT*>(lparam) = ItemRect(list, *s, LONG_PTR(wparam));
            return 0;
        }
        case LB_ITEMFROMPOINT: {
            LONG_PTR index = ItemAt(list, *s, lparam);
            // The high word is 1 when the point is on no item.
            return index < 0 ? MAKELONG(WORD(s->items.Count()), 1) : MAKELONG(WORD(index), 0);
        }
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN: {
            SetFocus(list);
            LONG_PTR index = ItemAt(list, *s, lparam);
            // A click below the items leaves the selection alone.
            if (index >= 0)
                Select(list, *s, index, true);
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            if (ItemAt(list, *s, lparam) >= 0 && (StyleOf(list) & LBS_NOTIFY))
                NotifyParent(list, LBN_DBLCLK);
            return 0;
        case WM_KEYDOWN: {
            LONG_PTR page = VisibleCount(list, *s);
            LONG_PTR at = s->selection;
            // Select clamps these targets and scrolls to them. With nothing selected, at is -1:
            // Down goes to item 0 and Page Down to page - 1.
            switch (wparam) {
                case VK_UP:
                    Select(list, *s, at < 0 ? 0 : at - 1, true);
                    return 0;
                case VK_DOWN:
                    Select(list, *s, at + 1, true);
                    return 0;
                case VK_PRIOR:
                    Select(list, *s, at - page, true);
                    return 0;
                case VK_NEXT:
                    Select(list, *s, at + page, true);
                    return 0;
                case VK_HOME:
                    Select(list, *s, 0, true);
                    return 0;
                case VK_END:
                    Select(list, *s, LONG_PTR(s->items.Count()) - 1, true);
                    return 0;
                default:
                    break;
            }
            break;
        }
        case WM_VSCROLL: {
            // The last useful top leaves the final page full: with fixed heights, 20 items and 6
            // visible give 14. A list that fits gives 0, so it cannot scroll.
            LONG_PTR page = VisibleCount(list, *s),
                     last = std::max<LONG_PTR>(0, LONG_PTR(s->items.Count()) - page);
            LONG_PTR top = s->top;
            switch (LOWORD(wparam)) {
                case SB_LINEUP:
                    top -= 1;
                    break;
                case SB_LINEDOWN:
                    top += 1;
                    break;
                case SB_PAGEUP:
                    top -= page;
                    break;
                case SB_PAGEDOWN:
                    top += page;
                    break;
                case SB_TOP:
                    top = 0;
                    break;
                case SB_BOTTOM:
                    top = last;
                    break;
                default:
                    break;
            }
            // The steps above may leave the range, so the clamp comes once, here.
            s->top = std::clamp<LONG_PTR>(top, 0, last);
            InvalidateRect(list, nullptr, TRUE);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The focus rectangle and ODS_FOCUS depend on the focus, so the list must be drawn
            // again.
            InvalidateRect(list, nullptr, TRUE);
            if (StyleOf(list) & LBS_NOTIFY)
                NotifyParent(list, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
            return 0;
        case WM_SETFONT:
            // The cached height belongs to the old font. The message then goes on to
            // DefWindowProcA, so this case must not return.
            s->item_height = 0;
            break;
        case WM_PAINT:
            Paint(list, *s);
            return 0;
        // Painting fills the background itself, so a separate erase would only flicker.
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcA(list, message, wparam, lparam);
}

}  // namespace

WindowClass ListBoxClass() {
    // CS_DBLCLKS makes the system send WM_LBUTTONDBLCLK, which LBN_DBLCLK depends on.
    return WindowClass{WC_LISTBOXA, CS_DBLCLKS, ListBoxProc};
}

}  // namespace w32::user
