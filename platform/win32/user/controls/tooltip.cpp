// The tooltip class: tools (a window, or a rectangle of one) with their texts; relayed mouse
// moves over a tool show its tip below the pointer, moves elsewhere hide it.
#include <algorithm>
#include <vector>

#include "platform/win32/resources/resources.h"
#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/controls/control_state.h"

namespace w32::user {
namespace {

// Each tooltip window keeps a TooltipState holding its list of tools and an on/off flag, and
// TooltipProc reads and changes both. Add, delete and update messages maintain the list, finding
// an entry by window and id together. The owner relays its mouse messages; ToolAt picks the tool
// under a move, and Show stores that tool's text as the window's own text, sizes the window and
// makes it visible. Paint later draws from the window text and not from the list, so changing a
// tool's text alters a visible tip at the next relayed move.
struct Tool {
    HWND window;
    // With TTF_IDISHWND in the flags this is the tool's window handle; otherwise it is a number
    // chosen by the caller.
    UINT_PTR id;
    UINT flags;
    // In client coordinates of the window; not consulted for TTF_IDISHWND tools.
    RECT rect;
    std::string text;
};

struct TooltipState {
    std::vector<Tool> tools;
    bool active = true;
};

std::string TextFrom(const TOOLINFOA& info) {
    if (!info.lpszText)
        return {};
    // A pointer value that is really a small integer names a string resource in info.hinst and
    // must not be read as text. An id that is not found gives an empty text, which shows no tip.
    if (IS_INTRESOURCE(info.lpszText)) {
        const StringResource* s =
            FindStringResource(info.hinst, UINT(reinterpret_cast<UINT_PTR>(info.lpszText)));
        return s ? s->text : "";
    }
    return info.lpszText;
}

auto FindTool(TooltipState& s, const TOOLINFOA& info) {
    return std::find_if(s.tools.begin(), s.tools.end(),
                        [&](const Tool& t) { return t.window == info.hwnd && t.id == info.uId; });
}

// The tool under a relayed mouse message.
const Tool* ToolAt(const TooltipState& s, const MSG& msg) {
    // Tools are tried in the order they were added, so the first of two overlapping rectangles
    // wins. PtInRect leaves out the right and bottom edges: for {0, 0, 10, 10} the point (9, 9)
    // hits and (10, 5) does not.
    for (const Tool& t : s.tools) {
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == msg.hwnd)
                return &t;
        } else if (t.window == msg.hwnd &&
                   PtInRect(&t.rect, POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)})) {
            return &t;
        }
    }
    return nullptr;
}

void Show(HWND tip, const std::string& text, POINT at) {
    SetWindowTextA(tip, text.c_str());
    HDC dc = GetDC(tip);
    HGDIOBJ old = SelectObject(dc, FontOf(tip));
    // DT_CALCRECT draws nothing and grows this rectangle to the text. The window adds 8 and 4
    // pixels, which Paint takes off again as margins: a 60 by 13 text gives a 68 by 17 window.
    RECT size{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), -1, &size, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(tip, dc);
    SetWindowPos(tip, HWND_TOPMOST, at.x, at.y + 20, size.right + 8, size.bottom + 4,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void Paint(HWND tip) {
    ControlPaint paint(tip, WM_CTLCOLORSTATIC);
    HDC dc = paint.dc();
    RECT r = paint.client();
    Fill(dc, r, COLOR_INFOBK);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_INFOTEXT));
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    InflateRect(&r, -4, -2);
    DrawTextA(dc, TextOf(tip).c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
}

LRESULT TooltipProc(HWND tip, UINT message, WPARAM wparam, LPARAM lparam) {
    auto s = StateOf<TooltipState>(tip);
    if (!s)
        return 0;
    switch (message) {
        case TTM_ADDTOOLA: {
            auto* info = reinterpret_cast<const TOOLINFOA*>(lparam);
            if (!info)
                return FALSE;
            s->tools.push_back(
                Tool{info->hwnd, info->uId, info->uFlags, info->rect, TextFrom(*info)});
            return TRUE;
        }
        case TTM_DELTOOLA: {
            auto* info = reinterpret_cast<const TOOLINFOA*>(lparam);
            if (info) {
                auto found = FindTool(*s, *info);
                if (found != s->tools.end())
                    s->tools.erase(found);
            }
            return 0;
        }
        case TTM_UPDATETIPTEXTA: {
            auto* info = reinterpret_cast<const TOOLINFOA*>(lparam);
            if (info) {
                auto found = FindTool(*s, *info);
                if (found != s->tools.end())
                    found->text = TextFrom(*info);
            }
            return 0;
        }
        case TTM_GETTOOLCOUNT:
            return LRESULT(s->tools.size());
        case TTM_ACTIVATE:
            s->active = wparam != 0;
            if (!s->active)
                ShowWindow(tip, SW_HIDE);
            return 0;
        case TTM_RELAYEVENT: {
            auto* msg = reinterpret_cast<const MSG*>(lparam);
            // Messages other than mouse messages leave a visible tip alone. A relayed button press
            // passes this test but finds no tool below, so it hides the tip.
            if (!msg || msg->message < WM_MOUSEFIRST || msg->message > WM_MOUSELAST)
                return 0;
            const Tool* tool =
                s->active && msg->message == WM_MOUSEMOVE ? ToolAt(*s, *msg) : nullptr;
            if (tool && !tool->text.empty())
                Show(tip, tool->text, msg->pt);
            else
                ShowWindow(tip, SW_HIDE);
            return 0;
        }
        // Accepted without effect: a tip appears at the first move over its tool.
        case TTM_SETDELAYTIME:
        case TTM_SETMAXTIPWIDTH:
            return 0;
        case WM_PAINT:
            Paint(tip);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased, since Paint fills the whole client area itself.
            return 1;
        default:
            break;
    }
    return DefWindowProcA(tip, message, wparam, lparam);
}

}  // namespace

WindowClass TooltipClass() {
    return WindowClass{TOOLTIPS_CLASSA, 0, TooltipProc};
}

}  // namespace w32::user
