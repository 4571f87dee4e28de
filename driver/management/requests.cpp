// The preparation of each request code. Codes without one keep the engine's default.
#include "driver/management/requests.h"

#include "driver/engine/engine.h"
#include "driver/management/bss_requests.h"
#include "driver/management/card_requests.h"
#include "driver/management/local_attributes.h"
#include "driver/management/local_requests.h"
#include "driver/management/scan.h"
#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"

namespace {

struct LocalRequest {
    uint32_t code;
    RequestStep step;
    uint32_t inputBytes;  // an input shorter than this is answered at once with 4
};

// Requests without a card command: their work is their step when the engine starts them.
constexpr LocalRequest kLocalRequests[] = {
    {REQ_READ_SCAN_LIST, ReadScanList, 0},
    {REQ_FIND_SSID, FindSsid, 46},  // SSID at 9, its length at 45
    {REQ_READ_STATIONS, ReadStations, 0},
    {REQ_READ_CURRENT_BSS, ReadCurrentBss, 0},
    {REQ_READ_STATION_FLAGS, ReadStationFlags, 10},  // address at 4
    {REQ_SET_STATION_WORD, SetStationWord, 12},      // address at 4, word at 10
    {REQ_READ_LOG, ReadLog, 0},
    {REQ_READ_VENDOR_FRAME, ReadVendorFrame, 0},
    {REQ_READ_STATION_DETAILS, ReadStationDetails, 0},
    {REQ_LOCK, LockManagement, 0},
    {REQ_UNLOCK, UnlockManagement, 0},
    {REQ_CLEAR_VENDOR_FRAMES, ClearVendorFrames, 0},
};

// Attribute requests by id class; answers true when answered at once. Ids from 0x10000
// on cannot be named in the card's 16-bit id field: they go with the local ids, none of
// which they are, and answer 4.
bool PrepareAttribute(Adapter* a, CardRequest* r) {
    const uint32_t id = RequestBuffers(r).in32(offsetof(AttributeInput, Id));
    if (id == 0)
        return AnswerAtOnce(r, RESULT_ATTRIBUTE_ZERO);
    if (id >= kLocalAttributeFirst) {
        r->AttributeId = id;
        r->Step = AttributeLocally;
        return false;
    }
    return PrepareCardAttribute(a, r, id);
}

}  // namespace

// The first u32 of the output receives the result, when the output has room for it.
bool PrepareRequest(Adapter* a, CardRequest* r) {
    r->StatusOut = RequestBuffers(r).hasOutput(0, 4) ? static_cast<uint32_t*>(r->Output) : nullptr;
    if (r->Code == REQ_READ_STATISTICS) {
        ReadStatistics(a, r);
        return true;
    }
    switch (r->Code) {
        case REQ_SET_ATTRIBUTE:
        case REQ_GET_ATTRIBUTE:
            return PrepareAttribute(a, r);
        case REQ_SUBCOMMAND_2:
            PrepareSubcommand2(a, r);
            return false;
        case REQ_SUBCOMMAND_13:
            return PrepareSubcommand13(a, r);
        case REQ_RAW_COMMAND_0:
        case REQ_RAW_COMMAND_1:
        case REQ_RAW_COMMAND_2:
            return PrepareRawCommand(a, r);
        case REQ_SCAN:
            PrepareScan(a, r);
            return false;
        case REQ_JOIN:
            return PrepareJoin(a, r);
        case REQ_START_BSS:
            return PrepareStartBss(a, r);
        case REQ_LEAVE:
            return PrepareLeave(a, r);
        case REQ_AUTHENTICATE:
        case REQ_DEAUTHENTICATE:
        case REQ_ASSOCIATE:
        case REQ_REASSOCIATE:
        case REQ_DISASSOCIATE:
            return PrepareStationRequest(a, r);
        case REQ_SEND_FRAME:
            return PrepareSendFrame(a, r);
    }
    for (const LocalRequest& local : kLocalRequests) {
        if (local.code != r->Code)
            continue;
        if (r->InputLength < local.inputBytes || (local.inputBytes && !r->Input))
            return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
        r->Step = local.step;
    }
    return false;
}
