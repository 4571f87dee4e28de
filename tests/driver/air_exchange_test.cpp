// Two adapters of one ad hoc network exchange Ethernet frames through their cards and the
// emulated air, with the air captured and read back by an independent dissector.
#include <unistd.h>

#include "emulator/card/basic_firmware.h"
#include "emulator/radio/medium.h"
#include "emulator/radio/pcap_capture.h"
#include "tests/driver/data_path_fixture.h"

namespace test {
namespace {

// Drives two emulated cards and two driver instances in one ad hoc cell and checks that what one
// side sends, the other indicates unchanged. The fixture puts both adapters straight into the
// joined state, so no scan or join traffic precedes the data. Each send is pumped to completion
// before the next, which keeps frames strictly alternating between the sides. The test relies on
// that order twice: when it matches received frames to sent ones by index, and when it tells the
// sender of a captured frame by its line number.
constexpr Mac kIbss = {0x06, 0x36, 0x00, 0x00, 0x00, 0x07};
constexpr Mac kSecondAddress = {0x02, 0x57, 0x36, 0x00, 0x00, 0x02};
constexpr uint8_t kChannel = 6;

// One end of the link. It owns the packets it sent, because a send returns pending and their bytes
// are compared again once all traffic is over.
struct Side {
    emulator::Card* card;
    ndis::MiniportAdapter* miniport;
    ndis::RecordingProtocol protocol;
    Mac address;
    std::vector<std::unique_ptr<ndis::OwnedPacket>> sent;
};

class AirExchangeTest : public CardFixture {
  public:
    void SetUp() override {
        CardFixture::SetUp();
        startHost();
        auto model = std::make_unique<emulator::BasicFirmware>();
        model->setLong(emulator::kLongStationAddress, kSecondAddress);
        // The address must be in the firmware model before the adapter is initialized and the
        // address read back; otherwise the cards could not be told apart.
        second.setFirmwareModel(std::move(model));
        host->bus().attach(0x340, 16, 11, second);
        capturePath = (files / "air.pcap").string();
        capture = emulator::PcapCapture::create(capturePath);
        ASSERT_NE(capture, nullptr);
        medium.setTap(capture.get());
        // Both adapters are initialized while this list is built, before the body runs for either
        // side. The port and interrupt given to setup must equal those used in attach above.
        for (auto [side, c, miniport] : {std::tuple{&a, &card, &initialize()},
                                         std::tuple{&b, &second, &initialize(setup(0x340, 11))}}) {
            ASSERT_EQ(miniport->initializeStatus(), NDIS_STATUS_SUCCESS);
            side->card = c;
            side->miniport = miniport;
            side->address = c->stationAddress();
            host->bind(*miniport, side->protocol);
            medium.attach(*c, kChannel);
            c->attachAir(&medium);
            c->setBssid(kIbss);
            joinAdHoc(*side);
        }
    }

    // As the start or join of an IBSS leaves the adapter.
    void joinAdHoc(Side& side) {
        // Writes the driver's state directly instead of submitting a join; the card's half is the
        // setBssid call in SetUp.
        Adapter* x = context(*side.miniport);
        std::copy(side.address.begin(), side.address.end(), x->MacAddress);
        std::copy(kIbss.begin(), kIbss.end(), x->CurrentBss.Bssid);
        x->ModeFlags |= FLAG_TX_STARTED | FLAG_TX_ENABLED | FLAG_IN_BSS | FLAG_IBSS;
        x->DropMask = 0;
    }

    // Frames of 802.3 form (length field) round-trip exactly at every size; Ethernet II
    // frames do from 60 bytes on (shorter ones come back padded to 60).
    static Bytes frameOf(size_t size, const Mac& to, const Mac& from) {
        // Size 60 carries length 46, size 61 carries type 0x0800, size 62 carries length 48. Below
        // 60 only the length form is used, since the length lets the receiver drop the padding.
        const bool ethernetII = size >= 60 && size % 2;
        Bytes f = ethernet(to, from, ethernetII ? 0x0800 : uint16_t(size - 14), size - 14);
        if (size > 14 && !ethernetII)
            f[14] = 0x10;  // not an LLC/SNAP start
        return f;
    }

    // Sends one frame in a single buffer and pumps until it has crossed, so the order of calls is
    // the order on the air.
    void send(Side& from, Side& to, size_t size) {
        from.sent.push_back(std::make_unique<ndis::OwnedPacket>(
            frameOf(size, to.address, from.address), std::vector<UINT>{UINT(size)}));
        ASSERT_EQ(host->send(*from.miniport, from.sent.back()->packet()), NDIS_STATUS_PENDING);
        host->pumpInterrupts();
    }

    emulator::Card second;
    // The medium gets only a raw pointer to this, so the capture must stay alive while frames are
    // sent.
    std::unique_ptr<emulator::PcapCapture> capture;
    std::string capturePath;
    Side a, b;
};

TEST_F(AirExchangeTest, FramesOfEverySizeCrossTheAirByteForByte) {
    // Taken after both adapters are up, so that only allocations made during the traffic count.
    const uint64_t allocations = host->allocations();
    for (size_t size = 14; size <= 1514; ++size) {
        send(a, b, size);
        send(b, a, size);
    }
    for (Side* side : {&a, &b}) {
        Side& other = side == &a ? b : a;
        ASSERT_EQ(side->protocol.frames().size(), other.sent.size());
        for (size_t i = 0; i < other.sent.size(); ++i) {
            const auto& f = side->protocol.frames()[i];
            // The frame is rebuilt from the header and look-ahead alone, so the look-ahead has to
            // hold the entire payload, up to 1500 bytes.
            Bytes got = f.header;
            got.insert(got.end(), f.lookAhead.begin(), f.lookAhead.end());
            ASSERT_EQ(got, other.sent[i]->bytes()) << "frame " << i;
        }
        EXPECT_EQ(side->protocol.sendCompletions().size(), side->sent.size());
        const Adapter* x = context(*side->miniport);
        const Adapter* y = context(*other.miniport);
        EXPECT_EQ(x->XmitOk, y->DirectedFramesRcv);
        EXPECT_EQ(x->DirectedBytesXmit, y->DirectedBytesRcv);
        EXPECT_EQ(x->XmitError + x->RcvError, 0u);
        // The test never adds a station, so the entry for the peer must come from the driver's own
        // handling of the traffic.
        StationEntry* peer = FindStation(const_cast<Adapter*>(x), other.address.data());
        ASSERT_NE(peer, nullptr);
        EXPECT_TRUE(peer->Flags & STA_ADHOC_PEER);
    }
    EXPECT_EQ(host->allocations(), allocations) << "nothing allocated per frame";

    // The capture, read by tshark: data frames between the two, SNAP where Ethernet II was sent.
    ASSERT_TRUE(capture->close());
    const std::string command = "tshark -n -r '" + capturePath +
                                "' -T fields -e wlan.fc.type_subtype -e wlan.sa -e wlan.da "
                                "-e wlan.bssid -e llc.type 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    char line[512];
    while (fgets(line, sizeof line, pipe))
        lines.emplace_back(line);
    ASSERT_EQ(pclose(pipe), 0) << "tshark must be installed";
    ASSERT_EQ(lines.size(), a.sent.size() + b.sent.size());
    const std::string addressA = "02:57:36:00:00:01", addressB = "02:57:36:00:00:02";
    const std::string ibss = "06:36:00:00:00:07";
    size_t snap = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        std::vector<std::string> f;
        std::string field;
        // An empty column still yields an empty string, which keeps llc.type at index 4 when a
        // frame has none.
        for (char ch : lines[i]) {
            if (ch == '\t' || ch == '\n') {
                f.push_back(field);
                field.clear();
            } else {
                field += ch;
            }
        }
        ASSERT_GE(f.size(), 4u);
        EXPECT_EQ(std::stoul(f[0], nullptr, 0), 0x20u) << "a data frame";
        // Each round sends from a first and then from b, so even lines belong to a.
        const bool fromA = i % 2 == 0;
        EXPECT_EQ(f[1], fromA ? addressA : addressB);
        EXPECT_EQ(f[2], fromA ? addressB : addressA);
        EXPECT_EQ(f[3], ibss);
        if (f.size() > 4 && !f[4].empty()) {
            EXPECT_EQ(std::stoul(f[4], nullptr, 0), 0x0800u);
            ++snap;
        }
    }
    // (1513 - 61) / 2 + 1 = 727 odd sizes in each direction.
    EXPECT_EQ(snap, 2 * 727u) << "the odd sizes from 61 to 1513, both ways";
}

}  // namespace
}  // namespace test
