#include "platform/ndis/dispatch_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ndis {

static_assert(sizeof(std::atomic<int>) == sizeof(int));

// Marks the lock contended, so that its holder wakes a sleeper when it lets go, and sleeps
// until it can take it so marked.
void DispatchLock::lockContended() {
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree)
        syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAIT_PRIVATE, kContended, nullptr,
                nullptr, 0);
}

void DispatchLock::wakeOne() {
    syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace ndis
