// 802.11 frames for the card tests: a 24-byte header and a counted body.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator/card/basic_firmware.h"
#include "emulator/card/card.h"

namespace emulator::test {

// The station address the card comes with.
inline const MacAddress kOwn = std::to_array(BasicFirmware::kStationAddress);
inline const MacAddress kBssid = {0x02, 0xBB, 0x00, 0x00, 0x00, 0x01};
inline const MacAddress kPeer = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
inline const MacAddress kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline const MacAddress kMulticast = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};

// Frame control, duration 0, three addresses, sequence control 0, then bodyBytes counting up
// from 0x40.
inline std::vector<uint8_t> frame(uint16_t control, const MacAddress& address1,
                                  const MacAddress& address2, const MacAddress& address3,
                                  size_t bodyBytes = 8) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(control), static_cast<uint8_t>(control >> 8),
                                  0, 0};
    for (const MacAddress* address : {&address1, &address2, &address3})
        bytes.insert(bytes.end(), address->begin(), address->end());
    bytes.insert(bytes.end(), {0, 0});
    for (size_t i = 0; i < bodyBytes; ++i)
        bytes.push_back(static_cast<uint8_t>(0x40 + i));
    return bytes;
}

}  // namespace emulator::test
