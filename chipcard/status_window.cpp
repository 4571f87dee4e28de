/*
 * Keeps the text and progress of the one status window in file-level variables and shows them in a
 * modeless dialog. SCStatusShow stores the text and creates the dialog, whose WM_INITDIALOG reads
 * both values. SCStatusProgress stores a new value and sends the dialog its timer message
 * directly, so the bar moves even while the calling thread pumps no messages.
 */
#include "chipcard/status_window.h"

#include <algorithm>
#include <cstring>

#include "chipcard/message_boxes.h"
#include "chipcard/resources.h"
#include "platform/win32/user/user.h"

namespace chipcard {
namespace {

constexpr UINT_PTR kTimer = 275;
constexpr UINT kTimerPeriod = 100;  // ms
constexpr size_t kTextWidth = 255;  // longer texts are cut there

HWND window = nullptr;
char statusText[kTextWidth + 1] = "";
int progress = 0;

void showProgress(HWND dialog) {
    HWND bar = GetDlgItem(dialog, kStatusProgress);
    SendMessageA(bar, PBM_SETPOS, WPARAM(progress), 0);
    // Paints the bar now; its WM_PAINT would otherwise wait until the thread next reads its
    // message queue.
    UpdateWindow(bar);
}

LONG_PTR StatusProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetTimer(dialog, kTimer, kTimerPeriod, nullptr);
            SetDlgItemTextA(dialog, kStatusText, statusText);
            SendDlgItemMessageA(dialog, kStatusProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
            SendDlgItemMessageA(dialog, kStatusProgress, PBM_SETPOS, WPARAM(progress), 0);
            return TRUE;
        case WM_TIMER:
            if (wparam != kTimer)
                return FALSE;
            showProgress(dialog);
            return TRUE;
        case WM_DESTROY:
            KillTimer(dialog, kTimer);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace
}  // namespace chipcard

using namespace chipcard;

void SCStatusSetParent(HWND owner) {
    RecordOwner(owner);
}

void SCStatusShow(HWND, char* text) {
    RecordOwner(GetDesktopWindow());
    // Removes a previous window, so at most one is tracked. The text is stored before the dialog
    // is created because WM_INITDIALOG arrives inside CreateDialogParamA.
    SCStatusHide();
    const size_t length = text ? strnlen(text, kTextWidth) : 0;
    std::copy_n(text ? text : "", length, statusText);
    statusText[length] = '\0';
    // Registers the progress bar's window class, which the dialog needs when it is created.
    InitCommonControls();
    window = CreateDialogParamA(Module(), MAKEINTRESOURCEA(kStatusDialog), GetDesktopWindow(),
                                StatusProc, 0);
}

void SCStatusHide() {
    if (window)
        DestroyWindow(window);
    window = nullptr;
}

void SCStatusProgress(int percent) {
    progress = std::clamp(percent, 0, 100);
    if (window)
        SendMessageA(window, WM_TIMER, kTimer, 0);
}
