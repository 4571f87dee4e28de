// The user family: window classes and windows, messages and thread queues, timers, focus,
// dialogs and their controls, painting, message boxes.
#pragma once

#include "platform/win32/gdi/gdi.h"
#include "platform/win32/user/controls.h"
#include "platform/win32/user/messages.h"
#include "platform/win32/user/window_styles.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using DLGPROC = LONG_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using ATOM = WORD;
struct HMENU__;
using HMENU = HMENU__*;

// cbClsExtra and cbWndExtra are byte counts of extra storage for the class and for each of its
// windows. lpszClassName may be a string or an atom in pointer form, such as WC_DIALOG.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// WNDCLASSA with its size in front and a small icon at the end. The leading cbSize shifts the
// other fields, so the two records cannot be cast to one another.
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// The arguments of CreateWindowExA in reverse order, which is why cy comes before cx and y before
// x. Positional initialisers in the usual order would swap them.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCTA = CREATESTRUCTA*;

// BeginPaint fills hdc, fErase and rcPaint and zeroes the rest. Keep the record until EndPaint,
// which releases the context through its hdc.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

struct NONCLIENTMETRICSA {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTA lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTA lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
};

// Error codes the family leaves as the thread's last error.
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// keybd_event.
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

// PeekMessageA.
constexpr UINT PM_NOREMOVE = 0x0000;
// This is the flag to test: PM_NOREMOVE is 0, so it is merely the absence of PM_REMOVE and cannot
// be found with &.
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// MessageBoxA.
constexpr UINT MB_OK = 0x00000000;
// The button sets are consecutive numbers, not flags: 3 is MB_YESNOCANCEL, not a mix of 1 and 2.
// MessageBoxRequest::default_answer uses them as row numbers, so its table must follow this order.
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
// Compare icons after masking with MB_ICONMASK: 0x30 contains the bits of both 0x10 and 0x20, so
// testing & MB_ICONHAND would also match a warning.
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
// Shifted right by 8, this field is the button's index counted from 0: 0x100 gives 1, the second
// button.
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_MODEMASK = 0x00003000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Dialog styles and messages.
constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_NOIDLEMSG = 0x100;
constexpr DWORD DS_SETFOREGROUND = 0x200;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
// Found in the high word of the answer to DM_GETDEFID when there is a default button, whose
// identifier is in the low word. It tells an identifier of 0 from no button at all.
constexpr WORD DC_HASDEFID = 0x534B;

// An atom in pointer form: the value is a number below 0x10000, not an address, so code that takes
// a class name must check for this before reading it as a string.
#define WC_DIALOG (reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(0x8002)))

extern "C" {
// Classes.
W32API ATOM RegisterClassA(const WNDCLASSA* window_class);
W32API ATOM RegisterClassExA(const WNDCLASSEXA* window_class);
W32API BOOL UnregisterClassA(LPCSTR name, HINSTANCE module);
W32API BOOL GetClassInfoA(HINSTANCE module, LPCSTR name, WNDCLASSA* out);
// size counts the terminating null, so a buffer of 8 holds a name of up to 7 characters.
W32API int GetClassNameA(HWND window, LPSTR name, int size);

// Windows.
W32API HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu, HINSTANCE module,
                            LPVOID param);
W32API BOOL DestroyWindow(HWND window);
W32API BOOL IsWindow(HWND window);
W32API BOOL ShowWindow(HWND window, int command);
// Takes a width and a height, not a right and bottom edge; flags can leave the position, size or
// z-order as it is.
W32API BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
W32API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
W32API BOOL GetClientRect(HWND window, LPRECT rect);
W32API BOOL GetWindowRect(HWND window, LPRECT rect);
// A null window stands for screen coordinates. The points are changed in place, and a RECT can be
// passed as two of them.
W32API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
W32API BOOL ClientToScreen(HWND window, LPPOINT point);
W32API BOOL ScreenToClient(HWND window, LPPOINT point);
W32API BOOL EnableWindow(HWND window, BOOL enable);
W32API BOOL IsWindowEnabled(HWND window);
W32API BOOL IsWindowVisible(HWND window);
W32API BOOL IsChild(HWND parent, HWND window);
W32API HWND SetFocus(HWND window);
W32API HWND GetFocus();
W32API HWND GetActiveWindow();
W32API HWND SetActiveWindow(HWND window);
W32API HWND GetForegroundWindow();
W32API BOOL SetForegroundWindow(HWND window);
W32API BOOL BringWindowToTop(HWND window);
W32API HWND GetParent(HWND window);
W32API HWND SetParent(HWND window, HWND parent);
W32API HWND GetWindow(HWND window, UINT relation);
W32API HWND GetAncestor(HWND window, UINT flags);
W32API HWND GetDesktopWindow();
W32API HWND GetTopWindow(HWND window);
W32API HWND FindWindowA(LPCSTR class_name, LPCSTR title);
W32API HWND WindowFromPoint(POINT point);
// Every descendant, parents before their children; the top-level windows in z-order. Both
// stop when the procedure answers FALSE.
W32API BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM param);
W32API BOOL EnumWindows(WNDENUMPROC procedure, LPARAM param);
W32API DWORD GetWindowThreadProcessId(HWND window, LPDWORD process);
W32API BOOL SetWindowTextA(HWND window, LPCSTR text);
W32API int GetWindowTextA(HWND window, LPSTR text, int size);
W32API int GetWindowTextLengthA(HWND window);
// Window data. The value is pointer-sized on every build, so a window procedure fits on a
// 64-bit build as well; offsets of the class's extra bytes keep LONG values.
W32API LONG_PTR GetWindowLongA(HWND window, int index);
// Returns the previous value. Code that replaces a window procedure keeps it and passes it to
// CallWindowProcA, so the old procedure still runs.
W32API LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);
W32API LONG_PTR GetWindowLongPtrA(HWND window, int index);
W32API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
W32API LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wparam,
                               LPARAM lparam);
W32API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
W32API BOOL SetWindowContextHelpId(HWND window, DWORD context);
W32API DWORD GetWindowContextHelpId(HWND window);
W32API int GetSystemMetrics(int index);
W32API BOOL SystemParametersInfoA(UINT action, UINT uparam, LPVOID pvparam, UINT ini);
W32API BOOL MessageBeep(UINT type);
// The top bit of the short says the key is down, so a held key tests as less than 0.
W32API short GetKeyState(int key);
// A key going down or up (KEYEVENTF_KEYUP), into the input queue of platform/win32/user/input.h.
W32API void keybd_event(BYTE key, BYTE scan, DWORD flags, ULONG_PTR extra);

// Messages.
W32API LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Returns without waiting for the message to be handled, so whatever a pointer in wparam or lparam
// refers to must outlive the call; a local variable may not.
W32API BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Sent to a window of the calling thread; queued without waiting for one of another thread.
W32API BOOL SendNotifyMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Such a message belongs to no window, so the receiving loop must act on it itself instead of
// relying on DispatchMessageA.
W32API BOOL PostThreadMessageA(DWORD thread, UINT message, WPARAM wparam, LPARAM lparam);
W32API void PostQuitMessage(int code);
// Returns 0 for WM_QUIT, which ends a while loop, and -1 on an error, which a plain while test
// takes for true.
W32API BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
W32API BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
W32API BOOL WaitMessage();
W32API BOOL TranslateMessage(const MSG* msg);
W32API LRESULT DispatchMessageA(const MSG* msg);
W32API BOOL InSendMessage();
W32API DWORD GetMessageTime();

// Timers.
W32API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
// Window and id together name the timer, so pass the window that SetTimer was given; if that was
// null, pass the id it returned.
W32API BOOL KillTimer(HWND window, UINT_PTR id);

// Painting.
W32API HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
W32API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
W32API HDC GetDC(HWND window);
W32API HDC GetWindowDC(HWND window);
W32API int ReleaseDC(HWND window, HDC dc);
// rect is accepted but not used: the window is marked as a whole, along with its descendants.
W32API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
W32API BOOL ValidateRect(HWND window, const RECT* rect);
W32API BOOL UpdateWindow(HWND window);
W32API BOOL RedrawWindow(HWND window, const RECT* rect, void* region, UINT flags);
W32API BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);

// Dialogs.
W32API HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC procedure,
                               LPARAM param);
// Returns when the dialog ends, with the result given to EndDialog, whereas CreateDialogParamA
// returns the new window at once.
W32API INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC procedure,
                               LPARAM param);
W32API BOOL EndDialog(HWND dialog, INT_PTR result);
W32API LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// TRUE means the message has been dealt with, so the caller must not translate or dispatch it
// again.
W32API BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
// Converts dialog units to pixels in place, so mapping the same rectangle twice scales it twice.
W32API BOOL MapDialogRect(HWND dialog, LPRECT rect);
W32API LONG GetDialogBaseUnits();
W32API HWND GetDlgItem(HWND dialog, int id);
W32API int GetDlgCtrlID(HWND window);
W32API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
W32API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
W32API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
W32API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
W32API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
// A result of 0 can be a value or a failure; translated tells which, so pass it where 0 is a valid
// entry.
W32API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
W32API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
W32API UINT IsDlgButtonChecked(HWND dialog, int id);
// first and last bound an inclusive range of identifiers. The button named by check is turned on
// and the others in the range off, so a group needs consecutive numbers.
W32API BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
W32API LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);

// Message boxes, answered by the responder (platform/win32/user/responder.h).
W32API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
}
