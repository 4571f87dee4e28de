// The header in front of every frame read from or written to a TAP interface opened with
// IFF_VNET_HDR: the kernel's virtio-net header, its fields in the host's byte order.
#pragma once

#include <cstdint>

namespace lab {

struct VnetHeader {
    uint8_t flags = 0;
    uint8_t gsoType = 0;
    uint16_t headerLength = 0;  // the headers' bytes, a hint only
    uint16_t gsoSize = 0;       // the payload of each segment a large one is split into
    uint16_t checksumStart = 0;
    uint16_t checksumOffset = 0;
};
static_assert(sizeof(VnetHeader) == 10, "the kernel's layout");

// Flags.
constexpr uint8_t kVnetNeedsChecksum = 1;  // the sum from checksumStart on goes in at its offset
constexpr uint8_t kVnetDataValid = 2;      // the checksums are known to be right
// Kinds of segmentation.
constexpr uint8_t kVnetGsoNone = 0;
constexpr uint8_t kVnetGsoTcpv4 = 1;
constexpr uint8_t kVnetGsoUdp = 3;
constexpr uint8_t kVnetGsoTcpv6 = 4;
constexpr uint8_t kVnetGsoEcn = 0x80;  // a flag to the kind: ECN was negotiated

}  // namespace lab
