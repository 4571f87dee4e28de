// The protocol thread's one-shot timers on the UTC clock, kept in a singly linked list ordered
// by due time. Used only under the engine lock; callbacks run with it held and may start,
// cancel and run timers themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/win32/win32_types.h"
#include "simlogon/auth/utc_time.h"

using TimerCallback = std::function<void(void* argument)>;

// Names a started timer. The reference is a serial number the list never hands out twice, so a
// handle of a timer that has run or been cancelled can never match a later one; 0 matches
// nothing.
struct TimerHandle {
    uint64_t entry = 0;
    int64_t createdSeconds = 0;
};

class CTimerList {
  public:
    CTimerList() = default;
    ~CTimerList();
    CTimerList(const CTimerList&) = delete;
    CTimerList& operator=(const CTimerList&) = delete;

    // Due now + delay, after every timer due earlier or at the same moment. 0, or 1 when memory
    // is short (no timer is started and the handle is left as it was).
    int Start(TimerCallback callback, uint64_t delayMs, void* argument, TimerHandle* handle);
    void Cancel(const TimerHandle& handle);
    bool IsPending(const TimerHandle& handle) const;
    // From now to the first timer's due time (zero when it is due); none when no timer waits.
    std::optional<UtcTime> TimeToNext() const;
    // Runs each timer that is due, earliest first, reading the clock again before each.
    void RunDue();
    void CancelAll();

  private:
    struct Entry {
        Entry* next = nullptr;
        UtcTime due;
        TimerCallback callback;
        void* argument = nullptr;
        UtcTime created;
        uint64_t serial = 0;
    };

    static bool Matches(const Entry& entry, const TimerHandle& handle);

    Entry* first_ = nullptr;
    uint64_t lastSerial_ = 0;
};

// The wait of the protocol thread until the next timer: without limit when none waits.
DWORD WaitMilliseconds(const std::optional<UtcTime>& timeToNext);
