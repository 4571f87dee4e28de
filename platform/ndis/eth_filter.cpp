// Receive indications from the miniport to the bound protocol, and the transfers the
// protocol asks for during them.
#include <algorithm>

#include "platform/ndis/host_access.h"

namespace ndis {

NDIS_STATUS ReceiveIndication::transferData(PNDIS_PACKET packet, UINT byteOffset,
                                            UINT bytesToTransfer, UINT& bytesTransferred) const {
    // Cleared first, so a failure without a handler reports no bytes.
    bytesTransferred = 0;
    W_TRANSFER_DATA_HANDLER handler = HostAccess::host().characteristics().TransferDataHandler;
    if (!handler)
        return NDIS_STATUS_FAILURE;
    // The offset is clamped before the subtraction, which therefore cannot wrap. In a packet of
    // 100 bytes, offset 90 with 50 bytes asked gives 10 bytes; offset 120 becomes 100 and gives
    // none.
    UINT offset = std::min(byteOffset, packetSize_);
    UINT count = std::min(bytesToTransfer, packetSize_ - offset);
    NDIS_HANDLE context = filter_.adapter.context();
    // The dispatch lock is recursive, so the protocol can ask for a transfer while the miniport
    // handler that made the indication still holds it.
    return HostAccess::serialised([&] {
        return handler(packet, &bytesTransferred, context, receiveContext_, offset, count);
    });
}

}  // namespace ndis

void ETH_FILTER::indicateReceive(NDIS_HANDLE receiveContext, std::span<const uint8_t> header,
                                 std::span<const uint8_t> lookAhead, UINT packetSize) {
    // With no protocol bound, the frame is dropped.
    if (!protocol)
        return;
    // Lives on the stack until onReceive returns, so the protocol must not keep a reference to it
    // for a later transfer.
    const ndis::ReceiveIndication indication(*this, receiveContext, packetSize);
    protocol->onReceive(adapter, header, lookAhead, packetSize, indication);
}

// Passes no indication object, so the protocol has nothing here to request a transfer with.
void ETH_FILTER::indicateReceiveComplete() {
    if (protocol)
        protocol->onReceiveComplete(adapter);
}

extern "C" {

void EthFilterDprIndicateReceive(PETH_FILTER Filter, NDIS_HANDLE MacReceiveContext, PCHAR,
                                 PVOID HeaderBuffer, UINT HeaderBufferSize, PVOID LookaheadBuffer,
                                 UINT LookaheadBufferSize, UINT PacketSize) {
    // The spans refer to the miniport's buffers without copying.
    Filter->indicateReceive(
        MacReceiveContext, {static_cast<const uint8_t*>(HeaderBuffer), HeaderBufferSize},
        {static_cast<const uint8_t*>(LookaheadBuffer), LookaheadBufferSize}, PacketSize);
}

void EthFilterDprIndicateReceiveComplete(PETH_FILTER Filter) {
    Filter->indicateReceiveComplete();
}

}  // extern "C"
