// Reading received frames from the card and indicating them as Ethernet frames.
//
// Frames are outside input: one longer than ReceiveBuffer is drained and counted as a
// receive error without being stored, as is one too short to carry its 802.11 header.
// A frame shorter than 60 bytes as Ethernet II is padded with zeros.
#include <algorithm>
#include <cstring>

#include "driver/hostif/hostif.h"
#include "driver/receive/receive.h"
#include "driver/receive/vendor_ring.h"
#include "driver/stations/station_table.h"
#include "interface/wire_bytes.h"

namespace {

constexpr uint32_t kReadPolls = 65536;
constexpr uint32_t kRecordPrefix = 4;  // receive information word, then 2 unused bytes
constexpr uint32_t kWifiHeaderBytes = 24;
constexpr uint32_t kSnapIdBytes = 6;
constexpr uint32_t kSnapBytes = 8;
constexpr uint32_t kMinimumEthernet = 60;
constexpr uint32_t kEthernetHeader = 14;

constexpr uint8_t kRfc1042[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
constexpr uint8_t kBridgeTunnel[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8};
constexpr uint8_t kVendorGroup[6] = {0x01, 0x5B, 0xD2, 0x00, 0x00, 0x00};

PETH_FILTER Filter(Adapter* a) {
    return static_cast<PNDIS_MINIPORT_BLOCK>(a->MiniportHandle)->EthDB;
}

// Answers the status after EV_DONE, or 0 when the read never completed or the card failed.
uint16_t ReadFrameCommand(Adapter* a) {
    IssueCardCommand(a, CMD_READ_FRAME);
    for (uint32_t i = 0; i < kReadPolls; ++i) {
        const uint16_t status = ReadRegister(a, REG_STATUS);
        if (status & EV_FATAL)
            return 0;
        if (status & EV_DONE)
            return status;
    }
    return 0;
}

// Builds the Ethernet header in place; answers where it starts and the indicated length.
uint8_t* Convert(Adapter* a, uint8_t* frame, uint32_t n, bool snap, uint32_t* length) {
    uint8_t da[6], sa[6];
    const uint8_t* address1 = frame + 4;
    const uint8_t* address2 = frame + 10;
    const uint8_t* address3 = frame + 16;
    if (a->ModeFlags & FLAG_AP) {
        std::memcpy(da, address3, 6);
        std::memcpy(sa, address2, 6);
    } else if (a->ModeFlags & FLAG_IBSS) {
        std::memcpy(da, address1, 6);
        std::memcpy(sa, address2, 6);
    } else {
        std::memcpy(da, address1, 6);
        std::memcpy(sa, address3, 6);
    }
    uint8_t* header;
    if (snap) {
        header = frame + 18;
        *length = n - 22;
        if (*length < kMinimumEthernet) {
            std::memset(header + *length, 0, kMinimumEthernet - *length);
            *length = kMinimumEthernet;
        }
    } else {
        header = frame + 10;
        *length = n - 14;
        const uint32_t field = n - 28;
        header[12] = static_cast<uint8_t>(field >> 8);
        header[13] = static_cast<uint8_t>(field);
    }
    std::memcpy(header, da, 6);
    std::memcpy(header + 6, sa, 6);
    return header;
}

StationEntry* ChargedStation(Adapter* a, const uint8_t* transmitter, bool snap) {
    if (a->ModeFlags & FLAG_AP)
        return FindStation(a, transmitter);
    if (a->ModeFlags & FLAG_IBSS) {
        StationEntry* e = FindOrCreateStation(a, transmitter);
        if (e && snap)
            e->Flags |= STA_ADHOC_PEER;
        return e;
    }
    return a->ApStation;
}

// Counts the frame by its destination; answers false when the filter drops it.
bool Accept(Adapter* a, const uint8_t* da, uint32_t length) {
    static const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (std::memcmp(da, kBroadcast, 6) == 0) {
        if (a->DropMask & 4)
            return false;
        a->BroadcastFramesRcv += 1;
        a->BroadcastBytesRcv += length;
    } else if (da[0] & 1) {
        if (a->DropMask & 2)
            return false;
        if (!(a->ModeFlags & FLAG_VENDOR_GROUP) && std::memcmp(da, kVendorGroup, 6) == 0)
            return false;
        a->MulticastFramesRcv += 1;
        a->MulticastBytesRcv += length;
    } else {
        if (a->DropMask & 1)
            return false;
        a->DirectedFramesRcv += 1;
        a->DirectedBytesRcv += length;
    }
    return true;
}

// Handles one frame of n bytes in ReceiveBuffer; answers whether it was indicated.
bool HandleFrame(Adapter* a, uint32_t n) {
    a->LastRxInfo = wire::ReadLe<uint16_t>(a->ReceiveBuffer);
    uint8_t* frame = a->ReceiveBuffer + kRecordPrefix;
    const uint32_t frameBytes = n - kRecordPrefix;
    // The maker's frames are told by bytes 24-29, the SNAP forms also need the EtherType.
    const uint8_t* body = frame + kWifiHeaderBytes;
    bool snap = false;
    if (frameBytes >= kWifiHeaderBytes + kSnapIdBytes && IsVendorFrame(body))
        StoreVendorFrame(a, frame, frameBytes);
    else if (frameBytes >= kWifiHeaderBytes + kSnapBytes)
        snap = std::memcmp(body, kRfc1042, 6) == 0 || std::memcmp(body, kBridgeTunnel, 6) == 0;
    uint8_t transmitter[6];
    std::memcpy(transmitter, frame + 10, 6);
    uint32_t length;
    uint8_t* header = Convert(a, frame, n, snap, &length);
    if (StationEntry* s = ChargedStation(a, transmitter, snap)) {
        s->Details.FramesReceived += 1;
        s->Details.BytesReceived += length;
        s->Details.RxInfo = a->LastRxInfo;
        s->IdleTicks = 0;
    }
    if (!Accept(a, header, length))
        return false;
    EthFilterDprIndicateReceive(Filter(a), header, reinterpret_cast<PCHAR>(header), header,
                                kEthernetHeader, header + kEthernetHeader, length - kEthernetHeader,
                                length - kEthernetHeader);
    return true;
}

}  // namespace

BOOLEAN ReceiveBatch(Adapter* a, uint32_t* budget, uint32_t* indicated) {
    *indicated = 0;
    if (*budget == 0)
        return FALSE;
    uint16_t status;
    do {
        status = ReadFrameCommand(a);
        if (!status) {
            a->State = STATE_DEAD;
            SetInterruptMask(a, MASK_OFF);
            return TRUE;
        }
        if (status & EV_ERROR) {
            DrainData(a, 1);
            return TRUE;
        }
        const uint32_t n = ReadRegister(a, REG_DATA);
        if (n > kReceiveBufferBytes || n < kRecordPrefix + kWifiHeaderBytes) {
            DrainData(a, (n + 1) / 2);
            a->RcvError += 1;
        } else {
            ReadDataBytes(a, a->ReceiveBuffer, n);
            if (HandleFrame(a, n)) {
                *indicated += 1;
                if (--*budget == 0)
                    return FALSE;
            }
        }
        status = ReadRegister(a, REG_STATUS);
    } while (status & EV_RECEIVE);
    return TRUE;
}

void IndicateReceiveComplete(Adapter* a) {
    EthFilterDprIndicateReceiveComplete(Filter(a));
}
