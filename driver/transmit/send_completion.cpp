// Completion of sent packets, reported to NDIS in the order they were accepted.
#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"
#include "driver/stations/station_table.h"
#include "driver/transmit/transmit.h"

namespace {

void ReleasePacketRecord(Adapter* a, CardRequest* r) {
    LockAdapter(a);
    a->PendingCount -= 1;
    if (Queued(r))
        UnlinkRequest(r);
    UnlockAdapter(a);
    ReturnPoolRequest(a, r);
}

// A finished record's completion, should it be completed again (timed out or aborted).
void FinishDeferred(Adapter* a, CardRequest* r) {
    CompleteSendDeferred(a, r);
}

}  // namespace

// STA_TX_PENDING holds the entry while transmissions are outstanding. The last one to end clears
// it and may release the entry, so callers must not use s afterwards.
void EndTransmitCharge(Adapter* a, StationEntry* s, bool failed) {
    if (!s)
        return;
    if (failed)
        s->Details.TxErrors += 1;
    if (--s->Outstanding != 0)
        return;
    s->Flags &= ~STA_TX_PENDING;
    if (s->Flags == 0)
        ReleaseStation(a, s);
}

void CompleteSend(Adapter* a, CardRequest* r) {
    EndTransmitCharge(a, r->Station, r->Status != REQ_STATUS_SUCCESS);
    // A reset also ends the charge of records it reclaims from the sent queue; the null keeps a
    // finished one from being charged twice.
    r->Station = nullptr;
    if (r->Status != REQ_STATUS_SUCCESS)
        a->XmitError += 1;
    else
        a->XmitOk += 1;

    QueueLink* sent = &a->ResponseQueues[0];
    // A packet is reported now only if no earlier one is still waiting. If A and B are queued in
    // that order and B finishes first, B is deferred; when A finishes, it is reported here and
    // CompleteFinishedSends then reports B. A timed-out packet does not wait for its turn.
    const bool first = r->Status == REQ_STATUS_TIMEOUT || !Queued(r) || OldestRequest(sent) == r;
    const bool nowOrNever = (r->StepFlags & STEP_WRITTEN) || QueueEmpty(sent);
    const bool now = first && nowOrNever;
    // Both values are taken before ReleasePacketRecord gives the record back to the pool.
    auto* packet = static_cast<PNDIS_PACKET>(r->Input);
    const bool current = r == a->CurrentRequest;
    if (now) {
        ReleasePacketRecord(a, r);
    } else {
        LockAdapter(a);
        if (!(r->StepFlags & STEP_WRITTEN)) {
            r->StepFlags |= STEP_WRITTEN;
            InsertQueueHead(sent, r);
        }
        UnlockAdapter(a);
        r->StepFlags |= STEP_FINISHED;
        r->Step = CompleteSendDeferred;
        // From here on a timeout or abort only releases and reports the packet, without counting
        // its result again.
        r->Complete = FinishDeferred;
    }
    if (a->State != STATE_DEAD && current) {
        if (a->State == STATE_WAIT_DONE)
            IssueCardCommand(a, CMD_ABORT);
        ReleaseCard(a);
    }
    if (now)
        NdisMSendComplete(a->MiniportHandle, packet, NDIS_STATUS_SUCCESS);
    CompleteFinishedSends(a);
}

void CompleteFinishedSends(Adapter* a) {
    QueueLink* sent = &a->ResponseQueues[0];
    // Stops at the first unfinished record to keep the order; the loop advances because
    // CompleteSendDeferred unlinks the oldest.
    while (CardRequest* oldest = OldestRequest(sent)) {
        if (!(oldest->StepFlags & STEP_FINISHED))
            break;
        CompleteSendDeferred(a, oldest);
    }
}

uint32_t CompleteSendDeferred(Adapter* a, CardRequest* r) {
    auto* packet = static_cast<PNDIS_PACKET>(r->Input);
    ReleasePacketRecord(a, r);
    NdisMSendComplete(a->MiniportHandle, packet, NDIS_STATUS_SUCCESS);
    return STEP_DONE;
}
