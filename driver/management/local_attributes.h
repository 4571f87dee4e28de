// Attributes the driver answers itself (ids 0x8000 to 0xFFFF).
#pragma once

#include "driver/adapter/adapter.h"

constexpr uint32_t kLocalAttributeFirst = 0x8000;

// Reads into output (value length at 4, value at 6); answers the result.
uint32_t ReadLocalAttribute(Adapter* a, CardRequest* r, uint32_t id);
// Writes from the input (value length at 8, value at 10); answers the result.
uint32_t WriteLocalAttribute(Adapter* a, CardRequest* r, uint32_t id);
