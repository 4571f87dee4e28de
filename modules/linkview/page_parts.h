// What the pages share: their state kept in the dialog's user data, and the module's picture
// at a page's top right, which takes the colour and palette changes and goes with the page.
#pragma once

#include "platform/win32/windows.h"

namespace linkview {

template <class State>
State* PageStateOf(HWND page) {
    return reinterpret_cast<State*>(GetWindowLongPtrA(page, DWLP_USER));
}

template <class State>
State* MakePageState(HWND page) {
    auto* state = new State;
    SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    return state;
}

template <class State>
void EndPageState(HWND page) {
    delete PageStateOf<State>(page);
    SetWindowLongPtrA(page, DWLP_USER, 0);
}

// A page of the module: dialog resource dialog, a child of owner.
HWND CreatePage(int dialog, HWND owner, DLGPROC procedure);

class PagePicture {
  public:
    PagePicture() = default;
    // The picture goes with its holder.
    ~PagePicture();
    PagePicture(const PagePicture&) = delete;
    PagePicture& operator=(const PagePicture&) = delete;

    void create(HWND page, int bitmapId);
    // Passes a colour or palette change on; false for any other message.
    bool pass(UINT message, WPARAM wparam, LPARAM lparam);

  private:
    HWND picture_ = nullptr;
};

}  // namespace linkview
