// The radio channels the management driver scans: "MINCHANNEL" to "MAXCHANNEL" of the
// global settings, which the settings module writes with a country.
#pragma once

#include <cstdint>
#include <vector>

#include "outside/kranman/request.h"

namespace kranman {

struct ChannelRange {
    uint8_t lowest;
    uint8_t highest;

    std::vector<uint8_t> channels() const;
    bool operator==(const ChannelRange&) const = default;
};

// The repair range of the diagnostics, used while the settings hold no valid range.
constexpr ChannelRange kFallbackChannels = {1, 11};

// Read from the registry store at every call, so a country applied since (the settings
// module then closes the connection, and the next join scans again) counts from the next
// scan on. Values that are missing, not numbers, outside 1..13 or lowest above highest give
// kFallbackChannels.
KRANMAN_API ChannelRange ReadChannelRange();

}  // namespace kranman
