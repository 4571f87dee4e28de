/*
 * Post queues events under the queue mutex alone, and Deliver drains the queue under a separate
 * delivery mutex, so new events can still be queued while an earlier one is being retried.
 */
#include "simlogon/auth/event_notifier.h"

#include "platform/win32/windows.h"

void CEventNotifier::Post(AuthEvent event, uint32_t value) {
    if (window_) {
        std::lock_guard lock(queueMutex_);
        queue_.push_back({window_, event, value});
    }
    // The flag is cleared even without a window, when the event itself is dropped.
    if (ClearsCancelRequest(event))
        cancelRequested_ = false;
}

void CEventNotifier::PostCancelledIfRequested() {
    if (cancelRequested_)
        Post(AUTHEV_CANCELLED);
}

void CEventNotifier::Deliver() {
    std::lock_guard delivery(deliveryMutex_);
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty())
                return;
            next = queue_.front();
            queue_.pop_front();
        }
        while (!poster_(next.window, WM_AUTH_EVENT, next.event, static_cast<LPARAM>(next.value)))
            Sleep(kPostRetryMs);
    }
}
