/*
 * Runs a dialog with a tab control and shows one child page at a time. CreateContainer allocates
 * the shared state before making the dialog, because WM_INITDIALOG arrives during that call and
 * ContainerProc needs the state to build and lay out the pages. Size changes and tab switches then
 * work on the same state until WM_DESTROY frees it. The state is one unlocked pointer, so calls
 * belong on the window's thread.
 */
#include "modules/module_container.h"

#include <algorithm>

#include "outside/corekit/string_table.h"

namespace plugin {
namespace {

constexpr int kBelowPages = 30;

struct Container {
    ModuleRecords* records;
    HINSTANCE instance;
    // Borrowed, not copied: the caller's ContainerPages must outlive the window.
    const ContainerPages* given;
    std::vector<HWND> pages;
    int current = 0;
    int widest = 0;
    int tallest = 0;  // with the room below the pages
    bool sizing = false;
};

// Set while a window is being made and while it exists.
Container* state = nullptr;

HWND Tabs(HWND window) {
    return GetDlgItem(window, state->given->tabs);
}

// Without a selection the tab control answers -1, which becomes page 0. There must be at least one
// page, or the clamp's upper bound falls below its lower one.
int SelectedTab(HWND window) {
    const int last = static_cast<int>(state->pages.size()) - 1;
    return std::clamp(static_cast<int>(SendMessageA(Tabs(window), TCM_GETCURSEL, 0, 0)), 0, last);
}

void FitCurrentPage(HWND window) {
    RECT r;
    GetClientRect(Tabs(window), &r);
    // With FALSE the message turns the control's whole area into the area below the tabs. The
    // result is used in the window's coordinates, which fits a tab control at the window's origin.
    SendMessageA(Tabs(window), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    SetWindowPos(state->pages[state->current], nullptr, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SWP_NOZORDER);
}

// The parent's client area less one line, but never smaller than the pages need.
void Layout(HWND window) {
    if (state->sizing)
        return;
    // SetWindowPos sends WM_SIZE before it returns, which would enter Layout again; the flag stops
    // that.
    state->sizing = true;
    RECT parent{};
    GetClientRect(GetParent(window), &parent);
    // With a parent of 400 by 300, widest 450 and tallest 280, the window becomes 450 by 299.
    const int width = std::max<int>(parent.right, state->widest);
    const int height = std::max<int>(parent.bottom - 1, state->tallest);
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    SetWindowPos(Tabs(window), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    FitCurrentPage(window);
    state->sizing = false;
}

void Open(HWND window) {
    const std::vector<int>& texts = state->given->tabTexts;
    for (size_t i = 0; i < texts.size(); ++i) {
        TCITEMA item{TCIF_TEXT, 0, 0, const_cast<char*>(StringTblG.Get(state->instance, texts[i])),
                     0,         0, 0};
        SendMessageA(Tabs(window), TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    // Until this returns, pages is empty, so WM_SIZE and WM_NOTIFY do no work and ContainerPage
    // gives null.
    state->pages = state->given->create(window);
    RECT tabs;
    GetWindowRect(Tabs(window), &tabs);
    for (HWND page : state->pages) {
        RECT r;
        GetWindowRect(page, &r);
        state->widest = std::max<int>(state->widest, r.right - r.left);
        // A page 200 pixels high counts as 230.
        state->tallest = std::max<int>(state->tallest, r.bottom - r.top + kBelowPages);
        POINT at{tabs.left, tabs.top};
        ScreenToClient(window, &at);
        SetWindowPos(page, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE);
    }
    state->current = SelectedTab(window);
    Layout(window);
    ShowWindow(state->pages[state->current], SW_SHOW);
}

void SelectPage(HWND window) {
    ShowWindow(state->pages[state->current], SW_HIDE);
    state->current = SelectedTab(window);
    // Layout fits just the current page, so one that was hidden during a resize gets its size
    // here.
    FitCurrentPage(window);
    ShowWindow(state->pages[state->current], SW_SHOW);
    SetFocus(window);
}

void Follow(HWND window, UINT message) {
    if (state->given->follow)
        state->given->follow(window, message);
}

LONG_PTR ContainerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages still arrive after WM_DESTROY has freed the state, WM_NCDESTROY for one.
    if (!state)
        return FALSE;
    if (state->given->passesOn(message))
        for (HWND page : state->pages)
            SendMessageA(page, message, wparam, lparam);
    switch (message) {
        case WM_INITDIALOG:
            state->records->face.Window = window;
            Open(window);
            Follow(window, message);
            return TRUE;
        case WM_SIZE:
            if (!state->pages.empty())
                Layout(window);
            return TRUE;
        case WM_NOTIFY:
            if (!state->pages.empty() &&
                reinterpret_cast<const NMHDR*>(lparam)->code == TCN_SELCHANGE)
                SelectPage(window);
            return TRUE;
        case WM_DESTROY:
            // The pages go while the state still exists, so their own destroy handlers can still
            // use ContainerPage.
            for (HWND page : state->pages)
                DestroyWindow(page);
            state->records->face.Window = nullptr;
            delete state;
            state = nullptr;
            return TRUE;
    }
    Follow(window, message);
    return FALSE;
}

}  // namespace

HWND CreateContainer(ModuleRecords& records, HINSTANCE instance, const ContainerPages& pages,
                     HWND parent) {
    if (state)
        return nullptr;
    state = new Container{&records, instance, &pages, {}};
    HWND window =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(pages.dialog), parent, ContainerProc, 0);
    // A creation that fails late may already have run WM_DESTROY and freed the state, hence the
    // second test.
    if (!window && state) {
        delete state;
        state = nullptr;
    }
    return window;
}

HWND ContainerPage(int index) {
    if (!state || index < 0 || index >= static_cast<int>(state->pages.size()))
        return nullptr;
    return state->pages[static_cast<size_t>(index)];
}

bool IsColourMessage(UINT message) {
    return message == WM_SYSCOLORCHANGE || message == WM_PALETTECHANGED ||
           message == WM_QUERYNEWPALETTE;
}

}  // namespace plugin
