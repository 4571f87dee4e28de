// Media connect and disconnect indications.
#pragma once

#include "driver/adapter/adapter.h"

// s: MEDIA_CONNECTED or MEDIA_DISCONNECTED.
void SetMediaState(Adapter* a, uint32_t s);
