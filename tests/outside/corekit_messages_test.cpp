/*
 * Exercises the message bus: a subscription is held under a topic and a message name, and Publish
 * passes three integers to the matching subscribers and returns an answer. The callbacks here
 * capture nothing, so they report through file-level variables, of which deliveries and bus are
 * set afresh before each test. Most tests use the fixture's own bus. The last two use the global
 * MsgManG, which outlives a test, so they must end their subscriptions themselves.
 */
#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

#include "outside/corekit/message_manager.h"
#include "platform/win32/user/user.h"

namespace {

using Delivery = std::tuple<int, int, int, int>;  // receiver, msg, wParam, lParam

std::vector<Delivery> deliveries;
TMESSAGEMANAGER* bus = nullptr;
// Read when unsubscribeVictim runs, not when it is subscribed, so a test may fill it in after
// subscribing that callback.
int victim = 0;

// Each receiver number makes a distinct function with its own answer: record<2> returns 200, which
// shows whose answer Publish passed on.
template <int Receiver>
int record(int msg, int wParam, int lParam) {
    deliveries.emplace_back(Receiver, msg, wParam, lParam);
    return Receiver * 100;
}

int unsubscribeVictim(int, int, int) {
    bus->Unsubscribe(victim);
    return 0;
}

class CorekitMessages : public ::testing::Test {
  protected:
    void SetUp() override {
        deliveries.clear();
        // Points into the fixture, so it is valid only until the running test ends.
        bus = &manager;
    }
    TMESSAGEMANAGER manager;
};

TEST_F(CorekitMessages, SubscriptionReceivesExactlyItsTopicAndName) {
    ASSERT_GT(manager.Subscribe_callback("wlconsole", "Status Module", record<1>), 0);
    ASSERT_GT(manager.Subscribe_callback("wlconsole", "Key edit dialog", record<2>), 0);
    ASSERT_GT(manager.Subscribe_callback("main", "Status Module", record<3>), 0);

    // Topic and name must both match as a whole, ignoring case. "Status" reaches nobody although
    // "Status Module" starts with it, and a publish without a receiver answers 0.
    const struct {
        const char* topic;
        const char* message;
        int answer;
        std::vector<Delivery> expected;
    } cases[] = {
        {"wlconsole", "Status Module", 100, {{1, 0x4405, 2, 0}}},
        {"WLCONSOLE", "status module", 100, {{1, 0x4405, 2, 0}}},
        {"wlconsole", "Key edit dialog", 200, {{2, 0x4405, 2, 0}}},
        {"main", "Status Module", 300, {{3, 0x4405, 2, 0}}},
        {"main", "Key edit dialog", 0, {}},
        {"comm", "S/C enter PIN", 0, {}},
        {"wlconsole", "Status", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.topic) + " / " + c.message);
        deliveries.clear();
        EXPECT_EQ(manager.Publish(c.topic, c.message, 0x4405, 2, 0), c.answer);
        EXPECT_EQ(deliveries, c.expected);
    }
}

TEST_F(CorekitMessages, EverySubscriberInOrderAndLastAnswer) {
    // Receiver 2 subscribes before receiver 1, so the expected order can only come from the order
    // of subscription. The answer 100 is that of record<1>, called last.
    manager.Subscribe_callback("main", "diagnose", record<2>);
    manager.Subscribe_callback("main", "diagnose", record<1>);
    EXPECT_EQ(manager.Publish("main", "diagnose", 0x401, -1, 9), 100);
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{2, 0x401, -1, 9}, {1, 0x401, -1, 9}}));
}

TEST_F(CorekitMessages, UnsubscribeEndsDelivery) {
    int first = manager.Subscribe_callback("wlconsole", "Key edit dialog", record<1>);
    int second = manager.Subscribe_callback("wlconsole", "Key edit dialog", record<2>);
    ASSERT_NE(first, second);
    EXPECT_TRUE(manager.Unsubscribe(first));
    EXPECT_FALSE(manager.Unsubscribe(first));
    EXPECT_FALSE(manager.Unsubscribe(0));
    manager.Publish("wlconsole", "Key edit dialog", 1, 2, 3);
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{2, 1, 2, 3}}));
    // An ended id is not handed out again here, so a stale copy of it cannot end the newer
    // subscription.
    int third = manager.Subscribe_callback("wlconsole", "Key edit dialog", record<3>);
    EXPECT_NE(third, first);
}

TEST_F(CorekitMessages, UnsubscribedDuringPublishIsNotReached) {
    manager.Subscribe_callback("comm", "S/C enter PIN", unsubscribeVictim);
    // Subscribed second, so unsubscribeVictim runs first and removes this entry while Publish is
    // still working through the subscribers.
    victim = manager.Subscribe_callback("comm", "S/C enter PIN", record<1>);
    manager.Publish("comm", "S/C enter PIN", 0x10, 0, 0);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_FALSE(manager.Unsubscribe(victim));
}

TEST_F(CorekitMessages, NullArgumentsAreRefused) {
    EXPECT_EQ(manager.Subscribe_hwnd("main", "diagnose", nullptr), 0);
    // A number the window system never issued is no window.
    EXPECT_EQ(manager.Subscribe_hwnd("main", "diagnose", reinterpret_cast<HWND>(uintptr_t(8))), 0);
    EXPECT_EQ(manager.Subscribe_callback("main", "diagnose", nullptr), 0);
    EXPECT_EQ(manager.Subscribe_callback(nullptr, "diagnose", record<1>), 0);
    EXPECT_EQ(manager.Subscribe_callback("main", nullptr, record<1>), 0);
    EXPECT_EQ(manager.Publish(nullptr, "diagnose", 1, 0, 0), 0);
}

TEST_F(CorekitMessages, GlobalBusDelivers) {
    int id = MsgManG.Subscribe_callback("main", "diagnose", record<4>);
    MsgManG.Publish("main", "diagnose", 3, 4, 5);
    MsgManG.Unsubscribe(id);
    MsgManG.Publish("main", "diagnose", 6, 7, 8);
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{4, 3, 4, 5}}));
}

// The global bus reaches a subscribed window through the window system: on the window's own
// thread, also when another thread publishes, with the window's answer coming back.
TEST_F(CorekitMessages, TheGlobalBusSendsToSubscribedWindows) {
    // Static because the window procedure must convert to a plain function pointer and so cannot
    // capture a local.
    static std::thread::id handledOn;
    WNDCLASSA cls{};
    cls.lpszClassName = "BusTarget";
    cls.lpfnWndProc = [](HWND w, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message != WM_USER + 5)
            return DefWindowProcA(w, message, wparam, lparam);
        handledOn = std::this_thread::get_id();
        return LRESULT(wparam + lparam);
    };
    ASSERT_TRUE(RegisterClassA(&cls));
    HWND target = CreateWindowExA(0, "BusTarget", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    const int id = MsgManG.Subscribe_hwnd("comm", "S/C enter PIN", target);
    EXPECT_EQ(MsgManG.Publish("comm", "S/C enter PIN", WM_USER + 5, 2, 3), 5);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    // A default id stands for no thread; the loop below waits for it to change.
    handledOn = {};
    int answer = 0;
    std::thread publisher(
        [&] { answer = MsgManG.Publish("COMM", "s/c enter pin", WM_USER + 5, 4, 5); });
    // Peeking serves what other threads send to this thread's windows.
    MSG msg;
    // Joining at once would deadlock: the publisher waits for an answer that only this thread can
    // give, and it gives it while peeking.
    while (handledOn == std::thread::id{})
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    // The procedure sets handledOn before its answer has travelled back, so answer (4 + 5 = 9) may
    // be read only after the join.
    publisher.join();
    EXPECT_EQ(answer, 9);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    MsgManG.Unsubscribe(id);
    DestroyWindow(target);
    UnregisterClassA("BusTarget", nullptr);
}

}  // namespace
