// The adapter's state machine: start the next operation, or wake or doze the card.
#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"

// Repeats while a step answers TRUE. A dozing card that wakes at once becomes idle and starts its
// next request in the same call; a step that leaves the card busy or waiting ends the loop through
// the default case.
void RunStateMachine(Adapter* a) {
    for (;;) {
        BOOLEAN again;
        switch (a->State) {
            case STATE_IDLE:
                again = StartNext(a);
                break;
            case STATE_DOZE:
                again = WakeCard(a);
                break;
            default:
                return;
        }
        if (!again)
            return;
    }
}

BOOLEAN StartNext(Adapter* a) {
    LockAdapter(a);
    // Only one operation owns the card at a time.
    if (a->CurrentRequest) {
        UnlockAdapter(a);
        return FALSE;
    }
    CardRequest* next = nullptr;
    QueueLink flushed;
    InitializeQueue(&flushed);
    // While a request waits for a card buffer, neither queue is touched. Otherwise commands go
    // before packets.
    if (!a->BufferWaitRequest) {
        next = RemoveOldest(&a->CommandQueue);
        if (!next && !QueueEmpty(&a->SendQueue)) {
            if (a->ModeFlags & FLAG_IN_BSS) {
                next = RemoveOldest(&a->SendQueue);
                a->SendQueueCount -= 1;
            } else {
                // Outside a BSS the packets cannot be sent. They move to a local queue so that
                // their Complete handlers run after the lock is released.
                MoveQueue(&a->SendQueue, &flushed);
                a->SendQueueCount = 0;
            }
        }
    }
    if (next) {
        a->HangFlag = 0;
        a->CurrentRequest = next;
        UnlockAdapter(a);
        a->State = STATE_BUSY;
        SetInterruptMask(a, MASK_BUSY);
        next->Step(a, next);
        return TRUE;
    }
    UnlockAdapter(a);
    while (CardRequest* packet = RemoveOldest(&flushed)) {
        // Dropped packets are reported as successful, oldest first.
        packet->Status = REQ_STATUS_SUCCESS;
        packet->Complete(a, packet);
    }
    if (a->PendingCount == 0) {
        a->State = STATE_DOZE;
        SetInterruptMask(a, MASK_DOZE);
        UpdateControl(a, DozePermission);
    }
    return FALSE;
}

BOOLEAN WakeCard(Adapter* a) {
    UpdateControl(a, WakeRequest);
    // ProbeReady also sets the normal or the waking mask, so no mask call is needed here. When the
    // card is not ready, EV_READY continues the work.
    if (ProbeReady(a)) {
        a->State = STATE_IDLE;
        return TRUE;
    }
    a->State = STATE_WAKING;
    return FALSE;
}
