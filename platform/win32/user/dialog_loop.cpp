// Modal dialogs and their loop, the keyboard's translation into characters, and running a
// thread's messages until none is left.
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/user/dialog_state.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/thread_queue.h"
#include "platform/win32/user/window_table.h"

using namespace w32::user;

namespace {

bool Ended(HWND dialog) {
    Guard guard(Lock());
    DialogState* d = DialogOf(dialog);
    return !d || d->ended;
}

// The top-level window a message belongs to, when that window is a dialog.
HWND DialogFor(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    Guard guard(Lock());
    return DialogOf(top) ? top : nullptr;
}

// The character a key gives: the typed character the input carries, or the key's own.
char CharacterOf(const MSG& msg) {
    auto carried = char((msg.lParam >> 16) & 0xFF);
    if (carried)
        return carried;
    UINT key = UINT(msg.wParam);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (key >= 'A' && key <= 'Z')
        return char(shift ? key : key - 'A' + 'a');
    if ((key >= '0' && key <= '9') || key == VK_SPACE)
        return char(key);
    switch (key) {
        case VK_BACK:
            return '\b';
        case VK_TAB:
            return '\t';
        case VK_RETURN:
            return '\r';
        case VK_ESCAPE:
            return 0x1B;
        default:
            return 0;
    }
}

}  // namespace

// The owner is disabled while the dialog runs and enabled again before the dialog goes, so
// that activation returns to it. WM_QUIT ends the loop and is posted again for the caller.
INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC procedure,
                        LPARAM param) {
    const DialogResource* t = FindTemplate(module, name);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    HWND owner = parent && parent != GetDesktopWindow() ? GetAncestor(parent, GA_ROOT) : nullptr;
    HWND dialog = CreateDialogFromTemplate(module, *t, owner, procedure, param, true);
    if (!dialog)
        return -1;
    bool disabled_owner = owner && IsWindowEnabled(owner);
    if (disabled_owner)
        EnableWindow(owner, FALSE);
    if (!Ended(dialog) && !IsWindowVisible(dialog))
        ShowWindow(dialog, SW_SHOWNORMAL);
    MSG msg;
    while (!Ended(dialog)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    INT_PTR result = 0;
    {
        Guard guard(Lock());
        if (DialogState* d = DialogOf(dialog))
            result = d->ended ? d->result : 0;
    }
    if (disabled_owner)
        EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    return result;
}

// Ends a modal dialog's loop with the result (also from another thread); a modeless dialog
// is hidden.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    bool modal;
    DWORD thread;
    {
        Guard guard(Lock());
        WindowPtr w = Find(dialog);
        if (!w || !w->dialog)
            return FALSE;
        w->dialog->ended = true;
        w->dialog->result = result;
        modal = w->dialog->modal;
        thread = w->thread;
    }
    if (auto q = QueueOf(thread))
        Wake(*q);
    if (!modal)
        ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

// Key presses of characters become WM_CHAR, posted behind what is waiting.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    char c = CharacterOf(*msg);
    if (!c || GetKeyState(VK_CONTROL) < 0)
        return FALSE;
    UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    auto q = CurrentQueue();
    std::lock_guard guard(q->lock);
    q->posted.push_back(MSG{msg->hwnd, message, WPARAM(static_cast<unsigned char>(c)), msg->lParam,
                            msg->time, msg->pt});
    ++q->changes;
    return TRUE;
}

void w32::RunMessagesUntilIdle() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return;
        }
        HWND dialog = msg.hwnd ? DialogFor(msg.hwnd) : nullptr;
        if (dialog && IsDialogMessageA(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
