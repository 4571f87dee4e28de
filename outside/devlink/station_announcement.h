// The station announcement: a frame of the maker's own protocol with which a station tells
// the others of its ad hoc network its name and IPv4 address. The device channel reads it
// from the adapter's maker-protocol frames; a host (the lab today) sends it.
//
// As an 802.11 data frame (the adapter keeps it whole): the 24-byte header with the sender
// at 10, then at 24 the LLC/SNAP header AA AA 03 and the maker's OUI 00 5B D2, a big-endian
// u16 protocol 0x0001, a u8 name length (at most 32), the name, and the 4 address bytes.
// As the Ethernet frame a host sends: 802.3 to the maker's group address 01:5B:D2:00:00:00
// with its length field, the body from the LLC/SNAP header on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "outside/devlink/devlink_api.h"

namespace devlink {

struct StationAnnouncement {
    std::array<uint8_t, 6> station{};
    std::string name;
    std::array<uint8_t, 4> ipAddress{};
};

constexpr size_t kAnnouncedNameMost = 32;

// The announcement an 802.11 frame carries; none for any other frame.
DEVLINK_API std::optional<StationAnnouncement> AnnouncementOf(std::span<const uint8_t> frame);

// The Ethernet frame announcing the station (the name cut to 32 bytes).
DEVLINK_API std::vector<uint8_t> AnnouncementFrame(const StationAnnouncement& announcement);

}  // namespace devlink
