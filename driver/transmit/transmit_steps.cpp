// The steps that carry a packet to the card as an 802.11 data frame, and its status.
#include <cstring>

#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"
#include "driver/stations/station_table.h"
#include "driver/transmit/transmit.h"
#include "interface/wire_bytes.h"

namespace {

// Error word that AfterTransmitAllocate treats as a delay, not a failure.
constexpr uint16_t kErrorBuffersBusy = 1;
constexpr uint16_t kControlToDs = 0x0100;
constexpr uint16_t kControlFromDs = 0x0200;
// Last byte of the SNAP organization code: 00-00-00 is the RFC 1042 form, 00-00-F8 the
// bridge-tunnel form.
constexpr uint8_t kSnapRfc1042 = 0x00;
constexpr uint8_t kSnapBridgeTunnel = 0xF8;

bool AllOnes(const uint8_t* address) {
    for (int i = 0; i < 6; ++i)
        if (address[i] != 0xFF)
            return false;
    return true;
}

// Fills the 802.11 header fields that vary by frame: frame control at 0, receiver at 4,
// transmitter at 10, third address at 16. The third address carries what the first two leave out:
// the original source from an access point, the BSSID in ad hoc operation, the final destination
// from a station.
void BuildTxHeader(Adapter* a, const uint8_t* destination, const uint8_t* source) {
    uint8_t* h = a->TxHeader;
    std::memcpy(h + 10, a->MacAddress, 6);
    if (a->ModeFlags & FLAG_AP) {
        wire::WriteLe<uint16_t>(h, kControlFromDs);
        std::memcpy(h + 4, destination, 6);
        std::memcpy(h + 16, source, 6);
    } else if (a->ModeFlags & FLAG_IBSS) {
        wire::WriteLe<uint16_t>(h, 0);
        std::memcpy(h + 4, destination, 6);
        std::memcpy(h + 16, a->CurrentBss.Bssid, 6);
    } else {
        wire::WriteLe<uint16_t>(h, kControlToDs);
        std::memcpy(h + 4, a->CurrentBss.Bssid, 6);
        std::memcpy(h + 16, destination, 6);
    }
}

void CountSent(Adapter* a, const uint8_t* destination, uint32_t bytes) {
    // Broadcast is tested first because its group bit is set too, and it would otherwise count as
    // multicast.
    if (AllOnes(destination)) {
        a->BroadcastFramesXmit += 1;
        a->BroadcastBytesXmit += bytes;
    } else if (destination[0] & 1) {
        a->MulticastFramesXmit += 1;
        a->MulticastBytesXmit += bytes;
    } else {
        a->DirectedFramesXmit += 1;
        a->DirectedBytesXmit += bytes;
    }
}

uint32_t FailTransmit(Adapter* a, CardRequest* r) {
    // The card's error word goes into the high half of Status: word 5 gives 0x00050000.
    r->Status = uint32_t{ReadErrorWord(a)} << 16;
    r->Complete(a, r);
    return STEP_FAILED;
}

// Writes a buffer's bytes after a pending odd byte of the previous one; answers whether
// a byte of this buffer is left pending.
bool WriteChained(Adapter* a, const uint8_t* bytes, uint32_t length, bool pending,
                  uint8_t* pendingByte) {
    // The data register takes two bytes, the earlier one in the low half. Chunks of 3 and 5 bytes
    // go out as one word with the third byte held back, then that byte joined to the first of the
    // five, then two words. With a byte pending, length must be at least 1, as bytes[0] is read.
    if (pending) {
        WriteRegister(a, REG_DATA, static_cast<uint16_t>(*pendingByte | (bytes[0] << 8)));
        bytes += 1;
        length -= 1;
    }
    WriteDataBytes(a, bytes, length & ~1u, kOddFillHeader);
    if (!(length & 1))
        return false;
    *pendingByte = bytes[length - 1];
    return true;
}

}  // namespace

StationEntry* ChargeTransmit(Adapter* a, const uint8_t* destination, uint16_t* txWord) {
    // In ad hoc operation a peer gets an entry; a group destination is no peer and uses
    // one only when it has one (a transmit word set for it).
    StationEntry* entry;
    if ((a->ModeFlags & FLAG_IBSS) && !(destination[0] & 1)) {
        entry = FindOrCreateStation(a, destination);
        if (entry) {
            entry->Flags |= STA_ADHOC_PEER;
            entry->IdleTicks = 0;
        }
    } else {
        entry = FindStation(a, destination);
    }
    *txWord = entry && entry->TxWord != kNoTxWord ? entry->TxWord : a->DefaultTxWord;
    // In access point or ad hoc operation the destination's entry is charged, and there may be
    // none; otherwise ApStation is, whatever the destination. The result can therefore be null,
    // and TransmitStatus checks for that.
    StationEntry* charged = (a->ModeFlags & (FLAG_AP | FLAG_IBSS)) ? entry : a->ApStation;
    if (charged) {
        charged->Flags |= STA_TX_PENDING;
        charged->Outstanding += 1;
    }
    return charged;
}

// First step of a send: charges the station, issues the transmit command and prepares the headers
// while the card works on it. The first buffer must hold the whole 14-byte Ethernet header, which
// is read here and then skipped.
uint32_t StartTransmit(Adapter* a, CardRequest* r) {
    const uint8_t* frame = r->BufferAddress;
    const uint16_t etherType = static_cast<uint16_t>((frame[12] << 8) | frame[13]);
    // From 0x0800 up the field is a protocol type, which 802.11 can carry only in a SNAP header;
    // below that it is an 802.3 length and the payload brings its own LLC header. AARP (0x80F3)
    // and IPX (0x8137) take the bridge-tunnel form.
    if (etherType >= 0x0800) {
        r->StepFlags |=
            (etherType == 0x80F3 || etherType == 0x8137) ? STEP_BRIDGE_TUNNEL : STEP_RFC1042;
        // A 24-byte 802.11 header and 8-byte SNAP header replace the 14-byte Ethernet header: 24 +
        // 8 - 14 = 18, so 60 bytes become 78. Without SNAP the difference is 24 - 14 = 10.
        r->FrameLength = r->FrameTotalLength + 18;
    } else {
        r->FrameLength = r->FrameTotalLength + 10;
    }
    uint16_t txWord;
    r->Station = ChargeTransmit(a, frame, &txWord);
    WriteRegister(a, REG_DATA, txWord);
    IssueCardCommand(a, static_cast<uint16_t>(CMD_TRANSMIT + r->FrameLength + 4));
    // Set before the wait, because a deferred command resumes at this step.
    r->Step = AfterTransmitAllocate;
    if (r->StepFlags & (STEP_RFC1042 | STEP_BRIDGE_TUNNEL))
        std::memcpy(a->TxSnapHeader + 6, frame + 12, 2);
    BuildTxHeader(a, frame, frame + 6);
    CountSent(a, frame, r->FrameTotalLength);
    r->BufferAddress += kEthernetHeaderBytes;
    r->BufferLength -= kEthernetHeaderBytes;
    if (WaitCommandDone(a) == WAIT_DEFERRED)
        return STEP_WAIT;
    return AfterTransmitAllocate(a, r);
}

uint32_t AfterTransmitAllocate(Adapter* a, CardRequest* r) {
    if (!(ReadRegister(a, REG_STATUS) & EV_ERROR))
        return WriteFrame(a, r);
    const uint16_t error = ReadErrorWord(a);
    if (error != kErrorBuffersBusy) {
        r->Status = uint32_t{error} << 16;
        r->Complete(a, r);
        return STEP_FAILED;
    }
    // Busy buffers only park the request: it moves from CurrentRequest to BufferWaitRequest with
    // RetryTransmit as its next step. The mask changes last, so the request is in place before the
    // buffer-wait interrupts are let in.
    r->Step = RetryTransmit;
    a->BufferWaitRequest = r;
    a->CurrentRequest = nullptr;
    SetInterruptMask(a, MASK_NORMAL_BUFWAIT);
    return STEP_DONE;
}

// Repeats the parked command. The charge, the counters and the headers from StartTransmit still
// stand, so none of that is done again. An error at this point ends the request, busy buffers
// included.
uint32_t RetryTransmit(Adapter* a, CardRequest* r) {
    IssueCardCommand(a, CMD_RETRY);
    r->Step = AfterTransmitRetry;
    switch (WaitCommandDone(a)) {
        case WAIT_DONE:
            return WriteFrame(a, r);
        case WAIT_DEFERRED:
            return STEP_WAIT;
        default:
            return FailTransmit(a, r);
    }
}

uint32_t AfterTransmitRetry(Adapter* a, CardRequest* r) {
    if (ReadRegister(a, REG_STATUS) & EV_ERROR)
        return FailTransmit(a, r);
    return WriteFrame(a, r);
}

// Sends tag, 802.11 header, optional SNAP header and payload as one stream of words. TxHeader and
// TxSnapHeader belong to the adapter, so another StartTransmit before this point would overwrite
// them.
uint32_t WriteFrame(Adapter* a, CardRequest* r) {
    WriteDataBytes(a, reinterpret_cast<const uint8_t*>(&r->Tag), sizeof(r->Tag), kOddFillHeader);
    WriteDataBytes(a, a->TxHeader, sizeof(a->TxHeader), kOddFillHeader);
    if (r->StepFlags & (STEP_RFC1042 | STEP_BRIDGE_TUNNEL)) {
        a->TxSnapHeader[5] = (r->StepFlags & STEP_BRIDGE_TUNNEL) ? kSnapBridgeTunnel : kSnapRfc1042;
        WriteDataBytes(a, a->TxSnapHeader, sizeof(a->TxSnapHeader), kOddFillHeader);
    }
    uint8_t pendingByte = 0;
    bool pending = false;
    if (r->BufferLength)
        pending = WriteChained(a, r->BufferAddress, r->BufferLength, false, &pendingByte);
    PNDIS_BUFFER buffer = static_cast<PNDIS_BUFFER>(r->CurrentBuffer);
    // The current buffer was covered by BufferAddress, so the walk begins at the one after it.
    // Empty buffers are passed over, which keeps a pending byte for the next buffer that has data.
    for (NdisGetNextBuffer(buffer, &buffer); buffer; NdisGetNextBuffer(buffer, &buffer)) {
        PVOID address;
        UINT length;
        NdisQueryBuffer(buffer, &address, &length);
        if (length)
            pending = WriteChained(a, static_cast<const uint8_t*>(address), length, pending,
                                   &pendingByte);
    }
    if (pending)
        WriteRegister(a, REG_DATA, static_cast<uint16_t>(pendingByte | (kOddFillFrameEnd << 8)));

    r->StepFlags |= STEP_WRITTEN;
    LockAdapter(a);
    // New frames enter at the head, which leaves the oldest at the tail for in-order completion.
    InsertQueueHead(&a->ResponseQueues[0], r);
    UnlockAdapter(a);
    a->BufferWaitRequest = nullptr;
    ReleaseCard(a);
    r->Step = TransmitStatus;
    return STEP_DONE;
}

// Result word r and information word i follow the tag; a status too short to hold
// them counts as a failed transmission.
uint32_t TransmitStatus(Adapter* a, CardRequest* r) {
    constexpr uint32_t kStatusBytes = 4;
    const bool whole = r->ResponseLength >= kStatusBytes;
    const uint16_t result = whole ? ReadRegister(a, REG_DATA) : 1;
    const uint16_t info = whole ? ReadRegister(a, REG_DATA) : 0;
    // Reads off the rest in whole words, rounding up: a 7-byte status leaves 3 bytes, so 2 words;
    // a 3-byte one is too short and is drained entirely, also 2 words.
    DrainData(a, (r->ResponseLength - (whole ? kStatusBytes : 0) + 1) / 2);
    r->ResponseLength = 0;
    if (result != 0) {
        a->TxFailures += 1;
        r->Status = REQ_STATUS_FAILED;
    } else {
        if (StationEntry* s = r->Station) {
            // Two bits, so 0 to 3, used as the index into TxPerRate. An info word of 0x6005 gives
            // rate 3 and a low part of 5.
            const uint32_t rate = (info >> 13) & 3;
            s->Details.LastTxRate = rate;
            s->Details.LastTxInfo = info & 0xFFF;
            s->Details.TxInfoSum += info & 0xFFF;
            a->TxPerRate[rate] += 1;
            s->Details.FramesTransmitted += 1;
            s->Details.LastTxLength = r->FrameLength;
            s->Details.BytesTransmitted += r->FrameLength;
        }
        r->Status = REQ_STATUS_SUCCESS;
    }
    r->Complete(a, r);
    return STEP_DONE;
}
