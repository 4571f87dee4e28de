// Requests the driver answers from its own state, as steps when the engine starts them.
#pragma once

#include "driver/adapter/adapter.h"

uint32_t ReadStations(Adapter* a, CardRequest* r);
uint32_t ReadStationDetails(Adapter* a, CardRequest* r);
uint32_t ReadCurrentBss(Adapter* a, CardRequest* r);
uint32_t ReadStationFlags(Adapter* a, CardRequest* r);
uint32_t SetStationWord(Adapter* a, CardRequest* r);
uint32_t ReadLog(Adapter* a, CardRequest* r);
uint32_t ReadVendorFrame(Adapter* a, CardRequest* r);
uint32_t ClearVendorFrames(Adapter* a, CardRequest* r);
uint32_t LockManagement(Adapter* a, CardRequest* r);
uint32_t UnlockManagement(Adapter* a, CardRequest* r);
uint32_t AttributeLocally(Adapter* a, CardRequest* r);
// Answered at once, without queueing.
void ReadStatistics(Adapter* a, CardRequest* r);
