// A protocol that records what reaches it, for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ndis/host.h"

namespace ndis {

// The lists only grow: there is no reset, so a test that needs a fresh record uses a new object or
// counts from an earlier size.
class NDISAPI RecordingProtocol : public Protocol {
  public:
    // packetSize is the indicated length after the header and may exceed lookAhead.size(): a
    // 1500-byte packet indicated with 256 look-ahead bytes keeps 256 bytes and the number 1500.
    struct Frame {
        std::vector<uint8_t> header;
        std::vector<uint8_t> lookAhead;
        UINT packetSize;
        bool operator==(const Frame&) const = default;
    };
    // Equality compares the packet's address, not its bytes.
    struct SendCompletion {
        PNDIS_PACKET packet;
        NDIS_STATUS status;
        bool operator==(const SendCompletion&) const = default;
    };

    void onReceive(MiniportAdapter& adapter, std::span<const uint8_t> header,
                   std::span<const uint8_t> lookAhead, UINT packetSize,
                   const ReceiveIndication& indication) override;
    void onReceiveComplete(MiniportAdapter& adapter) override;
    void onSendComplete(MiniportAdapter& adapter, PNDIS_PACKET packet, NDIS_STATUS status) override;
    void onStatus(MiniportAdapter& adapter, NDIS_STATUS status) override;
    void onStatusComplete(MiniportAdapter& adapter) override;

    // This refers to the live list, so a later callback may reallocate it and invalidate
    // references to its elements.
    const std::vector<Frame>& frames() const { return frames_; }
    int receiveCompletes() const { return receiveCompletes_; }
    const std::vector<SendCompletion>& sendCompletions() const { return sendCompletions_; }
    // Indications and their completions, in order.
    const std::vector<StatusEvent>& statusEvents() const { return statusEvents_; }

  private:
    std::vector<Frame> frames_;
    int receiveCompletes_ = 0;
    std::vector<SendCompletion> sendCompletions_;
    std::vector<StatusEvent> statusEvents_;
};

}  // namespace ndis
