// The bus's window subscriptions through the window system: handle numbers, windows destroyed
// without Unsubscribe, and a dialog that unsubscribes on its own thread while another thread
// publishes to it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/corekit/message_manager.h"
#include "platform/win32/user/user.h"

namespace {

constexpr UINT PIN_MESSAGE = WM_USER + 0x40;
constexpr UINT CANCEL = WM_USER + 0x41;
constexpr char TOPIC[] = "comm";
constexpr char NAME[] = "S/C enter PIN";

std::mutex seenLock;
std::vector<HWND> seen;  // windows that received PIN_MESSAGE, in order
std::atomic<int> dialogSubscription{0};
std::promise<void>* cancelled = nullptr;  // kept by the canceller, fulfilled after Unsubscribe

// A PIN dialog's part: it answers the bus's message by closing, and Cancel ends its
// subscription before it closes.
LRESULT DialogProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case PIN_MESSAGE: {
            std::lock_guard guard(seenLock);
            seen.push_back(window);
        }
            MsgManG.Unsubscribe(dialogSubscription);
            DestroyWindow(window);
            return 0x51;
        case CANCEL:
            MsgManG.Unsubscribe(dialogSubscription);
            if (cancelled)
                cancelled->set_value();
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wparam, lparam);
    }
}

HWND MakeDialog() {
    return CreateWindowExA(0, "BusDialogTest", "PIN", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr,
                           nullptr, nullptr, nullptr);
}

// A dialog on a thread of its own, subscribed, running its message loop until it closes.
class DialogThread {
  public:
    DialogThread() {
        std::promise<HWND> made;
        auto window = made.get_future();
        thread_ = std::thread([&made] {
            HWND w = MakeDialog();
            dialogSubscription = MsgManG.Subscribe_hwnd(TOPIC, NAME, w);
            made.set_value(w);
            MSG m;
            while (GetMessageA(&m, nullptr, 0, 0) > 0)
                DispatchMessageA(&m);
        });
        window_ = window.get();
    }
    ~DialogThread() { thread_.join(); }
    HWND window() const { return window_; }

  private:
    std::thread thread_;
    HWND window_ = nullptr;
};

// Runs work on a thread of its own and fails the program if it has not finished within a
// minute: a deadlock would otherwise hang the test without a word.
template <typename Work>
void FinishesWithoutDeadlock(const char* what, Work work) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: %s\n", what);
        std::abort();
    }
    done.get();
}

class BusWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA c{};
        c.lpfnWndProc = DialogProcedure;
        c.lpszClassName = "BusDialogTest";
        RegisterClassA(&c);
        seen.clear();
    }
};

TEST_F(BusWindows, WindowReceivesTheMessageAndAnswers) {
    HWND w = MakeDialog();
    int id = MsgManG.Subscribe_hwnd(TOPIC, NAME, w);
    ASSERT_GT(id, 0);
    dialogSubscription = id;
    EXPECT_EQ(MsgManG.Publish(TOPIC, NAME, PIN_MESSAGE, 0, 0), 0x51);
    EXPECT_EQ(seen, std::vector<HWND>{w});
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(MsgManG.Unsubscribe(id), 0);
}

TEST_F(BusWindows, BusWithoutSinkDropsWindowMessages) {
    TMESSAGEMANAGER bus;
    HWND w = MakeDialog();
    ASSERT_GT(bus.Subscribe_hwnd(TOPIC, NAME, w), 0);
    EXPECT_EQ(bus.Publish(TOPIC, NAME, PIN_MESSAGE, 0, 0), 0);
    EXPECT_TRUE(seen.empty());
    DestroyWindow(w);
}

TEST_F(BusWindows, WindowDestroyedWithoutUnsubscribeIsDroppedByItsHandle) {
    HWND gone = MakeDialog();
    int id = MsgManG.Subscribe_hwnd(TOPIC, NAME, gone);
    ASSERT_GT(id, 0);
    DestroyWindow(gone);
    HWND next = MakeDialog();  // a later window never takes the old number

    EXPECT_NE(next, gone);
    EXPECT_EQ(MsgManG.Publish(TOPIC, NAME, PIN_MESSAGE, 0, 0), 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(MsgManG.Unsubscribe(id), 0) << "the subscription of a destroyed window ends";
    DestroyWindow(next);
}

// The dialog closes on the bus's message: its thread unsubscribes while the publisher's
// delivery waits for it to answer, and a second publisher publishes at the same time.
TEST_F(BusWindows, DialogUnsubscribingDuringItsDeliveryDoesNotDeadlock) {
    FinishesWithoutDeadlock("a dialog unsubscribing during its delivery", [] {
        DialogThread dialog;
        std::thread other([] {
            for (int i = 0; i < 50; ++i)
                MsgManG.Publish(TOPIC, NAME, PIN_MESSAGE, 0, 0);
        });
        MsgManG.Publish(TOPIC, NAME, PIN_MESSAGE, 0, 0);
        other.join();
    });
    EXPECT_EQ(seen.size(), 1u) << "the dialog received the message once, then was gone";
    EXPECT_EQ(MsgManG.Unsubscribe(dialogSubscription), 0);
}

// The user cancels the dialog while another thread's publish is under way: a delivery before
// the dialog's runs and waits for the cancel. Unsubscribe must not wait for that publish, and
// the dialog's own turn, which comes after Unsubscribe returned, is not delivered.
TEST_F(BusWindows, UnsubscribeDoesNotWaitForAnotherThreadsDelivery) {
    static std::promise<void> cancel;
    cancel = std::promise<void>();
    cancelled = &cancel;
    static std::shared_future<void> unsubscribed;
    unsubscribed = cancel.get_future().share();
    static HWND dialogWindow;
    int first = MsgManG.Subscribe_callback(TOPIC, NAME, [](int, int, int) {
        PostMessageA(dialogWindow, CANCEL, 0, 0);
        unsubscribed.wait();
        return 1;
    });
    FinishesWithoutDeadlock("Unsubscribe beside another thread's delivery", [] {
        DialogThread dialog;
        dialogWindow = dialog.window();
        EXPECT_EQ(MsgManG.Publish(TOPIC, NAME, PIN_MESSAGE, 0, 0), 1);
    });
    cancelled = nullptr;
    MsgManG.Unsubscribe(first);
    EXPECT_TRUE(seen.empty()) << "no delivery after Unsubscribe returned";
}

}  // namespace
