/*
 * Writes doze, wake and hint codes to the emulated card's control register and checks what the
 * status register and the hint counter then show. The doze and wake helpers read the register
 * first and change only its low six bits. Status reads serve as the clock: a configured wake delay
 * runs down by reads, so the number of the first read that shows ready is the measured result.
 */
#include <gtest/gtest.h>

#include "emulator/card/card.h"
#include "tests/emulator/card_host.h"

namespace emulator {
namespace {

using test::command;

using Power = test::RunningCardTest;

// The number of the first status read that shows bits, at most limit; 0 when none does.
uint32_t readsUntil(Card& card, uint16_t bits, uint32_t limit = 20) {
    for (uint32_t read = 1; read <= limit; ++read) {
        if (card.readPort(kRegStatus) & bits)
            return read;
    }
    return 0;
}

void dozePermission(Card& card) {
    card.writePort(kRegControl, card.readPort(kRegControl) & 0xFFC0);
}

void wakeRequest(Card& card) {
    card.writePort(kRegControl, (card.readPort(kRegControl) | 0x0020) & 0xFFE0);
}

TEST_F(Power, DozeClearsReadyAndWakeRestoresIt) {
    const struct {
        uint32_t wakeAfterPolls;
        // Reads count from 1, so delays 0 and 1 both show ready on the first read, and 4 on the
        // fourth.
        uint32_t readyOn;
    } cases[] = {{0, 1}, {1, 1}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wakeAfterPolls);
        card.faults().wakeAfterPolls = c.wakeAfterPolls;
        card.injectResponse(ResponseKind::Management, 1, 0);
        dozePermission(card);
        EXPECT_TRUE(card.dozing());
        EXPECT_EQ(readsUntil(card, kEvReady), 0u);
        // A command given during the doze does not complete, yet the response injected before it
        // can still be read after waking.
        EXPECT_EQ(command(card, kCmdIdentify).status & kEvDone, 0);

        wakeRequest(card);
        EXPECT_FALSE(card.dozing());
        EXPECT_EQ(readsUntil(card, kEvReady), c.readyOn);
        // A level: writing it to the status register does not clear it.
        card.writePort(kRegStatus, kEvReady);
        EXPECT_TRUE(card.readPort(kRegStatus) & kEvReady);
        EXPECT_EQ(test::readResponse(card, ResponseKind::Management).words.front(), 1);
    }
}

TEST_F(Power, EveryWriteOfTheHintCodeIsCounted) {
    // A write counts when its low five bits are 0x11, as in 0x0011, 0x0031 and 0x8031; a repeat
    // counts again without a change in between.
    const struct {
        uint16_t control;
        uint32_t hints;
    } writes[] = {
        {0x0031, 1}, {0x0031, 2}, {0x0020, 2}, {0x0011, 3}, {0x0001, 3},
        {0x0030, 3}, {0x0021, 3}, {0x0020, 3}, {0x8031, 4},
    };
    EXPECT_EQ(card.hints(), 0u);
    for (const auto& w : writes) {
        card.writePort(kRegControl, w.control);
        EXPECT_EQ(card.hints(), w.hints) << std::hex << w.control;
    }
}

}  // namespace
}  // namespace emulator
