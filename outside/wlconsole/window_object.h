// The object a window procedure serves: the creation parameter, kept in the window's user data
// from WM_NCCREATE on (null before it). The procedure leaves WM_NCCREATE itself to
// DefWindowProcA, which answers TRUE.
#pragma once

#include "platform/win32/windows.h"

namespace wlconsole {

template <typename T>
T* WindowObject(HWND window, UINT message, LPARAM lparam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(
                              reinterpret_cast<const CREATESTRUCTA*>(lparam)->lpCreateParams));
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

}  // namespace wlconsole
