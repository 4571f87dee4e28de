// The lock of the host's dispatch: a mutex whose free case is one atomic operation inline each
// way; a thread that finds it taken sleeps on a futex until the holder lets go.
#pragma once

#include <atomic>

#include "platform/ndis/ndis.h"

namespace ndis {

class NDISAPI DispatchLock {
  public:
    void lock() {
        int expected = kFree;
        if (!state_.compare_exchange_strong(expected, kTaken, std::memory_order_acquire))
            [[unlikely]]
            lockContended();
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kContended) [[unlikely]]
            wakeOne();
    }

  private:
    enum : int { kFree = 0, kTaken = 1, kContended = 2 };
    void lockContended();
    void wakeOne();

    std::atomic<int> state_{kFree};
};

}  // namespace ndis
