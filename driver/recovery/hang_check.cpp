/*
 * Each check advances the link watch, tests that the card is present and ages outstanding
 * requests. A missing card, or a request expiring outside the sent-packet queue, masks interrupts
 * and marks the adapter dead; the check then answers TRUE, which asks NDIS for a reset.
 */
#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"
#include "driver/oids/media_state.h"
#include "driver/recovery/recovery.h"
#include "driver/stations/station_table.h"

namespace {

void Kill(Adapter* a) {
    SetInterruptMask(a, MASK_OFF);
    a->State = STATE_DEAD;
}

// One tick off a request the engine holds outside the queues; answers whether it ran out.
bool Expires(CardRequest* r) {
    // Zero Ticks means no limit; a count of 2 runs out on the second call.
    return r && r->Ticks && --r->Ticks == 0;
}

}  // namespace

void AgeRequests(Adapter* a) {
    if (!(a->ModeFlags & FLAG_TIMEOUTS))
        return;
    bool expired = Expires(a->BufferWaitRequest);
    // Expires stands first so that this request loses its tick even when the other has just run
    // out.
    expired = Expires(a->CurrentRequest) || expired;
    AgeQueue(a, &a->ResponseQueues[0], REQ_STATUS_TIMEOUT, nullptr, false, false);
    uint32_t n = 0;
    for (uint32_t k = 2; k <= 4; ++k)
        n += AgeQueue(a, &a->ResponseQueues[k], REQ_STATUS_TIMEOUT, nullptr, false, false);
    if (n > 0 || expired)
        Kill(a);
}

void FailAllRequests(Adapter* a) {
    AbortAllRequests(a, REQ_STATUS_TIMEOUT);
}

BOOLEAN MiniportCheckForHang(NDIS_HANDLE MiniportAdapterContext) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    a->HangTicks += 1;
    if ((a->ModeFlags & FLAG_LINK_WATCH_ARMED) && a->HangTicks == LINK_WATCH_TICKS) {
        a->ModeFlags &= ~(FLAG_LINK_WATCH | FLAG_LINK_WATCH_ARMED);
        SetMediaState(a, MEDIA_DISCONNECTED);
    }
    // Arming restarts the count, so the disconnect comes on the eighth check after this one.
    if ((a->ModeFlags & FLAG_LINK_WATCH) && !(a->ModeFlags & FLAG_LINK_WATCH_ARMED)) {
        a->HangTicks = 0;
        a->ModeFlags |= FLAG_LINK_WATCH_ARMED;
    }
    if (!CardPresent(a)) {
        Kill(a);
        FailAllRequests(a);
        return TRUE;
    }
    if (a->HangFlag)
        return TRUE;
    LockAdapter(a);
    // A command still queued here makes the next check answer TRUE unless HangFlag is cleared
    // first.
    if (!QueueEmpty(&a->CommandQueue))
        a->HangFlag = 1;
    UnlockAdapter(a);
    AgeRequests(a);
    if (a->State == STATE_DEAD)
        return TRUE;
    if (a->ModeFlags & FLAG_IBSS)
        AgeStationBucket(a);
    SetInterruptMask(a, MASK_READY_ON);
    return FALSE;
}
