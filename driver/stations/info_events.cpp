// Reading one information event into EventBuffer and acting on it by its type.
//
// Events are outside input: the buffer is cleared before each event so that fields an
// event is too short to carry read as 0; a length that cannot hold the type word, or
// that is larger than EventBuffer, makes the event one of no type (drained, nothing
// sent); a log record too short to hold its count and code word is not stored.
#include <cstring>

#include "driver/engine/engine.h"
#include "driver/hostif/hostif.h"
#include "driver/management/kranman_channel.h"
#include "driver/management/scan_entry.h"
#include "driver/stations/info_events.h"
#include "driver/stations/station_table.h"
#include "interface/wire_bytes.h"

namespace {

constexpr uint16_t kNoType = 0xFFFF;
constexpr uint16_t kLogType = 8;
constexpr uint16_t kBssInfoType = 10;
constexpr uint32_t kFixedBytes = 6;  // u32, then the type word
constexpr uint32_t kDrainPiece = 138;

// Event record fields, filled from the event.
enum Fields : uint32_t {
    DWORD_AT_0 = 0x01,    // EventDword = event u32 at 0
    WORD1_AT_14 = 0x02,   // Word1 = event u16 at 14
    WORD2_AT_14 = 0x04,   // Word2 = event u16 at 14
    WORD3_AT_16 = 0x08,   // Word3 = event u16 at 16
    SECOND_AT_14 = 0x10,  // SecondAddress = event 14-19
    ADDRESS_AT_8 = 0x20,  // Address = event 8-13
};

struct TypeRule {
    uint16_t type;
    uint32_t code;
    uint32_t fields;
    bool updatesStation;  // the station at offset 8
    uint32_t set;
    uint32_t clear;
};

constexpr TypeRule kRules[] = {
    {0, EVENT_INFO_TYPE_0, DWORD_AT_0 | ADDRESS_AT_8 | WORD1_AT_14 | WORD3_AT_16, false, 0, 0},
    {1, EVENT_AUTHENTICATED, ADDRESS_AT_8 | WORD1_AT_14, true, STA_AUTH | STA_AUTH_EVENT, 0},
    {2, EVENT_DEAUTHENTICATED, ADDRESS_AT_8 | WORD2_AT_14, true, 0,
     STA_AUTH | STA_ASSOC | STA_AUTH_EVENT | STA_ASSOC_EVENT},
    {3, EVENT_ASSOCIATED, ADDRESS_AT_8 | DWORD_AT_0, true, STA_ASSOC | STA_ASSOC_EVENT, 0},
    {4, EVENT_REASSOCIATED, ADDRESS_AT_8 | DWORD_AT_0 | SECOND_AT_14, true,
     STA_ASSOC | STA_ASSOC_EVENT, 0},
    {5, EVENT_DISASSOCIATED, ADDRESS_AT_8 | WORD2_AT_14, true, 0, STA_ASSOC | STA_ASSOC_EVENT},
    {6, EVENT_INFO_TYPE_6, 0, false, 0, 0},
    {7, EVENT_INFO_TYPE_7, 0, false, 0, 0},
    {kLogType, EVENT_FIRMWARE_LOG, 0, false, 0, 0},
    {kBssInfoType, EVENT_BSS_INFO, 0, false, 0, 0},
};

const TypeRule* RuleOf(uint16_t type) {
    for (const TypeRule& rule : kRules)
        if (rule.type == type)
            return &rule;
    return nullptr;
}

void FillRecord(uint32_t fields, const uint8_t* e, KranmanEventRecord& r) {
    if (fields & DWORD_AT_0)
        r.EventDword = wire::ReadLe<uint32_t>(e);
    if (fields & ADDRESS_AT_8)
        std::memcpy(r.Address, e + 8, 6);
    if (fields & WORD1_AT_14)
        r.Word1 = wire::ReadLe<uint16_t>(e + 14);
    if (fields & WORD2_AT_14)
        r.Word2 = wire::ReadLe<uint16_t>(e + 14);
    if (fields & WORD3_AT_16)
        r.Word3 = wire::ReadLe<uint16_t>(e + 16);
    if (fields & SECOND_AT_14)
        std::memcpy(r.SecondAddress, e + 14, 6);
}

// The association ends with a deauthentication or disassociation.
void EndAssociation(Adapter* a, uint8_t* lastAddress, uint16_t* lastWord, const uint8_t* e) {
    std::memcpy(lastAddress, e + 8, 6);
    *lastWord = wire::ReadLe<uint16_t>(e + 14);
    if (a->ModeFlags & FLAG_ASSOCIATED)
        a->ModeFlags &= ~(FLAG_ASSOCIATED | FLAG_TX_ENABLED);
}

uint32_t FreeLogWords(const Adapter* a) {
    const int32_t free =
        static_cast<int32_t>(a->LogReadIndex) - static_cast<int32_t>(a->LogWriteIndex);
    return static_cast<uint32_t>(free <= 0 ? free + static_cast<int32_t>(kLogRingWords) : free);
}

// A record of w words (its count, its code word, one word per character) goes into the
// ring, the oldest records making room; answers whether it was stored.
bool StoreLogRecord(Adapter* a, uint32_t n) {
    constexpr uint32_t kLeastRecord = 2;
    const uint32_t w = n >= 3 ? (n - 3) / 2 : 0;
    const uint32_t follow = n >= kFixedBytes ? (n + 1) / 2 - 3 : 0;
    if (w >= kLogRingWords || w < kLeastRecord) {
        DrainData(a, follow);
        return false;
    }
    while (w >= FreeLogWords(a))
        a->LogReadIndex = (a->LogReadIndex + a->LogRing[a->LogReadIndex]) % kLogRingWords;
    a->LogRing[a->LogWriteIndex] = static_cast<uint16_t>(w);
    for (uint32_t i = 1; i < w; ++i)
        a->LogRing[(a->LogWriteIndex + i) % kLogRingWords] = ReadRegister(a, REG_DATA);
    a->LogWriteIndex = (a->LogWriteIndex + w) % kLogRingWords;
    if (follow > w - 1)
        DrainData(a, follow - (w - 1));
    return true;
}

void DrainInPieces(Adapter* a, uint32_t words) {
    while (words) {
        const uint32_t piece = words < kDrainPiece ? words : kDrainPiece;
        DrainData(a, piece);
        words -= piece;
    }
}

uint32_t TakeInfoEvent(Adapter* a, CardRequest*) {
    if (ReadRegister(a, REG_STATUS) & EV_ERROR) {
        ReadErrorWord(a);
        ReleaseCard(a);
        return STEP_FAILED;
    }
    uint8_t* e = a->EventBuffer;
    NdisZeroMemory(e, kEventBufferBytes);
    const uint32_t n = ReadRegister(a, REG_DATA);
    ReadDataBytes(a, e, kFixedBytes);
    uint16_t type = n >= kFixedBytes ? wire::ReadLe<uint16_t>(e + 4) : kNoType;
    bool stored = true;
    if (type == kLogType) {
        stored = StoreLogRecord(a, n);
    } else if (n <= INFO_EVENT_MAX && n >= kFixedBytes) {
        ReadDataBytes(a, e + kFixedBytes, ((n - 5) / 2) * 2);
    } else {
        if (n > INFO_EVENT_MAX)
            DrainInPieces(a, (n - 5) / 2);
        type = kNoType;
    }

    const TypeRule* rule = RuleOf(type);
    KranmanEventRecord record{};
    if (rule) {
        record.Code = rule->code;
        FillRecord(rule->fields, e, record);
        if (type == 2)
            EndAssociation(a, a->LastEvent2Address, &a->LastEvent2Word, e);
        if (type == 5)
            EndAssociation(a, a->LastEvent5Address, &a->LastEvent5Word, e);
        if (type == kBssInfoType) {
            ParseScanEntry(e + kFixedBytes, n > kFixedBytes ? n - kFixedBytes : 0, &a->CurrentBss);
            std::memcpy(record.Address, a->CurrentBss.Bssid, 6);
        }
        if (rule->updatesStation) {
            uint32_t keep = ~rule->clear;
            if (type == 1 && wire::ReadLe<uint16_t>(e + 14) == 0)
                keep &= ~STA_SHARED_KEY;
            const uint32_t set =
                rule->set | (type == 1 && wire::ReadLe<uint16_t>(e + 14) ? STA_SHARED_KEY : 0);
            UpdateStation(a, e + 8, keep | STA_OWN_WORD, set);
        }
    }
    ReleaseCard(a);
    if (rule && stored)
        NotifyKranman(a, record);
    return STEP_DONE;
}

}  // namespace

uint32_t ReadInfoEvent(Adapter* a) {
    IssueCardCommand(a, CMD_READ_INFO);
    a->EventRecord.Step = TakeInfoEvent;
    if (WaitCommandDone(a) == WAIT_DEFERRED)
        return STEP_WAIT;
    return TakeInfoEvent(a, &a->EventRecord);
}
