// The adapter's own smart-card reader: the card in it answers one command unit at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace emulator {

class SmartCardSlot {
  public:
    virtual ~SmartCardSlot() = default;
    // A command unit (CLA INS P1 P2, then any Lc, data and Le); the response unit: any data,
    // then SW1 SW2.
    virtual std::vector<uint8_t> transmit(std::span<const uint8_t> command) = 0;
};

}  // namespace emulator
