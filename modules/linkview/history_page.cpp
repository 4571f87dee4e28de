// The History page (dialog 109): a list of the host's notifications, newest first, each with
// the local time.
#include <algorithm>
#include <cstdio>

#include "modules/linkview/history_rules.h"
#include "modules/linkview/module_state.h"
#include "modules/linkview/module_window.h"
#include "modules/linkview/page_parts.h"
#include "modules/linkview/resource_ids.h"
#include "outside/devlink/kran_comm.h"

namespace linkview {
namespace {

constexpr int kWidthCounted = 650;
constexpr int kRightMargin = 50;
constexpr int kBottomMargin = 15;

// The last failure logged lives for the module's lifetime.
HistoryRules rules;

HWND List(HWND page) {
    return GetDlgItem(page, IDC_HISTORY_LIST);
}

void SetColumnWidths(HWND page) {
    RECT r;
    GetClientRect(List(page), &r);
    SendMessageA(List(page), LVM_SETCOLUMNWIDTH, 0, r.right / 5);
    SendMessageA(List(page), LVM_SETCOLUMNWIDTH, 1, r.right - r.right / 5);
}

void AddEntry(HWND page, const std::string& text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char time[32];
    // "%#2d:%02d:%02d" on the platform, whose '#' does nothing for a decimal.
    std::snprintf(time, sizeof time, "%2d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
    LVITEMA row{LVIF_TEXT, 0, 0, 0, 0, time, 0, 0, 0};
    const auto index = SendMessageA(List(page), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
    LVITEMA event{
        LVIF_TEXT, static_cast<int>(index), 1, 0, 0, const_cast<char*>(text.c_str()), 0, 0, 0};
    SendMessageA(List(page), LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&event));
}

void Open(HWND page) {
    SetHeadingFont(page, IDC_HISTORY_HEADING);
    LVCOLUMNA time{LVCF_TEXT | LVCF_WIDTH, 0, 50, const_cast<char*>(Text(IDS_TIME)), 0, 0};
    LVCOLUMNA event{LVCF_TEXT | LVCF_WIDTH, 0, 200, const_cast<char*>(Text(IDS_EVENT)), 0, 1};
    SendMessageA(List(page), LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&time));
    SendMessageA(List(page), LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&event));
    SetColumnWidths(page);
}

void Resize(HWND page, int width, int height) {
    RECT list;
    GetWindowRect(List(page), &list);
    POINT at{list.left, list.top};
    ScreenToClient(page, &at);
    const int listWidth = std::max(1, std::min(width, kWidthCounted) - kRightMargin);
    const int listHeight = std::max(1, height - kBottomMargin - static_cast<int>(at.y));
    SetWindowPos(List(page), nullptr, 0, 0, listWidth, listHeight, SWP_NOZORDER | SWP_NOMOVE);
    SetColumnWidths(page);
}

LONG_PTR HistoryProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            Open(page);
            return TRUE;
        case WM_SIZE:
            Resize(page, LOWORD(lparam), HIWORD(lparam));
            return TRUE;
    }
    if (message > WM_USER) {
        const HistoryContext context{CommG.NetworkName, CommG.Secure != 0,
                                     (CommG.ModeFlags & kModeAdHoc) != 0};
        if (const auto entry = rules.EntryFor(message, static_cast<int>(wparam),
                                              static_cast<int>(lparam), context))
            AddEntry(page, *entry);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

HWND CreateHistoryPage(HWND owner) {
    return CreatePage(IDD_HISTORY, owner, HistoryProc);
}

}  // namespace linkview
