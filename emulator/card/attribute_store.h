// The card's short attributes: 16-bit ids below 0x200, 32-bit ids 0x200 to 0x3FF moved in
// halves through the staging attribute 0.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace emulator {

class AttributeStore {
  public:
    AttributeStore();

    std::optional<uint32_t> value(uint16_t id) const;
    void setValue(uint16_t id, uint32_t value);

    // A short read: a 16-bit value, or the high half of a 32-bit one whose low half is staged.
    std::optional<uint16_t> readShort(uint16_t id);
    // A short write: a 16-bit value, or the high half of a 32-bit one joined to the staged low
    // half. False for an id the card does not have.
    bool writeShort(uint16_t id, uint16_t word);

  private:
    std::map<uint16_t, uint32_t> values_;
};

}  // namespace emulator
