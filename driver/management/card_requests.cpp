// Attribute accesses by id class, subcommands 2 and 13 and raw command blocks.
//
// Replies are outside input: a reply is copied into Output only as far as OutputLength
// reaches; the rest is drained, and an output too small for what must be answered
// gives 4.
#include "driver/management/card_requests.h"

#include <algorithm>
#include <cstring>

#include "driver/engine/engine.h"
#include "driver/hostif/hostif.h"
#include "driver/management/requests.h"
#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"

namespace {

constexpr uint32_t kShortLast = 0x1FF;
constexpr uint32_t kDwordLast = 0x3FF;
constexpr uint16_t kLongHeaderBytes = 6;
constexpr uint16_t kResponseKindLongGet = 0x200;
constexpr uint16_t kResponseKindLongSet = 0x300;
constexpr uint32_t kSubcommand13ReplyMax = 256;

bool Refused(Adapter* a) {
    if (!(ReadRegister(a, REG_STATUS) & EV_ERROR))
        return false;
    ReadErrorWord(a);
    return true;
}

// Issues a short attribute command and goes on with next once it completed.
uint32_t ShortCommand(Adapter* a, CardRequest* r, uint16_t command, bool param, RequestStep next) {
    if (param)
        WriteRegister(a, REG_DATA, r->Param);
    IssueCardCommand(a, command);
    r->Step = next;
    if (WaitCommandDone(a) == WAIT_DEFERRED)
        return STEP_WAIT;
    return next(a, r);
}

uint16_t Id(const CardRequest* r) {
    return static_cast<uint16_t>(r->AttributeId);
}

// Reads: the value length at 4, the value at 6.
uint32_t AnswerValue(Adapter* a, CardRequest* r, const void* value, uint32_t length) {
    RequestBuffers io(r);
    if (!io.hasOutput(6, length))
        return FinishLocal(a, r, RESULT_REFUSED_OR_TOO_SMALL);
    io.out16(4, static_cast<uint16_t>(length));
    std::memcpy(io.output(6), value, length);
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

uint32_t AfterShortGet(Adapter* a, CardRequest* r) {
    if (Refused(a))
        return FinishLocal(a, r, RESULT_REFUSED_OR_TOO_SMALL);
    const uint16_t value = ReadRegister(a, REG_DATA);
    return AnswerValue(a, r, &value, sizeof(value));
}

uint32_t AfterLowGet(Adapter* a, CardRequest* r) {
    if (Refused(a))
        return FinishLocal(a, r, RESULT_REFUSED_OR_TOO_SMALL);
    const uint32_t value = (uint32_t{r->Param} << 16) | ReadRegister(a, REG_DATA);
    return AnswerValue(a, r, &value, sizeof(value));
}

uint32_t AfterHighGet(Adapter* a, CardRequest* r) {
    if (Refused(a))
        return FinishLocal(a, r, RESULT_REFUSED_OR_TOO_SMALL);
    r->Param = ReadRegister(a, REG_DATA);
    return ShortCommand(a, r, CMD_GET_SHORT, false, AfterLowGet);
}

uint32_t AfterSet(Adapter* a, CardRequest* r) {
    return FinishLocal(a, r, Refused(a) ? RESULT_REFUSED_OR_TOO_SMALL : REQ_STATUS_SUCCESS);
}

uint32_t AfterLowSet(Adapter* a, CardRequest* r) {
    if (Refused(a))
        return FinishLocal(a, r, RESULT_REFUSED_OR_TOO_SMALL);
    r->Param = static_cast<uint16_t>(RequestBuffers(r).in32(offsetof(AttributeInput, Value)) >> 16);
    return ShortCommand(a, r, static_cast<uint16_t>(CMD_SET_SHORT + Id(r)), true, AfterSet);
}

uint32_t StartShortGet(Adapter* a, CardRequest* r) {
    return ShortCommand(a, r, static_cast<uint16_t>(CMD_GET_SHORT + Id(r)), false,
                        Id(r) <= kShortLast ? AfterShortGet : AfterHighGet);
}

uint32_t StartShortSet(Adapter* a, CardRequest* r) {
    RequestBuffers io(r);
    if (Id(r) <= kShortLast) {
        r->Param = io.in16(offsetof(AttributeInput, Value));
        return ShortCommand(a, r, static_cast<uint16_t>(CMD_SET_SHORT + Id(r)), true, AfterSet);
    }
    r->Param = static_cast<uint16_t>(io.in32(offsetof(AttributeInput, Value)));
    return ShortCommand(a, r, CMD_SET_SHORT, true, AfterLowSet);
}

// The reply of a long read: its bytes at 6 with their count at 4 (for NDIS-originated
// requests straight at 0).
uint32_t LongGetResponse(Adapter* a, CardRequest* r) {
    const uint32_t length = r->ResponseLength;
    RequestBuffers io(r);
    const bool ndis = r->Flags & REQ_FLAG_NDIS;
    const uint32_t at = ndis ? 0 : 6;
    if (r->Status != REQ_STATUS_SUCCESS)
        return CompleteAfterResponse(a, r);
    if (!io.hasOutput(at, length)) {
        r->Status = RESULT_REFUSED_OR_TOO_SMALL;
        return CompleteAfterResponse(a, r);
    }
    if (!ndis)
        io.out16(4, static_cast<uint16_t>(length));
    ReadDataBytes(a, io.output(at), length);
    r->ResponseLength = 0;
    CompleteRequest(a, r);
    return STEP_DONE;
}

// The card's answer to a smart-card unit: n = min(256, the caller's limit, the reply).
uint32_t Subcommand13Response(Adapter* a, CardRequest* r) {
    RequestBuffers io(r);
    uint32_t n = 0;
    if (r->Status == REQ_STATUS_SUCCESS) {
        n = std::min({kSubcommand13ReplyMax,
                      uint32_t{io.in16(offsetof(Subcommand13Input, ReplyLimit))},
                      r->ResponseLength});
        if (!io.hasOutput(8, n)) {
            r->Status = RESULT_REFUSED_OR_TOO_SMALL;
            n = 0;
        }
    }
    io.out16(4, static_cast<uint16_t>(n));
    if (n)
        ReadDataBytes(a, io.output(8), n);
    // A word read past an odd n holds one more byte of the reply.
    const uint32_t read = (n + 1) & ~1u;
    r->ResponseLength = r->ResponseLength > read ? r->ResponseLength - read : 0;
    return CompleteAfterResponse(a, r);
}

}  // namespace

void SetSubcommand(CardRequest* r, uint16_t subcommand, uint16_t headerLength) {
    std::memcpy(r->InlineHeader + 4, &subcommand, 2);
    r->HeaderLength = headerLength;
    r->CommandWord = static_cast<uint16_t>(CMD_MANAGEMENT + headerLength + r->PayloadLength);
}

bool PrepareCardAttribute(Adapter*, CardRequest* r, uint32_t id) {
    RequestBuffers io(r);
    const bool get = r->Code == REQ_GET_ATTRIBUTE;
    if (id <= kDwordLast) {
        // A write needs its whole value: 2 bytes for a 16-bit id, 4 for a 32-bit one.
        if (!get && !io.hasInput(offsetof(AttributeInput, Value), id <= kShortLast ? 2 : 4))
            return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
        // Short accesses keep their id in the response handler's slot: they await none.
        r->AttributeId = id;
        r->Step = get ? StartShortGet : StartShortSet;
        return false;
    }
    std::memcpy(r->InlineHeader + 4, &id, 2);
    r->HeaderLength = kLongHeaderBytes;
    if (get) {
        r->CommandWord = CMD_GET_LONG;
        r->ResponseKind = kResponseKindLongGet;
        r->ResponseHandler = LongGetResponse;
        return false;
    }
    const uint16_t length = io.in16(offsetof(AttributeInput, ValueLength));
    if (!io.hasInput(offsetof(AttributeInput, Value), length) ||
        uint32_t{kLongHeaderBytes} + length > CMD_LENGTH_MAX)
        return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
    r->Payload = const_cast<uint8_t*>(io.input(offsetof(AttributeInput, Value)));
    r->PayloadLength = length;
    r->CommandWord = static_cast<uint16_t>(CMD_SET_LONG + kLongHeaderBytes + length);
    r->ResponseKind = kResponseKindLongSet;
    return false;
}

void PrepareSubcommand2(Adapter*, CardRequest* r) {
    const uint16_t word = RequestBuffers(r).in16(4);
    std::memcpy(r->InlineHeader + 6, &word, 2);
    SetSubcommand(r, SUBCOMMAND_2, 8);
}

// The unit (count + 6 bytes from input 6) goes as the payload.
bool PrepareSubcommand13(Adapter*, CardRequest* r) {
    RequestBuffers io(r);
    const uint32_t length = uint32_t{io.in16(offsetof(Subcommand13Input, Count))} + 6;
    if (!io.hasInput(offsetof(Subcommand13Input, Word06), length) || 6 + length > CMD_LENGTH_MAX)
        return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
    r->Payload = const_cast<uint8_t*>(io.input(offsetof(Subcommand13Input, Word06)));
    r->PayloadLength = static_cast<uint16_t>(length);
    r->ResponseHandler = Subcommand13Response;
    SetSubcommand(r, SUBCOMMAND_13, 6);
    return false;
}

// The mode (0, 1, 2 by code) goes into the block's u16 at 4; the whole input is sent and
// nothing is awaited.
bool PrepareRawCommand(Adapter*, CardRequest* r) {
    RequestBuffers io(r);
    if (!io.hasInput(0, 6) || r->InputLength > CMD_LENGTH_MAX)
        return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
    const uint16_t mode = static_cast<uint16_t>((r->Code - REQ_RAW_COMMAND_0) / 4);
    std::memcpy(static_cast<uint8_t*>(r->Input) + 4, &mode, 2);
    r->Header = static_cast<uint8_t*>(r->Input);
    r->HeaderLength = static_cast<uint16_t>(r->InputLength);
    r->CommandWord = static_cast<uint16_t>(CMD_RAW + r->InputLength);
    r->ResponseKind = RESPONSE_NONE;
    return false;
}
