// The card's information events: station updates, events to the management driver, the
// firmware log ring, the BSS information, and events the card gets wrong.
#include <random>

#include "driver/stations/info_events.h"
#include "tests/driver/data_path_fixture.h"

namespace test {
namespace {

using ::testing::ElementsAre;

// The fields of an event from offset 6: a word, the address at 8, words at 14 and 16.
Bytes fields(const Mac& address, uint16_t word14, uint16_t word16 = 0, Bytes more = {}) {
    // An index into this vector is the event offset minus 6: the leading word is at 0, the address
    // at 2, and the two words at 8 and 10, low byte first. Whatever is passed in more starts at
    // index 12, offset 18.
    Bytes f = {0, 0};
    f.insert(f.end(), address.begin(), address.end());
    f.insert(f.end(),
             {uint8_t(word14), uint8_t(word14 >> 8), uint8_t(word16), uint8_t(word16 >> 8)});
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

// A test raises an event on the emulated card with event(), which also pumps the interrupts so
// that the driver has dealt with it on return. The effects are then read in three places: the
// records the management driver received since the join, the flags of the station entry, and the
// fields of the adapter itself.
class InfoEventTest : public DataPathFixture {
  public:
    void event(uint16_t type, const Bytes& f, uint32_t dword = 0) {
        card.raiseInfoEvent(type, f, dword);
        host->pumpInterrupts();
    }
    std::vector<KranmanEventRecord> events() const { return eventsSinceJoin(); }
    uint32_t flags(const Mac& station) {
        StationEntry* e = FindStation(a, station.data());
        // A station that is not in the table reads as 0, the same as an entry without flags.
        return e ? e->Flags : 0;
    }
};

TEST_F(InfoEventTest, AuthenticationEventsSetAndClearTheSharedKeyFlag) {
    event(1, fields(kPeer, 1));
    EXPECT_EQ(flags(kPeer), STA_AUTH | STA_AUTH_EVENT | STA_SHARED_KEY);
    // The word at offset 14 decides about the shared key flag alone; the two authentication flags
    // survive a 0.
    event(1, fields(kPeer, 0));
    EXPECT_EQ(flags(kPeer), STA_AUTH | STA_AUTH_EVENT);
    ASSERT_EQ(events().size(), 2u);
    // The braces copy the field, so the comparison works on a value rather than on a reference
    // into the record.
    EXPECT_EQ(uint32_t{events()[0].Code}, EVENT_AUTHENTICATED);
    EXPECT_EQ(uint16_t{events()[0].Word1}, 1);
    EXPECT_EQ(Mac(std::to_array(events()[0].Address)), kPeer);
}

TEST_F(InfoEventTest, DeauthenticationOfTheAccessPointStopsTransmission) {
    event(2, fields(kAccessPoint, 7));
    EXPECT_FALSE(a->ModeFlags & FLAG_TX_ENABLED);
    EXPECT_FALSE(a->ModeFlags & FLAG_ASSOCIATED);
    // The entry of the access point stays in the table and is cut back to the one flag that marks
    // it as ours.
    EXPECT_EQ(flags(kAccessPoint), STA_OUR_AP);
    EXPECT_EQ(a->LastEvent2Word, 7);
    EXPECT_EQ(Mac(std::to_array(a->LastEvent2Address)), kAccessPoint);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(uint32_t{events()[0].Code}, EVENT_DEAUTHENTICATED);
    EXPECT_EQ(uint16_t{events()[0].Word2}, 7);
}

TEST_F(InfoEventTest, EventRecordsByType) {
    const Mac second = {0x02, 0, 0, 0, 0x0C, 0x03};
    // The second address lies at offsets 14 to 19, index 8 to 13. It covers both words, and two
    // more bytes are needed to make room for its end.
    Bytes withSecond = fields(kPeer, 0, 0, Bytes(2, 0));
    std::copy(second.begin(), second.end(), withSecond.begin() + 8);
    event(0, fields(kPeer, 0x1111, 0x2222), 0xDEADBEEF);
    event(3, fields(kPeer, 0), 0x01020304);
    event(4, withSecond, 0x05060708);
    event(5, fields(kPeer, 0x0033));
    event(6, {});
    event(7, {});
    event(9, fields(kPeer, 1));
    const auto e = events();
    ASSERT_EQ(e.size(), 6u) << "type 9 reaches nobody";
    EXPECT_EQ(uint32_t{e[0].Code}, EVENT_INFO_TYPE_0);
    EXPECT_EQ(uint32_t{e[0].EventDword}, 0xDEADBEEFu);
    // Where the word at offset 14 lands depends on the type: Word1 for types 0 and 1, Word2 for
    // types 2 and 5.
    EXPECT_EQ(uint16_t{e[0].Word1}, 0x1111);
    EXPECT_EQ(uint16_t{e[0].Word3}, 0x2222);
    EXPECT_EQ(uint32_t{e[1].Code}, EVENT_ASSOCIATED);
    EXPECT_EQ(uint32_t{e[1].EventDword}, 0x01020304u);
    EXPECT_EQ(uint32_t{e[2].Code}, EVENT_REASSOCIATED);
    EXPECT_EQ(Mac(std::to_array(e[2].SecondAddress)), second);
    EXPECT_EQ(uint32_t{e[3].Code}, EVENT_DISASSOCIATED);
    EXPECT_EQ(uint16_t{e[3].Word2}, 0x33);
    EXPECT_EQ(uint32_t{e[4].Code}, EVENT_INFO_TYPE_6);
    EXPECT_EQ(uint32_t{e[5].Code}, EVENT_INFO_TYPE_7);
    EXPECT_EQ(flags(kPeer), 0u) << "associated, then disassociated: released";
    EXPECT_EQ(a->LastEvent5Word, 0x33);
    EXPECT_FALSE(a->ModeFlags & FLAG_TX_ENABLED) << "a disassociation while associated";
}

TEST_F(InfoEventTest, BssInformationReplacesTheCurrentBss) {
    // L counts the bytes behind itself: 8 of timestamp, 2 of interval, 2 of capability and 5 for
    // the SSID element make 17.
    const Bytes entry = {0x06, 1, 2,   3,   4,  5, 0x30, 0, 17, 0,  // BSSID, signal, L = 17
                         0,    0, 0,   0,   0,  0, 0,    0,         // timestamp
                         100,  0, 2,   0,                           // interval, IBSS capability
                         0,    3, 'a', 'd', 'h'};                   // SSID "adh"
    event(10, entry);
    EXPECT_EQ(a->CurrentBss.Bssid[5], 5);
    // Reading the SSID as a C string relies on a zero byte after its three characters in
    // CurrentBss.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a->CurrentBss.Ssid)), "adh");
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(uint32_t{events()[0].Code}, EVENT_BSS_INFO);
    EXPECT_EQ(events()[0].Address[0], 0x06);
}

TEST_F(InfoEventTest, FullLogRingDropsTheOldestRecords) {
    // Records of 100 words (count, code, 98 characters): five fit in 512 words with room
    // to spare, a sixth drops the oldest.
    const std::string text(98, 'x');
    for (uint16_t code = 1; code <= 5; ++code) {
        card.raiseLogRecord(code, text);
        host->pumpInterrupts();
    }
    EXPECT_EQ(a->LogReadIndex, 0u);
    // Five records of 100 words end at 500 and leave 12 words free, too few for a sixth.
    EXPECT_EQ(a->LogWriteIndex, 500u);
    card.raiseLogRecord(6, text);
    host->pumpInterrupts();
    EXPECT_EQ(a->LogReadIndex, 100u) << "the first record went";
    // 600 mod 512 is 88: the sixth record puts 12 words at the end of the ring and the other 88 at
    // its start.
    EXPECT_EQ(a->LogWriteIndex, (500u + 100u) % 512u);
    // The count word includes itself and the code word, 98 + 2 = 100, so adding it to a record's
    // index leads to the next record.
    EXPECT_EQ(a->LogRing[500], 100);
    EXPECT_EQ(a->LogRing[501], 6) << "the code word follows the count";
    EXPECT_EQ(events().size(), 6u);
    EXPECT_EQ(uint32_t{events().back().Code}, EVENT_FIRMWARE_LOG);
}

TEST_F(InfoEventTest, OversizedAndShortEventsAreDrained) {
    // The first argument is the length in bytes. The three bad events are queued without pumping,
    // so the good one behind them is read from the same FIFO; words left over from any of them
    // would spoil it.
    card.injectRawInfoEvent(600, std::vector<uint16_t>(300, 0x0101));
    card.injectRawInfoEvent(3, {0x0001, 0x0000});
    card.injectRawInfoEvent(1200, std::vector<uint16_t>(600, 0x0008));
    event(1, fields(kPeer, 0));
    ASSERT_EQ(events().size(), 1u) << "only the well-formed event";
    EXPECT_EQ(uint32_t{events()[0].Code}, EVENT_AUTHENTICATED);
    EXPECT_EQ(a->State, STATE_DOZE);
}

// Random event bodies never make the reader overrun EventBuffer or lose its footing.
TEST_F(InfoEventTest, RandomEventsLeaveTheAdapterWorking) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        const uint16_t length = uint16_t(random() % 700);
        // Rounded up, because an odd length still takes a whole word for its last byte.
        std::vector<uint16_t> words((length + 1) / 2);
        for (auto& w : words)
            w = uint16_t(random());
        // Word 2 holds the event type. Bodies of one or two words have no such word and go in as
        // they are.
        if (words.size() > 2)
            words[2] = uint16_t(random() % 12);  // mostly known types
        card.injectRawInfoEvent(length, words);
        host->pumpInterrupts();
        ASSERT_NE(a->State, STATE_DEAD);
        ASSERT_LT(a->LogWriteIndex, kLogRingWords);
        ASSERT_LT(a->LogReadIndex, kLogRingWords);
    }
    // Some random events may have been valid and left records, so the check is for exactly one
    // more record and not for a fixed number.
    const size_t before = events().size();
    event(3, fields(kPeer, 0));
    EXPECT_EQ(events().size(), before + 1);
}

}  // namespace
}  // namespace test
