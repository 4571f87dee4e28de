// Management requests the driver answers from its own state, submitted by the management
// driver's stand-in with its input and output buffers.
#include <cstring>

#include "driver/engine/engine.h"
#include "driver/hostif/registers.h"
#include "driver/stations/station_table.h"
#include "emulator/card/basic_firmware.h"
#include "emulator/card/smart_card_slot.h"
#include "interface/kranman/request_codes.h"
#include "tests/driver/data_path_fixture.h"
#include "tests/driver/request_bytes.h"

namespace test {
namespace {

// A bound adapter beside the access point of "LabNet", joined only where a test joins.
class ManagementTest : public BoundAdapterFixture {
  public:
    // Submits and lets the adapter run; the finished request.
    std::shared_ptr<kranman::Request> request(uint32_t code, Bytes input, uint32_t outputCapacity) {
        // A request answered at once is finished before the pump, one that needs the card finishes
        // during it; either way the caller gets a finished request. The newest adapter in the list
        // is the one addressed.
        auto r = kranman.submit(kranman.adapters().back(), code, std::move(input), outputCapacity);
        host->pumpInterrupts();
        EXPECT_TRUE(r->finished());
        return r;
    }
    std::shared_ptr<kranman::Request> getAttribute(uint32_t id, uint32_t capacity) {
        // The id goes at offset 4 of the input. The reply holds a 32-bit status at 0, the value's
        // 16-bit length at 4 and the value from 6, so capacity must be the value's size plus 6.
        return request(REQ_GET_ATTRIBUTE, u32(0) + u32(id), capacity);
    }
    std::shared_ptr<kranman::Request> setAttribute(uint32_t id, const Bytes& value) {
        // The size byte and the zero after it read as one little-endian 16-bit length at offset 8,
        // with the value from 10; built this way, a value may have at most 255 bytes. The reply
        // needs room for the status only.
        return request(REQ_SET_ATTRIBUTE,
                       u32(0) + u32(id) + Bytes{uint8_t(value.size()), 0} + value, 4);
    }
};

TEST_F(ManagementTest, LocalAttributeNeedsRoomForItsValue) {
    ASSERT_EQ(setAttribute(0x8005, {0x34, 0x12})->status(), 0u);
    // The value takes 2 bytes after the 6 of status and length, so 8 is the smallest output that
    // works and 7 is one short. The refusal is found both as the request's status and in the
    // output at 0.
    auto small = getAttribute(0x8005, 7);
    EXPECT_EQ(small->status(), RESULT_REFUSED_OR_TOO_SMALL);
    EXPECT_EQ(at32(small->output(), 0), RESULT_REFUSED_OR_TOO_SMALL);
    auto fits = getAttribute(0x8005, 8);
    EXPECT_EQ(fits->status(), 0u);
    EXPECT_EQ(at16(fits->output(), 4), 2);
    EXPECT_EQ(at16(fits->output(), 6), 0x1234);
}

TEST_F(ManagementTest, LocalAttributesByTheirRules) {
    struct Case {
        uint32_t id;
        uint32_t status;
        Bytes value;
    };
    // These are read before any join, which is why the two ids that depend on a BSS are refused
    // here. The rows with an error status carry an empty value because only successful reads have
    // their value compared.
    const Case outside[] = {
        {0x800D, RESULT_NOT_IN_BSS, {}},
        {0x8006, RESULT_NOT_IN_BSS, {}},
        {0x8015, 0, {2, 0}},
        {0x8021, 0, u32(0x124)},
        {0x8014, RESULT_REFUSED_OR_TOO_SMALL, {}},
        {0x9000, RESULT_REFUSED_OR_TOO_SMALL, {}},
    };
    for (const auto& c : outside) {
        SCOPED_TRACE(c.id);
        auto r = getAttribute(c.id, 64);
        EXPECT_EQ(r->status(), c.status);
        ASSERT_TRUE(r->completed());
        if (c.status == 0) {
            const Bytes out = r->output();
            EXPECT_EQ(Bytes(out.begin() + 6, out.begin() + 6 + c.value.size()), c.value);
        }
    }
    // The join comes after the loop, as it changes the answer of 0x800D from RESULT_NOT_IN_BSS to
    // the network's name, 6 bytes without a terminator.
    joinInfrastructure();
    auto ssid = getAttribute(0x800D, 64);
    EXPECT_EQ(ssid->status(), 0u);
    EXPECT_EQ(at16(ssid->output(), 4), 6);
    const Bytes out = ssid->output();
    EXPECT_EQ(std::string(out.begin() + 6, out.begin() + 12), "LabNet");
}

TEST_F(ManagementTest, LocalAttributeWrites) {
    ASSERT_TRUE(a->ModeFlags & FLAG_TIMEOUTS);
    EXPECT_EQ(setAttribute(0x8001, {0})->status(), 0u);
    EXPECT_FALSE(a->ModeFlags & FLAG_TIMEOUTS);
    // A value other than 1 turns the flag on as well.
    EXPECT_EQ(setAttribute(0x8002, {7})->status(), 0u);
    EXPECT_TRUE(a->ModeFlags & FLAG_HINT_ON_BAD_REF);
    EXPECT_EQ(setAttribute(0x8005, {0x34, 0x12})->status(), 0u);
    EXPECT_EQ(a->DefaultTxWord, 0x1234);
    // This attribute is two bytes wide; a single byte is refused rather than widened.
    EXPECT_EQ(setAttribute(0x8005, {0x34})->status(), RESULT_REFUSED_OR_TOO_SMALL);
    // This write carries no value and acts instead: the card sees one hint.
    EXPECT_EQ(setAttribute(0x8013, {})->status(), 0u);
    EXPECT_EQ(card.hints(), 1u);
}

TEST_F(ManagementTest, AttributeZeroAndStatisticsAreAnsweredAtOnce) {
    // Submitted directly and not through request(), which would pump interrupts: kSubmitCompleted
    // then proves that the answer was ready when the submission returned, without help from the
    // card.
    auto zero = kranman.submit(kranman.adapters().back(), REQ_GET_ATTRIBUTE, u32(0) + u32(0), 8);
    EXPECT_EQ(zero->submitResult(), kranman::kSubmitCompleted);
    EXPECT_EQ(at32(zero->output(), 0), RESULT_ATTRIBUTE_ZERO);
    auto stats = kranman.submit(kranman.adapters().back(), REQ_READ_STATISTICS, {}, 128);
    EXPECT_EQ(stats->submitResult(), kranman::kSubmitCompleted);
    EXPECT_EQ(at32(stats->output(), 4), a->State);
    EXPECT_EQ(at32(stats->output(), 8), kRequestPoolSize);
    EXPECT_EQ(at32(stats->output(), 44), a->InterruptMask);
    EXPECT_EQ(at32(stats->output(), 120), a->NextSequence);
    // Neither request was left waiting in the adapter.
    EXPECT_EQ(a->PendingCount, 0u);
}

TEST_F(ManagementTest, LockTwiceIsRefused) {
    EXPECT_EQ(request(REQ_LOCK, {}, 4)->status(), 0u);
    EXPECT_EQ(request(REQ_LOCK, {}, 4)->status(), REQ_STATUS_FAILED);
    EXPECT_EQ(request(REQ_UNLOCK, {}, 4)->status(), 0u);
    // This succeeds only if the refused lock was not counted: had locks nested, the single unlock
    // would have left one held.
    EXPECT_EQ(request(REQ_LOCK, {}, 4)->status(), 0u);
}

TEST_F(ManagementTest, LogRecordsAreReadOneAtATime) {
    // With no record waiting, the output still carries a terminated empty text at 6, so a reader
    // may print it without looking at the status first.
    auto empty = request(REQ_READ_LOG, {}, 64);
    EXPECT_EQ(empty->status(), RESULT_NOTHING_FOUND);
    EXPECT_EQ(empty->output()[6], 0) << "empty text";
    card.raiseLogRecord(0x42, "boot ok");
    // The record has to reach the adapter before the read is submitted; request() pumps only
    // afterwards.
    host->pumpInterrupts();
    auto record = request(REQ_READ_LOG, {}, 64);
    EXPECT_EQ(record->status(), 0u);
    EXPECT_EQ(at16(record->output(), 4), 0x42);
    EXPECT_STREQ(reinterpret_cast<const char*>(record->output().data() + 6), "boot ok");
    // Reading a record removes it, so the second read finds nothing.
    EXPECT_EQ(request(REQ_READ_LOG, {}, 64)->status(), RESULT_NOTHING_FOUND);
}

TEST_F(ManagementTest, StationsAreListedAsFarAsTheOutputReaches) {
    const uint8_t x[6] = {2, 0, 0, 0, 0, 1}, y[6] = {2, 0, 0, 0, 0, 2};
    const Bytes word = {0x77, 0x00};
    // Setting a word is enough to enter an unknown station in the table, so both addresses are
    // listed below without any frame from them.
    EXPECT_EQ(request(REQ_SET_STATION_WORD, u32(0) + Bytes(x, x + 6) + word, 4)->status(), 0u);
    EXPECT_EQ(request(REQ_SET_STATION_WORD, u32(0) + Bytes(y, y + 6) + word, 4)->status(), 0u);
    // The reply is a 12-byte head, with the number of entries returned at 4 and the number in the
    // table at 8, followed by entries of 14 bytes. Here 12 + 28 = 40 bytes take both.
    auto all = request(REQ_READ_STATIONS, u32(0) + u32(10), 12 + 2 * 14);
    EXPECT_EQ(at32(all->output(), 4), 2u);
    EXPECT_EQ(at32(all->output(), 8), 2u);
    // 39 bytes are one short of two entries: the second is left out whole, while the total at 8
    // still says 2, which tells the caller that more exist.
    auto one = request(REQ_READ_STATIONS, u32(0) + u32(10), 12 + 14 + 13);
    EXPECT_EQ(at32(one->output(), 4), 1u) << "only whole entries";
    EXPECT_EQ(at32(one->output(), 8), 2u);
    auto flags = request(REQ_READ_STATION_FLAGS, u32(0) + Bytes(x, x + 6), 8);
    EXPECT_EQ(at32(flags->output(), 4), STA_OWN_WORD);
    // The word 0xFFFF takes the station's own word away instead of storing it.
    EXPECT_EQ(
        request(REQ_SET_STATION_WORD, u32(0) + Bytes(x, x + 6) + Bytes{0xFF, 0xFF}, 4)->status(),
        0u);
    EXPECT_EQ(request(REQ_READ_STATION_FLAGS, u32(0) + Bytes(x, x + 6), 8)->status(),
              RESULT_NOTHING_FOUND)
        << "released with its last flag";
    // Detail entries take 46 bytes after the same 12-byte head. Only y is left, as x was released
    // above.
    auto details = request(REQ_READ_STATION_DETAILS, u32(0) + u32(10), 12 + 46);
    EXPECT_EQ(at32(details->output(), 4), 1u);
    const Bytes detail = details->output();
    EXPECT_EQ(Bytes(detail.begin() + 12, detail.begin() + 18), Bytes(y, y + 6));
}

// A data frame of the maker's protocol from the access point to this station.
Bytes vendorFrame(const Mac& own, size_t payload) {
    // The frame has 30 bytes before its payload: 24 of 802.11 header (control, duration, three
    // addresses, sequence) and 6 of LLC and SNAP ending in the maker's 00 5B D2. Payloads of 960
    // and 2 therefore make frames of 990 and 32 bytes.
    Bytes f = {0x08, 0x02, 0, 0};
    f.insert(f.end(), own.begin(), own.end());
    f.insert(f.end(), kAccessPoint.begin(), kAccessPoint.end());
    f.insert(f.end(), kPeer.begin(), kPeer.end());
    f.insert(f.end(), {0, 0, 0xAA, 0xAA, 0x03, 0x00, 0x5B, 0xD2});
    for (size_t i = 0; i < payload; ++i)
        f.push_back(uint8_t(i));
    return f;
}

// A ring record is a two-byte length and the frame. After the first record 1024 - 992 = 32 bytes
// are free, and a 32-byte frame needs 34, so the three small frames are lost and counted.
TEST_F(ManagementTest, VendorFramesLeaveTheRingOnlyWhenTheyFit) {
    // A frame of 990 bytes takes 992 of the ring's 1024; three more of 32 do not fit.
    const Bytes big = vendorFrame(own, 990 - 30);
    ASSERT_EQ(vendorFrame(own, 2).size(), 32u);
    card.hear(big, 0x20);
    for (int i = 0; i < 3; ++i)
        card.hear(vendorFrame(own, 2), 0x20);
    host->pumpInterrupts();
    // The reply needs 12 bytes before the frame, so this output is one byte short. The losses are
    // reported at 4 even though the read is refused.
    auto small = request(REQ_READ_VENDOR_FRAME, {}, 12 + 990 - 1);
    EXPECT_EQ(small->status(), RESULT_REFUSED_OR_TOO_SMALL);
    EXPECT_EQ(at32(small->output(), 4), 3u);
    // A refused read leaves the frame in the ring, so the caller can try again with a larger
    // output.
    EXPECT_EQ(a->VendorRingFill, 992u);
    auto fits = request(REQ_READ_VENDOR_FRAME, {}, 12 + 990);
    EXPECT_EQ(fits->status(), 0u);
    EXPECT_EQ(at32(fits->output(), 8), 990u);
    const Bytes frame = fits->output();
    EXPECT_EQ(Bytes(frame.begin() + 12, frame.end()), big);
    EXPECT_EQ(a->VendorRingFill, 0u);
    EXPECT_EQ(request(REQ_READ_VENDOR_FRAME, {}, 12 + 990)->status(), RESULT_NOTHING_FOUND);
}

TEST_F(ManagementTest, CurrentBssOnlyInsideABss) {
    EXPECT_EQ(request(REQ_READ_CURRENT_BSS, {}, 160)->status(), RESULT_NOT_IN_BSS);
    joinInfrastructure();
    auto bss = request(REQ_READ_CURRENT_BSS, {}, 160);
    EXPECT_EQ(bss->status(), 0u);
    const Bytes description = bss->output();
    // The description follows the 4-byte status, with the access point's address at its start and
    // the channel at 48. At the 153 bytes checked in layout32_check.cpp the reply takes 157, so
    // 160 is enough and 100 is not.
    EXPECT_EQ(description[4 + 48], 6) << "the channel of LabNet";
    EXPECT_EQ(Bytes(description.begin() + 4, description.begin() + 10),
              Bytes(kAccessPoint.begin(), kAccessPoint.end()));
    EXPECT_EQ(request(REQ_READ_CURRENT_BSS, {}, 100)->status(), RESULT_REFUSED_OR_TOO_SMALL);
}

// The media state is indicated when it changes only: a join of a network not joined before
// disconnects (as the adapter already is), the association connects, and a second join of the
// same network with its access point still associated connects again, silently.
TEST_F(ManagementTest, MediaStateIsIndicatedOnlyWhenItChanges) {
    ASSERT_EQ(a->MediaState, MEDIA_DISCONNECTED);
    const size_t before = miniport->statusEvents().size();
    // Looks at every event since the start of the test, not since the last call. The unchanged
    // single connect after the second join therefore means that this join indicated nothing.
    auto indicated = [this, before] {
        std::vector<NDIS_STATUS> statuses;
        for (size_t i = before; i < miniport->statusEvents().size(); ++i)
            if (miniport->statusEvents()[i].kind == ndis::StatusEvent::Indicate)
                statuses.push_back(miniport->statusEvents()[i].status);
        return statuses;
    };
    joinInfrastructure();
    EXPECT_THAT(indicated(), ::testing::ElementsAre(NDIS_STATUS_MEDIA_CONNECT));
    EXPECT_EQ(miniport->statusEvents().size(), before + 2) << "the indication and its completion";
    ASSERT_TRUE(manager->connect("LabNet"));
    EXPECT_EQ(a->MediaState, MEDIA_CONNECTED);
    EXPECT_THAT(indicated(), ::testing::ElementsAre(NDIS_STATUS_MEDIA_CONNECT));
}

TEST_F(ManagementTest, CardAttributesByIdClass) {
    // 0x20 and 0x21 are two-byte attributes, 0x210 and 0x211 four-byte ones, so their reads need 6
    // + 2 = 8 and 6 + 4 = 10 bytes. 0x1FE is given no value here, and both its read and its write
    // are refused.
    card.setAttribute(0x20, 0xBEEF);
    card.setAttribute(0x210, 0x12345678);
    card.setAttribute(0x21, 0);
    card.setAttribute(0x211, 0);
    auto shortValue = getAttribute(0x20, 8);
    EXPECT_EQ(shortValue->status(), 0u);
    EXPECT_EQ(at16(shortValue->output(), 4), 2);
    EXPECT_EQ(at16(shortValue->output(), 6), 0xBEEF);
    auto dword = getAttribute(0x210, 10);
    EXPECT_EQ(dword->status(), 0u);
    EXPECT_EQ(at32(dword->output(), 6), 0x12345678u);
    EXPECT_EQ(getAttribute(0x1FE, 8)->status(), RESULT_REFUSED_OR_TOO_SMALL) << "the card refuses";
    EXPECT_EQ(getAttribute(0x20, 7)->status(), RESULT_REFUSED_OR_TOO_SMALL) << "no room";

    EXPECT_EQ(setAttribute(0x21, {0x34, 0x12})->status(), 0u);
    EXPECT_EQ(card.attribute(0x21), 0x1234u);
    EXPECT_EQ(setAttribute(0x211, u32(0xA1B2C3D4))->status(), 0u);
    EXPECT_EQ(card.attribute(0x211), 0xA1B2C3D4u);
    EXPECT_EQ(setAttribute(0x1FE, {1, 0})->status(), RESULT_REFUSED_OR_TOO_SMALL);
}

TEST_F(ManagementTest, LongAttributesThroughTheirResponses) {
    const Bytes address = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(setAttribute(0x404, address)->status(), 0u);
    EXPECT_EQ(card.stationAddress(), (emulator::MacAddress{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    auto read = getAttribute(0x404, 12);
    EXPECT_EQ(read->status(), 0u);
    EXPECT_EQ(at16(read->output(), 4), 6);
    const Bytes out = read->output();
    EXPECT_EQ(Bytes(out.begin() + 6, out.end()), address);
    // Six bytes of value need 12 of output. With 11 the card's reply must still be taken in full;
    // the next read shows that nothing of it was left in the way.
    EXPECT_EQ(getAttribute(0x404, 11)->status(), RESULT_REFUSED_OR_TOO_SMALL)
        << "the reply is drained, not overrun";
    EXPECT_EQ(getAttribute(0x404, 12)->status(), 0u) << "and the adapter goes on";
    // For this long attribute the card's own result code comes back in the upper 16 bits of the
    // status, unlike 0x1FE above, which ends in the driver's general refusal.
    EXPECT_EQ(getAttribute(0x7FF, 12)->status() >> 16, emulator::kResultUnknownAttribute);
}

TEST_F(ManagementTest, SubcommandTwoAndRawBlocks) {
    EXPECT_EQ(request(REQ_SUBCOMMAND_2, u32(0) + Bytes{0x05, 0x00}, 4)->completed(), true);
    const auto& subcommand = card.received().back();
    EXPECT_EQ(subcommand.word, CMD_MANAGEMENT + 8);
    // The driver puts the subcommand's number at 4 of the block it sends and moves the caller's
    // word, here 5, to 6.
    EXPECT_EQ(at16(subcommand.bytes, 4), 2);
    EXPECT_EQ(at16(subcommand.bytes, 6), 5);
    // The two zero bytes at 4 are replaced by the mode, which comes from the request code; the
    // rest of the block reaches the card unchanged.
    auto raw = request(REQ_RAW_COMMAND_2, Bytes{9, 9, 9, 9, 0, 0, 7, 7}, 4);
    EXPECT_EQ(raw->status(), 0u);
    EXPECT_EQ(card.received().back().word, CMD_RAW + 8);
    EXPECT_EQ(card.received().back().bytes, (Bytes{9, 9, 9, 9, 2, 0, 7, 7})) << "mode 2 at 4";
    // Two bytes end before the mode's place at 4, so the block is refused.
    EXPECT_EQ(request(REQ_RAW_COMMAND_0, Bytes{1, 2}, 4)->status(), RESULT_REFUSED_OR_TOO_SMALL);
}

// A card in the adapter's reader that answers every unit with data and 90 00.
struct EchoingSim : emulator::SmartCardSlot {
    std::vector<uint8_t> transmit(std::span<const uint8_t> command) override {
        // Units are kept as they arrive, so a test can tell whether one reached the card at all
        // and whether it was altered on the way.
        units.emplace_back(command.begin(), command.end());
        Bytes answer(command.begin(), command.end());
        answer.insert(answer.end(), {0x90, 0x00});
        return answer;
    }
    std::vector<Bytes> units;
};

// Input: the unit's length at 4, then from 6 the reader header (the unit's length, the answer
// room, a reserved word) and the unit. The room at 8 and the 256 bytes the adapter returns
// limit the reply; the rest of the answer is drained.
Bytes subcommand13Input(const Bytes& unit, uint16_t room, uint16_t headerLength) {
    // The header's length is a parameter of its own so that a test can make it disagree with the
    // unit. The unit starts at 12.
    const auto length = uint16_t(unit.size());
    return u32(0) + u16(length) + u16(headerLength) + u16(room) + u16(0) + unit;
}

TEST_F(ManagementTest, SmartCardUnitsTravelThroughSubcommand13) {
    EchoingSim sim;
    card.setSmartCard(&sim);
    const Bytes select = {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};
    const Bytes readBinary = Bytes{0xA0, 0xB0, 0x00, 0x00, 0x00} + Bytes(300, 0x5A);
    struct Case {
        const char* what;
        Bytes unit;
        uint16_t room;
        size_t replied;
    };
    // The reply is the smallest of the answer's size, the room and 256. The 7-byte select is
    // answered with 9 bytes, so rooms of 64, 4 and 5 give 9, 4 and 5; the 305-byte unit is
    // answered with 307, of which 256 come back.
    const Case cases[] = {
        {"room for the whole answer", select, 64, select.size() + 2},
        {"room for part of it", select, 4, 4},
        {"an odd room", select, 5, 5},
        {"beyond the adapter's 256", readBinary, 400, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.units.clear();
        // The answer starts at 8 of the output, and 400 more bytes cover the largest room, so the
        // output's size never limits a case.
        auto r =
            request(REQ_SUBCOMMAND_13, subcommand13Input(c.unit, c.room, c.unit.size()), 8 + 400);
        ASSERT_EQ(r->status(), 0u);
        ASSERT_EQ(sim.units.size(), 1u);
        EXPECT_EQ(sim.units[0], c.unit);
        const Bytes out = r->output();
        ASSERT_EQ(at16(out, 4), c.replied);
        const Bytes answer = c.unit + Bytes{0x90, 0x00};
        EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 8 + c.replied),
                  Bytes(answer.begin(), answer.begin() + c.replied));
    }

    sim.units.clear();
    // The header says 9 for a unit of 7 bytes. The request fails before anything is passed to the
    // reader, as the empty list shows.
    auto mismatched = request(REQ_SUBCOMMAND_13, subcommand13Input(select, 64, 9), 8 + 64);
    EXPECT_NE(mismatched->status(), 0u) << "a header that disagrees with the unit";
    EXPECT_TRUE(sim.units.empty());

    card.setSmartCard(nullptr);
    // Without a card the request still finishes, with an error status and an answer length of 0.
    auto none = request(REQ_SUBCOMMAND_13, subcommand13Input(select, 64, select.size()), 8 + 64);
    EXPECT_NE(none->status(), 0u) << "no card in the reader";
    EXPECT_EQ(at16(none->output(), 4), 0);
}

}  // namespace
}  // namespace test
