// The list view class in its report view: columns with headings, rows of texts, one selection.
#include <algorithm>
#include <vector>

#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/controls/control_state.h"

namespace w32::user {
namespace {

// No x position is kept: painting and RowBounds add up the widths from the left, so a changed
// width moves all the columns after it.
struct Column {
    std::string heading;
    int width;
};

// The texts may be fewer than the columns. Cell lengthens the list when a later column is touched,
// and Paint draws a missing text as empty.
struct Row {
    std::vector<std::string> texts;
    LPARAM data = 0;
};

struct ListViewState {
    std::vector<Column> columns;
    std::vector<Row> rows;
    // A row index, or -1 for none. Code that inserts or removes rows must move it along, or the
    // highlight passes to another row.
    LONG_PTR selection = -1;
};

int RowHeight(HWND view) {
    // Measured anew from the current font at each call, so nothing has to be updated when the font
    // changes. A font 13 high gives rows of 15.
    return FontMetricsOf(view).tmHeight + 2;
}

// Where the rows begin: below the headings in the report view.
int RowsTop(HWND view) {
    // The strip is two pixels higher than a row, and Paint draws its headings to the same h + 2.
    // Change both together, or rows and headings overlap.
    return (GetWindowLongA(view, GWL_STYLE) & LVS_REPORT) ? RowHeight(view) + 2 : 0;
}

// A row's whole width: its columns', or the client area's without columns.
RECT RowBounds(HWND view, const ListViewState& s, size_t row) {
    RECT client{};
    GetClientRect(view, &client);
    int width = 0;
    for (const Column& c : s.columns)
        width += c.width;
    // With rows of 15 in the report view, row 2 has its top at 17 + 2 * 15 = 47 and its bottom at
    // 62. There is no scroll offset in this sum, as in Paint.
    const int top = RowsTop(view) + int(row) * RowHeight(view);
    return {0, top, s.columns.empty() ? client.right : width, top + RowHeight(view)};
}

// Gives a cell that can be written, adding empty texts up to it. The column must already be
// checked as not negative, since -1 would turn into a huge size here.
std::string& Cell(Row& row, size_t column) {
    if (row.texts.size() <= column)
        row.texts.resize(column + 1);
    return row.texts[column];
}

void CopyOut(const std::string& text, LVITEMA& item) {
    if (!item.pszText || item.cchTextMax <= 0)
        return;
    // cchTextMax counts the closing zero: with a size of 4, "Device" is cut to "Dev" and the zero
    // fills the fourth byte.
    size_t n = std::min(text.size(), size_t(item.cchTextMax - 1));
    text.copy(item.pszText, n);
    item.pszText[n] = 0;
}

void Paint(HWND view, ListViewState& s) {
    ControlPaint paint(view, WM_CTLCOLOREDIT);
    HDC dc = paint.dc();
    RECT r = paint.client();
    // Covers the background that ControlPaint has just filled in, so the list has the window
    // colour whatever brush the parent chose.
    Fill(dc, r, COLOR_WINDOW);
    int h = RowHeight(view);
    bool report = GetWindowLongA(view, GWL_STYLE) & LVS_REPORT;
    int y = RowsTop(view);
    if (report) {
        int x = 0;
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        for (const Column& c : s.columns) {
            RECT head{x, 0, x + c.width, h + 2};
            DrawEdge(dc, &head, EDGE_RAISED, BF_RECT | BF_MIDDLE);
            RECT text{head.left + 6, head.top, head.right - 4, head.bottom};
            DrawTextA(dc, c.heading.c_str(), -1, &text,
                      DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            x += c.width;
        }
        // Continues the heading strip to the right edge when the columns are narrower than the
        // client area, or when there are none.
        if (x < r.right) {
            RECT rest{x, 0, r.right, h + 2};
            DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        }
    }
    // Stops at the first row that would begin below the client area, so a long list costs no more
    // than its visible part.
    for (size_t i = 0; i < s.rows.size() && y < r.bottom; ++i, y += h) {
        bool selected = LONG_PTR(i) == s.selection;
        int x = 0;
        // Without columns the loop still runs once, drawing a row's first text across the client
        // width.
        for (size_t c = 0; c < std::max<size_t>(1, s.columns.size()); ++c) {
            int width = s.columns.empty() ? r.right : s.columns[c].width;
            RECT cell{x, y, x + width, y + h};
            // The highlight covers just the first column. The other branch must set the colour
            // again, because the device context keeps the highlight's text colour for the next
            // cell.
            if (selected && c == 0) {
                Fill(dc, cell, COLOR_HIGHLIGHT);
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            }
            // Later columns start 6 pixels in, in line with their heading's text; the first starts
            // at 2.
            RECT text{cell.left + 2 + (c ? 4 : 0), cell.top, cell.right - 2, cell.bottom};
            // The two branches give a temporary string, which the reference keeps alive until the
            // end of this pass.
            const std::string& t = c < s.rows[i].texts.size() ? s.rows[i].texts[c] : "";
            DrawTextA(dc, t.c_str(), -1, &text,
                      DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            x += width;
        }
    }
}

LRESULT ListViewProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam) {
    // The shared pointer keeps the state alive for the whole call, even if a message sent from
    // here leads to the window's end.
    auto s = StateOf<ListViewState>(view);
    if (!s)
        return 0;
    switch (message) {
        case LVM_INSERTCOLUMNA: {
            auto* c = reinterpret_cast<const LVCOLUMNA*>(lparam);
            if (!c)
                return -1;
            // An index past the end appends: 9 with three columns becomes 3, and the answer tells
            // the caller the place really used.
            size_t at = std::min(size_t(wparam), s->columns.size());
            s->columns.insert(s->columns.begin() + LONG_PTR(at),
                              Column{(c->mask & LVCF_TEXT) && c->pszText ? c->pszText : "",
                                     (c->mask & LVCF_WIDTH) ? c->cx : 50});
            InvalidateRect(view, nullptr, TRUE);
            return LRESULT(at);
        }
        case LVM_GETCOLUMNA: {
            auto* c = reinterpret_cast<LVCOLUMNA*>(lparam);
            if (!c || wparam >= s->columns.size())
                return FALSE;
            const Column& column = s->columns[wparam];
            if (c->mask & LVCF_WIDTH)
                c->cx = column.width;
            if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0) {
                const size_t n = std::min(column.heading.size(), size_t(c->cchTextMax - 1));
                column.heading.copy(c->pszText, n);
                c->pszText[n] = 0;
            }
            if (c->mask & LVCF_FMT)
                c->fmt = LVCFMT_LEFT;
            if (c->mask & LVCF_SUBITEM)
                c->iSubItem = int(wparam);
            return TRUE;
        }
        case LVM_GETITEMRECT: {
            // The row's bounds, in client coordinates; the other parts of an item are not kept.
            auto* r = reinterpret_cast<RECT*>(lparam);
            // The left field is input here and must be read before RowBounds overwrites the
            // rectangle.
            if (!r || wparam >= s->rows.size() || r->left != LVIR_BOUNDS)
                return FALSE;
            *r = RowBounds(view, *s, wparam);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH:
            return wparam < s->columns.size() ? s->columns[wparam].width : 0;
        case LVM_SETCOLUMNWIDTH:
            if (wparam >= s->columns.size())
                return FALSE;
            s->columns[wparam].width = int(LOWORD(UINT_PTR(lparam)));
            InvalidateRect(view, nullptr, TRUE);
            return TRUE;
        case LVM_INSERTITEMA: {
            auto* item = reinterpret_cast<const LVITEMA*>(lparam);
            // A row is created through its first column; the other columns are filled afterwards
            // with LVM_SETITEMTEXTA or LVM_SETITEMA.
            if (!item || item->iSubItem != 0)
                return -1;
            // Negative indices go to the front and those past the end append, so callers may pass
            // a very large number to add at the end.
            size_t at = std::clamp<size_t>(size_t(std::max(0, item->iItem)), 0, s->rows.size());
            Row row;
            if (item->mask & LVIF_TEXT)
                Cell(row, 0) = item->pszText ? item->pszText : "";
            if (item->mask & LVIF_PARAM)
                row.data = item->lParam;
            s->rows.insert(s->rows.begin() + LONG_PTR(at), row);
            // A row put at or above the selected one pushes it down: with row 2 selected, an
            // insert at 2 makes it 3. With no selection, -1 is below any index and stays.
            if (s->selection >= LONG_PTR(at))
                ++s->selection;
            InvalidateRect(view, nullptr, TRUE);
            return LRESULT(at);
        }
        case LVM_SETITEMTEXTA:
        case LVM_SETITEMA: {
            auto* item = reinterpret_cast<const LVITEMA*>(lparam);
            size_t row =
                message == LVM_SETITEMTEXTA ? size_t(wparam) : size_t(item ? item->iItem : -1);
            // A null item is refused first, so the -1 used as its row above is never taken as an
            // index.
            if (!item || row >= s->rows.size() || item->iSubItem < 0)
                return FALSE;
            if (message == LVM_SETITEMTEXTA || (item->mask & LVIF_TEXT))
                Cell(s->rows[row], size_t(item->iSubItem)) = item->pszText ? item->pszText : "";
            if (message == LVM_SETITEMA && (item->mask & LVIF_PARAM))
                s->rows[row].data = item->lParam;
            // The state counts only if stateMask names the selected bit. Selecting a row drops the
            // earlier selection, as a single index is kept.
            if (message == LVM_SETITEMA && (item->mask & LVIF_STATE) &&
                (item->stateMask & LVIS_SELECTED))
                s->selection = (item->state & LVIS_SELECTED) ? LONG_PTR(row) : -1;
            InvalidateRect(view, nullptr, TRUE);
            return TRUE;
        }
        case LVM_GETITEMTEXTA: {
            auto* item = reinterpret_cast<LVITEMA*>(lparam);
            if (!item || wparam >= s->rows.size() || item->iSubItem < 0)
                return 0;
            const std::string& text = Cell(s->rows[wparam], size_t(item->iSubItem));
            CopyOut(text, *item);
            // Answers the length after cutting, by the same limit as CopyOut, so the caller can
            // tell how much of the text fits.
            return LRESULT(std::min(text.size(), size_t(std::max(0, item->cchTextMax - 1))));
        }
        case LVM_GETITEMA: {
            auto* item = reinterpret_cast<LVITEMA*>(lparam);
            if (!item || item->iItem < 0 || size_t(item->iItem) >= s->rows.size())
                return FALSE;
            Row& row = s->rows[size_t(item->iItem)];
            if (item->mask & LVIF_TEXT)
                CopyOut(Cell(row, size_t(std::max(0, item->iSubItem))), *item);
            if (item->mask & LVIF_PARAM)
                item->lParam = row.data;
            if (item->mask & LVIF_STATE)
                item->state = item->iItem == s->selection ? LVIS_SELECTED : 0;
            return TRUE;
        }
        case LVM_GETITEMCOUNT:
            return LRESULT(s->rows.size());
        case LVM_DELETEITEM:
            if (wparam >= s->rows.size())
                return FALSE;
            s->rows.erase(s->rows.begin() + LONG_PTR(wparam));
            // Runs after the erase: with row 5 selected, deleting row 2 makes it 4, and deleting
            // row 5 itself leaves none.
            if (s->selection == LONG_PTR(wparam))
                s->selection = -1;
            else if (s->selection > LONG_PTR(wparam))
                --s->selection;
            InvalidateRect(view, nullptr, TRUE);
            return TRUE;
        case LVM_DELETEALLITEMS:
            s->rows.clear();
            s->selection = -1;
            InvalidateRect(view, nullptr, TRUE);
            return TRUE;
        case LVM_GETNEXTITEM:
            // The search begins after wparam, so -1 finds a selected row 0. Passing the found row
            // back in gives -1, which ends a caller's loop.
            if ((lparam & LVNI_SELECTED) && s->selection > LONG_PTR(wparam))
                return s->selection;
            return -1;
        case LVM_SETEXTENDEDLISTVIEWSTYLE:
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN: {
            SetFocus(view);
            int h = RowHeight(view);
            int y = GET_Y_LPARAM(lparam) - RowsTop(view);
            // The sign is tested before dividing because division rounds toward zero: a press on
            // the headings at y = -5 would give -5 / 15 = 0 and select the first row.
            LONG_PTR row = y < 0 ? -1 : y / h;
            if (row >= 0 && size_t(row) < s->rows.size()) {
                s->selection = row;
                InvalidateRect(view, nullptr, TRUE);
            }
            // Sent after the selection is stored, so a parent that asks for the selected row in
            // its handler gets the one just clicked.
            NotifyCode(view, NM_CLICK);
            return 0;
        }
        case WM_PAINT:
            Paint(view, *s);
            return 0;
        case WM_ERASEBKGND:
            // Claims the erase as done, since Paint fills the whole client area itself; erasing
            // first would add flicker.
            return 1;
        default:
            break;
    }
    return DefWindowProcA(view, message, wparam, lparam);
}

}  // namespace

WindowClass ListViewClass() {
    // No list data belongs to the class: its windows share ListViewProc, which fetches each
    // window's own rows and columns through StateOf.
    return WindowClass{WC_LISTVIEWA, CS_DBLCLKS, ListViewProc};
}

}  // namespace w32::user
