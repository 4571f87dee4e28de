// The focus of each thread, the active window and the foreground window.
#include "platform/win32/kernel/thread_id.h"
#include "platform/win32/user/input_queue.h"
#include "platform/win32/user/painting.h"
#include "platform/win32/user/thread_queue.h"
#include "platform/win32/user/window_table.h"

using namespace w32::user;

namespace w32::user {

// The foreground window is the active window of its thread; WM_ACTIVATE goes to the window
// leaving (WA_INACTIVE) and then to the one coming (WA_ACTIVE), whose default handling
// gives it the focus. A window of another thread hears of it without the caller waiting, so a
// dialog shown on a worker thread does not wait for a busy interface thread.
void MakeForeground(HWND top_level) {
    HWND previous;
    std::shared_ptr<ThreadQueue> q;
    {
        Guard guard(Lock());
        previous = Foreground();
        if (top_level == previous)
            return;
        WindowPtr w = Find(top_level);
        SetForegroundRecord(w ? top_level : nullptr);
        if (w)
            q = QueueOf(w->thread);
        if (q)
            q->active = top_level;
    }
    if (previous) {
        SendNotifyMessageA(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                           reinterpret_cast<LPARAM>(top_level));
        MarkForPaint(previous, true);
    }
    if (top_level) {
        SendNotifyMessageA(top_level, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0),
                           reinterpret_cast<LPARAM>(previous));
        MarkForPaint(top_level, true);
    }
}

}  // namespace w32::user

// WM_KILLFOCUS to the window losing the focus, then WM_SETFOCUS to the one gaining it. A
// window of another thread cannot take this thread's focus. Focusing a window of an inactive
// top-level window activates it first.
HWND SetFocus(HWND window) {
    auto q = CurrentQueue();
    if (window) {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w || w->thread != q->thread)
            return nullptr;
    }
    if (window) {
        HWND top = GetAncestor(window, GA_ROOT);
        if (top != Foreground() && IsWindowVisible(top))
            MakeForeground(top);
    }
    HWND previous;
    {
        Guard guard(Lock());
        previous = Find(q->focus) ? q->focus : nullptr;
        if (window == previous)
            return previous;
        q->focus = window;
    }
    if (previous)
        SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    bool still;
    {
        Guard guard(Lock());
        still = window && q->focus == window;
    }
    if (still)
        SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() {
    auto q = CurrentQueue();
    Guard guard(Lock());
    return Find(q->focus) ? q->focus : nullptr;
}

HWND GetActiveWindow() {
    auto q = CurrentQueue();
    Guard guard(Lock());
    return Find(q->active) ? q->active : nullptr;
}

HWND SetActiveWindow(HWND window) {
    HWND previous = GetActiveWindow();
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top)
        return nullptr;
    MakeForeground(top);
    return previous;
}

HWND GetForegroundWindow() {
    return Foreground();
}

BOOL SetForegroundWindow(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top)
        return FALSE;
    MakeForeground(top);
    return TRUE;
}

BOOL BringWindowToTop(HWND window) {
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
