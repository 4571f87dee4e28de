/*
 * Answers reads and writes of attributes from the Adapter's own fields, without a card command. A
 * read finds its id in a table, lets that entry's function build the value in a local buffer, and
 * copies it out only when the whole value fits. A write checks the value's declared length against
 * the input, then sets or clears a mode flag, stores a word or triggers a hint. Both return a
 * result code and leave completing the request to the caller.
 */
#include "driver/management/local_attributes.h"

#include <cstring>

#include "driver/engine/engine.h"
#include "driver/hostif/hostif.h"
#include "driver/management/requests.h"
#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"

namespace {

constexpr uint32_t kDriverVersion = 0x124;
// Size of the local buffer that the kReads functions fill. They are given no limit, so a new entry
// must not produce more than 40 bytes.
constexpr uint32_t kMaxValue = 40;

// The returned size becomes the length reported to the requester, so a cast at the call fixes the
// width of the attribute: uint16_t(...) reports 2 bytes whatever the field's own type.
template <typename T>
uint32_t Put(uint8_t* out, T value) {
    std::memcpy(out, &value, sizeof(T));
    return sizeof(T);
}

uint32_t PutBytes(uint8_t* out, const void* bytes, uint32_t length) {
    std::memcpy(out, bytes, length);
    return length;
}

// Reduces the flag to 0 or 1 in a uint8_t, so Put reports these attributes with length 1.
uint8_t Flag(const Adapter* a, uint32_t flag) {
    return (a->ModeFlags & flag) ? 1 : 0;
}
// Keeps the low 32 bits: a count of 0x100000005 reads as 5.
uint32_t Low(uint64_t v) {
    return static_cast<uint32_t>(v);
}

struct LocalRead {
    uint16_t id;
    bool needsBss;  // answers 26 outside a BSS
    // Writes the value at out and returns its length in bytes. The table's lambdas capture
    // nothing, which is what lets them convert to this plain function pointer.
    uint32_t (*read)(const Adapter*, uint8_t* out);
};

// ReadLocalAttribute searches this table from the top, so the first entry with an id wins and the
// order has no other meaning. An id that is absent here is refused.
const LocalRead kReads[] = {
    {0x8000, false, [](const Adapter* a, uint8_t* o) { return Put(o, uint16_t(a->LastRxInfo)); }},
    {0x8001, false, [](const Adapter* a, uint8_t* o) { return Put(o, Flag(a, FLAG_TIMEOUTS)); }},
    {0x8002, false,
     [](const Adapter* a, uint8_t* o) { return Put(o, Flag(a, FLAG_HINT_ON_BAD_REF)); }},
    {0x8003, false,
     [](const Adapter* a, uint8_t* o) { return Put(o, Flag(a, FLAG_HINT_ON_RESET)); }},
    {0x8004, false, [](const Adapter* a, uint8_t* o) { return Put(o, a->UnmatchedResponses); }},
    {0x8005, false, [](const Adapter* a, uint8_t* o) { return Put(o, a->DefaultTxWord); }},
    {0x8006, true, [](const Adapter* a, uint8_t* o) { return Put(o, Flag(a, FLAG_IBSS)); }},
    {0x8007, false, [](const Adapter* a, uint8_t* o) { return Put(o, a->LastEvent5Word); }},
    {0x8008, false, [](const Adapter* a, uint8_t* o) { return Put(o, a->LastEvent2Word); }},
    {0x8009, false,
     [](const Adapter* a, uint8_t* o) { return PutBytes(o, a->LastEvent5Address, 6); }},
    {0x800A, false,
     [](const Adapter* a, uint8_t* o) { return PutBytes(o, a->LastEvent2Address, 6); }},
    {0x800B, true, [](const Adapter* a, uint8_t* o) { return Put(o, a->CurrentBss.CfpPeriod); }},
    {0x800C, true,
     [](const Adapter* a, uint8_t* o) { return Put(o, uint16_t(a->CurrentBss.CfpMaxDuration)); }},
    {0x800D, true,
     [](const Adapter* a, uint8_t* o) {
         // The stored length is capped at 32 so that the copy stays within the local value buffer.
         const uint32_t n = a->CurrentBss.SsidLength <= 32 ? a->CurrentBss.SsidLength : 32;
         return PutBytes(o, a->CurrentBss.Ssid, n);
     }},
    // 1 for an infrastructure BSS, else 2, reported with length 2.
    {0x800E, true,
     [](const Adapter* a, uint8_t* o) {
         return Put(o, uint16_t((a->CurrentBss.Capability & 1) ? 1 : 2));
     }},
    {0x800F, true,
     [](const Adapter* a, uint8_t* o) {
         const uint32_t n = a->CurrentBss.RateCount <= 16 ? a->CurrentBss.RateCount : 16;
         return PutBytes(o, a->CurrentBss.Rates, n);
     }},
    {0x8010, true,
     [](const Adapter* a, uint8_t* o) { return Put(o, uint16_t(a->CurrentBss.BeaconInterval)); }},
    {0x8011, true,
     [](const Adapter* a, uint8_t* o) { return Put(o, uint16_t(a->CurrentBss.JoinParameter)); }},
    {0x8012, true, [](const Adapter* a, uint8_t* o) { return Put(o, a->CurrentBss.Channel); }},
    {0x8015, false, [](const Adapter* a, uint8_t* o) { return Put(o, a->CardIdentity[0]); }},
    {0x8016, false, [](const Adapter* a, uint8_t* o) { return Put(o, a->CardIdentity[1]); }},
    {0x8017, false, [](const Adapter* a, uint8_t* o) { return Put(o, a->CardIdentity[2]); }},
    {0x8018, false, [](const Adapter* a, uint8_t* o) { return Put(o, a->CardIdentity[3]); }},
    {0x8019, false, [](const Adapter* a, uint8_t* o) { return Put(o, Low(a->DirectedBytesXmit)); }},
    {0x801A, false,
     [](const Adapter* a, uint8_t* o) { return Put(o, Low(a->MulticastBytesXmit)); }},
    {0x801B, false,
     [](const Adapter* a, uint8_t* o) { return Put(o, Low(a->BroadcastBytesXmit)); }},
    {0x801C, false,
     [](const Adapter* a, uint8_t* o) {
         // Adding the low halves gives the same result as cutting the full sum to 32 bits, because
         // unsigned addition wraps: 0xFFFFFFFF + 2 + 0 gives 1.
         return Put(o, Low(a->DirectedBytesXmit) + Low(a->MulticastBytesXmit) +
                           Low(a->BroadcastBytesXmit));
     }},
    {0x801D, false, [](const Adapter* a, uint8_t* o) { return Put(o, Low(a->DirectedBytesRcv)); }},
    {0x801E, false, [](const Adapter* a, uint8_t* o) { return Put(o, Low(a->MulticastBytesRcv)); }},
    {0x801F, false, [](const Adapter* a, uint8_t* o) { return Put(o, Low(a->BroadcastBytesRcv)); }},
    {0x8020, false,
     [](const Adapter* a, uint8_t* o) {
         return Put(
             o, Low(a->DirectedBytesRcv) + Low(a->MulticastBytesRcv) + Low(a->BroadcastBytesRcv));
     }},
    {0x8021, false, [](const Adapter*, uint8_t* o) { return Put(o, kDriverVersion); }},
    {0x8022, false,
     [](const Adapter* a, uint8_t* o) {
         // The value has two parts: the whole per-rate array, then the failure count directly
         // behind it. The reported length is the sum of both.
         const uint32_t rates = PutBytes(o, a->TxPerRate, sizeof(a->TxPerRate));
         return rates + Put(o + rates, a->TxFailures);
     }},
};

// Option flags written by a value byte: non-zero sets, 0 clears.
struct FlagWrite {
    uint16_t id;
    uint32_t flag;
};
// These ids are also in kReads, where the same flags are read back as 0 or 1.
constexpr FlagWrite kFlagWrites[] = {
    {0x8001, FLAG_TIMEOUTS},
    {0x8002, FLAG_HINT_ON_BAD_REF},
    {0x8003, FLAG_HINT_ON_RESET},
};
constexpr uint16_t kDefaultTxWordId = 0x8005;
// This id can be written but has no entry in kReads, so reading it is refused.
constexpr uint16_t kHintNowId = 0x8013;

}  // namespace

uint32_t ReadLocalAttribute(Adapter* a, CardRequest* r, uint32_t id) {
    for (const LocalRead& entry : kReads) {
        if (entry.id != id)
            continue;
        // The BSS check comes before the read function, so CurrentBss is not reported while
        // FLAG_IN_BSS is clear.
        if (entry.needsBss && !(a->ModeFlags & FLAG_IN_BSS))
            return RESULT_NOT_IN_BSS;
        uint8_t value[kMaxValue];
        const uint32_t length = entry.read(a, value);
        RequestBuffers io(r);
        // Checking from 6 also covers the length field at 4. A 4-byte value needs an OutputLength
        // of at least 10, and an empty SSID needs 6. A value that does not fit leaves both fields
        // unwritten.
        if (!io.hasOutput(6, length))
            return RESULT_REFUSED_OR_TOO_SMALL;
        io.out16(4, static_cast<uint16_t>(length));
        std::memcpy(io.output(6), value, length);
        return REQ_STATUS_SUCCESS;
    }
    return RESULT_REFUSED_OR_TOO_SMALL;
}

uint32_t WriteLocalAttribute(Adapter* a, CardRequest* r, uint32_t id) {
    RequestBuffers io(r);
    // A length field outside the input reads as 0, which the minimum lengths below then refuse.
    const uint16_t length = io.in16(offsetof(AttributeInput, ValueLength));
    // The whole declared value must lie in the input, not only the bytes used: a declared length
    // of 4 with 2 bytes supplied is refused even for a one-byte flag.
    const bool present = io.hasInput(offsetof(AttributeInput, Value), length);
    for (const FlagWrite& w : kFlagWrites) {
        if (w.id != id)
            continue;
        if (!present || length < 1)
            return RESULT_REFUSED_OR_TOO_SMALL;
        // Only the first byte decides; further bytes of a longer value are ignored.
        if (*io.input(offsetof(AttributeInput, Value)))
            a->ModeFlags |= w.flag;
        else
            a->ModeFlags &= ~w.flag;
        return REQ_STATUS_SUCCESS;
    }
    if (id == kDefaultTxWordId) {
        if (!present || length < 2)
            return RESULT_REFUSED_OR_TOO_SMALL;
        a->DefaultTxWord = io.in16(offsetof(AttributeInput, Value));
        return REQ_STATUS_SUCCESS;
    }
    // The write itself is the trigger: the value and its length are not looked at.
    if (id == kHintNowId) {
        UpdateControl(a, Hint);
        return REQ_STATUS_SUCCESS;
    }
    return RESULT_REFUSED_OR_TOO_SMALL;
}
