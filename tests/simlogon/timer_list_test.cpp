/*
 * Drives CTimerList on a manual clock, so due times can be checked to the millisecond without
 * sleeping. Each test starts timers whose callbacks append a name to ran, moves time with
 * AdvanceClock, calls RunDue and compares the names in order. TimeToNext and WaitMilliseconds are
 * checked as the source of a thread's sleep time, and handles as the way to cancel or query one
 * timer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/kernel/clock.h"
#include "simlogon/auth/timer_list.h"

namespace {

constexpr int64_t kSecond = 1'000'000;

class TimerListTest : public ::testing::Test {
  protected:
    // Starting at 10.9 s makes delays cross a second boundary: 1500 ms gives 900,000 + 500,000
    // microseconds, which must carry to reach 12.4 s.
    void SetUp() override { w32::UseManualClock(10 * kSecond + 900'000); }
    void TearDown() override { w32::UseRealClock(); }

    // The lambda copies name because it runs after this call has returned. The check is an EXPECT
    // since a fatal ASSERT cannot be used in a function that returns a value.
    TimerHandle Start(uint32_t delayMs, std::string name) {
        TimerHandle handle;
        EXPECT_EQ(
            timers.Start([this, name](void*) { ran.push_back(name); }, delayMs, nullptr, &handle),
            0);
        return handle;
    }

    CTimerList timers;
    std::vector<std::string> ran;
};

TEST_F(TimerListTest, TimersRunByDueTimeAndThoseDueTogetherInStartOrder) {
    Start(2000, "late");
    Start(1000, "first");
    Start(1000, "second");
    Start(0, "now");
    Start(1000, "third");
    w32::AdvanceClock(1000);
    timers.RunDue();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "first", "second", "third"}));
    // The clock now stands exactly at the due time of "late", 12.9 s, and that already counts as
    // due.
    w32::AdvanceClock(1000);
    timers.RunDue();
    EXPECT_EQ(ran.back(), "late");
    EXPECT_FALSE(timers.TimeToNext().has_value());
}

TEST_F(TimerListTest, ATimerOf1500MsFrom10_9SecondsFallsDueAt12_4AndNotAWakeEarlier) {
    TimerHandle handle = Start(1500, "due");
    w32::AdvanceClock(1200);  // 12.1 s: the thread wakes for a datagram
    timers.RunDue();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(timers.IsPending(handle));
    ASSERT_TRUE(timers.TimeToNext().has_value());
    EXPECT_EQ(timers.TimeToNext()->seconds, 0);
    EXPECT_EQ(timers.TimeToNext()->microseconds, 300'000u);
    // 12.399 s: comparing whole seconds alone would run the timer here.
    w32::AdvanceClock(299);
    timers.RunDue();
    EXPECT_TRUE(ran.empty());
    w32::AdvanceClock(1);  // 12.4 s
    timers.RunDue();
    EXPECT_EQ(ran, std::vector<std::string>{"due"});
    EXPECT_FALSE(timers.IsPending(handle));
}

TEST_F(TimerListTest, TheWaitForATimerHoursAwayIsExact) {
    EXPECT_EQ(WaitMilliseconds(timers.TimeToNext()), INFINITE);
    Start(14'400'000, "expiry");
    ASSERT_TRUE(timers.TimeToNext().has_value());
    EXPECT_EQ(timers.TimeToNext()->seconds, 14400);
    EXPECT_EQ(timers.TimeToNext()->microseconds, 0u);
    EXPECT_EQ(WaitMilliseconds(timers.TimeToNext()), 14'400'000u);
    // One millisecond overdue and not yet run: the wait must be 0, as a negative remainder turned
    // unsigned would be a huge sleep.
    w32::AdvanceClock(14'400'001);
    EXPECT_EQ(WaitMilliseconds(timers.TimeToNext()), 0u);
}

TEST_F(TimerListTest, StaleAndZeroHandlesMatchNothing) {
    TimerHandle ranHandle = Start(0, "ran");
    timers.RunDue();
    TimerHandle cancelled = Start(10, "cancelled");
    timers.Cancel(cancelled);
    // Started after the others ended, in the same second: it may reuse their memory.
    TimerHandle later = Start(10, "later");
    // Matching by address or due time alone could cancel later here.
    timers.Cancel(cancelled);
    timers.Cancel(ranHandle);
    timers.Cancel(TimerHandle{});
    EXPECT_FALSE(timers.IsPending(cancelled));
    EXPECT_FALSE(timers.IsPending(ranHandle));
    EXPECT_FALSE(timers.IsPending(TimerHandle{}));
    EXPECT_TRUE(timers.IsPending(later));
    w32::AdvanceClock(10);
    timers.RunDue();
    EXPECT_EQ(ran, (std::vector<std::string>{"ran", "later"}));
}

// The outer callback changes the list while RunDue is working through it. It captures doomed by
// reference because that handle is filled only after the outer timer is started.
TEST_F(TimerListTest, CallbacksStartCancelAndRunTimersThemselves) {
    TimerHandle doomed;
    int argumentSeen = 0;
    int argument = 7;
    timers.Start(
        [&](void* given) {
            argumentSeen = *static_cast<int*>(given);
            ran.push_back("outer");
            timers.Cancel(doomed);
            Start(0, "at once");
            timers.Start([&](void*) { ran.push_back("nested"); }, 0, nullptr, nullptr);
            timers.RunDue();
        },
        0, &argument, nullptr);
    doomed = Start(0, "doomed");
    Start(5, "afterwards");
    timers.RunDue();
    EXPECT_EQ(argumentSeen, 7);
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "at once", "nested"}));
    // "afterwards" is still 5 ms away, so the nested run must leave it pending.
    EXPECT_TRUE(timers.TimeToNext().has_value());
}

TEST_F(TimerListTest, CancelAllRunsNothing) {
    TimerHandle a = Start(0, "a");
    Start(100, "b");
    timers.CancelAll();
    EXPECT_FALSE(timers.IsPending(a));
    // Both timers would be due by now had they survived.
    w32::AdvanceClock(1000);
    timers.RunDue();
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(timers.TimeToNext().has_value());
}

}  // namespace
