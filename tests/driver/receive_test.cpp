// The receive path: 802.11 frames the card heard, converted, filtered, counted and
// indicated to the protocol.
#include "driver/receive/receive.h"
#include "driver/hostif/registers.h"
#include "interface/wire_bytes.h"
#include "tests/driver/data_path_fixture.h"

namespace test {
namespace {

// Lets the emulated card hear 802.11 frames and checks what the adapter makes of them. A test
// builds a frame with fromDs() and llc() and passes it to hear(), which pumps interrupts so that
// the receive path runs to its end. The outcome is then read from the frames the recording
// protocol was given, from the adapter's and the access point station's counters, and from the
// ring that keeps the maker's frames.
constexpr Mac kVendorGroup = {0x01, 0x5B, 0xD2, 0x00, 0x00, 0x00};
constexpr uint16_t kSignal = 0x2A;

// A from-DS data frame of the access point: address 1 = DA, 2 = BSSID, 3 = SA.
Bytes fromDs(const Mac& da, const Mac& sa, const Bytes& body) {
    // Control, duration, three addresses and sequence make a 24-byte header, so the body starts at
    // 24; the sizes expected below build on that.
    Bytes f = {0x08, 0x02, 0, 0};
    f.insert(f.end(), da.begin(), da.end());
    f.insert(f.end(), kAccessPoint.begin(), kAccessPoint.end());
    f.insert(f.end(), sa.begin(), sa.end());
    f.insert(f.end(), {0, 0});
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// The payload counts up from 0x30, so a shifted or shortened copy shows in a comparison.
Bytes llc(Bytes head, size_t payload) {
    for (size_t i = 0; i < payload; ++i)
        head.push_back(uint8_t(0x30 + i));
    return head;
}

class ReceiveTest : public DataPathFixture {
  public:
    void hear(const Bytes& frame) {
        card.hear(frame, kSignal);
        // Pumping after each frame makes it a batch of its own with its own receive-complete.
        // Tests that need several frames waiting at once call card.hear() directly.
        host->pumpInterrupts();
    }
    // The indicated frame as one Ethernet frame.
    Bytes indicated(size_t i) const {
        // at() throws if frame i was never indicated. Header and look-ahead make up the whole
        // Ethernet frame only because the look-ahead holds everything after the header.
        const auto& f = protocol.frames().at(i);
        Bytes b = f.header;
        b.insert(b.end(), f.lookAhead.begin(), f.lookAhead.end());
        return b;
    }
};

// The last two fields are expectations: bytes 12 and 13 of the Ethernet frame, and its whole
// length with padding.
struct ConversionCase {
    const char* what;
    Bytes body;
    uint16_t typeOrLength;
    size_t length;
};

TEST_F(ReceiveTest, ConversionsToEthernet) {
    const ConversionCase cases[] = {
        // n = 4 + 24 + 32: 24 bytes of payload after the SNAP header, raised to 60.
        {"RFC 1042", llc({0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00}, 24), 0x0800, 60},
        {"bridge tunnel", llc({0xAA, 0xAA, 0x03, 0, 0, 0xF8, 0x81, 0x37}, 100), 0x8137, 114},
        // n = 100: an 802.3 frame of 86 bytes with the length field 72.
        {"plain LLC", llc({0x42, 0x42, 0x03}, 69), 72, 86},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = protocol.frames().size();
        hear(fromDs(own, kPeer, c.body));
        ASSERT_EQ(protocol.frames().size(), before + 1);
        const Bytes e = indicated(before);
        ASSERT_EQ(e.size(), c.length);
        EXPECT_EQ(Mac(std::to_array({e[0], e[1], e[2], e[3], e[4], e[5]})), own);
        EXPECT_EQ(Mac(std::to_array({e[6], e[7], e[8], e[9], e[10], e[11]})), kPeer);
        EXPECT_EQ(e[12] << 8 | e[13], c.typeOrLength);
        // From 0x0800 up the field is a type: the 8 bytes of LLC and SNAP are gone, their type
        // having moved into the header. Below that it is a length and the LLC header stays in the
        // payload. The bridge tunnel body of 108 bytes thus gives 108 - 8 + 14 = 114.
        const size_t skip = c.typeOrLength >= 0x0800 ? 8 : 0;
        const Bytes payload(c.body.begin() + skip, c.body.end());
        EXPECT_EQ(Bytes(e.begin() + 14, e.begin() + 14 + payload.size()), payload);
        EXPECT_TRUE(std::all_of(e.begin() + 14 + payload.size(), e.end(), [](uint8_t b) {
            return b == 0;
        })) << "padding is zero";
    }
    EXPECT_EQ(a->DirectedFramesRcv, 3u);
    EXPECT_EQ(a->LastRxInfo, kSignal);
    // The unary plus hands EXPECT_EQ a copy of the value instead of a reference to the record's
    // field.
    EXPECT_EQ(+a->ApStation->Details.FramesReceived, 3u);
    EXPECT_EQ(protocol.receiveCompletes(), 3);
}

TEST_F(ReceiveTest, MakerProtocolFramesAreKeptAndIndicatedRaw) {
    const Bytes body = llc({0xAA, 0xAA, 0x03, 0x00, 0x5B, 0xD2, 0x12, 0x34}, 10);
    const Bytes frame = fromDs(own, kPeer, body);
    hear(frame);
    ASSERT_EQ(protocol.frames().size(), 1u);
    // The frame is 24 + 8 + 10 = 42 bytes, so 32 are indicated: the LLC and SNAP headers are kept,
    // and the frame is not raised to 60.
    EXPECT_EQ(indicated(0).size(), frame.size() - 24 + 14) << "as 802.3 with its length field";
    // A record is a two-byte length and the frame, rounded up to an even size: 42 + 2 = 44.
    EXPECT_EQ(a->VendorRingFill, (frame.size() + 2 + 1) & ~size_t{1});
    EXPECT_EQ(wire::ReadLe<uint16_t>(a->VendorRing), int(frame.size()));
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), a->VendorRing + 2));
    const auto events = eventsSinceJoin();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(uint32_t{events[0].Code}, VENDOR_FRAME_EVENT);

    // Nobody reads the ring: 23 records of 44 bytes leave 12 of its 1024 free.
    for (int i = 1; i < 23; ++i)
        hear(frame);
    ASSERT_EQ(a->VendorRingFill, 23 * 44u);
    const Bytes thirty = fromDs(own, kPeer, llc({0xAA, 0xAA, 0x03, 0x00, 0x5B, 0xD2}, 0));
    ASSERT_EQ(thirty.size(), 30u);
    // This record needs 32 bytes and 12 are free. The ring drops it whole and counts the loss,
    // leaving its fill as it was.
    hear(thirty);
    EXPECT_EQ(a->VendorRingOverflows, 1u);
    EXPECT_EQ(a->VendorRingFill, 23 * 44u);
    EXPECT_EQ(protocol.frames().size(), 24u) << "the frame itself still goes on";
}

// The protocol's packet filter and its multicast list (with or without the maker's group)
// decide what is indicated.
TEST_F(ReceiveTest, FilterDecidesWhatIsIndicated) {
    const Bytes body = llc({0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00}, 40);
    // The local kBroadcast is a filter bit and hides the address of the same name, which the cases
    // therefore reach as test::kBroadcast.
    constexpr uint32_t kDirected = 1, kMulticast = 2, kBroadcast = 8;
    constexpr uint32_t kAll = kDirected | kMulticast | kBroadcast;
    const Mac multicast = {0x01, 0x00, 0x5E, 0, 0, 1};
    struct Case {
        const char* what;
        uint32_t filter;
        bool vendorGroup;
        Mac da;
        bool indicated;
    };
    // The maker's group has a rule of its own: the multicast bit alone does not let it through, it
    // must also be in the protocol's list.
    const Case cases[] = {
        {"directed", kAll, false, own, true},
        {"directed dropped", kAll & ~kDirected, false, own, false},
        {"multicast", kAll, false, multicast, true},
        {"multicast dropped", kAll & ~kMulticast, false, multicast, false},
        {"maker's group", kAll, false, kVendorGroup, false},
        {"maker's group listened to", kAll, true, kVendorGroup, true},
        {"broadcast", kAll, false, test::kBroadcast, true},
        {"broadcast dropped", kAll & ~kBroadcast, false, test::kBroadcast, false},
        {"everything dropped", 0, false, own, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setPacketFilter(c.filter);
        const Bytes list =
            c.vendorGroup ? Bytes(kVendorGroup.begin(), kVendorGroup.end()) : Bytes{};
        // The list is set in every case, empty or not, so that no case inherits the maker's group
        // from the one before.
        ASSERT_EQ(
            host->set(*miniport, OID_802_3_MULTICAST_LIST, list.data(), ULONG(list.size())).status,
            NDIS_STATUS_PENDING);
        // The set is still pending here; it has to finish before the frame is heard, or the old
        // list could decide.
        host->pumpInterrupts();
        const size_t before = protocol.frames().size();
        const uint32_t stationFrames = a->ApStation->Details.FramesReceived;
        hear(fromDs(c.da, kPeer, body));
        EXPECT_EQ(protocol.frames().size(), before + (c.indicated ? 1 : 0));
        // The station's count rises for dropped frames too, so it is independent of the filter.
        EXPECT_EQ(+a->ApStation->Details.FramesReceived, stationFrames + 1) << "the station counts";
    }
    // Nine frames were heard, but these counters hold only the four indicated ones: one directed,
    // one multicast and one for the maker's group, one broadcast.
    EXPECT_EQ(a->DirectedFramesRcv, 1u);
    EXPECT_EQ(a->MulticastFramesRcv, 2u);
    EXPECT_EQ(a->BroadcastFramesRcv, 1u);
}

TEST_F(ReceiveTest, TenFramesPerReceiveComplete) {
    card.faults().completeOnPoll = 0;
    // Eleven frames wait before the adapter looks.
    const Bytes frame = fromDs(own, kPeer, llc({0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00}, 40));
    // All eleven are queued before the pump. The adapter signals completion after ten frames and
    // again after the one left over, hence two.
    for (int i = 0; i < 11; ++i)
        card.hear(frame, kSignal);
    host->pumpInterrupts();
    EXPECT_EQ(protocol.frames().size(), 11u);
    EXPECT_EQ(protocol.receiveCompletes(), 2);
}

TEST_F(ReceiveTest, MalformedFramesAreDrainedAndCounted) {
    const Bytes good = fromDs(own, kPeer, llc({0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00}, 40));
    // One frame of 3000 bytes and one of 20, shorter than the 24-byte header. The good frame
    // behind them arrives intact only if both were removed from the card in full.
    card.injectRawFrame(3000, std::vector<uint16_t>(1500, 0x4141));
    card.injectRawFrame(20, std::vector<uint16_t>(10, 0x4242));
    card.hear(good, kSignal);
    host->pumpInterrupts();
    EXPECT_EQ(a->RcvError, 2u);
    ASSERT_EQ(protocol.frames().size(), 1u);
    EXPECT_EQ(indicated(0).size(), 60u) << "54 bytes raised to the minimum";
}

TEST_F(ReceiveTest, TransferDataCopiesFromTheIndicatedFrame) {
    // The protocol asks for the payload from offset 10 during the indication.
    struct Transferring : ndis::RecordingProtocol {
        void onReceive(ndis::MiniportAdapter& m, std::span<const uint8_t> header,
                       std::span<const uint8_t> lookAhead, UINT size,
                       const ndis::ReceiveIndication& indication) override {
            // The base class records the frame first, so the usual checks on frames still work
            // with this protocol.
            RecordingProtocol::onReceive(m, header, lookAhead, size, indication);
            // The packet's 30 bytes are split into buffers of 7 and 23, so the copy has to cross
            // from one to the other.
            target = std::make_unique<ndis::OwnedPacket>(Bytes(30, 0), std::vector<UINT>{7, 23});
            // The transfer must be made inside this call, while the indicated frame is still there
            // to copy from.
            indication.transferData(target->packet(), 10, 30, transferred);
        }
        std::unique_ptr<ndis::OwnedPacket> target;
        UINT transferred = 0;
    } transferring;
    host->bind(*miniport, transferring);
    const Bytes body = llc({0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00}, 60);
    hear(fromDs(own, kPeer, body));
    ASSERT_NE(transferring.target, nullptr);
    EXPECT_EQ(transferring.transferred, 30u);
    // Offset 10 counts from the end of the Ethernet header. The 8 bytes of LLC and SNAP are not
    // part of that payload, so the copy is bytes 18 to 47 of the body.
    EXPECT_EQ(transferring.target->bytes(), Bytes(body.begin() + 8 + 10, body.begin() + 8 + 40));
}

// As an access point the card hears to-DS frames of its stations: the destination is
// address 3, the source address 2, and a station the table does not know gets no entry.
TEST_F(ReceiveTest, AsAnAccessPointTheDestinationIsAddressThree) {
    Bytes start(0x4C, 0);
    start[4] = 'A';
    start[0x28] = 1;
    start[0x30] = 6;
    start[0x36] = 1;  // an infrastructure BSS of its own
    // The card's firmware runs no access point of its own: it is told to agree.
    card.plan({.only = emulator::CommandClass::Management, .reply = emulator::Reply{0, {}}});
    auto started = kranman.submit(kranman.adapters().back(), 0x9500264C, start, 8);
    // The start needs the card's answer, so the request finishes only during the pump, and the
    // adapter's access point flag is checked after it.
    host->pumpInterrupts();
    ASSERT_EQ(started->status(), 0u);
    ASSERT_TRUE(a->ModeFlags & FLAG_AP);
    card.setBssid(std::nullopt);
    const Mac station = {0x02, 0x00, 0x00, 0x00, 0x0C, 0x03};
    Bytes f = {0x08, 0x01, 0, 0};  // to DS: address 1 = BSSID, 2 = SA, 3 = DA
    f.insert(f.end(), own.begin(), own.end());
    f.insert(f.end(), station.begin(), station.end());
    f.insert(f.end(), kPeer.begin(), kPeer.end());
    f.insert(f.end(), {0, 0});
    const Bytes body = llc({0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00}, 50);
    f.insert(f.end(), body.begin(), body.end());
    hear(f);
    ASSERT_EQ(protocol.frames().size(), 1u);
    const Bytes e = indicated(0);
    // The adapter's own address, which was address 1 and named the BSS, does not appear in the
    // indicated header: the destination comes from address 3 and the source from address 2.
    EXPECT_EQ(Bytes(e.begin(), e.begin() + 6), Bytes(kPeer.begin(), kPeer.end()));
    EXPECT_EQ(Bytes(e.begin() + 6, e.begin() + 12), Bytes(station.begin(), station.end()));
    EXPECT_EQ(FindStation(a, station.data()), nullptr);
}

}  // namespace
}  // namespace test
