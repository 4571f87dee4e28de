#include "modules/linkview/module_window.h"

#include <algorithm>
#include <array>

#include "modules/linkview/module_state.h"
#include "modules/linkview/page_parts.h"
#include "modules/linkview/resource_ids.h"
#include "outside/wlconsole/host_notifications.h"

namespace linkview {
namespace {

enum PageIndex { kGeneral, kSmartCard, kAccessPoints, kHistory, kPageCount };
constexpr int kTabTexts[kPageCount] = {IDS_TAB_GENERAL, IDS_TAB_SMART_CARD, IDS_TAB_ACCESS_POINTS,
                                       IDS_TAB_HISTORY};
constexpr int kBelowPages = 30;

enum class Kind { None, Infrastructure, AdHoc };

struct Window {
    std::array<HWND, kPageCount> pages{};
    int current = kGeneral;
    int widest = 0;
    int tallest = 0;
    bool sizing = false;
};

Window* state = nullptr;
// The network kind last applied to the third tab; for the module's lifetime.
Kind applied = Kind::None;

HWND Tabs(HWND window) {
    return GetDlgItem(window, IDC_TABS);
}

RECT DisplayArea(HWND window) {
    RECT r;
    GetClientRect(Tabs(window), &r);
    SendMessageA(Tabs(window), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
}

void PlaceCurrentPage(HWND window) {
    const RECT r = DisplayArea(window);
    SetWindowPos(state->pages[state->current], nullptr, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SWP_NOZORDER);
}

void UpdateTabLabel(HWND window) {
    const Kind kind = StatusInt("Mode") == 0 ? Kind::Infrastructure : Kind::AdHoc;
    if (kind == applied)
        return;
    applied = kind;
    const bool adHoc = kind == Kind::AdHoc;
    TCITEMA item{
        TCIF_TEXT, 0, 0, const_cast<char*>(Text(adHoc ? IDS_TAB_STATIONS : IDS_TAB_ACCESS_POINTS)),
        0,         0, 0};
    SendMessageA(Tabs(window), TCM_SETITEMA, kAccessPoints, reinterpret_cast<LPARAM>(&item));
    SetAccessPointsKind(state->pages[kAccessPoints], adHoc);
}

// The parent's client area less one line, but never smaller than the pages need.
void Layout(HWND window) {
    if (state->sizing)
        return;
    state->sizing = true;
    RECT parent{};
    GetClientRect(GetParent(window), &parent);
    const int width = std::max<int>(parent.right, state->widest);
    const int height = std::max<int>(parent.bottom - 1, state->tallest + kBelowPages);
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    SetWindowPos(Tabs(window), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    PlaceCurrentPage(window);
    state->sizing = false;
}

void Open(HWND window) {
    state = new Window;
    for (int i = 0; i < kPageCount; ++i) {
        TCITEMA item{TCIF_TEXT, 0, 0, const_cast<char*>(Text(kTabTexts[i])), 0, 0, 0};
        SendMessageA(Tabs(window), TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    state->pages = {CreateGeneralPage(window), CreateSmartCardPage(window),
                    CreateAccessPointsPage(window), CreateHistoryPage(window)};
    RECT tabs;
    GetWindowRect(Tabs(window), &tabs);
    for (HWND page : state->pages) {
        RECT r;
        GetWindowRect(page, &r);
        state->widest = std::max<int>(state->widest, r.right - r.left);
        state->tallest = std::max<int>(state->tallest, r.bottom - r.top);
        POINT at{tabs.left, tabs.top};
        ScreenToClient(window, &at);
        SetWindowPos(page, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE);
    }
    Layout(window);
    ShowWindow(state->pages[kGeneral], SW_SHOW);
    UpdateTabLabel(window);
}

void SelectPage(HWND window) {
    ShowWindow(state->pages[state->current], SW_HIDE);
    state->current = static_cast<int>(SendMessageA(Tabs(window), TCM_GETCURSEL, 0, 0));
    state->current = std::clamp(state->current, 0, kPageCount - 1);
    PlaceCurrentPage(window);
    ShowWindow(state->pages[state->current], SW_SHOW);
    SetFocus(window);
}

bool GoesToPages(UINT message) {
    return message > WM_USER || IsColourMessage(message);
}

bool UpdatesTabLabel(UINT message) {
    return message == HN_MODE_CHANGED || message == HN_JOINED || message == HN_JOIN_FAILED ||
           message == HN_STARTED;
}

LONG_PTR ModuleProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (state && GoesToPages(message))
        for (HWND page : state->pages)
            SendMessageA(page, message, wparam, lparam);
    switch (message) {
        case WM_INITDIALOG:
            module.face.Window = window;
            Open(window);
            return TRUE;
        case WM_SIZE:
            if (state)
                Layout(window);
            return TRUE;
        case WM_NOTIFY:
            if (reinterpret_cast<const NMHDR*>(lparam)->code == TCN_SELCHANGE)
                SelectPage(window);
            return TRUE;
        case WM_DESTROY:
            for (HWND page : state->pages)
                DestroyWindow(page);
            delete state;
            state = nullptr;
            module.face.Window = nullptr;
            return TRUE;
    }
    if (state && UpdatesTabLabel(message))
        UpdateTabLabel(window);
    return FALSE;
}

}  // namespace

HWND CreateModuleWindow(HWND parent) {
    return CreateDialogParamA(module.instance, MAKEINTRESOURCEA(IDD_MODULE), parent, ModuleProc, 0);
}

void SetHeadingFont(HWND page, int headingId) {
    SendDlgItemMessageA(page, headingId, WM_SETFONT, reinterpret_cast<WPARAM>(module.boldFont),
                        TRUE);
}

}  // namespace linkview
