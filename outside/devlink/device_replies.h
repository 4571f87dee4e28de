// The adapter's replies to the device channel's requests, read as what they are: outside
// input (the channel may cross a process boundary). Every reader checks the lengths before
// it reads and answers nothing for a reply that does not hold what it should.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/kranman/bss_description.h"
#include "outside/devlink/device_channel.h"
#include "outside/devlink/devlink_api.h"

namespace devlink {

using Bytes = std::vector<uint8_t>;
using Address = std::array<uint8_t, 6>;

// REQ_GET_ATTRIBUTE of the station address: u16 length 6 at 4, the address at 6.
DEVLINK_API std::optional<Address> StationAddressOf(const DeviceReply& reply);

// REQ_READ_CURRENT_BSS: the BssDescription at 4.
DEVLINK_API std::optional<BssDescription> CurrentBssOf(const DeviceReply& reply);

// REQ_SUBCOMMAND_13: u16 answer length at 4, the answer at 8.
DEVLINK_API std::optional<Bytes> ReaderAnswerOf(const DeviceReply& reply);

// One entry of a station list: the address and the u32 after it.
struct StationWord {
    Address address;
    uint32_t word;
};

// REQ_READ_STATIONS: u32 returned at 4, 14-byte entries (address, u32 flags, u32 transmit
// word) from 12; entries the output does not hold whole are left out. The word: the flags.
DEVLINK_API std::vector<StationWord> StationsOf(const DeviceReply& reply);

// REQ_READ_STATION_DETAILS: the same counts, 46-byte entries (bytes 4 to 49 of the station
// entry) from 12. The word: the receive information word of the station's last frame, whose
// low 16 bits the card makes the frame's signal.
DEVLINK_API std::vector<StationWord> StationDetailsOf(const DeviceReply& reply);

// REQ_READ_STATISTICS: the driver's sequence number of its next card command, u32 at 120.
DEVLINK_API std::optional<uint32_t> CommandSequenceOf(const DeviceReply& reply);

// REQ_READ_VENDOR_FRAME: u32 length at 8, the 802.11 frame at 12; none for an empty ring.
DEVLINK_API std::optional<Bytes> VendorFrameOf(const DeviceReply& reply);

}  // namespace devlink
