#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/firmware/firmware.h"
#include "driver/hostif/hostif.h"
#include "driver/recovery/recovery.h"
#include "driver/stations/station_table.h"
#include "driver/transmit/transmit.h"

namespace {

constexpr uint16_t kResetPokeAddress = 0xFFA0;

bool OwnRecord(const Adapter* a, const CardRequest* r) {
    return r >= a->RequestPool && r < a->RequestPool + kRequestPoolSize;
}

// Under Lock. The driver's own records (packets) go back to the pool without completion,
// their station charge ended; a record of the management driver's (a management frame)
// moves to foreign, to complete with a failure. Answers how many went to the pool.
uint32_t Reclaim(Adapter* a, QueueLink* queue, QueueLink* foreign) {
    uint32_t n = 0;
    while (CardRequest* r = RemoveOldest(queue)) {
        if (!OwnRecord(a, r)) {
            InsertQueueHead(foreign, r);
            continue;
        }
        EndTransmitCharge(a, r->Station, false);
        r->Station = nullptr;
        r->PoolLink = a->RequestFreeList;
        a->RequestFreeList = r;
        ++n;
    }
    return n;
}

// The card is gone: it fails what is outstanding, as the hang check does.
NDIS_STATUS CardGone(Adapter* a) {
    SetInterruptMask(a, MASK_OFF);
    a->State = STATE_DEAD;
    FailAllRequests(a);
    return NDIS_STATUS_HARD_ERRORS;
}

bool RestartCard(Adapter* a) {
    for (uint32_t attempt = 0; attempt < RESET_ATTEMPTS; ++attempt) {
        if ((a->ModeFlags & FLAG_DOWNLOAD) && DownloadFirmware(a) != NDIS_STATUS_SUCCESS)
            continue;
        if (StartCard(a) == NDIS_STATUS_SUCCESS)
            return true;
    }
    return false;
}

}  // namespace

NDIS_STATUS MiniportReset(PBOOLEAN AddressingReset, NDIS_HANDLE MiniportAdapterContext) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    // A card still there is hinted, if asked, and silenced; addresses are set again.
    if (!CardPresent(a))
        return CardGone(a);
    if (a->ModeFlags & FLAG_HINT_ON_RESET)
        UpdateControl(a, Hint);
    *AddressingReset = TRUE;
    SetInterruptMask(a, MASK_OFF);

    // The reset pulse and the loader poke.
    LockAdapter(a);
    const uint16_t control = ReadRegister(a, REG_CONTROL);
    const uint16_t pulsed = static_cast<uint16_t>((control | 0x8060) & 0xFFE0);
    WriteRegister(a, REG_CONTROL, pulsed);
    UnlockAdapter(a);
    KeStallExecutionProcessor(10);
    LockAdapter(a);
    WriteRegister(a, REG_CONTROL, pulsed & 0xFFBF);
    WriteRegister(a, REG_COMMAND, kResetPokeAddress);
    WriteRegister(a, REG_DATA, 0);
    WriteRegister(a, REG_CONTROL, LOADER_POKE);
    UnlockAdapter(a);
    KeStallExecutionProcessor(20000);
    if (!CardPresent(a))
        return CardGone(a);

    // What was pending fails, and the adapter forgets its BSS.
    QueueLink foreign;
    InitializeQueue(&foreign);
    LockAdapter(a);
    uint32_t reclaimed = Reclaim(a, &a->SendQueue, &foreign);
    reclaimed += Reclaim(a, &a->ResponseQueues[0], &foreign);
    reclaimed += Reclaim(a, &a->ResponseQueues[1], &foreign);
    a->PendingCount -= reclaimed;
    a->SendQueueCount = 0;
    UnlockAdapter(a);
    AgeQueue(a, &foreign, REQ_STATUS_FAILED, nullptr, true, false);
    // The current request completes after the restart only when no queue held it when it
    // was remembered: a queued one completes with its queue below.
    CardRequest* current = a->CurrentRequest;
    const bool currentQueued = current && Queued(current);
    CardRequest* waiting = a->BufferWaitRequest;
    AgeQueue(a, &a->CommandQueue, REQ_STATUS_FAILED, nullptr, true, true);
    for (uint32_t k = 2; k < kResponseQueues; ++k)
        AgeQueue(a, &a->ResponseQueues[k], REQ_STATUS_FAILED, nullptr, true, true);
    KeepStations(a, STA_TX_PENDING | STA_OWN_WORD);
    a->ModeFlags &= ~(FLAG_IN_BSS | FLAG_AP | FLAG_IBSS | FLAG_ASSOCIATED);
    a->State = STATE_DEAD;
    a->ScanActive = 0;
    a->HangFlag = 0;

    // The remembered requests complete whether or not the card restarts, so that
    // the reset leaves the driver holding nothing.
    if (a->KranmanReset)
        a->KranmanReset(a->KranmanContext);
    const bool restarted = RestartCard(a);
    if (current && current != &a->EventRecord && !currentQueued) {
        current->Status = REQ_STATUS_FAILED;
        current->Complete(a, current);
    }
    a->CurrentRequest = nullptr;
    if (waiting && waiting != current) {
        waiting->Status = REQ_STATUS_FAILED;
        waiting->Complete(a, waiting);
    }
    a->BufferWaitRequest = nullptr;
    if (!restarted)
        return NDIS_STATUS_HARD_ERRORS;

    // The card wakes with interrupts on.
    UpdateControl(a, WakeRequest);
    a->InterruptsDisabled = 0;
    a->State = STATE_WAKING;
    SetInterruptMask(a, MASK_WAKING);
    return NDIS_STATUS_SUCCESS;
}
