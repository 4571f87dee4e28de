// A packet that owns its bytes, its buffers and its NDIS_PACKET, for the host's users:
// a frame to send, or the target of a transfer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/ndis/packet.h"

namespace ndis {

class NDISAPI OwnedPacket {
  public:
    // The bytes split, in order, into buffers of the given sizes, which must add up to
    // the byte count. The buffers lie back to back, the first firstPageOffset bytes into
    // a page. The packet's counts are left to be computed.
    OwnedPacket(std::span<const uint8_t> bytes, const std::vector<UINT>& bufferSizes,
                UINT firstPageOffset = 0);
    OwnedPacket(const OwnedPacket&) = delete;
    OwnedPacket& operator=(const OwnedPacket&) = delete;

    PNDIS_PACKET packet() { return &packet_; }
    PNDIS_BUFFER buffer(size_t index) { return &buffers_.at(index); }
    // The bytes the buffers now describe, in chain order.
    std::vector<uint8_t> bytes() const;

  private:
    // Room for a page's alignment and the bytes; left uninitialised but for the bytes.
    std::unique_ptr<uint8_t[]> storage_;
    std::vector<NDIS_BUFFER> buffers_;
    NDIS_PACKET packet_{};
};

}  // namespace ndis
