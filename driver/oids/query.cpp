// MiniportQueryInformation: every supported object answers its value; the station address
// is read from the card through the command engine and completes later.
#include <cstring>
#include <iterator>

#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/management/request_codes.h"
#include "driver/oids/oids.h"

namespace {

constexpr ULONG kSupported[] = {
    0x00010101, 0x00010102, 0x00010103, 0x00010104,
    0x00010105, 0x00010106, 0x00010111, 0x00010113,
    0x00010112, 0x00010107, 0x00010108, 0x00010109,
    0x0001010A, 0x0001010B, 0x0001010C, 0x0001010D,
    0x00010110, 0x0001010E, 0x0001010F, 0x00020101,
    0x00020102, 0x00020103, 0x00020104, 0x00020105,
    0x00020201, 0x00020202, 0x00020203, 0x00020204,
    0x00020205, 0x00020206, 0x00020207, 0x00020208,
    0x00020209, 0x0002020A, 0x0002020B, 0x0002020C,
    0x0002020D, 0x0002020E, 0x01010101, 0x01010102,
    0x01010103, 0x01010104, 0x01020101, 0x01020102,
    0x01020103, 0x01020201, 0x01020202, 0x01020203,
    0x01020204, 0x01020205, 0x01020206, 0x01020207,
    0x00010114, 0x00010115, 0x00010116, OID_VENDOR_INTERFACE_VERSION,
};
static_assert(sizeof(kSupported) == 224);

constexpr char kVendorDescription[] = "Orvek W362/W363 Wireless adapter";
static_assert(sizeof(kVendorDescription) == 33);

constexpr ULONG OID_GEN_HARDWARE_STATUS = 0x00010102;
constexpr ULONG OID_GEN_LINK_SPEED = 0x00010107;
constexpr ULONG OID_GEN_VENDOR_DESCRIPTION = 0x0001010D;
constexpr ULONG OID_GEN_CURRENT_PACKET_FILTER = 0x0001010E;
constexpr ULONG OID_GEN_DRIVER_VERSION = 0x00010110;
constexpr ULONG OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
constexpr ULONG OID_GEN_SUPPORTED_LIST = 0x00010101;
constexpr ULONG OID_802_3_PERMANENT_ADDRESS = 0x01010101;
constexpr ULONG OID_802_3_CURRENT_ADDRESS = 0x01010102;
constexpr ULONG OID_802_3_MAXIMUM_LIST_SIZE = 0x01010104;
constexpr uint32_t ATTR_STATION_ADDRESS = 0x404;

struct Constant {
    ULONG oid;
    uint32_t value;
};
constexpr Constant kConstants[] = {
    {0x00010103, 0},        {0x00010104, 0},     {0x00010105, 1500}, {0x00010106, 1500},
    {0x00010108, 0},        {0x00010109, 0},     {0x0001010A, 1538}, {0x0001010B, 1538},
    {0x0001010C, 0xFFFFFF}, {0x0001010F, 1500},  {0x00010111, 1514}, {0x00010113, 15},
    {0x00010115, 1},        {0x00010116, 0x124},
};

struct Counter32 {
    ULONG oid;
    uint32_t Adapter::*field;
};
constexpr Counter32 kCounters32[] = {
    {0x00020101, &Adapter::XmitOk},
    {0x00020102, &Adapter::RcvOk},
    {0x00020103, &Adapter::XmitError},
    {0x00020104, &Adapter::RcvError},
    {0x00020105, &Adapter::RcvNoBuffer},
    {0x00020202, &Adapter::DirectedFramesXmit},
    {0x00020204, &Adapter::MulticastFramesXmit},
    {0x00020206, &Adapter::BroadcastFramesXmit},
    {0x00020208, &Adapter::DirectedFramesRcv},
    {0x0002020A, &Adapter::MulticastFramesRcv},
    {0x0002020C, &Adapter::BroadcastFramesRcv},
    {0x0002020D, &Adapter::RcvCrcError},
    {0x0002020E, &Adapter::TransmitQueueLength},
    {OID_VENDOR_INTERFACE_VERSION, &Adapter::InterfaceVersion},
    {OID_GEN_CURRENT_PACKET_FILTER, &Adapter::PacketFilter},
    {OID_GEN_MEDIA_CONNECT_STATUS, &Adapter::MediaState},
};

struct Counter64 {
    ULONG oid;
    uint64_t Adapter::*field;
};
constexpr Counter64 kCounters64[] = {
    {0x00020201, &Adapter::DirectedBytesXmit},  {0x00020203, &Adapter::MulticastBytesXmit},
    {0x00020205, &Adapter::BroadcastBytesXmit}, {0x00020207, &Adapter::DirectedBytesRcv},
    {0x00020209, &Adapter::MulticastBytesRcv},  {0x0002020B, &Adapter::BroadcastBytesRcv},
};

// The ten 802.3 statistics.
constexpr ULONG kEthernetStatistics[] = {0x01020101, 0x01020102, 0x01020103, 0x01020201,
                                         0x01020202, 0x01020203, 0x01020204, 0x01020205,
                                         0x01020206, 0x01020207};

// The value of oid into value (at most 224 bytes); answers its length, 0 for no such object.
uint32_t ValueOf(const Adapter* a, ULONG oid, uint8_t* value) {
    auto put32 = [value](uint32_t v) {
        std::memcpy(value, &v, 4);
        return 4u;
    };
    switch (oid) {
        case OID_GEN_SUPPORTED_LIST:
            std::memcpy(value, kSupported, sizeof(kSupported));
            return sizeof(kSupported);
        case OID_GEN_HARDWARE_STATUS:
            return put32(a->State == STATE_IDLE || a->State == STATE_DOZE ? 0 : 4);
        case OID_GEN_LINK_SPEED:
            return put32(a->LinkSpeed / 100);
        case OID_GEN_VENDOR_DESCRIPTION:
            std::memcpy(value, kVendorDescription, sizeof(kVendorDescription));
            return sizeof(kVendorDescription);
        case OID_802_3_MAXIMUM_LIST_SIZE:
            return put32(AcceptedMulticastAddresses(a));
        case OID_GEN_DRIVER_VERSION: {
            const uint16_t version = 0x0300;
            std::memcpy(value, &version, 2);
            return 2;
        }
    }
    for (const Constant& c : kConstants)
        if (c.oid == oid)
            return put32(c.value);
    for (const Counter32& c : kCounters32)
        if (c.oid == oid)
            return put32(a->*c.field);
    for (const Counter64& c : kCounters64) {
        if (c.oid != oid)
            continue;
        const uint64_t v = a->*c.field;
        std::memcpy(value, &v, 8);
        return 8;
    }
    for (uint32_t i = 0; i < std::size(kEthernetStatistics); ++i)
        if (kEthernetStatistics[i] == oid)
            return put32(a->EthernetStatistics[i]);
    return 0;
}

void KeepStationAddress(Adapter* a, CardRequest* r, void*) {
    if (r->Status == REQ_STATUS_SUCCESS)
        std::memcpy(a->MacAddress, r->Output, 6);
}

NDIS_STATUS QueryStationAddress(Adapter* a, PVOID buffer, ULONG length, PULONG written,
                                PULONG needed) {
    *needed = 6;
    if (length < 6) {
        *written = 0;
        return NDIS_STATUS_INVALID_LENGTH;
    }
    *written = 6;
    CardRequest* r = TakePoolRequest(a);
    if (!r)
        return NDIS_STATUS_RESOURCES;
    // The attribute id travels in the record's own inline area, which the request leaves
    // alone for a long read until its header is built from it.
    uint8_t* input = r->InlineHeader + 64;
    const uint32_t zero = 0, id = ATTR_STATION_ADDRESS;
    std::memcpy(input, &zero, 4);
    std::memcpy(input + 4, &id, 4);
    r->Code = REQ_GET_ATTRIBUTE;
    r->Flags = REQ_FLAG_NDIS | REQ_FLAG_QUERY;
    r->Input = input;
    r->InputLength = 8;
    r->Output = buffer;
    r->OutputLength = 6;
    r->PostProcess = KeepStationAddress;
    if (SubmitRequest(a, r) == SUBMIT_PENDING)
        return NDIS_STATUS_PENDING;
    ReturnPoolRequest(a, r);
    return NDIS_STATUS_NOT_ACCEPTED;
}

}  // namespace

NDIS_STATUS MiniportQueryInformation(NDIS_HANDLE MiniportAdapterContext, ULONG Oid,
                                     PVOID InformationBuffer, ULONG InformationBufferLength,
                                     PULONG BytesWritten, PULONG BytesNeeded) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    if (Oid == OID_802_3_PERMANENT_ADDRESS || Oid == OID_802_3_CURRENT_ADDRESS)
        return QueryStationAddress(a, InformationBuffer, InformationBufferLength, BytesWritten,
                                   BytesNeeded);
    uint8_t value[sizeof(kSupported)];
    const uint32_t length = ValueOf(a, Oid, value);
    if (!length) {
        *BytesWritten = 0;
        return NDIS_STATUS_INVALID_OID;
    }
    if (InformationBufferLength < length) {
        *BytesNeeded = length;
        return NDIS_STATUS_INVALID_LENGTH;
    }
    std::memcpy(InformationBuffer, value, length);
    *BytesWritten = length;
    return NDIS_STATUS_SUCCESS;
}
