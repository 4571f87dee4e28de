// The step chain that carries a management command to the card: allocation, the retry
// after a busy refusal, header and payload, then the wait for the response.
#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"

namespace {

// The one refusal that is retried; any other error word fails the command.
constexpr uint16_t kErrorBuffersBusy = 1;

bool CommandFailed(Adapter* a) {
    return ReadRegister(a, REG_STATUS) & EV_ERROR;
}

}  // namespace

uint16_t ReadErrorWord(Adapter* a) {
    return ReadRegister(a, REG_DATA);
}

// Frees the card for other work without completing the request. The caller must first have parked
// it in BufferWaitRequest or a response queue, or nothing would find it again.
void ReleaseCard(Adapter* a) {
    a->CurrentRequest = nullptr;
    a->State = STATE_IDLE;
    SetNormalMask(a);
}

uint32_t IssueCommand(Adapter* a, CardRequest* r) {
    a->BufferWaitRequest = r;
    if (r->StepFlags & STEP_PARAM_FIRST)
        WriteRegister(a, REG_DATA, r->Param);
    IssueCardCommand(a, r->CommandWord);
    // Set before waiting: after WAIT_DEFERRED the chain can only resume through Step.
    r->Step = AfterAllocate;
    if (WaitCommandDone(a) == WAIT_DEFERRED)
        return STEP_WAIT;
    return AfterAllocate(a, r);
}

uint32_t AfterAllocate(Adapter* a, CardRequest* r) {
    a->BufferWaitRequest = nullptr;
    if (!CommandFailed(a))
        return WriteCommandData(a, r);
    if (ReadErrorWord(a) == kErrorBuffersBusy) {
        r->Step = RetryAllocate;
        // AfterAllocate cleared this on entry; the refused command is parked here again until
        // RetryAllocate runs.
        a->BufferWaitRequest = r;
        ReleaseCard(a);
        return STEP_DONE;
    }
    r->Status = REQ_STATUS_FAILED;
    r->Complete(a, r);
    return STEP_FAILED;
}

uint32_t RetryAllocate(Adapter* a, CardRequest* r) {
    IssueCardCommand(a, CMD_RETRY);
    r->Step = AfterRetry;
    switch (WaitCommandDone(a)) {
        case WAIT_DONE:
            // WAIT_DONE goes straight to the data; any other result that is not deferred has
            // AfterRetry check the error bit.
            return WriteCommandData(a, r);
        case WAIT_DEFERRED:
            return STEP_WAIT;
        default:
            return AfterRetry(a, r);
    }
}

uint32_t AfterRetry(Adapter* a, CardRequest* r) {
    if (CommandFailed(a)) {
        // The card's error word goes into the upper half: word 3 gives 0x00030000.
        r->Status = uint32_t{ReadErrorWord(a)} << 16;
        r->Complete(a, r);
        return STEP_FAILED;
    }
    return WriteCommandData(a, r);
}

uint32_t WriteCommandData(Adapter* a, CardRequest* r) {
    WriteDataBytes(a, r->Header, r->HeaderLength, kOddFillHeader);
    if (r->PayloadLength)
        WriteDataBytes(a, r->Payload, r->PayloadLength, kOddFillHeader);
    // Cleared before completion or queueing, so that AbortAllRequests does not meet the request in
    // two places.
    a->BufferWaitRequest = nullptr;
    // A command that awaits no response has succeeded once it is written.
    if (r->ResponseKind == RESPONSE_NONE) {
        r->Status = REQ_STATUS_SUCCESS;
        r->Complete(a, r);
        return STEP_DONE;
    }
    LockAdapter(a);
    // Kind 0x200 goes to queue 2. The request is queued before the card is released, so an abort
    // can still find it.
    InsertQueueHead(&a->ResponseQueues[r->ResponseKind / 0x100], r);
    UnlockAdapter(a);
    ReleaseCard(a);
    r->Step = r->ResponseHandler;
    return STEP_DONE;
}
