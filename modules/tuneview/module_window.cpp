/*
 * Runs the container dialog: it builds the three pages, shows the one whose tab is selected and
 * fits everything to the parent's size. The pages are children of the container, laid over the tab
 * control, and not of the tab control itself. One state object lives from WM_INITDIALOG to
 * WM_DESTROY, so there is one container at a time. Messages meant for the pages are passed on to
 * each of them first, and then the container handles them itself.
 */
#include "modules/tuneview/module_window.h"

#include <algorithm>
#include <array>

#include "modules/tuneview/module_state.h"
#include "modules/tuneview/resource_ids.h"

namespace tuneview {
namespace {

// A tab's index is also its page's index, so this order, kTabTexts and the list of pages in Open
// must agree.
enum PageIndex { kGeneral, kPersonalKeys, kAdvanced, kPageCount };
constexpr int kTabTexts[kPageCount] = {IDS_TAB_GENERAL, IDS_TAB_PERSONAL_KEYS, IDS_TAB_ADVANCED};
constexpr int kBelowPages = 30;

struct Container {
    std::array<HWND, kPageCount> pages{};
    int current = kGeneral;
    int widest = 0;
    int tallest = 0;
    bool sizing = false;
};

// Null before WM_INITDIALOG and after WM_DESTROY. Messages such as WM_SIZE can arrive outside that
// span, hence the tests in ModuleProc.
Container* state = nullptr;

HWND Tabs(HWND window) {
    return GetDlgItem(window, IDC_TABS);
}

void FitCurrentPage(HWND window) {
    RECT r;
    GetClientRect(Tabs(window), &r);
    // FALSE turns the tab control's whole area into the part below the tabs. The control sits at
    // the container's origin, so the result also serves as the page's position there.
    SendMessageA(Tabs(window), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    SetWindowPos(state->pages[state->current], nullptr, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SWP_NOZORDER);
}

// The parent's client area less one line, but never smaller than the pages need.
void Layout(HWND window) {
    if (state->sizing)
        return;
    // SetWindowPos sends WM_SIZE to this same window before it returns, which would lead straight
    // back here.
    state->sizing = true;
    RECT parent{};
    GetClientRect(GetParent(window), &parent);
    const int width = std::max<int>(parent.right, state->widest);
    const int height = std::max<int>(parent.bottom - 1, state->tallest);
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    SetWindowPos(Tabs(window), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    FitCurrentPage(window);
    state->sizing = false;
}

void Open(HWND window) {
    state = new Container;
    for (int i = 0; i < kPageCount; ++i) {
        TCITEMA item{TCIF_TEXT, 0, 0, const_cast<char*>(Text(kTabTexts[i])), 0, 0, 0};
        SendMessageA(Tabs(window), TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    state->pages = {CreateGeneralPage(window), CreatePersonalKeysPage(window),
                    CreateAdvancedPage(window)};
    RECT tabs;
    GetWindowRect(Tabs(window), &tabs);
    for (HWND page : state->pages) {
        RECT r;
        GetWindowRect(page, &r);
        state->widest = std::max<int>(state->widest, r.right - r.left);
        state->tallest = std::max<int>(state->tallest, r.bottom - r.top + kBelowPages);
        POINT at{tabs.left, tabs.top};
        ScreenToClient(window, &at);
        SetWindowPos(page, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE);
    }
    // With no tab selected the answer is -1, which the clamp turns into page 0.
    state->current = std::clamp(static_cast<int>(SendMessageA(Tabs(window), TCM_GETCURSEL, 0, 0)),
                                0, kPageCount - 1);
    Layout(window);
    ShowWindow(state->pages[state->current], SW_SHOW);
}

void SelectPage(HWND window) {
    ShowWindow(state->pages[state->current], SW_HIDE);
    state->current = std::clamp(static_cast<int>(SendMessageA(Tabs(window), TCM_GETCURSEL, 0, 0)),
                                0, kPageCount - 1);
    FitCurrentPage(window);
    ShowWindow(state->pages[state->current], SW_SHOW);
    SetFocus(window);
}

// WM_USER itself is left out; the private messages above it reach the pages, hidden ones included.
bool GoesToPages(UINT message) {
    return message > WM_USER || message == WM_SHOWWINDOW || message == WM_SYSCOLORCHANGE ||
           message == WM_QUERYNEWPALETTE || message == WM_PALETTECHANGED;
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
            if (state && reinterpret_cast<const NMHDR*>(lparam)->code == TCN_SELCHANGE)
                SelectPage(window);
            return TRUE;
        case WM_DESTROY:
            if (state)
                for (HWND page : state->pages)
                    DestroyWindow(page);
            delete state;
            state = nullptr;
            module.face.Window = nullptr;
            return TRUE;
    }
    return FALSE;
}

}  // namespace

HWND CreateModuleWindow(HWND parent) {
    return CreateDialogParamA(module.instance, MAKEINTRESOURCEA(IDD_MODULE), parent, ModuleProc, 0);
}

HWND CreatePage(int dialog, HWND owner, DLGPROC procedure) {
    return CreateDialogParamA(module.instance, MAKEINTRESOURCEA(dialog), owner, procedure, 0);
}

}  // namespace tuneview
