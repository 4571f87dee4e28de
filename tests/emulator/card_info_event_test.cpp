/*
 * Checks how information events are queued in the card and read by the host. An event raised by
 * the test becomes a record of a length word, a dword, a type and fields, and the read-info
 * command takes the oldest one. The info status bit follows the queue and not the host's
 * acknowledgement. Records injected raw skip the usual layout.
 */
#include <gtest/gtest.h>

#include "emulator/card/card.h"
#include "tests/emulator/card_host.h"

namespace emulator {
namespace {

using test::readRecord;

constexpr uint16_t kDone = kEvDone;
constexpr uint16_t kFailed = kEvDone | kEvError;

// Puts the length back in front of the words so that a whole record can be compared with one list.
std::vector<uint16_t> lengthAndWords(const test::ResponseRead& read) {
    std::vector<uint16_t> words = {read.length};
    words.insert(words.end(), read.words.begin(), read.words.end());
    return words;
}

using InfoEvents = test::RunningCardTest;

TEST_F(InfoEvents, EventsAreReadAsLengthDwordTypeAndFields) {
    // A station address at offset 8, then the algorithm word at 14.
    const std::vector<uint8_t> authenticated = {0, 0, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 1, 0};
    const struct {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> fields;
        uint32_t dword;
        std::vector<uint16_t> read;
    } cases[] = {
        {"authentication", 1, authenticated, 0, {16, 0, 0, 1, 0, 0x1102, 0x3322, 0x5544, 0x0001}},
        {"association with its dword",
         3,
         {0, 0, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55},
         0x89ABCDEF,
         {14, 0xCDEF, 0x89AB, 3, 0, 0x1102, 0x3322, 0x5544}},
        {"odd fields", 0, {1, 2, 3}, 7, {9, 7, 0, 0, 0x0201, 0x0003}},
        {"no fields", 9, {}, 0, {6, 0, 0, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.raiseInfoEvent(c.type, c.fields, c.dword);
        const test::ResponseRead read = readRecord(card, kCmdReadInfo);
        EXPECT_EQ(read.status & kFailed, kDone);
        EXPECT_EQ(lengthAndWords(read), c.read);
    }
}

TEST_F(InfoEvents, LogRecordCarriesItsCodeAndOneCharacterAWord) {
    card.raiseLogRecord(0x0042, "up!");
    // After the type: the code word and the characters, four words of the five-word record.
    EXPECT_EQ(lengthAndWords(readRecord(card, kCmdReadInfo)),
              (std::vector<uint16_t>{14, 0, 0, kInfoLogRecord, 0x0042, 'u', 'p', '!'}));
}

TEST_F(InfoEvents, OversizedRawEventIsReadAsGiven) {
    std::vector<uint16_t> words(200, 0x5A5A);
    words[2] = 1;
    card.injectRawInfoEvent(400, words);
    const test::ResponseRead read = readRecord(card, kCmdReadInfo);
    EXPECT_EQ(read.length, 400);
    // The length and all 200 words arrive uncut, so a host must bound the length itself.
    EXPECT_EQ(read.words, words);
}

TEST_F(InfoEvents, InfoIsALevelWhileAnyWaitsAndTheQueueIsBounded) {
    card.writePort(kRegIntMask, 0xC1F8);
    // Raises one event more than the queue holds, numbering each in its dword to show which one is
    // lost.
    for (uint32_t dword = 0; dword < kWaitingInfoEvents + 1; ++dword)
        card.raiseInfoEvent(7, {}, dword);
    // The dropped event notifies the listener too.
    EXPECT_EQ(notifications, static_cast<int>(kWaitingInfoEvents + 1));
    EXPECT_EQ(card.waitingInfoEvents(), kWaitingInfoEvents);
    EXPECT_EQ(card.droppedInfoEvents(), 1u);
    for (uint32_t dword = 0; dword < kWaitingInfoEvents; ++dword) {
        // Acknowledging has no lasting effect while events wait: the line must still be up
        // afterwards.
        card.writePort(kRegStatus, kEvInfo);
        EXPECT_TRUE(card.interruptLine());
        // Numbers come back from 0 upwards, so the queue is first in, first out, and a full queue
        // drops the newcomer.
        EXPECT_EQ(readRecord(card, kCmdReadInfo).words.front(), dword);
    }
    EXPECT_EQ(card.readPort(kRegStatus) & kEvInfo, 0);
    EXPECT_FALSE(card.interruptLine());
}

}  // namespace
}  // namespace emulator
