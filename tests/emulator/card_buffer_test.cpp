/*
 * Checks what the card does with a management command it refuses because its buffers are busy, and
 * how the host gets that command carried out later. A plan set on the card decides the refusal.
 * The buffers then free themselves after some status reads or when the test frees them, which
 * raises the buffer-free event, and a retry command takes up the refused one. Other cases cover
 * refusals that cannot be retried, and the acknowledge and abort commands that make the card
 * forget one. Status reads advance the card's state, so the number and order of reads matter
 * throughout.
 */
#include <gtest/gtest.h>

#include "emulator/card/card.h"
#include "tests/emulator/card_host.h"

namespace emulator {
namespace {

using test::command;
using test::header;
using test::sendData;

constexpr uint16_t kDone = kEvDone;
constexpr uint16_t kFailed = kEvDone | kEvError;
constexpr uint16_t kNothingWaiting = static_cast<uint16_t>(CardError::NothingWaiting);

// Status reads until bits show, at most limit; 0 when they never do.
uint32_t readsUntil(Card& card, uint16_t bits, uint32_t limit = 20) {
    for (uint32_t read = 1; read <= limit; ++read) {
        if (card.readPort(kRegStatus) & bits)
            return read;
    }
    return 0;
}

class BufferWait : public test::RunningCardTest {
  protected:
    // Eight bytes: the tag 0x77 as a little-endian dword, the word 3, then 1 and 2. The response
    // is later recognised by that tag.
    const std::vector<uint8_t> bytes = header(0x77, 3, {1, 2});

    // The plan has to be set before the command it applies to. The helper that issues the command
    // has already made at least one status read when this returns, and that read counts towards
    // freeAfterReads.
    test::Answer refuseBusy(const CommandPlan& plan) {
        card.plan(plan);
        return command(card, kCmdManagement + 8);
    }
};

TEST_F(BufferWait, BusyRefusalIsRetriedWhenBuffersFree) {
    const struct {
        const char* name;
        uint32_t freeAfterReads;  // 0: freed by the test
        CardError retryRefusal;
        uint16_t retryStatus;
        uint16_t retryWord;
    } cases[] = {
        {"free on the first read", 1, CardError::None, kDone, 0},
        {"free on the fourth read", 4, CardError::None, kDone, 0},
        {"freed by the test", 0, CardError::None, kDone, 0},
        {"retry refused", 2, CardError{0x0042}, kFailed, 0x0042},
        {"retry refused busy again", 1, CardError::BuffersBusy, kFailed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Answer refusal = refuseBusy({.refusal = CardError::BuffersBusy,
                                                 .freeAfterReads = c.freeAfterReads,
                                                 .retryRefusal = c.retryRefusal});
        EXPECT_EQ(refusal.status & kFailed, kFailed);
        EXPECT_EQ(refusal.words.front(), 1);
        if (c.freeAfterReads == 0) {
            // With no count configured, reading the status never frees the buffers, however often
            // the host polls.
            EXPECT_EQ(readsUntil(card, kEvBufferFree), 0u);
            const int before = notifications;
            card.freeBuffers();
            EXPECT_EQ(notifications, before + 1);
        } else if (c.freeAfterReads == 1) {
            // The single read that showed the refusal was also the one that freed the buffers, so
            // both events arrive in the same status word.
            EXPECT_TRUE(refusal.status & kEvBufferFree);
        } else {
            // The read that showed the refusal is already spent: for freeAfterReads 4, the event
            // shows on the third read made here.
            EXPECT_EQ(readsUntil(card, kEvBufferFree), c.freeAfterReads - 1);
        }
        // Acknowledging the refusal must leave the buffer-free event standing, because only the
        // bits written as ones are cleared.
        card.writePort(kRegStatus, kEvDone | kEvError);
        EXPECT_TRUE(card.readPort(kRegStatus) & kEvBufferFree);

        const test::Answer retry = command(card, kCmdRetry);
        // No expected status contains the buffer-free bit, so a retry has to clear it even when it
        // is refused again.
        EXPECT_EQ(retry.status & (kFailed | kEvBufferFree), c.retryStatus);
        EXPECT_EQ(retry.words.front(), c.retryWord);
        test::writeBytes(card, bytes);
        const bool accepted = c.retryStatus == kDone;
        EXPECT_EQ(card.waitingResponses(ResponseKind::Management), accepted ? 1u : 0u);
        if (accepted) {
            // The card records the retried command under its original command word, not under the
            // retry word.
            EXPECT_EQ(card.received().back(), (ReceivedCommand{kCmdManagement + 8, bytes}));
            // Reading the response also empties the queue, so the next case starts its count from
            // zero.
            EXPECT_EQ(test::readResponse(card, ResponseKind::Management).words.front(), 0x77);
        }
    }
    // The list grows over the whole loop; three of the five cases end in an accepted retry.
    EXPECT_EQ(card.received().size(), 3u);
}

TEST_F(BufferWait, RefusalWithAnotherWordLeavesNothingToRetry) {
    const test::Answer refusal = refuseBusy({.refusal = CardError{0x0009}, .freeAfterReads = 1});
    EXPECT_EQ(refusal.status & (kFailed | kEvBufferFree), kFailed);
    EXPECT_EQ(refusal.words.front(), 9);
    // The plan asks for a free on the first read, yet no event follows, since only a busy refusal
    // makes the card wait for buffers.
    EXPECT_EQ(readsUntil(card, kEvBufferFree), 0u);
    EXPECT_EQ(command(card, kCmdRetry).words.front(), kNothingWaiting);
}

TEST_F(BufferWait, AcknowledgeAndRetryBothClearBufferFree) {
    const struct {
        const char* name;
        bool refusedFirst;
        uint16_t word;
        uint16_t status;
        uint16_t error;
    } cases[] = {
        {"acknowledged, nobody waited", false, kCmdBufferAck, kDone, 0},
        {"acknowledged over a refused command", true, kCmdBufferAck, kDone, 0},
        {"retried with nothing refused", false, kCmdRetry, kFailed, kNothingWaiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusedFirst)
            refuseBusy({.refusal = CardError::BuffersBusy});
        card.freeBuffers();
        const test::Answer answer = command(card, c.word);
        EXPECT_EQ(answer.status & kFailed, c.status);
        EXPECT_EQ(answer.words.front(), c.error);
        // Even the retry that fails for want of a refused command takes the event down.
        EXPECT_EQ(card.readPort(kRegStatus) & kEvBufferFree, 0);
        // An acknowledged refusal is forgotten: there is nothing left to retry.
        EXPECT_EQ(command(card, kCmdRetry).words.front(), kNothingWaiting);
    }
}

TEST_F(BufferWait, AbortDropsTheCommandWhoseCompletionIsAwaited) {
    const struct {
        const char* name;
        uint32_t completeOnPoll;
        CardError refusal;
        uint16_t retryStatus;  // after the abort, buffers freed
    } cases[] = {
        {"accepted, completion held", 3, CardError::None, kFailed},
        {"refused busy, completion held", 3, CardError::BuffersBusy, kFailed},
        {"refused busy, refusal shown", 0, CardError::BuffersBusy, kDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.faults().completeOnPoll = c.completeOnPoll;
        card.plan({.refusal = c.refusal});
        card.writePort(kRegStatus, kEvDone | kEvError);
        card.writePort(kRegCommand, kCmdManagement + 8);
        // One read only: a completion held until poll 3 is still hidden when the abort is issued.
        const bool shown = card.readPort(kRegStatus) & kEvDone;
        EXPECT_EQ(shown, c.completeOnPoll == 0);

        EXPECT_EQ(command(card, kCmdAbort).status & kFailed, kDone);
        // The error bit of a held refusal must not surface after the abort's own completion.
        EXPECT_EQ(readsUntil(card, kEvError), 0u);
        card.freeBuffers();
        // Once the host has seen the refusal, no completion is outstanding for the abort to drop,
        // so the refused command can still be retried.
        EXPECT_EQ(command(card, kCmdRetry).status & kFailed, c.retryStatus);
        test::writeBytes(card, bytes);
        const bool carriedOut = c.retryStatus == kDone;
        // Nothing resets this list between cases, so the one case that is carried out has to stay
        // last.
        EXPECT_EQ(card.received().size(), carriedOut ? 1u : 0u);
        EXPECT_EQ(card.waitingResponses(ResponseKind::Management), carriedOut ? 1u : 0u);
    }
}

}  // namespace
}  // namespace emulator
