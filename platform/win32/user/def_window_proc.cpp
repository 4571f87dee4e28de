// The default handling of window messages.
#include <algorithm>
#include <cstring>

#include "platform/win32/gdi/colors.h"
#include "platform/win32/user/painting.h"
#include "platform/win32/user/window_table.h"

using namespace w32::user;

namespace {

// The help context of the window or its nearest ancestor that has one.
DWORD HelpContext(HWND window) {
    // Held for the whole walk, so that the parent chain cannot change between two lookups.
    Guard guard(Lock());
    for (WindowPtr w = Find(window); w; w = Find(w->parent)) {
        if (w->help_context)
            return w->help_context;
        // The climb ends at the first window that is not a child, even if its parent field names
        // another window. 0 means that no context was found.
        if (!(w->style & WS_CHILD))
            break;
    }
    return 0;
}

// Prepares the control's DC with text and background colours and returns the matching brush for
// the area behind the text. Edits and list boxes get the window colour, the other controls the
// button face. The brush belongs to the system, so the receiver must not delete it.
LRESULT ControlColor(UINT message, WPARAM dc) {
    bool window_colored = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    int color = window_colored ? COLOR_WINDOW : COLOR_BTNFACE;
    SetBkColor(reinterpret_cast<HDC>(dc), GetSysColor(color));
    SetTextColor(reinterpret_cast<HDC>(dc), GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(color));
}

}  // namespace

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCREATE:
            // A zero answer here would make the window's creation fail.
            return TRUE;
        case WM_SETTEXT: {
            Guard guard(Lock());
            WindowPtr w = Find(window);
            if (!w)
                return FALSE;
            // A null text is stored as an empty one.
            w->text = lparam ? reinterpret_cast<LPCSTR>(lparam) : "";
            MarkForPaint(window, true);
            return TRUE;
        }
        case WM_GETTEXT: {
            Guard guard(Lock());
            WindowPtr w = Find(window);
            return w ? CopyTextOut(w->text, wparam, lparam) : 0;
        }
        case WM_GETTEXTLENGTH: {
            Guard guard(Lock());
            WindowPtr w = Find(window);
            return w ? LRESULT(w->text.size()) : 0;
        }
        case WM_SETFONT: {
            Guard guard(Lock());
            if (WindowPtr w = Find(window))
                w->font = reinterpret_cast<HFONT>(wparam);
            // The low word of lparam asks for a repaint; dialog creation passes FALSE because
            // nothing is visible yet.
            if (LOWORD(UINT_PTR(lparam)))
                MarkForPaint(window, true);
            return 0;
        }
        case WM_GETFONT: {
            Guard guard(Lock());
            WindowPtr w = Find(window);
            return w ? reinterpret_cast<LRESULT>(w->font) : 0;
        }
        case WM_SETREDRAW: {
            Guard guard(Lock());
            if (WindowPtr w = Find(window))
                w->redraw = wparam != 0;
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The pair does no drawing but validates the update region; without it WM_PAINT would
            // keep coming back.
            BeginPaint(window, &ps);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_NCPAINT:
            DrawNonClient(window);
            return 0;
        case WM_ERASEBKGND: {
            HBRUSH brush;
            {
                // The lock covers just the lookup of the class brush and is released before any
                // drawing.
                Guard guard(Lock());
                WindowPtr w = Find(window);
                if (!w)
                    return 0;
                brush = w->window_class->background;
            }
            COLORREF color;
            // Without a brush, or with one that yields no colour, the answer 0 says that the
            // background was not erased.
            if (!brush || !w32::gdi::BrushColor(brush, color))
                return 0;
            RECT r;
            GetClientRect(window, &r);
            FillRect(reinterpret_cast<HDC>(wparam), &r, brush);
            return 1;
        }
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_ACTIVATE:
            // A window being activated takes the keyboard focus itself; DefDlgProcA handles this
            // message differently and restores a control's focus.
            if (LOWORD(wparam) != WA_INACTIVE)
                SetFocus(window);
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_F1) {
                // The structure describes the window that got the key. WM_HELP then climbs the
                // parents with the same lparam, so a dialog that handles it still learns which
                // control had asked.
                HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW,     int(GetDlgCtrlID(window)),
                              window,           HelpContext(window), {0, 0}};
                SendMessageA(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
            }
            return 0;
        case WM_HELP: {
            // A child passes the request on to its parent.
            HWND parent =
                (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
            return parent ? SendMessageA(parent, WM_HELP, wparam, lparam) : 0;
        }
        default:
            // Messages without a case of their own are answered with 0.
            return IsControlColorMessage(message) ? ControlColor(message, wparam) : 0;
    }
}

BOOL MessageBeep(UINT) {
    // The sound type is ignored; the call is just counted.
    w32::user::CountBeep();
    return TRUE;
}
