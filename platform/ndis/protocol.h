// The protocol side of the host: a protocol bound to an adapter, the receive
// indication it may ask for more of a frame through, and the filter database that
// carries indications from the miniport to it.
#pragma once

#include <cstdint>
#include <span>

#include "platform/ndis/eth_filter.h"
#include "platform/ndis/packet.h"

namespace ndis {

class MiniportAdapter;
class ReceiveIndication;

// What the host delivers to a bound protocol. Every call comes from inside the
// miniport's serialised handlers; the protocol may send and transfer from inside them.
class NDISAPI Protocol {
  public:
    virtual ~Protocol() = default;
    // One frame: header and look-ahead bytes, valid during the call, and the frame's
    // length after the header. The indication transfers the rest on request.
    virtual void onReceive(MiniportAdapter& adapter, std::span<const uint8_t> header,
                           std::span<const uint8_t> lookAhead, UINT packetSize,
                           const ReceiveIndication& indication) = 0;
    virtual void onReceiveComplete(MiniportAdapter& adapter) = 0;
    // A packet the miniport held; may come before send() has answered pending.
    virtual void onSendComplete(MiniportAdapter& adapter, PNDIS_PACKET packet,
                                NDIS_STATUS status) = 0;
    virtual void onStatus(MiniportAdapter& adapter, NDIS_STATUS status) = 0;
    virtual void onStatusComplete(MiniportAdapter& adapter) = 0;
};

// The frame being indicated; valid only during the protocol's onReceive.
class NDISAPI ReceiveIndication {
  public:
    ReceiveIndication(const ReceiveIndication&) = delete;
    ReceiveIndication& operator=(const ReceiveIndication&) = delete;

    // Has the miniport copy the frame from byteOffset after its header into the
    // packet's buffers: at most bytesToTransfer bytes and none past the frame's end.
    NDIS_STATUS transferData(PNDIS_PACKET packet, UINT byteOffset, UINT bytesToTransfer,
                             UINT& bytesTransferred) const;

  private:
    friend struct ::ETH_FILTER;
    ReceiveIndication(ETH_FILTER& filter, NDIS_HANDLE receiveContext, UINT packetSize)
        : filter_(filter), receiveContext_(receiveContext), packetSize_(packetSize) {}

    ETH_FILTER& filter_;
    NDIS_HANDLE receiveContext_;
    UINT packetSize_;
};

// A send completion the miniport had no right to make.
struct SendViolation {
    enum Kind {
        CompletedUnheld,          // NdisMSendComplete for a packet the miniport did not hold
        AnsweredAfterCompleting,  // the send handler completed its packet, then did not pend
    } kind;
    PNDIS_PACKET packet;
    NDIS_STATUS status;  // the completion's status, or the handler's answer
    bool operator==(const SendViolation&) const = default;
};

}  // namespace ndis

// The filter database of one adapter. Every frame goes to the bound protocol: the
// miniport itself applies the packet filter and multicast list it was given.
struct ETH_FILTER {
    ndis::MiniportAdapter& adapter;
    ndis::Protocol* protocol = nullptr;

    void indicateReceive(NDIS_HANDLE receiveContext, std::span<const uint8_t> header,
                         std::span<const uint8_t> lookAhead, UINT packetSize);
    void indicateReceiveComplete();
};
