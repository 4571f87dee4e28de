// Dialogs from templates: creation, dialog units, the dialog procedure's default handling, and
// the dialog item calls.
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/gdi/fonts.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/resources/resources.h"
#include "platform/win32/user/dialog_state.h"
#include "platform/win32/user/window_table.h"

using namespace w32::user;

namespace {

// Messages whose answer is the dialog procedure's own result rather than DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    return message == WM_INITDIALOG || IsControlColorMessage(message);
}

SIZE BaseUnitsOf(HFONT font) {
    // Filled with the dialog font beforehand, so that there is something to measure even if
    // GetObjectA fails.
    LOGFONTA log = w32::gdi::DialogLogFont();
    GetObjectA(font, sizeof log, &log);
    TEXTMETRICA tm = w32::gdi::MeasureFont(log);
    return {tm.tmAveCharWidth, tm.tmHeight};
}

// Converts the edges and not the size, so controls that touch in dialog units also touch in
// pixels. With base units of 6 by 13, x 7 and cx 50 give left 10.5, rounded to 11, and right 85.5,
// rounded to 86: a width of 75.
RECT ToPixels(SIZE units, short x, short y, short cx, short cy) {
    return {MulDivRound(x, units.cx, 4), MulDivRound(y, units.cy, 8),
            MulDivRound(x + cx, units.cx, 4), MulDivRound(y + cy, units.cy, 8)};
}

// Template class names as the platform writes them, and the 3D look of bordered controls.
DWORD ControlExStyle(const DialogItemResource& item, DWORD& style) {
    DWORD ex = item.ex_style;
    const char* cls = item.class_name;
    bool framed = strcasecmp(cls, "EDIT") == 0 || strcasecmp(cls, "LISTBOX") == 0 ||
                  strcasecmp(cls, WC_LISTVIEWA) == 0;
    if (framed && (style & WS_BORDER)) {
        // The plain border is traded for the sunken edge. The style is changed through the
        // reference, so the caller must create the control with the altered value or it would get
        // both frames.
        style &= ~WS_BORDER;
        ex |= WS_EX_CLIENTEDGE;
    }
    return ex;
}

HFONT TemplateFont(const DialogResource& t, bool& owned) {
    // Tells the caller whether it must delete the font; the stock font is not its to delete.
    owned = false;
    if (!(t.style & DS_SETFONT) || !t.font_name)
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA f = w32::gdi::DialogLogFont();
    // A negative height asks for a character height and not a cell height. A template without a
    // point size gets 8 points.
    f.lfHeight = -MulDivRound(t.point_size ? t.point_size : 8, w32::gdi::kDotsPerInch, 72);
    strncpy(f.lfFaceName, t.font_name, LF_FACESIZE - 1);
    owned = true;
    return CreateFontIndirectA(&f);
}

HWND FirstTabStop(HWND dialog) {
    // A null control makes the search start at the first item.
    return GetNextDlgTabItem(dialog, nullptr, FALSE);
}

}  // namespace

namespace w32::user {

int MulDivRound(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    // The product is formed in 64 bits, so it cannot overflow before the division. Half the
    // denominator is then added away from zero: 7 * 6 / 4 becomes (42 + 2) / 4 = 11, and -7 gives
    // (-42 - 2) / 4 = -11.
    long long product = (long long)number * numerator;
    long long half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

DialogState* DialogOf(HWND window) {
    WindowPtr w = Find(window);
    return w ? w->dialog.get() : nullptr;
}

SIZE SystemBaseUnits() {
    return BaseUnitsOf(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

void FocusControl(HWND dialog, HWND control) {
    SetFocus(control);
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
    // Taken after the messages above, so the control's handlers do not run under this lock. The
    // remembered control gets the focus back when the dialog is activated again.
    Guard guard(Lock());
    if (DialogState* d = DialogOf(dialog))
        d->saved_focus = control;
}

HWND CreateDialogFromTemplate(HINSTANCE module, const DialogResource& t, HWND parent,
                              DLGPROC procedure, LPARAM param, bool modal) {
    bool owns_font;
    HFONT font = TemplateFont(t, owns_font);
    SIZE units = BaseUnitsOf(font);
    RECT client = ToPixels(units, t.x, t.y, t.cx, t.cy);
    // A page of another dialog (DS_CONTROL) lets the dialog's keyboard reach its controls.
    DWORD ex_style = t.ex_style | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0) |
                     ((t.style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
    // The dialog stays hidden while its controls are made and WM_INITDIALOG runs; the template's
    // own WS_VISIBLE is honoured at the end.
    DWORD style = t.style & ~WS_VISIBLE;
    RECT inset = NonClientInsets(style, ex_style);
    // The template gives the size of the client area, so the frame and caption are added round it.
    int width = client.right - client.left + inset.left + inset.right;
    int height = client.bottom - client.top + inset.top + inset.bottom;
    int x = client.left, y = client.top;
    if (!(style & WS_CHILD)) {
        if (t.style & DS_CENTER) {
            x = (kScreenWidth - width) / 2;
            // Centring leaves out 28 pixels of the screen's height, which puts the dialog 14
            // pixels above the true middle.
            y = (kScreenHeight - 28 - height) / 2;
        } else if (!(t.style & DS_ABSALIGN) && parent && parent != GetDesktopWindow()) {
            POINT origin{0, 0};
            // Without DS_ABSALIGN the template's position counts from the client area of the
            // parent's top-level window. Child dialogs skip this, since their position is relative
            // to the parent already.
            ClientToScreen(GetAncestor(parent, GA_ROOT), &origin);
            x += origin.x;
            y += origin.y;
        }
    }
    HWND dialog = CreateWindowExA(ex_style, WC_DIALOG, t.caption ? t.caption : "", style, x, y,
                                  width, height, parent, nullptr, module, nullptr);
    if (!dialog) {
        // No DialogState exists yet to own the font, so it is deleted here. Once the state is
        // attached below, its destructor does this.
        if (owns_font)
            DeleteObject(font);
        return nullptr;
    }
    {
        Guard guard(Lock());
        WindowPtr w = Find(dialog);
        w->dialog = std::make_unique<DialogState>();
        w->dialog->font = font;
        w->dialog->owns_font = owns_font;
        w->dialog->base_units = units;
        w->dialog->modal = modal;
        w->font = font;
    }
    // Set after the window exists, so DefDlgProcA finds no procedure during creation and the
    // dialog procedure does not see those early messages.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
    for (const DialogItemResource& item : t.items) {
        DWORD item_style = item.style | WS_CHILD;
        DWORD item_ex = ControlExStyle(item, item_style);
        RECT r = ToPixels(units, item.x, item.y, item.cx, item.cy);
        HWND control =
            CreateWindowExA(item_ex, item.class_name, item.text ? item.text : "", item_style,
                            r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                            reinterpret_cast<HMENU>(intptr_t(item.id)), module, nullptr);
        if (!control) {
            // One control that cannot be created fails the whole dialog; a template naming an
            // unregistered class ends here.
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The class must be checked too, because the same style bits mean other things elsewhere:
        // in an edit the value of BS_DEFPUSHBUTTON is ES_CENTER. If several buttons carry the
        // style, the last one becomes the default.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            strcasecmp(item.class_name, "BUTTON") == 0) {
            Guard guard(Lock());
            if (DialogState* d = DialogOf(dialog))
                d->default_id = item.id;
        }
    }
    HWND first = FirstTabStop(dialog);
    // A nonzero answer asks for the focus to go to the first tab stop; zero means that the
    // procedure has placed it itself. The handler may also have destroyed the dialog, hence the
    // IsWindow tests from here on.
    if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first &&
        IsWindow(dialog))
        FocusControl(dialog, first);
    if (IsWindow(dialog) && (t.style & WS_VISIBLE))
        ShowWindow(dialog, SW_SHOWNORMAL);
    return IsWindow(dialog) ? dialog : nullptr;
}

const DialogResource* FindTemplate(HINSTANCE module, LPCSTR name) {
    if (!name)
        return nullptr;
    if (IS_INTRESOURCE(name))
        return FindDialogResource(module, int(reinterpret_cast<UINT_PTR>(name)));
    // "#103" names a number too.
    if (name[0] == '#')
        return FindDialogResource(module, atoi(name + 1));
    // Names that are neither an integer nor "#" with a number are not looked up.
    return nullptr;
}

}  // namespace w32::user

HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC procedure,
                        LPARAM param) {
    const DialogResource* t = FindTemplate(module, name);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return CreateDialogFromTemplate(module, *t, parent, procedure, param, false);
}

// The dialog procedure sees each message first, and a nonzero answer from it ends the handling.
// For most messages that answer just says "handled" and the real result is read from
// DWLP_MSGRESULT; otherwise the defaults below apply.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    // Cleared first, so a procedure that handles a message without setting a result returns 0 and
    // not a value left from an earlier message.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    if (procedure) {
        LONG_PTR handled = procedure(dialog, message, wparam, lparam);
        if (handled)
            return AnswersDirectly(message) ? handled : GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
    }
    // The procedure may have destroyed the dialog while declining the message.
    if (!IsWindow(dialog))
        return 0;
    switch (message) {
        case WM_INITDIALOG:
            return 0;
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return 0;
            }
            // Closing is turned into a press of Cancel, and the dialog procedure decides what
            // happens. The command is posted even if there is no Cancel button, with a null
            // handle; a disabled one blocks closing with a beep.
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case DM_GETDEFID: {
            Guard guard(Lock());
            DialogState* d = DialogOf(dialog);
            // The id sits in the low word and the DC_HASDEFID mark in the high word, the form in
            // which IsDialogMessageA takes it apart.
            return d ? MAKELONG(WORD(d->default_id), DC_HASDEFID) : 0;
        }
        case DM_SETDEFID: {
            int previous;
            {
                // The ids are swapped under the lock, and the buttons are restyled after its
                // release. The old button loses its default look before the new one gains it,
                // which also holds when both are the same.
                Guard guard(Lock());
                DialogState* d = DialogOf(dialog);
                if (!d)
                    return FALSE;
                previous = d->default_id;
                d->default_id = int(wparam);
            }
            if (HWND old = GetDlgItem(dialog, previous))
                SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            if (HWND now = GetDlgItem(dialog, int(wparam)))
                SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            return TRUE;
        }
        case WM_ACTIVATE: {
            if (LOWORD(wparam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                Guard guard(Lock());
                // Remembered when the dialog is left, provided that the focus was inside it, so
                // that the next activation can return there.
                if (DialogState* d = DialogOf(dialog); d && IsChild(dialog, focus))
                    d->saved_focus = focus;
                return 0;
            }
            [[fallthrough]];
        }
        case WM_SETFOCUS: {
            HWND saved;
            {
                Guard guard(Lock());
                DialogState* d = DialogOf(dialog);
                saved = d ? d->saved_focus : nullptr;
            }
            // The remembered control may be gone, disabled or hidden by now, or there may be none
            // yet; the first tab stop then takes its place.
            if (!IsChild(dialog, saved) || !IsWindowEnabled(saved) || !IsWindowVisible(saved))
                saved = FirstTabStop(dialog);
            if (saved)
                SetFocus(saved);
            return 0;
        }
        case WM_NEXTDLGCTL: {
            // With a nonzero low word of lparam, wparam is the control itself. Otherwise wparam is
            // a direction, nonzero meaning the previous tab stop.
            HWND target = LOWORD(lparam) ? reinterpret_cast<HWND>(wparam)
                                         : GetNextDlgTabItem(dialog, GetFocus(), wparam != 0);
            if (target)
                FocusControl(dialog, target);
            return 0;
        }
        case WM_GETFONT: {
            Guard guard(Lock());
            DialogState* d = DialogOf(dialog);
            return d ? reinterpret_cast<LRESULT>(d->font) : 0;
        }
        default:
            return DefWindowProcA(dialog, message, wparam, lparam);
    }
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    SIZE units;
    {
        Guard guard(Lock());
        DialogState* d = DialogOf(dialog);
        if (!d || !rect)
            return FALSE;
        // Copied under the lock; the conversion then needs no dialog state. With units of 6 by 13,
        // a corner at (4, 8) becomes (6, 13).
        units = d->base_units;
    }
    *rect = {MulDivRound(rect->left, units.cx, 4), MulDivRound(rect->top, units.cy, 8),
             MulDivRound(rect->right, units.cx, 4), MulDivRound(rect->bottom, units.cy, 8)};
    return TRUE;
}

LONG GetDialogBaseUnits() {
    SIZE units = SystemBaseUnits();
    return MAKELONG(WORD(units.cx), WORD(units.cy));
}

HWND GetDlgItem(HWND dialog, int id) {
    Guard guard(Lock());
    WindowPtr d = Find(dialog);
    if (!d)
        return nullptr;
    // Looks at direct children and returns the first with this id, so controls inside a nested
    // page must be asked for through that page.
    for (HWND child : d->children) {
        WindowPtr c = Find(child);
        if (c && int(c->id) == id)
            return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    // Windows that are not children report 0.
    return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // A missing item leaves an empty string, so the caller does not read an old buffer.
        if (text && size > 0)
            text[0] = 0;
        return 0;
    }
    return UINT(GetWindowTextA(item, text, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    // Room for the longest result, "-2147483648", which takes 12 bytes with its terminator. The
    // value 0xFFFFFFFF is written as "-1" when signed and as "4294967295" when not.
    char text[16];
    snprintf(text, sizeof text, is_signed ? "%d" : "%u", is_signed ? int(value) : value);
    return SetDlgItemTextA(dialog, id, text);
}

// Leading and trailing spaces are allowed; anything else that is no number fails.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
    char text[64];
    // Set to failure first, so each early return reports it. The returned 0 alone cannot tell a
    // failure from a real zero.
    if (translated)
        *translated = FALSE;
    if (!GetDlgItemTextA(dialog, id, text, sizeof text))
        return 0;
    char* p = text;
    while (*p == ' ')
        ++p;
    char* end;
    // The conversion sets errno on overflow but does not clear it, so an old value would look like
    // a failure.
    errno = 0;
    long long v = is_signed ? strtoll(p, &end, 10) : (long long)strtoull(p, &end, 10);
    while (*end == ' ')
        ++end;
    // The number is parsed in 64 bits and then held to 32: "3000000000" fails as signed and passes
    // as unsigned.
    bool fits = is_signed ? v >= INT32_MIN && v <= INT32_MAX : v >= 0 && v <= UINT32_MAX;
    // strtoull accepts a minus sign and wraps the value round, so an unsigned number starting with
    // one is refused explicitly.
    if (end == p || *end || errno || !fits || (!is_signed && *p == '-'))
        return 0;
    if (translated)
        *translated = TRUE;
    return UINT(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    // The answer TRUE says that the item exists, not that it took the check state.
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? UINT(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    // Each id in the range is set or cleared in turn, and ids without a control are passed over. A
    // check value outside the range clears the whole group.
    for (int id = first; id <= last; ++id)
        CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND item = GetDlgItem(dialog, id);
    // A missing item gives 0, which the caller cannot tell from a control's own answer of 0.
    return item ? SendMessageA(item, message, wparam, lparam) : 0;
}
