// MiniportSetInformation: the packet filter (with the card's all-multicast attribute), the
// look-ahead, the multicast list and the station address, the last three through the card.
#include <algorithm>
#include <cstring>

#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/oids/oids.h"
#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"
#include "interface/wire_bytes.h"

namespace {

// The first filter bit the driver does not serve.
constexpr uint32_t kSupportedFilter = NDIS_PACKET_TYPE_SOURCE_ROUTING;

constexpr uint8_t kVendorGroup[6] = {0x01, 0x5B, 0xD2, 0x00, 0x00, 0x00};

uint32_t DropMaskOf(uint32_t f) {
    uint32_t mask = 0;
    if (!(f & NDIS_PACKET_TYPE_DIRECTED))
        mask |= 1;
    if (!(f & (NDIS_PACKET_TYPE_MULTICAST | NDIS_PACKET_TYPE_ALL_MULTICAST)))
        mask |= 2;
    if (!(f & NDIS_PACKET_TYPE_BROADCAST))
        mask |= 4;
    return mask;
}

// The request's input lives in a second pool record, returned when the request completes.
void ReturnInputRecord(Adapter* a, CardRequest*, void* input) {
    ReturnPoolRequest(a, static_cast<CardRequest*>(input));
}

// Submits a set request of code with the input bytes held in a pool record of their own.
NDIS_STATUS SubmitSet(Adapter* a, uint32_t code, const uint8_t* input, uint32_t length) {
    CardRequest* holder = TakePoolRequest(a);
    if (!holder)
        return NDIS_STATUS_RESOURCES;
    CardRequest* r = TakePoolRequest(a);
    if (!r) {
        ReturnPoolRequest(a, holder);
        return NDIS_STATUS_RESOURCES;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(holder);
    std::memcpy(bytes, input, length);
    r->Code = code;
    r->Flags = REQ_FLAG_NDIS | REQ_FLAG_SET;
    r->Input = bytes;
    r->InputLength = length;
    r->PostProcess2 = ReturnInputRecord;
    r->PostProcess2Context = holder;
    if (SubmitRequest(a, r) == SUBMIT_PENDING)
        return NDIS_STATUS_PENDING;
    ReturnPoolRequest(a, r);
    ReturnPoolRequest(a, holder);
    return NDIS_STATUS_NOT_ACCEPTED;
}

// Input of an attribute write: u32 0, u32 id, u16 value length, the value.
uint32_t AttributeWrite(uint8_t* out, uint32_t id, const void* value, uint16_t length) {
    wire::WriteLe<uint32_t>(out, 0);
    wire::WriteLe<uint32_t>(out + offsetof(AttributeInput, Id), id);
    wire::WriteLe<uint16_t>(out + offsetof(AttributeInput, ValueLength), length);
    std::memcpy(out + offsetof(AttributeInput, Value), value, length);
    return offsetof(AttributeInput, Value) + length;
}

NDIS_STATUS SetPacketFilter(Adapter* a, uint32_t f) {
    const bool changed = (f ^ a->PacketFilter) & NDIS_PACKET_TYPE_ALL_MULTICAST;
    a->PacketFilter = f;
    a->DropMask = DropMaskOf(f);
    if (!changed)
        return NDIS_STATUS_SUCCESS;
    const uint16_t all = (f >> 2) & 1;
    uint8_t input[12];
    const uint32_t length = AttributeWrite(input, ATTR_ALL_MULTICAST, &all, 2);
    return SubmitSet(a, REQ_SET_ATTRIBUTE, input, length);
}

NDIS_STATUS SetMulticastList(Adapter* a, const uint8_t* addresses, uint32_t n) {
    uint32_t count = n + 1;
    a->ModeFlags &= ~FLAG_VENDOR_GROUP;
    for (uint32_t i = 0; i < n; ++i) {
        if (std::memcmp(addresses + 6 * i, kVendorGroup, 6) == 0) {
            a->ModeFlags |= FLAG_VENDOR_GROUP;
            count = n;
        }
    }
    if (std::min(a->MaxMulticast, kMulticastListCap) < count)
        return NDIS_STATUS_INVALID_DATA;
    uint8_t list[6 * (kMulticastListCap + 1)];
    if (n)
        std::memcpy(list, addresses, 6 * n);
    if (count > n)
        std::memcpy(list + 6 * n, kVendorGroup, 6);
    uint8_t input[10 + sizeof(list)];
    const uint32_t length =
        AttributeWrite(input, ATTR_MULTICAST_LIST, list, static_cast<uint16_t>(6 * count));
    return SubmitSet(a, REQ_SET_ATTRIBUTE, input, length);
}

// Leaving the BSS sets the new address (input: u32 0, u16 0, the address). The leave's own
// post-processing stores it on success; an all-ones address is no station address and is
// neither sent nor stored.
NDIS_STATUS SetStationAddress(Adapter* a, const uint8_t* address) {
    uint8_t input[12] = {};
    std::memcpy(input + 6, address, 6);
    return SubmitSet(a, REQ_LEAVE, input, sizeof(input));
}

}  // namespace

uint32_t AcceptedMulticastAddresses(const Adapter* a) {
    const uint32_t card = std::min(a->MaxMulticast, kMulticastListCap);
    return card ? card - 1 : 0;
}

NDIS_STATUS MiniportSetInformation(NDIS_HANDLE MiniportAdapterContext, ULONG Oid,
                                   PVOID InformationBuffer, ULONG InformationBufferLength,
                                   PULONG BytesRead, PULONG BytesNeeded) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    const auto* buffer = static_cast<const uint8_t*>(InformationBuffer);
    switch (Oid) {
        case OID_GEN_CURRENT_PACKET_FILTER: {
            if (InformationBufferLength != 4) {
                *BytesNeeded = 4;
                return NDIS_STATUS_INVALID_LENGTH;
            }
            *BytesRead = 4;
            uint32_t f;
            std::memcpy(&f, buffer, 4);
            if (f >= kSupportedFilter) {
                *BytesNeeded = 0;
                return NDIS_STATUS_NOT_SUPPORTED;
            }
            return SetPacketFilter(a, f);
        }
        case OID_GEN_CURRENT_LOOKAHEAD:
            *BytesRead = 4;
            return NDIS_STATUS_SUCCESS;
        case OID_802_3_CURRENT_ADDRESS:
            if (InformationBufferLength != 6)
                return NDIS_STATUS_INVALID_DATA;
            *BytesRead = 6;
            return SetStationAddress(a, buffer);
        case OID_802_3_MULTICAST_LIST:
            if (InformationBufferLength % 6)
                return NDIS_STATUS_INVALID_DATA;
            *BytesRead = InformationBufferLength;
            if (InformationBufferLength / 6 > kMulticastListCap)
                return NDIS_STATUS_INVALID_DATA;
            return SetMulticastList(a, buffer, InformationBufferLength / 6);
        default:
            return NDIS_STATUS_INVALID_OID;
    }
}
