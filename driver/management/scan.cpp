// Scan entries are outside input: an entry is kept only when it lies wholly inside the
// bytes read, and every entry is parsed within its own bytes.
#include "driver/management/scan.h"

#include <algorithm>
#include <cstring>

#include "driver/engine/engine.h"
#include "driver/hostif/hostif.h"
#include "driver/management/card_requests.h"
#include "driver/management/kranman_channel.h"
#include "driver/management/requests.h"
#include "driver/management/scan_entry.h"
#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"
#include "interface/wire_bytes.h"

namespace {

constexpr uint32_t kMaxChannels = 16;
constexpr uint32_t kMaxSsid = 32;
constexpr uint32_t kMoreResults = 0x23u << 16;
constexpr uint32_t kLeftBss = 0x25u << 16;

// Entries are compared by their first 6 bytes, the BSSID.
bool Seen(const Adapter* a, const uint8_t* bssid) {
    const uint32_t n = std::min(a->ScanSeenCount, kScanSeenMax);
    for (uint32_t i = 0; i < n; ++i)
        if (std::memcmp(a->ScanSeenBssids[i], bssid, 6) == 0)
            return true;
    return false;
}

// Keeps the new entries of bytes just read at ScanWritePointer; answers the bytes kept.
uint32_t KeepNewEntries(Adapter* a, uint32_t bytes) {
    uint8_t* start = a->ScanWritePointer;
    uint32_t at = 0, kept = 0;
    // The fixed part must lie inside the bytes before ScanEntrySize looks at the entry.
    while (at + kScanEntryFixedBytes <= bytes) {
        const uint32_t size = ScanEntrySize(start + at);
        // An entry cut off by the end of the data is dropped along with what follows. at never
        // exceeds bytes here, so the subtraction cannot wrap.
        if (size > bytes - at)
            break;
        uint8_t* entry = start + at;
        at += size;
        if (Seen(a, entry))
            continue;
        // Once the table is full, new entries are still kept but no longer remembered, so a repeat
        // of one of them is kept again.
        if (a->ScanSeenCount < kScanSeenMax)
            std::memcpy(a->ScanSeenBssids[a->ScanSeenCount++], entry, 6);
        // Closes the gaps left by skipped entries. With sizes 60, 50 and 70 and the second already
        // seen, the third moves from 110 to 60 and 130 bytes are kept. The ranges may overlap,
        // hence memmove.
        std::memmove(start + kept, entry, size);
        kept += size;
        a->ScanEntryCount += 1;
    }
    return kept;
}

// Every way the running scan ends (its last response, a refusal, a timeout, an abort)
// clears the scan state; a scan refused because another runs leaves that one's.
void AfterScan(Adapter* a, CardRequest* r, void* running) {
    // StartScan sets this context only after its check for a running scan, so a refused request
    // arrives here without it and ScanActive stays untouched.
    if (running)
        a->ScanActive = 0;
    if (r->Status == REQ_STATUS_SUCCESS)
        NotifyKranman(a, EVENT_SCAN_DONE);
}

// Handles each response of a running scan: its entries are appended to ScanBuffer, then the status
// decides whether the request stays open for more or is completed.
uint32_t ScanResponse(Adapter* a, CardRequest* r) {
    if (r->ResponseLength) {
        DrainData(a, 1);
        // The bytes after the first 16-bit word, rounded up to even: a length of 101 leaves 99 and
        // gives 100, a length of 100 gives 98.
        const uint32_t d = (r->ResponseLength - 1) & ~1u;
        // No more than the buffer's free space is read, again an even number. The rest is drained
        // below, so the response's data is consumed in full even when the buffer is full.
        const uint32_t take = d <= a->ScanFreeBytes ? d : a->ScanFreeBytes & ~1u;
        ReadDataBytes(a, a->ScanWritePointer, take);
        DrainData(a, (d - take) / 2);
        const uint32_t kept = KeepNewEntries(a, take);
        // The pointer moves only past kept entries, so the next response overwrites duplicates and
        // a cut-off tail.
        a->ScanWritePointer += kept;
        a->ScanFreeBytes -= kept;
        r->ResponseLength = 0;
    }
    // More responses follow: the card is released for other work, but the request is not completed
    // and ScanActive stays set.
    if (r->Status == kMoreResults) {
        ReleaseCard(a);
        return STEP_DONE;
    }
    // ScanActive is the scan type plus 1, so 3 stands for type 2. With this status the adapter is
    // no longer in its BSS, and sending is switched off with it.
    if (a->ScanActive == 3 && r->Status == kLeftBss)
        a->ModeFlags &= ~(FLAG_TX_ENABLED | FLAG_IN_BSS);
    RequestBuffers(r).out32(4, a->ScanEntryCount);
    a->ScanListValid = 1;
    CompleteRequest(a, r);
    return STEP_DONE;
}

uint32_t StartScan(Adapter* a, CardRequest* r) {
    if (a->ScanActive)
        return FinishLocal(a, r, RESULT_SCAN_RUNNING);
    // Stored as type plus 1 so that type 0 also counts as running: type 0 gives 1, type 2 gives 3.
    a->ScanActive = static_cast<uint8_t>(RequestBuffers(r).in16(offsetof(ScanInput, ScanType)) + 1);
    r->PostProcessContext = a;
    // The old list is invalid from here until the last response arrives; ReadScanList answers
    // RESULT_NO_SCAN_LIST meanwhile. All of this must be reset before the command is issued, since
    // the responses append to it.
    a->ScanListValid = 0;
    a->ScanEntryCount = 0;
    a->ScanWritePointer = a->ScanBuffer;
    a->ScanFreeBytes = kScanBufferBytes;
    a->ScanSeenCount = 0;
    return IssueCommand(a, r);
}

// Visits the kept entries in the order they arrived, passing the bytes left up to the write
// pointer as the parsing limit. A visitor ends the walk by returning false.
template <typename Visit>
void ForEachScanEntry(Adapter* a, Visit visit) {
    const uint8_t* end = a->ScanWritePointer;
    uint32_t i = 0;
    for (const uint8_t* e = a->ScanBuffer; i < a->ScanEntryCount && e < end; ++i) {
        const uint32_t available = static_cast<uint32_t>(end - e);
        if (!visit(e, available))
            return;
        e += ScanEntrySize(e);
    }
}

}  // namespace

void PrepareScan(Adapter*, CardRequest* r) {
    RequestBuffers io(r);
    const uint32_t channels = std::min(io.in32(offsetof(ScanInput, ChannelCount)), kMaxChannels);
    const uint32_t ssidLength = std::min(io.in32(offsetof(ScanInput, SsidLength)), kMaxSsid);
    // The time allowed grows with the scan: 100 per channel over 11 channels gives 1100 / 500 + 5
    // = 7. The 5 keeps a minimum for very short scans.
    r->Ticks = static_cast<uint16_t>(io.in32(offsetof(ScanInput, TimePerChannel)) *
                                         io.in32(offsetof(ScanInput, ChannelCount)) / 500 +
                                     5);
    uint8_t* h = r->InlineHeader;
    wire::WriteLe<uint16_t>(h + 6, io.in16(offsetof(ScanInput, Word04)));
    // Checked byte by byte, so a short input still supplies the bytes it has and only the missing
    // ones become 0.
    for (uint32_t i = 0; i < 4; ++i)
        h[8 + i] = io.hasInput(offsetof(ScanInput, Bytes08) + i, 1)
                       ? *io.input(offsetof(ScanInput, Bytes08) + i)
                       : 0;
    wire::WriteLe<uint16_t>(h + 12, io.in16(offsetof(ScanInput, Word0C)));
    wire::WriteLe<uint16_t>(h + 14, io.in16(offsetof(ScanInput, ScanType)));
    wire::WriteLe<uint16_t>(h + 16, io.in16(offsetof(ScanInput, Word38)));
    wire::WriteLe<uint16_t>(h + 18, io.in16(offsetof(ScanInput, Word50)));
    wire::WriteLe<uint16_t>(h + 20, io.in16(offsetof(ScanInput, TimePerChannel)));
    wire::WriteLe<uint16_t>(h + 22, io.in16(offsetof(ScanInput, Word58)));
    wire::WriteLe<uint16_t>(h + 24, static_cast<uint16_t>(channels));
    uint32_t at = 26;
    for (uint32_t i = 0; i < channels; ++i)
        h[at++] = io.hasInput(offsetof(ScanInput, Channels) + i, 1)
                      ? *io.input(offsetof(ScanInput, Channels) + i)
                      : 0;
    // Pads the channel list to an even length so the SSID starts at an even offset: 11 channels
    // end at 37, and the SSID starts at 38.
    if (channels & 1)
        h[at++] = 0;
    for (uint32_t i = 0; i < ssidLength; ++i)
        h[at++] = io.hasInput(offsetof(ScanInput, Ssid) + i, 1)
                      ? *io.input(offsetof(ScanInput, Ssid) + i)
                      : 0;
    // Comes after the variable parts because it needs the final header length, at most 26 + 16 +
    // 32 = 74 bytes.
    SetSubcommand(r, SUBCOMMAND_SCAN, static_cast<uint16_t>(at));
    r->Step = StartScan;
    r->ResponseHandler = ScanResponse;
    r->PostProcess = AfterScan;
}

// Entries as BSS descriptions from 8, as many as asked for and as fit the output.
uint32_t ReadScanList(Adapter* a, CardRequest* r) {
    RequestBuffers io(r);
    if (!a->ScanListValid) {
        io.out32(4, 0);
        return FinishLocal(a, r, RESULT_NO_SCAN_LIST);
    }
    const uint32_t maximum =
        std::min(a->ScanEntryCount, io.in32(offsetof(ListInput, MaximumEntries)));
    uint32_t count = 0;
    ForEachScanEntry(a, [&](const uint8_t* e, uint32_t available) {
        const uint32_t at = 8 + count * sizeof(BssDescription);
        // Stops at the first description that does not fit, so count always covers whole
        // descriptions.
        if (count >= maximum || !io.hasOutput(at, sizeof(BssDescription)))
            return false;
        BssDescription d;
        ParseScanEntry(e, available, &d);
        std::memcpy(io.output(at), &d, sizeof(d));
        ++count;
        return true;
    });
    io.out32(4, count);
    return FinishLocal(a, r, REQ_STATUS_SUCCESS);
}

// The first entry with the SSID: offsets 0 to 70 of its description at 4; an output too
// small for them answers 4.
uint32_t FindSsid(Adapter* a, CardRequest* r) {
    constexpr uint32_t kAnswerBytes = 71;
    RequestBuffers io(r);
    // Reading the length at 45 without a check relies on the 46-byte minimum in PrepareRequest's
    // table. The limit of 32 below keeps the SSID, from 9, inside that same minimum.
    const uint32_t length = *io.input(45);
    if (length > kMaxSsid)
        return FinishLocal(a, r, RESULT_NOTHING_FOUND);
    uint32_t result = RESULT_NOTHING_FOUND;
    ForEachScanEntry(a, [&](const uint8_t* e, uint32_t available) {
        BssDescription d;
        ParseScanEntry(e, available, &d);
        if (d.SsidLength != length || std::memcmp(d.Ssid, io.input(9), length) != 0)
            return true;
        // Checked only on a match, so an SSID that is not in the list gives RESULT_NOTHING_FOUND
        // whatever the output size.
        if (!io.hasOutput(4, kAnswerBytes)) {
            result = RESULT_REFUSED_OR_TOO_SMALL;
            return false;
        }
        std::memcpy(io.output(4), &d, kAnswerBytes);
        result = REQ_STATUS_SUCCESS;
        return false;
    });
    return FinishLocal(a, r, result);
}

// Picks the matching entry with the highest SignalWord, or null when none matches. The result
// points at the raw entry inside ScanBuffer, so it holds only until another scan refills the
// buffer.
const uint8_t* SelectBss(Adapter* a, const BssDescription& criteria) {
    static const uint8_t kAnyBssid[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // A set bit switches a check off: 1 the rates, 2 the BSSID, 4 the channel. The SSID is
    // compared in every case.
    const uint16_t options = criteria.PresentFlags & 7;
    const uint8_t* chosen = nullptr;
    uint16_t best = 0;
    const uint32_t criteriaRates = std::min(uint32_t{criteria.RateCount}, 16u);
    ForEachScanEntry(a, [&](const uint8_t* e, uint32_t available) {
        BssDescription d;
        ParseScanEntry(e, available, &d);
        if (d.SsidLength != criteria.SsidLength ||
            std::memcmp(d.Ssid, criteria.Ssid, std::min(uint32_t{d.SsidLength}, kMaxSsid)) != 0)
            return true;
        if (!(options & 1)) {
            for (uint32_t i = 0; i < d.RateCount; ++i) {
                // The high bit marks a rate that the BSS requires; other rates cannot rule an
                // entry out.
                if (!(d.Rates[i] & 0x80))
                    continue;
                // Compared without the high bit, so a required 0x82 is met by 0x02 or 0x82 in the
                // criteria. One required rate without a match skips the entry.
                const bool offered =
                    std::any_of(criteria.Rates, criteria.Rates + criteriaRates,
                                [&](uint8_t c) { return (c & 0x7F) == (d.Rates[i] & 0x7F); });
                if (!offered)
                    return true;
            }
        }
        if (!(options & 4) && d.Channel != criteria.Channel)
            return true;
        // A criteria BSSID of all 0xFF accepts every BSS, as option 2 does.
        if (!(options & 2) && std::memcmp(criteria.Bssid, kAnyBssid, 6) != 0 &&
            std::memcmp(criteria.Bssid, d.Bssid, 6) != 0)
            return true;
        // The first match is taken even with a SignalWord of 0. After that only a strictly higher
        // value replaces it, so the earlier entry wins a tie.
        if (!chosen || d.SignalWord > best) {
            chosen = e;
            best = d.SignalWord;
        }
        return true;
    });
    return chosen;
}
