// Receive indications through the Ethernet filter database of the miniport block.
//
// The MiniportAdapterHandle points at the adapter's miniport block; its EthDB is the
// filter the miniport hands to the indications. The filter is the host's.
#pragma once

#include "platform/ndis/ndis.h"

using CHAR = char;
using PCHAR = CHAR*;

struct ETH_FILTER;
using PETH_FILTER = ETH_FILTER*;

struct NDIS_MINIPORT_BLOCK {
    PETH_FILTER EthDB;
};
using PNDIS_MINIPORT_BLOCK = NDIS_MINIPORT_BLOCK*;

extern "C" {
// Indicates one received frame: its header, and look-ahead bytes that follow the header
// out of PacketSize bytes. MacReceiveContext reaches MiniportTransferData when the
// protocol asks for more of the frame during the indication.
NDISAPI void EthFilterDprIndicateReceive(PETH_FILTER Filter, NDIS_HANDLE MacReceiveContext,
                                         PCHAR Address, PVOID HeaderBuffer, UINT HeaderBufferSize,
                                         PVOID LookaheadBuffer, UINT LookaheadBufferSize,
                                         UINT PacketSize);
NDISAPI void EthFilterDprIndicateReceiveComplete(PETH_FILTER Filter);
}
