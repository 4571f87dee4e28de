#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/firmware/firmware.h"
#include "driver/hostif/hostif.h"
#include "driver/recovery/recovery.h"
#include "driver/stations/station_table.h"

namespace {

constexpr uint16_t kResetPokeAddress = 0xFFA0;

// Records go back to the pool without completion; answers how many.
uint32_t Reclaim(Adapter* a, QueueLink* queue) {
    uint32_t n = 0;
    while (CardRequest* r = RemoveOldest(queue)) {
        r->PoolLink = a->RequestFreeList;
        a->RequestFreeList = r;
        ++n;
    }
    return n;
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
    // 1.-4.
    if (!CardPresent(a)) {
        SetInterruptMask(a, MASK_OFF);
        a->State = STATE_DEAD;
        return NDIS_STATUS_HARD_ERRORS;
    }
    if (a->ModeFlags & FLAG_HINT_ON_RESET)
        UpdateControl(a, Hint);
    *AddressingReset = TRUE;
    SetInterruptMask(a, MASK_OFF);

    // 5.-7. The reset pulse and the loader poke.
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
    if (!CardPresent(a)) {
        a->State = STATE_DEAD;
        return NDIS_STATUS_HARD_ERRORS;
    }

    // 8.-12. What was pending.
    LockAdapter(a);
    uint32_t reclaimed = Reclaim(a, &a->SendQueue);
    reclaimed += Reclaim(a, &a->ResponseQueues[0]);
    reclaimed += Reclaim(a, &a->ResponseQueues[1]);
    a->PendingCount -= reclaimed;
    a->SendQueueCount = 0;
    UnlockAdapter(a);
    // The current request completes after the restart only when no queue held it when it
    // was remembered: a queued one completes with its queue below.
    CardRequest* current = a->CurrentRequest;
    const bool currentQueued = current && Queued(current);
    CardRequest* waiting = a->BufferWaitRequest;
    AgeQueue(a, &a->CommandQueue, REQ_STATUS_FAILED, nullptr, true, true);
    for (uint32_t k = 2; k < kResponseQueues; ++k)
        AgeQueue(a, &a->ResponseQueues[k], REQ_STATUS_FAILED, nullptr, true, false);
    KeepStations(a, STA_TX_PENDING | STA_OWN_WORD);
    a->ModeFlags &= ~(FLAG_IN_BSS | FLAG_AP | FLAG_IBSS | FLAG_ASSOCIATED);
    a->State = STATE_DEAD;
    a->ScanActive = 0;

    // 13.-14.
    if (a->KranmanReset)
        a->KranmanReset(a->KranmanContext);
    // A card that does not restart keeps the remembered requests for the next reset:
    // completing the aged queues above cleared CurrentRequest.
    if (!RestartCard(a)) {
        a->CurrentRequest = current;
        a->BufferWaitRequest = waiting;
        return NDIS_STATUS_HARD_ERRORS;
    }

    // 15.-17.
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
    UpdateControl(a, WakeRequest);
    a->InterruptsDisabled = 0;
    a->State = STATE_WAKING;
    SetInterruptMask(a, MASK_WAKING);
    return NDIS_STATUS_SUCCESS;
}
