#include "platform/win32/kernel/clock.h"

#include <time.h>

#include <map>
#include <mutex>
#include <vector>

namespace w32 {
namespace {

struct ClockState {
    std::mutex lock;
    // Held while wakes run, so that a watch is never destroyed under its running wake.
    std::recursive_mutex wake_lock;
    bool manual = false;
    // Real clock: ticks are monotonic time minus base. Manual clock: ticks and UTC as set.
    int64_t monotonic_base_ms = -1;
    uint64_t manual_ticks = 0;
    int64_t manual_utc_us = 0;
    uint64_t next_watch = 1;
    std::map<uint64_t, std::function<void()>> watches;
};

// Never destroyed: threads still waiting while the process exits keep their clock.
ClockState& State() {
    static ClockState& state = *new ClockState;
    return state;
}

int64_t SystemMs(clockid_t id) {
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// With the lock held.
uint64_t Ticks(ClockState& s) {
    if (s.manual)
        return s.manual_ticks;
    // The first reading becomes the base and gives 0; one taken 1500 ms later gives 1500.
    int64_t now = SystemMs(CLOCK_MONOTONIC);
    if (s.monotonic_base_ms < 0)
        s.monotonic_base_ms = now;
    return static_cast<uint64_t>(now - s.monotonic_base_ms);
}

void WakeWatchers(ClockState& s, std::unique_lock<std::mutex>& held) {
    // The lock is dropped before wake_lock is taken because ~ClockWatch takes them in the opposite
    // order; waiting here with it held could deadlock. A watch added during the round is not in
    // ids and waits for the next move.
    held.unlock();
    std::lock_guard waking(s.wake_lock);
    held.lock();
    std::vector<uint64_t> ids;
    for (auto& [id, wake] : s.watches)
        ids.push_back(id);
    // A wake may destroy other watches: each is looked up again before it is called.
    for (uint64_t id : ids) {
        auto found = s.watches.find(id);
        if (found == s.watches.end())
            continue;
        // Called through a copy, since a wake may destroy its own watch and so erase the stored
        // function while it runs.
        std::function<void()> wake = found->second;
        held.unlock();
        wake();
        held.lock();
    }
    held.unlock();
}

}  // namespace

uint64_t ClockTicks() {
    ClockState& s = State();
    std::lock_guard guard(s.lock);
    return Ticks(s);
}

int64_t ClockUtcMicroseconds() {
    ClockState& s = State();
    {
        std::lock_guard guard(s.lock);
        if (s.manual)
            return s.manual_utc_us;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void UseManualClock(int64_t utc_us) {
    ClockState& s = State();
    std::unique_lock held(s.lock);
    // Read before manual is set; afterwards Ticks would return the old manual count instead of the
    // running one.
    s.manual_ticks = Ticks(s);
    s.manual = true;
    s.manual_utc_us = utc_us;
    WakeWatchers(s, held);
}

void UseRealClock() {
    ClockState& s = State();
    std::unique_lock held(s.lock);
    if (!s.manual)
        return;
    s.manual = false;
    s.monotonic_base_ms = SystemMs(CLOCK_MONOTONIC) - static_cast<int64_t>(s.manual_ticks);
    WakeWatchers(s, held);
}

bool ClockIsManual() {
    ClockState& s = State();
    std::lock_guard guard(s.lock);
    return s.manual;
}

void AdvanceClock(uint64_t milliseconds) {
    ClockState& s = State();
    std::unique_lock held(s.lock);
    if (!s.manual)
        return;
    s.manual_ticks += milliseconds;
    s.manual_utc_us += static_cast<int64_t>(milliseconds) * 1000;
    WakeWatchers(s, held);
}

ClockWatch::ClockWatch(std::function<void()> wake) {
    ClockState& s = State();
    std::lock_guard guard(s.lock);
    id_ = s.next_watch++;
    s.watches.emplace(id_, std::move(wake));
}

ClockWatch::~ClockWatch() {
    ClockState& s = State();
    // Waits for a round running on another thread, so the wake cannot run once the destructor
    // returns. The caller must not hold a lock that a wake needs. On the waking thread itself the
    // recursive lock lets this pass.
    std::lock_guard waking(s.wake_lock);
    std::lock_guard guard(s.lock);
    s.watches.erase(id_);
}

std::optional<std::chrono::milliseconds> RealWaitUntil(uint64_t deadline_ticks) {
    ClockState& s = State();
    std::lock_guard guard(s.lock);
    uint64_t now = Ticks(s);
    // Tested before the manual case, so a passed deadline ends the wait on either clock. On the
    // real clock, deadline 5000 at tick 4200 gives 800 ms.
    if (now >= deadline_ticks)
        return std::chrono::milliseconds(0);
    if (s.manual)
        return std::nullopt;
    return std::chrono::milliseconds(deadline_ticks - now);
}

}  // namespace w32
