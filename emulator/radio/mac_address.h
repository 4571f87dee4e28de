// A 48-bit IEEE station address, in transmission order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace emulator {

using MacAddress = std::array<uint8_t, 6>;

// Group (broadcast and multicast) addresses have the low bit of their first byte set.
inline bool isGroup(const MacAddress& address) {
    return (address[0] & 0x01) != 0;
}

// For tables keyed by address.
struct MacAddressHash {
    size_t operator()(const MacAddress& address) const {
        uint64_t value = 0;
        for (const uint8_t byte : address)
            value = value << 8 | byte;
        return std::hash<uint64_t>{}(value);
    }
};

}  // namespace emulator
