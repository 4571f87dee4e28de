// Sending, posting and receiving messages; timers.
#include <algorithm>
#include <atomic>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/thread_id.h"
#include "platform/win32/user/faults.h"
#include "platform/win32/user/input_queue.h"
#include "platform/win32/user/thread_queue.h"
#include "platform/win32/user/window_table.h"

using namespace w32::user;

namespace {

// A remaining count of 0 means the switch is off; a null window matches every post.
struct PostFault {
    std::mutex lock;
    HWND window = nullptr;
    unsigned remaining = 0;
};

PostFault& PostFaults() {
    static PostFault fault;
    return fault;
}

// Each matching post uses up one failure: after FailPostMessages(w, 2), two posts to w fail and
// the third passes, while posts to other windows pass uncounted. PostMessageA asks after checking
// the window, so a post to an invalid handle uses up nothing. SendNotifyMessageA does not ask.
bool PostShouldFail(HWND window) {
    PostFault& f = PostFaults();
    std::lock_guard guard(f.lock);
    if (f.remaining == 0 || (f.window && f.window != window))
        return false;
    if (f.remaining != w32::kFailAlways)
        --f.remaining;
    return true;
}

// Both ends are included, and 0 with 0 means no filter.
bool InRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A filter window matches itself and its descendants; (HWND)-1 matches thread messages only.
bool MatchesWindow(HWND filter, HWND window) {
    if (filter == reinterpret_cast<HWND>(-1))
        return window == nullptr;
    if (!filter)
        return true;
    return window == filter || IsDescendant(filter, window);
}

POINT CursorPoint() {
    return w32::user::CursorPosition();
}

// Takes the first match in posting order and leaves skipped messages in place. The window table's
// lock comes before the queue's, the order to keep wherever both are needed.
bool TakePosted(ThreadQueue& q, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    Guard window_guard(Lock());
    std::lock_guard guard(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!InRange(it->message, first, last) || !MatchesWindow(filter, it->hwnd))
            continue;
        *out = *it;
        if (remove)
            q.posted.erase(it);
        return true;
    }
    return false;
}

// Quit is a flag and not a queue entry, so Fetch reports it after the matching posted messages are
// used up. The window filter does not apply to it.
bool TakeQuit(ThreadQueue& q, MSG* out, UINT first, UINT last, bool remove) {
    std::lock_guard guard(q.lock);
    if (!q.quit || !InRange(WM_QUIT, first, last))
        return false;
    *out = MSG{nullptr, WM_QUIT, WPARAM(q.quit_code), 0, DWORD(w32::ClockTicks()), CursorPoint()};
    if (remove)
        q.quit = false;
    return true;
}

// There is no remove flag because reading WM_PAINT does not clear needs_paint. The message comes
// back until the window is validated, which DispatchMessageA does after the procedure returns.
bool TakePaint(ThreadQueue& q, MSG* out, HWND filter, UINT first, UINT last) {
    if (!InRange(WM_PAINT, first, last))
        return false;
    Guard guard(Lock());
    for (const WindowPtr& w : AllWindows()) {
        // A window with its redrawing turned off (WM_SETREDRAW) waits until it is on again.
        if (w->thread != q.thread || !w->needs_paint || !w->redraw ||
            !MatchesWindow(filter, w->handle) || !ReallyVisible(w->handle))
            continue;
        *out = MSG{w->handle, WM_PAINT, 0, 0, DWORD(w32::ClockTicks()), CursorPoint()};
        return true;
    }
    return false;
}

bool TakeTimer(ThreadQueue& q, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    if (!InRange(WM_TIMER, first, last))
        return false;
    uint64_t now = w32::ClockTicks();
    Guard window_guard(Lock());
    std::lock_guard guard(q.lock);
    for (Timer& t : q.timers) {
        if (t.due > now || !MatchesWindow(filter, t.window))
            continue;
        *out = MSG{t.window,   WM_TIMER,     t.id, reinterpret_cast<LPARAM>(t.procedure),
                   DWORD(now), CursorPoint()};
        // The next period counts from now, not from the missed due time, so late reading yields
        // one message instead of a burst: with a period of 100, a timer due at 1000 and read at
        // 1350 is next due at 1450.
        if (remove)
            t.due = now + t.elapse;
        return true;
    }
    return false;
}

// Sent messages first, then posted (input joins them one event at a time), WM_QUIT,
// WM_PAINT, WM_TIMER: the platform's order.
bool Fetch(ThreadQueue& q, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    ProcessSentMessages(q);
    // Each taken event is appended to the posted list, so the list is searched again. An event
    // that was lost or does not match the filter just leads to another round. Peeking without
    // removal also moves input into the posted list.
    do {
        if (TakePosted(q, out, filter, first, last, remove))
            return true;
    } while (TakeInput(q));
    return TakeQuit(q, out, first, last, remove) || TakePaint(q, out, filter, first, last) ||
           TakeTimer(q, out, filter, first, last, remove);
}

// UINT64_MAX stands for no timer, and WaitForChange then waits without a limit.
uint64_t NextTimerDue(ThreadQueue& q) {
    std::lock_guard guard(q.lock);
    uint64_t due = UINT64_MAX;
    for (const Timer& t : q.timers)
        due = std::min(due, t.due);
    return due;
}

// Waits until something may have arrived: a wake, or the earliest timer coming due.
void WaitForChange(ThreadQueue& q, uint64_t seen) {
    uint64_t due = NextTimerDue(q);
    std::optional<std::chrono::milliseconds> wait;
    if (due != UINT64_MAX)
        wait = w32::RealWaitUntil(due);
    std::unique_lock guard(q.lock);
    auto changed = [&] { return q.changes != seen || !q.sent.empty(); };
    if (wait)
        q.wake.wait_for(guard, *wait, changed);
    else
        q.wake.wait(guard, changed);
}

uint64_t Changes(ThreadQueue& q) {
    std::lock_guard guard(q.lock);
    return q.changes;
}

// Blocks until the other thread has answered. The message is shared between both threads and names
// the sender's queue, on whose condition variable the sender waits for done.
LRESULT SendAcrossThreads(const std::shared_ptr<ThreadQueue>& target, HWND window, UINT message,
                          WPARAM wparam, LPARAM lparam) {
    auto self = CurrentQueue();
    auto sent =
        std::make_shared<SentMessage>(SentMessage{window, message, wparam, lparam, 0, false, self});
    {
        std::lock_guard guard(target->lock);
        // Checked under the same lock as the push, so a message does not join a queue already
        // marked dead and leave the sender waiting for an answer.
        if (!target->alive)
            return 0;
        target->sent.push_back(sent);
        ++target->changes;
        target->wake.notify_all();
    }
    // While waiting, run what others send to this thread, as the platform does.
    for (;;) {
        // Without this, two threads sending to each other would both wait forever.
        ProcessSentMessages(*self);
        std::unique_lock guard(self->lock);
        self->wake.wait(guard, [&] { return sent->done || !self->sent.empty(); });
        if (sent->done)
            return sent->result;
    }
}

// Posts into a live queue and wakes its thread.
bool Enqueue(ThreadQueue& q, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The time and cursor are those of the post, not of the later read.
    MSG msg{window, message, wparam, lparam, DWORD(w32::ClockTicks()), CursorPoint()};
    std::lock_guard guard(q.lock);
    if (!q.alive)
        return false;
    q.posted.push_back(msg);
    ++q.changes;
    q.wake.notify_all();
    return true;
}

}  // namespace

void w32::FailPostMessages(HWND window, unsigned count) {
    PostFault& f = PostFaults();
    std::lock_guard guard(f.lock);
    f.window = window;
    f.remaining = count;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD thread;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        thread = w->thread;
    }
    // The table lock is released before the procedure runs, so the procedure can send across
    // threads without blocking others on the table. A window with thread 0 is handled on the
    // sender's own thread.
    if (thread == GetCurrentThreadId() || thread == 0)
        return CallProcedure(window, message, wparam, lparam);
    auto target = QueueOf(thread);
    return target ? SendAcrossThreads(target, window, message, wparam, lparam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!window)
        return PostThreadMessageA(GetCurrentThreadId(), message, wparam, lparam);
    DWORD thread;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w || w->handle == Desktop()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        thread = w->thread;
    }
    if (PostShouldFail(window)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    auto q = QueueOf(thread);
    return q && Enqueue(*q, window, message, wparam, lparam);
}

// On the caller's own thread the procedure has finished before this returns. For another thread
// the message joins the posted list, behind earlier posts, and TRUE means only that it was queued.
BOOL SendNotifyMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD thread;
    {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        thread = w->thread;
    }
    if (thread == GetCurrentThreadId()) {
        CallProcedure(window, message, wparam, lparam);
        return TRUE;
    }
    auto q = QueueOf(thread);
    return q && Enqueue(*q, window, message, wparam, lparam);
}

// The thread must have a queue: it has called a function of this family (PeekMessageA makes
// one), as on the platform.
BOOL PostThreadMessageA(DWORD thread, UINT message, WPARAM wparam, LPARAM lparam) {
    auto q = QueueOf(thread);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    // The null window makes this match a switch set for any window, not one set for a particular
    // window.
    if (PostShouldFail(nullptr)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return Enqueue(*q, nullptr, message, wparam, lparam);
}

// A second call before WM_QUIT is read replaces the exit code.
void PostQuitMessage(int code) {
    auto q = CurrentQueue();
    std::lock_guard guard(q->lock);
    q->quit = true;
    q->quit_code = code;
    ++q->changes;
    q->wake.notify_all();
}

// Returns -1 for a null msg, FALSE for WM_QUIT and TRUE otherwise, so a loop that tests for
// non-zero would treat -1 as a message.
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
    if (!msg)
        return -1;
    auto q = CurrentQueue();
    for (;;) {
        uint64_t seen = Changes(*q);
        if (Fetch(*q, msg, window, first, last, true))
            break;
        WaitForChange(*q, seen);
    }
    q->message_time = msg->time;
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Even without PM_REMOVE, messages sent from other threads are run here.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
    if (!msg)
        return FALSE;
    auto q = CurrentQueue();
    if (!Fetch(*q, msg, window, first, last, remove & PM_REMOVE))
        return FALSE;
    q->message_time = msg->time;
    return TRUE;
}

// Looks without removing, then waits at most once. The caller still has to fetch the message, and
// may find none.
BOOL WaitMessage() {
    auto q = CurrentQueue();
    uint64_t seen = Changes(*q);
    MSG msg;
    if (Fetch(*q, &msg, nullptr, 0, 0, false))
        return TRUE;
    WaitForChange(*q, seen);
    return TRUE;
}

BOOL InSendMessage() {
    auto q = CurrentQueue();
    std::lock_guard guard(q->lock);
    return q->handling_sent > 0;
}

DWORD GetMessageTime() {
    return CurrentQueue()->message_time;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg)
        return 0;
    // TakeTimer puts the timer's procedure in lParam. It is called directly, without a window
    // lookup, so timers without a window work too.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto procedure = reinterpret_cast<TIMERPROC>(msg->lParam);
        procedure(msg->hwnd, WM_TIMER, msg->wParam, DWORD(w32::ClockTicks()));
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    {
        Guard guard(Lock());
        WindowPtr w = Find(msg->hwnd);
        // The window may have been destroyed between reading and dispatching; its message is then
        // dropped.
        if (!w || w->thread != GetCurrentThreadId())
            return 0;
    }
    LRESULT result = CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // A window procedure that leaves WM_PAINT unanswered gets its update area validated, so
    // the message does not come back forever.
    if (msg->message == WM_PAINT)
        ValidateRect(msg->hwnd, nullptr);
    return result;
}

// Setting a timer with the same window and identifier replaces the old one and restarts its
// period. Returns 0 if the window is missing or belongs to another thread.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    std::shared_ptr<ThreadQueue> q;
    if (window) {
        Guard guard(Lock());
        WindowPtr w = Find(window);
        if (!w || w->thread != GetCurrentThreadId())
            return 0;
        q = CurrentQueue();
    } else {
        q = CurrentQueue();
    }
    // A period of 0 becomes 10.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    uint64_t due = w32::ClockTicks() + elapse;
    std::lock_guard guard(q->lock);
    if (!window) {
        // A timer without a window gets a new identifier.
        UINT_PTR next = 1;
        // One above the highest identifier in this queue, counting window timers as well: 3 and 7
        // give 8. The identifier passed in is ignored.
        for (const Timer& t : q->timers)
            next = std::max(next, t.id + 1);
        id = next;
    }
    auto same = std::find_if(q->timers.begin(), q->timers.end(),
                             [&](const Timer& t) { return t.window == window && t.id == id; });
    if (same != q->timers.end())
        *same = Timer{window, id, elapse, procedure, due};
    else
        q->timers.push_back(Timer{window, id, elapse, procedure, due});
    ++q->changes;
    q->wake.notify_all();
    // Identifier 0 on a window is reported as 1 because 0 means failure. The timer stays stored
    // under 0, which is what KillTimer must be given.
    return window ? (id ? id : 1) : id;
}

// Searches the calling thread's timers only, so a timer must be ended on the thread that set it.
BOOL KillTimer(HWND window, UINT_PTR id) {
    auto q = CurrentQueue();
    std::lock_guard guard(q->lock);
    auto before = q->timers.size();
    std::erase_if(q->timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    // A WM_TIMER already posted stays; timers are not posted, so nothing else to remove.
    return q->timers.size() != before;
}
