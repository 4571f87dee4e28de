/*
 * Answers long-attribute reads and writes from a table keyed by id and refuses management
 * subcommands. setLong checks a value against the limits in the id's entry before storing it, so a
 * refused write leaves the old value in place.
 */
#include "emulator/card/basic_firmware.h"

#include <iterator>

namespace emulator {
namespace {

constexpr size_t kAddressBytes = 6;
constexpr size_t kMulticastAddresses = 16;

}  // namespace

BasicFirmware::BasicFirmware()
    : longAttributes_{
          {kLongMulticastList, {{}, kAddressBytes, 0, kMulticastAddresses}},
          {kLongStationAddress,
           {{std::begin(kStationAddress), std::end(kStationAddress)}, kAddressBytes, 1, 1}},
      } {}

std::vector<Reply> BasicFirmware::management(uint32_t, uint16_t, std::span<const uint8_t>) {
    return {{kResultUnknownSubcommand, {}}};
}

Reply BasicFirmware::getLong(uint16_t id) {
    const auto it = longAttributes_.find(id);
    if (it == longAttributes_.end())
        return {kResultUnknownAttribute, {}};
    return {kResultOk, it->second.value};
}

Reply BasicFirmware::setLong(uint16_t id, std::span<const uint8_t> value) {
    const auto it = longAttributes_.find(id);
    if (it == longAttributes_.end())
        return {kResultUnknownAttribute, {}};
    LongAttribute& attribute = it->second;
    // For the multicast list 12 bytes are 2 units, 13 leave a remainder and 102 make 17, one too
    // many. An empty value is 0 units: it clears the multicast list but is refused for the station
    // address.
    const size_t units = value.size() / attribute.unit;
    if (value.size() % attribute.unit != 0 || units < attribute.minUnits ||
        units > attribute.maxUnits) {
        return {kResultBadValue, {}};
    }
    attribute.value.assign(value.begin(), value.end());
    return {kResultOk, {}};
}

}  // namespace emulator
