/*
 * Drives Win32-style kernel objects through their C API: handles, threads, events, mutexes, waits,
 * critical sections and interlocked operations. Real threads play the contending parties, and the
 * tests order them with events, joins and the mutex's waiter count instead of guessed delays.
 * Results written by a helper thread are read after it has been joined, waited for or seen to
 * report. Tests of long timeouts run on a clock that is stepped by hand, and the fixture puts the
 * real clock back afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/win32/kernel/clock.h"
#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/kernel/sync_objects.h"
#include "platform/win32/windows.h"
#include "tests/platform/slow_to_go.h"

namespace {

// The second argument chooses auto reset, so a successful wait consumes the set and the next wait
// finds the event unset.
HANDLE AutoEvent(bool set = false) {
    return CreateEventA(nullptr, FALSE, set, nullptr);
}
// With manual reset a wait leaves the event set, and it stays so until ResetEvent.
HANDLE ManualEvent(bool set = false) {
    return CreateEventA(nullptr, TRUE, set, nullptr);
}

// Steps the manual clock until done holds, and says how far it moved.
uint64_t AdvanceUntil(const std::atomic<bool>& done, uint64_t step) {
    // The total is a lower bound check for callers, not an exact measure. Steps may pass before
    // the other thread has begun its wait or after it has ended, so tests compare with "at least"
    // the timeout.
    uint64_t moved = 0;
    while (!done) {
        w32::AdvanceClock(step);
        moved += step;
        // Gives the waiting thread a chance to run and set done between steps.
        std::this_thread::yield();
    }
    return moved;
}

// Restoring the real clock matters to tests outside this fixture: ShortTimeoutsPass waits with
// nobody to step a manual clock, so its timeout would not pass.
class ManualClock : public ::testing::Test {
  protected:
    void SetUp() override { w32::UseManualClock(1'700'000'000'000'000); }
    void TearDown() override { w32::UseRealClock(); }
};

TEST(Handles, ClosedWrongTypeAndNeverIssuedNumbersAreInvalid) {
    // Closed before the mutex and the event are created. If the table reused numbers, one of those
    // would take this number and the "closed" case below would reach a live object.
    HANDLE closed = AutoEvent();
    ASSERT_TRUE(CloseHandle(closed));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE event = AutoEvent();
    // Two slots are needed because the wrong type depends on the call: SetEvent gets the mutex in
    // that case, while ReleaseMutex gets the event. The other cases put the same bad value in
    // both.
    const struct {
        const char* what;
        HANDLE event_slot;  // passed where an event is expected
        HANDLE mutex_slot;  // passed where a mutex is expected
    } cases[] = {
        {"closed", closed, closed},
        {"wrong type", mutex, event},
        {"never issued", reinterpret_cast<HANDLE>(uintptr_t(0x7FFF0000)),
         reinterpret_cast<HANDLE>(uintptr_t(0x7FFF0000))},
        {"null", nullptr, nullptr},
        {"invalid value", INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the error first, so that a code left by an earlier failure cannot satisfy the
        // check that follows.
        SetLastError(0);
        EXPECT_FALSE(SetEvent(c.event_slot));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(ResetEvent(c.event_slot));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(ReleaseMutex(c.mutex_slot));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        DWORD code = 0;
        EXPECT_FALSE(GetExitCodeThread(c.event_slot, &code));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    // The wrong type case has no place here, since mutexes and events can both be waited for and
    // closed. A module handle joins the list instead: it is a valid HANDLE value but names no
    // kernel object.
    for (HANDLE bad : {closed, reinterpret_cast<HANDLE>(uintptr_t(0x7FFF0000)),
                       reinterpret_cast<HANDLE>(GetModuleHandleA(nullptr))}) {
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    // One bad handle fails the whole wait. The event before it is valid but unset, so a wait that
    // skipped the bad entry would give WAIT_TIMEOUT instead.
    HANDLE both[] = {event, closed};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Both closes succeed, which shows that the refused calls above left the live handles intact.
    EXPECT_TRUE(CloseHandle(mutex));
    EXPECT_TRUE(CloseHandle(event));
}

TEST(Handles, NumbersAreNeverIssuedTwice) {
    std::set<HANDLE> seen;
    // Closing before the next create offers the number for reuse every round, and a repeat would
    // make insert report false.
    for (int i = 0; i < 100; ++i) {
        HANDLE event = AutoEvent();
        EXPECT_TRUE(seen.insert(event).second);
        CloseHandle(event);
    }
}

TEST(Threads, ReportTheirIdRunAndEndWithTheirExitCode) {
    // Lives on the test's stack and is reached by the thread through a pointer, so the test has to
    // wait for the thread before it returns.
    struct Start {
        HANDLE go;
        DWORD seen_id;
    } start{ManualEvent(), 0};
    DWORD id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* s = static_cast<Start*>(p);
            s->seen_id = GetCurrentThreadId();
            WaitForSingleObject(s->go, INFINITE);
            return 42;
        },
        &start, 0, &id);
    ASSERT_NE(thread, nullptr);
    DWORD code = 0;
    // The thread cannot pass its wait until go is set, so these checks see it running whether or
    // not it has been scheduled yet.
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    SetEvent(start.go);
    // Also orders the memory: seen_id is a plain field, read after the thread that wrote it has
    // ended.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(start.seen_id, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(CloseHandle(start.go));
}

TEST(Threads, AThreadIsSignalledOnlyOnceItsOwnStateIsGone) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID m) -> DWORD {
            WaitForSingleObject(static_cast<HANDLE>(m), 0);  // held as the thread ends
            slow_to_go.used = true;
            return 7;
        },
        mutex, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The thread handle must not be signalled before the thread's mutexes are given up. If it
    // were, the zero timeout wait on the mutex below could still find it owned and give
    // WAIT_TIMEOUT instead of WAIT_ABANDONED_0.
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
    // An abandoned result still grants ownership, so the mutex has to be released like any other.
    ReleaseMutex(mutex);
    CloseHandle(thread);
    CloseHandle(mutex);
}

TEST(Threads, UnservedFlagsAndAMissingRoutineAreRefused) {
    // Captures nothing, so it converts to the plain function pointer that CreateThread takes. It
    // is a valid routine, which leaves the flag as the reason for the second refusal.
    auto routine = [](LPVOID) -> DWORD { return 0; };
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateThread(nullptr, 0, routine, nullptr, 4 /* CREATE_SUSPENDED */, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// Shared by the three waiters of one round. The report event is auto reset, so the test consumes
// one report at a time.
struct Waiters {
    HANDLE event;
    std::atomic<int> woken = 0;
    HANDLE report = AutoEvent();
};

DWORD WaitAndReport(LPVOID p) {
    auto* w = static_cast<Waiters*>(p);
    DWORD result = WaitForSingleObject(w->event, INFINITE);
    // Counted before reporting: a test woken by the report then reads a count that already
    // includes this waiter.
    ++w->woken;
    SetEvent(w->report);
    // The wait result becomes the thread's exit code, which is how the test learns it after the
    // thread is gone.
    return result;
}

TEST(Events, AnAutoResetEventWakesOneWaiterPerSetAndAManualOneWakesAll) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "auto");
        Waiters w{manual ? ManualEvent() : AutoEvent()};
        std::vector<HANDLE> threads;
        for (int i = 0; i < 3; ++i)
            threads.push_back(CreateThread(nullptr, 0, WaitAndReport, &w, 0, nullptr));
        // The waiters may not have reached their waits yet. That does no harm, since a set event
        // keeps its state until a wait takes it or it is reset.
        SetEvent(w.event);
        if (manual) {
            EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
            // Still set after releasing three waiters, as none of their waits consumed it.
            EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_OBJECT_0);
        } else {
            // The set above lets one waiter through, giving woken 1. Each round then sets the
            // event again for the next waiter, so the count reads 1, 2, 3. The set in the third
            // round finds nobody left and simply stays until the handle is closed.
            for (int i = 1; i <= 3; ++i) {
                WaitForSingleObject(w.report, INFINITE);
                EXPECT_EQ(w.woken, i);
                // The waiter took the set: none is left for the others until the next one.
                EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_TIMEOUT);
                SetEvent(w.event);
            }
            EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
        }
        EXPECT_EQ(w.woken, 3);
        for (HANDLE t : threads) {
            // Starts at 1 because WAIT_OBJECT_0 is 0: a failed GetExitCodeThread that wrote
            // nothing would otherwise look like success.
            DWORD code = 1;
            GetExitCodeThread(t, &code);
            EXPECT_EQ(code, WAIT_OBJECT_0);
            CloseHandle(t);
        }
        CloseHandle(w.event);
        CloseHandle(w.report);
    }
}

TEST(Events, InitialStateAndResetAreKept) {
    HANDLE set = ManualEvent(true);
    HANDLE auto_set = AutoEvent(true);
    // Two waits in a row tell the kinds apart: the manual event passes both, the auto reset one
    // passes the first and times out on the second.
    EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(auto_set, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(auto_set, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ResetEvent(set));
    EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_TIMEOUT);
    // A named event is refused outright instead of being created without its name.
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "named"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(set);
    CloseHandle(auto_set);
}

TEST(Waits, AnyGivesTheFirstSignalledAndAllTakesNothingUntilAllAre) {
    HANDLE manual = ManualEvent(true);
    HANDLE automatic = AutoEvent();
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    // The unset event comes first, so the first wait reports index 1. Once both are set the lower
    // index wins, giving 0, and that wait also consumes the automatic event.
    HANDLE any[] = {automatic, manual};
    EXPECT_EQ(WaitForMultipleObjects(2, any, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(automatic);
    EXPECT_EQ(WaitForMultipleObjects(2, any, FALSE, 0), WAIT_OBJECT_0);

    HANDLE all[] = {manual, mutex, automatic};
    // Here the manual event is set and the mutex is free, but the automatic event was consumed
    // above, so the wait as a whole must time out and take nothing.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
    DWORD other = 0;
    // Needs another thread. Mutexes are recursive, so this thread would get the mutex even if the
    // failed wait had wrongly taken it.
    std::thread([&] {
        other = WaitForSingleObject(mutex, 0);
        ReleaseMutex(mutex);
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);  // the failed wait for all did not take the mutex
    SetEvent(automatic);
    // Success takes everything together: the automatic event is unset again and the mutex is now
    // owned here, while the manual event keeps its state.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    for (HANDLE h : {manual, automatic, mutex})
        CloseHandle(h);
}

TEST(Waits, CountsOutOfRangeAndRepeatsInAWaitForAllAreRefused) {
    HANDLE event = ManualEvent(true);
    // Windows waits for at most 64 objects, so 65 is the first count above the range. The event is
    // set, so a refusal here comes from the arguments and not from the object's state.
    std::vector<HANDLE> many(65, event);
    HANDLE twice[] = {event, event};
    EXPECT_EQ(WaitForMultipleObjects(0, many.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(65, many.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The same pair is accepted in a wait for any, where the first of the equal entries answers
    // with index 0.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST(Mutexes, AreOwnedRecursivelyAndReleasedOnlyByTheirOwner) {
    // Created owned, which counts as the first acquisition. The wait below makes two, so two
    // releases succeed and a third is refused.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner takes it again
    DWORD other_wait = 0;
    // Starts as the opposite of the expected result, so a release that was never tried would fail
    // the check.
    BOOL other_release = TRUE;
    DWORD other_error = 0;
    std::thread([&] {
        other_wait = WaitForSingleObject(mutex, 0);
        other_release = ReleaseMutex(mutex);
        // Read inside the thread, because the last error is kept per thread.
        other_error = GetLastError();
    }).join();
    EXPECT_EQ(other_wait, WAIT_TIMEOUT);
    EXPECT_FALSE(other_release);
    EXPECT_EQ(other_error, DWORD(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    // A fresh thread proves that the mutex became free after the second release and that the
    // refused third one did no damage.
    std::thread([&] {
        other_wait = WaitForSingleObject(mutex, 0);
        other_release = ReleaseMutex(mutex);
    }).join();
    EXPECT_EQ(other_wait, WAIT_OBJECT_0);
    EXPECT_TRUE(other_release);
    CloseHandle(mutex);
}

TEST(Mutexes, AMutexWhoseOwnerEndedIsTakenAbandoned) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE other = ManualEvent(true);
    // The thread ends while owning the mutex. It is a plain std::thread, so abandonment has to be
    // noticed for threads that CreateThread did not start.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
    HANDLE both[] = {other, mutex};
    // A wait for all carries no index: the result is WAIT_ABANDONED_0 although the abandoned mutex
    // stands at position 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_ABANDONED_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owned now, no longer abandoned
    // One release for the abandoned take and one for the recursive take after it.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    // The abandoned mark is reported once. A later owner gets an ordinary result.
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(mutex));
    }).join();
    // The set event at index 0 answers this wait, so the mutex is not taken by it. The single
    // release below therefore matches the single wait on the mutex.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    CloseHandle(other);
}

namespace {

// Returns once count threads stand in the mutex's waiter queue.
void AwaitWaiters(HANDLE mutex, size_t count) {
    // A started thread has not necessarily begun its wait. The queue length is the proof that it
    // has, and tests rely on that before they let the mutex go.
    while (w32::MutexWaiters(mutex) < count)
        std::this_thread::yield();
}

// The cases cover both ways of leaving a mutex, combined with both ways of waiting for it.
struct HandOffCase {
    const char* name;
    bool holder_ends;  // the holder ends its thread holding the mutex instead of releasing it
    bool wait_any;     // the waiter waits for an unsignalled event or the mutex
};

constexpr HandOffCase kHandOffCases[] = {
    {"released", false, false},
    {"released to a wait for any", false, true},
    {"abandoned", true, false},
    {"abandoned to a wait for any", true, true},
};

}  // namespace

TEST(Mutexes, AMutexLeftWhileAThreadWaitsGoesToThatThreadBeforeAnyLaterComer) {
    for (const HandOffCase& c : kHandOffCases) {
        SCOPED_TRACE(c.name);
        HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
        HANDLE event = AutoEvent();
        HANDLE objects[] = {event, mutex};
        // The mutex is second in objects, so a wait for any adds 1 to its result. An abandoned
        // mutex then gives WAIT_ABANDONED_0 + 1, and a plain wait adds nothing.
        const DWORD index = c.wait_any ? 1 : 0;
        HANDLE held = ManualEvent();
        HANDLE go = ManualEvent();
        HANDLE checked = ManualEvent();
        // Preset to the expected value, since a holder that ends without releasing never tries
        // again and leaves it untouched.
        DWORD holder_again = WAIT_TIMEOUT;
        std::thread holder([&] {
            EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
            SetEvent(held);
            WaitForSingleObject(go, INFINITE);
            if (c.holder_ends)
                return;
            EXPECT_TRUE(ReleaseMutex(mutex));
            // Tries again at once, before the waiter is likely to have run. Release must already
            // have passed ownership on, or the holder would win its own mutex back here.
            holder_again = WaitForSingleObject(mutex, 0);
        });
        WaitForSingleObject(held, INFINITE);
        DWORD waited = WAIT_FAILED;
        std::thread waiter([&] {
            waited = c.wait_any ? WaitForMultipleObjects(2, objects, FALSE, INFINITE)
                                : WaitForSingleObject(mutex, INFINITE);
            // Keeps the mutex until the main thread has probed it. Without this pause the waiter
            // could release early and the probe would succeed.
            WaitForSingleObject(checked, INFINITE);
            EXPECT_TRUE(ReleaseMutex(mutex));
        });
        // The waiter has to be queued before the holder goes on. Otherwise the release would find
        // nobody to hand the mutex to and the holder's second attempt would succeed.
        AwaitWaiters(mutex, 1);
        SetEvent(go);
        holder.join();
        EXPECT_EQ(holder_again, WAIT_TIMEOUT);
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);  // the waiter's, taken or not yet
        SetEvent(checked);
        waiter.join();
        EXPECT_EQ(waited, (c.holder_ends ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + index);
        // After the waiter's release the mutex is free, and an earlier abandonment is no longer
        // reported.
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(mutex));
        for (HANDLE h : {mutex, event, held, go, checked})
            CloseHandle(h);
    }
}

TEST(Mutexes, WaitersTakeAMutexInTheOrderTheyCame) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    // Separate from the mutex under test, so that the vector stays sound even if that mutex let
    // two threads in together.
    std::mutex order_lock;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
            {
                std::lock_guard guard(order_lock);
                order.push_back(i);
            }
            EXPECT_TRUE(ReleaseMutex(mutex));
        });
        // Starts the next thread only after this one is queued, which fixes the arrival order as
        // 0, 1, 2, 3.
        AwaitWaiters(mutex, size_t(i) + 1);
    }
    // Starts a chain: the first waiter gets the mutex, and each waiter's own release passes it to
    // the next.
    EXPECT_TRUE(ReleaseMutex(mutex));
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(w32::MutexWaiters(mutex), 0u);
    CloseHandle(mutex);
}

TEST(Mutexes, EachWaiterWakesOnceWhenTheMutexIsHandedToIt) {
    constexpr int kWaiters = 6;
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    HANDLE unsignalled = ManualEvent();
    // Sized before the threads start, so each one writes its own element and nothing is
    // reallocated under them.
    std::vector<uint64_t> wakeups(kWaiters);
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i] {
            HANDLE objects[] = {unsignalled, mutex};
            // Sampled before and after on the waiting thread, so the difference covers just this
            // wait.
            const uint64_t before = w32::WaitWakeups();
            // Every other waiter waits for any of two objects; both queue alike.
            DWORD result = i % 2 ? WaitForMultipleObjects(2, objects, FALSE, INFINITE)
                                 : WaitForSingleObject(mutex, INFINITE);
            wakeups[size_t(i)] = w32::WaitWakeups() - before;
            EXPECT_EQ(result, i % 2 ? WAIT_OBJECT_0 + 1 : WAIT_OBJECT_0);
            EXPECT_TRUE(ReleaseMutex(mutex));
        });
        AwaitWaiters(mutex, size_t(i) + 1);
    }
    EXPECT_TRUE(ReleaseMutex(mutex));
    for (std::thread& waiter : waiters)
        waiter.join();
    // Exactly one wakeup each. If a release woke the whole queue to compete, later waiters would
    // wake, fail and sleep again, and the last of the six could count up to 6.
    EXPECT_EQ(wakeups, std::vector<uint64_t>(kWaiters, 1));
    CloseHandle(mutex);
    CloseHandle(unsignalled);
}

TEST(Mutexes, AWaiterThatTimesOutLeavesTheQueue) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    DWORD other = 0;
    // The mutex stays owned by the main thread throughout, so the 20 ms run out.
    std::thread([&] { other = WaitForSingleObject(mutex, 20); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_EQ(w32::MutexWaiters(mutex), 0u);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // An entry left behind by the timed-out thread would be handed the mutex on release, and this
    // zero timeout wait would then fail.
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // nobody stands ahead
        EXPECT_TRUE(ReleaseMutex(mutex));
    }).join();
    CloseHandle(mutex);
}

TEST_F(ManualClock, AWaitTimesOutWhenTheClockHasMovedItsTimeout) {
    HANDLE event = AutoEvent();
    std::atomic<bool> done = false;
    DWORD result = 0;
    std::thread waiter([&] {
        result = WaitForSingleObject(event, 5000);
        done = true;
    });
    // Steps of 100 need at least 50 rounds to reach 5000. A timeout that ended early would leave
    // the total below that.
    EXPECT_GE(AdvanceUntil(done, 100), 5000u);
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);

    // A set event ends the wait however long its timeout.
    done = false;
    // The clock is not stepped in this part, so nothing but the event can end the wait. Setting it
    // before the thread starts waiting works too, because it stays set.
    std::thread setter([&] {
        result = WaitForSingleObject(event, 3'600'000);
        done = true;
    });
    SetEvent(event);
    setter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // at once, without the clock
    CloseHandle(event);
}

TEST_F(ManualClock, SleepLastsUntilTheClockHasMoved) {
    std::atomic<bool> done = false;
    std::thread sleeper([&] {
        Sleep(1000);
        done = true;
    });
    // At least 20 steps of 50 must pass before a sleep of 1000 ends.
    EXPECT_GE(AdvanceUntil(done, 50), 1000u);
    sleeper.join();
    // Must return although nobody is stepping the clock any more.
    Sleep(0);
}

TEST(RealClock, ShortTimeoutsPass) {
    HANDLE event = AutoEvent();
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    DWORD before = GetTickCount();
    Sleep(20);
    // Unsigned subtraction gives the right difference even if the tick count wraps between the two
    // readings.
    EXPECT_GE(GetTickCount() - before, 20u);
    CloseHandle(event);
}

TEST(CriticalSections, AreRecursiveAndHeldAgainstOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // The second entry by the same thread succeeds and needs its own leave, hence the two calls
    // below.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    BOOL other = TRUE;
    // Has to run on another thread, as the owner's own attempt would succeed.
    std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(other);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread([&] {
        other = TryEnterCriticalSection(&section);
        if (other)
            LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(other);
    DeleteCriticalSection(&section);
}

TEST(CriticalSectionsDeathTest, LeavingASectionNotHeldStopsTheProgram) {
    // The threadsafe style runs the test binary afresh for the dying statement instead of
    // continuing in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EXPECT_DEATH(LeaveCriticalSection(&section), "does not hold the section");
    // The leave happened in the child process, so the parent's section is untouched and can be
    // deleted normally.
    DeleteCriticalSection(&section);
}

TEST(Interlocked, OperationsGiveWindowsResultsAndCountAcrossThreads) {
    LONG value = 5;
    // Increment and decrement return the new value, while the exchanges return the old one:
    // exchanging 5 for 9 gives 5, and adding 3 then gives 9 and leaves 12.
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
    // The comparand is the last argument. Comparing with 7 fails against 12 and changes nothing,
    // comparing with 12 stores 1, and both calls return the 12 they found.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
    EXPECT_EQ(value, 1);

    LONG count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(&count);
        });
    for (auto& t : threads)
        t.join();
    // Four threads of 10000 increments each. A lost update would leave the count short.
    EXPECT_EQ(count, 40000);
}

}  // namespace
