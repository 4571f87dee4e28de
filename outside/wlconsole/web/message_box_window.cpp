#include "outside/wlconsole/web/message_box_window.h"

#include <algorithm>
#include <vector>

#include "outside/wlconsole/window_object.h"
#include "platform/win32/windows.h"

namespace wlconsole::web {
namespace {

constexpr const char* kBoxClass = "wlconsole_message_box";
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMargin = 12;
constexpr int kGap = 6;
constexpr int kTextWidth = 320;
constexpr int kIconSize = 32;

struct BoxButton {
    int id;
    const char* text;
};

std::vector<BoxButton> ButtonsOf(UINT buttons) {
    switch (buttons) {
        case MB_OKCANCEL:
            return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
        default:
            return {{IDOK, "OK"}};
    }
}

// The window system's icon the box names, or nothing.
HICON IconOf(UINT icon) {
    switch (icon) {
        case MB_ICONERROR:
            return LoadIconA(nullptr, IDI_ERROR);
        case MB_ICONQUESTION:
            return LoadIconA(nullptr, IDI_QUESTION);
        case MB_ICONWARNING:
            return LoadIconA(nullptr, IDI_WARNING);
        case MB_ICONINFORMATION:
            return LoadIconA(nullptr, IDI_INFORMATION);
        default:
            return nullptr;
    }
}

// The answer Escape and closing give: Cancel where the box has it, OK for a box of OK alone.
int EscapeAnswer(const std::vector<BoxButton>& buttons) {
    for (const BoxButton& b : buttons) {
        if (b.id == IDCANCEL)
            return IDCANCEL;
    }
    return buttons.size() == 1 ? buttons[0].id : 0;
}

struct Box {
    int answer = 0;
    int escape = 0;
};

LRESULT BoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* box = WindowObject<Box>(window, message, lparam);
    switch (message) {
        case WM_COMMAND:
            if (box && HIWORD(wparam) == BN_CLICKED)
                box->answer = LOWORD(wparam);
            return 0;
        case WM_CLOSE:
            if (box && box->escape)
                box->answer = box->escape;
            return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

SIZE TextSize(const std::string& text, HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ before = SelectObject(dc, font);
    RECT r{0, 0, kTextWidth, 0};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, before);
    ReleaseDC(nullptr, dc);
    // A few pixels to spare, for a browser that draws the font a little wider.
    return {std::max<LONG>(r.right + 8, 120), std::max<LONG>(r.bottom, 13)};
}

// The keys a dialog would take: true when the message was the box's.
bool BoxKey(HWND box, const MSG& msg, const std::vector<HWND>& buttons, HWND defaultButton,
            Box& state) {
    if (msg.message != WM_KEYDOWN || GetAncestor(msg.hwnd, GA_ROOT) != box)
        return false;
    HWND focus = GetFocus();
    auto at = std::find(buttons.begin(), buttons.end(), focus);
    switch (msg.wParam) {
        case VK_RETURN:
            state.answer = GetDlgCtrlID(at != buttons.end() ? focus : defaultButton);
            return true;
        case VK_ESCAPE:
            if (state.escape)
                state.answer = state.escape;
            return true;
        case VK_TAB: {
            const bool back = GetKeyState(VK_SHIFT) < 0;
            size_t i = at == buttons.end() ? 0 : size_t(at - buttons.begin());
            i = back ? (i + buttons.size() - 1) % buttons.size() : (i + 1) % buttons.size();
            SetFocus(buttons[i]);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

int WindowResponder::MessageBox(const w32::MessageBoxRequest& request) {
    WNDCLASSA c{};
    c.lpfnWndProc = BoxProc;
    c.lpszClassName = kBoxClass;
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassA(&c);

    const std::vector<BoxButton> kinds = ButtonsOf(request.buttons());
    Box state;
    state.escape = EscapeAnswer(kinds);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const SIZE text = TextSize(request.text, font);
    // The icon on the left, the text beside it, centred on it when shorter.
    HICON icon = IconOf(request.icon());
    const int textLeft = icon ? kMargin + kIconSize + kMargin : kMargin;
    const int top = icon ? std::max<int>(text.cy, kIconSize) : text.cy;
    const int textTop = kMargin + (top - text.cy) / 2;
    const int row = int(kinds.size()) * kButtonWidth + int(kinds.size() - 1) * kGap;
    const int clientWidth = std::max<int>(textLeft - kMargin + text.cx, row) + 2 * kMargin;
    const int clientHeight = top + kButtonHeight + 3 * kMargin;
    HWND owner = request.owner ? GetAncestor(request.owner, GA_ROOT) : nullptr;
    HWND box = CreateWindowExA(WS_EX_DLGMODALFRAME, kBoxClass, request.caption.c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, clientWidth, clientHeight,
                               owner, nullptr, nullptr, &state);
    if (!box)
        return request.default_answer();
    // The frame around the client area, then the box in the middle of the screen.
    RECT outer, inner;
    GetWindowRect(box, &outer);
    GetClientRect(box, &inner);
    const int width = clientWidth + (outer.right - outer.left) - inner.right;
    const int height = clientHeight + (outer.bottom - outer.top) - inner.bottom;
    MoveWindow(box, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, FALSE);
    if (icon) {
        HWND picture = CreateWindowExA(0, WC_STATICA, "", WS_CHILD | WS_VISIBLE | SS_ICON, kMargin,
                                       kMargin + (top - kIconSize) / 2, kIconSize, kIconSize, box,
                                       nullptr, nullptr, nullptr);
        SendMessageA(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }
    HWND label = CreateWindowExA(0, WC_STATICA, request.text.c_str(),
                                 WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft, textTop,
                                 text.cx, text.cy, box, nullptr, nullptr, nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    std::vector<HWND> buttons;
    HWND defaultButton = nullptr;
    int x = (clientWidth - row) / 2;
    for (const BoxButton& b : kinds) {
        const bool isDefault = b.id == request.default_answer();
        HWND button = CreateWindowExA(
            0, WC_BUTTONA, b.text,
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x,
            clientHeight - kMargin - kButtonHeight, kButtonWidth, kButtonHeight, box,
            reinterpret_cast<HMENU>(static_cast<intptr_t>(b.id)), nullptr, nullptr);
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        buttons.push_back(button);
        if (isDefault)
            defaultButton = button;
        x += kButtonWidth + kGap;
    }
    ShowWindow(box, SW_SHOW);
    SetForegroundWindow(box);
    SetFocus(defaultButton ? defaultButton : buttons.front());

    MSG msg;
    while (!state.answer) {
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (BoxKey(box, msg, buttons, defaultButton ? defaultButton : buttons.front(), state))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DestroyWindow(box);
    return state.answer ? state.answer : request.default_answer();
}

}  // namespace wlconsole::web
