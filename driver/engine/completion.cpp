// Completion of management and NDIS requests, ageing of queues, aborting everything.
#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"

uint32_t CompleteAfterResponse(Adapter* a, CardRequest* r) {
    DrainData(a, (r->ResponseLength + 1) / 2);
    r->ResponseLength = 0;
    CompleteRequest(a, r);
    return STEP_DONE;
}

// Only the request the card works for gives the card up: one that completes from a queue
// (timed out, aborted) leaves the current request where it is.
void CompleteRequest(Adapter* a, CardRequest* r) {
    LockAdapter(a);
    a->PendingCount -= 1;
    if (Queued(r))
        UnlinkRequest(r);
    const bool current = a->CurrentRequest == r;
    if (current)
        a->CurrentRequest = nullptr;
    UnlockAdapter(a);
    if (r->StatusOut && !(r->Flags & REQ_FLAG_NDIS))
        *r->StatusOut = r->Status;
    if (r->PostProcess)
        r->PostProcess(a, r, r->PostProcessContext);
    if (r->PostProcess2)
        r->PostProcess2(a, r, r->PostProcess2Context);
    if (current && a->State != STATE_DEAD) {
        a->State = STATE_IDLE;
        SetNormalMask(a);
    }
    if (r->Flags & REQ_FLAG_NDIS) {
        const uint32_t flags = r->Flags;
        const NDIS_STATUS status =
            r->Status == REQ_STATUS_SUCCESS ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE;
        ReturnPoolRequest(a, r);
        if (flags & REQ_FLAG_QUERY)
            NdisMQueryInformationComplete(a->MiniportHandle, status);
        if (flags & REQ_FLAG_SET)
            NdisMSetInformationComplete(a->MiniportHandle, status);
    } else if (r->Flags & REQ_FLAG_POOL) {
        ReturnPoolRequest(a, r);
    } else if (a->KranmanComplete) {
        a->KranmanComplete(a->KranmanContext, r);
    }
}

uint32_t AgeQueue(Adapter* a, QueueLink* queue, uint32_t status, uint32_t* counter, bool force,
                  bool takeLock) {
    QueueLink expired;
    InitializeQueue(&expired);
    uint32_t moved = 0;
    if (takeLock)
        LockAdapter(a);
    for (CardRequest* r = OldestRequest(queue); r;) {
        CardRequest* newer = NewerRequest(queue, r);
        if (r->Ticks)
            r->Ticks -= 1;
        if (r->Ticks == 0 || force) {
            UnlinkRequest(r);
            InsertQueueHead(&expired, r);
            if (counter)
                *counter -= 1;
            ++moved;
        }
        r = newer;
    }
    if (takeLock)
        UnlockAdapter(a);
    while (CardRequest* r = RemoveOldest(&expired)) {
        r->Status = status;
        if (r->Complete)
            r->Complete(a, r);
    }
    return moved;
}

// Each outstanding request completes once: the current one unless it waits for a buffer
// (then it completes as that) or sits in a queue (then it completes with its queue). Older
// packets awaiting their status go before the queued ones, which complete in order behind
// them.
void AbortAllRequests(Adapter* a, uint32_t packetStatus) {
    CardRequest* current = a->CurrentRequest;
    CardRequest* waiting = a->BufferWaitRequest;
    if (current && current != &a->EventRecord && current != waiting && !Queued(current)) {
        current->Status = REQ_STATUS_FAILED;
        current->Complete(a, current);
    }
    a->CurrentRequest = nullptr;
    if (waiting && !Queued(waiting)) {
        waiting->Status = REQ_STATUS_FAILED;
        waiting->Complete(a, waiting);
    }
    a->BufferWaitRequest = nullptr;
    AgeQueue(a, &a->ResponseQueues[0], packetStatus, nullptr, true, true);
    for (uint32_t k = 1; k < kResponseQueues; ++k)
        AgeQueue(a, &a->ResponseQueues[k], REQ_STATUS_FAILED, nullptr, true, true);
    AgeQueue(a, &a->SendQueue, packetStatus, &a->SendQueueCount, true, true);
    AgeQueue(a, &a->CommandQueue, REQ_STATUS_FAILED, nullptr, true, true);
}
