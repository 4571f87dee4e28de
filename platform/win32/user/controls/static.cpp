// The static class: text, icons, bitmaps, frames and etched lines.
#include <cstdlib>

#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/controls/control_state.h"

namespace w32::user {
namespace {

// A copy of this struct would delete the same bitmap a second time, so an owning state must not be
// copied.
struct StaticState {
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
    // True only for a bitmap loaded from the window's own name. Icons need no such flag: LoadIconA
    // returns shared ones, which must not be destroyed, and the rest belong to the caller.
    bool owns_bitmap = false;
    ~StaticState() {
        if (owns_bitmap)
            DeleteObject(bitmap);
    }
};

// The kinds are exclusive numbers within the mask, not separate bits, so they are compared with ==
// and not tested with &.
DWORD Kind(HWND s) {
    return StyleOf(s) & SS_TYPEMASK;
}

// A template names an icon or bitmap resource as "#number".
LPCSTR ResourceName(LPCSTR text) {
    // An integer resource is a number in pointer form and must not be read as a string.
    if (!text || IS_INTRESOURCE(text))
        return text;
    // "#101" becomes resource 101. When no number follows the sign, atoi gives 0 and the result is
    // null, which WM_NCCREATE takes as no name.
    return text[0] == '#' ? MAKEINTRESOURCEA(atoi(text + 1)) : text;
}

// An icon takes precedence over a bitmap. Centring uses r.right and r.bottom as the size, which
// holds because a client rectangle starts at 0, 0.
void PaintImage(HWND window, HDC dc, const RECT& r, const StaticState& s) {
    bool centre = StyleOf(window) & SS_CENTERIMAGE;
    if (s.icon) {
        // Centring counts on a 32 pixel icon: in a control 100 wide it starts at 34.
        DrawIcon(dc, centre ? (r.right - 32) / 2 : 0, centre ? (r.bottom - 32) / 2 : 0, s.icon);
        return;
    }
    BITMAP info{};
    if (!s.bitmap || !GetObjectA(s.bitmap, sizeof info, &info))
        return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, s.bitmap);
    int x = centre ? (r.right - info.bmWidth) / 2 : 0,
        y = centre ? (r.bottom - info.bmHeight) / 2 : 0;
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before that is deleted, since a bitmap can be selected
    // into only one DC at a time.
    SelectObject(source, old);
    DeleteDC(source);
}

// Runs only from StaticProc, which has already found the state to exist.
void Paint(HWND window) {
    auto s = StateOf<StaticState>(window);
    ControlPaint paint(window, WM_CTLCOLORSTATIC);
    HDC dc = paint.dc();
    RECT r = paint.client();
    DWORD style = StyleOf(window);
    switch (style & SS_TYPEMASK) {
        case SS_ICON:
        case SS_BITMAP:
            PaintImage(window, dc, r, *s);
            break;
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT: {
            int color = Kind(window) == SS_BLACKRECT  ? COLOR_WINDOWFRAME
                        : Kind(window) == SS_GRAYRECT ? COLOR_BTNSHADOW
                                                      : COLOR_WINDOW;
            Fill(dc, r, color);
            break;
        }
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME: {
            int color = Kind(window) == SS_BLACKFRAME  ? COLOR_WINDOWFRAME
                        : Kind(window) == SS_GRAYFRAME ? COLOR_BTNSHADOW
                                                       : COLOR_WINDOW;
            FrameRect(dc, &r, GetSysColorBrush(color));
            break;
        }
        case SS_ETCHEDHORZ:
            DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
            break;
        case SS_ETCHEDVERT:
            DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
            break;
        case SS_ETCHEDFRAME:
            DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
            break;
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT item{
                ODT_STATIC, UINT(GetDlgCtrlID(window)), 0, ODA_DRAWENTIRE, 0, window, dc, r, 0};
            // SendMessageA returns only when the parent has drawn, so the item on the stack and
            // the DC stay valid for it.
            SendMessageA(GetParent(window), WM_DRAWITEM, item.CtlID,
                         reinterpret_cast<LPARAM>(&item));
            break;
        }
        default: {
            // SS_NOPREFIX lies outside the type mask, so it combines with any text kind.
            UINT format = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
            DWORD kind = style & SS_TYPEMASK;
            // Left, centred and right text wraps; the remaining text kinds stay on one line.
            if (kind == SS_CENTER)
                format |= DT_CENTER | DT_WORDBREAK;
            else if (kind == SS_RIGHT)
                format |= DT_RIGHT | DT_WORDBREAK;
            else if (kind == SS_LEFT)
                format |= DT_WORDBREAK;
            else
                format |= DT_SINGLELINE;
            // DT_VCENTER works only together with DT_SINGLELINE, so centring gives up wrapping.
            if (style & SS_CENTERIMAGE)
                format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
            DrawControlText(dc, TextOf(window), r, format, IsWindowEnabled(window));
            break;
        }
    }
    // Drawn last, so that the content does not cover the edge.
    if (style & SS_SUNKEN)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto s = StateOf<StaticState>(window);
    if (!s)
        return 0;
    switch (message) {
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
            // The name is read at creation because for icons and bitmaps it names a resource and
            // is not kept as window text.
            LPCSTR name = ResourceName(create->lpszName);
            if (Kind(window) == SS_ICON && name)
                s->icon = LoadIconA(create->hInstance, name);
            if (Kind(window) == SS_BITMAP && name) {
                s->bitmap = LoadBitmapA(create->hInstance, name);
                // LoadBitmapA gives a bitmap the loader has to delete. A failed load leaves
                // nothing to own.
                s->owns_bitmap = s->bitmap != nullptr;
            }
            // Returning here keeps the name from DefWindowProcA, which would store it as the
            // window text. The text kinds go on to it for that very reason.
            if (Kind(window) == SS_ICON || Kind(window) == SS_BITMAP)
                return TRUE;  // the name is no text
            break;
        }
        case STM_SETICON: {
            HICON previous = s->icon;
            // The previous icon goes back to the caller and is not destroyed here.
            s->icon = reinterpret_cast<HICON>(wparam);
            InvalidateRect(window, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(previous);
        }
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(s->icon);
        case STM_SETIMAGE: {
            LRESULT previous;
            if (wparam == IMAGE_ICON) {
                previous = reinterpret_cast<LRESULT>(s->icon);
                s->icon = reinterpret_cast<HICON>(lparam);
            } else {
                // A bitmap the control loaded itself goes; one the caller gave stays theirs.
                previous = s->owns_bitmap ? 0 : reinterpret_cast<LRESULT>(s->bitmap);
                if (s->owns_bitmap)
                    DeleteObject(s->bitmap);
                s->bitmap = reinterpret_cast<HBITMAP>(lparam);
                // Must be cleared, or the destructor would delete the caller's bitmap.
                s->owns_bitmap = false;
            }
            InvalidateRect(window, nullptr, TRUE);
            return previous;
        }
        case STM_GETIMAGE:
            return wparam == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->icon)
                                        : reinterpret_cast<LRESULT>(s->bitmap);
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_LBUTTONDOWN:
            // The parent hears of clicks only if the style asks for it.
            if (StyleOf(window) & SS_NOTIFY)
                NotifyParent(window, STN_CLICKED);
            return 0;
        case WM_ENABLE:
            // Text is drawn according to the enabled state, so a change of it needs a repaint.
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_PAINT:
            Paint(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

WindowClass StaticClass() {
    return WindowClass{WC_STATICA, 0, StaticProc};
}

}  // namespace w32::user
