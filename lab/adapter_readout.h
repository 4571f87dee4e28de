// What the lab shows of an adapter, read as a protocol and the management driver read it:
// the resources NDIS gave it, objects queried through NDIS, and the current BSS through the
// management driver's request. Nothing here looks into the driver's own records, so any
// build of the driver will do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "interface/kranman/bss_description.h"
#include "outside/devlink/device_channel.h"
#include "platform/ndis/host.h"

namespace lab {

struct AdapterReadout {
    uint32_t ioBase = 0;
    uint32_t interrupt = 0;
    std::string description;
    bool hardwareReady = false;
    bool connected = false;
    uint32_t linkSpeedKbit = 0;
    uint32_t multicastMost = 0;
    uint32_t maximumFrame = 0;  // the bytes behind the Ethernet header a frame carries at most
    uint32_t receiveErrors = 0;
    uint32_t kranmanInterface = 0;
    // The joined BSS; none while the adapter is in none.
    std::optional<BssDescription> current;
};

AdapterReadout ReadAdapter(ndis::Host& host, ndis::MiniportAdapter& miniport,
                           devlink::DeviceChannel& channel);

// Sets the packet filter as a protocol does.
void SetPacketFilter(ndis::Host& host, ndis::MiniportAdapter& miniport, uint32_t filter);
// The station address as a protocol asks for it; zero when the query failed.
std::array<uint8_t, 6> QueryStationAddress(ndis::Host& host, ndis::MiniportAdapter& miniport);

}  // namespace lab
