// The edit class: single-line and multi-line text, password and digits-only styles, a limit,
// read-only, selection and the line metrics of a multi-line edit.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/controls/control_state.h"

namespace w32::user {
namespace {

constexpr size_t kSingleLineLimit = 32767;  // the platform's default limits
constexpr size_t kMultiLineLimit = 65535;
constexpr int kMargin = 2;

// A shown line as byte offsets into the text. The length leaves out the CR LF that ended it, but a
// wrapped line keeps the space it was broken after.
struct Line {
    size_t start;
    size_t length;
};

// Kept per window by StateOf. The anchor and the caret are byte offsets no greater than the text's
// size, and either may be the lower one, so code that needs a range takes their min and max.
struct EditState {
    std::string text;
    size_t anchor = 0;  // selection from anchor to caret
    size_t caret = 0;
    // Zero stands for the default limit, which Limit picks by style.
    size_t limit = 0;
    bool modified = false;
    char password = 0;
    // Index into the result of Lines, not a text offset; Scroll keeps it within range.
    int first_line = 0;
};

bool Multiline(HWND edit) {
    return StyleOf(edit) & ES_MULTILINE;
}

size_t Limit(HWND edit, const EditState& s) {
    return s.limit ? s.limit : (Multiline(edit) ? kMultiLineLimit : kSingleLineLimit);
}

RECT FormatRect(HWND edit) {
    RECT r;
    GetClientRect(edit, &r);
    InflateRect(&r, -kMargin, 0);
    r.top += 1;
    return r;
}

// Never below 1, since callers divide by it.
int LineHeight(HWND edit) {
    return std::max<LONG>(1, FontMetricsOf(edit).tmHeight);
}

// Lines as shown: broken at CR LF and, without horizontal scrolling, wrapped at spaces to the
// formatting rectangle.
std::vector<Line> Lines(HWND edit, const std::string& text) {
    std::vector<Line> lines;
    // Only a wrapping edit has to measure text, so a DC is taken for that case alone; width must
    // not be called without it.
    bool wrap = Multiline(edit) && !(StyleOf(edit) & (ES_AUTOHSCROLL | WS_HSCROLL));
    RECT fr = FormatRect(edit);
    HDC dc = wrap ? GetDC(edit) : nullptr;
    HGDIOBJ old = dc ? SelectObject(dc, FontOf(edit)) : nullptr;
    auto width = [&](size_t start, size_t n) {
        SIZE sz{0, 0};
        GetTextExtentPoint32A(dc, text.data() + start, int(n), &sz);
        return sz.cx;
    };
    size_t start = 0;
    // Each pass takes one paragraph, up to the next CR LF or the end. The last pass pushes a line
    // even when nothing is left, so empty text gives one empty line and callers can index the
    // result without checking for an empty vector.
    for (;;) {
        size_t end = Multiline(edit) ? text.find("\r\n", start) : std::string::npos;
        size_t stop = end == std::string::npos ? text.size() : end;
        size_t from = start;
        // A paragraph that is too wide is cut after the last space whose preceding text fits. With
        // room for 5 equal characters, "aaa bbb" gives {0, 4} and {4, 3}, and a single word of 8
        // gives {0, 5} and {5, 3}. At least one character is taken each time, so the loop ends
        // even when the rectangle has no width.
        while (wrap && stop > from && width(from, stop - from) > fr.right - fr.left) {
            size_t fit = from;
            for (size_t i = from; i < stop; ++i) {
                if (text[i] == ' ' && width(from, i - from) <= fr.right - fr.left)
                    fit = i + 1;
            }
            if (fit == from) {  // one long word: cut it where it fills the line
                fit = from + 1;
                while (fit < stop && width(from, fit + 1 - from) <= fr.right - fr.left)
                    ++fit;
            }
            lines.push_back({from, fit - from});
            from = fit;
        }
        lines.push_back({from, stop - from});
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    if (dc) {
        SelectObject(dc, old);
        ReleaseDC(edit, dc);
    }
    return lines;
}

int LineOf(const std::vector<Line>& lines, size_t offset) {
    for (size_t i = lines.size(); i-- > 0;) {
        if (offset >= lines[i].start)
            return int(i);
    }
    return 0;
}

void Changed(HWND edit, EditState& s) {
    s.modified = true;
    InvalidateRect(edit, nullptr, TRUE);
    NotifyParent(edit, EN_UPDATE);
    NotifyParent(edit, EN_CHANGE);
}

// Replaces the selection with text, as typing does; false when the limit refuses it.
bool ReplaceSelection(HWND edit, EditState& s, std::string text) {
    size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
    // The selection's bytes count as free, since they go away. With a limit of 10, 8 bytes of text
    // and 3 selected, 5 remain and room is 5. The inner min stops the unsigned subtraction from
    // wrapping when the text is already over a limit that was lowered later.
    size_t room = Limit(edit, s) - std::min(Limit(edit, s), s.text.size() - (to - from));
    if (text.size() > room) {
        text.resize(room);
        NotifyParent(edit, EN_MAXTEXT);
        // When nothing fits, the selection stays as it was. Deleting passes an empty text, which
        // never gets here.
        if (text.empty())
            return false;
    }
    s.text.replace(from, to - from, text);
    s.anchor = s.caret = from + text.size();
    return true;
}

void Scroll(HWND edit, EditState& s, int lines) {
    int count = int(Lines(edit, s.text).size());
    int visible =
        std::max(1, int((FormatRect(edit).bottom - FormatRect(edit).top) / LineHeight(edit)));
    // Ten lines with four visible allow a first line of 0 to 6. Callers may therefore pass steps
    // that are too large.
    int first = std::clamp(s.first_line + lines, 0, std::max(0, count - visible));
    if (first != s.first_line) {
        s.first_line = first;
        InvalidateRect(edit, nullptr, TRUE);
    }
}

// Keeps the caret's line in view.
void ShowCaret(HWND edit, EditState& s) {
    if (!Multiline(edit))
        return;
    int line = LineOf(Lines(edit, s.text), s.caret);
    int visible =
        std::max(1, int((FormatRect(edit).bottom - FormatRect(edit).top) / LineHeight(edit)));
    if (line < s.first_line)
        Scroll(edit, s, line - s.first_line);
    else if (line >= s.first_line + visible)
        Scroll(edit, s, line - s.first_line - visible + 1);
}

void Character(HWND edit, EditState& s, char c) {
    DWORD style = StyleOf(edit);
    if (c == '\b') {
        if (style & ES_READONLY)
            return void(MessageBeep(0));
        // With no selection, one is made over the character before the caret, and the common
        // deletion below removes it. CR LF counts as one character here, so no half of a line
        // break is left.
        if (s.anchor == s.caret && s.caret > 0) {
            size_t back = s.caret >= 2 && s.text.compare(s.caret - 2, 2, "\r\n") == 0 ? 2 : 1;
            s.anchor = s.caret - back;
        }
        if (s.anchor != s.caret) {
            ReplaceSelection(edit, s, "");
            Changed(edit, s);
        }
        return;
    }
    std::string insert;
    // Other control characters are dropped without a beep. The cast matters where char is signed:
    // bytes from 0x80 up would otherwise compare below 0x20.
    if (c == '\r' && Multiline(edit))
        insert = "\r\n";
    else if (static_cast<unsigned char>(c) >= 0x20)
        insert = std::string(1, c);
    else
        return;
    // Letters into a digits-only field and any typing into a read-only one are refused.
    if ((style & ES_READONLY) ||
        ((style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))))
        return void(MessageBeep(0));
    if (style & ES_UPPERCASE)
        insert[0] = char(std::toupper(static_cast<unsigned char>(insert[0])));
    if (style & ES_LOWERCASE)
        insert[0] = char(std::tolower(static_cast<unsigned char>(insert[0])));
    if (!ReplaceSelection(edit, s, insert))
        return void(MessageBeep(0));
    ShowCaret(edit, s);
    Changed(edit, s);
}

void Key(HWND edit, EditState& s, UINT key) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    auto lines = Lines(edit, s.text);
    int line = LineOf(lines, s.caret);
    size_t caret = s.caret;
    switch (key) {
        case VK_LEFT:
            caret = caret > 0 ? caret - 1 : 0;
            break;
        case VK_RIGHT:
            caret = std::min(s.text.size(), caret + 1);
            break;
        case VK_HOME:
            caret = lines[line].start;
            break;
        case VK_END:
            caret = lines[line].start + lines[line].length;
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            if (!Multiline(edit))
                return;
            int visible = std::max(
                1, int((FormatRect(edit).bottom - FormatRect(edit).top) / LineHeight(edit)));
            int step = key == VK_UP      ? -1
                       : key == VK_DOWN  ? 1
                       : key == VK_PRIOR ? -visible
                                         : visible;
            int target = std::clamp(line + step, 0, int(lines.size()) - 1);
            // The column is counted in bytes and cut to the target line: going from column 7 to a
            // line of length 3 lands at its end, 3.
            size_t column = caret - lines[line].start;
            caret = lines[target].start + std::min(column, lines[target].length);
            break;
        }
        case VK_DELETE:
            if (StyleOf(edit) & ES_READONLY)
                return void(MessageBeep(0));
            // Selects the character after the caret, CR LF as a pair, and deletes that.
            // ReplaceSelection sets the caret, so this case returns without the shared ending.
            if (s.anchor == s.caret && s.caret < s.text.size())
                s.caret += s.text.compare(s.caret, 2, "\r\n") == 0 ? 2 : 1;
            if (s.anchor != s.caret) {
                ReplaceSelection(edit, s, "");
                Changed(edit, s);
            }
            return;
        default:
            return;
    }
    s.caret = caret;
    // Shift leaves the anchor in place, so the selection grows or shrinks with the caret; without
    // it the selection collapses.
    if (!shift)
        s.anchor = caret;
    ShowCaret(edit, s);
    InvalidateRect(edit, nullptr, TRUE);
}

// One mask character per byte keeps offsets into the text valid in the shown string.
std::string Shown(const EditState& s) {
    return s.password ? std::string(s.text.size(), s.password) : s.text;
}

void Paint(HWND edit, EditState& s) {
    bool plain = IsWindowEnabled(edit) && !(StyleOf(edit) & ES_READONLY);
    // Its destructor ends the paint, so it must outlive all the drawing below. A disabled or
    // read-only edit asks the parent for the static colours.
    ControlPaint paint(edit, plain ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    HDC dc = paint.dc();
    std::string shown = Shown(s);
    RECT fr = FormatRect(edit);
    int height = LineHeight(edit);
    auto lines = Lines(edit, shown);
    bool focus = HasFocus(edit);
    size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(edit) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    int y = fr.top;
    for (size_t i = size_t(s.first_line); i < lines.size() && y < fr.bottom; ++i, y += height) {
        const Line& line = lines[i];
        std::string text = shown.substr(line.start, line.length);
        auto extent = [&](size_t n) {
            SIZE sz{0, 0};
            GetTextExtentPoint32A(dc, text.data(), int(n), &sz);
            return int(sz.cx);
        };
        int x = fr.left;
        DWORD align = StyleOf(edit) & (ES_CENTER | ES_RIGHT);
        if (align == ES_CENTER)
            x += (fr.right - fr.left - extent(text.size())) / 2;
        else if (align == ES_RIGHT)
            x = fr.right - extent(text.size());
        TextOutA(dc, x, y, text.c_str(), int(text.size()));
        // Cuts the selection to this line. For a selection from 3 to 12 and a line at 5 of length
        // 4, a is 0 and b is 4. A line outside the selection gets a equal to b and no highlight.
        size_t a = std::clamp(from, line.start, line.start + line.length) - line.start;
        size_t b = std::clamp(to, line.start, line.start + line.length) - line.start;
        if (focus && b > a) {
            RECT sel{x + extent(a), y, x + extent(b), y + height};
            Fill(dc, sel, COLOR_HIGHLIGHT);
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutA(dc, sel.left, y, text.c_str() + a, int(b - a));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        }
        // The caret is a one-pixel bar drawn as part of the paint, so a change to its position
        // shows only after the window is invalidated.
        if (focus && LineOf(lines, s.caret) == int(i)) {
            int cx = x + extent(s.caret - line.start);
            RECT caret{cx, y, cx + 1, y + height};
            Fill(dc, caret, COLOR_WINDOWTEXT);
        }
    }
}

LRESULT EditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    // The local shared pointer keeps the state alive until this message is done, even if a
    // notification leads the parent to destroy the window.
    auto s = StateOf<EditState>(edit);
    if (!s)
        return 0;
    switch (message) {
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
            // The name may be a resource ordinal instead of a pointer, and must not be read as a
            // string then.
            if (create->lpszName && !IS_INTRESOURCE(create->lpszName))
                s->text = create->lpszName;
            if (StyleOf(edit) & ES_PASSWORD)
                s->password = '*';
            return TRUE;
        }
        case WM_SETTEXT:
            s->text = lparam ? reinterpret_cast<LPCSTR>(lparam) : "";
            if (s->text.size() > Limit(edit, *s))
                s->text.resize(Limit(edit, *s));
            s->anchor = s->caret = 0;
            s->first_line = 0;
            s->modified = false;
            InvalidateRect(edit, nullptr, TRUE);
            // A single-line edit tells its parent; a multi-line one does not (the platform).
            if (!Multiline(edit)) {
                NotifyParent(edit, EN_UPDATE);
                NotifyParent(edit, EN_CHANGE);
            }
            return TRUE;
        case WM_GETTEXT:
            return CopyTextOut(s->text, wparam, lparam);
        case WM_GETTEXTLENGTH:
            return LRESULT(s->text.size());
        case WM_CHAR:
            Character(edit, *s, char(wparam));
            return 0;
        case WM_KEYDOWN:
            Key(edit, *s, UINT(wparam));
            if (wparam == VK_F1)
                break;
            return 0;
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            auto* msg = reinterpret_cast<const MSG*>(lparam);
            if (Multiline(edit)) {
                code |= DLGC_WANTALLKEYS;
                // Tab, Escape, and Enter without ES_WANTRETURN still reach the dialog.
                if (msg && msg->message == WM_KEYDOWN &&
                    (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE ||
                     (msg->wParam == VK_RETURN && !(StyleOf(edit) & ES_WANTRETURN))))
                    code &= ~DLGC_WANTALLKEYS;
            }
            return code;
        }
        case EM_SETSEL: {
            // A negative value means the end of the text, so 0 and -1 select everything; larger
            // values are cut to the size.
            auto clamp = [&](LPARAM v) {
                return v < 0 ? s->text.size() : std::min(s->text.size(), size_t(v));
            };
            // A start of -1 drops the selection and leaves the caret where it is.
            if (LONG_PTR(wparam) == -1) {
                s->anchor = s->caret;
            } else {
                s->anchor = clamp(LPARAM(wparam));
                s->caret = clamp(lparam);
            }
            InvalidateRect(edit, nullptr, TRUE);
            return 0;
        }
        case EM_GETSEL: {
            DWORD from = DWORD(std::min(s->anchor, s->caret)),
                  to = DWORD(std::max(s->anchor, s->caret));
            if (wparam)
                *reinterpret_cast<DWORD*>(wparam) = from;
            if (lparam)
                *reinterpret_cast<DWORD*>(lparam) = to;
            // The return value holds 16 bits for each end; the pointers above carry the full 32.
            return MAKELONG(WORD(from), WORD(to));
        }
        case EM_REPLACESEL:
            ReplaceSelection(edit, *s, lparam ? reinterpret_cast<LPCSTR>(lparam) : "");
            Changed(edit, *s);
            return 0;
        case EM_LIMITTEXT:
            s->limit = wparam;
            return 0;
        case EM_GETLIMITTEXT:
            return LRESULT(Limit(edit, *s));
        case EM_SETREADONLY: {
            DWORD style = StyleOf(edit);
            // The style bit is the one record of this state; Character, Key and Paint read it each
            // time.
            SetWindowLongA(edit, GWL_STYLE,
                           LONG_PTR(wparam ? style | ES_READONLY : style & ~ES_READONLY));
            return TRUE;
        }
        case EM_SETPASSWORDCHAR:
            s->password = char(wparam);
            InvalidateRect(edit, nullptr, TRUE);
            return 0;
        case EM_GETPASSWORDCHAR:
            return static_cast<unsigned char>(s->password);
        case EM_GETMODIFY:
            return s->modified;
        case EM_SETMODIFY:
            s->modified = wparam != 0;
            return 0;
        case EM_GETLINECOUNT:
            return LRESULT(Lines(edit, s->text).size());
        case EM_GETFIRSTVISIBLELINE:
            return Multiline(edit) ? s->first_line : 0;
        case EM_GETRECT:
            if (lparam)
                *reinterpret_cast<RECT*>(lparam) = FormatRect(edit);
            return 0;
        case EM_LINESCROLL:
            if (Multiline(edit))
                Scroll(edit, *s, int(lparam));
            return Multiline(edit);
        case EM_SCROLL:
        case WM_VSCROLL: {
            int visible = std::max(
                1, int((FormatRect(edit).bottom - FormatRect(edit).top) / LineHeight(edit)));
            int count = int(Lines(edit, s->text).size());
            // Kept to tell the sender of EM_SCROLL how many lines the text really moved, which
            // clamping may make fewer than asked.
            int before = s->first_line;
            switch (LOWORD(wparam)) {
                case SB_LINEUP:
                    Scroll(edit, *s, -1);
                    break;
                case SB_LINEDOWN:
                    Scroll(edit, *s, 1);
                    break;
                case SB_PAGEUP:
                    Scroll(edit, *s, -visible);
                    break;
                case SB_PAGEDOWN:
                    Scroll(edit, *s, visible);
                    break;
                case SB_TOP:
                    // The whole count is more than enough; Scroll clamps it to the first line.
                    Scroll(edit, *s, -count);
                    break;
                case SB_BOTTOM:
                    Scroll(edit, *s, count);
                    break;
                default:
                    break;
            }
            return message == EM_SCROLL ? MAKELONG(WORD(s->first_line - before), TRUE) : 0;
        }
        case EM_LINEINDEX: {
            auto lines = Lines(edit, s->text);
            int line = LONG_PTR(wparam) == -1 ? LineOf(lines, s->caret) : int(wparam);
            return line >= 0 && size_t(line) < lines.size() ? LRESULT(lines[line].start) : -1;
        }
        case EM_LINEFROMCHAR: {
            auto lines = Lines(edit, s->text);
            return LineOf(lines, LONG_PTR(wparam) == -1 ? s->caret : size_t(wparam));
        }
        case EM_LINELENGTH: {
            auto lines = Lines(edit, s->text);
            // The parameter is a text offset, not a line number; -1 means the caret.
            size_t at = LONG_PTR(wparam) == -1 ? s->caret : size_t(wparam);
            return LRESULT(lines[LineOf(lines, at)].length);
        }
        case EM_GETLINE: {
            auto lines = Lines(edit, s->text);
            if (wparam >= lines.size() || !lparam)
                return 0;
            // The caller puts the buffer's size in its first WORD, so it is read before the text
            // overwrites it. Reading it with memcpy needs no alignment. The copy gets no
            // terminator; the count returned says where it ends.
            WORD room;
            memcpy(&room, reinterpret_cast<void*>(lparam), sizeof room);
            size_t n = std::min<size_t>(room, lines[wparam].length);
            memcpy(reinterpret_cast<char*>(lparam), s->text.data() + lines[wparam].start, n);
            return LRESULT(n);
        }
        case WM_LBUTTONDOWN:
            SetFocus(edit);
            return 0;
        case WM_SETFOCUS:
            // The selection and the caret are painted only with the focus, so gaining and losing
            // it both need a repaint.
            InvalidateRect(edit, nullptr, TRUE);
            NotifyParent(edit, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(edit, nullptr, TRUE);
            NotifyParent(edit, EN_KILLFOCUS);
            return 0;
        case WM_ENABLE:
        case WM_SIZE:
            InvalidateRect(edit, nullptr, TRUE);
            return 0;
        case WM_PAINT:
            Paint(edit, *s);
            return 0;
        // ControlPaint fills the background, so erasing here as well would only flicker.
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcA(edit, message, wparam, lparam);
}

}  // namespace

WindowClass EditClass() {
    return WindowClass{WC_EDITA, CS_DBLCLKS, EditProc};
}

}  // namespace w32::user
