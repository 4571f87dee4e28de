// Small radios for tests of the air: they record what they hear.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "emulator/radio/air.h"
#include "emulator/radio/mac_address.h"

namespace emulator::test {

struct Heard {
    std::vector<uint8_t> frame;
    uint16_t signal = 0;

    bool operator==(const Heard&) const = default;
};

class RecordingEndpoint : public AirEndpoint {
  public:
    void hear(std::span<const uint8_t> frame, uint16_t signal) override {
        heard.push_back({{frame.begin(), frame.end()}, signal});
    }

    std::vector<std::vector<uint8_t>> frames() const {
        std::vector<std::vector<uint8_t>> all;
        for (const Heard& h : heard)
            all.push_back(h.frame);
        return all;
    }

    // The frames heard with their sequence control word cleared.
    std::vector<std::vector<uint8_t>> unnumbered() const {
        std::vector<std::vector<uint8_t>> all = frames();
        for (std::vector<uint8_t>& frame : all) {
            if (frame.size() >= 24)
                frame[22] = frame[23] = 0;
        }
        return all;
    }

    std::vector<Heard> heard;
};

// A station that acknowledges frames for its address, as the medium asks of an addressee.
class OwningEndpoint : public RecordingEndpoint {
  public:
    explicit OwningEndpoint(const MacAddress& owned) : address(owned) {}
    bool owns(const MacAddress& a) const override { return a == address; }

    MacAddress address;
};

// The one item when expected, nothing otherwise.
template <typename T>
std::vector<T> onlyIf(bool expected, T item) {
    if (!expected)
        return {};
    return {std::move(item)};
}

// An 802.11 data frame written out field by field: frame control, duration 0, three addresses,
// sequence control 0, body.
inline std::vector<uint8_t> dataFrame(uint16_t frameControl, const MacAddress& address1,
                                      const MacAddress& address2, const MacAddress& address3,
                                      std::vector<uint8_t> body) {
    std::vector<uint8_t> frame{static_cast<uint8_t>(frameControl & 0xFF),
                               static_cast<uint8_t>(frameControl >> 8), 0, 0};
    for (const MacAddress* address : {&address1, &address2, &address3})
        frame.insert(frame.end(), address->begin(), address->end());
    frame.insert(frame.end(), {0, 0});
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

}  // namespace emulator::test
