// A packet of one buffer over the frame it holds, for the lab's sends: a frame read from a
// TAP interface moves in by exchanging its storage, so its bytes are not copied on the way to
// the driver.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ndis/packet.h"

namespace lab {

class FramePacket {
  public:
    FramePacket() = default;
    // The driver holds the packet by its address.
    FramePacket(const FramePacket&) = delete;
    FramePacket& operator=(const FramePacket&) = delete;

    PNDIS_PACKET packet() { return &packet_; }
    std::span<const uint8_t> frame() const { return frame_; }
    // Holds the frame, leaving the storage it held before in its place; the packet is not the
    // driver's.
    void take(std::vector<uint8_t>& frame);
    // Holds a copy of the frame.
    void copy(std::span<const uint8_t> frame);

  private:
    // Describes the frame held, with counts to be computed.
    void describe();

    std::vector<uint8_t> frame_;
    NDIS_BUFFER buffer_{};
    NDIS_PACKET packet_{};
};

}  // namespace lab
