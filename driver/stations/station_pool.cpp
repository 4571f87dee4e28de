/*
 * Chains the station pool into a free list, back to front, so entry 0 is taken first.
 */
#include "driver/stations/station_pool.h"

void BuildStationFreeList(Adapter* a) {
    a->StationFreeList = nullptr;
    for (uint32_t i = kStationPoolSize; i-- > 0;) {
        a->StationPool[i].Next = a->StationFreeList;
        a->StationFreeList = &a->StationPool[i];
    }
}
