// The host's dispatch lock under contention: every thread's critical sections stay whole.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ndis/dispatch_lock.h"

namespace {

TEST(DispatchLock, ContendedSectionsExcludeEachOther) {
    ndis::DispatchLock lock;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    long counter = 0;  // incremented in two steps: a section run beside another loses counts
    bool inside = false;
    bool overlapped = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                lock.lock();
                if (inside)
                    overlapped = true;
                inside = true;
                const long seen = counter;
                if (i % 64 == 0)
                    std::this_thread::yield();
                counter = seen + 1;
                inside = false;
                lock.unlock();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

}  // namespace
