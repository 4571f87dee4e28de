// An adapter joined to an infrastructure BSS, with a recording protocol bound to it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "driver/stations/station_table.h"
#include "platform/ndis/owned_packet.h"
#include "platform/ndis/recording_protocol.h"
#include "tests/driver/card_fixture.h"

namespace test {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;

constexpr Mac kAccessPoint = {0x02, 0x00, 0x00, 0x00, 0x0A, 0x01};
constexpr Mac kPeer = {0x02, 0x00, 0x00, 0x00, 0x0B, 0x02};
constexpr Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline Bytes ethernet(const Mac& destination, const Mac& source, uint16_t typeOrLength,
                      size_t payload) {
    Bytes b(destination.begin(), destination.end());
    b.insert(b.end(), source.begin(), source.end());
    b.push_back(uint8_t(typeOrLength >> 8));
    b.push_back(uint8_t(typeOrLength));
    for (size_t i = 0; i < payload; ++i)
        b.push_back(uint8_t(i * 7 + 1));
    return b;
}

class DataPathFixture : public StartedAdapterFixture {
  public:
    void SetUp() override {
        StartedAdapterFixture::SetUp();
        host->bind(*miniport, protocol);
        own = card.stationAddress();
        joinInfrastructure();
    }

    // As a join and an association leave the adapter.
    void joinInfrastructure() {
        std::copy(own.begin(), own.end(), a->MacAddress);
        std::copy(kAccessPoint.begin(), kAccessPoint.end(), a->CurrentBss.Bssid);
        a->ModeFlags |= FLAG_TX_STARTED | FLAG_TX_ENABLED | FLAG_IN_BSS | FLAG_ASSOCIATED;
        a->ApStation = FindOrCreateStation(a, kAccessPoint.data());
        a->ApStation->Flags = STA_OUR_AP | STA_AUTH | STA_ASSOC;
        a->DropMask = 0;
        card.setBssid(kAccessPoint);
    }

    // Sends frame split into buffers of the given sizes; the packet lives as long as the test.
    NDIS_STATUS send(const Bytes& frame, std::vector<UINT> sizes = {}) {
        if (sizes.empty())
            sizes = {UINT(frame.size())};
        packets.push_back(std::make_unique<ndis::OwnedPacket>(frame, sizes));
        const NDIS_STATUS status = host->send(*miniport, packets.back()->packet());
        host->pumpInterrupts();
        return status;
    }
    PNDIS_PACKET packet(size_t i) { return packets.at(i)->packet(); }

    // One hang check, with the reset it asks for, and the interrupts that follow.
    ndis::Host::HangCheck check() {
        auto result = host->checkForHang(*miniport);
        host->pumpInterrupts();
        return result;
    }
    // A request of the management driver, and the interrupts it raises.
    std::shared_ptr<kranman::Request> submit(uint32_t code, Bytes input, uint32_t capacity = 8) {
        auto r = kranman.submit(kranman.adapters().back(), code, std::move(input), capacity);
        host->pumpInterrupts();
        return r;
    }

    ndis::RecordingProtocol protocol;
    Mac own{};
    std::vector<std::unique_ptr<ndis::OwnedPacket>> packets;
};

}  // namespace test
