// The data path with its outside input: the first byte chooses a packet to send or a frame
// the card received. A packet: the next byte gives its buffer count, one byte per buffer its
// size, the rest is the frame, split into those buffers. A received frame: the next four
// bytes are the protocol's transfer (offset, count) during the indication, then the length
// word and the words the card hands over. The adapter runs its own BSS (an access point or
// an IBSS, as the adapter's first input chose). A packet comes back at most once, a transfer
// never writes past its packet nor reads past the frame, and the adapter stays alive.
#include <deque>

#include "emulator/radio/medium.h"
#include "interface/kranman/request_codes.h"
#include "interface/wire_bytes.h"
#include "platform/ndis/owned_packet.h"
#include "platform/ndis/protocol.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/started_adapter.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr UINT kTransferRoom = 1600;

// A protocol that asks for part of every frame during its indication.
class TransferringProtocol final : public ndis::Protocol {
  public:
    void onReceive(ndis::MiniportAdapter&, std::span<const uint8_t> header,
                   std::span<const uint8_t>, UINT packetSize,
                   const ndis::ReceiveIndication& indication) override {
        FuzzCheck(header.size() == 14, "an Ethernet header");
        const Bytes room(kTransferRoom, 0);
        ndis::OwnedPacket target(room, {kTransferRoom / 2, kTransferRoom / 2});
        UINT transferred = 0;
        const NDIS_STATUS status =
            indication.transferData(target.packet(), offset, count, transferred);
        if (status == NDIS_STATUS_SUCCESS)
            FuzzCheck(transferred <= count && transferred <= packetSize,
                      "no more transferred than asked for and than the frame holds");
    }
    void onReceiveComplete(ndis::MiniportAdapter&) override {}
    void onSendComplete(ndis::MiniportAdapter&, PNDIS_PACKET packet, NDIS_STATUS) override {
        ++completions[packet];
    }
    void onStatus(ndis::MiniportAdapter&, NDIS_STATUS) override {}
    void onStatusComplete(ndis::MiniportAdapter&) override {}

    UINT offset = 0, count = 0;
    std::map<PNDIS_PACKET, int> completions;
};

Bytes Packet(std::vector<uint8_t> sizes, Bytes frame) {
    Bytes b = {0, uint8_t(sizes.size())};
    b.insert(b.end(), sizes.begin(), sizes.end());
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
}

// A data frame as the card holds it: receive information, 2 unused bytes, the 802.11
// header, a SNAP header and a payload.
Bytes Received(uint16_t offset, uint16_t count, size_t payload) {
    Bytes frame = {0x40, 0x00, 0, 0, 0x08, 0x02, 0, 0};
    frame.insert(frame.end(),
                 {0x02, 0, 0, 0, 0, 9, 0x02, 0, 0, 0, 0x0B, 2, 0x02, 0, 0, 0, 0x0B, 2, 0, 0});
    frame.insert(frame.end(), {0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00});
    for (size_t i = 0; i < payload; ++i)
        frame.push_back(uint8_t(i));
    const uint16_t length = uint16_t(frame.size());
    Bytes b = {1,
               uint8_t(offset),
               uint8_t(offset >> 8),
               uint8_t(count),
               uint8_t(count >> 8),
               uint8_t(length),
               uint8_t(length >> 8)};
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
}

Bytes Ethernet(size_t payload) {
    Bytes b = {0x02, 0, 0, 0, 0x0B, 2, 0x02, 0, 0, 0, 0, 9, 0x08, 0x00};
    for (size_t i = 0; i < payload; ++i)
        b.push_back(uint8_t(i * 3));
    return b;
}

// Starts the adapter's own BSS on an air of its own: an access point, or with ibss an IBSS.
void StartBss(fuzz::StartedAdapter& s, bool ibss) {
    // Every card the target makes detaches from it when it goes; the air stays to the end.
    static emulator::Medium* air = new emulator::Medium;
    FuzzCheck(s.card.attachMedium(*air, 3), "the card on the air");
    Bytes start(0x4C, 0);
    start[4] = 'F';
    start[0x28] = 1;
    start[0x2C] = 100;
    start[0x30] = 3;
    start[0x36] = ibss ? 2 : 1;
    start[0x38] = 0x82;
    start[0x48] = 1;
    // The card's firmware runs no access point of its own: it is told to agree.
    if (!ibss)
        s.card.plan({.only = emulator::CommandClass::Management, .reply = emulator::Reply{0, {}}});
    auto r = s.submit(REQ_START_BSS, start, 8);
    FuzzCheck(r && r->completed() && r->status() == 0, "the BSS started");
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {Packet({60}, Ethernet(46)),
            Packet({14, 1, 45}, Ethernet(46)),
            Packet({7, 7, 100}, Ethernet(100)),
            Packet({1, 0, 13, 200}, Ethernet(200)),
            Received(0, 40, 40),
            Received(30, 100, 60),
            Received(0, 2000, 1400)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TransferringProtocol protocol;
    static std::deque<std::unique_ptr<ndis::OwnedPacket>> packets;
    if (size < 2)
        return 0;
    fuzz::StartedAdapter& s = fuzz::TheAdapter();
    if (s.miniport->protocol() != &protocol) {
        s.host->bind(*s.miniport, protocol);
        StartBss(s, data[0] & 0x80);
    }
    if ((data[0] & 1) == 0) {
        const size_t n = std::min<size_t>(data[1] % 8, size - 2);
        std::vector<UINT> sizes(data + 2, data + 2 + n);
        const Bytes frame(data + 2 + n, data + size);
        UINT total = 0;
        for (UINT& b : sizes)
            total += b = std::min<UINT>(b, UINT(frame.size()) - total);
        if (total < frame.size())
            sizes.push_back(UINT(frame.size()) - total);
        packets.push_back(std::make_unique<ndis::OwnedPacket>(frame, sizes));
        PNDIS_PACKET p = packets.back()->packet();
        const NDIS_STATUS status = s.host->send(*s.miniport, p);
        s.host->pumpInterrupts();
        FuzzCheck(protocol.completions[p] == (status == NDIS_STATUS_PENDING ? 1 : 0),
                  "a pended packet comes back once, another not at all");
        FuzzCheck(s.miniport->sendViolations().empty(), "no completion out of turn");
        protocol.completions.erase(p);
        packets.pop_front();
    } else if (size >= 7) {
        protocol.offset = wire::ReadLe<uint16_t>(data + 1);
        protocol.count = wire::ReadLe<uint16_t>(data + 3);
        const uint16_t length = wire::ReadLe<uint16_t>(data + 5);
        s.card.injectRawFrame(length, fuzz::Words(data + 7, size - 7));
        s.host->pumpInterrupts();
    }
    s.checkAlive();
    return 0;
}
