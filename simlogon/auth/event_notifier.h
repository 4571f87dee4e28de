// CEventNotifier: the caller's window and the cancel-requested flag. Events are taken in order
// under the engine lock and posted by Deliver once the lock is released, so that a window
// thread that needs the lock before it can take a message never holds up the engine, and the
// caller still sees every event in the order the engine made them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/win32/win32_types.h"
#include "simlogon/auth/auth_events.h"

class CEventNotifier {
  public:
    // The window system's post (PostMessageA on the platform).
    using Poster = std::function<BOOL(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit CEventNotifier(Poster poster) : poster_(std::move(poster)) {}

    // Under the engine lock.
    void SetWindow(HWND window) { window_ = window; }
    void RequestCancel() { cancelRequested_ = true; }
    bool CancelRequested() const { return cancelRequested_; }
    // Takes the event for posting; the events that clear the cancel-requested flag clear it.
    void Post(AuthEvent event, uint32_t value = 0);
    // AUTHEV_CANCELLED when the flag is set.
    void PostCancelledIfRequested();

    // Outside the engine lock: posts every event taken so far, in order, each one again every
    // 200 ms while the post fails. Without a window the events are dropped.
    void Deliver();

  private:
    struct Pending {
        HWND window;
        AuthEvent event;
        uint32_t value;
    };

    Poster poster_;
    HWND window_ = nullptr;
    bool cancelRequested_ = false;
    std::mutex queueMutex_;
    std::deque<Pending> queue_;
    // One thread delivers at a time, so that events keep their order across threads.
    std::mutex deliveryMutex_;
};

constexpr DWORD kPostRetryMs = 200;
