// MiniportHandleInterrupt: dispatches every pending card event.
#include "driver/engine/engine.h"
#include "driver/hostif/hostif.h"
#include "driver/receive/receive.h"
#include "driver/stations/info_events.h"

namespace {

// The bound is the largest uint32_t, so a 32-bit counter can still reach it and end the loop.
constexpr uint32_t kBufferAckPolls = 4294967295u;

// Reads a response of kind into EventRecord; answers whether it waits for EV_DONE.
bool StartResponseRead(Adapter* a, uint32_t kind) {
    // EventRecord has to be the current request before the read begins. If the card does not
    // finish within the polling time, the later EV_DONE resumes whatever CurrentRequest points to.
    a->CurrentRequest = &a->EventRecord;
    a->State = STATE_BUSY;
    SetInterruptMask(a, MASK_BUSY);
    return ReadResponse(a, kind) == STEP_WAIT;
}

// Reached when EV_BUFFER_FREE arrives and no request waits for a buffer. The polling loop ends at
// EV_DONE, or marks the card dead at EV_FATAL, which also ends the handler's loop.
void AcknowledgeBufferFree(Adapter* a) {
    IssueCardCommand(a, CMD_BUFFER_ACK);
    a->State = STATE_IDLE;
    SetNormalMask(a);
    for (uint32_t i = 0; i < kBufferAckPolls; ++i) {
        const uint16_t status = ReadRegister(a, REG_STATUS);
        if (status & EV_FATAL) {
            SetInterruptMask(a, MASK_OFF);
            a->State = STATE_DEAD;
            return;
        }
        if (status & EV_DONE)
            return;
    }
}

// A frame or an event reaching a dozing card wakes it; answers false when the card is
// not ready yet and the handler must wait for EV_READY.
bool WakeForData(Adapter* a) {
    if (a->State != STATE_DOZE)
        return true;
    UpdateControl(a, WakeRequest);
    if (!(ReadRegister(a, REG_STATUS) & EV_READY)) {
        // The handler returns at once on false, so its closing doze step cannot undo the wake.
        // EV_READY later moves STATE_WAKING to idle.
        a->State = STATE_WAKING;
        SetInterruptMask(a, MASK_WAKING);
        return false;
    }
    SetNormalMask(a);
    return true;
}

}  // namespace

// Each pass reads the pending events afresh and serves them in a fixed order: fatal, command done,
// ready, then responses, receive, info and buffer free. A branch that leaves a command running on
// the card uses continue, so nothing else touches the card under the old pending value.
void MiniportHandleInterrupt(NDIS_HANDLE MiniportAdapterContext) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    a->DpcCount += 1;
    if (a->State == STATE_DEAD)
        return;
    // Lets EV_READY be seen even when the mask excludes it. It is cleared once EV_READY has been
    // served; from then on the mask alone decides.
    uint16_t extra = EV_READY;
    bool receiveCompletePending = false;
    uint32_t budget = kReceiveBudget;

    // A card that failed meanwhile (a receive that never completed, a fatal event while
    // acknowledging) is given nothing more and does not doze: the hang check asks for the
    // reset.
    while (a->State != STATE_DEAD) {
        // The test uses the mask kept in the adapter, because MiniportDisableInterrupt sets the
        // register itself to 0.
        const uint16_t pending = ReadRegister(a, REG_STATUS) & (a->InterruptMask | extra);
        if (!pending)
            break;
        if (pending & EV_FATAL) {
            SetInterruptMask(a, MASK_OFF);
            a->State = STATE_DEAD;
            return;
        }
        if (pending & EV_DONE) {
            // This is how a deferred command continues: the step stored in the request picks up
            // where WaitCommandDone gave up polling.
            if (CardRequest* r = a->CurrentRequest) {
                a->State = STATE_BUSY;
                SetInterruptMask(a, MASK_BUSY);
                r->Step(a, r);
            } else {
                a->State = STATE_IDLE;
                SetNormalMask(a);
            }
        }
        if (pending & EV_READY) {
            extra = 0;
            if (a->State == STATE_WAKING) {
                a->State = STATE_IDLE;
                SetNormalMask(a);
            } else {
                SetInterruptMask(a, MASK_READY_OFF);
            }
            RunStateMachine(a);
            continue;
        }
        if ((pending & EV_RESPONSE0) && StartResponseRead(a, 0))
            continue;
        if (pending & EV_RECEIVE) {
            if (!WakeForData(a))
                return;
            uint32_t indicated = 0;
            // A false answer reports the frames so far at once and renews the budget. Otherwise
            // the report is put off, so several batches share one call after the loop.
            if (!ReceiveBatch(a, &budget, &indicated)) {
                IndicateReceiveComplete(a);
                budget = kReceiveBudget;
                receiveCompletePending = false;
            } else if (indicated) {
                receiveCompletePending = true;
            }
            if (a->State == STATE_DEAD)
                break;
        }
        if (pending & EV_INFO) {
            if (!WakeForData(a))
                return;
            a->State = STATE_BUSY;
            SetInterruptMask(a, MASK_BUSY);
            a->CurrentRequest = &a->EventRecord;
            if (ReadInfoEvent(a) == STEP_WAIT)
                continue;
        }
        if ((pending & EV_RESPONSE2) && StartResponseRead(a, 0x200))
            continue;
        if ((pending & EV_RESPONSE3) && StartResponseRead(a, 0x300))
            continue;
        if ((pending & EV_RESPONSE4) && StartResponseRead(a, 0x400))
            continue;
        if (pending & EV_BUFFER_FREE) {
            if (CardRequest* r = a->BufferWaitRequest) {
                a->CurrentRequest = r;
                // Cleared before the step runs, because SetNormalMask chooses its mask by this
                // field and must no longer see a waiter.
                a->BufferWaitRequest = nullptr;
                a->State = STATE_BUSY;
                SetInterruptMask(a, MASK_BUSY);
                r->Step(a, r);
            } else {
                AcknowledgeBufferFree(a);
            }
        }
    }

    if (receiveCompletePending)
        IndicateReceiveComplete(a);
    // In STATE_WAIT_DONE a command is still running; dozing or starting another operation would
    // disturb it.
    if (a->State == STATE_WAIT_DONE || a->State == STATE_DEAD)
        return;
    // SubmitRequest raises PendingCount and asks for the wake under the same lock, so a new
    // request cannot slip in between this check and the doze write. The register is written
    // directly because UpdateControl would take the lock again.
    LockAdapter(a);
    if (a->PendingCount == 0 && a->State != STATE_DOZE) {
        a->State = STATE_DOZE;
        WriteRegister(a, REG_CONTROL, DozePermission(ReadRegister(a, REG_CONTROL)));
        UnlockAdapter(a);
        return;
    }
    UnlockAdapter(a);
    RunStateMachine(a);
}
