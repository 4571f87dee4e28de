// The Access Points page (dialog 106): the networks in range, or the stations of the joined
// ad hoc network, drawn by the page two to four rows an entry with bars for the signal quality
// and the workload; a double-click on a station browses its shared folders.
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modules/linkview/access_point_items.h"
#include "modules/linkview/module_state.h"
#include "modules/linkview/module_window.h"
#include "modules/linkview/page_parts.h"
#include "modules/linkview/resource_ids.h"
#include "modules/linkview/shell_targets.h"
#include "outside/corekit/log.h"
#include "outside/corekit/threads.h"
#include "outside/wlconsole/host_notifications.h"

namespace linkview {
namespace {

constexpr UINT_PTR kFillTimer = 1;
constexpr UINT kFillMilliseconds = 5000;
constexpr int kItemPadding = 10;
// Seven segments share kBarWidth by integer division, so each takes 14 pixels and the bar really
// covers 98.
constexpr int kBarSegments = 7;
constexpr int kBarWidth = 100;
constexpr COLORREF kQualityColour = RGB(0, 128, 0);
constexpr COLORREF kWorkloadColour = RGB(128, 128, 0);
constexpr COLORREF kEmptySegmentBorder = RGB(192, 192, 192);
constexpr int kSideMargin = 7;
constexpr int kBottomMargin = 15;
constexpr int kWiderAtMost = 150;

// Per-window state. Each list row's item data is an index into items, so the list and the vector
// have to be refilled together, as Fill() does. The threads in browsers are joined when the page
// is destroyed.
struct AccessPointsPage {
    std::vector<AccessPointItem> items;
    std::vector<std::thread> browsers;
};

AccessPointsPage* PageOf(HWND page) {
    return PageStateOf<AccessPointsPage>(page);
}

HWND List(HWND page) {
    return GetDlgItem(page, IDC_AP_LIST);
}

int RowHeight() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi <= 96 ? 18 : 20;
}

// Gives the number of text rows DrawItem() will use for the item; the two must change together, or
// entries get clipped or leave blank space. An access point needs the fourth row only when it has
// a station name, which pushes the channel down a row, and advanced information is on.
int Rows(const AccessPointItem& item) {
    if (item.station())
        return 2;
    return item.stationLine.empty() || GlobalInt("NoAdvancedInfo") ? 3 : 4;
}

// Rebuilds the whole list from the current scan table. Redrawing is off meanwhile, so the emptied
// list does not flicker, and one repaint follows at the end.
void Fill(HWND page) {
    AccessPointsPage* p = PageOf(page);
    HWND list = List(page);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    // Resetting the content loses the scroll position and the selection, so both are read first.
    // They are restored as row positions, not by matching entries.
    const auto top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    const auto selection = SendMessageA(list, LB_GETCURSEL, 0, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    p->items = ListedItems(CommG.ScanTable, CommG.ScanCount, StatusInt("Mode") != 0);
    for (size_t i = 0; i < p->items.size(); ++i) {
        // The index is stored as item data under the position the list box returns, so finding an
        // item does not depend on where the list placed its row.
        const auto at = SendMessageA(list, LB_ADDSTRING, 0,
                                     reinterpret_cast<LPARAM>(p->items[i].nameLine.c_str()));
        SendMessageA(list, LB_SETITEMDATA, at, static_cast<LPARAM>(i));
    }
    SendMessageA(list, LB_SETTOPINDEX, top, 0);
    // A negative value means that nothing was selected.
    if (selection >= 0)
        SendMessageA(list, LB_SETCURSEL, selection, 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void FillIfShown(HWND page) {
    if (IsWindowVisible(page))
        Fill(page);
}

// A segment is filled when its lower bound lies below the value. The bounds are 0, 14, 28, 42, 57,
// 71 and 85, so 50 fills four segments and 86 all seven; zero and negative values fill none.
void DrawBar(HDC dc, int x, int y, int height, int value, COLORREF colour) {
    const int segment = kBarWidth / kBarSegments;
    const COLORREF half = RGB(GetRValue(colour) / 2, GetGValue(colour) / 2, GetBValue(colour) / 2);
    for (int k = 0; k < kBarSegments; ++k) {
        const bool filled = k * 100 / kBarSegments < value;
        HPEN pen = CreatePen(PS_SOLID, 1, filled ? half : kEmptySegmentBorder);
        HBRUSH brush = CreateSolidBrush(filled ? colour : RGB(255, 255, 255));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        // Rectangle() excludes its right edge, so the -1 leaves a one-pixel gap between segments.
        Rectangle(dc, x + k * segment, y, x + (k + 1) * segment - 1, y + height);
        // A GDI object must not be deleted while it is selected into a device context, so the old
        // pen and brush go back first.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
}

void DrawRowText(HDC dc, const std::string& text, int left, int top, int right, int height) {
    RECT r{left, top, right, top + height};
    DrawTextA(dc, text.c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// A labelled bar on the right half of a row.
void DrawLabelledBar(HDC dc, const char* label, int value, COLORREF colour, int middle, int top,
                     int right, int row) {
    // The label keeps at least 90 pixels, even if the bar then runs past the right edge. With
    // middle 200 and right 396 the bar starts at max(290, 292) = 292.
    const int barLeft = std::max(middle + 90, right - kBarWidth - 4);
    DrawRowText(dc, label, middle, top, barLeft, row);
    DrawBar(dc, barLeft, top + 4, row - 8, value, colour);
}

// Paints one entry in two columns, moving top down a row at a time. The number of rows it uses has
// to agree with Rows(), which set the entry's height.
void DrawItem(const DRAWITEMSTRUCT& d, const AccessPointItem& item) {
    HDC dc = d.hDC;
    const bool selected = d.itemState & ODS_SELECTED;
    FillRect(dc, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int row = RowHeight();
    const int left = d.rcItem.left + 4, right = d.rcItem.right - 4;
    const int middle = (left + right) / 2;
    int top = d.rcItem.top + kItemPadding / 2;

    HGDIOBJ old = SelectObject(dc, module.boldFont);
    DrawRowText(dc, item.nameLine, left, top, middle, row);
    SelectObject(dc, module.normalFont);
    DrawRowText(dc, item.rate, middle, top, right, row);
    top += row;

    // Row 2: the station name (or an access point's channel) and the quality bar. An access
    // point's workload bar follows on the right of the next row.
    const bool advanced = GlobalInt("NoAdvancedInfo") == 0;
    const bool named = !item.stationLine.empty();
    // A station without a name leaves this cell empty rather than showing its channel.
    DrawRowText(dc, named || item.station() ? item.stationLine : item.channelLine, left, top,
                middle, row);
    DrawLabelledBar(dc, Text(IDS_SIGNAL_STRENGTH), item.quality, kQualityColour, middle, top, right,
                    row);
    if (!item.station()) {
        top += row;
        // A workload of -1 means there is none to show, so the bar is left out; 0 still draws an
        // empty bar.
        if (item.workload != -1)
            DrawLabelledBar(dc, Text(IDS_WORKLOAD), item.workload, kWorkloadColour, middle, top,
                            right, row);
        // A named access point used row 2 for its station name, so its channel goes here and the
        // MAC line moves to row 4. Without a name the MAC line shares row 3 with the workload bar.
        if (named) {
            DrawRowText(dc, item.channelLine, left, top, middle, row);
            top += row;
        }
        if (advanced) {
            DrawRowText(dc, item.macLine, left, top, middle, row);
            if (named)
                DrawRowText(dc, item.ipLine, middle, top, right, row);
        }
    }
    // The caller's font is restored, since the device context belongs to the list box.
    SelectObject(dc, old);
    if (d.itemState & ODS_FOCUS)
        DrawFocusRect(dc, &d.rcItem);
}

// Maps a row's item data to its item. The result is null when the page has no state or the index
// is out of range, and otherwise points into items, so it is valid only until the next Fill().
const AccessPointItem* ItemAt(HWND page, ULONG_PTR data) {
    AccessPointsPage* p = PageOf(page);
    return p && data < p->items.size() ? &p->items[data] : nullptr;
}

// Runs on a thread of its own so that the page does not wait for the shell. The target is taken by
// value, so the thread touches no page state.
void Browse(std::string target) {
    RegisterThread("Browse", "Browse for Station Thread");
    ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    UnRegisterThread();
}

// A station's shared folders, by the name it announced (devlink gives its entry the joined
// network's name in the network-name field).
void BrowseSelected(HWND page) {
    const auto selection = SendMessageA(List(page), LB_GETCURSEL, 0, 0);
    if (selection < 0)
        return;
    const AccessPointItem* item = ItemAt(
        page, static_cast<ULONG_PTR>(SendMessageA(List(page), LB_GETITEMDATA, selection, 0)));
    if (!item || !item->station())
        return;
    // The two branches differ in type, so the result is a temporary string whose life the const
    // reference extends.
    const std::string& name = CommG.ScanTable[item->index].StationName[0]
                                  ? CommG.ScanTable[item->index].StationName
                                  : item->networkName;
    const std::optional<std::string> target = StationShares(name);
    if (!target) {
        errlog << "station name refused for browsing: not a host name\n";
        return;
    }
    // The thread is kept rather than detached, so that WM_DESTROY can wait for it.
    PageOf(page)->browsers.emplace_back(Browse, *target);
}

// Each column has to hold the MAC line, so the widest possible address is measured in the normal
// font and doubled, with 100 pixels to spare. A text 150 pixels wide gives 400.
int ListWidthFor(HWND page) {
    HDC dc = GetDC(page);
    HGDIOBJ old = SelectObject(dc, module.normalFont);
    const std::string widest = std::string(Text(IDS_MAC_ADDRESS)) + "FF:FF:FF:FF:FF:FF";
    SIZE size{};
    GetTextExtentPoint32A(dc, widest.c_str(), static_cast<int>(widest.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(page, dc);
    return 2 * size.cx + 100;
}

void Resize(HWND page, int width, int height) {
    RECT list;
    GetWindowRect(List(page), &list);
    POINT at{list.left, list.top};
    ScreenToClient(page, &at);
    const int needed = ListWidthFor(page);
    // With the list at x = 10 and 400 needed, a 500-pixel page gives 483. A 300-pixel page still
    // gets 400, and a 900-pixel one stops at 550.
    const int listWidth = std::clamp(width - at.x - kSideMargin, needed, needed + kWiderAtMost);
    const int listHeight = std::max(1, height - kBottomMargin - static_cast<int>(at.y));
    SetWindowPos(List(page), nullptr, 0, 0, listWidth, listHeight, SWP_NOZORDER | SWP_NOMOVE);
}

LONG_PTR AccessPointsProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            // The state must exist before Fill(), which uses it without a null check.
            MakePageState<AccessPointsPage>(page);
            SetHeadingFont(page, IDC_AP_HEADING);
            SetAccessPointsKind(page, false);
            SetTimer(page, kFillTimer, kFillMilliseconds, nullptr);
            Fill(page);
            return TRUE;
        case WM_TIMER:
            if (wparam == kFillTimer)
                FillIfShown(page);
            return TRUE;
        // This message arrives before the window becomes visible, so FillIfShown() would skip the
        // update. Refilling here makes up for the timer ticks and scan changes ignored while the
        // page was hidden.
        case WM_SHOWWINDOW:
            if (wparam)
                Fill(page);
            return FALSE;
        case HN_SCAN_CHANGED:
            FillIfShown(page);
            return TRUE;
        case WM_SIZE:
            Resize(page, LOWORD(lparam), HIWORD(lparam));
            return TRUE;
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            // Three rows of 18 pixels plus the padding make 64. For an unknown index the height is
            // left as it came.
            if (const AccessPointItem* item = ItemAt(page, m->itemData))
                m->itemHeight = static_cast<UINT>(Rows(*item) * RowHeight() + kItemPadding);
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            if (const AccessPointItem* item = ItemAt(page, d->itemData))
                DrawItem(*d, *item);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDC_AP_LIST && HIWORD(wparam) == LBN_DBLCLK)
                BrowseSelected(page);
            return TRUE;
        case WM_DESTROY:
            KillTimer(page, kFillTimer);
            // Destroying a std::thread that is still joinable ends the process, so every browser
            // is joined before the state goes. Closing the page therefore waits for pending shell
            // calls.
            if (AccessPointsPage* p = PageOf(page))
                for (std::thread& t : p->browsers)
                    t.join();
            EndPageState<AccessPointsPage>(page);
            return FALSE;
    }
    return FALSE;
}

}  // namespace

HWND CreateAccessPointsPage(HWND owner) {
    return CreatePage(IDD_ACCESS_POINTS, owner, AccessPointsProc);
}

// Changes only the heading and the explanation. Which entries are listed follows the "Mode" status
// that Fill() reads, so the caller has to keep the two in step.
void SetAccessPointsKind(HWND page, bool adHoc) {
    SetDlgItemTextA(page, IDC_AP_HEADING,
                    Text(adHoc ? IDS_HEADING_STATIONS : IDS_HEADING_ACCESS_POINTS));
    SetDlgItemTextA(page, IDC_AP_EXPLANATION,
                    Text(adHoc ? IDS_EXPLAIN_STATIONS : IDS_EXPLAIN_ACCESS_POINTS));
}

}  // namespace linkview
