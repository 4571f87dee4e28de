// The layer's one clock. Every time the layer reads (GetTickCount, GetSystemTime, the timeouts of
// waits, window timers) comes from here, so that tests and the lab can step time by hand.
//
// The real clock follows the system: ticks from CLOCK_MONOTONIC since the first reading, UTC from
// CLOCK_REALTIME. The manual clock stands still until AdvanceClock moves it; waiters that need a
// deadline on it are woken through WatchClock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/win32/win32_types.h"

namespace w32 {

// Milliseconds since the clock's start; never goes back.
W32API uint64_t ClockTicks();
// Microseconds since 1970-01-01 00:00 UTC.
W32API int64_t ClockUtcMicroseconds();

// From now on the clock is manual, showing utc_us, with its tick count where it stood.
W32API void UseManualClock(int64_t utc_us);
// Back to the system's clock; the tick count goes on from where it stood.
W32API void UseRealClock();
W32API bool ClockIsManual();
// Moves the manual clock forward and wakes every watcher; nothing on the real clock.
W32API void AdvanceClock(uint64_t milliseconds);

// Calls wake, on the thread that moves the clock, each time the manual clock moves or the clock
// is switched, until the watch is destroyed. wake must not block.
class W32API ClockWatch {
  public:
    explicit ClockWatch(std::function<void()> wake);
    ~ClockWatch();
    ClockWatch(const ClockWatch&) = delete;
    ClockWatch& operator=(const ClockWatch&) = delete;

  private:
    uint64_t id_;
};

// How long a real wait for the tick deadline may last before the deadline is checked again:
// zero once it has passed, the time left on the real clock, nothing on the manual clock (wait
// for a ClockWatch wake instead).
W32API std::optional<std::chrono::milliseconds> RealWaitUntil(uint64_t deadline_ticks);

}  // namespace w32
