/*
 * Checks how the emulated card queues responses to the host, signals them in the status register
 * and hands them over. Responses come from direct injection or from commands whose answers are
 * planned as held and released later. Each kind has its own queue and status bit, the bit staying
 * up until that queue is empty. Every successful read is also recorded in the list of delivered
 * responses, which the tests use to see what was handed over.
 */
#include <gtest/gtest.h>

#include "emulator/card/card.h"
#include "tests/emulator/card_host.h"

namespace emulator {
namespace {

using test::header;
using test::readResponse;
using test::sendData;

constexpr uint16_t kDone = kEvDone;
constexpr uint16_t kFailed = kEvDone | kEvError;
// Masking with all four bits lets one comparison show that the expected bit is up and the other
// kinds' bits are down.
constexpr uint16_t kResponseBits = kEvResponse0 | kEvResponse2 | kEvResponse3 | kEvResponse4;

using Responses = test::RunningCardTest;

TEST_F(Responses, EachKindIsReadOldestFirstAndSignalledWhileOneWaits) {
    const struct {
        ResponseKind kind;
        uint16_t bit;
    } cases[] = {
        {ResponseKind::TransmitStatus, kEvResponse0},
        {ResponseKind::LongGet, kEvResponse2},
        {ResponseKind::LongSet, kEvResponse3},
        {ResponseKind::Management, kEvResponse4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const int before = notifications;
        // The tag is read low half first, so 0x00020001 becomes the words 1 and 2. The result 0
        // follows, then the bytes 0x10, 0x20 as the word 0x2010: 4 + 2 + 2 = 8 bytes.
        card.injectResponse(c.kind, 0x00020001, 0, std::vector<uint8_t>{0x10, 0x20});
        card.injectResponse(c.kind, 0x00020002, 5);
        EXPECT_EQ(notifications, before + 2);
        EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, c.bit);

        test::ResponseRead first = readResponse(card, c.kind);
        EXPECT_EQ(first.length, 8);
        EXPECT_EQ(first.words, (std::vector<uint16_t>{1, 2, 0, 0x2010}));
        EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, c.bit);
        test::ResponseRead second = readResponse(card, c.kind);
        EXPECT_EQ(second.length, 6);
        EXPECT_EQ(second.words, (std::vector<uint16_t>{2, 2, 5}));
        EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, 0);

        // A read from the empty queue fails and delivers nothing, so the last delivered response
        // is still the second one.
        const test::ResponseRead none = readResponse(card, c.kind);
        EXPECT_EQ(none.status & kFailed, kFailed);
        EXPECT_EQ(none.length, static_cast<uint16_t>(CardError::NothingWaiting));
        EXPECT_EQ(card.delivered().back(), (Response{c.kind, 6, {2, 2, 5}}));
    }
}

TEST_F(Responses, HeldAnswersCanBeReleasedOutOfOrder) {
    // Each plan serves one command, so two are needed to hold both answers.
    card.plan({.delivery = Delivery::Held});
    card.plan({.delivery = Delivery::Held});
    sendData(card, kCmdManagement + 6, header(1, 7));
    sendData(card, kCmdManagement + 6, header(2, 7));
    EXPECT_EQ(card.heldAnswers(), 2u);
    EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, 0);

    const int before = notifications;
    // The index counts the answers still held, from 0. Releasing 1 hands over the second answer
    // first; the first one stays at index 0.
    card.releaseHeld(1);
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, kEvResponse4);
    EXPECT_EQ(readResponse(card, ResponseKind::Management).words.front(), 2);
    card.releaseHeld(0);
    EXPECT_EQ(readResponse(card, ResponseKind::Management).words.front(), 1);
    EXPECT_EQ(card.heldAnswers(), 0u);
}

TEST_F(Responses, RawResponsesAreReadAsGiven) {
    const struct {
        uint16_t length;
        std::vector<uint16_t> words;
    } cases[] = {
        {0, {}}, {3, {0x0009, 0x0001}}, {5, {9, 0, 0}}, {6, {9, 0, 0}}, {0xFFFF, {9, 0, 0, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        card.injectRawResponse(ResponseKind::Management, c.length, c.words);
        const test::ResponseRead read = readResponse(card, ResponseKind::Management);
        EXPECT_EQ(read.status & kFailed, kDone);
        EXPECT_EQ(read.length, c.length);
        // What the response lacks reads as zeros.
        std::vector<uint16_t> expected = c.words;
        // An odd length takes a whole last word: 3 bytes give 2 words, 5 give 3, and 0xFFFF gives
        // 32768, of which all but the four given are zeros.
        expected.resize((c.length + 1u) / 2);
        EXPECT_EQ(read.words, expected);
        // The delivered list keeps the words as injected, without the zeros the host read.
        EXPECT_EQ(card.delivered().back(), (Response{ResponseKind::Management, c.length, c.words}));
    }
}

TEST_F(Responses, HoldingTheProcessorDropsEverythingWaiting) {
    // One response waits to be read and one answer is still held, so the reset has both kinds of
    // pending work to drop.
    card.injectResponse(ResponseKind::LongGet, 1, 0);
    card.plan({.delivery = Delivery::Held});
    sendData(card, kCmdManagement + 6, header(2, 7));
    card.writePort(kRegControl, 0x8020);
    test::release(card);
    EXPECT_EQ(card.waitingResponses(ResponseKind::LongGet), 0u);
    EXPECT_EQ(card.heldAnswers(), 0u);
    EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, 0);
}

}  // namespace
}  // namespace emulator
