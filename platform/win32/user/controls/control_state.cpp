/*
 * Shared support for the control window procedures: look-ups of a window's style, text and font,
 * messages to the parent, and the pieces of the classic look. A control paints by making a
 * ControlPaint, which opens the paint, selects the font and fills the background, and then passes
 * its DC to the drawing helpers. TextOf and FontOf read the window table under its lock. The
 * helpers draw in system colours and put back the pens, brushes and text colour they change.
 */
#include "platform/win32/user/controls/control_state.h"

#include "platform/win32/gdi/gdi.h"

namespace w32::user {

DWORD StyleOf(HWND window) {
    return DWORD(GetWindowLongA(window, GWL_STYLE));
}

std::string TextOf(HWND window) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    return w ? w->text : std::string();
}

HFONT FontOf(HWND window) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    return w && w->font ? w->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// A null font means the control's own. The old font goes back into the DC before the release, so
// the DC is not returned with a font that its owner may later delete.
TEXTMETRICA FontMetricsOf(HWND window, HFONT font) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font ? font : FontOf(window));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return tm;
}

bool HasFocus(HWND window) {
    return GetFocus() == window;
}

LRESULT NotifyCode(HWND control, UINT code) {
    NMHDR header{control, UINT_PTR(GetDlgCtrlID(control)), code};
    return SendMessageA(GetParent(control), WM_NOTIFY, header.idFrom,
                        reinterpret_cast<LPARAM>(&header));
}

void Fill(HDC dc, const RECT& rect, int system_color) {
    FillRect(dc, &rect, GetSysColorBrush(system_color));
}

// BeginPaint comes first because the steps after it need its DC. The parent gets that DC with the
// colour message and answers with a brush; a window without a parent asks DefWindowProcA, and a
// null answer falls back to the button face. The background mode is set last, so text stays
// transparent whatever the parent did to the DC.
ControlPaint::ControlPaint(HWND window, UINT color_message, bool fill) : window_(window) {
    BeginPaint(window, &paint_);
    GetClientRect(window, &client_);
    old_font_ = SelectObject(paint_.hdc, FontOf(window));
    HWND parent = GetParent(window);
    background_ = reinterpret_cast<HBRUSH>(
        parent ? SendMessageA(parent, color_message, reinterpret_cast<WPARAM>(paint_.hdc),
                              reinterpret_cast<LPARAM>(window))
               : DefWindowProcA(window, color_message, reinterpret_cast<WPARAM>(paint_.hdc),
                                reinterpret_cast<LPARAM>(window)));
    if (!background_)
        background_ = GetSysColorBrush(COLOR_BTNFACE);
    if (fill)
        FillRect(paint_.hdc, &client_, background_);
    SetBkMode(paint_.hdc, TRANSPARENT);
}

ControlPaint::~ControlPaint() {
    SelectObject(paint_.hdc, old_font_);
    EndPaint(window_, &paint_);
}

void DrawControlText(HDC dc, const std::string& text, RECT rect, UINT format, bool enabled) {
    COLORREF color = GetTextColor(dc);
    // The highlight copy goes one pixel right and down and is drawn first, so the grey text covers
    // it where they overlap.
    if (!enabled) {
        RECT shadow = rect;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
        DrawTextA(dc, text.c_str(), -1, &shadow, format);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    DrawTextA(dc, text.c_str(), -1, &rect, format);
    SetTextColor(dc, color);
}

void DrawPushFace(HDC dc, RECT r, bool pushed, bool is_default) {
    if (is_default) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (pushed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_3DSHADOW));
        InflateRect(&r, -1, -1);
        Fill(dc, r, COLOR_BTNFACE);
    } else {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
}

void DrawCheckBox(HDC dc, RECT box, UINT check, bool enabled) {
    DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    Fill(dc, box, enabled && check != BST_INDETERMINATE ? COLOR_WINDOW : COLOR_BTNFACE);
    if (!check)
        return;
    // The classic tick: seven columns, three pixels tall each.
    int color = enabled && check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
    static const int kRise[7] = {2, 3, 4, 3, 2, 1, 0};
    // After DrawEdge has shrunk the box, column 0 covers rows 4 to 6, column 2 is the lowest with
    // rows 6 to 8, and column 6 ends the long stroke at rows 2 to 4.
    for (int i = 0; i < 7; ++i) {
        RECT col{box.left + 2 + i, box.top + 2 + kRise[i], box.left + 3 + i,
                 box.top + 5 + kRise[i]};
        Fill(dc, col, color);
    }
}

void DrawRadio(HDC dc, RECT box, bool checked, bool enabled) {
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
    HBRUSH face = CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    HGDIOBJ old_pen = SelectObject(dc, shadow);
    HGDIOBJ old_brush = SelectObject(dc, face);
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (checked) {
        HBRUSH dot = CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        SelectObject(dc, dot);
        SelectObject(dc, GetStockObject(NULL_PEN));
        int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        Ellipse(dc, cx - 2, cy - 2, cx + 3, cy + 3);
        // The dot must leave the DC before it is deleted; GDI does not delete a selected brush.
        SelectObject(dc, face);
        DeleteObject(dot);
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(shadow);
    DeleteObject(face);
}

void DrawArrowButton(HDC dc, RECT r, bool down, bool enabled) {
    DrawPushFace(dc, r, down, false);
    int cx = (r.left + r.right) / 2 + (down ? 1 : 0), cy = (r.top + r.bottom) / 2 - 1;
    // Rows shrink by a pixel on each side: 7, 5, 3 and 1 wide, a triangle pointing down.
    for (int i = 0; i < 4; ++i) {
        RECT row{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1};
        Fill(dc, row, enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    }
}

}  // namespace w32::user
