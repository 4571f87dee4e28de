// MiniportHandleInterrupt: dispatches every pending card event.
#include "driver/engine/engine.h"
#include "driver/hostif/hostif.h"

namespace {

constexpr uint32_t kBufferAckPolls = 4294967295u;

// Reads a response of kind into EventRecord; answers whether it waits for EV_DONE.
bool StartResponseRead(Adapter* a, uint32_t kind) {
    a->CurrentRequest = &a->EventRecord;
    a->State = STATE_BUSY;
    SetInterruptMask(a, MASK_BUSY);
    return ReadResponse(a, kind) == STEP_WAIT;
}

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

}  // namespace

void MiniportHandleInterrupt(NDIS_HANDLE MiniportAdapterContext) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    a->DpcCount += 1;
    if (a->State == STATE_DEAD)
        return;
    uint16_t extra = EV_READY;

    for (;;) {
        const uint16_t pending = ReadRegister(a, REG_STATUS) & (a->InterruptMask | extra);
        if (!pending)
            break;
        if (pending & EV_FATAL) {
            SetInterruptMask(a, MASK_OFF);
            a->State = STATE_DEAD;
            return;
        }
        if (pending & EV_DONE) {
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
        // Received frames and information events join here with the receive path and
        // the station table.
        if ((pending & EV_RESPONSE2) && StartResponseRead(a, 0x200))
            continue;
        if ((pending & EV_RESPONSE3) && StartResponseRead(a, 0x300))
            continue;
        if ((pending & EV_RESPONSE4) && StartResponseRead(a, 0x400))
            continue;
        if (pending & EV_BUFFER_FREE) {
            if (CardRequest* r = a->BufferWaitRequest) {
                a->CurrentRequest = r;
                a->BufferWaitRequest = nullptr;
                a->State = STATE_BUSY;
                SetInterruptMask(a, MASK_BUSY);
                r->Step(a, r);
            } else {
                AcknowledgeBufferFree(a);
            }
        }
    }

    if (a->State == STATE_WAIT_DONE)
        return;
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
