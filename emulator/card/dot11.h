// The parts of the 802.11 header the card reads and writes. The frame-control word is
// little-endian at offset 0; addresses 1, 2 and 3 follow the duration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace emulator::dot11 {

constexpr size_t kHeaderBytes = 24;
constexpr size_t kAddressBytes = 6;
constexpr size_t kAddress1 = 4;
constexpr size_t kAddress2 = 10;
constexpr size_t kAddress3 = 16;

constexpr uint16_t kTypeMask = 0x000C;
constexpr uint16_t kTypeData = 0x0008;
constexpr uint16_t kToDs = 0x0100;
constexpr uint16_t kFromDs = 0x0200;

inline uint16_t frameControl(std::span<const uint8_t> frame) {
    return static_cast<uint16_t>(frame[0] | frame[1] << 8);
}

inline void setFrameControl(std::span<uint8_t> frame, uint16_t control) {
    frame[0] = static_cast<uint8_t>(control);
    frame[1] = static_cast<uint8_t>(control >> 8);
}

}  // namespace emulator::dot11
