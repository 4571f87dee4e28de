// A basic service set as a scan finds it: what its beacons and probe responses announce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/radio/mac_address.h"

namespace emulator {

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
    // How strongly the frame that described it was heard.
    uint16_t signal = 0;

    bool isIbss() const { return (capability & kCapabilityIbss) != 0; }
};

}  // namespace emulator
