// The station table: entries in 16 hash chains, taken from and returned to a fixed pool.
#pragma once

#include "driver/adapter/adapter.h"

// Station flags.
constexpr uint32_t STA_AUTH = 0x01;
constexpr uint32_t STA_ASSOC = 0x02;
constexpr uint32_t STA_SHARED_KEY = 0x04;
constexpr uint32_t STA_AUTH_EVENT = 0x08;
constexpr uint32_t STA_ASSOC_EVENT = 0x10;
constexpr uint32_t STA_OWN_WORD = 0x20;
constexpr uint32_t STA_ADHOC_PEER = 0x40;
constexpr uint32_t STA_OUR_AP = 0x80;
constexpr uint32_t STA_TX_PENDING = 0x100;

constexpr uint16_t kNoTxWord = 0xFFFF;
constexpr uint32_t kKeepAllFlags = 0xFFFFFFFF;

inline uint32_t StationBucket(const uint8_t* address) {
    return (address[0] ^ address[5]) & 0xF;
}

// Links every entry of StationPool into StationFreeList; the chains start empty.
void BuildStationFreeList(Adapter* a);

StationEntry* FindStation(Adapter* a, const uint8_t* address);
// In ad hoc operation a full table gives up the station idle longest (at least one tick,
// no transmission outstanding; the first found among equals); otherwise a full table has
// no entry, counted in StationsNotEntered.
StationEntry* FindOrCreateStation(Adapter* a, const uint8_t* address);
void ReleaseStation(Adapter* a, StationEntry* entry);

// flags = (flags & keep) | set; an entry left without flags is released. The all-ones
// address updates every station and answers none.
StationEntry* UpdateStation(Adapter* a, const uint8_t* address, uint32_t keep, uint32_t set);
void UpdateAllStations(Adapter* a, uint32_t keep, uint32_t set);
// Releases every entry without any flag of mask; the others keep only the mask's flags.
void KeepStations(Adapter* a, uint32_t mask);
// One idle tick for every entry of the next bucket in turn.
void AgeStationBucket(Adapter* a);
