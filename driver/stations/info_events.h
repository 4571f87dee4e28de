// The card's information events: station updates, the firmware log ring, the BSS
// information, and their forwarding to the management driver.
#pragma once

#include "driver/adapter/adapter.h"

constexpr uint32_t INFO_EVENT_MAX = 276;

// Entered from MiniportHandleInterrupt on EV_INFO with CurrentRequest = EventRecord;
// answers 0, 1 or 2 like every step.
uint32_t ReadInfoEvent(Adapter* a);
