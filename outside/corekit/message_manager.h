// The message bus: subscriptions by topic and message name, each reached by a window message
// or a callback when a component publishes on that topic and name.
//
// Topics and names compare without regard to ASCII case. Delivery is synchronous, on the
// publishing thread, in subscription order. The bus may be used from any thread, and a
// subscriber may subscribe or unsubscribe from inside its delivery.
//
// A window subscription keeps the window's handle number, never the window: before each
// delivery the bus asks the window system whether the handle still names a window, and a
// window destroyed without Unsubscribe loses its subscription there (handle numbers are never
// issued twice, so no later window receives it). A window destroyed between that check and
// the send answers 0 from the window system.
//
// The bus holds no lock while it delivers, and Unsubscribe never waits for a delivery under
// way on another thread: a dialog that unsubscribes on its own thread while another thread's
// delivery waits for that thread to answer must not deadlock. So after Unsubscribe returns
// no delivery to the subscription starts, on any thread; one that had started (its turn had
// come) may still be running.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "outside/corekit/corekit_api.h"
#include "platform/win32/win32_types.h"

using MessageCallback = int (*)(int msg, int wParam, int lParam);

// Sends a window message to a window and answers its result. The window layer installs it;
// until one is installed, messages for windows are dropped and answer 0.
using WindowMessageSink = int (*)(HWND window, int msg, int wParam, int lParam);

class COREKIT_API TMESSAGEMANAGER {
  public:
    // A subscription id (from 1 up, never reused); 0 when an argument is null, or when the
    // window is no window.
    int Subscribe_hwnd(const char* topic, const char* message, HWND window);
    int Subscribe_callback(const char* topic, const char* message, MessageCallback callback);
    // 0 when id is not a current subscription (never one, unsubscribed, or its window gone).
    int Unsubscribe(int id);

    // Delivers msg, wParam and lParam to every subscription of topic and message that is still
    // current when its turn comes; answers the last one's answer, 0 when there is none.
    int Publish(const char* topic, const char* message, int msg, int wParam, int lParam);

    void SetWindowMessageSink(WindowMessageSink sink);

  private:
    struct Subscription {
        int id;
        std::string topic;
        std::string message;
        HWND window;
        MessageCallback callback;
    };

    int subscribe(const char* topic, const char* message, HWND window, MessageCallback callback);
    // The subscription's turn: false when it is no longer current, or its window is gone
    // (then the subscription ends).
    bool takeTurn(int id, Subscription& out);

    std::mutex lock_;
    int lastId_ = 0;
    std::vector<Subscription> subscriptions_;
    WindowMessageSink sink_ = nullptr;
};

COREKIT_API extern TMESSAGEMANAGER MsgManG;
