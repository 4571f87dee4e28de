// An access point on the medium: it beacons at its interval, answers probe requests,
// authenticates and associates stations by the frames they send, relays its associated
// stations' data frames to each other and bridges them to a wired side given as Ethernet-style
// (DA, SA, body).
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "emulator/radio/air.h"
#include "emulator/radio/bss.h"
#include "emulator/radio/frame_header.h"
#include "emulator/radio/mac_address.h"
#include "emulator/radio/management_frame.h"
#include "emulator/radio/medium.h"

namespace emulator {

// The wired side of an access point: frames leaving the air.
class WiredPort {
  public:
    virtual ~WiredPort() = default;
    virtual void fromAir(const MacAddress& destination, const MacAddress& source,
                         std::span<const uint8_t> body) = 0;
};

struct AccessPointCounters {
    uint64_t relayed = 0;         // from-DS frames sent on the air for a station's frame
    uint64_t toWire = 0;          // frames handed to the wired side
    uint64_t fromWire = 0;        // injected frames sent on the air
    uint64_t unassociated = 0;    // to-DS frames from stations that are not associated, dropped
    uint64_t unknownStation = 0;  // injected frames for stations that are not associated, dropped
    uint64_t duplicates = 0;      // retried frames heard before, dropped
};

// What an access point announces besides its BSSID, SSID and channel.
inline const std::vector<uint8_t> kAccessPointRates = {0x82, 0x84, 0x8B, 0x96};
constexpr uint16_t kAccessPointBeaconInterval = 100;  // time units of 1024 us
// How many stations an access point keeps, authenticated or associated, unless told otherwise.
constexpr uint16_t kAccessPointStationLimit = 128;

class AccessPoint : public AirEndpoint {
  public:
    // Attaches to the medium on channel (1-14; std::invalid_argument otherwise) and beacons
    // its infrastructure BSS there until destroyed. It keeps at most stationLimit stations
    // (1..kMaxAssociationId; std::invalid_argument otherwise): a new station authenticating
    // while the table is full is refused with kStatusApFull. Every station kept can associate,
    // as there are as many association ids.
    AccessPoint(Medium& medium, const MacAddress& bssid, std::string ssid, uint8_t channel,
                uint16_t stationLimit = kAccessPointStationLimit);
    AccessPoint(const AccessPoint&) = delete;
    AccessPoint& operator=(const AccessPoint&) = delete;
    ~AccessPoint() override;

    const MacAddress& bssid() const { return bssid_; }
    const std::string& ssid() const { return ssid_; }
    uint8_t channel() const { return channel_; }

    // What a station's frames have made of it; associate() and disassociate() set it directly
    // (associate() is false when the table is full). An associated station holds the lowest
    // association id free; disassociating or leaving frees it.
    bool associate(const MacAddress& station);
    void disassociate(const MacAddress& station);
    bool isAssociated(const MacAddress& station) const;
    bool isAuthenticated(const MacAddress& station) const;
    // 0 for a station that is not associated.
    uint16_t associationId(const MacAddress& station) const;
    size_t stations() const { return stations_.size(); }
    // The BSS its beacons and probe responses describe.
    const Bss& bss() const { return bss_; }

    // The port must outlive the access point or be replaced first; nullptr removes it.
    void setWiredPort(WiredPort* port) { wired_ = port; }

    // A frame from the wire: sent on the air as a from-DS frame when its destination is a group
    // address or an associated station; false when it was dropped.
    bool inject(const MacAddress& destination, const MacAddress& source,
                std::span<const uint8_t> body);

    void hear(std::span<const uint8_t> frame, uint16_t signal) override;
    bool owns(const MacAddress& address) const override { return address == bssid_; }
    void beaconDue() override;

    const AccessPointCounters& counters() const { return counters_; }

  private:
    enum class Standing { Authenticated, Associated };
    struct Station {
        Standing standing;
        uint16_t associationId;
    };

    void hearManagement(std::span<const uint8_t> frame);
    void hearData(std::span<const uint8_t> frame);
    Station* station(const MacAddress& address);
    const Station* station(const MacAddress& address) const;
    // False when the station is new and the table is full.
    bool admit(const MacAddress& address, Standing standing);
    void forget(const MacAddress& address);
    void sendManagement(Management subtype, const MacAddress& destination,
                        std::span<const uint8_t> body);
    void sendFromDs(const MacAddress& destination, const MacAddress& source,
                    std::span<const uint8_t> body);
    void toWire(const MacAddress& destination, const MacAddress& source,
                std::span<const uint8_t> body);

    Medium& medium_;
    const MacAddress bssid_;
    const std::string ssid_;
    const uint8_t channel_;
    const Bss bss_;
    // By address: every frame relayed looks up its source and destination.
    std::unordered_map<MacAddress, Station, MacAddressHash, MacAddressEqual> stations_;
    const uint16_t stationLimit_;
    std::set<uint16_t> freeAssociationIds_;
    WiredPort* wired_ = nullptr;
    std::vector<uint8_t> frame_;  // reused for every frame sent
    std::vector<uint8_t> body_;
    SequenceCounter sequence_;
    DuplicateFilter duplicates_;
    AccessPointCounters counters_;
};

}  // namespace emulator
