/*
 * Keeps the card's short attributes in a map whose keys are the ids that exist. A 32-bit value
 * moves as two 16-bit halves, so the order matters: a reader takes the wide id first and then
 * attribute 0, a writer fills attribute 0 first and then the wide id.
 */
#include "emulator/card/attribute_store.h"

namespace emulator {
namespace {

constexpr uint16_t kStaging = 0;
constexpr uint16_t kFirstWide = 0x200;
constexpr uint16_t kShortIdEnd = 0x400;
constexpr uint16_t kMulticastListSize = 0x10A;

bool isWide(uint16_t id) {
    return id >= kFirstWide && id < kShortIdEnd;
}

}  // namespace

AttributeStore::AttributeStore() : values_{{kStaging, 0}, {kMulticastListSize, 16}} {}

std::optional<uint32_t> AttributeStore::value(uint16_t id) const {
    const auto it = values_.find(id);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void AttributeStore::setValue(uint16_t id, uint32_t value) {
    // Adds the id when it is new, after which readShort and writeShort accept it if it is below
    // 0x400.
    values_[id] = id < kFirstWide ? value & 0xFFFF : value;
}

std::optional<uint16_t> AttributeStore::readShort(uint16_t id) {
    const auto it = values_.find(id);
    if (id >= kShortIdEnd || it == values_.end())
        return std::nullopt;
    if (!isWide(id))
        return static_cast<uint16_t>(it->second);
    // A stored 0x12345678 returns 0x1234 and leaves 0x5678 in attribute 0, replacing whatever was
    // staged there.
    values_[kStaging] = it->second & 0xFFFF;
    return static_cast<uint16_t>(it->second >> 16);
}

bool AttributeStore::writeShort(uint16_t id, uint16_t word) {
    const auto it = values_.find(id);
    if (id >= kShortIdEnd || it == values_.end())
        return false;
    it->second = isWide(id) ? static_cast<uint32_t>(word) << 16 | values_[kStaging] : word;
    return true;
}

}  // namespace emulator
