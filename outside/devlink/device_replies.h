// The adapter's replies to the device channel's requests, read as what they are: outside
// input (the channel may cross a process boundary). Every reader checks the lengths before
// it reads and answers nothing for a reply that does not hold what it should.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/management/bss_description.h"
#include "outside/devlink/device_channel.h"

namespace devlink {

using Bytes = std::vector<uint8_t>;
using Address = std::array<uint8_t, 6>;

// REQ_GET_ATTRIBUTE of the station address: u16 length 6 at 4, the address at 6.
std::optional<Address> StationAddressOf(const DeviceReply& reply);

// REQ_READ_CURRENT_BSS: the BssDescription at 4.
std::optional<BssDescription> CurrentBssOf(const DeviceReply& reply);

// REQ_SUBCOMMAND_13: u16 answer length at 4, the answer at 8.
std::optional<Bytes> ReaderAnswerOf(const DeviceReply& reply);

// REQ_READ_STATIONS: u32 returned at 4, 14-byte entries (address, u32 flags, u32 transmit
// word) from 12; entries the output does not hold whole are left out.
struct StationListing {
    Address address;
    uint32_t flags;
};
std::vector<StationListing> StationsOf(const DeviceReply& reply);

// REQ_READ_VENDOR_FRAME: u32 length at 8, the 802.11 frame at 12; none for an empty ring.
std::optional<Bytes> VendorFrameOf(const DeviceReply& reply);

}  // namespace devlink
