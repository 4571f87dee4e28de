// StationEntry: one entry of the station table. Its bytes from offset 4 to 49 are handed
// out to the management driver as they stand.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct StationDetails {
    uint8_t Address[6];
    uint32_t RxInfo;        // receive information word of the last frame from it
    uint32_t TxInfoSum;     // sum of the 12-bit transmit information values
    uint32_t LastTxInfo;    // last transmit information value
    uint32_t LastTxRate;    // rate index (0-3) of the last transmission
    uint32_t LastTxLength;  // length of the last transmitted frame
    uint32_t FramesReceived;
    uint32_t FramesTransmitted;
    uint32_t TxErrors;
    uint32_t BytesTransmitted;
    uint32_t BytesReceived;
};
#pragma pack(pop)
static_assert(sizeof(StationDetails) == 46);

struct StationEntry {
    StationEntry* Next;  // next entry in the same bucket, or in the free list
    StationDetails Details;
    uint16_t Reserved;
    uint32_t Flags;
    uint32_t Outstanding;  // transmissions outstanding
    uint32_t IdleTicks;    // ad hoc ageing
    uint16_t TxWord;       // 0xFFFF: none
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(StationEntry, Details) == 4);
static_assert(offsetof(StationEntry, Flags) == 52);
static_assert(offsetof(StationEntry, Outstanding) == 56);
static_assert(offsetof(StationEntry, IdleTicks) == 60);
static_assert(offsetof(StationEntry, TxWord) == 64);
static_assert(sizeof(StationEntry) == 68);
#endif
