/*
 * Shows one bitmap resource in a child window of the bitmap's size. crOrvPicture() loads the
 * bitmap briefly to learn its size and passes the resource id on as the creation parameter;
 * PictureProc loads it again in WM_NCCREATE and keeps that handle in GWLP_USERDATA until
 * WM_NCDESTROY. The class has to be registered before the first picture is created.
 */
#include "outside/uiparts/picture_control.h"

#include "outside/uiparts/control_class.h"

namespace {

HBITMAP BitmapOf(HWND window) {
    return reinterpret_cast<HBITMAP>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

LRESULT PictureProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
            const int id = static_cast<int>(reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            HBITMAP bitmap = LoadBitmapA(create->hInstance, MAKEINTRESOURCEA(id));
            // FALSE from WM_NCCREATE makes CreateWindowExA return null, so no picture window
            // exists without its bitmap.
            if (!bitmap)
                return FALSE;
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bitmap));
            return TRUE;
        }
        case WM_NCDESTROY:
            DeleteObject(BitmapOf(window));
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            BITMAP info{};
            GetObjectA(BitmapOf(window), sizeof info, &info);
            HDC source = CreateCompatibleDC(dc);
            // BitBlt needs a source DC with the bitmap selected into it. The old bitmap goes back
            // before DeleteDC, which leaves ours free for the next paint and for DeleteObject.
            HGDIOBJ old = SelectObject(source, BitmapOf(window));
            BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_SYSCOLORCHANGE:
        case WM_PALETTECHANGED:
        case WM_QUERYNEWPALETTE:
            InvalidateRect(window, nullptr, TRUE);
            return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

BOOL RegisterOrvPictureClass(HINSTANCE module) {
    return uiparts::RegisterControlClass(module, kPictureClassName, PictureProc);
}

HWND crOrvPicture(HWND parent, HINSTANCE module, int bitmapId, int right, int top) {
    HBITMAP probe = LoadBitmapA(module, MAKEINTRESOURCEA(bitmapId));
    if (!probe)
        return nullptr;
    BITMAP info{};
    GetObjectA(probe, sizeof info, &info);
    // Only the size was wanted from this handle; the control loads and owns another.
    DeleteObject(probe);
    // The left edge is derived from the right one: a right of 300 and a bitmap 120 wide put the
    // control at x 180.
    return CreateWindowExA(0, kPictureClassName, "", WS_CHILD | WS_VISIBLE, right - info.bmWidth,
                           top, info.bmWidth, info.bmHeight, parent, nullptr, module,
                           reinterpret_cast<LPVOID>(static_cast<LONG_PTR>(bitmapId)));
}
