// The device channel's way to the adapter: one request at a time, and the station state
// its management driver keeps. Everything crossing it is plain bytes and values, so the
// adapter may later sit behind a process boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/kranman/bss_description.h"

namespace devlink {

struct DeviceReply {
    uint32_t status = 0;
    std::vector<uint8_t> output;
};

struct StationState {
    bool linkUp = false;
    std::string networkName;
    std::vector<BssDescription> scanTable;
};

class DeviceChannel {
  public:
    virtual ~DeviceChannel() = default;
    // The adapter's answer to one request; none when the adapter is gone or did not
    // complete it.
    virtual std::optional<DeviceReply> request(uint32_t code, std::vector<uint8_t> input,
                                               uint32_t outputCapacity) = 0;
    virtual StationState station() const = 0;
    // Leaves the network the station is in.
    virtual bool leave() = 0;
    // A number that moves whenever the management driver reports a change of the adapter
    // (an event such as a link change, a scan, a join or leave, a reset).
    virtual uint64_t changes() const = 0;
};

}  // namespace devlink
