/*
 * Keeps a list of subscriptions and delivers a published message to the matching ones in turn.
 * Publish collects the matching ids under the lock, then has takeTurn look each one up again just
 * before its delivery. The lock is released while a callback or the sink runs: lock_ is not
 * recursive, so a subscriber calling back into the bus would otherwise deadlock.
 */
#include "outside/corekit/message_manager.h"

#include <strings.h>

#include <algorithm>

#include "platform/win32/user/user.h"

// Constant initialisation makes the bus usable from constructors of other static objects, whatever
// their order.
constinit TMESSAGEMANAGER MsgManG;

int TMESSAGEMANAGER::Subscribe_hwnd(const char* topic, const char* message, HWND window) {
    return IsWindow(window) ? subscribe(topic, message, window, nullptr) : 0;
}

int TMESSAGEMANAGER::Subscribe_callback(const char* topic, const char* message,
                                        MessageCallback callback) {
    return callback ? subscribe(topic, message, nullptr, callback) : 0;
}

int TMESSAGEMANAGER::subscribe(const char* topic, const char* message, HWND window,
                               MessageCallback callback) {
    if (!topic || !message)
        return 0;
    std::lock_guard guard(lock_);
    // The increment comes first, so the first id is 1 and 0 stays free to mean failure.
    subscriptions_.push_back(Subscription{++lastId_, topic, message, window, callback});
    return lastId_;
}

int TMESSAGEMANAGER::Unsubscribe(int id) {
    std::lock_guard guard(lock_);
    auto found = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                              [id](const Subscription& s) { return s.id == id; });
    if (found == subscriptions_.end())
        return 0;
    subscriptions_.erase(found);
    return 1;
}

bool TMESSAGEMANAGER::takeTurn(int id, Subscription& out) {
    {
        std::lock_guard guard(lock_);
        auto found = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                                  [id](const Subscription& s) { return s.id == id; });
        if (found == subscriptions_.end())
            return false;
        out = *found;
    }
    // Asked outside the bus's lock, so the window system's lock never nests inside it.
    if (out.window && !IsWindow(out.window)) {
        // Unsubscribe takes lock_ itself, so the block above must have ended by here.
        Unsubscribe(id);
        return false;
    }
    return true;
}

int TMESSAGEMANAGER::Publish(const char* topic, const char* message, int msg, int wParam,
                             int lParam) {
    if (!topic || !message)
        return 0;
    std::vector<int> ids;
    WindowMessageSink sink;
    {
        std::lock_guard guard(lock_);
        for (const Subscription& s : subscriptions_) {
            if (strcasecmp(s.topic.c_str(), topic) == 0 &&
                strcasecmp(s.message.c_str(), message) == 0)
                ids.push_back(s.id);
        }
        sink = sink_;
    }
    int answer = 0;
    // With ids 1, 2 and 3 matched, a callback of 1 that unsubscribes 2 makes takeTurn skip it; a
    // subscription added meanwhile waits for the next Publish.
    for (int id : ids) {
        Subscription s;
        if (!takeTurn(id, s))
            continue;
        if (s.callback)
            answer = s.callback(msg, wParam, lParam);
        else
            answer = sink ? sink(s.window, msg, wParam, lParam) : 0;
    }
    return answer;
}

void TMESSAGEMANAGER::SetWindowMessageSink(WindowMessageSink sink) {
    std::lock_guard guard(lock_);
    sink_ = sink;
}
