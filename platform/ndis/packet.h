// Packets as chains of buffers, the calls that walk them, and the send completion.
//
// A buffer describes bytes in memory; its page offset follows from its address. The
// packet keeps counts of its chain that whoever walks it may cache: a walker that finds
// ValidCounts clear computes them, stores them and sets the flag; NdisQueryPacket does
// the same. Whoever changes the chain clears ValidCounts.
#pragma once

#include "platform/ndis/ndis.h"

constexpr UINT NDIS_PAGE_SIZE = 4096;

struct NDIS_BUFFER {
    NDIS_BUFFER* Next;
    PVOID VirtualAddress;
    UINT Length;
};
using PNDIS_BUFFER = NDIS_BUFFER*;

struct NDIS_PACKET_PRIVATE {
    UINT PhysicalCount;  // pages the buffers span
    UINT TotalLength;    // bytes in the buffers
    PNDIS_BUFFER Head;
    PNDIS_BUFFER Tail;
    UINT Count;           // buffers in the chain
    BOOLEAN ValidCounts;  // the three counts describe the chain
    NDIS_HANDLE Holder;   // the host's: the adapter holding the packet for sending
};

struct NDIS_PACKET {
    NDIS_PACKET_PRIVATE Private;
    UCHAR MiniportReserved[2 * sizeof(PVOID)];  // the miniport's while it holds the packet
};

inline void NdisQueryBuffer(PNDIS_BUFFER Buffer, PVOID* VirtualAddress, PUINT Length) {
    if (VirtualAddress)
        *VirtualAddress = Buffer->VirtualAddress;
    *Length = Buffer->Length;
}

inline void NdisQueryBufferOffset(PNDIS_BUFFER Buffer, PUINT Offset, PUINT Length) {
    *Offset =
        static_cast<UINT>(reinterpret_cast<uintptr_t>(Buffer->VirtualAddress) % NDIS_PAGE_SIZE);
    *Length = Buffer->Length;
}

// Pages the buffer touches; an empty buffer counts as one.
inline UINT NDIS_BUFFER_TO_SPAN_PAGES(PNDIS_BUFFER Buffer) {
    if (Buffer->Length == 0)
        return 1;
    UINT offset, length;
    NdisQueryBufferOffset(Buffer, &offset, &length);
    return static_cast<UINT>((uint64_t{offset} + length + NDIS_PAGE_SIZE - 1) / NDIS_PAGE_SIZE);
}

inline void NdisGetNextBuffer(PNDIS_BUFFER Buffer, PNDIS_BUFFER* NextBuffer) {
    *NextBuffer = Buffer->Next;
}

// Each out pointer may be null.
inline void NdisQueryPacket(PNDIS_PACKET Packet, PUINT PhysicalBufferCount, PUINT BufferCount,
                            PNDIS_BUFFER* FirstBuffer, PUINT TotalPacketLength) {
    NDIS_PACKET_PRIVATE& p = Packet->Private;
    if (!p.ValidCounts) {
        p.PhysicalCount = p.Count = p.TotalLength = 0;
        for (PNDIS_BUFFER b = p.Head; b; b = b->Next) {
            p.PhysicalCount += NDIS_BUFFER_TO_SPAN_PAGES(b);
            p.Count += 1;
            p.TotalLength += b->Length;
        }
        p.ValidCounts = TRUE;
    }
    if (PhysicalBufferCount)
        *PhysicalBufferCount = p.PhysicalCount;
    if (BufferCount)
        *BufferCount = p.Count;
    if (FirstBuffer)
        *FirstBuffer = p.Head;
    if (TotalPacketLength)
        *TotalPacketLength = p.TotalLength;
}

extern "C" {
// Gives back a packet the send handler answered with NDIS_STATUS_PENDING.
NDISAPI void NdisMSendComplete(NDIS_HANDLE MiniportAdapterHandle, PNDIS_PACKET Packet,
                               NDIS_STATUS Status);
}
