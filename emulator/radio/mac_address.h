// A 48-bit IEEE station address, in transmission order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace emulator {

using MacAddress = std::array<uint8_t, 6>;

// Group (broadcast and multicast) addresses have the low bit of their first byte set.
inline bool isGroup(const MacAddress& address) {
    return (address[0] & 0x01) != 0;
}

// Whether the six bytes at a and at b are one address: two loads a side, no library call.
inline bool sameMac(const uint8_t* a, const uint8_t* b) {
    uint32_t a4, b4;
    uint16_t a2, b2;
    std::memcpy(&a4, a, 4);
    std::memcpy(&b4, b, 4);
    std::memcpy(&a2, a + 4, 2);
    std::memcpy(&b2, b + 4, 2);
    return ((a4 ^ b4) | (a2 ^ b2)) == 0;
}

struct MacAddressEqual {
    bool operator()(const MacAddress& a, const MacAddress& b) const {
        return sameMac(a.data(), b.data());
    }
};

// For tables keyed by address.
struct MacAddressHash {
    size_t operator()(const MacAddress& address) const {
        uint32_t first;
        uint16_t last;
        std::memcpy(&first, address.data(), 4);
        std::memcpy(&last, address.data() + 4, 2);
        return std::hash<uint64_t>{}(uint64_t{last} << 32 | first);
    }
};

}  // namespace emulator
