// The transmit path: MiniportSend, the steps that carry a packet to the card, and the
// in-order completion of sent packets.
#pragma once

#include "driver/adapter/adapter.h"

constexpr uint32_t kEthernetHeaderBytes = 14;
constexpr uint32_t kMaxQueuedSends = 3;
constexpr uint32_t kEarlySendRefusalLimit = 100;

NDIS_STATUS MiniportSend(NDIS_HANDLE MiniportAdapterContext, PNDIS_PACKET Packet, UINT Flags);

// The station charged with a frame to destination (pending transmission counted), and its
// transmit control word: the station's own, else DefaultTxWord.
StationEntry* ChargeTransmit(Adapter* a, const uint8_t* destination, uint16_t* txWord);
// A charged transmission ended: errors counted, the pending count dropped, the entry
// released when nothing keeps it.
void EndTransmitCharge(Adapter* a, StationEntry* station, bool failed);

uint32_t StartTransmit(Adapter* a, CardRequest* r);
uint32_t AfterTransmitAllocate(Adapter* a, CardRequest* r);
uint32_t RetryTransmit(Adapter* a, CardRequest* r);
uint32_t AfterTransmitRetry(Adapter* a, CardRequest* r);
uint32_t WriteFrame(Adapter* a, CardRequest* r);
uint32_t TransmitStatus(Adapter* a, CardRequest* r);
void CompleteSend(Adapter* a, CardRequest* r);
uint32_t CompleteSendDeferred(Adapter* a, CardRequest* r);
// Completes the finished packets at the old end of the transmit-status queue, in order.
void CompleteFinishedSends(Adapter* a);
