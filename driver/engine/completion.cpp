// Completion of management and NDIS requests, ageing of queues, aborting everything.
#include <initializer_list>

#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"

uint32_t CompleteAfterResponse(Adapter* a, CardRequest* r) {
    DrainData(a, (r->ResponseLength + 1) / 2);
    r->ResponseLength = 0;
    CompleteRequest(a, r);
    return STEP_DONE;
}

void CompleteRequest(Adapter* a, CardRequest* r) {
    LockAdapter(a);
    a->PendingCount -= 1;
    if (Queued(r))
        UnlinkRequest(r);
    a->CurrentRequest = nullptr;
    UnlockAdapter(a);
    if (r->StatusOut && !(r->Flags & REQ_FLAG_NDIS))
        *r->StatusOut = r->Status;
    if (r->PostProcess)
        r->PostProcess(a, r, r->PostProcessContext);
    if (r->PostProcess2)
        r->PostProcess2(a, r, r->PostProcess2Context);
    if (a->State != STATE_DEAD) {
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

void AbortAllRequests(Adapter* a) {
    for (CardRequest* r : {a->CurrentRequest, a->BufferWaitRequest}) {
        if (!r || r == &a->EventRecord || !r->Complete)
            continue;
        r->Status = REQ_STATUS_FAILED;
        r->Complete(a, r);
    }
    a->CurrentRequest = nullptr;
    a->BufferWaitRequest = nullptr;
    AgeQueue(a, &a->CommandQueue, REQ_STATUS_FAILED, nullptr, true, true);
    for (auto& queue : a->ResponseQueues)
        AgeQueue(a, &queue, REQ_STATUS_FAILED, nullptr, true, true);
}
