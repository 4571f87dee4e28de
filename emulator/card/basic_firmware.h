// The default firmware model: long attributes kept in a table; no management subcommand yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "emulator/card/firmware_model.h"

namespace emulator {

constexpr uint16_t kLongMulticastList = 0x403;
constexpr uint16_t kLongStationAddress = 0x404;

// Result words of the basic firmware.
constexpr uint16_t kResultOk = 0;
constexpr uint16_t kResultUnknownSubcommand = 0x0101;
constexpr uint16_t kResultUnknownAttribute = 0x0102;
constexpr uint16_t kResultBadValue = 0x0103;

class BasicFirmware : public FirmwareModel {
  public:
    // The station address the card comes with: locally administered, individual.
    static constexpr uint8_t kStationAddress[6] = {0x02, 0x57, 0x36, 0x00, 0x00, 0x01};

    BasicFirmware();

    std::vector<Reply> management(uint32_t tag, uint16_t subcommand,
                                  std::span<const uint8_t> fields) override;
    Reply getLong(uint16_t id) override;
    Reply setLong(uint16_t id, std::span<const uint8_t> value) override;

  private:
    struct LongAttribute {
        std::vector<uint8_t> value;
        // A value this attribute takes: minUnits to maxUnits whole units of unit bytes.
        size_t unit;
        size_t minUnits;
        size_t maxUnits;
    };

    std::map<uint16_t, LongAttribute> longAttributes_;
};

}  // namespace emulator
