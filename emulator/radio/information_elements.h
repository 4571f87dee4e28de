// The information elements of 802.11 management bodies: an id byte, a length byte, the data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace emulator {

enum ElementId : uint8_t {
    kElementSsid = 0,
    kElementRates = 1,
    kElementDsSet = 3,
    kElementCfSet = 4,
    kElementIbssSet = 6,
};

struct Element {
    uint8_t id;
    std::span<const uint8_t> data;
};

inline void put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void putElement(std::vector<uint8_t>& out, uint8_t id, std::span<const uint8_t> data) {
    out.push_back(id);
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// The elements until the first one cut short.
inline std::vector<Element> elementsOf(std::span<const uint8_t> bytes) {
    std::vector<Element> elements;
    size_t at = 0;
    while (at + 2 <= bytes.size() && at + 2 + bytes[at + 1] <= bytes.size()) {
        elements.push_back({bytes[at], bytes.subspan(at + 2, bytes[at + 1])});
        at += 2 + bytes[at + 1];
    }
    return elements;
}

}  // namespace emulator
