/*
 * Exercises the running card's command interface: short attributes, refused command words, the
 * answer FIFO, the timing of completions, the interrupt line and the identity answer. Parameters
 * go through the data register before the command word, completion is then polled in the status
 * register, and the answer is read back from the data register. Each test gets a fresh card
 * already released into its ROM firmware, but cases looped inside one test share that card, its
 * fault settings and its attributes.
 */
#include <gtest/gtest.h>

#include "emulator/card/card.h"
#include "tests/emulator/card_host.h"

namespace emulator {
namespace {

using test::Answer;
using test::command;

constexpr uint16_t kDone = kEvDone;
constexpr uint16_t kFailed = kEvDone | kEvError;
constexpr uint16_t kMulticastListSize = 0x10A;

class RunningCard : public test::RunningCardTest {
  protected:
    // The attribute id is added to the base command word, so one 16-bit write names both the
    // operation and its target.
    Answer get(uint16_t id) { return command(card, kCmdGetShort + id); }
    Answer set(uint16_t id, uint16_t value) { return command(card, kCmdSetShort + id, {value}); }
};

void expectAnswer(const Answer& answer, uint16_t status, uint16_t word) {
    // Other events, such as ready, may be up at the same time, so only the completion and error
    // bits are compared.
    EXPECT_EQ(answer.status & (kEvDone | kEvError), status);
    EXPECT_EQ(answer.words.front(), word);
}

TEST_F(RunningCard, ShortAttributesReadAndWrite) {
    expectAnswer(get(kMulticastListSize), kDone, 16);
    expectAnswer(set(kMulticastListSize, 0x1234), kDone, 0);
    EXPECT_EQ(card.attribute(kMulticastListSize), 0x1234u);
    expectAnswer(get(kMulticastListSize), kDone, 0x1234);

    card.setAttribute(0x120, 0xABCDE);
    // Short attributes keep 16 bits: 0xABCDE loses its top digit and becomes 0xBCDE.
    EXPECT_EQ(card.attribute(0x120), 0xBCDEu);
}

TEST_F(RunningCard, WideAttributesMoveThroughTheStagingAttribute) {
    card.setAttribute(0x210, 0x12345678);
    // Reading a wide attribute answers its high half and leaves the low half in attribute 0, so
    // attribute 0 has to be read second.
    expectAnswer(get(0x210), kDone, 0x1234);
    expectAnswer(get(0), kDone, 0x5678);

    // Writing goes the other way round: the low half is staged in attribute 0 first, and the write
    // of the high half then joins them into 0xDEADBEEF.
    expectAnswer(set(0, 0xBEEF), kDone, 0);
    expectAnswer(set(0x210, 0xDEAD), kDone, 0);
    EXPECT_EQ(card.attribute(0x210), 0xDEADBEEFu);
    expectAnswer(get(0x210), kDone, 0xDEAD);
    expectAnswer(get(0), kDone, 0xBEEF);
}

TEST_F(RunningCard, UnknownAttributesAndMissingValuesAreRefused) {
    card.setAttribute(0x500, 9);  // a long attribute: out of reach of the short commands
    const auto unknown = static_cast<uint16_t>(CardError::UnknownAttribute);
    for (const uint16_t id : {0x10B, 0x3FF, 0x500, 0xFFF}) {
        SCOPED_TRACE(id);
        expectAnswer(get(id), kFailed, unknown);
        expectAnswer(set(id, 1), kFailed, unknown);
    }
    // The refused write did not create the attribute.
    EXPECT_EQ(card.attribute(0x10B), std::nullopt);
    EXPECT_EQ(card.attribute(0x500), 9u);

    expectAnswer(command(card, kCmdSetShort + kMulticastListSize), kFailed,
                 static_cast<uint16_t>(CardError::MissingValue));
    // A set without a value fails before it touches the attribute, which keeps its initial 16.
    EXPECT_EQ(card.attribute(kMulticastListSize), 16u);
}

TEST_F(RunningCard, UnknownCommandWordsAreRefused) {
    for (const uint16_t word : {0x4000, 0x5000, 0x9004, 0xD000, 0xF600, 0xFE00, 0xFFFE}) {
        expectAnswer(command(card, word), kFailed,
                     static_cast<uint16_t>(CardError::UnknownCommand));
    }
    // Refused words are logged as well, all seven of them.
    EXPECT_EQ(card.commands().size(), 7u);
    EXPECT_EQ(card.commands().back(), 0xFFFE);
}

TEST_F(RunningCard, FifoReadsZeroOnceEmptyAndEachAnswerReplacesTheLast) {
    // The answer is five words: the length 8, then the four words it counts in bytes. The two
    // further reads give zero.
    EXPECT_EQ(command(card, kCmdIdentify, {}, 7).words,
              (std::vector<uint16_t>{8, 2, 0x0362, 1, 0, 0, 0}));
    EXPECT_EQ(card.readPort(kRegData), 0);

    // Reads two of the five words. The three left over must not appear in front of the next
    // answer.
    command(card, kCmdIdentify, {}, 2);
    expectAnswer(get(kMulticastListSize), kDone, 16);
    EXPECT_EQ(card.readPort(kRegData), 0);
}

TEST_F(RunningCard, DataWrittenBeforeACommandIsConsumedByIt) {
    card.writePort(kRegData, 0x1111);
    // This command ignores the waiting word but still uses it up, so the set that follows finds no
    // value.
    command(card, kCmdIdentify, {}, 5);
    expectAnswer(command(card, kCmdSetShort + kMulticastListSize), kFailed,
                 static_cast<uint16_t>(CardError::MissingValue));

    const uint16_t words[] = {0x2222, 0x3333};
    card.writePortBuffer(kRegData, words, 2);
    expectAnswer(command(card, kCmdSetShort + kMulticastListSize), kDone, 0);
    // Of two waiting words the set takes the first.
    EXPECT_EQ(card.attribute(kMulticastListSize), 0x2222u);
}

TEST_F(RunningCard, CompletionAppearsOnTheConfiguredStatusRead) {
    const struct {
        // Settings 0 and 1 both complete on the first status read, as the host cannot look any
        // earlier.
        uint32_t onPoll;
        uint32_t visibleOn;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}, {6, 6}};
    for (const auto& c : cases) {
        card.faults().completeOnPoll = c.onPoll;
        // Clears the completion left by the previous case, which would otherwise be taken for the
        // new one.
        card.writePort(kRegStatus, kEvDone | kEvError);
        card.writePort(kRegCommand, kCmdGetShort + kMulticastListSize);
        uint32_t read = 1;
        while (read < 20 && !(card.readPort(kRegStatus) & kEvDone))
            ++read;
        EXPECT_EQ(read, c.visibleOn) << c.onPoll;
        EXPECT_EQ(card.readPort(kRegData), 16);
    }
}

TEST_F(RunningCard, CompletionOfAFailedCommandCarriesTheErrorBitToo) {
    card.faults().completeOnPoll = 2;
    card.writePort(kRegStatus, kEvDone | kEvError);
    card.writePort(kRegCommand, kCmdGetShort + 0x10B);
    EXPECT_EQ(card.readPort(kRegStatus) & kFailed, 0);
    EXPECT_EQ(card.readPort(kRegStatus) & kFailed, kFailed);
}

TEST_F(RunningCard, InterruptLineFollowsStatusAndMask) {
    const struct {
        uint16_t mask;
        uint16_t events;
        bool line;
    } cases[] = {
        {0x0000, kEvFatal, false}, {0xC000, 0x4000, true},
        {0xC000, 0x8000, true},    {0xC1F8, kEvDone, false},
        {0xC001, kEvDone, true},   {0xD000, 0x0000, true},  // EV_READY of the running card
        {0xC000, 0x0000, false},
    };
    for (const auto& c : cases) {
        // Clears every event except ready, which stays up so that the 0xD000 case has something to
        // let through.
        card.writePort(kRegStatus, static_cast<uint16_t>(~kEvReady));
        card.writePort(kRegIntMask, c.mask);
        const int before = notifications;
        card.raiseEvents(c.events);
        EXPECT_EQ(card.interruptLine(), c.line) << std::hex << c.mask << " " << c.events;
        // The listener is told once for each raise, even when the mask keeps the line low or no
        // event bit is given.
        EXPECT_EQ(notifications, before + 1);
        card.writePort(kRegStatus, c.events);
        // Acknowledging drops the line except in the case held up by ready, whose bit is not among
        // those written.
        EXPECT_EQ(card.interruptLine(), c.line && c.events == 0);
    }

    card.writePort(kRegIntMask, 0xC001);
    command(card, kCmdIdentify, {}, 5);
    EXPECT_TRUE(card.interruptLine());
    card.writePort(kRegStatus, kEvDone);
    EXPECT_FALSE(card.interruptLine());
    // The total equals the number of raises: the command's completion raised the line without
    // calling the listener.
    EXPECT_EQ(notifications, static_cast<int>(std::size(cases)));
}

TEST_F(RunningCard, IdentityOverrideIsAnsweredRaw) {
    std::vector<uint16_t> long_record(20, 0x0202);
    const RawIdentity cases[] = {
        {6, {2, 0x0362, 1}},
        {8, {3, 0x0362, 1, 4}},
        {40, long_record},
        {8, {2}},
    };
    for (const auto& c : cases) {
        card.faults().identity = c;
        // Reads one word for the length, the given words, and one more that must be zero to show
        // that nothing was added.
        const Answer answer = command(card, kCmdIdentify, {}, c.words.size() + 2);
        EXPECT_EQ(answer.status & kFailed, kDone);
        std::vector<uint16_t> expected = {c.length};
        // The length is passed on even where it disagrees with the data: the last case announces 8
        // bytes but supplies a single word.
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        expected.push_back(0);
        EXPECT_EQ(answer.words, expected) << c.length;
    }
}

TEST_F(RunningCard, HoldingTheProcessorStopsTheFirmware) {
    card.writePort(kRegControl, 0x8020);
    card.writePort(kRegStatus, kEvDone | kEvError);
    card.writePort(kRegCommand, kCmdIdentify);
    EXPECT_EQ(card.readPort(kRegStatus) & (kEvDone | kEvReady), 0);
    // While held, the card does not even log the word written to the command register.
    EXPECT_TRUE(card.commands().empty());
}

}  // namespace
}  // namespace emulator
