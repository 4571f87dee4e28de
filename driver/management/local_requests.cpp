// Requests answered from the driver's own state. Every output is written only as far as
// OutputLength reaches; an output too small for what a request must answer gives 4.
#include "driver/management/local_requests.h"

#include <cstring>

#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/management/local_attributes.h"
#include "driver/management/requests.h"
#include "driver/stations/station_table.h"
#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"

namespace {

// Address (6 bytes), flags (4) and word (4), packed without padding as ReadStations writes them.
constexpr uint32_t kShortEntryBytes = 14;
constexpr uint32_t kDetailEntryBytes = sizeof(StationDetails);
// Entries follow three u32 fields: the result at 0, the entries returned at 4 and the total at 8.
constexpr uint32_t kEntriesAt = 12;
constexpr uint32_t kLogTextMax = 256;

// Walks the chain of every bucket and lets write fill one output slot per station. Stations beyond
// the requested maximum or the output's end are still counted in total, so the requester can see
// that the list was cut and ask again with more room. A cut list still succeeds.
template <typename Write>
uint32_t ListStations(Adapter* a, CardRequest* r, uint32_t entryBytes, Write write) {
    RequestBuffers io(r);
    const uint32_t maximum = io.in32(offsetof(ListInput, MaximumEntries));
    uint32_t total = 0, returned = 0;
    for (StationEntry* head : a->StationBuckets) {
        for (StationEntry* e = head; e; e = e->Next, ++total) {
            // The third short entry starts at 12 + 2 * 14 = 40 and needs an OutputLength of 54.
            const uint32_t at = kEntriesAt + returned * entryBytes;
            if (returned < maximum && io.hasOutput(at, entryBytes)) {
                write(e, io.output(at));
                ++returned;
            }
        }
    }
    io.out32(4, returned);
    io.out32(8, total);
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

}  // namespace

uint32_t ReadStations(Adapter* a, CardRequest* r) {
    return ListStations(a, r, kShortEntryBytes, [](StationEntry* e, uint8_t* out) {
        // Widened to a u32 first, because the entry's word field takes four bytes.
        const uint32_t word = e->TxWord;
        std::memcpy(out, e->Details.Address, 6);
        std::memcpy(out + 6, &e->Flags, 4);
        std::memcpy(out + 10, &word, 4);
    });
}

uint32_t ReadStationDetails(Adapter* a, CardRequest* r) {
    return ListStations(a, r, kDetailEntryBytes, [](StationEntry* e, uint8_t* out) {
        std::memcpy(out, &e->Details, kDetailEntryBytes);
    });
}

uint32_t ReadCurrentBss(Adapter* a, CardRequest* r) {
    if (!(a->ModeFlags & FLAG_IN_BSS))
        return FinishLocal(a, r, RESULT_NOT_IN_BSS);
    RequestBuffers io(r);
    // The description is copied whole or not at all; the u32 in front of it holds the result.
    if (!io.hasOutput(4, sizeof(BssDescription)))
        return FinishLocal(a, r, RESULT_REFUSED_OR_TOO_SMALL);
    std::memcpy(io.output(4), &a->CurrentBss, sizeof(BssDescription));
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

uint32_t ReadStationFlags(Adapter* a, CardRequest* r) {
    RequestBuffers io(r);
    // The address is used without a length check here. That relies on the 10-byte minimum for this
    // request in PrepareRequest's table, which covers bytes 4 to 9.
    StationEntry* e = FindStation(a, io.input(offsetof(StationWordInput, Address)));
    if (!e)
        return FinishLocal(a, r, RESULT_NOTHING_FOUND);
    io.out32(4, e->Flags);
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

uint32_t SetStationWord(Adapter* a, CardRequest* r) {
    RequestBuffers io(r);
    // Reading the address relies on the 12-byte minimum in PrepareRequest's table. An address
    // without an entry gets a new one, so the request fails only when none can be made.
    StationEntry* e = FindOrCreateStation(a, io.input(offsetof(StationWordInput, Address)));
    if (!e)
        return FinishLocal(a, r, RESULT_NO_STATION);
    const uint16_t word = io.in16(offsetof(StationWordInput, Word));
    e->TxWord = word;
    // A real word marks the entry with STA_OWN_WORD. kNoTxWord removes that mark, and when no
    // other flag remains the entry is released, so e must not be used after that branch.
    if (word != kNoTxWord) {
        e->Flags |= STA_OWN_WORD;
    } else if ((e->Flags &= ~STA_OWN_WORD) == 0) {
        ReleaseStation(a, e);
    }
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

// One record out of the ring: its code at 4, its text (at most 256 characters) at 6 and a
// zero byte after it; an output too small for them leaves the record in the ring and
// answers 4.
uint32_t ReadLog(Adapter* a, CardRequest* r) {
    RequestBuffers io(r);
    // Equal indexes mean an empty ring. The text is still ended with a zero byte where there is
    // room, so a requester that ignores the result sees an empty string.
    if (a->LogReadIndex == a->LogWriteIndex) {
        if (io.hasOutput(6, 1))
            *io.output(6) = 0;
        return FinishLocal(a, r, RESULT_NOTHING_FOUND);
    }
    const uint32_t start = a->LogReadIndex;
    // The record's first word is its size in ring words, counting itself and the code word: 7
    // means 5 characters, one in each word.
    const uint32_t n = a->LogRing[start];
    uint32_t characters = n >= 2 ? n - 2 : kLogTextMax;
    if (characters > kLogTextMax)
        characters = kLogTextMax;
    // Two bytes of code, the text and the closing zero: 5 characters need 8 bytes from offset 4,
    // so an OutputLength of 12. The check precedes any change to LogReadIndex, which keeps the
    // record for a later try.
    if (!io.hasOutput(4, 2 + characters + 1))
        return FinishLocal(a, r, RESULT_REFUSED_OR_TOO_SMALL);
    io.out16(4, a->LogRing[(start + 1) % kLogRingWords]);
    for (uint32_t i = 0; i < characters; ++i)
        *io.output(6 + i) = static_cast<uint8_t>(a->LogRing[(start + 2 + i) % kLogRingWords]);
    *io.output(6 + characters) = 0;
    // Advances by the full record size even when the text was cut to 256. A size of 0 still moves
    // one word, so the reader cannot stay on the same place forever.
    a->LogReadIndex = (start + (n ? n : 1)) % kLogRingWords;
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

// The next record: its length at 8, its bytes at 12; an output too small for it leaves
// the record in the ring and answers 4.
uint32_t ReadVendorFrame(Adapter* a, CardRequest* r) {
    RequestBuffers io(r);
    // The overflow count is handed over and restarted by each call, including those that then find
    // no record or too small an output.
    io.out32(4, a->VendorRingOverflows);
    a->VendorRingOverflows = 0;
    if (a->VendorRingFill == 0) {
        io.out32(8, 0);
        return FinishLocal(a, r, RESULT_NOTHING_FOUND);
    }
    // Reads relative to the read position and wraps at the ring's end, so a record may run across
    // it.
    auto at = [a](uint32_t i) { return a->VendorRing[(a->VendorRingRead + i) % kVendorRingBytes]; };
    const uint32_t length = at(0) | (at(1) << 8);
    if (!io.hasOutput(12, length))
        return FinishLocal(a, r, RESULT_REFUSED_OR_TOO_SMALL);
    io.out32(8, length);
    for (uint32_t i = 0; i < length; ++i)
        *io.output(12 + i) = at(2 + i);
    // Records take an even number of bytes including their 2-byte length: 5 bytes of data use 8,
    // and so do 6. The fill count must drop by this padded size to stay in step with the read
    // position.
    const uint32_t size = (length + 2 + 1) & ~1u;
    a->VendorRingRead = (a->VendorRingRead + size) % kVendorRingBytes;
    a->VendorRingFill -= size;
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

// Drops the records only; the overflow count stays for the next ReadVendorFrame.
uint32_t ClearVendorFrames(Adapter* a, CardRequest* r) {
    a->VendorRingFill = 0;
    a->VendorRingRead = 0;
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

uint32_t LockManagement(Adapter* a, CardRequest* r) {
    // The lock is a single flag and not a count: a second lock fails, and one unlock is enough to
    // free it.
    if (a->ModeFlags & FLAG_MGMT_LOCK)
        return FinishLocal(a, r, REQ_STATUS_FAILED);
    a->ModeFlags |= FLAG_MGMT_LOCK;
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

uint32_t UnlockManagement(Adapter* a, CardRequest* r) {
    a->ModeFlags &= ~FLAG_MGMT_LOCK;
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

uint32_t AttributeLocally(Adapter* a, CardRequest* r) {
    // PrepareAttribute stored the id when the request was prepared, so the input is not parsed for
    // it again.
    const uint32_t id = r->AttributeId;
    return FinishLocal(a, r,
                       r->Code == REQ_GET_ATTRIBUTE ? ReadLocalAttribute(a, r, id)
                                                    : WriteLocalAttribute(a, r, id));
}

// Requests arrive at any moment: the queues and the pool are read under Lock.
void ReadStatistics(Adapter* a, CardRequest* r) {
    RequestBuffers io(r);
    LockAdapter(a);
    uint32_t free = 0;
    for (CardRequest* p = a->RequestFreeList; p; p = p->PoolLink)
        ++free;
    // The values are collected under the lock and written out after it is released, which keeps
    // the lock short and the figures consistent with each other. Offsets 52 to 115 are not
    // written.
    const uint32_t fields[][2] = {
        {0, 0},
        {4, a->State},
        {8, free},
        {12, QueueLength(&a->SendQueue)},
        {16, QueueLength(&a->CommandQueue)},
        {20, QueueLength(&a->ResponseQueues[0])},
        {24, QueueLength(&a->ResponseQueues[2]) + QueueLength(&a->ResponseQueues[3]) +
                 QueueLength(&a->ResponseQueues[4])},
        {28, a->PendingCount},
        {32, a->DisableCount},
        {36, a->EnableCount},
        {40, a->DpcCount},
        {44, a->InterruptMask},
        {48, a->InterruptsDisabled},
        {116, a->ScanActive ? 1u : 0u},
        {120, a->NextSequence},
        {124, a->UnmatchedResponses},
    };
    UnlockAdapter(a);
    for (const auto& [offset, value] : fields)
        io.out32(offset, value);
    // The status is set directly, without FinishLocal: the request was never queued, and
    // PrepareRequest reports it as answered.
    r->Status = REQ_STATUS_SUCCESS;
}
