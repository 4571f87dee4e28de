// Windows, messages and thread queues, timers on the injected clock, focus, destruction and
// subclassing, driven through the platform's calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/kernel/clock.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/thread_id.h"
#include "platform/win32/process/processes.h"
#include "platform/win32/user/faults.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/user.h"
#include "platform/win32/user/window_tree.h"
#include "tests/platform/slow_to_go.h"

namespace {

// Points at the running test's notes, since a window procedure is a plain function and cannot
// reach the fixture. Null between tests, when Note drops what it is given.
std::vector<std::string>* journal = nullptr;
// The thread that last handled WM_USER + 1. Atomic because windows of this class are made on
// several threads.
std::atomic<DWORD> handled_on{0};

// Writes an entry as what:id, such as "destroy:2". A top-level window made without an id shows as
// 0.
void Note(HWND window, const char* what) {
    if (journal)
        journal->push_back(std::string(what) + ":" + std::to_string(GetDlgCtrlID(window)));
}

// The window procedure of most windows here. Destruction and focus messages are noted and still go
// on to DefWindowProcA; timers and mouse buttons end here with 0.
LRESULT Recorder(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            Note(window, "destroy");
            break;
        case WM_NCDESTROY:
            Note(window, "ncdestroy");
            break;
        case WM_SETFOCUS:
            Note(window, "setfocus");
            break;
        case WM_KILLFOCUS:
            Note(window, "killfocus");
            break;
        case WM_TIMER:
            Note(window, ("timer" + std::to_string(wparam)).c_str());
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: {
            const char* name = message == WM_LBUTTONDOWN ? "down"
                               : message == WM_LBUTTONUP ? "up"
                                                         : "dblclk";
            // The position is in client coordinates: a press at 7,9 on the window with id 1 gives
            // "down@7,9:1".
            Note(window, (std::string(name) + "@" + std::to_string(GET_X_LPARAM(lparam)) + "," +
                          std::to_string(GET_Y_LPARAM(lparam)))
                             .c_str());
            return 0;
        }
        case WM_USER + 1:
            handled_on = GetCurrentThreadId();
            // Doubled so that an answer is told apart from the 0 of an unhandled message or a dead
            // window: 21 comes back as 42.
            return LRESULT(wparam * 2);
        default:
            break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Gives each test an empty journal and a way to make windows, and checks at the end that no window
// was left behind. A test that destroys its windows itself, or loses them with their thread,
// empties `made`.
class WindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        journal = &notes;
        WNDCLASSA c{};
        c.lpfnWndProc = Recorder;
        c.lpszClassName = "RecorderTest";
        // Make passes the same instance value, so its windows find this class.
        c.hInstance = reinterpret_cast<HINSTANCE>(uintptr_t(0x5151));
        RegisterClassA(&c);
        // Taken before the test makes any window; TearDown compares against it.
        windows_before = w32::WindowCount();
        w32::ClearInput();
    }
    // The order matters: windows go while the journal still points at live notes, then the post
    // fault and the manual clock are undone for the next test, and the count is compared last.
    void TearDown() override {
        for (HWND w : made)
            DestroyWindow(w);
        journal = nullptr;
        w32::FailPostMessages(nullptr, 0);
        w32::UseRealClock();
        EXPECT_EQ(w32::WindowCount(), windows_before);
    }
    // With a parent the window is always a visible child and `style` is ignored. The id travels in
    // the menu argument, as it does for child windows. Only parentless windows are listed in
    // `made`, because children are destroyed with their parents.
    HWND Make(HWND parent = nullptr, int id = 0, DWORD style = WS_OVERLAPPEDWINDOW) {
        HWND w = CreateWindowExA(0, "RecorderTest", "", parent ? WS_CHILD | WS_VISIBLE : style, 10,
                                 10, 200, 100, parent, reinterpret_cast<HMENU>(intptr_t(id)),
                                 reinterpret_cast<HINSTANCE>(uintptr_t(0x5151)), nullptr);
        if (!parent)
            made.push_back(w);
        return w;
    }

    std::vector<std::string> notes;
    std::vector<HWND> made;
    size_t windows_before = 0;
};

TEST_F(WindowsTest, DestroyingSendsDestroyParentFirstAndNcDestroyChildrenFirst) {
    HWND top = Make();
    HWND child = Make(top, 1);
    Make(child, 2);
    // Drops whatever creation noted, so the list below holds the destruction alone.
    notes.clear();
    ASSERT_TRUE(DestroyWindow(top));
    EXPECT_EQ(notes, (std::vector<std::string>{"destroy:0", "destroy:1", "destroy:2", "ncdestroy:2",
                                               "ncdestroy:1", "ncdestroy:0"}));
    EXPECT_FALSE(IsWindow(child));
    // A destroyed handle stays invalid: messages to it answer 0, calls on it fail.
    EXPECT_EQ(SendMessageA(child, WM_USER + 1, 21, 0), 0);
    EXPECT_FALSE(PostMessageA(top, WM_USER, 0, 0));
    EXPECT_FALSE(SetWindowTextA(top, "x"));
    EXPECT_FALSE(DestroyWindow(top));
    // `top` is already gone, so TearDown has nothing to destroy.
    made.clear();
}

TEST_F(WindowsTest, FocusMovesWithKillFocusBeforeSetFocus) {
    HWND top = Make();
    HWND a = Make(top, 1), b = Make(top, 2);
    ShowWindow(top, SW_SHOW);
    SetFocus(a);
    notes.clear();
    // SetFocus answers the window that had the focus before, here `a`.
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(notes, (std::vector<std::string>{"killfocus:1", "setfocus:2"}));
    EXPECT_EQ(GetFocus(), b);
    // Disabling the focus window takes the focus away.
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowsTest, SendFromAnotherThreadRunsOnTheWindowsThread) {
    HWND top = Make();
    LRESULT answer = 0;
    std::thread sender([&] {
        answer = SendMessageA(top, WM_USER + 1, 21, 0);
        // Posted after the send has returned, this message ends the loop below, so by then the
        // answer has been given.
        PostMessageA(top, WM_USER + 2, 0, 0);
    });
    MSG msg;
    // The sent message is run inside GetMessageA and is not returned to the loop. Joining before
    // this loop would hang: the sender waits for this thread to handle its message.
    while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != WM_USER + 2)
        DispatchMessageA(&msg);
    sender.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(handled_on.load(), GetCurrentThreadId());
}

// The window's thread, while handling a message sent by another thread, sends back to a
// window of that thread: the waiting sender runs it, so neither waits for the other forever.
TEST_F(WindowsTest, SendsBetweenTwoThreadsNestWithoutDeadlock) {
    HWND mine = Make();
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> done{false};
    // Static because the window procedure below is a lambda turned into a function pointer, which
    // cannot capture.
    static HWND back_to;
    back_to = mine;
    std::thread other([&] {
        WNDCLASSA c{};
        c.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER + 5)
                return SendMessageA(back_to, WM_USER + 1, wp + 1, 0) + 1;
            return DefWindowProcA(w, m, wp, lp);
        };
        c.lpszClassName = "NestedSender";
        RegisterClassA(&c);
        theirs = CreateWindowExA(0, "NestedSender", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        MSG msg;
        // `done` is read before each wait, so a thread already waiting needs a message to look
        // again; the WM_NULL posted after `done` is set provides it.
        while (!done && GetMessageA(&msg, nullptr, 0, 0))
            DispatchMessageA(&msg);
        // Done here because only the thread that made a window may destroy it.
        DestroyWindow(theirs);
    });
    // The other thread stores the handle once its window exists; sending earlier would address no
    // window.
    while (!theirs)
        std::this_thread::yield();
    // (20 + 1) * 2 on this thread, plus one on the other.
    EXPECT_EQ(SendMessageA(theirs, WM_USER + 5, 20, 0), 43);
    EXPECT_EQ(handled_on.load(), GetCurrentThreadId());
    done = true;
    PostMessageA(theirs, WM_NULL, 0, 0);
    other.join();
}

// A plain int is enough: the timer procedure is run by RunMessagesUntilIdle on the test's own
// thread.
int ticks = 0;
void CountTick(HWND, UINT message, UINT_PTR, DWORD) {
    if (message == WM_TIMER)
        ++ticks;
}

TEST_F(WindowsTest, SendToAWindowWhoseThreadEndedAnswersZero) {
    HWND orphan = nullptr;
    // Make runs on the new thread, which therefore owns the window. The thread runs no message
    // loop and ends at once, and join makes its writes to `orphan` and `made` visible here.
    std::thread owner([&] { orphan = Make(); });
    owner.join();
    made.clear();
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_EQ(SendMessageA(orphan, WM_USER + 1, 21, 0), 0);
}

// What the ended thread or process leaves for the test to ask about. It is written before the end
// and read only after the wait on the handle.
struct MadeThere {
    HWND window = nullptr;
    DWORD thread = 0;
};
MadeThere made_there;

DWORD MakeAWindowAndEnd() {
    made_there.window =
        CreateWindowExA(0, "RecorderTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                        reinterpret_cast<HINSTANCE>(uintptr_t(0x5151)), nullptr);
    made_there.thread = GetCurrentThreadId();
    // First touched after the window is made, and that order is the point: a thread's locals go in
    // the reverse order of their making, so the 200 ms pause comes while the window and queue
    // still exist. A wait that returned too early would then find them.
    slow_to_go.used = true;
    return 0;
}

// A thread and a program's process, each waited for, have left no window and no queue.
TEST_F(WindowsTest, AThreadOrProcessWaitedForHasNoWindowsOrQueueLeft) {
    w32::RegisterProgram("maker.exe", [](const std::string&) { return MakeAWindowAndEnd(); });
    const std::function<HANDLE()> starts[] = {
        [] {
            return CreateThread(
                nullptr, 0, [](LPVOID) { return MakeAWindowAndEnd(); }, nullptr, 0, nullptr);
        },
        [] {
            std::string line = "maker.exe";
            STARTUPINFOA startup{};
            PROCESS_INFORMATION process{};
            if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &process))
                return HANDLE(nullptr);
            // Only the process handle is waited on, so the thread's is closed here.
            CloseHandle(process.hThread);
            return process.hProcess;
        },
    };
    for (const auto& start : starts) {
        // Cleared so that a start that makes no window cannot pass on the handle left by the one
        // before it.
        made_there = {};
        HANDLE ended = start();
        ASSERT_NE(ended, nullptr);
        ASSERT_EQ(WaitForSingleObject(ended, INFINITE), WAIT_OBJECT_0);
        CloseHandle(ended);
        ASSERT_NE(made_there.window, nullptr);
        EXPECT_FALSE(IsWindow(made_there.window));
        // Posting to a thread fails once its queue is gone, which is how the test sees that.
        EXPECT_FALSE(PostThreadMessageA(made_there.thread, WM_USER, 0, 0));
    }
    w32::RegisterProgram("maker.exe", {});
}

TEST_F(WindowsTest, ThreadQueueFilteredToTwoMessagesKeepsTheirOrderAndLeavesOthers) {
    std::atomic<DWORD> worker_id{0};
    std::vector<UINT> taken;
    std::thread worker([&] {
        MSG msg;
        // Peeking creates the thread's queue. The id is published only afterwards, so none of the
        // posts below can come too early and be lost.
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
        worker_id = GetCurrentThreadId();
        // Takes only 0x400 and 0x401. The 0x402 posted first is passed over and stays queued for
        // the unfiltered peek after the loop.
        while (taken.size() < 3 && GetMessageA(&msg, nullptr, 0x400, 0x401))
            taken.push_back(msg.message);
        EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, 0x402u);
    });
    while (!worker_id)
        std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessageA(worker_id, 0x402, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(worker_id, 0x401, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(worker_id, 0x400, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(worker_id, 0x401, 0, 0));
    worker.join();
    // The order of posting without the 0x402: the filter does not sort by number. `taken` is read
    // only after the join.
    EXPECT_EQ(taken, (std::vector<UINT>{0x401, 0x400, 0x401}));
    EXPECT_FALSE(PostThreadMessageA(worker_id, 0x400, 0, 0));  // the thread is gone
}

TEST_F(WindowsTest, PostFaultFailsTheGivenNumberOfPosts) {
    HWND top = Make();
    w32::FailPostMessages(top, 2);
    EXPECT_FALSE(PostMessageA(top, WM_USER, 1, 0));
    EXPECT_FALSE(PostMessageA(top, WM_USER, 2, 0));
    EXPECT_TRUE(PostMessageA(top, WM_USER, 3, 0));
    MSG msg;
    // The first message found is the third post, so the two refused ones were never queued.
    ASSERT_TRUE(PeekMessageA(&msg, top, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WindowsTest, TimerFiresWhenTheInjectedClockMoves) {
    // Set before SetTimer, so the timer's due time is counted on the manual clock. TearDown goes
    // back to the real one.
    w32::UseManualClock(1'700'000'000'000'000);
    HWND top = Make();
    ASSERT_TRUE(SetTimer(top, 7, 1000, nullptr));
    notes.clear();
    w32::RunMessagesUntilIdle();
    // At 999 ms the 1000 ms timer is not yet due; the one millisecond added below makes it so.
    w32::AdvanceClock(999);
    w32::RunMessagesUntilIdle();
    EXPECT_TRUE(notes.empty());
    w32::AdvanceClock(1);
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(notes, (std::vector<std::string>{"timer7:0"}));
    // Three periods at once give one WM_TIMER, as the platform's timers do.
    w32::AdvanceClock(3000);
    w32::RunMessagesUntilIdle();
    // The notes were not cleared, so 2 means one new entry for the three periods.
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_TRUE(KillTimer(top, 7));
    w32::AdvanceClock(5000);
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(notes.size(), 2u);
}

TEST_F(WindowsTest, ATimerWithoutAWindowCallsItsProcedure) {
    w32::UseManualClock(1'700'000'000'000'000);
    ticks = 0;
    // Without a window the given id of 0 is not used: the call picks an id of its own, and that
    // answer is what KillTimer needs.
    UINT_PTR first = SetTimer(nullptr, 0, 100, CountTick);
    UINT_PTR second = SetTimer(nullptr, 0, 300, CountTick);
    ASSERT_NE(first, 0u);
    EXPECT_NE(first, second);
    w32::AdvanceClock(100);
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(ticks, 1);
    // The clock goes from 100 to 300. The 100 ms timer missed 200 and 300 but ticks once for both,
    // and the 300 ms timer ticks once: 1 + 2 = 3.
    w32::AdvanceClock(200);
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(ticks, 3);
    // No window owns these timers, so destroying windows in TearDown would not end them.
    KillTimer(nullptr, first);
    KillTimer(nullptr, second);
}

TEST_F(WindowsTest, AWaitingGetMessageWakesWhenAnotherThreadMovesTheClock) {
    w32::UseManualClock(1'700'000'000'000'000);
    HWND top = Make();
    SetTimer(top, 3, 200, nullptr);
    std::thread mover([] {
        // Gives GetMessageA time to start waiting. Should the clock move first, the timer is
        // simply due already and the result is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w32::AdvanceClock(200);
    });
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    mover.join();
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 3u);
}

// Kept at file level because CountingChars has no other way to learn which procedure it replaced.
LRESULT (*previous_procedure)(HWND, UINT, WPARAM, LPARAM) = nullptr;
int subclass_chars = 0;

// Counts a character and then hands each message on. Without CallWindowProcA the edit would get
// nothing and its text would stay empty.
LRESULT CountingChars(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CHAR)
        ++subclass_chars;
    return CallWindowProcA(previous_procedure, window, message, wparam, lparam);
}

TEST_F(WindowsTest, SubclassedEditSeesEveryCharacterBeforeTheEdit) {
    HWND top = Make();
    ShowWindow(top, SW_SHOW);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 5, 5, 100, 20, top,
                                reinterpret_cast<HMENU>(9), nullptr, nullptr);
    previous_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingChars)));
    ASSERT_NE(previous_procedure, nullptr);
    SetFocus(edit);
    subclass_chars = 0;
    w32::TypeText("abc");
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(subclass_chars, 3);
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "abc");
    // Puts the edit's own procedure back before the window is destroyed. The answer is the
    // procedure being replaced, which shows that the subclass was still in place.
    EXPECT_EQ(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_procedure)),
              reinterpret_cast<LONG_PTR>(CountingChars));
}

TEST_F(WindowsTest, EnumerationFindsDescendantsAndKeyEventsReachTheFocus) {
    HWND top = Make();
    ShowWindow(top, SW_SHOW);
    HWND inner = Make(top, 1);
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 60, inner,
                                reinterpret_cast<HMENU>(2), nullptr, nullptr);
    std::vector<int> ids;
    EnumChildWindows(
        top,
        [](HWND w, LPARAM out) {
            reinterpret_cast<std::vector<int>*>(out)->push_back(GetDlgCtrlID(w));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ids));
    // The list is a grandchild of `top`, so id 2 shows that the enumeration goes below direct
    // children, with a parent before its own child.
    EXPECT_EQ(ids, (std::vector<int>{1, 2}));
    bool found = false;
    // Static because the callback cannot capture and its one argument already carries `found`.
    static HWND wanted;
    wanted = top;
    EnumWindows(
        [](HWND w, LPARAM out) {
            *reinterpret_cast<bool*>(out) |= w == wanted;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    EXPECT_TRUE(found);
    for (const char* item : {"one", "two", "three"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SetFocus(list);
    // A new list has nothing selected: the first press selects item 0 and the second item 1.
    for (int i = 0; i < 2; ++i) {
        keybd_event(VK_DOWN, 0, 0, 0);
        keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
    }
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(WindowsTest, AnotherThreadCannotDestroyAWindow) {
    HWND top = Make();
    // Starts as TRUE, so the FALSE below must come from the other thread's call.
    BOOL destroyed = TRUE;
    DWORD error = 0;
    std::thread other([&] {
        destroyed = DestroyWindow(top);
        // The last error belongs to the thread that made the call, so it is read there and carried
        // out.
        error = GetLastError();
    });
    other.join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(top));
}

TEST_F(WindowsTest, ProgressBarKeepsItsPositionInItsRangeAndStartsOverPastTheEnd) {
    HWND top = Make();
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 12, top,
                               nullptr, nullptr, nullptr);
    SendMessageA(bar, PBM_SETRANGE32, 0, 50);
    // PBM_SETPOS answers the old position, 0, while the new one, 70, is held to the range's end at
    // 50.
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 70, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 50);
    SendMessageA(bar, PBM_SETPOS, 45, 0);
    SendMessageA(bar, PBM_SETSTEP, 10, 0);
    // The step answers the old position, 45. The new one would be 55, which passes 50 by 5, so the
    // bar starts over at 5.
    EXPECT_EQ(SendMessageA(bar, PBM_STEPIT, 0, 0), 45);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 5);
}

TEST_F(WindowsTest, TooltipShowsOverItsToolAndHidesElsewhere) {
    HWND top = Make();
    ShowWindow(top, SW_SHOW);
    HWND button = CreateWindowExA(0, "Button", "...", WS_CHILD | WS_VISIBLE, 5, 5, 30, 20, top,
                                  reinterpret_cast<HMENU>(3), nullptr, nullptr);
    HWND other = Make(top, 4);
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0, top,
                               nullptr, nullptr, nullptr);
    // With TTF_IDISHWND the id field holds the tool's window handle, so a relayed message is
    // matched by its window and the rectangle stays empty.
    TOOLINFOA tool{sizeof(TOOLINFOA),
                   TTF_IDISHWND,
                   top,
                   reinterpret_cast<UINT_PTR>(button),
                   {},
                   nullptr,
                   const_cast<char*>("Open the access point's page"),
                   0};
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
    // The tooltip does not watch the mouse here; it learns of moves only from the messages relayed
    // to it.
    MSG over{button, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3), 0, {20, 20}};
    SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&over));
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(w32::ReadWindowTree(tip).text, "Open the access point's page");
    MSG away{other, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3), 0, {90, 40}};
    SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&away));
    EXPECT_FALSE(IsWindowVisible(tip));
    // Put in front so that TearDown destroys the tooltip before `top`, its owner.
    made.insert(made.begin(), tip);
}

TEST_F(WindowsTest, WindowDataAndGeometry) {
    HWND top = Make(nullptr, 0, WS_POPUP | WS_BORDER);
    SetWindowLongPtrA(top, GWLP_USERDATA, 0x1234);
    EXPECT_EQ(GetWindowLongPtrA(top, GWLP_USERDATA), 0x1234);
    RECT window, client;
    GetWindowRect(top, &window);
    GetClientRect(top, &client);
    EXPECT_EQ(window.right - window.left, 200);
    EXPECT_EQ(client.right, 198);  // a one-pixel border
    HWND child = Make(top, 4);
    MoveWindow(child, 20, 30, 50, 40, TRUE);
    POINT p{0, 0};
    MapWindowPoints(child, nullptr, &p, 1);
    // From the screen's edge: the parent's position 10, its border 1 and the child's own 20 make
    // 31 across; down it is 10 + 1 + 30 = 41.
    EXPECT_EQ(p.x, 10 + 1 + 20);
    EXPECT_EQ(p.y, 10 + 1 + 30);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), top);
    // Position and size are kept by the flags, so the zeros are ignored and only the topmost state
    // changes.
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

}  // namespace

// Answers the list's question for an item's height from the item's data: 0, 1, 2 and 3 give 10,
// 20, 30 and 40.
LRESULT MeasuringParent(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_MEASUREITEM) {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
        m->itemHeight = UINT((m->itemData + 1) * 10);
        return TRUE;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// A double click as the platform gives it: the second press is WM_LBUTTONDBLCLK only for a
// class with CS_DBLCLKS; any other window sees two plain clicks.
TEST_F(WindowsTest, ASecondPressIsADoubleClickOnlyForAClassThatAsksForThem) {
    WNDCLASSA c{};
    // This style is the one difference in class between the two windows; both use Recorder.
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = Recorder;
    c.lpszClassName = "RecorderDoubleClicks";
    RegisterClassA(&c);
    HWND top = Make();
    HWND plain = Make(top, 1);
    HWND taking = CreateWindowExA(0, c.lpszClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 40, top,
                                  reinterpret_cast<HMENU>(2), nullptr, nullptr);
    ShowWindow(top, SW_SHOW);
    w32::RunMessagesUntilIdle();
    struct Case {
        HWND window;
        std::vector<std::string> seen;
    } cases[] = {
        {plain, {"down@7,9:1", "up@7,9:1", "down@7,9:1", "up@7,9:1"}},
        {taking, {"down@7,9:2", "up@7,9:2", "dblclk@7,9:2", "up@7,9:2"}},
    };
    for (const Case& k : cases) {
        notes.clear();
        w32::ClickAt(k.window, {7, 9});
        w32::SecondClickAt(k.window, {7, 9});
        w32::RunMessagesUntilIdle();
        std::vector<std::string> clicks;
        // Showing and clicking can note focus changes too. Only button entries contain '@', so the
        // others are left out.
        for (const std::string& n : notes) {
            if (n.find('@') != std::string::npos)
                clicks.push_back(n);
        }
        EXPECT_EQ(clicks, k.seen) << GetDlgCtrlID(k.window);
    }
}

// Variable owner-drawn items: each as high as its parent measures it, for layout, hit tests
// and the item rectangles.
TEST_F(WindowsTest, VariableOwnerDrawnListItemsTakeTheHeightsTheirParentGives) {
    WNDCLASSA c{};
    c.lpfnWndProc = MeasuringParent;
    c.lpszClassName = "MeasuringParent";
    RegisterClassA(&c);
    HWND top = CreateWindowExA(0, "MeasuringParent", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    made.push_back(top);
    HWND list = CreateWindowExA(0, "ListBox", "",
                                WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, 0, 0,
                                200, 90, top, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    // An owner-drawn list without LBS_HASSTRINGS keeps the LPARAM as the item's data instead of
    // reading text through it, so plain numbers can be added.
    for (LPARAM data : {0, 1, 2, 3})
        SendMessageA(list, LB_ADDSTRING, 0, data);
    RECT third{};
    // The first two items are 10 and 20 high, so the third begins at 30 and, being 30 high, ends
    // at 60.
    ASSERT_EQ(SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third)), 0);
    EXPECT_EQ(third.top, 30);
    EXPECT_EQ(third.bottom, 60);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 3, 0), 40);
    // A height of 35 falls within the third item, index 2, which is in the low word of the answer.
    EXPECT_EQ(LOWORD(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 35))), 2);
    ShowWindow(top, SW_SHOW);
    // 15 lies between 10 and 30, within the second item. With equal heights of 10 it would fall in
    // the same row, but 35 above would not.
    w32::ClickAt(list, {5, 15});
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    // All four items need 100 while the list is 90 high. Scrolling past the first leaves 20 + 30 +
    // 40 = 90, an exact fit, so the top index is 1.
    SendMessageA(list, LB_SETCURSEL, 3, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1)
        << "the fourth item (40) shows whole below the second and third (20, 30)";
}
