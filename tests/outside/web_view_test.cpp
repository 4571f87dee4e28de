// The web view reads the windows only for a page: with nobody following, changes are noted
// and nothing is read or encoded; a follower gets each change; a request for the windows has
// them read as they are then, whatever changed while nobody looked.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "outside/wlconsole/web/web_view.h"
#include "platform/win32/user/input.h"
#include "platform/win32/windows.h"

namespace {

using namespace std::chrono_literals;
using wlconsole::web::Update;
using wlconsole::web::WebView;

class WebViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA c{};
        c.lpfnWndProc = DefWindowProcA;
        c.lpszClassName = "web_view_test_form";
        RegisterClassA(&c);
        form = CreateWindowExA(0, c.lpszClassName, "Form", WS_OVERLAPPEDWINDOW, 20, 20, 200, 120,
                               nullptr, nullptr, nullptr, nullptr);
        // An icon frame: a picture, encoded at every reading.
        label = CreateWindowExA(0, WC_STATICA, "Waiting", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10,
                                150, 20, form, nullptr, nullptr, nullptr);
        CreateWindowExA(0, WC_STATICA, "", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 10, 40, 30, 30,
                        form, nullptr, nullptr, nullptr);
        ShowWindow(form, SW_SHOW);
        w32::RunMessagesUntilIdle();
        std::string error;
        ASSERT_TRUE(view.start(error)) << error;
    }
    void TearDown() override {
        view.stop();
        DestroyWindow(form);
    }

    // This thread's messages for a while, as the console's loop would run them.
    void runFor(std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            w32::RunMessagesUntilIdle();
            std::this_thread::sleep_for(1ms);
        }
    }
    // current() asked from another thread while this one runs its messages.
    Update current() {
        auto asked = std::async(std::launch::async, [this] { return view.current(); });
        while (asked.wait_for(1ms) != std::future_status::ready)
            w32::RunMessagesUntilIdle();
        return asked.get();
    }

    HWND form = nullptr, label = nullptr;
    WebView view;
};

TEST_F(WebViewTest, WithNobodyFollowingAChangeIsNotReadUntilTheWindowsAreAskedFor) {
    runFor(100ms);
    EXPECT_EQ(view.readings(), 0u) << "nothing read before a page came";
    for (const char* text : {"Joining", "Connected"}) {
        SetWindowTextA(label, text);
        runFor(5 * WebView::kCoalesceTime);
    }
    EXPECT_EQ(view.readings(), 0u) << "changes with no page open were read";

    const Update first = current();
    EXPECT_EQ(view.readings(), 1u);
    EXPECT_EQ(first.revision, 1u);
    EXPECT_NE(first.json.find("\"Connected\""), std::string::npos) << first.json;

    // Asked again with nothing changed: the same update, nothing read again.
    EXPECT_EQ(current().revision, 1u);
    EXPECT_EQ(view.readings(), 1u);

    SetWindowTextA(label, "Disconnected");
    runFor(5 * WebView::kCoalesceTime);
    EXPECT_EQ(view.readings(), 1u);
    const Update later = current();
    EXPECT_EQ(later.revision, 2u);
    EXPECT_NE(later.json.find("\"Disconnected\""), std::string::npos);
}

TEST_F(WebViewTest, AFollowerGetsEachChangeAndNothingIsReadOnceItLeaves) {
    view.follow();
    const uint64_t before = current().revision;
    SetWindowTextA(label, "Connected");
    auto waited = std::async(std::launch::async, [&] { return view.waitBeyond(before, 5s); });
    while (waited.wait_for(1ms) != std::future_status::ready)
        w32::RunMessagesUntilIdle();
    const Update next = waited.get();
    EXPECT_EQ(next.revision, before + 1);
    EXPECT_NE(next.json.find("\"Connected\""), std::string::npos);

    view.unfollow();
    runFor(5 * WebView::kCoalesceTime);
    const uint64_t readings = view.readings();
    SetWindowTextA(label, "Gone");
    runFor(5 * WebView::kCoalesceTime);
    EXPECT_EQ(view.readings(), readings) << "read for a page that left";
}

}  // namespace
