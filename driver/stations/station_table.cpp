/*
 * Keeps one record per station address in hash chains over a fixed pool. Next links an entry
 * either into its bucket's chain or into the free list, so an entry must leave one before joining
 * the other. Flag updates create entries on demand and release them once no flag remains, which
 * makes a held pointer stale. Nothing here takes the adapter lock.
 */
#include "driver/stations/station_table.h"

#include <cstring>

namespace {

bool SameAddress(const uint8_t* x, const uint8_t* y) {
    return std::memcmp(x, y, 6) == 0;
}

bool Broadcast(const uint8_t* address) {
    static const uint8_t kAllOnes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return SameAddress(address, kAllOnes);
}

void Unchain(Adapter* a, StationEntry* entry) {
    // The bucket is computed from the entry's own address, so that address must stay unchanged
    // while the entry is chained. Walking the links rather than the entries lets the chain's head
    // be removed like any other entry.
    for (StationEntry** link = &a->StationBuckets[StationBucket(entry->Details.Address)]; *link;
         link = &(*link)->Next) {
        if (*link == entry) {
            *link = entry->Next;
            return;
        }
    }
}

// An entry with a transmission outstanding is not given up: its completion still counts
// on it.
StationEntry* LongestIdle(Adapter* a) {
    StationEntry* best = nullptr;
    for (StationEntry* head : a->StationBuckets)
        for (StationEntry* e = head; e; e = e->Next)
            if (e->IdleTicks >= 1 && e->Outstanding == 0 &&
                (!best || e->IdleTicks > best->IdleTicks))
                best = e;
    return best;
}

// Applies the flag update; answers whether the entry was released.
bool Reflag(Adapter* a, StationEntry* e, uint32_t keep, uint32_t set) {
    // For example, flags 0x1B with keep ~0x1B and set 0 become 0 and the entry is released; with
    // STA_TX_PENDING also set, 0x100 remains and the entry stays until its last transmission ends.
    e->Flags = (e->Flags & keep) | set;
    if (e->Flags)
        return false;
    ReleaseStation(a, e);
    return true;
}

template <typename Visit>
void ForEachStation(Adapter* a, Visit visit) {
    for (StationEntry* head : a->StationBuckets) {
        for (StationEntry* e = head; e;) {
            // Read before the visit, which may release the entry and point its Next into the free
            // list.
            StationEntry* next = e->Next;
            visit(e);
            e = next;
        }
    }
}

}  // namespace

void BuildStationFreeList(Adapter* a) {
    a->StationFreeList = nullptr;
    for (uint32_t i = kStationPoolSize; i-- > 0;) {
        a->StationPool[i].Next = a->StationFreeList;
        a->StationFreeList = &a->StationPool[i];
    }
    for (StationEntry*& head : a->StationBuckets)
        head = nullptr;
}

StationEntry* FindStation(Adapter* a, const uint8_t* address) {
    for (StationEntry* e = a->StationBuckets[StationBucket(address)]; e; e = e->Next)
        if (SameAddress(e->Details.Address, address))
            return e;
    return nullptr;
}

StationEntry* FindOrCreateStation(Adapter* a, const uint8_t* address) {
    if (StationEntry* e = FindStation(a, address))
        return e;
    StationEntry* e = a->StationFreeList;
    if (e) {
        a->StationFreeList = e->Next;
    } else if ((a->ModeFlags & FLAG_IBSS) && (e = LongestIdle(a))) {
        // This must precede the zeroing below, since the old address is needed to find the chain.
        Unchain(a, e);
        if (a->ApStation == e)
            a->ApStation = nullptr;
    } else {
        a->StationsNotEntered += 1;
        return nullptr;
    }
    NdisZeroMemory(e, sizeof(StationEntry));
    std::memcpy(e->Details.Address, address, 6);
    e->TxWord = kNoTxWord;
    StationEntry*& head = a->StationBuckets[StationBucket(address)];
    e->Next = head;
    head = e;
    return e;
}

// The access point's entry going away leaves no entry charged in its place.
void ReleaseStation(Adapter* a, StationEntry* entry) {
    // Unchaining comes first because the free list then overwrites Next, which the chain still
    // needs.
    Unchain(a, entry);
    if (a->ApStation == entry)
        a->ApStation = nullptr;
    entry->Next = a->StationFreeList;
    a->StationFreeList = entry;
}

StationEntry* UpdateStation(Adapter* a, const uint8_t* address, uint32_t keep, uint32_t set) {
    if (Broadcast(address)) {
        UpdateAllStations(a, keep, set);
        return nullptr;
    }
    // An unknown address gets an entry without flags, so an update with set 0 releases it again at
    // once and answers null.
    StationEntry* e = FindOrCreateStation(a, address);
    if (!e || Reflag(a, e, keep, set))
        return nullptr;
    return e;
}

void UpdateAllStations(Adapter* a, uint32_t keep, uint32_t set) {
    ForEachStation(a, [&](StationEntry* e) { Reflag(a, e, keep, set); });
}

void KeepStations(Adapter* a, uint32_t mask) {
    ForEachStation(a, [&](StationEntry* e) {
        if (!(e->Flags & mask))
            ReleaseStation(a, e);
        else
            e->Flags &= mask;
    });
}

void AgeStationBucket(Adapter* a) {
    for (StationEntry* e = a->StationBuckets[a->AgingBucket]; e; e = e->Next)
        e->IdleTicks += 1;
    // One bucket ages per call, so an entry gains one idle tick in every kStationBuckets calls.
    a->AgingBucket = (a->AgingBucket + 1) % kStationBuckets;
}
