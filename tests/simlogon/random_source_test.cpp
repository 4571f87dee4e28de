/*
 * Checks where RandomFill gets its bytes and what it does when a step fails. It first asks the
 * crypto provider for a context; if it gets none, it draws from rand, and if it gets one but the
 * draw fails, it returns -1 without falling back. One fixture puts in a provider that records its
 * calls, another leaves only the seeded generator. Library mappings, the crypto fault, the clock
 * and the state of rand outlast a test, so the order of setting and restoring them matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/crypt/wincrypt.h"
#include "platform/win32/kernel/clock.h"
#include "platform/win32/kernel/library_names.h"
#include "simlogon/auth/random_source.h"
#include "tests/simlogon/hex.h"

// failingAcquires is how many acquisitions are refused before one succeeds: 1 fails only the first
// try, 2 fails both tries of a fill.
extern "C" void TestProviderBehave(int failingAcquires, bool failingGenerate);
extern "C" const std::vector<std::string>* TestProviderCalls();

namespace {

using Calls = std::vector<std::string>;

class StrongSourceTest : public ::testing::Test {
  protected:
    void SetUp() override { w32::SetLibraryMapping("advapi32.dll", TEST_CRYPT_PROVIDER); }
    void TearDown() override { w32::ResetLibraryMappings(); }
};

TEST_F(StrongSourceTest, AFillAcquiresTheKeyContainerDrawsAndReleases) {
    TestProviderBehave(0, false);
    Bytes buffer(5, 0);
    EXPECT_EQ(RandomFill(buffer.data(), 5), 0);
    EXPECT_EQ(HexOf(buffer), "a0a1a2a3a4");
    EXPECT_EQ(*TestProviderCalls(),
              (Calls{"acquire OrvekW36x (default) 1 0", "generate 1 5", "release 1 0"}));
}

// The two acquire calls differ only in their last number, 0 and then 8; the draw and the release
// follow once, for the context finally got.
TEST_F(StrongSourceTest, AMissingContainerIsMadeOnTheSecondTry) {
    TestProviderBehave(1, false);
    Bytes buffer(2, 0);
    EXPECT_EQ(RandomFill(buffer.data(), 2), 0);
    EXPECT_EQ(HexOf(buffer), "a0a1");
    EXPECT_EQ(*TestProviderCalls(),
              (Calls{"acquire OrvekW36x (default) 1 0", "acquire OrvekW36x (default) 1 8",
                     "generate 1 2", "release 1 0"}));
}

TEST_F(StrongSourceTest, AFailedDrawLeavesTheBufferAsItWas) {
    TestProviderBehave(0, true);
    // The pattern 0x11 makes any partly written byte visible. The context is released even though
    // the draw failed.
    Bytes buffer(4, 0x11);
    EXPECT_EQ(RandomFill(buffer.data(), 4), -1);
    EXPECT_EQ(HexOf(buffer), "11111111");
    EXPECT_EQ(TestProviderCalls()->back(), "release 1 0");
}

TEST_F(StrongSourceTest, WithoutAContextTheSeededGeneratorServes) {
    TestProviderBehave(2, false);
    // The first seeded source of a process seeds rand itself. Making one here keeps that from
    // happening inside RandomFill, where it would undo the srand(41) below.
    CSeededRandomSource seeded;  // seeded now if it never was
    std::srand(41);
    Bytes buffer(4, 0);
    EXPECT_EQ(RandomFill(buffer.data(), 4), 0);
    std::srand(41);
    const int first = std::rand(), second = std::rand();
    // Each rand value gives two bytes, the low one first, so four bytes use up two values.
    EXPECT_EQ(buffer, (Bytes{static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
                             static_cast<uint8_t>(second), static_cast<uint8_t>(second >> 8)}));
    EXPECT_EQ(TestProviderCalls()->size(), 2u);  // the two refused acquisitions
}

TEST(LayerProvider, FillsComeFromTheProviderAndItsFaultsFallBackOrFail) {
    Bytes first(16, 0), second(16, 0);
    ASSERT_EQ(RandomFill(first.data(), 16), 0);
    ASSERT_EQ(RandomFill(second.data(), 16), 0);
    EXPECT_NE(first, second);
    EXPECT_NE(first, Bytes(16, 0));

    w32::SetCryptFault(w32::CryptFault::GenerateFails);
    Bytes kept(8, 0x5A);
    // Here a context was got and only the draw fails, so the result is -1 and the 0x5A bytes stay;
    // the acquire fault further down leads to the seeded generator instead.
    EXPECT_EQ(RandomFill(kept.data(), 8), -1);
    EXPECT_EQ(kept, Bytes(8, 0x5A));

    w32::SetCryptFault(w32::CryptFault::AcquireFails);
    CSeededRandomSource seeded;
    std::srand(99);
    Bytes fallback(2, 0);
    EXPECT_EQ(RandomFill(fallback.data(), 2), 0);
    std::srand(99);
    const int value = std::rand();
    EXPECT_EQ(fallback, (Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}));
    w32::SetCryptFault(w32::CryptFault::None);
}

class SeededSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        w32::SetLibraryMapping("advapi32.dll", "");
        // A clock that stands still makes the seed repeatable until a test moves it.
        w32::UseManualClock(1'000'000'000'000'000);
    }
    void TearDown() override {
        w32::UseRealClock();
        w32::ResetLibraryMappings();
    }
};

TEST_F(SeededSourceTest, FillsOfOneProcessContinueOneSequenceAndAnOddLengthTakesOneByte) {
    Bytes first(1, 0);
    ASSERT_EQ(RandomFill(first.data(), 1), 0);  // the process's first seeded source seeds
    std::srand(7);
    Bytes a(3, 0), b(4, 0);
    ASSERT_EQ(RandomFill(a.data(), 3), 0);
    ASSERT_EQ(RandomFill(b.data(), 4), 0);
    std::srand(7);
    Bytes expected;
    // Three bytes and then four take four values: the first gives 2 bytes, the second 1, the last
    // two 2 each, 7 in all. The unused high byte is dropped, not kept for the next fill.
    for (int i = 0; i < 4; ++i) {
        const int value = std::rand();
        expected.push_back(static_cast<uint8_t>(value));
        if (i != 1)  // the odd fill took only the low byte of its second value
            expected.push_back(static_cast<uint8_t>(value >> 8));
    }
    EXPECT_EQ(HexOf(a) + HexOf(b), HexOf(expected));
}

TEST_F(SeededSourceTest, TheSeedFollowsTheTime) {
    const uint32_t now = SeededRandomSeed();
    EXPECT_EQ(SeededRandomSeed(), now);
    // One step of the clock is enough to change the seed; without it the two calls above agree.
    w32::AdvanceClock(1);
    EXPECT_NE(SeededRandomSeed(), now);
}

}  // namespace
