// An adapter joined to an infrastructure BSS, with a recording protocol bound to it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "driver/stations/station_table.h"
#include "emulator/radio/access_point.h"
#include "outside/kranman/station_manager.h"
#include "platform/ndis/owned_packet.h"
#include "platform/ndis/recording_protocol.h"
#include "tests/driver/card_fixture.h"

namespace test {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;

constexpr Mac kAccessPoint = {0x02, 0x00, 0x00, 0x00, 0x0A, 0x01};
constexpr Mac kPeer = {0x02, 0x00, 0x00, 0x00, 0x0B, 0x02};
constexpr Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Directed, multicast and broadcast frames.
constexpr uint32_t kProtocolFilter =
    NDIS_PACKET_TYPE_DIRECTED | NDIS_PACKET_TYPE_MULTICAST | NDIS_PACKET_TYPE_BROADCAST;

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

// A started adapter bound to a protocol, its card on the air beside the access point of
// "LabNet", not yet joined.
class BoundAdapterFixture : public StartedAdapterFixture {
  public:
    void SetUp() override {
        StartedAdapterFixture::SetUp();
        ASSERT_TRUE(card.attachMedium(medium, 6));
        host->bind(*miniport, protocol);
        bindAsAProtocol();
        manager = std::make_unique<kranman::StationManager>(kranman, kranman.adapters().back(),
                                                            [this] { host->pumpInterrupts(); });
    }

    // What a protocol asks at binding: the station address, then its packet filter.
    void bindAsAProtocol() {
        ASSERT_EQ(host->query(*miniport, OID_802_3_CURRENT_ADDRESS, own.data(), 6).status,
                  NDIS_STATUS_PENDING);
        host->pumpInterrupts();
        ASSERT_EQ(own, card.stationAddress());
        setPacketFilter(kProtocolFilter);
    }
    void setPacketFilter(uint32_t filter) {
        ASSERT_EQ(host->set(*miniport, OID_GEN_CURRENT_PACKET_FILTER, &filter, 4).status,
                  NDIS_STATUS_SUCCESS);
    }

    // Scans, joins the access point, authenticates and associates, as the management
    // driver does.
    void joinInfrastructure() {
        ASSERT_TRUE(manager->scan());
        ASSERT_TRUE(manager->connect("LabNet"));
        ASSERT_NE(a->ApStation, nullptr);
        ASSERT_EQ(a->ApStation, FindStation(a, kAccessPoint.data()));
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

    emulator::AccessPoint labNet{medium, kAccessPoint, "LabNet", 6};
    ndis::RecordingProtocol protocol;
    Mac own{};
    std::unique_ptr<kranman::StationManager> manager;
    std::vector<std::unique_ptr<ndis::OwnedPacket>> packets;
};

// A bound adapter joined to "LabNet".
class DataPathFixture : public BoundAdapterFixture {
  public:
    void SetUp() override {
        BoundAdapterFixture::SetUp();
        joinInfrastructure();
        eventsAtJoin = kranman.report(kranman.adapters().back())->events.size();
    }

    // The events the management driver received after the join.
    std::vector<KranmanEventRecord> eventsSinceJoin() const {
        auto events = kranman.report(kranman.adapters().back())->events;
        events.erase(events.begin(), events.begin() + std::ptrdiff_t(eventsAtJoin));
        return events;
    }

    size_t eventsAtJoin = 0;
};

}  // namespace test
