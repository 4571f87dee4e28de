// The information handlers: the objects NDIS and the protocols query and set.
#pragma once

#include "driver/adapter/adapter.h"

constexpr ULONG OID_VENDOR_INTERFACE_VERSION = 0xFF010200;

NDIS_STATUS MiniportQueryInformation(NDIS_HANDLE MiniportAdapterContext, ULONG Oid,
                                     PVOID InformationBuffer, ULONG InformationBufferLength,
                                     PULONG BytesWritten, PULONG BytesNeeded);
NDIS_STATUS MiniportSetInformation(NDIS_HANDLE MiniportAdapterContext, ULONG Oid,
                                   PVOID InformationBuffer, ULONG InformationBufferLength,
                                   PULONG BytesRead, PULONG BytesNeeded);

// The multicast list the driver accepts at most, whatever the card reports: the card's list
// (with the maker's group address) must fit the 122-byte inline area of a request.
constexpr uint32_t kMulticastListCap = 20;

// The protocol's list that a set accepts at most: the card's list less the slot of the
// maker's group address, which it always carries.
uint32_t AcceptedMulticastAddresses(const Adapter* a);
