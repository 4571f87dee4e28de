// The tab control class: a row of tabs above a display area; choosing a tab asks the parent
// (TCN_SELCHANGING) and tells it (TCN_SELCHANGE).
#include <algorithm>
#include <vector>

#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/controls/control_state.h"

namespace w32::user {
namespace {

struct Tab {
    std::string text;
    LPARAM data = 0;
};

// The selection is an index into tabs, or -1 when there is none. It changes without notifications
// when messages set it, and with them when the user does, through Choose.
struct TabState {
    std::vector<Tab> tabs;
    LONG_PTR selection = -1;
};

// Painting, hit testing and TCM_ADJUSTRECT all build on this height and have to change together.
int RowHeight(HWND tab) {
    return FontMetricsOf(tab).tmHeight + 6;
}

// Lays the tabs side by side from x 2, each as wide as its text plus 12. Texts 40 and 30 wide give
// 2 to 54 and 54 to 96. Nothing is cached, so the result always fits the current texts and font.
std::vector<RECT> TabRects(HWND tab, const TabState& s) {
    std::vector<RECT> out;
    HDC dc = GetDC(tab);
    // A DC from GetDC starts with the default font; without the control's own font the widths
    // would not match the painted text.
    HGDIOBJ old = SelectObject(dc, FontOf(tab));
    int x = 2, h = RowHeight(tab);
    for (const Tab& t : s.tabs) {
        SIZE sz{0, 0};
        RECT measure{0, 0, 0, 0};
        DrawTextA(dc, t.text.c_str(), -1, &measure, DT_CALCRECT | DT_SINGLELINE);
        sz.cx = measure.right;
        out.push_back(RECT{x, 2, x + sz.cx + 12, 2 + h});
        x += sz.cx + 12;
    }
    SelectObject(dc, old);
    ReleaseDC(tab, dc);
    return out;
}

// The path for mouse and keyboard. Choosing the current tab again, or an index out of range, does
// nothing and tells the parent nothing.
void Choose(HWND tab, TabState& s, LONG_PTR index) {
    if (index == s.selection || index < 0 || size_t(index) >= s.tabs.size())
        return;
    // Asked before anything changes, so a nonzero answer needs no undoing.
    if (NotifyCode(tab, TCN_SELCHANGING))
        return;  // the parent keeps the current page
    s.selection = index;
    InvalidateRect(tab, nullptr, TRUE);
    // Sent after the selection is stored, so that a parent asking for TCM_GETCURSEL in its handler
    // gets the new tab.
    NotifyCode(tab, TCN_SELCHANGE);
}

void Paint(HWND tab, TabState& s) {
    ControlPaint paint(tab, WM_CTLCOLORDLG);
    HDC dc = paint.dc();
    RECT r = paint.client();
    auto rects = TabRects(tab, s);
    // The body starts exactly where the tab rectangles end: they run from 2 to 2 plus the row
    // height.
    RECT body{r.left, r.top + RowHeight(tab) + 2, r.right, r.bottom};
    DrawEdge(dc, &body, EDGE_RAISED, BF_RECT | BF_ADJUST);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT t = rects[i];
        bool selected = LONG_PTR(i) == s.selection;
        // The selected tab grows by 2 pixels on each side to stand out from the row; the others
        // reach 1 pixel into the body's edge.
        if (selected)
            InflateRect(&t, 2, 2);
        else
            t.bottom += 1;
        RECT face = t;
        DrawEdge(dc, &face, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_MIDDLE);
        if (selected) {
            // Wipes out the body's top edge under the selected tab, so the two look joined. With a
            // row height of 22 the body starts at 24 and the gap covers 24 to 26.
            RECT gap{t.left + 1, t.bottom - 2, t.right - 2, t.bottom + 1};
            Fill(dc, gap, COLOR_BTNFACE);
        }
        // Text goes into the rectangle before it grew, so it does not shift when a tab is
        // selected.
        DrawControlText(dc, s.tabs[i].text, rects[i], DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                        IsWindowEnabled(tab));
        if (selected && HasFocus(tab)) {
            RECT ring = rects[i];
            InflateRect(&ring, -2, -2);
            DrawFocusRect(dc, &ring);
        }
    }
}

LRESULT TabProc(HWND tab, UINT message, WPARAM wparam, LPARAM lparam) {
    auto s = StateOf<TabState>(tab);
    if (!s)
        return 0;
    switch (message) {
        case TCM_INSERTITEMA: {
            auto* item = reinterpret_cast<const TCITEMA*>(lparam);
            if (!item)
                return -1;
            Tab t{(item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "",
                  (item->mask & TCIF_PARAM) ? item->lParam : 0};
            // An index past the end appends.
            size_t at = std::min(size_t(wparam), s->tabs.size());
            s->tabs.insert(s->tabs.begin() + LONG_PTR(at), t);
            // The first tab inserted becomes the selected one. Later, an insertion at or before
            // the selection moves the index up, so the same tab stays selected.
            if (s->selection < 0)
                s->selection = 0;
            else if (LONG_PTR(at) <= s->selection)
                ++s->selection;
            InvalidateRect(tab, nullptr, TRUE);
            return LRESULT(at);
        }
        case TCM_SETITEMA:
        case TCM_GETITEMA: {
            auto* item = reinterpret_cast<TCITEMA*>(lparam);
            if (!item || wparam >= s->tabs.size())
                return FALSE;
            Tab& t = s->tabs[wparam];
            if (message == TCM_SETITEMA) {
                if (item->mask & TCIF_TEXT)
                    t.text = item->pszText ? item->pszText : "";
                if (item->mask & TCIF_PARAM)
                    t.data = item->lParam;
                InvalidateRect(tab, nullptr, TRUE);
                return TRUE;
            }
            if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
                // One place of the buffer is kept for the terminator, so a longer text is cut
                // short.
                size_t n = std::min(t.text.size(), size_t(item->cchTextMax - 1));
                t.text.copy(item->pszText, n);
                item->pszText[n] = 0;
            }
            if (item->mask & TCIF_PARAM)
                item->lParam = t.data;
            return TRUE;
        }
        case TCM_DELETEITEM:
            if (wparam >= s->tabs.size())
                return FALSE;
            s->tabs.erase(s->tabs.begin() + LONG_PTR(wparam));
            if (s->selection >= LONG_PTR(s->tabs.size()))
                s->selection = LONG_PTR(s->tabs.size()) - 1;
            InvalidateRect(tab, nullptr, TRUE);
            return TRUE;
        case TCM_DELETEALLITEMS:
            s->tabs.clear();
            s->selection = -1;
            InvalidateRect(tab, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMCOUNT:
            return LRESULT(s->tabs.size());
        case TCM_GETCURSEL:
            return s->selection;
        case TCM_SETCURSEL: {
            // Without notifications, as on the platform; the previous selection or -1.
            LONG_PTR previous = s->selection;
            // An index out of range leaves the selection alone.
            if (wparam >= s->tabs.size())
                return -1;
            s->selection = LONG_PTR(wparam);
            InvalidateRect(tab, nullptr, TRUE);
            return previous;
        }
        case TCM_GETITEMRECT: {
            // Measured afresh, so the rectangle is right even before a pending repaint.
            auto rects = TabRects(tab, *s);
            if (wparam >= rects.size() || !lparam)
                return FALSE;
            *reinterpret_cast<RECT*>(lparam) = rects[wparam];
            return TRUE;
        }
        case TCM_ADJUSTRECT: {
            // FALSE: the display area inside a window rectangle; TRUE: the other way round.
            auto* r = reinterpret_cast<RECT*>(lparam);
            if (!r)
                return 0;
            // The 2 pixels above the tabs, the row itself and 2 for the body's edge. With a row
            // height of 22 this is 26, so 0, 0, 200, 100 becomes 2, 26, 198, 98, and the other
            // direction gives the first rectangle back.
            int top = RowHeight(tab) + 4;
            if (wparam)
                *r = {r->left - 2, r->top - top, r->right + 2, r->bottom + 2};
            else
                *r = {r->left + 2, r->top + top, r->right - 2, r->bottom - 2};
            return 0;
        }
        case WM_GETDLGCODE:
            // Without this a dialog would use the arrow keys to move between controls, and
            // WM_KEYDOWN would not see them.
            return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN: {
            auto rects = TabRects(tab, *s);
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            for (size_t i = 0; i < rects.size(); ++i) {
                // PtInRect leaves out the right and bottom edges, so the x where two tabs meet
                // belongs to the second one.
                if (PtInRect(&rects[i], p)) {
                    Choose(tab, *s, LONG_PTR(i));
                    break;
                }
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wparam == VK_LEFT || wparam == VK_RIGHT) {
                // Stepping left from the first tab or right from the last gives an index that
                // Choose ignores, so the keys do not wrap round. With none selected, right goes
                // from -1 to 0.
                Choose(tab, *s, s->selection + (wparam == VK_LEFT ? -1 : 1));
                return 0;
            }
            break;
        // The focus ring comes and goes with the focus, and the body's edge follows the size, so
        // each of these needs a full repaint.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_SIZE:
            InvalidateRect(tab, nullptr, TRUE);
            return 0;
        case WM_PAINT:
            Paint(tab, *s);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcA(tab, message, wparam, lparam);
}

}  // namespace

WindowClass TabControlClass() {
    return WindowClass{WC_TABCONTROLA, CS_DBLCLKS, TabProc};
}

}  // namespace w32::user
