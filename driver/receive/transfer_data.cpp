// MiniportTransferData: copies from the frame of the indication in progress.
#include <algorithm>
#include <cstring>

#include "driver/receive/receive.h"

// The receive context is the Ethernet header inside ReceiveBuffer; nothing is copied
// from beyond the buffer's end.
NDIS_STATUS MiniportTransferData(PNDIS_PACKET Packet, PUINT BytesTransferred,
                                 NDIS_HANDLE MiniportAdapterContext,
                                 NDIS_HANDLE MiniportReceiveContext, UINT ByteOffset,
                                 UINT BytesToTransfer) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    const uint8_t* end = a->ReceiveBuffer + kReceiveBufferBytes;
    const uint8_t* source = static_cast<const uint8_t*>(MiniportReceiveContext) + 14;
    const UINT available =
        source + ByteOffset < end ? static_cast<UINT>(end - source) - ByteOffset : 0;
    UINT remaining = std::min(BytesToTransfer, available);
    source += ByteOffset;
    UINT copied = 0;
    PNDIS_BUFFER buffer = nullptr;
    NdisQueryPacket(Packet, nullptr, nullptr, &buffer, nullptr);
    for (; buffer && remaining; NdisGetNextBuffer(buffer, &buffer)) {
        PVOID address;
        UINT length;
        NdisQueryBuffer(buffer, &address, &length);
        const UINT n = std::min(length, remaining);
        std::memcpy(address, source + copied, n);
        copied += n;
        remaining -= n;
    }
    *BytesTransferred = copied;
    return NDIS_STATUS_SUCCESS;
}
