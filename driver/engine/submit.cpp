// The request entry point.
#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"
#include "driver/management/requests.h"

namespace {

bool InManagementRange(uint32_t code) {
    // The range includes both ends; 0x95002606, between the get code and the range, is refused.
    return code == REQ_CODE_SET_ATTRIBUTE || code == REQ_CODE_GET_ATTRIBUTE ||
           (code >= REQ_CODE_RANGE_FIRST && code <= REQ_CODE_RANGE_LAST);
}

// Codes without a preparation of their own keep this one, with a header length of 0.
void PrepareDefault(CardRequest* r) {
    r->Step = IssueCommand;
    r->ResponseHandler = CompleteAfterResponse;
    r->Complete = CompleteRequest;
    r->StepFlags = 0;
    r->CommandWord = CMD_MANAGEMENT;
    r->ResponseKind = RESPONSE_KIND_MANAGEMENT;
    r->Header = r->InlineHeader;
    r->HeaderLength = 0;
    r->PayloadLength = 0;
    // The header begins with the tag by which the response is later matched, so the tag must be
    // assigned before this call.
    NdisMoveMemory(r->InlineHeader, &r->Tag, sizeof(r->Tag));
}

}  // namespace

uint32_t SubmitRequest(Adapter* a, CardRequest* r) {
    // A refused request is left unchanged and uses up no tag.
    if (!InManagementRange(r->Code) || a->State == STATE_DEAD)
        return SUBMIT_REFUSED;
    r->Ticks = (r->Flags & REQ_FLAG_NDIS) ? 2 : 5;
    LockAdapter(a);
    r->Tag = a->NextSequence++;
    a->RequestsAccepted += 1;
    UnlockAdapter(a);
    PrepareDefault(r);
    // A nonzero answer means that the request is already finished: it is not queued and
    // PendingCount stays as it was.
    if (PrepareRequest(a, r))
        return SUBMIT_COMPLETED;

    // Set before queueing, because once the lock is released the request may be run and completed.
    // For the same reason r is not touched after the unlock.
    r->Status = REQ_STATUS_PENDING;
    LockAdapter(a);
    // Only the request that finds the queue empty wakes the card and enables EV_READY, whose
    // handler runs the state machine. The answer is kept because the queue may change after the
    // unlock.
    const bool wasEmpty = QueueEmpty(&a->CommandQueue);
    InsertQueueHead(&a->CommandQueue, r);
    a->PendingCount += 1;
    if (wasEmpty)
        WriteRegister(a, REG_CONTROL, WakeRequest(ReadRegister(a, REG_CONTROL)));
    UnlockAdapter(a);
    if (wasEmpty)
        SetInterruptMask(a, MASK_READY_ON);
    return SUBMIT_PENDING;
}
