// Join, start, leave, the station requests and management frames. The effects on the
// adapter's state run as each request's PostProcess, on result 0 only.
#include "driver/management/bss_requests.h"

#include <algorithm>
#include <cstring>

#include "driver/engine/engine.h"
#include "driver/hostif/hostif.h"
#include "driver/management/card_requests.h"
#include "driver/management/kranman_channel.h"
#include "driver/management/requests.h"
#include "driver/management/scan.h"
#include "driver/management/scan_entry.h"
#include "driver/oids/media_state.h"
#include "driver/stations/station_table.h"
#include "driver/transmit/transmit.h"
#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"
#include "interface/wire_bytes.h"

namespace {

constexpr uint32_t kEntryAt = 10;  // the join header's copy of the chosen entry
constexpr uint8_t kAllOnes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

bool AllOnes(const uint8_t* address) {
    return std::memcmp(address, kAllOnes, 6) == 0;
}

// Copies input bytes [from, from + n) to the header at to.
void CopyInput(CardRequest* r, uint32_t from, uint32_t n, uint32_t to) {
    // There is no bounds check here: the caller must have confirmed with hasInput that the range
    // lies within the input, and the header must have room for n bytes at to.
    std::memcpy(r->InlineHeader + to, RequestBuffers(r).input(from), n);
}

bool SameAsPreviousSsid(const Adapter* a, const BssDescription& bss) {
    // The lengths must match before any byte is compared, so an SSID that merely begins with the
    // previous one counts as different: "lab" against "lab2" fails on 3 != 4.
    return a->PreviousSsidLength == bss.SsidLength &&
           std::memcmp(a->PreviousSsid, bss.Ssid, std::min(uint32_t{bss.SsidLength}, 32u)) == 0;
}

// Callers compare with SameAsPreviousSsid first, because this overwrites the value it compares
// against. The terminator can land at index 32, so PreviousSsid needs 33 bytes.
void RememberSsid(Adapter* a, const BssDescription& bss) {
    a->PreviousSsidLength = std::min(uint32_t{bss.SsidLength}, 32u);
    std::memcpy(a->PreviousSsid, bss.Ssid, a->PreviousSsidLength);
    a->PreviousSsid[a->PreviousSsidLength] = 0;
}

void SetFlag(Adapter* a, uint32_t flag, bool on) {
    a->ModeFlags = on ? a->ModeFlags | flag : a->ModeFlags & ~flag;
}

// --- join ---

uint32_t CopyLength(const CardRequest* r) {
    // StartJoin sets HeaderLength to kEntryAt plus the copied bytes, so the subtraction gives back
    // the length that CopyEntry answered.
    return r->HeaderLength - kEntryAt;
}

void AfterJoin(Adapter* a, CardRequest* r, void*) {
    if (r->Status != REQ_STATUS_SUCCESS)
        return;
    // The BSS is parsed from the request's own header, not from the scan list, so CurrentBss gets
    // the rates and capability that were sent to the card.
    ParseScanEntry(r->InlineHeader + kEntryAt, CopyLength(r), &a->CurrentBss);
    const BssDescription& bss = a->CurrentBss;
    const bool ibss = bss.Capability & CAPABILITY_IBSS;
    if (ibss)
        a->ModeFlags &= ~(FLAG_LINK_WATCH | FLAG_LINK_WATCH_ARMED);
    else
        a->ModeFlags |= FLAG_LINK_WATCH;
    // A join to the same SSID skips the disconnected state, so moving between access points of one
    // network does not drop the media state here.
    if (!SameAsPreviousSsid(a, bss))
        SetMediaState(a, MEDIA_DISCONNECTED);
    RememberSsid(a, bss);
    a->ModeFlags |= FLAG_IN_BSS;
    if (bss.Capability & CAPABILITY_ESS) {
        // The old access point loses STA_OUR_AP before the new one gets it. When both are the same
        // station, the second update sets the flag again; in the other order it would end up
        // cleared.
        if (a->ApStation)
            UpdateStation(a, a->ApStation->Details.Address, ~STA_OUR_AP, 0);
        a->ApStation = UpdateStation(a, bss.Bssid, kKeepAllFlags, STA_OUR_AP);
        // A station that already carries STA_ASSOC can transmit at once. Otherwise transmission
        // stays off until AfterAssociate turns it on. UpdateStation can answer null, which counts
        // as not associated.
        if (a->ApStation && (a->ApStation->Flags & STA_ASSOC)) {
            a->ModeFlags |= FLAG_TX_ENABLED | FLAG_ASSOCIATED | FLAG_TX_STARTED;
            SetMediaState(a, MEDIA_CONNECTED);
        } else {
            a->ModeFlags &= ~(FLAG_TX_ENABLED | FLAG_ASSOCIATED);
        }
    }
    // An IBSS has no association step, so the join alone enables transmission and connects the
    // media.
    if (ibss) {
        a->ModeFlags |= FLAG_TX_ENABLED | FLAG_TX_STARTED;
        SetMediaState(a, MEDIA_CONNECTED);
    }
    SetFlag(a, FLAG_IBSS, ibss);
    NotifyKranman(a, EVENT_JOINED);
}

// Copies the chosen entry into the header: unchanged with option bit 0, else with the
// criteria's rates in place of its Supported Rates element; the capability is the
// criteria's. Answers the copy's length, 0 when it does not fit the header area.
uint32_t CopyEntry(const uint8_t* entry, uint32_t size, const BssDescription& criteria,
                   uint8_t* out, uint32_t room) {
    const uint32_t rates = std::min(uint32_t{criteria.RateCount}, 16u);
    // The SSID element follows the fixed part: two bytes of id and length, then the SSID itself.
    // An entry too short to hold the length byte is treated as having an empty SSID.
    const uint32_t ssidEnd =
        kScanEntryFixedBytes + 2 +
        (size > kScanEntryFixedBytes + 1 ? entry[kScanEntryFixedBytes + 1] : 0);
    // The element right after the SSID is taken as the rates. Its two leading bytes must lie
    // within size before its length byte is read, and then its whole body must fit; if either test
    // fails, the entry is copied unchanged.
    const bool replace = !(criteria.PresentFlags & 1) && ssidEnd + 2 <= size &&
                         ssidEnd + 2 + entry[ssidEnd + 1] <= size;
    const uint32_t oldRates = replace ? entry[ssidEnd + 1] : 0;
    // With a 60-byte entry, 4 old rates and 8 new ones, the copy is 60 - 4 + 8 = 64 bytes.
    const uint32_t length = replace ? size - oldRates + rates : size;
    if (length > room)
        return 0;
    if (replace) {
        std::memcpy(out, entry, ssidEnd);
        out[ssidEnd] = 1;
        out[ssidEnd + 1] = static_cast<uint8_t>(rates);
        std::memcpy(out + ssidEnd + 2, criteria.Rates, rates);
        std::memcpy(out + ssidEnd + 2 + rates, entry + ssidEnd + 2 + oldRates,
                    size - ssidEnd - 2 - oldRates);
        // The entry's own length field must move by the same difference, or a later parse would
        // stop short or run past the end. When the rates shrink, the unsigned sum may wrap, but
        // the cast to 16 bits still gives the right value.
        wire::WriteLe<uint16_t>(
            out + kScanEntryLengthOffset,
            static_cast<uint16_t>(wire::ReadLe<uint16_t>(entry + kScanEntryLengthOffset) -
                                  oldRates + rates));
    } else {
        std::memcpy(out, entry, size);
    }
    // This happens even when the entry was copied unchanged. Offset 20 is where PrepareStartBss
    // puts the capability too: header byte 28, less the 8 at which its entry begins.
    wire::WriteLe<uint16_t>(out + 20, criteria.Capability);
    return length;
}

// The entry is chosen when the request starts, not in PrepareJoin, so the scan list is consulted
// as it stands at that moment. PrepareJoin has already checked that the whole criteria structure
// is in the input.
uint32_t StartJoin(Adapter* a, CardRequest* r) {
    BssDescription criteria;
    std::memcpy(&criteria, RequestBuffers(r).input(offsetof(JoinInput, Criteria)),
                sizeof(criteria));
    const uint8_t* entry = a->ScanListValid ? SelectBss(a, criteria) : nullptr;
    if (!entry)
        return FinishLocal(a, r, RESULT_NO_MATCH);
    // The entry's length field is not relied on alone: an entry that claims 200 bytes with only
    // 120 left before the write pointer is taken as 120.
    const uint32_t available = static_cast<uint32_t>(a->ScanWritePointer - entry);
    const uint32_t size = std::min(
        available, kScanEntryCountedFrom + wire::ReadLe<uint16_t>(entry + kScanEntryLengthOffset));
    const uint32_t copied = CopyEntry(entry, size, criteria, r->InlineHeader + kEntryAt,
                                      sizeof(r->InlineHeader) - kEntryAt);
    if (!copied)
        return FinishLocal(a, r, REQ_STATUS_FAILED);
    // The header length depends on the chosen entry, so the command word can only be built here.
    // AfterJoin later derives the copy's length from it.
    SetSubcommand(r, SUBCOMMAND_JOIN, static_cast<uint16_t>(kEntryAt + copied));
    // Transmission stops before the card changes its BSS. AfterJoin turns it on again only on
    // success, and for an access point only if the station is already associated.
    a->ModeFlags &= ~FLAG_TX_ENABLED;
    return IssueCommand(a, r);
}

// --- start of a BSS ---

void NextGeneratedBssid(Adapter* a, uint8_t* bssid) {
    // Three 16-bit words kept in the adapter are each stepped by x * 5821 + 1 modulo 65536, so
    // successive calls go on from the last result. All three at zero means unseeded, and they are
    // then loaded from the MAC address.
    uint16_t* g = a->BssidGenerator;
    if (!g[0] && !g[1] && !g[2])
        for (int i = 0; i < 3; ++i)
            g[i] = wire::ReadLe<uint16_t>(a->MacAddress + 2 * i);
    for (int i = 0; i < 3; ++i) {
        g[i] = static_cast<uint16_t>(g[i] * 5821u + 1);
        wire::WriteLe<uint16_t>(bssid + 2 * i, g[i]);
    }
    // Bit 0 is cleared to make an individual address and bit 1 set to mark it locally
    // administered. A word of 2 steps to 11643 = 0x2D7B, giving bytes 7B 2D, and the first becomes
    // 7A. Only the output changes, not the generator's state.
    bssid[0] = static_cast<uint8_t>((bssid[0] & ~1) | 2);
}

void AfterStart(Adapter* a, CardRequest* r, void*) {
    if (r->Status != REQ_STATUS_SUCCESS)
        return;
    a->ModeFlags |= FLAG_TX_ENABLED | FLAG_IN_BSS;
    // PrepareStartBss laid out the header from byte 8 in the form of a scan entry, so the same
    // parser fills CurrentBss here as after a join.
    ParseScanEntry(r->InlineHeader + 8, r->HeaderLength - 8, &a->CurrentBss);
    // This word lies ahead of the entry handed to the parser, so it is carried over separately,
    // after the parse.
    a->CurrentBss.JoinParameter = wire::ReadLe<uint16_t>(r->InlineHeader + 6);
    a->CurrentBss.PresentFlags |= BSS_STARTED_HERE;
    const BssDescription& bss = a->CurrentBss;
    const bool ibss = bss.Capability & CAPABILITY_IBSS;
    if (a->ModeFlags & (FLAG_LINK_WATCH | FLAG_LINK_WATCH_ARMED)) {
        a->ModeFlags &= ~(FLAG_LINK_WATCH | FLAG_LINK_WATCH_ARMED);
        // Only a BSS without the ESS capability and with the previous SSID keeps its media state.
        // Any other start passes through disconnected before the connected state set below. The
        // test must run before RememberSsid.
        if (!(SameAsPreviousSsid(a, bss) && !(bss.Capability & CAPABILITY_ESS)))
            SetMediaState(a, MEDIA_DISCONNECTED);
    }
    RememberSsid(a, bss);
    SetFlag(a, FLAG_IBSS, ibss);
    SetFlag(a, FLAG_AP, bss.Capability & CAPABILITY_ESS);
    a->ModeFlags |= FLAG_TX_STARTED;
    SetMediaState(a, MEDIA_CONNECTED);
    NotifyKranman(a, EVENT_BSS_STARTED);
}

// --- leave ---

uint32_t StartLeave(Adapter* a, CardRequest* r) {
    // Both cases pass STA_TX_PENDING. A zero word adds STA_OWN_WORD, while a nonzero one also
    // clears the default transmit word.
    if (RequestBuffers(r).in16(offsetof(LeaveInput, KeepOwnWords))) {
        a->DefaultTxWord = 0;
        KeepStations(a, STA_TX_PENDING);
    } else {
        KeepStations(a, STA_TX_PENDING | STA_OWN_WORD);
    }
    // The local state is torn down before the command goes out, so it is gone even if the card
    // then refuses to leave. AfterLeave adds only what depends on success.
    a->ApStation = nullptr;
    a->ModeFlags &= ~(FLAG_TX_ENABLED | FLAG_IN_BSS | FLAG_AP | FLAG_IBSS | FLAG_ASSOCIATED);
    return IssueCommand(a, r);
}

void AfterLeave(Adapter* a, CardRequest* r, void*) {
    if (r->Status != REQ_STATUS_SUCCESS)
        return;
    const uint8_t* address = r->InlineHeader + 8;
    // A header of 14 bytes means that PrepareLeave sent an address, which the adapter now takes as
    // its own. With 8 bytes the address was all ones and the current one stays.
    if (r->HeaderLength == 14)
        std::memcpy(a->MacAddress, address, 6);
    a->ModeFlags |= FLAG_LINK_WATCH;
    NotifyKranman(a, EVENT_LEFT_BSS);
}

// --- station requests ---

// Every station request names its station at the same place.
static_assert(offsetof(AuthenticateInput, Address) == offsetof(StationWordInput, Address) &&
              offsetof(AssociateInput, Address) == offsetof(StationWordInput, Address));

const uint8_t* Station(const CardRequest* r) {
    return RequestBuffers(const_cast<CardRequest*>(r)).input(offsetof(StationWordInput, Address));
}

// The first reply word is read from the FIFO and handed back at output offset 4; it is 0 when the
// request failed or the reply is under 2 bytes. ResponseLength drops by what was read, so that
// CompleteAfterResponse sees only the remainder.
uint32_t AuthenticateResponse(Adapter* a, CardRequest* r) {
    uint16_t word = 0;
    if (r->Status == REQ_STATUS_SUCCESS && r->ResponseLength >= 2) {
        word = ReadRegister(a, REG_DATA);
        r->ResponseLength -= 2;
    }
    RequestBuffers(r).out16(4, word);
    return CompleteAfterResponse(a, r);
}

void AfterAuthenticate(Adapter* a, CardRequest* r, void*) {
    if (r->Status != REQ_STATUS_SUCCESS)
        return;
    const bool shared = RequestBuffers(r).in16(offsetof(AuthenticateInput, Algorithm)) == 1;
    // The third argument is the set of flags to keep, the fourth the flags to add. An open
    // authentication after a shared-key one therefore drops STA_SHARED_KEY, while a shared-key one
    // sets it.
    UpdateStation(a, Station(r), ~(STA_AUTH_EVENT | (shared ? 0 : STA_SHARED_KEY)),
                  STA_AUTH | (shared ? STA_SHARED_KEY : 0));
}

void AfterDeauthenticate(Adapter* a, CardRequest* r, void*) {
    if (r->Status != REQ_STATUS_SUCCESS)
        return;
    UpdateStation(a, Station(r),
                  ~(STA_AUTH | STA_ASSOC | STA_SHARED_KEY | STA_AUTH_EVENT | STA_ASSOC_EVENT), 0);
    a->ModeFlags &= ~(FLAG_TX_ENABLED | FLAG_ASSOCIATED);
    // The link watch belongs to the role of a station under an access point, so it is not started
    // while this adapter runs an AP or IBSS.
    if (!(a->ModeFlags & (FLAG_AP | FLAG_IBSS)))
        a->ModeFlags |= FLAG_LINK_WATCH;
}

void AfterAssociate(Adapter* a, CardRequest* r, void*) {
    if (r->Status != REQ_STATUS_SUCCESS)
        return;
    // The flag is cleared on all stations first, so that after a reassociation only the new access
    // point carries STA_ASSOC.
    UpdateAllStations(a, ~STA_ASSOC, 0);
    a->ApStation = UpdateStation(a, Station(r), kKeepAllFlags, STA_ASSOC);
    a->ModeFlags |= FLAG_TX_ENABLED | FLAG_ASSOCIATED | FLAG_TX_STARTED;
    SetMediaState(a, MEDIA_CONNECTED);
}

void AfterDisassociate(Adapter* a, CardRequest* r, void*) {
    if (r->Status != REQ_STATUS_SUCCESS)
        return;
    UpdateStation(a, Station(r), ~(STA_ASSOC | STA_ASSOC_EVENT), 0);
    a->ModeFlags &= ~(FLAG_TX_ENABLED | FLAG_ASSOCIATED);
    a->ModeFlags |= FLAG_LINK_WATCH;
}

struct StationRequest {
    uint32_t code;
    uint16_t subcommand;
    uint32_t fieldBytes;       // input bytes from 4 copied to the header at 6
    uint32_t payloadLengthAt;  // 0: no payload
    RequestPostProcess after;
};

// The header sent is 6 bytes plus fieldBytes, so authenticate has 16 and associate 18. A payload,
// where there is one, follows its 32-bit length in the input. Reassociation shares AfterAssociate
// because it ends in the same state.
constexpr StationRequest kStationRequests[] = {
    {REQ_AUTHENTICATE, SUBCOMMAND_AUTHENTICATE, 10, offsetof(AuthenticateInput, PayloadLength),
     AfterAuthenticate},
    {REQ_DEAUTHENTICATE, SUBCOMMAND_DEAUTHENTICATE, 8, 0, AfterDeauthenticate},
    {REQ_ASSOCIATE, SUBCOMMAND_ASSOCIATE, 12, offsetof(AssociateInput, PayloadLength),
     AfterAssociate},
    {REQ_REASSOCIATE, SUBCOMMAND_REASSOCIATE, 12, offsetof(AssociateInput, PayloadLength),
     AfterAssociate},
    {REQ_DISASSOCIATE, SUBCOMMAND_DISASSOCIATE, 8, 0, AfterDisassociate},
};

// --- management frames ---

// A status too short to hold its status word is a failed transmission.
uint32_t FrameStatus(Adapter* a, CardRequest* r) {
    const bool whole = r->ResponseLength >= 4;
    // The default of 1 makes a reply that is too short count as a failure in the statistics and in
    // the charge below.
    uint16_t s = 1;
    if (whole) {
        DrainData(a, 1);
        s = ReadRegister(a, REG_DATA);
        r->ResponseLength -= 4;
    }
    // Rounding up takes the word that holds an odd last byte: 3 remaining bytes need 2 words.
    DrainData(a, (r->ResponseLength + 1) / 2);
    r->ResponseLength = 0;
    if (!whole)
        r->Status = REQ_STATUS_FAILED;
    else
        r->Status = (s & 0x8000) ? uint32_t(s & 0x7FFF) << 16 : REQ_STATUS_SUCCESS;
    if (StationEntry* st = r->Station; st && !s) {
        st->Details.FramesTransmitted += 1;
        st->Details.BytesTransmitted += r->InputLength;
        st->Details.LastTxInfo = 0;
        st->Details.LastTxRate = 0;
    }
    EndTransmitCharge(a, r->Station, s != 0);
    // The station is cleared before the request completes, so that EndFrameCharge, its
    // PostProcess, does not end the same charge a second time.
    r->Station = nullptr;
    CompleteRequest(a, r);
    // Packets that finished behind the frame complete now, in their order.
    CompleteFinishedSends(a);
    return STEP_DONE;
}

// A frame that ends without its status (refused, timed out, aborted, reset) ends its
// station's charge here, as a failed transmission.
void EndFrameCharge(Adapter* a, CardRequest* r, void*) {
    EndTransmitCharge(a, r->Station, true);
    r->Station = nullptr;
}

uint32_t StartSendFrame(Adapter* a, CardRequest* r) {
    // The check is made when the frame starts, since the BSS may have been left while the request
    // waited.
    if (!(a->ModeFlags & FLAG_TX_ENABLED))
        return FinishLocal(a, r, RESULT_NOT_IN_BSS);
    uint8_t* frame = static_cast<uint8_t*>(r->Input) + 8;
    uint8_t* address1 = frame + 4;
    uint8_t* address3 = frame + 16;
    // Frame control and the addresses that follow from the adapter's role are overwritten in the
    // caller's buffer. The caller supplies only the destination: address 1 for an AP or IBSS,
    // address 3 for a station, whose address 1 becomes the BSSID.
    std::memcpy(frame + 10, a->MacAddress, 6);
    if (a->ModeFlags & FLAG_AP) {
        std::memcpy(address3, a->MacAddress, 6);
        wire::WriteLe<uint16_t>(frame, 0x0200);
    } else if (a->ModeFlags & FLAG_IBSS) {
        std::memcpy(address3, a->CurrentBss.Bssid, 6);
        wire::WriteLe<uint16_t>(frame, 0);
    } else {
        std::memcpy(address1, a->CurrentBss.Bssid, 6);
        wire::WriteLe<uint16_t>(frame, 0x0100);
    }
    const uint8_t* destination = (a->ModeFlags & (FLAG_AP | FLAG_IBSS)) ? address1 : address3;
    // The charge taken here must be ended exactly once: by FrameStatus when the status arrives, or
    // else by EndFrameCharge. The call also fills Param for the command.
    r->Station = ChargeTransmit(a, destination, &r->Param);
    return IssueCommand(a, r);
}

}  // namespace

bool PrepareJoin(Adapter*, CardRequest* r) {
    RequestBuffers io(r);
    if (!io.hasInput(offsetof(JoinInput, Criteria), sizeof(BssDescription)))
        return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
    // Only the two words ahead of the entry are written now. StartJoin fills the header from byte
    // 10 and sets its length.
    wire::WriteLe<uint16_t>(r->InlineHeader + 6, io.in16(offsetof(JoinInput, Word04)));
    wire::WriteLe<uint16_t>(r->InlineHeader + 8, io.in16(offsetof(JoinInput, Criteria) +
                                                         offsetof(BssDescription, JoinParameter)));
    r->Step = StartJoin;
    r->PostProcess = AfterJoin;
    return false;
}

bool PrepareStartBss(Adapter* a, CardRequest* r) {
    RequestBuffers io(r);
    // The fixed size covers the SSID area (from 4, at most 32 bytes) and the rates (from 0x38, at
    // most 16 bytes, ending at 0x48), so the clipped copies below stay within the input.
    if (!io.hasInput(0, 0x4C))
        return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
    const uint32_t ssidLength = std::min(io.in32(offsetof(StartBssInput, SsidLength)), 32u);
    const uint32_t rates = std::min(io.in32(offsetof(StartBssInput, RateCount)), 16u);
    const uint16_t capability = io.in16(offsetof(StartBssInput, Capability));
    const bool ibss = capability & CAPABILITY_IBSS;
    uint8_t* h = r->InlineHeader;
    wire::WriteLe<uint16_t>(h + 6, io.in16(offsetof(StartBssInput, JoinParameter)));
    if (ibss)
        NextGeneratedBssid(a, h + 8);
    else
        std::memcpy(h + 8, a->MacAddress, 6);
    // The constants count 12 fixed bytes, two 2-byte element heads and the 3-byte DS element, 19
    // in all, plus 4 for the IBSS element or 8 for the CF element. A 5-byte SSID with 4 rates in
    // an IBSS gives 32. This sum must change with any element added below.
    const uint32_t body = ssidLength + rates + (ibss ? 23 : 27);
    wire::WriteLe<uint16_t>(h + 14, 0);
    wire::WriteLe<uint16_t>(h + 16, static_cast<uint16_t>(body));
    uint8_t* b = h + 18;
    // From here the layout is that of an 802.11 beacon body: timestamp, interval, capability, then
    // elements of id, length and data. The card is given a zero timestamp.
    std::memset(b, 0, 8);
    wire::WriteLe<uint16_t>(b + 8, io.in16(offsetof(StartBssInput, BeaconInterval)));
    wire::WriteLe<uint16_t>(b + 10, capability);
    uint32_t at = 12;
    b[at++] = 0;
    b[at++] = static_cast<uint8_t>(ssidLength);
    CopyInput(r, 4, ssidLength, 18 + at);
    at += ssidLength;
    b[at++] = 1;
    b[at++] = static_cast<uint8_t>(rates);
    CopyInput(r, 0x38, rates, 18 + at);
    at += rates;
    const uint8_t ds[] = {3, 1, *io.input(offsetof(StartBssInput, Channel))};
    std::memcpy(b + at, ds, sizeof(ds));
    at += sizeof(ds);
    if (ibss) {
        const uint8_t set[] = {6, 2};
        std::memcpy(b + at, set, 2);
        wire::WriteLe<uint16_t>(b + at + 2, io.in16(offsetof(StartBssInput, AtimWindow)));
        at += 4;
    } else {
        // The CF Parameter Set holds a count of 0, the period, the maximum duration and a
        // remaining duration of 0: 6 bytes after its id and length.
        const uint8_t set[] = {4, 6, 0, *io.input(offsetof(StartBssInput, CfpPeriod))};
        std::memcpy(b + at, set, 4);
        wire::WriteLe<uint16_t>(b + at + 4, io.in16(offsetof(StartBssInput, CfpMaxDuration)));
        wire::WriteLe<uint16_t>(b + at + 6, 0);
        at += 8;
    }
    // The largest header is 18 + 32 + 16 + 27 = 93 bytes, which InlineHeader must be able to hold.
    SetSubcommand(r, SUBCOMMAND_START_BSS, static_cast<uint16_t>(18 + body));
    r->PostProcess = AfterStart;
    return false;
}

bool PrepareLeave(Adapter*, CardRequest* r) {
    RequestBuffers io(r);
    if (!io.hasInput(offsetof(LeaveInput, Address), 6))
        return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
    wire::WriteLe<uint16_t>(r->InlineHeader + 6, io.in16(offsetof(LeaveInput, KeepOwnWords)));
    CopyInput(r, offsetof(LeaveInput, Address), 6, 8);
    // An all-ones address means none: the header then ends at 8, ahead of the address bytes copied
    // above, so they are not sent.
    SetSubcommand(r, SUBCOMMAND_LEAVE, AllOnes(io.input(offsetof(LeaveInput, Address))) ? 8 : 14);
    r->Step = StartLeave;
    r->PostProcess = AfterLeave;
    return false;
}

bool PrepareStationRequest(Adapter*, CardRequest* r) {
    RequestBuffers io(r);
    for (const StationRequest& s : kStationRequests) {
        if (s.code != r->Code)
            continue;
        uint32_t fields = s.fieldBytes;
        uint16_t subcommand = s.subcommand;
        // A zero word selects the silent form, which sends only the 6 address bytes, giving a
        // 12-byte header instead of 14.
        if (r->Code == REQ_DISASSOCIATE && io.in16(offsetof(StationWordInput, Word)) == 0) {
            subcommand = SUBCOMMAND_DISASSOCIATE_SILENT;
            fields = 6;
        }
        if (!io.hasInput(4, fields))
            return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
        CopyInput(r, 4, fields, 6);
        if (s.payloadLengthAt) {
            const uint32_t length = io.in32(s.payloadLengthAt);
            const uint32_t at = s.payloadLengthAt + 4;
            // The length is a 32-bit value from the caller, so it is tested against the input
            // before it enters the sum. Authenticate, with its 16-byte header, can carry at most
            // 4095 - 16 = 4079 bytes.
            if (!io.hasInput(at, length) || 6 + fields + length > CMD_LENGTH_MAX)
                return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
            // The payload is not copied, so the input buffer must stay valid until the command has
            // been written to the card.
            r->Payload = const_cast<uint8_t*>(io.input(at));
            r->PayloadLength = static_cast<uint16_t>(length);
        }
        // SetSubcommand adds PayloadLength into the command word, so it must come after the
        // payload is set.
        SetSubcommand(r, subcommand, static_cast<uint16_t>(6 + fields));
        if (r->Code == REQ_AUTHENTICATE)
            r->ResponseHandler = AuthenticateResponse;
        r->PostProcess = s.after;
        return false;
    }
    return false;
}

bool PrepareSendFrame(Adapter*, CardRequest* r) {
    RequestBuffers io(r);
    const uint16_t length = io.in16(4);
    // StartSendFrame writes into the 802.11 header, so its full 24 bytes must be there. With the
    // 4-byte command header, a frame can have at most 4091 bytes.
    if (length < 24 || !io.hasInput(8, length) || 4u + length > CMD_LENGTH_MAX)
        return AnswerAtOnce(r, RESULT_REFUSED_OR_TOO_SMALL);
    r->HeaderLength = 4;
    r->Payload = static_cast<uint8_t*>(r->Input) + 8;
    r->PayloadLength = length;
    // The low 12 bits carry the byte count: a 100-byte frame gives 0x8000 + 104 = 0x8068.
    r->CommandWord = static_cast<uint16_t>(CMD_TRANSMIT + 4 + length);
    r->StepFlags = STEP_PARAM_FIRST | STEP_TX_STATUS;
    r->ResponseKind = 0;
    r->ResponseHandler = FrameStatus;
    r->Step = StartSendFrame;
    r->PostProcess = EndFrameCharge;
    return false;
}
