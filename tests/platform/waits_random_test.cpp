// Threads that take and release mutexes and events at random, in waits for one or for all,
// with the invariants checked as they go. The seed comes from $W36X_SEED when set and is
// printed, so a failing run can be repeated.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace {

// Text that is not a number gives seed 0, which still makes a repeatable choice of steps.
uint32_t Seed() {
    const char* chosen = std::getenv("W36X_SEED");
    uint32_t seed = chosen ? uint32_t(std::strtoul(chosen, nullptr, 10)) : std::random_device{}();
    std::printf("seed %u (W36X_SEED)\n", seed);
    return seed;
}

// One instance serves all the workers, so the counters and holders are atomic. The test closes the
// handles itself, as there is no destructor to do it.
struct Shared {
    HANDLE mutexes[2] = {CreateMutexA(nullptr, FALSE, nullptr),
                         CreateMutexA(nullptr, FALSE, nullptr)};
    HANDLE token = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // auto reset
    // The id of the thread inside each mutex, or 0 for nobody.
    std::atomic<DWORD> holder[2] = {0, 0};
    std::atomic<int> sets = 0, takes = 0, violations = 0;
};

struct Worker {
    Shared* shared;
    uint32_t seed;
};

// Call this only right after a wait has granted mutex m. The exchange succeeds only from 0, so
// finding another id there means two threads were let in.
void Hold(Shared& s, int m) {
    DWORD none = 0;
    if (!s.holder[m].compare_exchange_strong(none, GetCurrentThreadId()))
        ++s.violations;  // two owners at once
}

// The holder is cleared while the mutex is still owned. Released first, the next owner could find
// the old id in Hold and count a false violation.
void Free(Shared& s, int m) {
    s.holder[m] = 0;
    if (!ReleaseMutex(s.mutexes[m]))
        ++s.violations;
}

DWORD Work(LPVOID p) {
    auto* w = static_cast<Worker*>(p);
    Shared& s = *w->shared;
    std::mt19937 random(w->seed);
    for (int step = 0; step < 3000; ++step) {
        // 0, 1 or 2 milliseconds: 0 only polls, and the short limits keep a worker from blocking
        // for good.
        DWORD timeout = random() % 3;
        switch (random() % 4) {
            case 0: {
                // WAIT_OBJECT_0 is 0, so the result is itself the index of the mutex obtained.
                DWORD r = WaitForMultipleObjects(2, s.mutexes, FALSE, timeout);
                if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) {
                    Hold(s, int(r));
                    Free(s, int(r));
                } else if (r != WAIT_TIMEOUT) {
                    ++s.violations;
                }
                break;
            }
            case 1: {
                // A wait for all takes both mutexes or neither, so no worker holds one while
                // waiting for the other.
                DWORD r = WaitForMultipleObjects(2, s.mutexes, TRUE, timeout);
                if (r == WAIT_OBJECT_0) {
                    Hold(s, 0);
                    Hold(s, 1);
                    Free(s, 1);
                    Free(s, 0);
                } else if (r != WAIT_TIMEOUT) {
                    ++s.violations;
                }
                break;
            }
            case 2:
                // Counted before the event is set; otherwise a woken worker could count its take
                // first and seem to exceed the sets.
                ++s.sets;
                SetEvent(s.token);
                break;
            case 3:
                if (WaitForSingleObject(s.token, timeout) == WAIT_OBJECT_0)
                    ++s.takes;
                break;
        }
        if (s.takes > s.sets)
            ++s.violations;  // an auto-reset event woke more waiters than it was set
    }
    return 0;
}

TEST(WaitsRandom, MutexesHaveOneOwnerAndAnAutoResetEventWakesNoMoreThanItIsSet) {
    uint32_t seed = Seed();
    RecordProperty("seed", std::to_string(seed));
    Shared shared;
    std::vector<Worker> workers;
    for (uint32_t i = 0; i < 4; ++i)
        workers.push_back({&shared, seed + i});
    // Threads start only once the workers vector is full, because a later push_back could move the
    // elements their pointers refer to.
    std::vector<HANDLE> threads;
    for (Worker& w : workers)
        threads.push_back(CreateThread(nullptr, 0, Work, &w, 0, nullptr));
    // The workers use objects on this stack frame, so all of them must end before the test
    // returns.
    EXPECT_EQ(WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, INFINITE),
              WAIT_OBJECT_0);
    EXPECT_EQ(shared.violations, 0) << "seed " << seed;
    // With a timeout of 0 this succeeds only if no worker left a mutex owned. It also makes this
    // thread the owner of both, hence the releases below.
    EXPECT_EQ(WaitForMultipleObjects(2, shared.mutexes, TRUE, 0), WAIT_OBJECT_0);  // all free
    for (HANDLE h : threads)
        CloseHandle(h);
    for (HANDLE m : shared.mutexes) {
        ReleaseMutex(m);
        CloseHandle(m);
    }
    CloseHandle(shared.token);
}

}  // namespace
