/*
 * Runs two emulated cards and two access points on one simulated medium and checks scanning,
 * joining, starting and leaving a BSS through management requests. A scan returns entries that
 * describe the BSSes found, and a join hands such an entry back, so most tests scan first and pass
 * the entry on, whole or altered. One card starts an ad hoc BSS that the other finds, joins and
 * receives a frame through. Refused requests must leave the BSS of the card unset. A last test
 * sends the same requests to a card without a medium.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/card/card.h"
#include "emulator/card/station_firmware.h"
#include "emulator/radio/access_point.h"
#include "emulator/radio/medium.h"
#include "tests/emulator/card_frames.h"
#include "tests/emulator/card_host.h"
#include "tests/emulator/card_station.h"

namespace emulator {
namespace {

using test::bssidOf;
using test::entriesOf;
using test::kBroadcast;
using test::kPeer;
using test::manage;
using test::resultOf;
using test::scanFields;

using Link = StationFirmware::Link;

const MacAddress kLab = {0x02, 0xAA, 0, 0, 0, 1};
const MacAddress kOther = {0x02, 0xAA, 0, 0, 0, 2};
const MacAddress kIbss = {0x06, 0x12, 0x34, 0x56, 0x78, 0x9A};
const MacAddress kFirstCard = {0x02, 0x57, 0x36, 0, 0, 0x0A};
const MacAddress kSecondCard = {0x02, 0x57, 0x36, 0, 0, 0x0B};

// Both cards begin on channel 1, away from the access points on 6 and 11 and the ad hoc BSS on 3,
// so a changed channel shows that a join or start took effect.
class ScanAndJoin : public ::testing::Test {
  protected:
    ScanAndJoin() {
        medium.setSignal(other, 55);
        test::startOnMedium(card, medium, 1, kFirstCard);
        test::startOnMedium(starter, medium, 1, kSecondCard);
        // The time has a different value in each of its low five bytes, so a timestamp in the
        // wrong byte order would show in the scan entries.
        medium.advance(0x0102030405);
    }

    // Requires the last answer to be a success, which also covers scans that find nothing, and
    // returns the entries of all answers together.
    std::vector<std::vector<uint8_t>> scan(std::vector<uint8_t> channels,
                                           const std::string& ssid = "") {
        const std::vector<test::ManagementAnswer> answers =
            manage(card, 4, scanFields(std::move(channels), ssid));
        EXPECT_EQ(answers.back().result, kResultOk);
        return entriesOf(answers);
    }

    // The IBSS "Adhoc" on channel 3, started by the second card.
    void startIbss() {
        ASSERT_EQ(resultOf(starter, 11, test::startFields(kIbss, "Adhoc", 3, 2)), kResultOk);
    }

    // Declared first and so destroyed last, after the access points and cards that were set up on
    // it.
    Medium medium;
    AccessPoint lab{medium, kLab, "LabNet", 6};
    AccessPoint other{medium, kOther, "Other", 11};
    Card card;
    Card starter;
};

TEST_F(ScanAndJoin, ScanEntriesDescribeEachBss) {
    startIbss();
    const std::vector<uint8_t> timestamp = {0x05, 0x04, 0x03, 0x02, 0x01, 0, 0, 0};
    // An entry is the BSSID, the signal (40), the body length (37) and the body: timestamp, beacon
    // interval, capability and elements. Here the body is 12 fixed bytes plus 8 for the SSID, 6
    // for the rates, 3 for the channel and 8 for the last element. The closing zero is padding to
    // an even size and is not counted in the 37.
    const std::vector<uint8_t> labEntry = test::concat({
        kLab,
        std::vector<uint8_t>{40, 0, 37, 0},
        timestamp,
        std::vector<uint8_t>{100,  0,    0x01, 0, 0, 6, 'L', 'a', 'b', 'N', 'e', 't', 1, 4, 0x82,
                             0x84, 0x8B, 0x96, 3, 1, 6, 4,   6,   0,   0,   0,   0,   0, 0, 0},
    });
    // The body is 12 + 7 + 4 + 3 + 4 = 30 bytes, already even, so no padding follows. Capability 2
    // and element 6, with the ATIM window of 2, mark it as an ad hoc BSS.
    const std::vector<uint8_t> ibssEntry = test::concat({
        kIbss,
        std::vector<uint8_t>{40, 0, 30, 0},
        timestamp,
        std::vector<uint8_t>{100, 0, 0x02, 0,    0, 5, 'A', 'd', 'h', 'o', 'c',
                             1,   2, 0x82, 0x84, 3, 1, 3,   6,   2,   2,   0},
    });
    EXPECT_EQ(scan({6}), (std::vector<std::vector<uint8_t>>{labEntry}));
    EXPECT_EQ(scan({3}), (std::vector<std::vector<uint8_t>>{ibssEntry}));
    const std::vector<std::vector<uint8_t>> others = scan({11});
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(test::get16(others[0], 6), 55) << "the access point's signal";
}

TEST_F(ScanAndJoin, ScanFindsTheBssesOfTheListedChannelsWithTheSsid) {
    startIbss();
    // Results follow the order of the channel list, so {11, 6} finds kOther before kLab. An SSID
    // must match as a whole: "Lab" does not find "LabNet". An empty list or one of impossible
    // channels still succeeds, with no entries.
    const struct {
        std::vector<uint8_t> channels;
        std::string ssid;
        std::vector<MacAddress> found;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "", {kIbss, kLab, kOther}},
        {{11, 6}, "", {kOther, kLab}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "LabNet", {kLab}},
        {{6, 11}, "Lab", {}},
        {{1, 2}, "", {}},
        {{}, "", {}},
        {{0, 15, 255}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.channels) + " " + c.ssid);
        std::vector<MacAddress> found;
        for (const auto& entry : scan(c.channels, c.ssid))
            found.push_back(bssidOf(entry));
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(ScanAndJoin, ScanTooLongForOneResponseIsSplit) {
    // Held by pointer so that each access point keeps its address while the vector grows.
    std::vector<std::unique_ptr<AccessPoint>> crowd;
    for (uint8_t i = 0; i < 12; ++i) {
        crowd.push_back(std::make_unique<AccessPoint>(medium, MacAddress{0x02, 0xCC, 0, 0, 0, i},
                                                      "Crowd" + std::to_string(i), 1));
    }
    const std::vector<test::ManagementAnswer> answers = manage(card, 4, scanFields({1}));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].result, kResultMoreResults);
    EXPECT_EQ(answers[1].result, kResultOk);
    // The 2 is the entry count at the start of each reply, which the budget does not include.
    EXPECT_LE(answers[0].reply.size(), 2 + kScanResponseBudget);
    std::vector<MacAddress> found;
    for (const auto& entry : entriesOf(answers))
        found.push_back(bssidOf(entry));
    ASSERT_EQ(found.size(), 12u);
    for (uint8_t i = 0; i < 12; ++i)
        EXPECT_EQ(found[i], (MacAddress{0x02, 0xCC, 0, 0, 0, i}));
    // Each reply counts only its own entries, so the two counts must add up to all twelve.
    const size_t firstCount = test::get16(answers[0].reply, 0);
    EXPECT_EQ(firstCount, entriesOf(std::span(answers).first(1)).size());
    EXPECT_EQ(firstCount + test::get16(answers[1].reply, 0), 12u);
}

TEST_F(ScanAndJoin, JoinTakesTheChannelAndTheBssOfTheEntry) {
    const std::vector<uint8_t> entry = scan({6}).front();
    EXPECT_EQ(resultOf(card, 5, test::joinFields(entry)), kResultOk);
    EXPECT_EQ(card.channel(), 6);
    EXPECT_EQ(card.bssid(), kLab);

    // A frame of another BSS on the channel is not kept; one of the joined BSS is.
    medium.attach(other, 6);
    // Addressed to the card itself, so the foreign BSSID in the second address is the only ground
    // for dropping it.
    const auto notOurs = test::frame(0x0208, kFirstCard, kOther, kPeer);
    medium.transmit(other, notOurs);
    EXPECT_EQ(card.waitingFrames(), 0u);
    medium.retune(other, 11);
    const auto ours = test::frame(0x0208, kFirstCard, kLab, kPeer);
    medium.transmit(lab, ours);
    EXPECT_EQ(card.waitingFrames(), 1u);
}

TEST_F(ScanAndJoin, JoinOfAnUnknownOrMalformedEntryIsRefused) {
    const std::vector<uint8_t> entry = scan({6}).front();
    std::vector<uint8_t> stranger = entry;
    // Changes the last byte of the BSSID, leaving a well-formed entry for a BSS that is not on the
    // medium.
    stranger[5] = 0x77;
    std::vector<uint8_t> movedChannel = entry;
    // The offset skips the entry head (10), the fixed fields (12), the SSID element (8), the rates
    // (6) and the channel element's own id and length (2), and lands on byte 38.
    movedChannel[10 + 12 + 8 + 6 + 2] = 7;  // the DS set's channel
    std::vector<uint8_t> noSsidFirst = entry;
    // Byte 22 is the id of the first element; 1 turns the SSID (id 0) into a second rates element.
    noSsidFirst[10 + 12] = 1;
    const struct {
        const char* name;
        std::vector<uint8_t> entry;
        uint16_t result;
    } cases[] = {
        {"unknown BSSID", stranger, kResultNoSuchBss},
        {"other channel", movedChannel, kResultNoSuchBss},
        {"elements out of order", noSsidFirst, kResultBadValue},
        {"cut short", std::vector<uint8_t>(entry.begin(), entry.begin() + 20), kResultBadValue},
        {"no entry", {}, kResultBadValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resultOf(card, 5, test::joinFields(c.entry)), c.result);
        // A refused join must not retune the card, even when the entry named a channel.
        EXPECT_EQ(card.channel(), 1);
        EXPECT_EQ(card.bssid(), std::nullopt);
    }
}

TEST_F(ScanAndJoin, IbssStartedByOneCardIsJoinedByAnotherAndCarriesFrames) {
    startIbss();
    EXPECT_EQ(starter.channel(), 3);
    EXPECT_EQ(starter.bssid(), kIbss);
    // The starter does not find its own IBSS.
    const std::vector<test::ManagementAnswer> own = manage(starter, 4, scanFields({3}));
    EXPECT_TRUE(entriesOf(own).empty());

    EXPECT_EQ(resultOf(card, 5, test::joinFields(scan({3}).front())), kResultOk);
    EXPECT_EQ(card.channel(), 3);
    EXPECT_EQ(card.bssid(), kIbss);

    // The control word is sent as 0 and heard as 0x0008: the sending card fills in the data type.
    const std::vector<uint8_t> sent = test::frame(0x0000, kFirstCard, kSecondCard, kIbss);
    // Four bytes precede the frame, and the length added to the transmit command counts them too.
    const std::vector<uint8_t> bytes = test::concat({std::vector<uint8_t>{1, 0, 0, 0}, sent});
    test::command(starter, static_cast<uint16_t>(kCmdTransmit + bytes.size()), {0});
    test::writeBytes(starter, bytes);
    ASSERT_EQ(card.waitingFrames(), 1u);
    const test::ResponseRead heard = test::readRecord(card, kCmdReadFrame);
    // The record's words are the signal, an unused word, then the frame: its control word is at 2,
    // its duration at 3 and the first address from 4, low byte first.
    EXPECT_EQ(heard.length, 4 + sent.size());
    EXPECT_EQ(heard.words[2], 0x0008) << "a data frame";
    EXPECT_EQ(heard.words[4], kFirstCard[0] | kFirstCard[1] << 8);
}

TEST_F(ScanAndJoin, StartsTheCardCannotServeAreRefused) {
    std::vector<uint8_t> cutShort = test::startFields(kIbss, "Adhoc", 3, 2);
    // The body length field still says 30, but only 20 bytes of the body are left.
    cutShort.resize(cutShort.size() - 10);
    const struct {
        const char* name;
        std::vector<uint8_t> fields;
        uint16_t result;
    } cases[] = {
        {"infrastructure BSS", test::startFields(kIbss, "Own", 3, 0, 0x0001), kResultUnsupported},
        {"channel 0", test::startFields(kIbss, "Adhoc", 0, 2), kResultBadValue},
        {"channel 15", test::startFields(kIbss, "Adhoc", 15, 2), kResultBadValue},
        {"body cut short", cutShort, kResultBadValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resultOf(starter, 11, c.fields), c.result);
        EXPECT_EQ(starter.bssid(), std::nullopt);
        EXPECT_TRUE(scan({3}).empty()) << "nothing beacons or answers probes";
    }
}

TEST_F(ScanAndJoin, LeavingEndsTheBssAndWithdrawsAStartedIbss) {
    startIbss();
    // Subcommand 0 leaves the BSS. With only its two-byte word it does not touch the station
    // address.
    EXPECT_EQ(resultOf(starter, 0, std::vector<uint8_t>{0, 0}), kResultOk);
    EXPECT_EQ(starter.bssid(), std::nullopt);
    EXPECT_TRUE(scan({3}).empty());

    // A station address after the word becomes the card's; all ones keeps it.
    const MacAddress renamed = {0x02, 0x57, 0x36, 0, 0, 0x0C};
    EXPECT_EQ(resultOf(starter, 0, test::concat({std::vector<uint8_t>{0, 0}, kBroadcast})),
              kResultOk);
    EXPECT_EQ(starter.stationAddress(), kSecondCard);
    EXPECT_EQ(resultOf(starter, 0, test::concat({std::vector<uint8_t>{0, 0}, renamed})), kResultOk);
    EXPECT_EQ(starter.stationAddress(), renamed);
}

TEST(StationFirmwareWithoutMedium, ManagesWithoutFindingAnything) {
    Card card;
    test::release(card);
    const std::vector<test::ManagementAnswer> scanned = manage(card, 4, scanFields({1, 6, 11}));
    // The scan succeeds with one answer whose entry count is zero.
    EXPECT_EQ(scanned, (std::vector<test::ManagementAnswer>{{kResultOk, {0, 0}}}));
    EXPECT_EQ(resultOf(card, 11, test::startFields(kIbss, "Alone", 3, 2)), kResultOk);
    EXPECT_EQ(card.bssid(), kIbss);
    EXPECT_EQ(resultOf(card, 2, std::vector<uint8_t>{0, 0}), kResultOk);
    EXPECT_EQ(resultOf(card, 3, {}), kResultUnknownSubcommand);
    // The smallest scan request has 20 bytes, 18 fixed ones and the channel count, so 19 is one
    // too few.
    EXPECT_EQ(resultOf(card, 4, std::vector<uint8_t>(19, 0)), kResultBadValue);
}

}  // namespace
}  // namespace emulator
