// The message bus: subscriptions by topic and message name, each reached by a window message
// or a callback when a component publishes on that topic and name.
//
// Topics and names compare without regard to ASCII case. Delivery is synchronous, on the
// publishing thread, in subscription order. The bus may be used from any thread, and a
// subscriber may subscribe or unsubscribe from inside its delivery.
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
    // A subscription id (from 1 up, never reused); 0 when an argument is null.
    int Subscribe_hwnd(const char* topic, const char* message, HWND window);
    int Subscribe_callback(const char* topic, const char* message, MessageCallback callback);
    // 0 when id is not a current subscription.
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
    bool current(int id, Subscription& out);

    std::mutex lock_;
    int lastId_ = 0;
    std::vector<Subscription> subscriptions_;
    WindowMessageSink sink_ = nullptr;
};

COREKIT_API extern TMESSAGEMANAGER MsgManG;
