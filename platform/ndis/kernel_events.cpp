// Events and waits on them.
#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/ndis/kernel_objects.h"

namespace {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;  // 100 ns

// System time counts from 1601-01-01, the system clock from 1970-01-01.
constexpr int64_t kSystemTimeAt1970 = 116444736000000000;
// Longer waits are cut to this, which keeps every deadline representable.
constexpr Ticks kLongestWait =
    std::chrono::duration_cast<Ticks>(std::chrono::hours(24 * 365 * 100));

// Turns a kernel timeout into a remaining wait in 100 ns ticks: -10,000,000 becomes one second,
// and 0 stays 0, which makes the wait a single check.
Ticks waitTime(int64_t timeout) {
    int64_t ticks;
    if (timeout > 0) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // A deadline already past gives a negative count here, which the clamp below raises to
        // zero.
        ticks = timeout - (std::chrono::duration_cast<Ticks>(now).count() + kSystemTimeAt1970);
    } else {
        // The smallest int64_t has no positive counterpart, so negating it would overflow; the
        // largest value stands in and is then cut to kLongestWait.
        ticks = timeout == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max()
                                                               : -timeout;
    }
    return std::clamp(Ticks(ticks), Ticks(0), kLongestWait);
}

}  // namespace

using ndis::KernelObjects;

extern "C" {

void KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State) {
    auto& k = KernelObjects::instance();
    std::lock_guard lock(k.lock);
    Event->Type = Type;
    Event->SignalState = State ? 1 : 0;
}

// Object is taken to be a KEVENT without a check; wait reason, mode and alertable flag are
// ignored.
NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN,
                               PLARGE_INTEGER Timeout) {
    KEVENT& event = *static_cast<PKEVENT>(Object);
    auto& k = KernelObjects::instance();
    std::unique_lock lock(k.lock);
    auto signalled = [&event] { return event.SignalState != 0; };
    // Null waits without limit, unlike a pointer to zero. Both waits test the event before
    // sleeping, so one already signalled succeeds even with a zero timeout.
    if (!Timeout)
        k.changed.wait(lock, signalled);
    else if (!k.changed.wait_for(lock, waitTime(Timeout->QuadPart), signalled))
        return STATUS_TIMEOUT;
    // Still under the lock, so of several woken threads the first to get here consumes the signal
    // and the others find 0 and keep waiting.
    if (event.Type == SynchronizationEvent)
        event.SignalState = 0;
    return STATUS_SUCCESS;
}

}  // extern "C"
