// The receive path: frames read from the card, converted to Ethernet in place, filtered,
// counted and indicated; MiniportTransferData copies from the same buffer.
#pragma once

#include "driver/adapter/adapter.h"

constexpr uint32_t kReceiveBudget = 10;

// Answers TRUE when it stopped because no frame was left or on an error, FALSE when the
// budget ran out; indicated counts the frames indicated.
BOOLEAN ReceiveBatch(Adapter* a, uint32_t* budget, uint32_t* indicated);
void IndicateReceiveComplete(Adapter* a);

NDIS_STATUS MiniportTransferData(PNDIS_PACKET Packet, PUINT BytesTransferred,
                                 NDIS_HANDLE MiniportAdapterContext,
                                 NDIS_HANDLE MiniportReceiveContext, UINT ByteOffset,
                                 UINT BytesToTransfer);
