// The air between emulated radios: whatever transmits 802.11 frames into it, and
// whatever hears them.
#pragma once

#include <cstdint>
#include <span>

#include "emulator/radio/mac_address.h"

namespace emulator {

// A radio that hears frames: cards, access points, other stations. Frames start at the
// frame-control field and carry no FCS; signal is higher for a stronger reception.
class AirEndpoint {
  public:
    virtual ~AirEndpoint() = default;
    virtual void hear(std::span<const uint8_t> frame, uint16_t signal) = 0;
    // Whether frames with this first address are for this radio, which acknowledges them.
    virtual bool owns(const MacAddress&) const { return false; }
    // A beacon time of the interval the endpoint asked its medium for.
    virtual void beaconDue() {}
};

// The medium a radio transmits into; it decides who hears the frame.
class Air {
  public:
    virtual ~Air() = default;
    virtual void transmit(AirEndpoint& from, std::span<const uint8_t> frame) = 0;
};

}  // namespace emulator
