// The installer's scrolling text (a licence that must be read to the end): SubclassWnd makes
// its dialog hear of every key press and scroll in the text, IsLastLineVisible tells whether
// the end has been reached.
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/user/controls.h"
#include "platform/win32/user/user.h"
#include "setup/deployaid/deployaid.h"

namespace {

// The one window subclassed: its previous procedure, none when no window is.
WNDPROC previousProcedure = nullptr;

LRESULT replacementProcedure(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_VSCROLL:
            SendMessageA(GetParent(edit), WM_COMMAND,
                         MAKEWPARAM(WORD(GetDlgCtrlID(edit)), EN_CHANGE),
                         reinterpret_cast<LPARAM>(edit));
            return CallWindowProcA(previousProcedure, edit, message, wparam, lparam);
        case WM_GETDLGCODE:
            // Focusing the text does not select it.
            return CallWindowProcA(previousProcedure, edit, message, wparam, lparam) &
                   ~DLGC_HASSETSEL;
        case WM_DESTROY: {
            const WNDPROC previous = previousProcedure;
            SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            previousProcedure = nullptr;
            return CallWindowProcA(previous, edit, message, wparam, lparam);
        }
        default:
            return CallWindowProcA(previousProcedure, edit, message, wparam, lparam);
    }
}

}  // namespace

int SubclassWnd(HWND edit) {
    if (previousProcedure)
        return 0;
    previousProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&replacementProcedure)));
    return previousProcedure ? 1 : 0;
}

int IsLastLineVisible(HWND edit) {
    const LRESULT firstVisible = SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    RECT format{};
    SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0));
    if (!font)
        font = GetStockObject(SYSTEM_FONT);
    TEXTMETRICA metrics{};
    const HDC dc = GetDC(edit);
    const HGDIOBJ previous = SelectObject(dc, font);
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(edit, dc);
    // A font without height would divide by zero: count it as one pixel.
    const LONG lineHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 1;
    const LRESULT lastVisible = firstVisible + (format.bottom - format.top) / lineHeight;
    return lastVisible >= SendMessageA(edit, EM_GETLINECOUNT, 0, 0) ? 1 : 0;
}
