#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"
#include "driver/transmit/transmit.h"

namespace {

// Bytes the transmit command carries beside the frame; their sum travels in the low 12 bits
// of the command word.
constexpr uint32_t kLongestFrameOverhead = 18 + 4;

}  // namespace

// A packet whose first buffer cannot hold the Ethernet header, or whose frame would not
// fit the transmit command, is refused at once: NDIS takes it back with the failure,
// the card is not touched and it counts as a transmit error.
NDIS_STATUS MiniportSend(NDIS_HANDLE MiniportAdapterContext, PNDIS_PACKET Packet, UINT) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    if (a->State == STATE_DEAD)
        return NDIS_STATUS_FAILURE;
    if (!(a->ModeFlags & FLAG_TX_STARTED)) {
        if (a->EarlySendRefusals < kEarlySendRefusalLimit) {
            a->EarlySendRefusals += 1;
            return NDIS_STATUS_FAILURE;
        }
        a->ModeFlags |= FLAG_TX_STARTED;
    }
    if (a->SendQueueCount >= kMaxQueuedSends || !a->RequestFreeList)
        return NDIS_STATUS_RESOURCES;
    if (!(a->ModeFlags & FLAG_TX_ENABLED))
        return NDIS_STATUS_SUCCESS;

    UINT totalLength = 0;
    PNDIS_BUFFER first = nullptr;
    NdisQueryPacket(Packet, nullptr, nullptr, &first, &totalLength);
    PVOID address = nullptr;
    UINT length = 0;
    if (first)
        NdisQueryBuffer(first, &address, &length);
    if (length < kEthernetHeaderBytes || totalLength + kLongestFrameOverhead > CMD_LENGTH_MAX) {
        a->XmitError += 1;
        return NDIS_STATUS_FAILURE;
    }

    CardRequest* r = TakePoolRequest(a);
    if (!r)
        return NDIS_STATUS_RESOURCES;
    r->Input = Packet;
    r->Ticks = 2;
    r->StepFlags = STEP_TX_STATUS;
    r->FrameTotalLength = totalLength;
    r->CurrentBuffer = first;
    r->BufferAddress = static_cast<uint8_t*>(address);
    r->BufferLength = length;
    r->Step = StartTransmit;
    r->Complete = CompleteSend;

    LockAdapter(a);
    r->Tag = a->NextSequence++;
    InsertQueueHead(&a->SendQueue, r);
    a->SendQueueCount += 1;
    a->PendingCount += 1;
    UnlockAdapter(a);
    RunStateMachine(a);
    return NDIS_STATUS_PENDING;
}
