// A 48-bit IEEE station address, in transmission order.
#pragma once

#include <array>
#include <cstdint>

namespace emulator {

using MacAddress = std::array<uint8_t, 6>;

// Group (broadcast and multicast) addresses have the low bit of their first byte set.
inline bool isGroup(const MacAddress& address) {
    return (address[0] & 0x01) != 0;
}

}  // namespace emulator
