// A basic service set as a scan finds it: what its beacons would announce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/radio/mac_address.h"

namespace emulator {

class AccessPoint;

constexpr uint16_t kCapabilityEss = 0x0001;
constexpr uint16_t kCapabilityIbss = 0x0002;

struct Bss {
    MacAddress bssid{};
    std::string ssid;
    uint8_t channel = 0;
    uint16_t capability = kCapabilityEss;
    std::vector<uint8_t> rates;  // supported rates in 500 kbit/s units, bit 7 for a basic rate
    uint16_t beaconInterval = 100;
    uint16_t atimWindow = 0;  // of an IBSS
    // How strongly its announcer is heard: the announcer's signal on the medium.
    uint16_t signal = 0;
    // The access point that serves the stations of an infrastructure BSS.
    AccessPoint* accessPoint = nullptr;

    bool isIbss() const { return (capability & kCapabilityIbss) != 0; }
};

}  // namespace emulator
