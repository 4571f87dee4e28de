/*
 * Lets the emulated card hear frames and checks which ones it keeps, how the host reads them back
 * and how the receive level follows the queue. A heard frame passes the address and BSS filter,
 * waits in a bounded queue and leaves it through a read command; raw frames are injected
 * ready-made, with their own length and words. The receive bit stays up as long as something
 * waits, so the tests check it between reads. Information events are read with a command of their
 * own and behave alike when the card dozes.
 */
#include <gtest/gtest.h>

#include <optional>

#include "emulator/card/card.h"
#include "tests/emulator/card_frames.h"
#include "tests/emulator/card_host.h"

namespace emulator {
namespace {

using test::frame;
using test::kBroadcast;
using test::kBssid;
using test::kMulticast;
using test::kOwn;
using test::kPeer;
using test::readRecord;

constexpr uint16_t kDone = kEvDone;
// A refused command sets done together with error, so a status masked with both bits equals kDone
// only on success.
constexpr uint16_t kFailed = kEvDone | kEvError;
constexpr MacAddress kOtherBss = {0x02, 0xBB, 0x00, 0x00, 0x00, 0x02};
constexpr MacAddress kStranger = {0x02, 0x99, 0x00, 0x00, 0x00, 0x07};

// What the host reads for a frame heard with a signal: n, the information word, an unused word,
// the frame.
std::vector<uint16_t> frameRecord(std::span<const uint8_t> heard, uint16_t signal) {
    // The length is in bytes and covers the signal word and the unused word (4 bytes) as well as
    // the frame, but not itself: a frame of 30 bytes gives 34.
    std::vector<uint16_t> words = {static_cast<uint16_t>(4 + heard.size()), signal, 0};
    for (const uint16_t word : test::toWords(heard))
        words.push_back(word);
    return words;
}

std::vector<uint16_t> lengthAndWords(const test::ResponseRead& read) {
    // Puts the length in front of the words, the layout frameRecord builds, so that one comparison
    // covers both.
    std::vector<uint16_t> words = {read.length};
    words.insert(words.end(), read.words.begin(), read.words.end());
    return words;
}

using Receive = test::RunningCardTest;

TEST(ReceiveFilter, KeepsDataFramesForItsAddressOrAGroupOfItsBss) {
    // The addresses are given in header order, and the flags in the control word decide which one
    // names the BSS. With 0x0208 (from the distribution system) it is the second and the third is
    // the original sender, which is how a relayed copy of the card's own broadcast is recognised.
    // With 0x0008 (ad hoc) it is the third. Without a BSS set, only the frame type and the
    // destination decide; promiscuous mode keeps even beacons and frames of other BSSes.
    const struct {
        const char* name;
        std::vector<uint8_t> heard;
        std::optional<MacAddress> bss;
        bool promiscuous;
        bool kept;
    } cases[] = {
        {"own address", frame(0x0208, kOwn, kBssid, kPeer), std::nullopt, false, true},
        {"broadcast", frame(0x0208, kBroadcast, kBssid, kPeer), std::nullopt, false, true},
        {"multicast", frame(0x0208, kMulticast, kBssid, kPeer), std::nullopt, false, true},
        {"another address", frame(0x0208, kStranger, kBssid, kPeer), std::nullopt, false, false},
        {"from the BSS's access point", frame(0x0208, kOwn, kBssid, kPeer), kBssid, false, true},
        {"its own broadcast, relayed back by the access point",
         frame(0x0208, kBroadcast, kBssid, kOwn), kBssid, false, false},
        {"its own multicast, relayed back", frame(0x0208, kMulticast, kBssid, kOwn), kBssid, false,
         false},
        {"from another BSS's access point", frame(0x0208, kOwn, kOtherBss, kPeer), kBssid, false,
         false},
        {"ad hoc peer of the BSS", frame(0x0008, kOwn, kPeer, kBssid), kBssid, false, true},
        {"ad hoc peer of another BSS", frame(0x0008, kBroadcast, kPeer, kOtherBss), kBssid, false,
         false},
        {"to the distribution system", frame(0x0108, kBssid, kPeer, kOwn), kBssid, false, false},
        {"between distribution systems", frame(0x0308, kOwn, kBssid, kBssid), kBssid, false, false},
        {"beacon", frame(0x0080, kBroadcast, kBssid, kBssid), std::nullopt, false, false},
        {"acknowledgement", {0xD4, 0, 0, 0, 0x02, 0x57, 0x36, 0, 0, 1}, std::nullopt, false, false},
        {"promiscuous, another address", frame(0x0208, kStranger, kOtherBss, kPeer), kBssid, true,
         true},
        {"promiscuous, beacon", frame(0x0080, kBroadcast, kBssid, kBssid), kBssid, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new card for each case keeps the queue count at 0 or 1. It must be released first,
        // since a card that does not run hears nothing.
        Card card;
        test::release(card);
        card.setBssid(c.bss);
        card.setPromiscuous(c.promiscuous);
        card.hear(c.heard, 20);
        EXPECT_EQ(card.waitingFrames(), c.kept ? 1u : 0u);
        EXPECT_EQ((card.readPort(kRegStatus) & kEvReceive) != 0, c.kept);
    }
}

TEST(ReceiveFilter, ACardThatDoesNotRunHearsNothing) {
    Card card;
    card.hear(frame(0x0208, kBroadcast, kBssid, kPeer), 20);
    EXPECT_EQ(card.waitingFrames(), 0u);
}

TEST_F(Receive, FollowsANewStationAddress) {
    const std::vector<uint8_t> address(kStranger.begin(), kStranger.end());
    // The 12 added to the command is the byte count of the data: 6 for the tag and the record
    // number, 6 for the address.
    test::sendData(card, kCmdSetLong + 12, test::header(1, 0x404, address));
    EXPECT_EQ(card.stationAddress(), kStranger);
    // The two signals tell the frames apart: reading 21 shows that the frame for the old address
    // was the one dropped.
    card.hear(frame(0x0208, kOwn, kBssid, kPeer), 20);
    card.hear(frame(0x0208, kStranger, kBssid, kPeer), 21);
    EXPECT_EQ(card.waitingFrames(), 1u);
    EXPECT_EQ(readRecord(card, kCmdReadFrame).words.front(), 21);
}

TEST_F(Receive, FramesAreReadOldestFirstWhileTheLevelStays) {
    const std::vector<uint8_t> even = frame(0x0208, kOwn, kBssid, kPeer, 8);
    const std::vector<uint8_t> odd = frame(0x0208, kBroadcast, kBssid, kPeer, 5);
    card.writePort(kRegIntMask, 0xC1F8);
    card.hear(even, 40);
    card.hear(odd, 0x1FF);
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(card.interruptLine());
    // Writing the bit back does not acknowledge it. It falls, and the interrupt line with it, only
    // when the last waiting frame has been read.
    card.writePort(kRegStatus, kEvReceive);
    EXPECT_TRUE(card.readPort(kRegStatus) & kEvReceive);

    const test::ResponseRead first = readRecord(card, kCmdReadFrame);
    EXPECT_EQ(first.status & kFailed, kDone);
    EXPECT_EQ(lengthAndWords(first), frameRecord(even, 40));
    EXPECT_TRUE(card.readPort(kRegStatus) & kEvReceive);
    EXPECT_EQ(lengthAndWords(readRecord(card, kCmdReadFrame)), frameRecord(odd, 0x1FF));
    EXPECT_EQ(card.readPort(kRegStatus) & kEvReceive, 0);
    EXPECT_FALSE(card.interruptLine());
}

TEST_F(Receive, QueueIsBoundedAndCountsWhatItDrops) {
    // Each frame carries its number as the signal. The two beyond the limit are dropped on
    // arrival, so the oldest ones survive and read back as 0 to kWaitingFrames - 1.
    for (uint16_t signal = 0; signal < kWaitingFrames + 2; ++signal)
        card.hear(frame(0x0208, kBroadcast, kBssid, kPeer), signal);
    EXPECT_EQ(card.waitingFrames(), kWaitingFrames);
    EXPECT_EQ(card.droppedFrames(), 2u);
    for (uint16_t signal = 0; signal < kWaitingFrames; ++signal)
        EXPECT_EQ(readRecord(card, kCmdReadFrame).words.front(), signal);
    // Draining the queue makes room again; the earlier drops do not block later frames.
    card.hear(frame(0x0208, kBroadcast, kBssid, kPeer), 99);
    EXPECT_EQ(readRecord(card, kCmdReadFrame).words.front(), 99);
}

TEST_F(Receive, RawFramesAreReadAsGiven) {
    // The length is in bytes and the words hold two each, so 3000 goes with 1500 words and 10 with
    // five. Neither the filter nor a minimum size applies, and no signal or unused word is added.
    const struct {
        const char* name;
        uint16_t length;
        std::vector<uint16_t> words;
    } cases[] = {
        {"longer than any frame", 3000, std::vector<uint16_t>(1500, 0xA5A5)},
        {"shorter than a header", 10, {7, 0, 0x0208, 0, 0xFFFF}},
        {"empty", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.injectRawFrame(c.length, c.words);
        EXPECT_TRUE(card.readPort(kRegStatus) & kEvReceive);
        const test::ResponseRead read = readRecord(card, kCmdReadFrame);
        EXPECT_EQ(read.length, c.length);
        EXPECT_EQ(read.words, c.words);
    }
}

TEST_F(Receive, ReadingWithNothingWaitingIsRefused) {
    for (const uint16_t word : {kCmdReadFrame, kCmdReadInfo}) {
        const test::ResponseRead read = readRecord(card, word);
        EXPECT_EQ(read.status & kFailed, kFailed) << std::hex << word;
        // On a refusal the length word carries the error code instead of a length.
        EXPECT_EQ(read.length, static_cast<uint16_t>(CardError::NothingWaiting)) << word;
    }
}

TEST_F(Receive, ADozingCardRaisesItsLevelsAndServesOnceAwake) {
    card.writePort(kRegControl, card.readPort(kRegControl) & 0xFFC0);
    card.writePort(kRegIntMask, 0xC110);
    const struct {
        const char* name;
        uint16_t bit;
        uint16_t read;
    } kinds[] = {{"frame", kEvReceive, kCmdReadFrame}, {"event", kEvInfo, kCmdReadInfo}};
    // Dozing stops commands, not reception: both records arrive now and raise their bits and the
    // interrupt line.
    card.hear(frame(0x0208, kOwn, kBssid, kPeer), 20);
    card.raiseInfoEvent(6, {});
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(card.readPort(kRegStatus) & k.bit);
        EXPECT_TRUE(card.interruptLine());
        // The read does not complete and must not consume the record, because the same read has to
        // succeed after the wake request below.
        EXPECT_EQ(test::command(card, k.read).status & kEvDone, 0);
    }
    card.writePort(kRegControl, (card.readPort(kRegControl) | 0x0020) & 0xFFE0);
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(readRecord(card, k.read).status & kFailed, kDone);
        EXPECT_EQ(card.readPort(kRegStatus) & k.bit, 0);
    }
}

}  // namespace
}  // namespace emulator
