// MiniportQueryInformation: every supported object answers its value; the station address
// is read from the card through the command engine and completes later.
#include <cstring>
#include <iterator>

#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/oids/oids.h"
#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"
#include "interface/wire_bytes.h"

namespace {

// Copied out whole as the answer to OID_GEN_SUPPORTED_LIST. An object added here also needs a case
// or a table row that ValueOf can find, or a branch of its own in MiniportQueryInformation.
constexpr ULONG kSupported[] = {
    OID_GEN_SUPPORTED_LIST,
    OID_GEN_HARDWARE_STATUS,
    OID_GEN_MEDIA_SUPPORTED,
    OID_GEN_MEDIA_IN_USE,
    OID_GEN_MAXIMUM_LOOKAHEAD,
    OID_GEN_MAXIMUM_FRAME_SIZE,
    OID_GEN_MAXIMUM_TOTAL_SIZE,
    OID_GEN_MAC_OPTIONS,
    OID_GEN_PROTOCOL_OPTIONS,
    OID_GEN_LINK_SPEED,
    OID_GEN_TRANSMIT_BUFFER_SPACE,
    OID_GEN_RECEIVE_BUFFER_SPACE,
    OID_GEN_TRANSMIT_BLOCK_SIZE,
    OID_GEN_RECEIVE_BLOCK_SIZE,
    OID_GEN_VENDOR_ID,
    OID_GEN_VENDOR_DESCRIPTION,
    OID_GEN_DRIVER_VERSION,
    OID_GEN_CURRENT_PACKET_FILTER,
    OID_GEN_CURRENT_LOOKAHEAD,
    OID_GEN_XMIT_OK,
    OID_GEN_RCV_OK,
    OID_GEN_XMIT_ERROR,
    OID_GEN_RCV_ERROR,
    OID_GEN_RCV_NO_BUFFER,
    OID_GEN_DIRECTED_BYTES_XMIT,
    OID_GEN_DIRECTED_FRAMES_XMIT,
    OID_GEN_MULTICAST_BYTES_XMIT,
    OID_GEN_MULTICAST_FRAMES_XMIT,
    OID_GEN_BROADCAST_BYTES_XMIT,
    OID_GEN_BROADCAST_FRAMES_XMIT,
    OID_GEN_DIRECTED_BYTES_RCV,
    OID_GEN_DIRECTED_FRAMES_RCV,
    OID_GEN_MULTICAST_BYTES_RCV,
    OID_GEN_MULTICAST_FRAMES_RCV,
    OID_GEN_BROADCAST_BYTES_RCV,
    OID_GEN_BROADCAST_FRAMES_RCV,
    OID_GEN_RCV_CRC_ERROR,
    OID_GEN_TRANSMIT_QUEUE_LENGTH,
    OID_802_3_PERMANENT_ADDRESS,
    OID_802_3_CURRENT_ADDRESS,
    OID_802_3_MULTICAST_LIST,
    OID_802_3_MAXIMUM_LIST_SIZE,
    OID_802_3_RCV_ERROR_ALIGNMENT,
    OID_802_3_XMIT_ONE_COLLISION,
    OID_802_3_XMIT_MORE_COLLISIONS,
    OID_802_3_XMIT_DEFERRED,
    OID_802_3_XMIT_MAX_COLLISIONS,
    OID_802_3_RCV_OVERRUN,
    OID_802_3_XMIT_UNDERRUN,
    OID_802_3_XMIT_HEARTBEAT_FAILURE,
    OID_802_3_XMIT_TIMES_CRS_LOST,
    OID_802_3_XMIT_LATE_COLLISIONS,
    OID_GEN_MEDIA_CONNECT_STATUS,
    OID_GEN_MAXIMUM_SEND_PACKETS,
    OID_GEN_VENDOR_DRIVER_VERSION,
    OID_VENDOR_INTERFACE_VERSION,
};
// 56 objects of 4 bytes. This is the longest answer and sizes the value buffer in
// MiniportQueryInformation, so a longer list changes that buffer too.
static_assert(sizeof(kSupported) == 224);

// The answer includes the terminating zero: 32 characters and the zero make 33 bytes.
constexpr char kVendorDescription[] = "Orvek W362/W363 Wireless adapter";
static_assert(sizeof(kVendorDescription) == 33);

// Objects whose answer does not depend on the adapter. Each is answered as 4 bytes through put32.
struct Constant {
    ULONG oid;
    uint32_t value;
};
constexpr Constant kConstants[] = {
    {OID_GEN_MEDIA_SUPPORTED, 0},        {OID_GEN_MEDIA_IN_USE, 0},
    {OID_GEN_MAXIMUM_LOOKAHEAD, 1500},   {OID_GEN_MAXIMUM_FRAME_SIZE, 1500},
    {OID_GEN_TRANSMIT_BUFFER_SPACE, 0},  {OID_GEN_RECEIVE_BUFFER_SPACE, 0},
    {OID_GEN_TRANSMIT_BLOCK_SIZE, 1538}, {OID_GEN_RECEIVE_BLOCK_SIZE, 1538},
    {OID_GEN_VENDOR_ID, 0xFFFFFF},       {OID_GEN_CURRENT_LOOKAHEAD, 1500},
    {OID_GEN_MAXIMUM_TOTAL_SIZE, 1514},  {OID_GEN_MAC_OPTIONS, 15},
    {OID_GEN_MAXIMUM_SEND_PACKETS, 1},   {OID_GEN_VENDOR_DRIVER_VERSION, 0x124},
};

// Pairs an object with the Adapter field that holds its value, so one loop in ValueOf serves them
// all. The field goes out unconverted, which is why the packet filter, interface version and media
// state can sit among the counters: they too are plain 32-bit fields.
struct Counter32 {
    ULONG oid;
    uint32_t Adapter::*field;
};
constexpr Counter32 kCounters32[] = {
    {OID_GEN_XMIT_OK, &Adapter::XmitOk},
    {OID_GEN_RCV_OK, &Adapter::RcvOk},
    {OID_GEN_XMIT_ERROR, &Adapter::XmitError},
    {OID_GEN_RCV_ERROR, &Adapter::RcvError},
    {OID_GEN_RCV_NO_BUFFER, &Adapter::RcvNoBuffer},
    {OID_GEN_DIRECTED_FRAMES_XMIT, &Adapter::DirectedFramesXmit},
    {OID_GEN_MULTICAST_FRAMES_XMIT, &Adapter::MulticastFramesXmit},
    {OID_GEN_BROADCAST_FRAMES_XMIT, &Adapter::BroadcastFramesXmit},
    {OID_GEN_DIRECTED_FRAMES_RCV, &Adapter::DirectedFramesRcv},
    {OID_GEN_MULTICAST_FRAMES_RCV, &Adapter::MulticastFramesRcv},
    {OID_GEN_BROADCAST_FRAMES_RCV, &Adapter::BroadcastFramesRcv},
    {OID_GEN_RCV_CRC_ERROR, &Adapter::RcvCrcError},
    {OID_GEN_TRANSMIT_QUEUE_LENGTH, &Adapter::TransmitQueueLength},
    {OID_VENDOR_INTERFACE_VERSION, &Adapter::InterfaceVersion},
    {OID_GEN_CURRENT_PACKET_FILTER, &Adapter::PacketFilter},
    {OID_GEN_MEDIA_CONNECT_STATUS, &Adapter::MediaState},
};

// Byte counts are kept and answered in 64 bits. A query with a 4-byte buffer is therefore refused
// with 8 as the length needed, not given a cut-down value.
struct Counter64 {
    ULONG oid;
    uint64_t Adapter::*field;
};
constexpr Counter64 kCounters64[] = {
    {OID_GEN_DIRECTED_BYTES_XMIT, &Adapter::DirectedBytesXmit},
    {OID_GEN_MULTICAST_BYTES_XMIT, &Adapter::MulticastBytesXmit},
    {OID_GEN_BROADCAST_BYTES_XMIT, &Adapter::BroadcastBytesXmit},
    {OID_GEN_DIRECTED_BYTES_RCV, &Adapter::DirectedBytesRcv},
    {OID_GEN_MULTICAST_BYTES_RCV, &Adapter::MulticastBytesRcv},
    {OID_GEN_BROADCAST_BYTES_RCV, &Adapter::BroadcastBytesRcv},
};

// The ten 802.3 statistics.
constexpr ULONG kEthernetStatistics[] = {
    OID_802_3_RCV_ERROR_ALIGNMENT, OID_802_3_XMIT_ONE_COLLISION,     OID_802_3_XMIT_MORE_COLLISIONS,
    OID_802_3_XMIT_DEFERRED,       OID_802_3_XMIT_MAX_COLLISIONS,    OID_802_3_RCV_OVERRUN,
    OID_802_3_XMIT_UNDERRUN,       OID_802_3_XMIT_HEARTBEAT_FAILURE, OID_802_3_XMIT_TIMES_CRS_LOST,
    OID_802_3_XMIT_LATE_COLLISIONS};

// The value of oid into value (at most 224 bytes); answers its length, 0 for no such object.
uint32_t ValueOf(const Adapter* a, ULONG oid, uint8_t* value) {
    // The value goes out through memcpy because the byte buffer promises no alignment; the lambda
    // answers the length so that a case can return it directly.
    auto put32 = [value](uint32_t v) {
        std::memcpy(value, &v, 4);
        return 4u;
    };
    switch (oid) {
        case OID_GEN_SUPPORTED_LIST:
            std::memcpy(value, kSupported, sizeof(kSupported));
            return sizeof(kSupported);
        case OID_GEN_HARDWARE_STATUS:
            // NDIS reads 0 as hardware ready and 4 as not ready, so any state other than idle or
            // doze is reported as not ready.
            return put32(a->State == STATE_IDLE || a->State == STATE_DOZE ? 0 : 4);
        case OID_GEN_LINK_SPEED:
            // NDIS counts link speed in units of 100 bit/s: a LinkSpeed of 11000000 is answered as
            // 110000.
            return put32(a->LinkSpeed / 100);
        case OID_GEN_VENDOR_DESCRIPTION:
            std::memcpy(value, kVendorDescription, sizeof(kVendorDescription));
            return sizeof(kVendorDescription);
        case OID_802_3_MAXIMUM_LIST_SIZE:
            return put32(AcceptedMulticastAddresses(a));
        // This object is a 2-byte value, major version in the high byte, so it cannot go through
        // put32, which would answer 4.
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
    // The position in kEthernetStatistics is also the index into the adapter's array, so the two
    // orders must stay the same. OID_802_3_RCV_OVERRUN is sixth and reads EthernetStatistics[5].
    for (uint32_t i = 0; i < std::size(kEthernetStatistics); ++i)
        if (kEthernetStatistics[i] == oid)
            return put32(a->EthernetStatistics[i]);
    // Zero stands for an unknown object, so no object served here may have an empty answer.
    return 0;
}

// Refreshes the adapter's copy of the address after a successful read; a failed one leaves the old
// copy. Output is the caller's own buffer, so this has to run before the query is completed and
// the buffer goes back to NDIS.
void KeepStationAddress(Adapter* a, CardRequest* r, void*) {
    if (r->Status == REQ_STATUS_SUCCESS)
        std::memcpy(a->MacAddress, r->Output, 6);
}

// Serves both the permanent and the current address with the same card attribute. The card writes
// into the caller's buffer, which must stay valid until the pending request completes.
NDIS_STATUS QueryStationAddress(Adapter* a, PVOID buffer, ULONG length, PULONG written,
                                PULONG needed) {
    *needed = 6;
    // Checked before a pool record is taken, so this exit has nothing to give back.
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
    // The input is a zero word and the attribute id, both little-endian. InputLength stops at
    // ValueLength, 8 bytes in, because a read carries no value.
    wire::WriteLe<uint32_t>(input, 0);
    wire::WriteLe<uint32_t>(input + offsetof(AttributeInput, Id), ATTR_STATION_ADDRESS);
    r->Code = REQ_GET_ATTRIBUTE;
    r->Flags = REQ_FLAG_NDIS | REQ_FLAG_QUERY;
    r->Input = input;
    r->InputLength = offsetof(AttributeInput, ValueLength);
    r->Output = buffer;
    r->OutputLength = 6;
    r->PostProcess = KeepStationAddress;
    // Once the submit is pending the record is in use by the engine and must not be touched or
    // returned here. With any other answer it is still this function's to return.
    if (SubmitRequest(a, r) == SUBMIT_PENDING)
        return NDIS_STATUS_PENDING;
    ReturnPoolRequest(a, r);
    return NDIS_STATUS_NOT_ACCEPTED;
}

}  // namespace

// Answers at once from the adapter's fields and the tables, except for the two station addresses,
// which need the card and normally return NDIS_STATUS_PENDING.
NDIS_STATUS MiniportQueryInformation(NDIS_HANDLE MiniportAdapterContext, ULONG Oid,
                                     PVOID InformationBuffer, ULONG InformationBufferLength,
                                     PULONG BytesWritten, PULONG BytesNeeded) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    if (Oid == OID_802_3_PERMANENT_ADDRESS || Oid == OID_802_3_CURRENT_ADDRESS)
        return QueryStationAddress(a, InformationBuffer, InformationBufferLength, BytesWritten,
                                   BytesNeeded);
    // The value is built locally first because its length is known only afterwards; a caller's
    // buffer that is too short is left unwritten.
    uint8_t value[sizeof(kSupported)];
    const uint32_t length = ValueOf(a, Oid, value);
    if (!length) {
        *BytesWritten = 0;
        return NDIS_STATUS_INVALID_OID;
    }
    // The length needed is reported so the caller can retry: a 100-byte buffer for the supported
    // list gets 224 back.
    if (InformationBufferLength < length) {
        *BytesNeeded = length;
        return NDIS_STATUS_INVALID_LENGTH;
    }
    std::memcpy(InformationBuffer, value, length);
    *BytesWritten = length;
    return NDIS_STATUS_SUCCESS;
}
