/*
 * Checks the platform clock in its manual mode, where time moves only through AdvanceClock, and in
 * its real mode. Ticks count milliseconds beside a UTC reading in microseconds, RealWaitUntil
 * turns a deadline in ticks into a real wait, and a ClockWatch is called when the manual clock
 * moves. The mode is shared by the whole process, so each test that sets the manual clock goes
 * back to the real one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/win32/kernel/clock.h"

namespace {

class ManualClockTest : public ::testing::Test {
  protected:
    void SetUp() override { w32::UseManualClock(1'700'000'000'000'000); }
    void TearDown() override { w32::UseRealClock(); }
};

TEST_F(ManualClockTest, StandsStillUntilAdvancedThenMovesTicksAndUtcTogether) {
    uint64_t ticks = w32::ClockTicks();
    EXPECT_EQ(w32::ClockUtcMicroseconds(), 1'700'000'000'000'000);
    EXPECT_EQ(w32::ClockTicks(), ticks);
    // 1500 ticks are 1.5 seconds, so UTC grows by 1,500,000 microseconds.
    w32::AdvanceClock(1500);
    EXPECT_EQ(w32::ClockTicks(), ticks + 1500);
    EXPECT_EQ(w32::ClockUtcMicroseconds(), 1'700'000'001'500'000);
}

TEST_F(ManualClockTest, DeadlinesWaitForAWakeUntilTheyPass) {
    uint64_t deadline = w32::ClockTicks() + 1000;
    std::atomic<int> wakes = 0;
    w32::ClockWatch watch([&] { ++wakes; });
    // An empty result means that no real wait would reach the deadline; only a wake can.
    EXPECT_FALSE(w32::RealWaitUntil(deadline).has_value());
    w32::AdvanceClock(999);
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(w32::RealWaitUntil(deadline).has_value());
    w32::AdvanceClock(1);
    EXPECT_EQ(w32::RealWaitUntil(deadline), std::chrono::milliseconds(0));
}

TEST_F(ManualClockTest, AWakeMayEndAnotherWatchWhichIsThenNotCalled) {
    int second_calls = 0;
    std::unique_ptr<w32::ClockWatch> second;
    // Destroys the second watch in the middle of the wake, before its turn has come.
    w32::ClockWatch first([&] { second.reset(); });
    second = std::make_unique<w32::ClockWatch>([&] { ++second_calls; });
    w32::AdvanceClock(10);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(second_calls, 0);
}

TEST(RealClockTest, TicksGoOnFromTheManualClocksReadingAndNeverBack) {
    w32::UseManualClock(0);
    w32::AdvanceClock(60'000);
    uint64_t manual = w32::ClockTicks();
    w32::UseRealClock();
    EXPECT_GE(w32::ClockTicks(), manual);
    EXPECT_FALSE(w32::ClockIsManual());
    auto wait = w32::RealWaitUntil(w32::ClockTicks() + 50'000);
    ASSERT_TRUE(wait.has_value());
    EXPECT_GT(*wait, std::chrono::milliseconds(0));
    w32::AdvanceClock(1000);  // nothing on the real clock
    EXPECT_LT(w32::ClockTicks(), manual + 1000);
}

}  // namespace
