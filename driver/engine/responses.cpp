// Reading a card response and matching it to the request that waits for it.
//
// The length word of a response is outside input: one too short to hold the tag and
// the result word its request expects is drained by its length and counted like a
// response that matches no request; the request keeps waiting.
#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"

namespace {

constexpr uint32_t kTagBytes = 4;
constexpr uint32_t kTagAndResultBytes = 6;

// Drains bytes of response data and puts the adapter back to idle.
uint32_t DropResponse(Adapter* a, uint32_t bytes) {
    a->UnmatchedResponses += 1;
    if (a->ModeFlags & FLAG_HINT_ON_BAD_REF)
        UpdateControl(a, Hint);
    DrainData(a, (bytes + 1) / 2);
    ReleaseCard(a);
    return STEP_DONE;
}

CardRequest* FindTag(QueueLink* queue, uint32_t tag) {
    for (CardRequest* r = OldestRequest(queue); r; r = NewerRequest(queue, r))
        if (r->Tag == tag)
            return r;
    return nullptr;
}

}  // namespace

uint32_t ReadResponse(Adapter* a, uint32_t kind) {
    CardRequest* e = &a->EventRecord;
    e->ReadingKind = kind;
    IssueCardCommand(a, static_cast<uint16_t>(CMD_READ_RESPONSE + kind));
    e->Step = AfterReadResponse;
    switch (WaitCommandDone(a)) {
        case WAIT_DONE:
            return MatchResponse(a, e);
        case WAIT_DEFERRED:
            return STEP_WAIT;
        default:
            return AfterReadResponse(a, e);
    }
}

uint32_t AfterReadResponse(Adapter* a, CardRequest* e) {
    if (ReadRegister(a, REG_STATUS) & EV_ERROR) {
        ReadErrorWord(a);
        ReleaseCard(a);
        return STEP_FAILED;
    }
    return MatchResponse(a, e);
}

uint32_t MatchResponse(Adapter* a, CardRequest* e) {
    const uint32_t n = ReadRegister(a, REG_DATA);
    if (n < kTagBytes)
        return DropResponse(a, n);
    const uint32_t tagLow = ReadRegister(a, REG_DATA);
    const uint32_t tag = tagLow | (uint32_t{ReadRegister(a, REG_DATA)} << 16);
    CardRequest* r = FindTag(&a->ResponseQueues[e->ReadingKind / 0x100], tag);
    const bool transmitForm = r && (r->StepFlags & STEP_TX_STATUS);
    if (!r || n < (transmitForm ? kTagBytes : kTagAndResultBytes))
        return DropResponse(a, n - kTagBytes);
    a->CurrentRequest = r;
    if (transmitForm) {
        r->ResponseLength = n - kTagBytes;
    } else {
        r->ResponseLength = n - kTagAndResultBytes;
        r->Status = uint32_t{ReadRegister(a, REG_DATA)} << 16;
    }
    r->Step(a, r);
    return STEP_DONE;
}
